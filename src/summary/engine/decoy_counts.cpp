// The table of target and decoy counts, and the public way into the FDR search.

#include <cmath>

#include "kestrix/results/search_params.hpp"
#include "summary/engine/decoy_accumulator.hpp"
#include "summary/engine/fdr_extractors.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {

// Corrects the three arguments in place, so that the caller can go on to use them as a cache key
// and as table indexes. A match type outside DM_FASTA to DM_FASTA_SECOND_PASS is not refused: it
// is answered with the DM_FASTA count.
void zv_vorlexresultsbase::checkDecoyStatsArguments(double& oneInX,
                                                    DECOY_STATS_COUNT_TYPE& countType,
                                                    DB_MATCH_TYPE& matchType) {
    oneInX = getValidOneInXprobRnd(oneInX);
    countType = getValidTargetFDRType(countType);
    if (matchType < DM_FASTA || matchType > DM_FASTA_SECOND_PASS)
        matchType = DM_FASTA;
}

// Lays a four-dimensional table out in one array, with the match type changing fastest and the
// side slowest. The decoy half therefore begins at the product of the three LEVELS constants, as a
// decoy value of 1 is multiplied by each in turn. The indexes are not checked here, so they must
// already be in range. The result is a reference because setDecoyStatsFromAccumulator also writes
// the table through it.
int& zv_vorlexresultsbase::decoyStatsOf(bool decoy, DECOY_STATS_COUNT_TYPE countType,
                                        DECOY_STATS_THRESHOLD_TYPE thresholdType,
                                        DB_MATCH_TYPE matchType) const {
    int cell = decoy;
    cell = cell * zv_vorlexresults::DECOY_STATS_COUNT_TYPE_LEVELS + countType;
    cell = cell * zv_vorlexresults::DECOY_STATS_THR_TYPE_LEVELS + thresholdType;
    cell = cell * zv_vorlexresults::DECOY_STATS_DB_TYPE_LEVELS + matchType;
    return decoyStats_[static_cast<std::size_t>(cell)];
}

// Serves the four public counts, which differ only in side and threshold type. When checkCreated
// fails the result is 0, which a caller cannot tell from a real count of zero.
long zv_vorlexresultsbase::countAbove(const char* function, bool decoy,
                                      DECOY_STATS_THRESHOLD_TYPE thresholdType, double oneInX,
                                      DECOY_STATS_COUNT_TYPE countType,
                                      DB_MATCH_TYPE matchType) const {
    if (!checkCreated(function, CT_LOADQUERIES))
        return 0;
    // Must come before both calls below: calculateDecoyStats compares oneInX with the value the
    // table was made for, and decoyStatsOf turns the two types into an index.
    checkDecoyStatsArguments(oneInX, countType, matchType);
    // One pass over the queries fills the table for both sides and for the different count,
    // threshold and match types, so further questions at the same oneInX cost only a lookup.
    // Alternating between two values of oneInX counts the queries again each time.
    calculateDecoyStats(oneInX);
    return decoyStatsOf(decoy, countType, thresholdType, matchType);
}

long zv_vorlexresultsbase::getNumHitsAboveIdentity(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                                   DB_MATCH_TYPE matchType) const {
    return countAbove("kestrix_internal::zv_vorlexresultsbase::getNumHitsAboveIdentity",
                      /*decoy=*/false, DS_IDENTITY, oneInX, countType, matchType);
}

long zv_vorlexresultsbase::getNumDecoyHitsAboveIdentity(double oneInX,
                                                        DECOY_STATS_COUNT_TYPE countType,
                                                        DB_MATCH_TYPE matchType) const {
    return countAbove("kestrix_internal::zv_vorlexresultsbase::getNumDecoyHitsAboveIdentity",
                      /*decoy=*/true, DS_IDENTITY, oneInX, countType, matchType);
}

long zv_vorlexresultsbase::getNumHitsAboveHomology(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                                   DB_MATCH_TYPE matchType) const {
    return countAbove("kestrix_internal::zv_vorlexresultsbase::getNumHitsAboveHomology",
                      /*decoy=*/false, DS_HOMOLOGY, oneInX, countType, matchType);
}

long zv_vorlexresultsbase::getNumDecoyHitsAboveHomology(double oneInX,
                                                        DECOY_STATS_COUNT_TYPE countType,
                                                        DB_MATCH_TYPE matchType) const {
    return countAbove("kestrix_internal::zv_vorlexresultsbase::getNumDecoyHitsAboveHomology",
                      /*decoy=*/true, DS_HOMOLOGY, oneInX, countType, matchType);
}

bool zv_vorlexresultsbase::getThresholdForFDRAboveIdentity(
    double targetFdr, DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType, double* closestFdr,
    double* minProbability, int* numTargets, int* numDecoys) const {
    // An error-tolerant search gets false before the FDR search starts, and the four outputs are
    // left as they were.
    return !errorTolerantSearch_ &&
           getThresholdForFDRProtected(/*aboveHomology=*/false, targetFdr, countType, matchType,
                                       closestFdr, minProbability, numTargets, numDecoys);
}

bool zv_vorlexresultsbase::getThresholdForFDRAboveIdentity(double targetFdr, double* closestFdr,
                                                           double* minProbability, int* numTargets,
                                                           int* numDecoys) const {
    return getThresholdForFDRAboveIdentity(targetFdr, DS_COUNT_PSM, DM_FASTA, closestFdr,
                                           minProbability, numTargets, numDecoys);
}

