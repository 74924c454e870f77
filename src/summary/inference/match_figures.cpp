/*
 * Keeps yes-or-no facts about matches as bits in one 16-bit word per query and rank, so that
 * repeated questions need not visit the match again. The table gets its memory on first use and is
 * filled either in bulk for a list of proteins or one word at a time on demand. Both ways go
 * through the same reading function, and matches outside the table are read afresh on each call.
 */
#include "summary/inference/match_figures.hpp"

#include "platform/prefetch.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

// A negative count becomes 0, since the later casts to an unsigned size would turn it into a huge
// one.
MatchFigures::MatchFigures(const zv_vorlexresultsbase& engine, int numQueries, int maxRank)
    : engine_(engine), anyCrosslinked_(engine.getResfile().anyCrosslinkedMatches(false) ||
                                       engine.getResfile().anyCrosslinkedMatches(true)),
      numQueries_(std::max(numQueries, 0)), maxRank_(std::max(maxRank, 0)) {}

void MatchFigures::readMatchesOf(std::span<zentavo::zv_protein* const> proteins) {
    if (figures_.empty())
        figures_.assign(static_cast<std::size_t>(numQueries_) * static_cast<std::size_t>(maxRank_),
                        0);
    for (const zentavo::zv_protein* protein : proteins) {
        // A sorted protein lists only matches that the summary had when it was sorted.
        if (!loadedEntry(*protein, 1))
            continue;
        for (const EntryList::Item item : ProteinState::of(*protein).displayItems()) {
            if (covers(item.query, item.rank))
                figures_[indexOf(item.query, item.rank)] |= kListed;
        }
    }
    // Marking first and reading afterwards visits the matches by query and rank, and reads a match
    // shared by several proteins just once.
    for (int query = 1; query <= numQueries_; ++query) {
        for (int rank = 1; rank <= maxRank_; ++rank) {
            std::uint16_t& figures = figures_[indexOf(query, rank)];
            // The mark goes either way: a known word keeps its other bits, including those on
            // linked peptides, and a new one is overwritten.
            if (figures & kListed)
                figures = figures & kKnown ? figures & ~kListed : read(query, rank);
        }
    }
}

void MatchFigures::prefetchMatchesOf(const zentavo::zv_protein& protein) const {
    if (figures_.empty() || !loadedEntry(protein, 1))
        return;
    // One row holds all ranks of a query, so 10 ranks take 20 bytes.
    const std::size_t row = static_cast<std::size_t>(maxRank_) * sizeof(std::uint16_t);
    for (const EntryList::Item item : ProteinState::of(protein).displayItems()) {
        if (covers(item.query, item.rank))
            prefetchMemory(&figures_[indexOf(item.query, 1)], row);
    }
}

std::uint16_t MatchFigures::readFiguresOf(int query, int rank) {
    if (!covers(query, rank))
        return read(query, rank);
    if (figures_.empty())
        figures_.assign(static_cast<std::size_t>(numQueries_) * static_cast<std::size_t>(maxRank_),
                        0);
    std::uint16_t& figures = figures_[indexOf(query, rank)];
    // Testing `kKnown` means that a missing match, stored as 0, is looked up again next time.
    return figures & kKnown ? figures : (figures = read(query, rank));
}

std::uint16_t MatchFigures::read(int query, int rank) const {
    const zentavo::zv_peptide* match = findMatch(engine_, query, rank);
    // Asking for a match that is not there records an error, so that is not kept either.
    if (!match)
        return 0;
    const double score = match->getIonsScore();
    const double threshold = significanceThreshold(engine_, query, rank);
    const auto bit = [](bool on, Bit which) { return on ? which : 0; };
    // A score equal to its threshold sets neither `kAbove` nor `kBelow`: 30 against 30 leaves both
    // clear.
    return static_cast<std::uint16_t>(
        kKnown | kExists | bit(match->getAnyMatch(), kAnyMatch) |
        bit(match->getIsFromErrorTolerant(), kErrorTolerant) |
        bit(match->getIsFromLibrary(), kFromLibrary) | bit(match->getLessThanMinPepLen(), kShort) |
        bit(match->getPrettyRank() == 1, kRanksFirst) | bit(score > threshold, kAbove) |
        bit(score < threshold, kBelow));
}

int MatchFigures::numberOfLinkedPeptides(int query, int rank, const zentavo::zv_peptide& match) {
    // Only the crosslinked section of a results file makes matches with linked peptides.
    if (!anyCrosslinked_)
        return 0;
    if (!covers(query, rank))
        return match.getNumberOfLinkedPeptides();
    if (!(figuresOf(query, rank) & kKnown))
        return match.getNumberOfLinkedPeptides();
    std::uint16_t& figures = figures_[indexOf(query, rank)];
    if (figures & kLinksKnown)
        return figures & kLinked ? kLinkedPeptides : 0;
    const int linked = match.getNumberOfLinkedPeptides();
    // Any other count is passed on each time, uncounted.
    if (linked != 0 && linked != kLinkedPeptides)
        return linked;
    // `kLinksKnown` alone records a count of 0, which keeps it distinct from a count not asked for
    // yet.
    figures |= kLinksKnown | (linked == kLinkedPeptides ? kLinked : 0);
    return linked;
}

} // namespace kestrix_internal
