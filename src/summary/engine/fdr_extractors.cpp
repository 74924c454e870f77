/*
 * Supplies the FDR search with what it asks of each query and side: whether there is a match, its
 * sequence and its expectation value. One extractor reads rank 1 of a summary through its
 * accessors and judges it by DM_FASTA thresholds; it is the one getThresholdForFDRProtected uses.
 * The other reads stored matches side by side and first chooses between its own slot and rank 1.
 * In both, a score below thresholdFloor() has no value.
 */
#include "summary/engine/fdr_extractors.hpp"

#include "logging/log_macros.hpp"
#include "summary/engine/score_scales.hpp"

namespace kestrix_internal {
namespace {

using SummaryExtractor = zv_peptidesummary_fdr_query_data_extractor;
using CreationExtractor = zv_peptidesummary_fdr_peptides_vector_extractor;

constexpr const char* kExpectationName =
    "kestrix_internal::zv_peptidesummary_fdr_peptides_vector_extractor::getPeptideExpectationValue";

PSM_TYPE typeOf(bool decoy) {
    return decoy ? PSM_DECOY : PSM_STANDARD;
}

THRESHOLD_TYPE thresholdOf(bool aboveHomology) {
    return aboveHomology ? TT_HOMOLOGY : TT_IDENTITY;
}

} // namespace

int SummaryExtractor::getNumQueries() const {
    return summary_.numQueries();
}

// The source of rank 1 decides for both sides, which is why decoy is ignored. Second-pass and
// library matches are left out because the thresholds used here are those of DM_FASTA.
bool SummaryExtractor::hasPeptideMatch(int query, bool /*decoy*/) const {
    const PSM_TYPE type = summary_.getSrcPsmTypeProtected(query, 1);
    return !isSecondPass(type) && type != PSM_LIBRARY;
}

double SummaryExtractor::getPeptideExpectationValue(int query, bool aboveHomology,
                                                    bool decoy) const {
    const double score = summary_.getIonsScore(query, 1, decoy);
    if (score < summary_.thresholdFloor())
        return kNoValue;
    return summary_.getPeptideExpectationValueProtected(score, query, typeOf(decoy),
                                                        thresholdOf(aboveHomology), DM_FASTA);
}

std::string SummaryExtractor::getPeptideSequence(int query, bool decoy) const {
    // The last argument asks for the side the summary does not show: for decoys in a summary with
    // ZVRES_DECOY it is false.
    return summary_.getPeptideStrForQP(query, 1, decoy != summary_.hasFlag(ZVRES_DECOY));
}

int CreationExtractor::getNumQueries() const {
    return summary_.numQueries();
}

// The three public methods go through this choice, so they agree on the match. With all
// error-tolerant matches shown, a rank 1 score of 40 beats 35 in the slot, while a tie keeps the
// slot.
std::optional<int> CreationExtractor::chooseSlot(int query, bool decoy) const {
    const zv_peptide& first = side(decoy).match(query, 1);
    const zv_peptide& wanted = side(decoy).match(query, slot_);
    const bool outscored = summary_.hasFlag(ZVRES_SHOW_ALL_FROM_ERR_TOL) && first.getAnyMatch() &&
                           first.getIonsScore() > wanted.getIonsScore();
    if (wanted.getAnyMatch() && !outscored)
        return slot_;
    // A query that took part in the second pass is judged at that pass's level, whichever won.
    if (first.getAnyMatch() &&
        summary_.queryHasSecondPassMatches(decoy ? PSM_ERRTOLDECOY : PSM_ERRTOL, query))
        return 1;
    return std::nullopt;
}

bool CreationExtractor::hasPeptideMatch(int query, bool decoy) const {
    return chooseSlot(query, decoy).has_value();
}

std::string CreationExtractor::getPeptideSequence(int query, bool decoy) const {
    const auto slot = chooseSlot(query, decoy);
    return slot ? side(decoy).sequence(query, *slot) : std::string();
}

double CreationExtractor::getPeptideExpectationValue(int query, bool aboveHomology,
                                                     bool decoy) const {
    const auto slot = chooseSlot(query, decoy);
    const double expectation =
        slot ? expectationOf(side(decoy).match(query, *slot), query, aboveHomology, decoy)
             : kNoValue;
    KESTRIX_LOG(summary_.getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kExpectationName,
                expectation);
    return expectation;
}

double CreationExtractor::expectationOf(const zv_peptide& match, int query, bool aboveHomology,
                                        bool decoy) const {
    const double score = match.getIonsScore();
    KESTRIX_LOG(summary_.getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS4,
                kExpectationName, query, decoy, score, match.getIsFromErrorTolerant());
    if (score < summary_.thresholdFloor())
        return kNoValue;

    constexpr double oneInX = zv_vorlexresultsbase::kDefaultOneInX;
    const THRESHOLD_TYPE thresholdType = thresholdOf(aboveHomology);
    // The level follows matchType_, not the origin of the match, so a first-pass match chosen as
    // rank 1 can still be held to the second-pass threshold.
    const double threshold =
        matchType_ == DM_FASTA_SECOND_PASS
            ? summary_.getPeptideThresholdProtected(query, oneInX, 0, ETPEP_YES, typeOf(decoy),
                                                    thresholdType, matchType_)
            : summary_.calculateFirstPassThreshold(typeOf(decoy), query, oneInX, thresholdType);
    return expectationOfExcess(score - threshold);
}

} // namespace kestrix_internal
