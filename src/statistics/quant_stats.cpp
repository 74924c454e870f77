// Means, medians, spreads, counting functions and p-values of zv_quant_stats.

#include "kestrix/statistics/quant_stats.hpp"

#include "kestrix/statistics/shapiro_wilk.hpp"
#include "statistics/special_functions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr double kPi = std::numbers::pi;
// Written by logTransform for a value that has no logarithm. expTransform turns it back into 0,
// because exp(-1e99) underflows.
constexpr double kLogOfNothing = -1e99;
constexpr unsigned int kLargestFactorial = 170;
constexpr unsigned int kLogFactorialTable = 2000;

/// c(n) for n up to 12.
constexpr std::array<double, 13> kMedianCorrection = {
    1.0, 1.0, 1.0, 1.1602, 1.0922, 1.1976, 1.1351, 1.2137, 1.16, 1.2226, 1.1768, 1.2286, 1.1898,
};

// A weight that is missing, zero or negative counts as 1, so a sum of weights stays above 0 once
// there is a value.
double weightOf(const std::vector<double>& weights, std::size_t i) {
    return i < weights.size() && weights[i] > 0 ? weights[i] : 1.0;
}

struct WeightSums {
    double s1 = 0;
    double s2 = 0;
};

// Sums over `n` values rather than over the list of weights: surplus weights are ignored and
// missing ones add 1. Weights {2, 0} with n = 3 give s1 = 4 and s2 = 6.
WeightSums weightSums(const std::vector<double>& weights, std::size_t n) {
    WeightSums sums;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = weightOf(weights, i);
        sums.s1 += w;
        sums.s2 += w * w;
    }
    return sums;
}

bool anyNotPositive(const std::vector<double>& values) {
    return std::ranges::any_of(values, [](double x) { return x <= 0; });
}

// Needs ascending order, which is not checked. The lower middle index is (size - 1) / 2: five
// values take index 2, and four take the mean of indices 1 and 2. The empty case has to come
// first, because size() - 1 would wrap around.
template <typename Sequence>
double medianOfSorted(const Sequence& values) {
    if (values.empty())
        return 0;
    const std::size_t middle = (values.size() - 1) / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle] + values[middle + 1]) / 2;
}

// `n + 1.0` is computed as a double, so the largest unsigned value does not wrap to 0.
double logFactorialOf(unsigned int n) {
    return n < kLogFactorialTable ? logFactorial(static_cast<int>(n)) : NR::gammaln(n + 1.0);
}

/// 1 − A(|t|, n − 1), for n of 2 or more.
///
/// The distribution takes its degrees of freedom as an int and throws for one that is not
/// positive. So many degrees of freedom make it the normal distribution, whose two tails are
/// used beyond the int range.
double twoSidedPvalue(double t, unsigned int n) {
    const unsigned int degreesOfFreedom = n - 1;
    if (degreesOfFreedom > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        return std::erfc(std::abs(t) / std::numbers::sqrt2);
    return 1 - NR::students_aa(static_cast<int>(degreesOfFreedom), std::abs(t));
}

} // namespace

double zv_quant_stats::sum(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}

double zv_quant_stats::sumsq(const std::vector<double>& values) {
    return std::inner_product(values.begin(), values.end(), values.begin(), 0.0);
}

double zv_quant_stats::arithmeticMean(const std::vector<double>& values) {
    return values.empty() ? 0 : sum(values) / values.size();
}

// Takes the spread about the mean that is passed in, without recomputing it, and divides by n - 1.
// Values {1, 3} about 2 give √(2 / 1). Fewer than two values give 0.
double zv_quant_stats::arithmeticStandardDeviation(const std::vector<double>& values, double mean) {
    if (values.size() < 2)
        return 0;
    double squares = 0;
    for (const double x : values)
        squares += (x - mean) * (x - mean);
    return std::sqrt(squares / (values.size() - 1));
}

double zv_quant_stats::arithmeticStandardErrorOfMean(double sd, unsigned int n) {
    return n < 2 ? 0 : sd / std::sqrt(n);
}

double zv_quant_stats::arithmeticStandardErrorOfMedian(double sd, unsigned int n) {
    return n < 2 ? 0 : medianStandardErrorCorrection(n) * sd / std::sqrt(n);
}

