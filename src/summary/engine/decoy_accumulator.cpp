/*
 * Counts the matches, and the distinct sequences, that reach the identity or homology threshold,
 * separately for each type of match. Queries are fed in one at a time: the best matches are
 * picked, tested against the thresholds and turned into a mask with one bit per tally, which is
 * then added to the totals. The sequences seen are remembered across queries, so totals are
 * complete only once every query has been counted.
 */
#include "summary/engine/decoy_accumulator.hpp"

#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/score_scales.hpp"

namespace kestrix_internal {
namespace {

constexpr int kNumMatchTypes = zv_vorlexresults::DECOY_STATS_DB_TYPE_LEVELS;

/// One bit for each DB_MATCH_TYPE that a match belongs to.
unsigned int matchTypesOf(PSM_TYPE type, int rank) {
    // Only rank 1 counts towards DM_BOTH, so a query adds at most one match there even when two of
    // its matches are counted.
    const unsigned int best = rank == 1 ? 1u << DM_BOTH : 0;
    if (type == PSM_LIBRARY)
        return best | 1u << DM_SPECTRAL_LIBRARY;
    if (type == N_PSM_TYPES)
        return best;
    return best | 1u << DM_FASTA |
           1u << (isSecondPass(type) ? DM_FASTA_SECOND_PASS : DM_FASTA_FIRST_PASS);
}

} // namespace

// `decoy` names a side outright, while `counterpart_` is relative to the side shown: asking for
// decoys of a summary that already shows decoys gives false.
zv_decoystats_accumulator::zv_decoystats_accumulator(const zv_peptidesummarybase& summary,
                                                     bool decoy, double oneInX)
    : summary_(summary), decoy_(decoy), counterpart_(decoy != summary.hasFlag(ZVRES_DECOY)),
      oneInX_(zv_vorlexresultsbase::getValidOneInXprobRnd(oneInX)) {}

void zv_decoystats_accumulator::countQuery(int query) {
    // An integrated library summary counts the best match of each of its two kinds.
    int wanted = summary_.hasFlag2(ZVPEPSUM_SL_INTEGRATED) ? 2 : 1;
    for (int rank = 1; rank <= summary_.getMaxRankValue() && wanted > 0; ++rank) {
        PSM_TYPE type = N_PSM_TYPES;
        bool noMatch = false;
        const int srcRank =
            summary_.getSrcRankProtected(query, rank, &type, &noMatch, counterpart_);
        // Rank 1 qualifies whatever its source rank. In an integrated summary with library matches
        // at ranks 1 and 2 and the first database match at rank 3, rank 2 is passed over and rank
        // 3 is counted.
        if (noMatch || (rank != 1 && srcRank != 1))
            continue;
        const double score = summary_.getIonsScore(query, rank, decoy_);
        if (score < summary_.thresholdFloor())
            continue;
        // Reached only by matches at or above the floor, so a weaker one does not use up a place.
        --wanted;
        countMatch(query, rank, srcRank, type, score);
    }
}

void zv_decoystats_accumulator::countMatch(int query, int rank, int srcRank, PSM_TYPE type,
                                           double score) {
    const double oneInX = summary_.oneInXForQuery(type, query, oneInX_);
    const bool aboveIdentity =
        score >= summary_.getPepIdentThreshProtected(query, oneInX, type, matchTypeOf(type));
    if (!aboveIdentity) {
        // Library matches have the identity threshold only.
        if (type == PSM_LIBRARY)
            return;
        const double homology =
            summary_.getHomologyThreshProtected(query, oneInX, type, srcRank, ETPEP_UNKNOWN);
        // A homology threshold of zero or less does not count as reached, whatever the score.
        if (!(homology > 0 && score >= homology))
            return;
    }
    const unsigned int matchTypes = matchTypesOf(type, rank);
    // The low group of bits is for identity and the one above it for homology. A match above
    // identity sets both, so homology totals are never below identity totals. count() indexes by
    // the same layout.
    add(static_cast<Tallies>(matchTypes << kNumMatchTypes | (aboveIdentity ? matchTypes : 0)),
        summary_.getPeptideStrForQP(query, rank, counterpart_));
}

void zv_decoystats_accumulator::add(Tallies tallies, std::string sequence) {
    // A new sequence starts with an empty mask.
    Tallies& seenIn = talliesOfSequence_[std::move(sequence)];
    for (std::size_t tally = 0; tally < kNumTallies; ++tally) {
        matches_[tally] += tallies >> tally & 1;
        // Counts only bits this sequence has not had before. If it had bit 0 and now brings bits 0
        // and 1, both match totals grow but only the sequence total of bit 1 does.
        sequences_[tally] += (tallies & ~seenIn) >> tally & 1;
    }
    seenIn |= tallies;
}

int zv_decoystats_accumulator::count(DECOY_STATS_COUNT_TYPE countType,
                                     DECOY_STATS_THRESHOLD_TYPE thresholdType,
                                     DB_MATCH_TYPE matchType) const {
    const auto tally = static_cast<std::size_t>(thresholdType * kNumMatchTypes + matchType);
    return countType == DS_COUNT_SEQUENCE ? sequences_[tally] : matches_[tally];
}

} // namespace kestrix_internal
