/*
 * Walks every query of a summary and pairs its first database match with its first library match
 * where both name the same sequence. The pairs gather in two parallel lists: how far the database
 * score exceeds the query's threshold, and the library score as it stands. The mean and deviation
 * of each list then make up the result, which is kept only if it passes a last check.
 */
#include "summary/engine/library_scores.hpp"

#include <cmath>
#include <numeric>
#include <optional>

#include "summary/engine/score_scales.hpp"

namespace kestrix_internal {
namespace {

// A fit needs at least 21 pairs, which also keeps the divisors in mean() and sampleDeviation()
// above zero.
constexpr std::size_t kTooFewPairs = 20;

// Both lists grow together, so an index means the same query in each.
struct ScorePairs {
    std::vector<double> databaseExcess;
    std::vector<double> library;
};

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Divides by n - 1, so it needs two values or more: 1 and 3 give the square root of 2.
double sampleDeviation(const std::vector<double>& values) {
    const double centre = mean(values);
    double squares = 0;
    for (const double value : values)
        squares += (value - centre) * (value - centre);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// The lowest slot of the wanted kind, passing over error tolerant matches; empty if the query has
// none.
std::optional<int> firstSlot(const zv_peptidesummarybase& summary, SideLoader& side, int query,
                             bool library) {
    for (int slot = 1; slot <= summary.getMaxRankValue(); ++slot) {
        const zv_peptide& match = side.match(query, slot);
        if (match.getIsFromLibrary() == library && !match.getIsFromErrorTolerant())
            return slot;
    }
    return std::nullopt;
}

void collectSlScorePair(const zv_peptidesummarybase& summary, SideLoader& side, int query,
                        ScorePairs& pairs) {
    const auto databaseSlot = firstSlot(summary, side, query, /*library=*/false);
    const auto librarySlot = firstSlot(summary, side, query, /*library=*/true);
    if (!databaseSlot || !librarySlot)
        return;
    const double databaseScore = side.match(query, *databaseSlot).getIonsScore();
    const double libraryScore = side.match(query, *librarySlot).getIonsScore();
    // Sequences are fetched only once both scores are positive.
    if (databaseScore <= 0 || libraryScore <= 0 ||
        side.sequence(query, *databaseSlot) != side.sequence(query, *librarySlot))
        return;

    const double threshold =
        summary.getPeptideThresholdProtected(query, 1 / summary.minProbability(), 1, ETPEP_NO,
                                             summary.typeSummary(), TT_PEPSUM_DEFAULT, DM_FASTA);
    // A score equal to the threshold is left out, so each excess is positive: 50 against 38 adds
    // 12.
    if (databaseScore > threshold) {
        pairs.databaseExcess.push_back(databaseScore - threshold);
        pairs.library.push_back(libraryScore);
    }
}

} // namespace

LibraryScoreStats fitLibraryScores(const zv_peptidesummarybase& summary, SideLoader& side) {
    ScorePairs pairs;
    for (int query = 1; query <= summary.numQueries(); ++query)
        collectSlScorePair(summary, side, query, pairs);
    if (pairs.library.size() <= kTooFewPairs)
        return {};

    LibraryScoreStats stats{.vorlexMean = mean(pairs.databaseExcess),
                            .vorlexStdev = sampleDeviation(pairs.databaseExcess),
                            .libraryMean = mean(pairs.library),
                            .libraryStdev = sampleDeviation(pairs.library)};
    const bool usable = stats.vorlexStdev > 0 && stats.libraryStdev > 0 &&
                        libraryScoreAtThreshold(stats) >= summary.thresholdFloor();
    // The means stay as fitted; the zero deviations alone mark the result as unusable.
    if (!usable)
        stats.vorlexStdev = stats.libraryStdev = 0;
    return stats;
}

} // namespace kestrix_internal
