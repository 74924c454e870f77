// What the SQL summary cache stores of a match, for a summary that asks of every match it loads.

#include "platform/prefetch.hpp"
#include "platform/varint.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/read_caches.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace kestrix_internal {

bool AllQPinfo::findInto(int query, int rank, StoredMatchInfo& into) const {
    const std::uint8_t* at = recordOf(query, rank);
    if (!at)
        return false;
    // The siblings, which come last, are not wanted.
    const Fixed fixed = readFixed(at);
    into.prettyRank = fixed.prettyRank;
    into.firstProtAppearedIn = fixed.firstProtAppearedIn;
    into.ambiguityGroupId = fixed.ambiguityGroupId;
    into.unique = fixed.unique;
    into.hits.resize(static_cast<std::size_t>(fixed.hitCount));
    for (int& hit : into.hits)
        hit = static_cast<int>(unzigzag(readVarint(at)));
    return true;
}

void AllQPinfo::prefetch(std::span<const std::pair<int, int>> matches) const {
    // A query's records, as many as it has ranks, take a line or two; few take more than this.
    constexpr std::size_t kMostRecordBytes = 256;
    if (denseStarts_.size() < 2)
        return;
    const auto placeOf = [&](int query) -> std::optional<std::size_t> {
        const auto wanted = static_cast<std::uint64_t>(query);
        if (query < 1 || wanted < firstQuery_ || wanted - firstQuery_ + 1 >= denseStarts_.size())
            return std::nullopt;
        return static_cast<std::size_t>(wanted - firstQuery_);
    };
    constexpr std::size_t kInStep = 32;
    for (std::size_t from = 0; from < matches.size(); from += kInStep) {
        const auto batch = matches.subspan(from, std::min(kInStep, matches.size() - from));
        for (const auto& [query, rank] : batch) {
            if (const auto place = placeOf(query))
                prefetchMemory(denseStarts_.addressOf(*place), 2 * sizeof(std::uint64_t));
        }
        // The places of the queries are on their way: then the records.
        for (const auto& [query, rank] : batch) {
            const auto place = placeOf(query);
            if (!place)
                continue;
            const auto first = static_cast<std::size_t>(denseStarts_[*place]);
            const auto last = static_cast<std::size_t>(denseStarts_[*place + 1]);
            if (last > first)
                prefetchMemory(records_.data() + first, std::min(last - first, kMostRecordBytes));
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
