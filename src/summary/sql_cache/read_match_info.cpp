// What the SQL summary cache stores of a match, for a summary that asks of every match it loads.

#include "platform/prefetch.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/read_caches.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace kestrix_internal {

bool AllQPinfo::findInto(int query, int rank, StoredMatchInfo& into) const {
    const std::size_t match = placeOf(query, rank);
    if (match == size())
        return false;
    // The siblings are not wanted, nor where they begin.
    std::uint64_t from =
        hitIdsBefore_[match / kStride] + hitIdCounts_.sum(match - match % kStride, match);
    into.prettyRank = static_cast<int>(unzigzag(prettyRanks_[match]));
    into.firstProtAppearedIn = static_cast<int>(unzigzag(firstProtsAppearedIn_[match]));
    into.ambiguityGroupId = static_cast<int>(unzigzag(ambiguityGroupIds_[match]));
    into.unique = (ranks_[match] & 1) != 0;
    into.hits.resize(hitIdCounts_[match]);
    for (int& hit : into.hits)
        hit = static_cast<int>(unzigzag(hitIds_[from++]));
    return true;
}

void AllQPinfo::prefetch(std::span<const std::pair<int, int>> matches) const {
    if (queries_.size() == 0)
        return;
    // Where placeOf() looks for the query first, which finds it in most searches.
    const std::uint64_t firstQuery = queries_[0];
    const auto firstPlace = [&](int query) -> std::optional<std::size_t> {
        if (query < 1 || static_cast<std::uint64_t>(query) < firstQuery)
            return std::nullopt;
        return static_cast<std::size_t>(std::min<std::uint64_t>(
                   queries_.size(), static_cast<std::uint64_t>(query) - firstQuery + 1)) -
               1;
    };
    constexpr std::size_t kInStep = 32;
    std::array<std::size_t, kInStep> places{};
    for (std::size_t from = 0; from < matches.size(); from += kInStep) {
        const auto batch = matches.subspan(from, std::min(kInStep, matches.size() - from));
        for (const auto& [query, rank] : batch) {
            if (const auto at = firstPlace(query)) {
                prefetchMemory(queries_.addressOf(*at), sizeof(std::uint64_t));
                prefetchMemory(firstMatches_.addressOf(*at), 2 * sizeof(std::uint64_t));
            }
        }
        // The queries are on their way. A query whose ranks are stored from 1 on without a gap
        // holds rank r r - 1 places after its first; any other is found without help.
        for (std::size_t n = 0; n < batch.size(); ++n) {
            const auto [query, rank] = batch[n];
            places[n] = size();
            const auto at = firstPlace(query);
            if (!at || queries_[*at] != static_cast<std::uint64_t>(query))
                continue;
            const std::uint64_t first = firstMatches_[*at];
            const std::uint64_t last = firstMatches_[*at + 1];
            if (rank < 1 || static_cast<std::uint64_t>(rank) > last - first)
                continue;
            const std::size_t match =
                static_cast<std::size_t>(first) + static_cast<std::size_t>(rank) - 1;
            places[n] = match;
            for (const NarrowNumbers* column :
                 {&ranks_, &prettyRanks_, &firstProtsAppearedIn_, &ambiguityGroupIds_})
                prefetchMemory(column->addressOf(match), sizeof(std::uint64_t));
            // The counts that the match's hits are found by, from its stride's start.
            const auto* countsFrom =
                static_cast<const char*>(hitIdCounts_.addressOf(match - match % kStride));
            const auto* countsTo = static_cast<const char*>(hitIdCounts_.addressOf(match));
            prefetchMemory(countsFrom,
                           static_cast<std::size_t>(countsTo - countsFrom) + sizeof(std::uint64_t));
            prefetchMemory(hitIdsBefore_.addressOf(match / kStride), sizeof(std::uint64_t));
        }
        // The counts are on their way too: then the hits themselves.
        for (std::size_t n = 0; n < batch.size(); ++n) {
            const std::size_t match = places[n];
            if (match == size() || hitIdCounts_[match] == 0)
                continue;
            const std::uint64_t hitsFrom =
                hitIdsBefore_[match / kStride] + hitIdCounts_.sum(match - match % kStride, match);
            if (hitsFrom < hitIds_.size())
                prefetchMemory(hitIds_.addressOf(static_cast<std::size_t>(hitsFrom)),
                               sizeof(std::uint64_t));
        }
    }
}

void zv_peptidesumsql::prefetchQPinfo(std::span<const std::pair<int, int>> matches) const {
    if (const AllQPinfo* all = readCaches_.sharedAllQPinfo.load(std::memory_order_acquire))
        all->prefetch(matches);
}

void zv_peptidesumsql::getQPinfoInto(int query, int rank, StoredMatchInfo& into) const {
    // A match that the cache does not know counts as the only one of its rank, in no hit, as
    // getQPinfo() has it.
    const auto absent = [&] {
        into.prettyRank = rank;
        into.firstProtAppearedIn = 0;
        into.ambiguityGroupId = 0;
        into.unique = true;
        into.hits.clear();
    };
    // Once every match is read, while the cache is open for reading, the table changes no more
    // and outlives whoever still reads it: the lock that each match would take is not needed.
    if (const AllQPinfo* all = readCaches_.sharedAllQPinfo.load(std::memory_order_acquire)) {
        if (query < 1 || !all->findInto(query, rank, into))
            absent();
        return;
    }
    const std::lock_guard lock(mutex_);
    const QPinfoData* stored = nullptr;
    if (query >= 1) {
        if (const auto& found = loadQPinfo(query, rank))
            stored = &*found;
    }
    if (!stored) {
        absent();
        return;
    }
    into.prettyRank = stored->prettyRank;
    into.firstProtAppearedIn = stored->firstProtAppearedIn;
    into.ambiguityGroupId = stored->ambiguityGroupId;
    into.unique = stored->unique;
    into.hits.assign(stored->proteinHitIds.begin(), stored->proteinHitIds.end());
}

} // namespace kestrix_internal
