// What a score means as a probability, and how the scores of a search are distributed.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numbers.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/engine/score_scales.hpp"

namespace kestrix_internal {
namespace {

constexpr double kExpectationOfNoScore = 1e99;
// Negative, so it cannot be mistaken for a probability; callers have to test for it.
constexpr double kNoExpectation = -1.0;

} // namespace

// The match at this rank decides which kind of threshold the score is held against; a rank of 0 or
// less stands for an ordinary first-pass match. Second-pass matches have an expectation only if
// fusionThresholds_ is set.
double zv_vorlexresultsbase::getPeptideExpectationValue(double score, int query, int rank) const {
    const PSM_TYPE source = rank > 0 ? getSrcPsmTypeProtected(query, rank) : PSM_STANDARD;
    if (isSecondPass(source) && !fusionThresholds_)
        return kNoExpectation;
    return getPeptideExpectationValueProtected(score, query, typeSummary_, defaultThresholdType_,
                                               matchTypeOf(source));
}

double zv_vorlexresultsbase::getPeptideExpectationValueProtected(double score, int query,
                                                                 PSM_TYPE type,
                                                                 THRESHOLD_TYPE thresholdType,
                                                                 DB_MATCH_TYPE matchType) const {
    // These scores are already -10 log10 of a probability, so no threshold is involved: 20 gives
    // 0.01.
    if (percolatorScoresInUse_)
        return std::pow(10.0, -score / 10);
    const bool library = matchType == DM_SPECTRAL_LIBRARY;
    // A vorlexStdev of exactly 0 means that library scores are read on their own scale. A negative
    // one gives no expectation in an integrated search, and a positive one lets the score be
    // mapped.
    if (hasFlag2(ZVPEPSUM_SL_ONLY) || (library && libraryScoreStats_.vorlexStdev == 0))
        return probabilityOfLibraryScore(score);

    const bool mapped = library && hasFlag2(ZVPEPSUM_SL_INTEGRATED);
    if (mapped && libraryScoreStats_.vorlexStdev < 0)
        return kNoExpectation;
    if (score <= 0)
        return kExpectationOfNoScore;
    if (mapped)
        return expectationOfExcess(excessOfLibraryScore(score, libraryScoreStats_));
    // The threshold is that of rank 1, whichever rank the score came from.
    return expectationOfExcess(score - getPeptideThresholdProtected(query, kDefaultOneInX, 1,
                                                                    ETPEP_UNKNOWN, type,
                                                                    thresholdType, matchType));
}

int zv_vorlexresultsbase::getProbFromScore(double score) const {
    if (percolatorScoresInUse_)
        return saturatingCast(getPeptideExpectationValue(score, 1));
    // A score of 30 gives 1000, for one chance in 1000. From about 93.3 the power no longer fits
    // an int, hence the saturating cast.
    return score <= 0 ? 1 : saturatingCast(std::pow(10.0, score / 10));
}

double zv_vorlexresultsbase::getProbOfPepBeingRandomMatch(double score, int query) const {
    const double expectation = getPeptideExpectationValue(score, query);
    return expectation == 0 ? 0 : 1 / expectation;
}

double zv_vorlexresultsbase::getProteinExpectationValue(double score) const {
    const int sequences = resfile_.getNumSeqsAfterTax();
    if (sequences <= 0 || score <= 0)
        return 0;
    // The number of sequences times 10^(-score / 10), worked out in logarithms: 100000 sequences
    // and a score of 70 give 5 - 7 = -2, so 0.01.
    const double exponent = std::log10(sequences) - score / 10;
    return exponent <= kSmallestExponent ? 0 : std::pow(10.0, exponent);
}

double zv_vorlexresultsbase::getProbOfProteinBeingRandomMatch(double score) const {
    // With no sequences the logarithm is minus infinity, so the exponent is infinite and the
    // result is the largest double. The max keeps a negative count from producing a NaN.
    const double exponent = score / 10 - std::log10(std::max(0, resfile_.getNumSeqsAfterTax()));
    return exponent >= kLargestExponent ? std::numeric_limits<double>::max()
                                        : std::pow(10.0, exponent);
}

int zv_vorlexresultsbase::getProteinThreshold(double oneInX) const {
    const int sequences = resfile_.getNumSeqsAfterTax();
    // The score at which the protein expectation is 1 / oneInX: 100000 sequences and 20 give 10 *
    // log10(2000000), about 63.
    return sequences > 0
               ? saturatingCast(10 * std::log10(sequences * getValidOneInXprobRnd(oneInX)))
               : 0;
}

double zv_vorlexresultsbase::getIonsScoreCorrected(double ionsScore, long multiplicity) const {
    if (percolatorScoresInUse_ || multiplicity <= 1)
        return ionsScore;
    // With a factor of 1, a multiplicity of 10 costs 10 points.
    return ionsScore - 10 * std::log10(static_cast<double>(multiplicity)) * scoreCorrectionFactor_;
}

std::vector<int> zv_vorlexresultsbase::getIonsScoreHistogram(zv_vorlexresults::IONS_HISTOGRAM which,
                                                             DB_MATCH_TYPE matchType) const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getIonsScoreHistogram",
                      CT_INFERENCING) ||
        !hasThreshold(matchType))
        return {};
    const bool library = matchType == DM_SPECTRAL_LIBRARY;
    if (which == zv_vorlexresults::IH_INCLUDE_TOP_MATCHES)
        return library ? histograms_.topMatchLibrary : histograms_.topMatch;
    if (which == zv_vorlexresults::IH_INCLUDE_TOP_10_MATCHES)
        return library ? histograms_.topTenLibrary : histograms_.topTen;
    return {};
}

int zv_vorlexresultsbase::getHomologyThresholdForHistogram(double oneInX,
                                                           DB_MATCH_TYPE matchType) const {
    if (!hasThreshold(matchType))
        return -1;
    // A homology threshold belongs to a single query, so a search with several has none to draw.
    // Here 0 means nothing to show, while -1 above means that the match type has no threshold.
    if (matchType == DM_SPECTRAL_LIBRARY || numQueries_ != 1)
        return 0;
    const int threshold = getHomologyThreshold(1, oneInX);
    return threshold > getProteinThreshold(oneInX) ? 0 : threshold;
}

double zv_vorlexresultsbase::getProteinScoreForHistogram(int number) const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getProteinScoreForHistogram",
                      CT_INFERENCING))
        return 0;
    // Numbers start at 1, and one past the stored scores gives 0.
    if (number < 1 || number > std::ssize(topProteinScores_))
        return 0;
    return topProteinScores_[static_cast<std::size_t>(number - 1)];
}

} // namespace kestrix_internal
