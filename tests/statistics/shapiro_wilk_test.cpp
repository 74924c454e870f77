/*
 * Compares the Shapiro-Wilk test with reference values, then covers inputs it must refuse and both
 * ends of the p-value for three values. One helper builds a repeatable sorted sample; the other
 * appends values and runs the calculation, which must come before the statistic, p-value or error
 * code is read.
 */
#include "kestrix/statistics/shapiro_wilk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zentavo {
namespace {

/// Roughly normal values in ascending order: sums of four sawtooth waves, every seventh raised.
std::vector<double> bellShaped(int count) {
    std::vector<double> values;
    for (int i = 1; i <= count; ++i) {
        double sum = i % 7 == 3 ? 0.3 : 0;
        // The remainder is taken in whole numbers before the division, so i = 1 gives (13 + 29 +
        // 47 + 71) / 97, about 1.649.
        for (const int step : {13, 29, 47, 71})
            sum += i * step % 97 / 97.0;
        values.push_back(sum);
    }
    std::ranges::sort(values);
    return values;
}

// The counts are passed apart from the values so that a test can make them disagree.
zv_shapiro_wilk tested(const std::vector<double>& values, int n, int n1, int n2) {
    zv_shapiro_wilk test;
    for (const double value : values)
        test.appendSampleValue(value);
    test.calculate(n, n1, n2);
    return test;
}

TEST(ShapiroWilk, AgreesWithSciPy) {
    // From SciPy 1.10. It works in single precision, which costs its p-value 1.3e-5 at 50 values:
    // that one is recomputed with its double-precision normal functions. The last is censored.
    const struct {
        int n, n1;
        // The default would accept a p-value of 0 for the 2000-value case, so that case sets a
        // tolerance of about 1% of its own p-value.
        double w, p, tolerance = 1e-5;
    } cases[] = {
        {3, 3, 0.8079532, 0.1336292},
        {4, 4, 0.9205166, 0.5398465},
        {6, 6, 0.9407541, 0.6652806},
        {11, 11, 0.9601747, 0.7738692},
        {12, 12, 0.9420216, 0.5246983},
        {50, 50, 0.9784861, 0.4900180},
        {2000, 2000, 0.9792420, 1.834814e-16, 2e-18},
        {50, 40, 0.9768134, 0.5530205, 2e-5},
    };
    for (const auto& c : cases) {
        const auto test = tested(bellShaped(c.n), c.n, c.n1, c.n / 2);
        EXPECT_EQ(test.getErrorCode(), 0) << c.n;
        EXPECT_NEAR(test.getResult(), c.w, 1e-5) << c.n;
        EXPECT_NEAR(test.getPValue(), c.p, c.tolerance) << c.n;
    }
}

TEST(ShapiroWilk, ReportsWhatItCannotTest) {
    const struct {
        std::vector<double> values;
        int n, n1, n2, fault;
    } cases[] = {
        {{1, 2}, 2, 2, 1, 1},          {{1, 2, 3}, 30, 30, 15, 1}, {{1, 2}, 10, 2, 4, 3},
        {bellShaped(10), 10, 8, 5, 4}, {{1, 2, 3}, 20, 3, 10, 5},  {{2, 2, 2}, 3, 3, 1, 6},
        {{1, 3, 2, 4}, 4, 4, 2, 7},    {{1, 2, 3, 5}, 4, 4, 5, 8},
    };
    for (const auto& c : cases) {
        const auto test = tested(c.values, c.n, c.n1, c.n2);
        EXPECT_EQ(test.getErrorCode(), c.fault);
        EXPECT_EQ(test.getResult(), 1);
        EXPECT_EQ(test.getPValue(), 1);
    }

    // Unlike the faults above, error 2 still leaves a computed statistic.
    auto large = tested(bellShaped(5001), 5001, 5001, 2500);
    EXPECT_EQ(large.getErrorCode(), 2);
    EXPECT_LT(large.getResult(), 1);
    // A further value makes the old statistic stale, so it must drop to 0.
    large.appendSampleValue(9);
    EXPECT_EQ(large.getResult(), 0);
}

TEST(ShapiroWilk, ThreeValuesGiveAProbabilityAtBothExtremes) {
    EXPECT_NEAR(zv_shapiro_wilk({{0, 1}, {1, 2}, {2, 3}}, 3, 3, 1).getPValue(), 1, 1e-5);
    // For 1, 1, 3 the statistic is 2 / (8/3) = 0.75, the least that three values can give, hence a
    // p-value of exactly 0.
    EXPECT_EQ(zv_shapiro_wilk({{0, 1}, {1, 1}, {2, 3}}, 3, 3, 1).getPValue(), 0);
}

} // namespace
} // namespace zentavo
