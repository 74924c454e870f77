/*
 * Reads the matches of a query from the results file on demand, one slot at a time, and then turns
 * the slots into the final ranks. Ranking moves the matches out of the table into a list of
 * candidates, sorts that list where sections are merged or Percolator rescored, and records for
 * each rank which section and file rank it came from. The side shown goes on to write the matches,
 * their lines and masses back into the same table by rank, so the slot look-ups must be done
 * before a query is ranked.
 */
#include "summary/engine/side_loader.hpp"

#include <algorithm>
#include <limits>

#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

SideLoader::SideLoader(zv_peptidesummarybase& summary, bool counterpart, MatchTable& table)
    : summary_(summary), counterpart_(counterpart), table_(table),
      types_(counterpart ? summary.counterpartTypes_ : summary.shownTypes_),
      merges_(summary.errTolMode() == ErrTolMode::Integrated ||
              summary.hasFlag2(ZVPEPSUM_SL_INTEGRATED | ZVPEPSUM_CROSSLINK_INTEGRATED)) {}

// Slots 1 to 10 are those ranks of the first section; slot 11 is rank 1 of the second, slot 12 its
// rank 2.
SideLoader::Source SideLoader::sourceOf(int slot) const {
    if (slot < kSecondSectionSlot)
        return {types_.first, slot};
    return {types_.second, slot - zv_peptidesummary::PEPS_PER_QUERY};
}

const zv_peptide& SideLoader::match(int query, int slot) {
    MatchTable::Slot& entry = table_.at(query, slot);
    if (!entry) {
        // Percolator's estimates and the test of error-tolerant matches both refer to slot 1.
        if (slot > 1)
            match(query, 1);
        // Lines and mass are collected on the side shown only; the counterpart passes null for
        // both.
        const Source source = sourceOf(slot);
        MatchLineExtent lines;
        double mass = std::numeric_limits<double>::quiet_NaN();
        entry = summary_.loadPeptideFromFile(source.type, query, source.rank, source.rank, nullptr,
                                             nullptr, /*toPlace=*/!counterpart_,
                                             counterpart_ ? nullptr : &lines,
                                             counterpart_ ? nullptr : &mass);
        if (!counterpart_ && !lines.empty())
            table_.setLines(query, slot, {source.type, source.rank, lines});
        // Until the query is ranked, the slots of the table shown hold the masses by slot.
        if (!counterpart_)
            summary_.calculatedMasses_.set(table_.indexOf(query, slot), mass);
    }
    return *entry;
}

SideLoader::Details SideLoader::details(int query, int slot) {
    const zv_peptide& loaded = match(query, slot);
    // A match to be placed holds no part until then, even where the summary keeps them.
    if (!loaded.getAnyMatch() ||
        (summary_.keepsReloadable() && zv_peptide_implbase::of(loaded).holdsReloadable()))
        return {std::string(sequenceOf(loaded)), loaded.getDelta()};

    // The part is fetched by section and file rank, since a match still in its slot has no final
    // rank to find it by.
    const Source source = sourceOf(slot);
    const std::unique_ptr<const zv_peptide_impl_reloadable> part =
        summary_.loadReloadablePart(source.type, query, source.rank, source.rank);
    // A part that cannot be loaded gives an empty sequence and a delta of 0.
    if (!part)
        return {};
    return {std::string(part->getData(PSM_COMPLETE).peptide(/*substituted=*/true)),
            part->spectrum.delta};
}

std::string SideLoader::sequence(int query, int slot) {
    const zv_peptide& loaded = match(query, slot);
    // Numbered when it was built, from the same text that loading its part again would give.
    if (const zv_peptide_implbase& match = zv_peptide_implbase::of(loaded);
        match.sequenceId() != 0 && !match.holdsReloadable())
        return std::string(match.sequence());
    return details(query, slot).sequence;
}

void SideLoader::loadQueryPeptides(int query, const RemovedSlots& removed, bool addProteins) {
    takeCandidates(query, removed);
    sortCandidates();

    const auto ranks = table_.ranksOf(query);
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        // Ranks follow the order of the candidates without gaps: if slot 2 was removed and nothing
        // is sorted, the match of slot 3 gets rank 2.
        const int rank = static_cast<int>(i) + 1;
        place(candidates_[i], query, rank, addProteins);
        if (!counterpart_) {
            // Writing over the table is possible because the candidates already own their matches,
            // lines and masses. This comes after place(), which may have put a placeholder in the
            // candidate.
            ranks[i] = std::move(candidates_[i].match);
            table_.setLines(query, rank, candidates_[i].lines);
            summary_.calculatedMasses_.set(table_.indexOf(query, rank), candidates_[i].mass);
        }
    }
    if (counterpart_)
        return;
    // Ranks past the last candidate still carry what their slots stored. With 10 slots and one
    // removed, rank 10 would otherwise keep the lines and mass of slot 10, whose match now has
    // rank 9.
    for (int rank = static_cast<int>(candidates_.size()) + 1; rank <= std::ssize(ranks); ++rank) {
        table_.setLines(query, rank, {});
        summary_.calculatedMasses_.forget(table_.indexOf(query, rank));
    }

    for (MatchTable::Slot& rest : ranks.subspan(candidates_.size()))
        rest = summary_.placeholder(SEARCH_PHASE_PRIMARY);
    // A dropped match leaves a placeholder of the error-tolerant phase; at rank 1 it is exchanged
    // for one of the primary phase.
    if (isPlaceholder(*ranks.front()))
        ranks.front() = summary_.placeholder(SEARCH_PHASE_PRIMARY);
    // Needs the final content of every rank, so it follows the filling of the empty ones.
    summary_.setPrettyRanksAndAmbiguityGroups(query, table_);
    // Placed, the matches can find their lines again, and need not hold their details meanwhile.
    if (summary_.readsLinesCheaply()) {
        for (const MatchTable::Slot& match : ranks)
            zv_peptide_implbase::of(*match).allowReloading(summary_.keepsReloadable());
    }
    summary_.noteReloaded(query, zv_vorlexresultsbase::kEveryRank);
    summary_.dropReloadedParts();
}

