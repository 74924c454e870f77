/*
 * Turns the peptide ratios of one protein into a single protein ratio. A first step collects the
 * protein's finite ratios into parallel vectors of values, logarithms, weights and keys, and may
 * trim outliers from both ends. Its outputs are then passed to one of three calculations: median,
 * geometric mean or weighted geometric mean. These differ only in the statistics they compute on
 * the logarithms; a shared template handles samples that are too small and converts the results
 * back from logarithms. The vectors must stay in ascending order and index for index in step,
 * since trimming and the median depend on it.
 */
#include "kestrix/quantitation/quantitation.hpp"

#include "kestrix/quant_config/outliers.hpp"
#include "kestrix/statistics/quant_stats.hpp"
#include "quantitation/ratio_access.hpp"

#include <cmath>

namespace zentavo {

namespace {

using Stats = zv_quant_stats;
using Keys = std::vector<zv_peptide_quant_key>;

constexpr double kOutlierAlpha = 0.05;
constexpr double kNormalityAlpha = 0.05;
constexpr std::size_t kFewestForOutliers = 3;
constexpr int kOutlierState = 2;
// A p-value lies between 0 and 1, so this negative number cannot be mistaken for a test result.
constexpr double kUntestable = -1;

/// The Shapiro-Wilk p-value of values in ascending order, or nothing when they cannot be tested.
std::optional<double> normalityOf(const std::vector<double>& sortedValues) {
    double w = 0;
    double pValue = 0;
    if (!Stats::testShapiroWilkW(sortedValues, &w, &pValue))
        return std::nullopt;
    return pValue;
}

// Drops `low` items from the front and `high` from the back; the two together must not exceed the
// size. With five items, low 1 and high 1 leave the items at indexes 1 to 3.
template <typename Item>
std::vector<Item> middle(const std::vector<Item>& items, std::size_t low, std::size_t high) {
    return {items.begin() + static_cast<std::ptrdiff_t>(low),
            items.end() - static_cast<std::ptrdiff_t>(high)};
}

/// A protein's sample of peptide ratios, and what becomes of each key.
struct Sample {
    // Most members are references to the caller's arguments, so a Sample must not outlive the call
    // that builds it.
    const std::string& accession;
    int db;
    const std::string& ratioName;
    const std::vector<double>& values;
    const std::vector<double>& logValues;
    const Keys& activeKeys;
    const std::map<zv_peptide_quant_key, int>& keyStates;
    double normalityPvalue;
};

/// The centre, spread and standard error on the logarithmic scale, and the p-value of a centre
/// of 0.
struct LogStatistics {
    double centre;
    double spread;
    double error;
    double pValue;
};

/// The protein ratio of a sample: none without enough peptides or values, the value itself for
/// one value, and otherwise what `statistics` gives for the number of logarithms.
template <typename Statistics>
zv_protein_quant_ratio ratioOf(const Sample& sample, bool enoughPeptides,
                               const Statistics& statistics) {
    using kestrix_internal::QuantRatioAccess;
    // This ratio carries only its identity: no value, keys or key states are passed on.
    if (!enoughPeptides || sample.values.empty())
        return {sample.accession, sample.db, sample.ratioName};
    // A single value is returned as it is, without a trip through its logarithm. The spread and
    // error of 1.0 are factors that change nothing, being exp(0), and `statistics` is not called
    // at all.
    if (sample.values.size() == 1)
        return QuantRatioAccess::make(sample.accession, sample.db, sample.ratioName,
                                      sample.values[0], 1.0, 1.0, 0, sample.normalityPvalue,
                                      sample.activeKeys, sample.keyStates);
    const LogStatistics log = statistics(static_cast<unsigned int>(sample.logValues.size()));
    // Centre, spread and error come back from logarithms through exp, so the last two are factors,
    // not differences: a log centre of 0.693 gives a ratio of about 2. The p-value needs no
    // conversion.
    return QuantRatioAccess::make(sample.accession, sample.db, sample.ratioName,
                                  std::exp(log.centre), std::exp(log.spread), std::exp(log.error),
                                  log.pValue, sample.normalityPvalue, sample.activeKeys,
                                  sample.keyStates);
}

} // namespace

// Clears the five containers first, so an unknown protein or one without usable ratios leaves them
// empty of earlier content. In those cases `normalityPvalue` is not written and keeps what the
// caller put there.
void zv_quantitation::getProteinRatioSample(const std::string& accession, int db,
                                            const std::string& ratioName, const Keys& include,
                                            const Keys& exclude, std::vector<double>& values,
                                            std::vector<double>& logValues,
                                            std::vector<double>& weights, Keys& activeKeys,
                                            KeyStates& keyStates, double& normalityPvalue) const {
    values.clear();
    logValues.clear();
    weights.clear();
    activeKeys.clear();
    keyStates.clear();
    const auto protein = proteinKeys_.find({accession, db});
    if (protein == proteinKeys_.end() || protein->second.empty())
        return;
    const KeySet included(include.begin(), include.end());
    const KeySet excluded(exclude.begin(), exclude.end());
    getSortedFinitePeptideRatioValues(ratioName, protein->second, included, excluded, values,
                                      weights, activeKeys, keyStates);
    if (values.empty())
        return;
    logValues = Stats::logTransform(values);

    const auto* outliers = method_.getOutliers();
    const std::string outlierMethod =
        outliers && outliers->haveMethod() ? outliers->getMethod() : std::string();
    // Set before the outlier checks, so that each later return leaves a p-value that describes the
    // untrimmed sample.
    normalityPvalue = normalityOf(logValues).value_or(kUntestable);
    if (outlierMethod.empty() || outlierMethod == "none" || values.size() < kFewestForOutliers)
        return;
    unsigned int low = 0;
    unsigned int high = 0;
    Stats::detectOutliers(logValues, outlierMethod, kOutlierAlpha, &low, &high);
    const std::size_t n = values.size();
    // Nothing to remove, or nothing would be left. With 5 values, low 2 and high 3 stop here;
    // going on would also let the two cuts overlap in `middle` for larger counts.
    if (low + high == 0 || low + high >= n)
        return;
    // Outliers go only when what is left is plausibly log-normal.
    const auto trimmed = normalityOf(middle(logValues, low, high));
    if (!trimmed || *trimmed < kNormalityAlpha)
        return;
    // From here the sample is the trimmed one, so its p-value replaces that of the full sample.
    normalityPvalue = *trimmed;
    // Must run before the vectors are cut, because i counts positions in the full sample. With n
    // 10, low 1 and high 2, the keys at 0, 8 and 9 are marked. They leave `activeKeys` below but
    // keep their entry in `keyStates`.
    for (std::size_t i = 0; i < n; ++i) {
        if (i < low || i >= n - high)
            keyStates[activeKeys[i]] = kOutlierState;
    }
    // All four vectors get the same cut, which keeps index i pointing at the same peptide in each.
    values = middle(values, low, high);
    logValues = middle(logValues, low, high);
    weights = middle(weights, low, high);
    activeKeys = middle(activeKeys, low, high);
}

// Needs `logValues` in ascending order for the median. The spread is measured around the mean of
// the logarithms, not around the median, and the error and p-value are then derived from that
// spread.
zv_protein_quant_ratio zv_quantitation::calculateMedianRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const std::vector<double>& values, const std::vector<double>& logValues, const Keys& activeKeys,
    const KeyStates& keyStates, double normalityPvalue) const {
    const Sample sample{accession, db,         ratioName, values,
                        logValues, activeKeys, keyStates, normalityPvalue};
    return ratioOf(
        sample, countDistinctPeptides(activeKeys) >= minNumPeptides_, [&](unsigned int n) {
            const double centre = Stats::sortedMedian(logValues);
            const double spread =
                Stats::arithmeticStandardDeviation(logValues, Stats::arithmeticMean(logValues));
            return LogStatistics{centre, spread, Stats::arithmeticStandardErrorOfMedian(spread, n),
                                 Stats::calculateNormalMedianPvalue(0, centre, spread, n)};
        });
}

