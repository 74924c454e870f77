#pragma once

// Conversions between scores and probabilities, and the kinds of match that they apply to.

#include <cmath>
#include <limits>

#include "summary/engine/summary_data.hpp"
#include "summary/engine/vocabulary.hpp"

namespace kestrix_internal {

inline bool isSecondPass(PSM_TYPE type) {
    return type == PSM_ERRTOL || type == PSM_ERRTOLDECOY;
}

inline DB_MATCH_TYPE matchTypeOf(PSM_TYPE type) {
    return type == PSM_LIBRARY ? DM_SPECTRAL_LIBRARY : DM_FASTA;
}

/// `DM_BOTH` has none, because its two kinds of score are on different scales.
inline bool hasThreshold(DB_MATCH_TYPE matchType) {
    return matchType >= DM_FASTA && matchType <= DM_FASTA_SECOND_PASS && matchType != DM_BOTH;
}

/// Powers of ten beyond these do not fit a double.
inline constexpr double kSmallestExponent = -307;
inline constexpr double kLargestExponent = 308;

/// The expectation value of a score that lies `excess` above the threshold for one in 20.
inline double expectationOfExcess(double excess) {
    const double exponent = -excess / 10;
    return (exponent > kSmallestExponent ? std::pow(10.0, exponent)
                                         : std::numeric_limits<double>::min()) /
           20;
}

// A library score of 300 stands for a probability of 0.05, and every 100 more for a tenth of that.
inline constexpr double kLibraryReferenceScore = 300;
inline constexpr double kLibraryReferenceProbability = 0.05;
inline constexpr double kLibraryScorePerDecade = 100;

inline double probabilityOfLibraryScore(double score) {
    return kLibraryReferenceProbability *
           std::pow(10.0, -(score - kLibraryReferenceScore) / kLibraryScorePerDecade);
}

inline double libraryScoreAtOneInX(double oneInX) {
    return kLibraryReferenceScore +
           kLibraryScorePerDecade * std::log10(kLibraryReferenceProbability * oneInX);
}

/// How far above its threshold an equally good match to a sequence database would lie.
inline double excessOfLibraryScore(double score, const LibraryScoreStats& stats) {
    return (score - stats.libraryMean) * stats.vorlexStdev / stats.libraryStdev + stats.vorlexMean;
}

/// The library score whose excess is 0.
inline double libraryScoreAtThreshold(const LibraryScoreStats& stats) {
    return stats.libraryMean - stats.libraryStdev * stats.vorlexMean / stats.vorlexStdev;
}

} // namespace kestrix_internal