// A table serves n up to 12, separate formulas serve odd and even n up to 100, and the limit
// √(π/2), about 1.2533, serves larger n.
double zv_quant_stats::medianStandardErrorCorrection(unsigned int n) {
    if (n < kMedianCorrection.size())
        return kMedianCorrection[n];
    if (n > 100)
        return std::sqrt(kPi / 2);
    if (n % 2 == 1) {
        // Integer division drops the half before the conversion: n = 13 gives k = 6, d ≈ 27.14 and
        // a factor of about 1.232.
        const double k = n / 2;
        const double d = 4 * k + kPi;
        return std::sqrt(n * kPi / d) * (1 + 4 * (kPi - 3) * k / (d * d));
    }
    const double m = n / 2;
    const double j = m - 1;
    const double d = 2 * j + kPi;
    return std::sqrt(m * kPi / d) * (1 - (4 - kPi) / (4 * d) + (kPi - 3) * j / (d * d));
}

double zv_quant_stats::sortedMedian(const std::vector<double>& values) {
    return medianOfSorted(values);
}

double zv_quant_stats::sortedMedian(const std::deque<double>& values) {
    return medianOfSorted(values);
}

double zv_quant_stats::unsortedMedian(const std::vector<double>& values) {
    if (values.empty())
        return 0;
    std::vector<double> copy = values;
    const auto middle = copy.begin() + (copy.size() - 1) / 2;
    // Afterwards `middle` holds the value that sorting would put there, and what follows is no
    // smaller. For an even count the upper middle value is therefore the minimum of the rest: {9,
    // 1, 7, 3} gives 3, then 7, and a median of 5, without a full sort.
    std::nth_element(copy.begin(), middle, copy.end());
    if (copy.size() % 2 == 1)
        return *middle;
    return (*middle + *std::min_element(middle + 1, copy.end())) / 2;
}

// Averages the logarithms and transforms back: {1, 4} gives 2. An empty list gives 1, the neutral
// factor. A value of 0 or less gives 0 before logTransform could put -1e99 into the mean.
double zv_quant_stats::geometricMean(const std::vector<double>& values) {
    if (values.empty())
        return 1;
    if (anyNotPositive(values))
        return 0;
    return std::exp(arithmeticMean(logTransform(values)));
}

// The result is a factor, not a difference: 1 means no spread, which is also what a single value
// gives, and 0 means that a logarithm does not exist.
double zv_quant_stats::geometricStandardDeviation(const std::vector<double>& values,
                                                  double geometricMean) {
    if (geometricMean <= 0 || anyNotPositive(values))
        return 0;
    return std::exp(arithmeticStandardDeviation(logTransform(values), std::log(geometricMean)));
}

double zv_quant_stats::weightedArithmeticMean(const std::vector<double>& values,
                                              const std::vector<double>& weights) {
    if (values.empty())
        return 0;
    double weighted = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        weighted += weightOf(weights, i) * values[i];
    return weighted / weightSums(weights, values.size()).s1;
}

double zv_quant_stats::weightedArithmeticStandardDeviation(const std::vector<double>& values,
                                                           const std::vector<double>& weights,
                                                           double mean) {
    if (values.size() < 2)
        return 0;
    const WeightSums sums = weightSums(weights, values.size());
    // The spread itself is unweighted; the weights enter through √s2 / s1. For n equal weights
    // that factor is 1 / √n whatever their size, so four of them halve the result.
    return arithmeticStandardDeviation(values, mean) * std::sqrt(sums.s2) / sums.s1;
}

double zv_quant_stats::weightedArithmeticStandardError(const std::vector<double>& weights,
                                                       double sd, unsigned int n) {
    if (n < 2)
        return 0;
    const WeightSums sums = weightSums(weights, n);
    if (sums.s1 <= 0 || sums.s2 <= 0)
        return 0;
    return std::sqrt(sums.s1) * sd * sums.s2 / (sums.s1 * sums.s1);
}

double zv_quant_stats::weightedGeometricMean(const std::vector<double>& values,
                                             const std::vector<double>& weights) {
    if (values.empty())
        return 1;
    if (anyNotPositive(values))
        return 0;
    double weighted = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        weighted += weightOf(weights, i) * std::log(values[i]);
    return std::exp(weighted / weightSums(weights, values.size()).s1);
}

double zv_quant_stats::weightedGeometricStandardDeviation(const std::vector<double>& values,
                                                          const std::vector<double>& weights,
                                                          double geometricMean) {
    if (geometricMean <= 0 || anyNotPositive(values))
        return 0;
    // Without this return an empty list would divide 0 by 0 below and give NaN.
    if (values.size() < 2)
        return 1;
    const WeightSums sums = weightSums(weights, values.size());
    const double sd = arithmeticStandardDeviation(logTransform(values), std::log(geometricMean));
    return std::exp(sd * std::sqrt(sums.s2) / sums.s1);
}

