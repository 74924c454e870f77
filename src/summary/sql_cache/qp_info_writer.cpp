#include "summary/sql_cache/qp_info_writer.hpp"

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/summary_rows.hpp"

#include <algorithm>

namespace kestrix_internal {

QPinfoDB::QPinfoDB(int paramsId, std::shared_ptr<zv_sqlpp11_connection> connection,
                   const zentavo::zv_vorlexresfile_vxq& resultsFile,
                   const zv_peptidesummarybase& summary)
    : connection_(std::move(connection)), paramsId_(paramsId), summary_(summary),
      siblingsApply_(resultsFile.anyFastaMatches(false) ==
                     resultsFile.anySpectralLibraryMatches(false)),
      maxRank_(std::max(0, summary.getMaxRankValue())),
      rankSlots_(static_cast<std::size_t>(maxRank_) + 1),
      numQueries_(static_cast<std::size_t>(std::max(0, resultsFile.getNumQueries(0)))),
      marks_((numQueries_ + 1) * rankSlots_) {
    connection_->execute(uniqueWithSubsetsTableStatement());
    connection_->execute(summaryUniquenessSetsTableStatement());
}

QPinfoDB::~QPinfoDB() = default;

namespace {

/// What is kept of a match between its query's saving and the writing of its rows.
enum Mark : std::uint8_t {
    kSaved = 1,
    kUnique = 2,
    kUniqueWithSubsets = 4,
};

} // namespace

std::string QPinfoDB::joinInts(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers)
        text += std::to_string(number) + ",";
    return text;
}

/// What is stored of one rank. Read at once: the summary may hand out one object for all the
/// ranks that hold no match, and change it with each request.
struct QPinfoDB::RankValues {
    bool held = false;
    bool anyMatch = false;
    bool hasSequence = false;
    int prettyRank = 0;
    int firstProtein = 0;
    int group = 0;
    std::vector<int> hits;
};

std::vector<int> QPinfoDB::ambiguitySiblings(const RankValues& match,
                                             const std::vector<RankValues>& byRank) const {
    std::vector<int> siblings;
    if (!siblingsApply_ || !match.hasSequence)
        return siblings;
    bool first = true;
    for (int rank = static_cast<int>(byRank.size()) - 1; rank >= 1; --rank) {
        // A rank without a match is held as an empty match, which stands in no group.
        const RankValues& other = byRank[rank];
        if (!other.held || !other.anyMatch || other.group == 0)
            continue;
        // A group named after the highest rank that has one is not an ambiguity group.
        if (std::exchange(first, false) && other.group == rank)
            return {};
        if (other.group == match.group)
            siblings.push_back(rank);
    }
    return siblings;
}

void QPinfoDB::readRanks(int query, std::vector<RankValues>& byRank) const {
    byRank.assign(rankSlots_, RankValues{});
    for (int rank = 1; rank <= maxRank_; ++rank) {
        zv_peptide* match = nullptr;
        if (!summary_.getPeptide(query, rank, match) || match == nullptr)
            continue;
        byRank[rank] = {.held = true,
                        .anyMatch = match->getAnyMatch(),
                        // The complete sequence, read in place rather than copied.
                        .hasSequence = !sequenceOf(*match).empty(),
                        .prettyRank = match->getPrettyRank() != 0 ? match->getPrettyRank() : rank,
                        .firstProtein = match->getFirstProtAppearedIn(),
                        .group = match->getAmbiguityGroupId(),
                        .hits = match->getProteins()};
    }
}

void QPinfoDB::saveQuery(int query, [[maybe_unused]] bool completing) {
    // Once the rows are written, the marks are gone.
    if (marks_.empty() || query < 1 || static_cast<std::size_t>(query) > numQueries_ ||
        marksOf(query, 0) != 0)
        return;
    // Marked first: uniqueness may be worked out through proteins that ask for this query again.
    marksOf(query, 0) = kSaved;
    for (int rank = 1; rank <= maxRank_; ++rank) {
        zv_peptide* match = nullptr;
        if (!summary_.getPeptide(query, rank, match) || match == nullptr)
            continue;
        std::uint8_t marks = kSaved;
        // Also for the queries that no protein asked about: a reader takes the flag as the
        // summary's answer.
        if (summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT))
            marks |= kUnique;
        if (summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER))
            marks |= kUniqueWithSubsets;
        marksOf(query, rank) = marks;
    }
}

void QPinfoDB::saveRemainingQueries() {
    if (marks_.empty())
        return;
    for (std::size_t query = 1; query <= numQueries_; ++query)
        saveQuery(static_cast<int>(query), /*completing=*/true);
    writeRows();
    marks_ = {};
}

void QPinfoDB::writeRows() {
    SqlBatchInsert infoRows(*connection_,
                            insertOfSet("cached_data__q_p_info", paramsId_,
                                        "query_id,rank_id,pretty_rank,prot_first_appeared_in,"
                                        "is_unique,protein_hit_ids,ambiguity_group_id,"
                                        "ambiguity_siblings"));
    SqlBatchInsert uniqueRows(*connection_, insertOfSet(kUniqueWithSubsetsTable, paramsId_,
                                                        "query_id,rank_id,is_unique"));
    std::vector<RankValues> byRank;
    for (std::size_t number = 1; number <= numQueries_; ++number) {
        const int query = static_cast<int>(number);
        readRanks(query, byRank);
        for (int rank = 1; rank <= maxRank_; ++rank) {
            const RankValues& match = byRank[rank];
            // A rank has its row only where it held a match when its query was saved.
            const std::uint8_t marks = marksOf(query, rank);
            if (!match.held || marks == 0)
                continue;
            infoRows.add(query, rank, match.prettyRank, match.firstProtein, (marks & kUnique) != 0,
                         joinInts(match.hits), match.group,
                         joinInts(ambiguitySiblings(match, byRank)));
            uniqueRows.add(query, rank, (marks & kUniqueWithSubsets) != 0);
        }
    }
    infoRows.flush();
    uniqueRows.flush();
    // In the same transaction as the rows: a set cut short is not read anyway.
    connection_->run("INSERT INTO " + std::string(kSummaryUniquenessSetsTable) +
                         " (params_id) VALUES (?)",
                     {paramsId_});
}

} // namespace kestrix_internal
