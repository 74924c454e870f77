// The peptide search of the SQL summary cache over all results files of a summary.

#include "summary/sql_cache/sql_search.hpp"

#include <cstdlib>

namespace kestrix_internal {

namespace {

constexpr int kNotFound = -1;

/// How far along the walk a hit comes.
long walkPosition(const std::vector<HitWalk::Run>& runs, int hit) {
    long position = 0;
    for (const HitWalk::Run& run : runs) {
        if (run.holds(hit))
            return position + std::abs(hit - run.first);
        position += std::abs(run.last - run.first) + 1;
    }
    return position;
}

std::vector<HitWalk::Run> runsToSearch(const SqlSearchContext& context, int startHit,
                                       unsigned int compareFlags) {
    // Otherwise the caller walks the hits, and the list holds only the one it asks about.
    if (!context.holdsAllHits())
        return {HitWalk::Run{startHit, startHit}};
    // Downwards from past the last hit the walk goes on at the last hit, as the summary's walk
    // over the hits does; it reaches the unassigned matches only with FC_LOOP_INTO_UNASSIGNED.
    const int numberOfHits = context.numberOfHits();
    if ((compareFlags & FC_REVERSE) && startHit > numberOfHits) {
        if (numberOfHits >= 1)
            return HitWalk(numberOfHits, compareFlags, numberOfHits).runs();
        if (compareFlags & FC_LOOP_INTO_UNASSIGNED)
            return {HitWalk::Run{0, 0}};
        return {};
    }
    return HitWalk(startHit, compareFlags, numberOfHits).runs();
}

} // namespace

int findPeptidesInCache(SqlSearchContext& context, int startHit, std::string_view text,
                        FIND_FLAGS item, unsigned int compareFlags, std::vector<int>& queries,
                        std::vector<int>& ranks) {
    const int numberOfFiles = context.numberOfFiles();
    zv_sqlpp11_connection* connection = context.connection();
    if (numberOfFiles < 1 || !connection)
        return kNotFound;
    const std::vector<HitWalk::Run> runs = runsToSearch(context, startHit, compareFlags);
    // The lists are appended to: what the caller had in them stays.
    const std::size_t kept = queries.size();
    int best = kNotFound;
    long bestPosition = 0;
    for (int index = 0; index < numberOfFiles && !runs.empty(); ++index) {
        std::string schema = context.attach(index);
        if (schema.empty())
            continue;
        const SearchedFile file{context, *connection, index, std::move(schema),
                                context.queryShift(index)};
        std::vector<int> fileQueries;
        std::vector<int> fileRanks;
        const int hit =
            findPeptidesInResfile(file, runs, item, compareFlags, text, fileQueries, fileRanks);
        if (hit == kNotFound)
            continue;
        // The hit that the walk reaches first wins; the matches of one hit are joined.
        const long position = walkPosition(runs, hit);
        if (best != kNotFound && hit != best) {
            if (position > bestPosition)
                continue;
            queries.resize(kept);
            ranks.resize(kept);
        }
        best = hit;
        bestPosition = position;
        queries.insert(queries.end(), fileQueries.begin(), fileQueries.end());
        ranks.insert(ranks.end(), fileRanks.begin(), fileRanks.end());
    }
    return best;
}

} // namespace kestrix_internal
