// What the SQL summary cache stores of a match, for a summary that asks of every match it loads.

#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/read_caches.hpp"

#include <atomic>
#include <mutex>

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
