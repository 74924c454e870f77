// The rows that the peptide searches find, hit by hit. A hit stored as a fraction, in a damaged
// cache, lies within the bounds of a search but names no hit, as a statement for one hit by its
// number never finds it: its rows are passed over.

#include "summary/sql_cache/peptide_search_statements.hpp"

#include <set>
#include <tuple>

namespace kestrix_internal {

namespace {

constexpr int kNotFound = -1;

/// With FC_SEARCH_ALL_RANKS: the ranks above the one found, of the same query.
void appendHigherRanks(const SqlSearchContext& context, FIND_FLAGS item, std::vector<int>& queries,
                       std::vector<int>& ranks) {
    const int query = queries.back();
    for (int rank = ranks.back() + 1; rank <= context.maxRank(); ++rank) {
        // Only a rank that matched peaks has an observed m/z of its own.
        if (item == FT_PEPTIDE_EXP_MZ && !context.hasAnyMatch(query, rank))
            continue;
        queries.push_back(query);
        ranks.push_back(rank);
    }
}

/// Appends the hit's own matches among those found; true if there were any.
bool appendListedMatches(const SearchedFile& file, int hit, const std::set<FileMatch>& found,
                         std::vector<int>& queries, std::vector<int>& ranks) {
    bool any = false;
    for (const ListedMatch& listed : qpListRowsOfHit(file, hit)) {
        if (!listed.source ||
            !found.contains({listed.localQuery, listed.source->rank, listed.source->psmType}))
            continue;
        queries.push_back(file.queryShift + listed.localQuery);
        ranks.push_back(listed.rank);
        any = true;
    }
    return any;
}

} // namespace

std::vector<ListedMatch> qpListRowsOfHit(const SearchedFile& file, int hit) {
    const std::string list(kQpList);
    BoundSql statement("SELECT ");
    statement << list << ".local_q," << list << ".p FROM " << list << " WHERE (" << list
              << ".params_id=";
    statement.bind(std::int64_t{file.context.paramsId()}) << ") AND (" << list << ".hit_id=";
    statement.bind(std::int64_t{hit}) << ") AND (" << list << ".query_shift=";
    statement.bind(std::int64_t{file.queryShift})
        << ") ORDER BY " << list << ".local_q ASC," << list << ".p ASC";
    std::vector<ListedMatch> matches;
    for (SqlRows rows = statement.run(file.connection, file.context.errorCode()); rows;
         rows.next()) {
        const int localQuery = low32(rows.integer(0));
        const int rank = low32(rows.integer(1));
        matches.push_back(
            {localQuery, rank, file.context.sourceOf(file.queryShift + localQuery, rank)});
    }
    return matches;
}

int searchQpListRows(const SearchedFile& file, const PeptideStatement& statement, FIND_FLAGS item,
                     unsigned int compareFlags, const std::vector<HitWalk::Run>& runs,
                     std::vector<int>& queries, std::vector<int>& ranks) {
    const bool allRanks = (compareFlags & FC_SEARCH_ALL_RANKS) != 0;
    for (const HitWalk::Run& run : runs) {
        int found = kNotFound;
        for (SqlRows rows = statementForRun(statement, run, allRanks)
                                .run(file.connection, file.context.errorCode());
             rows; rows.next()) {
            const std::optional<std::int64_t> rowHit = rows.wholeNumber(0);
            if (!rowHit)
                continue;
            const int hit = low32(*rowHit);
            if (found == kNotFound)
                found = hit;
            else if (hit != found)
                break;
            queries.push_back(file.queryShift + low32(rows.integer(1)));
            ranks.push_back(low32(rows.integer(2)));
        }
        if (found == kNotFound)
            continue;
        if (allRanks)
            appendHigherRanks(file.context, item, queries, ranks);
        return found;
    }
    return kNotFound;
}

int searchPsmRows(const SearchedFile& file, const PeptideStatement& statement,
                  const std::vector<HitWalk::Run>& runs, std::vector<int>& queries,
                  std::vector<int>& ranks) {
    for (const HitWalk::Run& run : runs) {
        int current = kNotFound;
        std::set<FileMatch> found;
        // The rows pair every match with every hit whose list holds its query at any rank.
        for (SqlRows rows = statementForRun(statement, run, false)
                                .run(file.connection, file.context.errorCode());
             rows; rows.next()) {
            const std::optional<std::int64_t> rowHit = rows.wholeNumber(0);
            if (!rowHit)
                continue;
            const int hit = low32(*rowHit);
            if (hit != current) {
                if (current != kNotFound &&
                    appendListedMatches(file, current, found, queries, ranks))
                    return current;
                current = hit;
                found.clear();
            }
            found.emplace(low32(rows.integer(1)), low32(rows.integer(2)), low32(rows.integer(3)));
        }
        if (current != kNotFound && appendListedMatches(file, current, found, queries, ranks))
            return current;
    }
    return kNotFound;
}

} // namespace kestrix_internal
