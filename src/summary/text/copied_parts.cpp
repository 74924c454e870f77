#include "summary/text/copied_parts.hpp"

#include "results/text/text_results_access.hpp"
#include "summary/records/peptide_data.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace kestrix_internal {

std::size_t CopiedParts::slotOf(const Key& key) {
    static_assert((kSlots & (kSlots - 1)) == 0);
    // Queries are many and ranks few: the query takes the high bits, and the product spreads
    // neighbouring queries over all the places.
    constexpr int kQueryShift = 32;
    constexpr int kRankShift = 16;
    constexpr int kTypeShift = 8;
    constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15;
    const std::uint64_t packed =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.query)) << kQueryShift) ^
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.sourceRank)) << kRankShift) ^
        (static_cast<std::uint64_t>(key.type) << kTypeShift) ^ static_cast<std::uint32_t>(key.rank);
    constexpr int kWordBits = 64;
    constexpr int kSlotBits = std::countr_zero(kSlots);
    return static_cast<std::size_t>((packed * kSpread) >> (kWordBits - kSlotBits));
}

std::unique_ptr<zv_peptide_impl_reloadable> CopiedParts::copyOf(const Key& key) const {
    if (slots_.empty())
        return nullptr;
    const Slot& slot = slots_[slotOf(key)];
    return slot.part && slot.key == key ? slot.part->clone() : nullptr;
}

void CopiedParts::keep(const Key& key, std::unique_ptr<zv_peptide_impl_reloadable> part) {
    if (!part)
        return;
    if (slots_.empty())
        slots_.resize(kSlots);
    Slot& slot = slots_[slotOf(key)];
    slot.key = key;
    slot.part = std::move(part);
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_dat::loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const {
    detailsAskedFor_.store(true, std::memory_order_relaxed);
    return zv_peptidesummarybase::loadReloadablePart(type, query, srcRank, rank);
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_dat::loadCopysPart(PSM_TYPE type, int query, int srcRank, int rank) const {
    readPartsForCopies_.store(true, std::memory_order_relaxed);
    // The summary's match keeps what it reads for its copies, which then need no other.
    if (keepsPartsReadForCopies()) {
        return isCacheOpen() ? loadReloadablePart(type, query, srcRank, rank)
                             : readPartsOfQueryForCopies(type, query, srcRank, rank);
    }
    const CopiedParts::Key key{type, query, srcRank, rank};
    // What is kept was read from the file as it stood then. Once the file has changed, a copy
    // gets what reading it gives, as the summary's own match does.
    if (TextResultsAccess::isUnchanged(file_, query)) {
        if (auto copied = copiedParts_.copyOf(key))
            return copied;
    }
    std::unique_ptr<zv_peptide_impl_reloadable> part =
        loadReloadablePart(type, query, srcRank, rank);
    if (!part)
        return nullptr;
    std::unique_ptr<zv_peptide_impl_reloadable> copy = part->clone();
    copiedParts_.keep(key, std::move(part));
    return copy;
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_dat::readPartsOfQueryForCopies(PSM_TYPE type, int query, int srcRank,
                                                 int rank) const {
    // A walk by copies takes the matches of each hit in turn, and those lie all over the file:
    // each would be a read of a few hundred bytes. The query's other matches in hits will be
    // copied too, most of them in hits to come; one read of the query's lines serves them all,
    // and their parts are kept as the first copy of each would keep it.
    noteCopyOf(query, rank);
    const MatchSource source{file_, type, query, srcRank};
    const auto at = TextResultsAccess::matchLinesAt(file_, source.section(), query);
    if (!at)
        return loadReloadablePart(type, query, srcRank, rank);
    // The query's matches that will take parts lie all over memory: they are fetched while its
    // lines are read.
    for (int other = 1; other <= matches_.maxRank(); ++other) {
        if (other == rank || !isListedInHits(query, other))
            continue;
        if (const zv_peptide* match = matches_.find(query, other))
            prefetchMemory(&zv_peptide_implbase::of(*match), sizeof(zv_peptide_implbase));
    }
    // Held while the parts are read from them.
    const auto lines = recentQueries_.linesOfQueryAt(source, {at->first, at->second});
    // A copy takes the query's mass over charge with its part, and the first copy of each match
    // would look it up again.
    const double observed = observedMass(query);
    for (int other = 1; other <= matches_.maxRank(); ++other) {
        const auto held = other != rank ? partForCopiesOf(query, other, type) : std::nullopt;
        if (!held)
            continue;
        held->match->keepPartForCopies(
            partFromLines(type, query, held->srcRank, other, *lines, observed));
        if (held->match->holdsReloadable())
            noteKeptForCopies(query, other);
    }
    return partFromLines(type, query, srcRank, rank, *lines, observed);
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_dat::partFromLines(PSM_TYPE type, int query, int srcRank, int rank,
                                     const QueryLines& lines, double observed) const {
    // What loadReloadablePart() does once it has found the same lines, which it would look up
    // again for each match.
    if (type == PSM_CROSSLINK || type < 0 || type >= N_PSM_TYPES || lines.query() != query)
        return loadReloadablePart(type, query, srcRank, rank);
    detailsAskedFor_.store(true, std::memory_order_relaxed);
    std::unique_ptr<zv_peptide_impl_reloadable> part;
    const MatchRequest request{.type = type,
                               .query = query,
                               .srcRank = srcRank,
                               .rank = rank,
                               .observed = observed,
                               .phase = searchPhaseOf(type, query, srcRank),
                               .reloadable = &part,
                               .keep = keepsReloadable()};
    const MatchSource source{file_, type, query, srcRank, /*quiet=*/true};
    bool significant = false;
    linearMatchFrom(request, source, lines, significant);
    return part;
}

void zv_peptidesummary_dat::letGoOfPartsKeptForCopies() {
    if (!readPartsForCopies_.load(std::memory_order_relaxed) || !keepsPartsReadForCopies())
        return;
    // A walk by copies leaves a part with nearly every match of the hits, each where it was read
    // and none of them in the cache by now; letting one go reads it first. The parts of the
    // matches a few places on are fetched while one is let go, so that the waits overlap.
    constexpr std::size_t kAhead = 16;
    std::array<zv_peptide_implbase*, kAhead> fetched{};
    std::size_t next = 0;
    for (int query = 1; query <= numQueries(); ++query) {
        for (int rank = 1; rank <= matches_.maxRank(); ++rank) {
            zv_peptide* match = matches_.find(query, rank);
            if (match == nullptr || !zv_peptide_implbase::of(*match).holdsReloadable())
                continue;
            zv_peptide_implbase& held = zv_peptide_implbase::of(*match);
            held.prefetchReloadable();
            if (zv_peptide_implbase* due = std::exchange(fetched[next], &held))
                due->dropReloadable();
            next = (next + 1) % kAhead;
        }
    }
    for (zv_peptide_implbase* due : fetched) {
        if (due)
            due->dropReloadable();
    }
}

bool zv_peptidesummary_dat::readsAllAsBefore() const {
    return TextResultsAccess::isWhollyUnchanged(file_);
}

} // namespace kestrix_internal
