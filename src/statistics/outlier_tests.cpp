// The outlier tests of zv_quant_stats. Each looks at the extremes of a sorted sample, so the
// outliers it finds are always some of the lowest and some of the highest values.

#include "kestrix/statistics/quant_stats.hpp"

#include "statistics/critical_value_tables.hpp"
#include "statistics/special_functions.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zentavo {

using namespace kestrix_internal;

namespace {

enum Verdict { kLowOutlier = -1, kNoOutlier = 0, kHighOutlier = 1 };

constexpr unsigned int kLargestTabulatedSample = 100;
constexpr double kNoRange = 1e-12;
constexpr unsigned int kRosnerSmallestSample = 25;
constexpr unsigned int kRosnerMostOutliers = 10;
constexpr double kRosnerNegativeLevel = 0.002;
constexpr double kRosnerLargestLevel = 0.2;
constexpr double kDefaultLevel = 0.05;

/// The larger of the two sides' statistics decides, and the low side takes a tie.
int verdict(double high, double low, double critical) {
    if (high > low)
        return high > critical ? kHighOutlier : kNoOutlier;
    return low > critical ? kLowOutlier : kNoOutlier;
}

/// Dixon's ratio of one side: the gap of the extreme value over the range that it spans. Where
/// the range is nil the extreme equals its neighbours and stands out from nothing, so it is 0.
double dixonRatio(double gap, double range) {
    return range < kNoRange ? 0 : gap / range;
}

void store(unsigned int* target, unsigned int value) {
    if (target)
        *target = value;
}

/// The Rosner statistics of the k most extreme values, removed one at a time.
struct ExtremeDeviates {
    std::vector<double> statistics; ///< low ones from the front, high ones from the back
    unsigned int low = 0;
    unsigned int high = 0;
};

ExtremeDeviates extremeDeviates(const std::vector<double>& values, unsigned int k) {
    ExtremeDeviates deviates{std::vector<double>(k, 0.0)};
    double sum = zv_quant_stats::sum(values);
    double sumsq = zv_quant_stats::sumsq(values);
    std::size_t lowest = 0;
    std::size_t highest = values.size() - 1;
    for (unsigned int step = 1; step <= k; ++step) {
        const double m = static_cast<double>(values.size() - step + 1);
        const double mean = sum / m;
        const double sd = std::sqrt((sumsq - mean * sum) / (m - 1));
        const double below = mean - values[lowest];
        const double above = values[highest] - mean;
        const double removed = below >= above ? values[lowest++] : values[highest--];
        if (below >= above)
            deviates.statistics[deviates.low++] = below / sd;
        else
            deviates.statistics[k - 1 - deviates.high++] = above / sd;
        sum -= removed;
        sumsq -= removed * removed;
    }
    return deviates;
}

} // namespace

int zv_quant_stats::testDixonsN9(unsigned int n, double lowest, double secondLowest,
                                 double secondHighest, double highest, double alpha) {
    if (n < 4 || n > kLargestTabulatedSample)
        return kNoOutlier;
    const double high = dixonRatio(highest - secondHighest, highest - secondLowest);
    const double low = dixonRatio(secondLowest - lowest, secondHighest - lowest);
    return verdict(high, low, kDixon[n][levelColumn(kOutlierLevels, alpha)]);
}

int zv_quant_stats::testGrubbsN2(unsigned int n, double lowest, double mean, double highest,
                                 double sd, double alpha) {
    if (n < 3 || n > kLargestTabulatedSample || sd <= 0)
        return kNoOutlier;
    const double high = (highest - mean) / sd;
    const double low = (mean - lowest) / sd;
    return verdict(high, low, kGrubbs[n][levelColumn(kOutlierLevels, alpha)]);
}

void zv_quant_stats::testRosners(const std::vector<double>& values, unsigned int maxOutliers,
                                 double alpha, unsigned int* numLow, unsigned int* numHigh) {
    store(numLow, 0);
    store(numHigh, 0);
    const auto n = static_cast<unsigned int>(values.size());
    if (maxOutliers == 0 || n < kRosnerSmallestSample)
        return;
    const unsigned int k = std::min(maxOutliers, kRosnerMostOutliers);

    const double level = std::min(alpha < 0 ? kRosnerNegativeLevel : alpha, kRosnerLargestLevel);
    const double p0 = kStudentsLevels[levelColumn(kStudentsLevels, level / 2)] * 0.5;

    ExtremeDeviates deviates = extremeDeviates(values, k);
    unsigned int& low = deviates.low;
    unsigned int& high = deviates.high;
    // The latest candidate that does not stand out is put back, until one does.
    while (low + high > 0) {
        const double m = n - (low + high);
        const double t = NR::invstudenttdistribution(static_cast<int>(m - 2), 1 - p0 / m);
        const double lambda = (m - 1) * t / std::sqrt(m * (t * t + m - 2));
        const double latestLow = low > 0 ? deviates.statistics[low - 1] : 0;
        const double latestHigh = high > 0 ? deviates.statistics[k - high] : 0;
        const bool takeHigh = low == 0 || (high > 0 && latestHigh <= latestLow);
        if ((takeHigh ? latestHigh : latestLow) > lambda)
            break;
        --(takeHigh ? high : low);
    }
    store(numLow, low);
    store(numHigh, high);
}

void zv_quant_stats::detectOutliers(const std::vector<double>& values, const std::string& method,
                                    double alpha, unsigned int* numLow, unsigned int* numHigh) {
    store(numLow, 0);
    store(numHigh, 0);
    const auto n = static_cast<unsigned int>(values.size());
    std::string chosen = method;
    if (chosen == "auto")
        chosen = n > kRosnerSmallestSample ? "rosners" : "dixons";

    if (chosen == "grubbs" && n >= 3) {
        const double mean = arithmeticMean(values);
        const double sd = arithmeticStandardDeviation(values, mean);
        const int found = testGrubbsN2(n, values.front(), mean, values.back(), sd, alpha);
        if (found == kHighOutlier)
            store(numHigh, 1);
        else if (found == kLowOutlier)
            store(numLow, 1);
    } else if (chosen == "dixons") {
        unsigned int low = 0;
        unsigned int high = 0;
        for (unsigned int m = n; m >= 4; --m) {
            const int found = testDixonsN9(m, values[low], values[low + 1], values[n - high - 2],
                                           values[n - high - 1], alpha);
            if (found == kNoOutlier)
                break;
            ++(found == kHighOutlier ? high : low);
        }
        store(numLow, low);
        store(numHigh, high);
    } else if (chosen == "rosners" && n > kRosnerSmallestSample) {
        testRosners(values, kRosnerMostOutliers, alpha, numLow, numHigh);
    }
}

void zv_quant_stats::detectOutliers(const std::vector<double>& values, const std::string& method,
                                    unsigned int* numLow, unsigned int* numHigh) {
    detectOutliers(values, method, kDefaultLevel, numLow, numHigh);
}

} // namespace zentavo