bool zv_vorlexresultsbase::getThresholdForFDRAboveHomology(
    double targetFdr, DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType, double* closestFdr,
    double* minProbability, int* numTargets, int* numDecoys) const {
    return !errorTolerantSearch_ &&
           getThresholdForFDRProtected(/*aboveHomology=*/true, targetFdr, countType, matchType,
                                       closestFdr, minProbability, numTargets, numDecoys);
}

bool zv_vorlexresultsbase::getThresholdForFDRAboveHomology(double targetFdr, double* closestFdr,
                                                           double* minProbability, int* numTargets,
                                                           int* numDecoys) const {
    return getThresholdForFDRAboveHomology(targetFdr, DS_COUNT_PSM, DM_FASTA, closestFdr,
                                           minProbability, numTargets, numDecoys);
}

bool zv_peptidesummarybase::getThresholdForFDRProtected(bool aboveHomology, double targetFdr,
                                                        DECOY_STATS_COUNT_TYPE countType,
                                                        DB_MATCH_TYPE matchType, double* closestFdr,
                                                        double* minProbability, int* numTargets,
                                                        int* numDecoys) const {
    // The extractor turns down second-pass matches and asks for DM_FASTA thresholds, so it has
    // nothing to offer for this match type. The outputs stay unwritten.
    if (matchType == DM_FASTA_SECOND_PASS)
        return false;
    const zv_peptidesummary_fdr_query_data_extractor extractor(*this);
    const FdrResult found = zv_fdr_query_processor(getResfile(), extractor)
                                .getThresholdForFDR(aboveHomology, targetFdr, countType, matchType);
    // The results are handed over before success is looked at, so a failed search passes on its
    // values too.
    storeIfWanted(closestFdr, found.closestFdr);
    storeIfWanted(minProbability, found.minProbability);
    storeIfWanted(numTargets, found.numTargets);
    storeIfWanted(numDecoys, found.numDecoys);
    return found.success;
}

bool zv_peptidesummarybase::hasDecoys() const {
    return hasFlag(ZVRES_DECOY) || getResfile().params().getDECOY() > 0;
}

void zv_peptidesummarybase::calculateDecoyStats(double oneInX) const {
    // The table is reused if oneInX differs by no more than a millionth of the stored value: after
    // 20, a request for 20.00001 is answered from it, while 20.0001 counts again. An empty
    // decoyStatsOneInX_ means there are no finished counts.
    if (decoyStatsOneInX_ && std::abs(oneInX - *decoyStatsOneInX_) <= *decoyStatsOneInX_ * 1e-6)
        return;
    DecoyStatsAccumulators accumulators = makeDecoyStatsAccumulators(oneInX);
    const bool withDecoys = hasDecoys();
    for (int query = 1; query <= numQueries(); ++query)
        accumulateDecoyStats(accumulators, withDecoys, query);
    applyDecoyStats(accumulators, withDecoys);
}

DecoyStatsAccumulators zv_peptidesummarybase::makeDecoyStatsAccumulators(double oneInX) const {
    // Cleared before counting starts, so that a count abandoned halfway is not taken for a
    // finished one. Setting it again is the last step of applyDecoyStats.
    decoyStatsOneInX_.reset();
    resetDecoyStats(0);
    return {.target = std::make_shared<zv_decoystats_accumulator>(*this, false, oneInX),
            .decoy = std::make_shared<zv_decoystats_accumulator>(*this, true, oneInX)};
}

void zv_peptidesummarybase::accumulateDecoyStats(DecoyStatsAccumulators& accumulators,
                                                 bool withDecoys, int query) const {
    // Accumulators that were not made turn the call into a no-op. Testing the target is enough,
    // because makeDecoyStatsAccumulators sets both.
    if (!accumulators.target)
        return;
    accumulators.target->countQuery(query);
    if (withDecoys)
        accumulators.decoy->countQuery(query);
}

// Needs the same withDecoys as the counting had; with false, the decoy cells keep what
// resetDecoyStats left in them.
void zv_peptidesummarybase::applyDecoyStats(const DecoyStatsAccumulators& accumulators,
                                            bool withDecoys) const {
    if (!accumulators.target)
        return;
    setDecoyStatsFromAccumulator(*accumulators.target);
    if (withDecoys)
        setDecoyStatsFromAccumulator(*accumulators.decoy);
    decoyStatsOneInX_ = accumulators.target->oneInX();
}

void zv_peptidesummarybase::setDecoyStatsFromAccumulator(
    const zv_decoystats_accumulator& accumulator) const {
    // Copies 2 x 2 x 5 = 20 cells for one side. A type missing from these lists would keep its
    // reset value in the table.
    for (const auto countType : {DS_COUNT_PSM, DS_COUNT_SEQUENCE}) {
        for (const auto thresholdType : {DS_IDENTITY, DS_HOMOLOGY}) {
            for (const auto matchType : {DM_FASTA, DM_SPECTRAL_LIBRARY, DM_BOTH,
                                         DM_FASTA_FIRST_PASS, DM_FASTA_SECOND_PASS})
                decoyStatsOf(accumulator.isDecoy(), countType, thresholdType, matchType) =
                    accumulator.count(countType, thresholdType, matchType);
        }
    }
}

} // namespace kestrix_internal
