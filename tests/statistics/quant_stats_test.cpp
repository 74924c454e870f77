#include "kestrix/statistics/quant_stats.hpp"

#include "kestrix/statistics/shapiro_wilk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

namespace zentavo {
namespace {

using S = zv_quant_stats;
using Values = std::vector<double>;

TEST(QuantStats, CentresOfSmallSamples) {
    EXPECT_EQ(S::arithmeticMean({}), 0);
    EXPECT_EQ(S::sortedMedian(Values{}), 0);
    EXPECT_EQ(S::unsortedMedian({}), 0);
    EXPECT_EQ(S::geometricMean({}), 1);
    EXPECT_EQ(S::geometricMean({2, 0}), 0);
    EXPECT_EQ(S::weightedGeometricMean({}, {}), 1);
    EXPECT_EQ(S::weightedArithmeticMean({}, {}), 0);

    EXPECT_EQ(S::sum({1, 2, 3.5}), 6.5);
    EXPECT_EQ(S::sumsq({1, 2, 3}), 14);
    EXPECT_EQ(S::arithmeticMean({1, 2, 6}), 3);
    EXPECT_EQ(S::sortedMedian(Values{1, 2, 3, 10}), 2.5);
    EXPECT_EQ(S::sortedMedian(std::deque<double>{1, 2, 3, 10, 11}), 3);
    EXPECT_EQ(S::unsortedMedian({10, 1, 3, 2}), 2.5);
    EXPECT_EQ(S::unsortedMedian({10, 1, 3, 2, -4}), 2);
    EXPECT_EQ(S::unsortedMedian({5, 5, 1, 5}), 5);
    EXPECT_NEAR(S::geometricMean({1, 4, 16}), 4, 1e-12);

    // A weight that is missing, 0 or negative counts as 1.
    EXPECT_NEAR(S::weightedArithmeticMean({1, 2, 3}, {3, 0}), (3 + 2 + 3) / 5.0, 1e-15);
    EXPECT_NEAR(S::weightedArithmeticMean({1, 2, 3}, {-1, 1, 2}), (1 + 2 + 6) / 4.0, 1e-15);
    EXPECT_NEAR(S::weightedGeometricMean({2, 8}, {1, 2}),
                std::exp((std::log(2) + 2 * std::log(8)) / 3), 1e-12);
    EXPECT_EQ(S::weightedGeometricMean({2, -8}, {1, 2}), 0);
}

TEST(QuantStats, Spreads) {
    EXPECT_EQ(S::arithmeticStandardDeviation({5}, 5), 0);
    // About the mean passed in, not the sample's own.
    EXPECT_NEAR(S::arithmeticStandardDeviation({1, 3}, 2), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(S::arithmeticStandardDeviation({1, 3}, 0), std::sqrt(10.0), 1e-15);
    EXPECT_EQ(S::arithmeticStandardErrorOfMean(2, 1), 0);
    EXPECT_EQ(S::arithmeticStandardErrorOfMean(2, 4), 1);
    EXPECT_EQ(S::arithmeticStandardErrorOfMedian(1.0, 4), 1.0922 * 0.5);
    EXPECT_EQ(S::arithmeticStandardErrorOfMedian(1.0, 1), 0);

    EXPECT_NEAR(S::geometricStandardDeviation({1, std::exp(2.0)}, std::exp(1.0)),
                std::exp(std::sqrt(2.0)), 1e-12);
    EXPECT_EQ(S::geometricStandardDeviation({3}, 3), 1);
    EXPECT_EQ(S::geometricStandardDeviation({3, 4}, 0), 0);
    EXPECT_EQ(S::weightedGeometricStandardDeviation({3}, {}, 3), 1);
    EXPECT_EQ(S::weightedGeometricStandardDeviation({3, 0}, {}, 3), 0);
    // ln-values 0 and 2 about 1: sd √2; weights 1 and 3 give √S2 / S1 = √10 / 4.
    EXPECT_NEAR(S::weightedGeometricStandardDeviation({1, std::exp(2.0)}, {1, 3}, std::exp(1.0)),
                std::exp(std::sqrt(2.0) * std::sqrt(10.0) / 4), 1e-12);
    EXPECT_NEAR(S::weightedArithmeticStandardDeviation({0, 2}, {1, 3}, 1),
                std::sqrt(2.0) * std::sqrt(10.0) / 4, 1e-15);
    EXPECT_EQ(S::weightedArithmeticStandardDeviation({2}, {1}, 2), 0);
    // √S1 · sd · S2 / S1² over the first n weights: S1 = 4, S2 = 10.
    EXPECT_NEAR(S::weightedArithmeticStandardError({1, 3, 100}, 2, 2), 2 * 2 * 10 / 16.0, 1e-15);
    EXPECT_EQ(S::weightedArithmeticStandardError({1, 3}, 2, 1), 0);
}

TEST(QuantStats, MedianCorrection) {
    const double table[] = {1.0,    1.0,  1.0,    1.1602, 1.0922, 1.1976, 1.1351,
                            1.2137, 1.16, 1.2226, 1.1768, 1.2286, 1.1898};
    for (unsigned int n = 0; n <= 12; ++n)
        EXPECT_EQ(S::medianStandardErrorCorrection(n), table[n]) << n;
    // The approximations for odd and even n, worked out apart.
    EXPECT_NEAR(S::medianStandardErrorCorrection(13), 1.2323320179305641, 1e-14);
    EXPECT_NEAR(S::medianStandardErrorCorrection(14), 1.192527069956045, 1e-14);
    EXPECT_NEAR(S::medianStandardErrorCorrection(99), 1.2505911695871375, 1e-14);
    EXPECT_NEAR(S::medianStandardErrorCorrection(100), 1.2444219385155488, 1e-14);
    EXPECT_EQ(S::medianStandardErrorCorrection(101), std::sqrt(std::numbers::pi / 2));
}

TEST(QuantStats, Transforms) {
    EXPECT_EQ(S::logTransform({1, 0, -2}), (Values{0, -1e99, -1e99}));
    EXPECT_EQ(S::expTransform({0}), (Values{1}));
    EXPECT_EQ(S::meanCentre({1, 4}, 2), (Values{-1, 2}));
}

TEST(QuantStats, CountingFunctions) {
    EXPECT_EQ(S::binomialCoefficient(3, 5), 1);
    EXPECT_EQ(S::binomialCoefficient(5, 2), 10);
    EXPECT_EQ(S::binomialCoefficient(5, 0), 1);
    EXPECT_EQ(S::binomialCoefficient(5, 5), 1);
    EXPECT_NEAR(S::binomialCoefficient(170, 85) / 9.1448418451315549e49, 1, 1e-13);
    // Above 170 through the logarithms, still rounded to whole numbers.
    EXPECT_EQ(S::binomialCoefficient(200, 3), 1313400);
    EXPECT_EQ(S::binomialCoefficient(1000, 4), 41417124750.0);
    EXPECT_EQ(S::binomialCoefficient(3000, 1), 3000);

    EXPECT_NEAR(S::poissonDensity(2, 3), std::exp(-2.0) * 8 / 6, 1e-15);
    EXPECT_NEAR(S::poissonDensity(3.5, 10), 0.002295549827015362, 1e-15);
    EXPECT_EQ(S::poissonDensity(0, 1), 0);
}

TEST(QuantStats, PvaluesOfTheCentre) {
    // One and two degrees of freedom have closed forms: 1 − (2/π) atan t and 1 − t / √(2 + t²).
    EXPECT_NEAR(S::calculateNormalMeanPvalue(0, 1, 1, 3), 0.2254033307585167, 1e-12);
    EXPECT_NEAR(S::calculateNormalMeanPvalue(2, 1, 1, 3), 0.2254033307585167, 1e-12);
    EXPECT_NEAR(S::calculateNormalMeanPvalue(0, 0.5, 1, 2), 0.6081734479693928, 1e-12);
    EXPECT_NEAR(S::calculateNormalMedianPvalue(0, 1, 1, 3), 0.27402227506197974, 1e-12);
    EXPECT_NEAR(S::calculateNormalWeightedPvalue(0, 1, {1, 2, 3}, 1, 3), 0.5799159747915971, 1e-12);

    // Degenerate samples give 0, which callers read as significant.
    EXPECT_EQ(S::calculateNormalMeanPvalue(0, 1, 0, 5), 0);
    EXPECT_EQ(S::calculateNormalMeanPvalue(0, 1, 1, 1), 0);
    EXPECT_EQ(S::calculateNormalMeanPvalue(1, 1, 1, 5), 0);
    EXPECT_EQ(S::calculateNormalMedianPvalue(0, 1, -1, 5), 0);
    EXPECT_EQ(S::calculateNormalWeightedPvalue(0, 1, {}, 0, 5), 0);
    EXPECT_EQ(S::calculateNormalWeightedPvalue(0, 0, {}, 1, 5), 0);
}

TEST(QuantStats, PvaluesOfSamplesBeyondTheIntRangeAreThoseOfTheNormalDistribution) {
    // The normal distribution leaves 0.04999579029644 in its two tails beyond ±1.96.
    constexpr double t = 1.96;
    constexpr double normal = 0.04999579029644;
    for (const unsigned int n : {2147483650u, 4294967295u}) {
        const double root = std::sqrt(static_cast<double>(n));
        EXPECT_NEAR(S::calculateNormalMeanPvalue(0, 1, root / t, n), normal, 1e-12) << n;
        const double medianSd = root / (t * S::medianStandardErrorCorrection(n));
        EXPECT_NEAR(S::calculateNormalMedianPvalue(0, 1, medianSd, n), normal, 1e-12) << n;
    }
}

TEST(QuantStats, CriticalValuesAgreeWithPublishedTables) {
    // NIST/SEMATECH e-Handbook of Statistical Methods, section 1.3.6.7.
    EXPECT_EQ(S::studentsCriticalValue(10, 0.05), 1.812);
    EXPECT_EQ(S::studentsCriticalValue(500, 0.05), 1.645);
    EXPECT_EQ(S::studentsCriticalValue(10, 0.07), 1.372);
    EXPECT_EQ(S::studentsCriticalValue(1, 0.025), 12.706);
    EXPECT_EQ(S::studentsCriticalValue(30, 0.01), 2.457);
    EXPECT_EQ(S::studentsCriticalValue(100, 0.005), 2.626);
    EXPECT_EQ(S::studentsCriticalValue(101, 0.001), 3.090);
    EXPECT_EQ(S::studentsCriticalValue(5, 0.0001), 5.893);
    EXPECT_EQ(S::studentsCriticalValue(5, 0.9), 1.476);
    EXPECT_EQ(S::studentsCriticalValue(0, 0.05), 0);

    EXPECT_EQ(S::chisqUpperCriticalValue(10, 0.05), 18.307);
    EXPECT_EQ(S::chisqLowerCriticalValue(10, 0.05), 3.940);
    EXPECT_EQ(S::chisqUpperCriticalValue(1, 0.001), 10.828);
    EXPECT_EQ(S::chisqLowerCriticalValue(1, 0.1), 0.016);
    EXPECT_EQ(S::chisqUpperCriticalValue(100, 0.01), 135.807);
    EXPECT_EQ(S::chisqLowerCriticalValue(100, 0.1), 82.358);
    EXPECT_EQ(S::chisqUpperCriticalValue(250, 0.01), 135.807);
    EXPECT_EQ(S::chisqUpperCriticalValue(0, 0.01), 0);

    EXPECT_EQ(S::snedecorsCriticalValue(1, 1, 0.05), 161.448);
    EXPECT_EQ(S::snedecorsCriticalValue(5, 10, 0.05), 3.326);
    EXPECT_EQ(S::snedecorsCriticalValue(10, 10, 0.05), 2.978);
    EXPECT_EQ(S::snedecorsCriticalValue(3, 20, 0.05), 3.098);
    EXPECT_EQ(S::snedecorsCriticalValue(1, 1, 0.01), 4052.181);
    EXPECT_EQ(S::snedecorsCriticalValue(2, 10, 0.01), 7.559);
    EXPECT_EQ(S::snedecorsCriticalValue(1, 1, 0.1), 39.863);
    EXPECT_EQ(S::snedecorsCriticalValue(40, 300, 0.01), S::snedecorsCriticalValue(20, 100, 0.01));
    EXPECT_EQ(S::snedecorsCriticalValue(0, 5, 0.01), 0);
}

TEST(QuantStats, NormalTable) {
    EXPECT_EQ(S::normalCumulativeProbability(-1.0), 0.34134);
    EXPECT_EQ(S::normalCumulativeProbability(1.96), 0.475);
    EXPECT_EQ(S::normalCumulativeProbability(0), 0);
    EXPECT_EQ(S::normalCumulativeProbability(3.0), 0.49865);
    EXPECT_EQ(S::normalCumulativeProbability(5.0), 0.5);
    EXPECT_EQ(S::normalCumulativeProbability(4.09), 0.49998);
    // Halfway between 0.47500 at 1.96 and 0.47558 at 1.97.
    EXPECT_EQ(S::normalCumulativeProbability(1.965), 0.47529);
    // A quarter of the way from 0.49865 at 3.00 to 0.49869 at 3.01.
    EXPECT_EQ(S::normalCumulativeProbability(3.0025), 0.49866);

    EXPECT_EQ(S::normalCriticalValue(0.975), 1.96);
    EXPECT_EQ(S::normalCriticalValue(0.95), 1.645);
    EXPECT_EQ(S::normalCriticalValue(0.2), 0);
    EXPECT_EQ(S::normalCriticalValue(0.5), 0);
    EXPECT_EQ(S::normalCriticalValue(1.0), 4.09);
    EXPECT_EQ(S::normalCriticalValue(7.0), 4.09);
}

TEST(QuantStats, ShapiroWilk) {
    double w = -1;
    double p = -1;
    EXPECT_FALSE(S::testShapiroWilkW({1, 2}, &w, &p));
    EXPECT_FALSE(S::testShapiroWilkW({2, 2, 2}, &w, &p));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(p, -1);
    // Three equally spaced values are as normal as three values can be.
    ASSERT_TRUE(S::testShapiroWilkW({1, 2, 3}, &w, &p));
    EXPECT_NEAR(w, 1, 1e-6);
    EXPECT_NEAR(p, 1, 1e-5);
    // The same as the test itself gives (checked against SciPy in its own tests).
    const Values sample = {-1.2, -0.4, 0.1, 0.3, 0.9, 4.0};
    zv_shapiro_wilk direct;
    for (const double x : sample)
        direct.appendSampleValue(x);
    direct.calculate(6, 6, 3);
    ASSERT_TRUE(S::testShapiroWilkW(sample, &w, nullptr));
    EXPECT_EQ(w, direct.getResult());
    // Out of order: the test fails, and both outputs are 0.
    EXPECT_FALSE(S::testShapiroWilkW({1, 3, 2, 4}, &w, &p));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(p, 0);
}

struct Counts {
    unsigned int low = 99;
    unsigned int high = 99;
    friend bool operator==(const Counts&, const Counts&) = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
    return out << counts.low << " low, " << counts.high << " high";
}

Counts outliers(const Values& values, const std::string& method, double alpha = 0.05) {
    Counts counts;
    S::detectOutliers(values, method, alpha, &counts.low, &counts.high);
    return counts;
}

/// `count` values spread evenly and symmetrically around 10, far from any outlier.
Values evenSample(int count) {
    Values values;
    for (int i = 0; i < count; ++i)
        values.push_back(10 + (i - (count - 1) / 2.0) * 0.1);
    return values;
}

TEST(QuantStats, DixonsTest) {
    EXPECT_EQ(outliers({1, 4, 5.1, 5.2}, "dixons"), (Counts{0, 0})); // 3/4.1 is below 0.955
    // 3.99/4.01 is above it; then three values remain and the test stops.
    EXPECT_EQ(outliers({1, 5, 5.01, 5.02}, "dixons"), (Counts{1, 0}));
    // The high one first, then the low one among the four left.
    EXPECT_EQ(outliers({0.01, 1, 1.01, 1.02, 9}, "dixons"), (Counts{1, 1}));
    // A tied extreme stands out from nothing: the outlier is the value on the other side.
    EXPECT_EQ(outliers({1, 5, 5, 5}, "dixons"), (Counts{1, 0}));
    EXPECT_EQ(outliers({5, 5, 5, 9}, "dixons"), (Counts{0, 1}));
    EXPECT_EQ(outliers({5, 5, 5, 5}, "dixons"), (Counts{0, 0}));
    EXPECT_EQ(S::testDixonsN9(4, 1, 5, 5, 5, 0.05), -1);

    // The critical values at the edge, of given rows and of rows interpolated in 1 / ln n (27
    // between 26 and 50, 75 between 50 and 100, worked out apart).
    const struct {
        unsigned int n;
        double alpha, critical;
    } rows[] = {{4, 0.05, 0.9550},   {10, 0.3, 0.2660},  {26, 0.005, 0.4208}, {50, 0.05, 0.2391},
                {100, 0.01, 0.2646}, {27, 0.05, 0.2954}, {75, 0.1, 0.1753}};
    for (const auto& r : rows) {
        for (const double ratio : {r.critical - 1e-4, r.critical + 1e-4}) {
            const int expected = ratio > r.critical ? -1 : 0;
            EXPECT_EQ(S::testDixonsN9(r.n, 0, ratio, 1, 1, r.alpha), expected) << r.n;
        }
    }
    EXPECT_EQ(S::testDixonsN9(3, 0, 0.99, 1, 1, 0.05), 0);
    EXPECT_EQ(S::testDixonsN9(101, 0, 0.99, 1, 1, 0.05), 0);
}

TEST(QuantStats, GrubbsTest) {
    const struct {
        unsigned int n;
        double alpha, critical;
    } rows[] = {{3, 0.05, 1.1543}, {10, 0.05, 2.2901}, {100, 0.005, 3.8992}, {6, 0.05, 1.8872}};
    for (const auto& r : rows) {
        EXPECT_EQ(S::testGrubbsN2(r.n, 0, 0, r.critical + 1e-4, 1, r.alpha), 1) << r.n;
        EXPECT_EQ(S::testGrubbsN2(r.n, 0, 0, r.critical - 1e-4, 1, r.alpha), 0) << r.n;
        EXPECT_EQ(S::testGrubbsN2(r.n, -r.critical - 1e-4, 0, 0, 1, r.alpha), -1) << r.n;
    }
    // A tie goes to the low side.
    EXPECT_EQ(S::testGrubbsN2(10, -3, 0, 3, 1, 0.05), -1);
    EXPECT_EQ(S::testGrubbsN2(101, -30, 0, 0, 1, 0.05), 0);
    EXPECT_EQ(S::testGrubbsN2(10, -30, 0, 0, 0, 0.05), 0);

    Values sample = evenSample(10);
    sample.push_back(20);
    EXPECT_EQ(outliers(sample, "grubbs"), (Counts{0, 1}));
    EXPECT_EQ(outliers({1, 2}, "grubbs"), (Counts{0, 0}));
}

TEST(QuantStats, RosnersTest) {
    Values sample = evenSample(28);
    sample.insert(sample.begin(), -5);
    sample.push_back(30);
    sample.push_back(40);
    EXPECT_EQ(outliers(sample, "rosners"), (Counts{1, 2}));
    EXPECT_EQ(outliers(sample, "auto"), (Counts{1, 2}));
    EXPECT_EQ(outliers(evenSample(40), "rosners"), (Counts{0, 0}));

    Counts counts;
    S::testRosners(sample, 1, 0.05, &counts.low, &counts.high);
    EXPECT_EQ(counts, (Counts{0, 1}));
    S::testRosners(sample, 0, 0.05, &counts.low, &counts.high);
    EXPECT_EQ(counts, (Counts{0, 0}));
    S::testRosners(sample, 3, 0.05, nullptr, &counts.high);
    EXPECT_EQ(counts.high, 2u);

    // Rosner's test wants more than 25 values; "auto" takes Dixon's for 25.
    Values small = evenSample(24);
    small.push_back(100);
    EXPECT_EQ(outliers(small, "rosners"), (Counts{0, 0}));
    EXPECT_EQ(outliers(small, "auto"), (Counts{0, 1}));
}

TEST(QuantStats, RosnersCriticalValueAtHalfTheLevel) {
    // One high candidate among 30 values: it stands out exactly when its statistic exceeds
    // λ = (m − 1) t / √(m (t² + m − 2)) with m = 29 and t the Student quantile at 1 − p₀ / m,
    // p₀ = 0.0125 for α = 0.05. t(27) at 1 − 0.0125/29 is 3.74649 (by integrating the density).
    const double t = 3.74649;
    const double m = 29;
    const double lambda = (m - 1) * t / std::sqrt(m * (t * t + m - 2));
    const Values base = evenSample(29);
    const auto statisticWith = [&](double x) {
        Values all = base;
        all.push_back(x);
        const double mean = S::arithmeticMean(all);
        return (x - mean) / S::arithmeticStandardDeviation(all, mean);
    };
    double low = 10;
    double high = 100;
    for (int i = 0; i < 100; ++i) {
        const double middle = (low + high) / 2;
        (statisticWith(middle) < lambda ? low : high) = middle;
    }
    for (const auto& [x, expected] : {std::pair{low * 0.999, 0u}, {high * 1.001, 1u}}) {
        Values all = base;
        all.push_back(x);
        EXPECT_EQ(outliers(all, "rosners").high, expected) << x;
    }
}

TEST(QuantStats, OutlierMethodsByName) {
    const Values sample = {1, 5, 5.01, 5.02};
    for (const char* method : {"", "none", "Dixons", "unknown"})
        EXPECT_EQ(outliers(sample, method), (Counts{0, 0})) << method;
    EXPECT_EQ(outliers(sample, "auto"), (Counts{1, 0}));
    EXPECT_EQ(outliers({}, "dixons"), (Counts{0, 0}));
    Counts counts;
    S::detectOutliers(sample, "dixons", &counts.low, &counts.high);
    EXPECT_EQ(counts, (Counts{1, 0}));
    // At α = 0.3 the critical value for 4 values is 0.7351.
    EXPECT_EQ(outliers({1, 4, 5.1, 5.2}, "dixons", 0.3), (Counts{0, 0}));
    EXPECT_EQ(outliers({1, 4.2, 5.1, 5.2}, "dixons", 0.3), (Counts{1, 0}));
}

} // namespace
} // namespace zentavo