// The mean of the logarithms becomes the geometric mean once ratioOf applies exp: ratios 1 and 4
// have logarithms 0 and 1.386, mean 0.693, and so give 2. The p-value tests against 0, the
// logarithm of a ratio of 1.
zv_protein_quant_ratio zv_quantitation::calculateGeometricMeanRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const std::vector<double>& values, const std::vector<double>& logValues, const Keys& activeKeys,
    const KeyStates& keyStates, double normalityPvalue) const {
    const Sample sample{accession, db,         ratioName, values,
                        logValues, activeKeys, keyStates, normalityPvalue};
    return ratioOf(
        sample, countDistinctPeptides(activeKeys) >= minNumPeptides_, [&](unsigned int n) {
            const double centre = Stats::arithmeticMean(logValues);
            const double spread = Stats::arithmeticStandardDeviation(logValues, centre);
            return LogStatistics{centre, spread, Stats::arithmeticStandardErrorOfMean(spread, n),
                                 Stats::calculateNormalMeanPvalue(0, centre, spread, n)};
        });
}

// `weights` must match `logValues` index for index, as getProteinRatioSample leaves them. They
// enter the centre, spread, error and p-value alike, while the peptide threshold still counts keys
// without regard to weight.
zv_protein_quant_ratio zv_quantitation::calculateWeightedGeometricMeanRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const std::vector<double>& values, const std::vector<double>& logValues,
    const std::vector<double>& weights, const Keys& activeKeys, const KeyStates& keyStates,
    double normalityPvalue) const {
    const Sample sample{accession, db,         ratioName, values,
                        logValues, activeKeys, keyStates, normalityPvalue};
    return ratioOf(
        sample, countDistinctPeptides(activeKeys) >= minNumPeptides_, [&](unsigned int n) {
            const double centre = Stats::weightedArithmeticMean(logValues, weights);
            const double spread =
                Stats::weightedArithmeticStandardDeviation(logValues, weights, centre);
            return LogStatistics{
                centre, spread, Stats::weightedArithmeticStandardError(weights, spread, n),
                Stats::calculateNormalWeightedPvalue(0, centre, weights, spread, n)};
        });
}

} // namespace zentavo
