// Royston, "A remark on algorithm AS 181: the W-test for normality", Applied Statistics 44 (1995).
// The polynomials are the ones fitted there.

#include "kestrix/statistics/shapiro_wilk.hpp"

#include "statistics/normal_distribution.hpp"

#include <algorithm>
#include <cmath>

namespace zentavo {

using kestrix_internal::alnorm;
using kestrix_internal::poly;
using kestrix_internal::ppnd7;

namespace {

// The numbers reach callers as the fault of swilk, and testShapiroWilkW accepts 0 and 2, so they
// must not be renumbered. Apart from kTooManyValues, a fault leaves W and the p-value at 1.
enum Fault {
    kNoFault = 0,
    kTooFewValues = 1,
    kTooManyValues = 2,
    kTooFewCoefficients = 3,
    kBadCensoring = 4,
    kTooMuchCensoring = 5,
    kNoRange = 6,
    kOutOfOrder = 7,
    kTooManyCoefficients = 8,
};

constexpr int kMinValues = 3;
constexpr int kMaxSmallSample = 11;
constexpr int kMinCensoredSample = 20;
constexpr int kMaxFittedSample = 5000;
constexpr double kMaxCensoredShare = 0.8;
constexpr double kTiny = 1e-19;

using Sample = zv_shapiro_wilk::Sample;

/// Puts the weights of the n / 2 largest values, largest first, into `a`.
Fault computeCoefficients(int n, int n2, std::deque<double>& a) {
    if (n == kMinValues) {
        a[0] = 0.70711;
        return kNoFault;
    }
    double squares = 0;
    for (int i = 1; i <= n2; ++i) {
        // Approximates where the i-th smallest of n normal values is expected. For n = 10 and i =
        // 1 the probability is 0.625 / 10.25 ≈ 0.061, whose quantile is about -1.55. The lower
        // half gives negative quantiles; their sign is turned further down.
        const auto quantile = ppnd7((i - 0.375) / (n + 0.25));
        if (!quantile)
            return kTooManyCoefficients;
        a[i - 1] = *quantile;
        squares += *quantile * *quantile;
    }
    // The upper half mirrors the lower one and adds the same sum again.
    squares *= 2;

    // The outermost one or two are corrected; the rest are scaled to give a vector of length 1.
    const int numCorrected = n > 5 ? 2 : 1;
    const double u = 1 / std::sqrt(n);
    const double corrections[] = {
        poly({0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056}, u),
        poly({0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633}, u),
    };
    const double length = std::sqrt(squares);
    double shareLeft = 1;
    for (int i = 0; i < numCorrected; ++i) {
        // Has to come before a[i] is overwritten: the sum loses the uncorrected square here, while
        // shareLeft loses the corrected one.
        squares -= 2 * a[i] * a[i];
        a[i] = corrections[i] - a[i] / length;
        shareLeft -= 2 * a[i] * a[i];
    }
    // After the division by this scale, the squares of the remaining weights, counted for both
    // halves, add up to shareLeft.
    const double scale = std::sqrt(squares / shareLeft);
    for (int i = numCorrected; i < n / 2; ++i)
        a[i] = -a[i] / scale;
    return kNoFault;
}

double censoredShare(int n, int n1) {
    return static_cast<double>(n - n1) / n;
}

// The order matters: x is indexed once n1 is known to lie between 3 and the number of values.
// Censoring, where n1 < n, needs n of at least 20 and may leave out up to 80% of the values.
Fault checkSample(const Sample& x, int n, int n1) {
    if (n1 < kMinValues)
        return kTooFewValues;
    if (n1 > n || (n1 < n && n < kMinCensoredSample))
        return kBadCensoring;
    if (censoredShare(n, n1) > kMaxCensoredShare)
        return kTooMuchCensoring;
    if (n1 > std::ssize(x))
        return kTooFewValues;
    const double range = x[n1 - 1].second - x[0].second;
    if (range < kTiny)
        return kNoRange;
    for (int i = 1; i < n1; ++i) {
        // Dividing by the range makes the tolerance relative to the spread. Equal neighbours pass.
        if (x[i - 1].second / range - x[i].second / range > kTiny)
            return kOutOfOrder;
    }
    return kNoFault;
}

/// 1 - W, where W is the squared correlation of the values with their weights. Computing the
/// complement keeps the digits that the p-value depends on when W is near 1.
double complementOfW(const Sample& x, int n, int n1, const std::deque<double>& a) {
    const double range = x[n1 - 1].second - x[0].second;
    const auto value = [&](int i) { return x[i].second / range; };
    // Expands the stored half into the full antisymmetric vector. For n = 5 the weights are -a[0],
    // -a[1], 0, a[1], a[0].
    const auto weight = [&](int i) {
        const int mirror = n - 1 - i;
        return i == mirror ? 0 : i < mirror ? -a[i] : a[mirror];
    };

    // Over a full sample the weights cancel to a mean of 0. With n1 < n the largest ones are cut
    // off, so the weights have to be centred as well as the values.
    double meanWeight = 0;
    double meanValue = 0;
    for (int i = 0; i < n1; ++i) {
        meanWeight += weight(i);
        meanValue += value(i);
    }
    meanWeight /= n1;
    meanValue /= n1;

    double weightSquares = 0;
    double valueSquares = 0;
    double products = 0;
    for (int i = 0; i < n1; ++i) {
        const double centredWeight = weight(i) - meanWeight;
        const double centredValue = value(i) - meanValue;
        weightSquares += centredWeight * centredWeight;
        valueSquares += centredValue * centredValue;
        products += centredWeight * centredValue;
    }
    const double root = std::sqrt(weightSquares * valueSquares);
    return (root - products) * (root + products) / (weightSquares * valueSquares);
}

struct Normal {
    double mean;
    double deviation;
};

/// Shifts the distribution of the statistic by regressing on three of its censored quantiles.
Normal adjustForCensoring(Normal normal, int n, int n1) {
    constexpr double kZ90 = 1.2816, kZ95 = 1.6449, kZ99 = 2.3263;
    constexpr double kMeanZ = 1.7509, kSquaresOfZ = 0.56268;
    const double logN = std::log(n);
    const double exponent = -std::log(censoredShare(n, n1));
    const double factor = 1 + logN * 0.8378;
    const auto censored = [&](double z, double base) {
        return z + factor * std::pow(base, exponent);
    };
    const double z90 = censored(kZ90, poly({0.164, 0.533}, std::pow(0.556, logN)));
    const double z95 = censored(kZ95, poly({0.1736, 0.315}, std::pow(0.622, logN)));
    const double z99 = censored(kZ99, poly({0.256, -0.00635}, logN));
    const double mean = (z90 + z95 + z99) / 3;
    // The least-squares slope: kMeanZ and kSquaresOfZ are the mean of the three kZ constants and
    // the sum of their squared deviations from it. The constants need no centring here, because
    // the differences from `mean` add up to 0.
    const double slope =
        (kZ90 * (z90 - mean) + kZ95 * (z95 - mean) + kZ99 * (z99 - mean)) / kSquaresOfZ;
    return {normal.mean + (mean - slope * kMeanZ) * normal.deviation, normal.deviation * slope};
}

double significance(double complement, int n, int n1) {
    // Rounding can leave a perfect fit just outside the domain of the root or the logarithm.
    complement = std::max(complement, 0.0);
    if (n == kMinValues) {
        constexpr double kSixOverPi = 1.909859, kPiOverThree = 1.047198;
        // W = 0.75 makes the arcsine π/3 and the p-value 0; W = 1 makes it π/2 and the p-value 1.
        // The clamp catches a smaller W and rounding.
        const double exact = kSixOverPi * (std::asin(std::sqrt(1 - complement)) - kPiOverThree);
        return std::clamp(exact, 0.0, 1.0);
    }

    double y = std::log(complement);
    Normal normal{};
    if (n <= kMaxSmallSample) {
        const double gamma = poly({-2.273, 0.459}, n);
        // Beyond this point the argument of the next logarithm would be 0 or less.
        if (y >= gamma)
            return kTiny;
        y = -std::log(gamma - y);
        normal = {poly({0.544, -0.39978, 0.025054, -6.714e-4}, n),
                  std::exp(poly({1.3822, -0.77857, 0.062767, -0.0020322}, n))};
    } else {
        normal = {poly({-1.5861, -0.31082, -0.083751, 0.0038915}, std::log(n)),
                  std::exp(poly({-0.4803, -0.082676, 0.0030302}, std::log(n)))};
    }
    // An uncensored sample must not be adjusted: its censored share is 0, whose logarithm is
    // infinite.
    if (n1 < n)
        normal = adjustForCensoring(normal, n, n1);
    // A larger 1 - W means a poorer fit, so the evidence against normality lies in the upper tail.
    return alnorm((y - normal.mean) / normal.deviation, /*upper=*/true);
}

} // namespace

// The sample goes straight to swilk and is not kept in sample_, so a later calculate works on the
// values appended since.
zv_shapiro_wilk::zv_shapiro_wilk(Sample sample, int n, int n1, int n2) {
    swilk(false, std::move(sample), n, n1, n2, coefficients_, w_, pValue_, fault_);
}

void zv_shapiro_wilk::appendSampleValue(double value) {
    sample_.emplace_back(sample_.size(), value);
    forgetResult();
}

void zv_shapiro_wilk::clearSampleValues() {
    sample_.clear();
    forgetResult();
}

void zv_shapiro_wilk::forgetResult() {
    w_ = 0;
    pValue_ = 0;
    fault_ = kNoFault;
}

void zv_shapiro_wilk::calculate(int n, int n1, int n2) {
    swilk(false, sample_, n, n1, n2, coefficients_, w_, pValue_, fault_);
}

// `init` says that `a` already holds the coefficients for this n from an earlier call, which are
// then reused. `x` arrives by value, so calculate keeps its sample for further calls.
void zv_shapiro_wilk::swilk(bool init, Sample x, int n, int n1, int n2, std::deque<double>& a,
                            double& w, double& pw, int& ifault) {
    if (n >= 0)
        a.resize(n);
    w = 1;
    pw = 1;
    if (n2 < n / 2)
        ifault = kTooFewCoefficients;
    else if (n < kMinValues)
        ifault = kTooFewValues;
    else
        ifault = init ? kNoFault : computeCoefficients(n, n2, a);
    if (ifault == kNoFault)
        ifault = checkSample(x, n, n1);
    if (ifault != kNoFault)
        return;

    const double complement = complementOfW(x, n, n1, a);
    w = 1 - complement;
    pw = significance(complement, n, n1);
    // Set last, because this fault accompanies usable results; set earlier, it would end the
    // function at the return above.
    if (n > kMaxFittedSample)
        ifault = kTooManyValues;
}

} // namespace zentavo