std::vector<double> zv_quant_stats::logTransform(const std::vector<double>& values) {
    std::vector<double> logs;
    logs.reserve(values.size());
    for (const double x : values)
        logs.push_back(x > 0 ? std::log(x) : kLogOfNothing);
    return logs;
}

std::vector<double> zv_quant_stats::expTransform(const std::vector<double>& values) {
    std::vector<double> exps;
    exps.reserve(values.size());
    for (const double x : values)
        exps.push_back(std::exp(x));
    return exps;
}

std::vector<double> zv_quant_stats::meanCentre(const std::vector<double>& values, double mean) {
    std::vector<double> centred;
    centred.reserve(values.size());
    for (const double x : values)
        centred.push_back(x - mean);
    return centred;
}

double zv_quant_stats::binomialCoefficient(unsigned int n, unsigned int k) {
    if (n < k)
        return 1;
    if (n <= kLargestFactorial) {
        const auto f = [](unsigned int m) { return factorial(static_cast<int>(m)); };
        // k!(n - k)! does not exceed n!, so nothing overflows up to 170. Adding 0.5 and taking the
        // floor removes the error of the division: n = 5 and k = 2 give 120 / (2 · 6) = 10.
        return std::floor(f(n) / (f(k) * f(n - k)) + 0.5);
    }
    return std::floor(std::exp(logFactorialOf(n) - logFactorialOf(k) - logFactorialOf(n - k)) +
                      0.5);
}

double zv_quant_stats::poissonDensity(double lambda, unsigned int k) {
    if (lambda <= 0)
        return 0;
    // Logarithms keep λ^k and k! from overflowing separately. For λ = 2 and k = 3 the result is 8
    // · e^-2 / 6, about 0.18.
    return std::exp(k * std::log(lambda) - lambda - NR::gammaln(k + 1.0));
}

// 0 is also the answer where no test is made: fewer than two values, no spread, or a mean equal to
// the reference. For reference 10, mean 12, sd 2 and n = 4, t is 2 and the p-value with 3 degrees
// of freedom about 0.14.
double zv_quant_stats::calculateNormalMeanPvalue(double reference, double mean, double sd,
                                                 unsigned int n) {
    if (mean == reference || n < 2 || sd <= 0)
        return 0;
    return twoSidedPvalue(std::sqrt(n) * (mean - reference) / sd, n);
}

double zv_quant_stats::calculateNormalMedianPvalue(double reference, double median, double sd,
                                                   unsigned int n) {
    if (median == reference || n < 2 || sd <= 0)
        return 0;
    const double t = std::sqrt(n) * (median - reference) / (medianStandardErrorCorrection(n) * sd);
    return twoSidedPvalue(t, n);
}

double zv_quant_stats::calculateNormalWeightedPvalue(double reference, double mean,
                                                     const std::vector<double>& weights, double sd,
                                                     unsigned int n) {
    if (mean == reference || n < 2 || sd <= 0)
        return 0;
    const WeightSums sums = weightSums(weights, n);
    // Very small weights can have squares that underflow to 0, and s2 is a divisor below.
    if (sums.s1 <= 0 || sums.s2 <= 0)
        return 0;
    const double t =
        std::sqrt(sums.s1 * sums.s1 / sums.s2) * (mean - reference) / (std::sqrt(sums.s1) * sd);
    return twoSidedPvalue(t, n);
}

// Needs ascending values: swilk reports unsorted ones as a fault, and the result is then false.
// Either pointer may be null.
bool zv_quant_stats::testShapiroWilkW(const std::vector<double>& values, double* W,
                                      double* pValue) {
    const int n = static_cast<int>(values.size());
    // The size is checked first, because back() and front() need a value. `W` and `pValue` are
    // left untouched on this return, while a fault from swilk sets them to 0.
    if (n < 3 || values.back() - values.front() <= 0)
        return false;
    zv_shapiro_wilk::Sample sample;
    for (const double x : values)
        sample.emplace_back(0, x);
    std::deque<double> coefficients(n, 0.0);
    double w = 0;
    double p = 0;
    int fault = 0;
    zv_shapiro_wilk::swilk(false, std::move(sample), n, n, n / 2, coefficients, w, p, fault);
    // Fault 2 only says that the p-value of more than 5000 values is extrapolated.
    const bool tested = fault == 0 || fault == 2;
    if (W)
        *W = tested ? w : 0;
    if (pValue)
        *pValue = tested ? p : 0;
    return tested;
}

} // namespace zentavo