double SideLoader::massOf(int query, int slot) const {
    return summary_.calculatedMasses_.at(table_.indexOf(query, slot))
        .value_or(std::numeric_limits<double>::quiet_NaN());
}

void SideLoader::takeCandidates(int query, const RemovedSlots& removed) {
    const int numSlots = summary_.getMaxRankValue();
    for (const PSM_TYPE type : {types_.first, types_.second}) {
        if (type != N_PSM_TYPES && (type == types_.first || numSlots >= kSecondSectionSlot))
            summary_.prefetchQuery(type, query);
    }
    // All slots are loaded before the first is moved out, because loading a later slot asks the
    // table for slot 1 again.
    for (int slot = 1; slot <= numSlots; ++slot)
        match(query, slot);

    candidates_.clear();
    for (int slot = 1; slot <= numSlots; ++slot) {
        MatchTable::Slot entry = std::move(table_.at(query, slot));
        // The removal flags are indexed by slot, not by the rank that a match would get later.
        if (removed.empty() || !removed[storedIndex(query, slot, summary_.numQueries())])
            candidates_.push_back({std::move(entry), sourceOf(slot), table_.linesOf(query, slot),
                                   massOf(query, slot)});
    }
}

// Without merging or Percolator the order of the file stands, placeholders included.
void SideLoader::sortCandidates() {
    if (!merges_ && !summary_.hasFlag2(ZVPEPSUM_PERCOLATOR))
        return;
    // Placeholders go behind all real matches and take no part in the sorting; both groups keep
    // their order.
    const auto unmatched = std::ranges::stable_partition(
        candidates_, [](const Candidate& candidate) { return candidate.match->getAnyMatch(); });
    const std::span matched(candidates_.begin(), unmatched.begin());

    // Highest ions score first; equal scores stay in slot order.
    if (!merges_) {
        std::ranges::stable_sort(matched, std::greater(), [](const Candidate& candidate) {
            return candidate.match->getIonsScore();
        });
        return;
    }
    // The sorting score starts as the negated ions score, which does for all but library scores.
    if (summary_.errTolMode() != ErrTolMode::Integrated &&
        summary_.hasFlag2(ZVPEPSUM_SL_INTEGRATED)) {
        for (const Candidate& candidate : matched)
            summary_.updateInternalSortingScore(*candidate.match);
    }
    // Lowest sorting score first, so an ions score of 45, held as -45, precedes one of 30. Ties go
    // to the better file rank, and at equal file ranks the stable sort leaves the first section
    // ahead of the second.
    std::ranges::stable_sort(matched, std::less(), [](const Candidate& candidate) {
        return std::pair(candidate.match->getInternalSortingScore(), candidate.source.rank);
    });
}

bool SideLoader::isDropped(const zv_peptide& match, int query, int rank) const {
    if (!match.getIsFromErrorTolerant())
        return false;
    // Where passes are merged, a match that fails the test was not even built.
    if (merges_)
        return !match.getAnyMatch();
    // Unmerged, the match was built regardless of the test, so its score is tested here, at its
    // new rank.
    return !summary_.passesPsmThresholdForLoad(types_.first, query, rank, match.getIonsScore(),
                                               true);
}

void SideLoader::place(Candidate& candidate, int query, int rank, bool addProteins) {
    const auto [type, srcRank] = candidate.source;
    const bool dropped = isDropped(*candidate.match, query, rank);
    // Recorded for both sides and before the match is replaced, so that even a dropped match keeps
    // its source.
    summary_.setSrcRank(query, rank, srcRank, type, dropped, counterpart_);
    if (dropped) {
        candidate.match = summary_.placeholder(SEARCH_PHASE_ERRTOL);
        candidate.mass = std::numeric_limits<double>::quiet_NaN();
    }

    zv_peptide& match = *candidate.match;
    if (counterpart_ || isPlaceholder(match))
        return;
    match.setRank(rank);
    summary_.updateInternalSortingScore(match);
    if (addProteins && match.getAnyMatch()) {
        const double score = match.getIonsScore();
        // A score equal to the threshold counts as ignored too; the proteins are still loaded,
        // with that mark.
        const bool ignored = score <= summary_.getIgnoreIonsScoreThreshold(query, type);
        summary_.loadPeptideProteins(type, query, srcRank, rank, score, nullptr, ignored, -1);
    }
}

} // namespace kestrix_internal
