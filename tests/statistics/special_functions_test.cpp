/*
 * Checks factorials, their logarithms, log-gamma and Student's t distribution against exact
 * values, closed forms and the C library. Large results are compared as ratios and results near
 * zero by absolute difference. The last test covers arguments that must raise ALGLIB's exception.
 */
#include "statistics/special_functions.hpp"

#include <ap.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace kestrix_internal {
namespace {

TEST(SpecialFunctions, FactorialsAreExactWhileADoubleHoldsThem) {
    EXPECT_EQ(factorial(0), 1.0);
    EXPECT_EQ(factorial(1), 1.0);
    EXPECT_EQ(factorial(10), 3628800.0);
    EXPECT_EQ(factorial(20), 2432902008176640000.0);
    EXPECT_NEAR(factorial(170) / 7.257415615307994e306, 1.0, 1e-14);
    // 171! is about 1.24e309, above the largest double of about 1.80e308.
    EXPECT_TRUE(std::isinf(factorial(171)));
    EXPECT_EQ(factorial(-1), 1.0);
}

TEST(SpecialFunctions, LogFactorialsAgreeWithLogGamma) {
    EXPECT_EQ(logFactorial(0), 0.0);
    EXPECT_EQ(logFactorial(1), 0.0);
    EXPECT_NEAR(logFactorial(10), std::log(3628800.0), 1e-12);
    // Within the table and beyond it, against the C library's own log-gamma.
    for (const int n : {170, 1999, 2000, 5000, 1000000})
        EXPECT_NEAR(logFactorial(n) / std::lgamma(n + 1.0), 1.0, 1e-14) << n;
    // A negative argument counts as 0! = 1, whose logarithm is 0, in step with factorial(-1).
    EXPECT_EQ(logFactorial(-3), 0.0);
}

TEST(SpecialFunctions, LogGamma) {
    EXPECT_NEAR(NR::gammaln(1), 0, 1e-15);
    EXPECT_NEAR(NR::gammaln(2), 0, 1e-15);
    EXPECT_NEAR(NR::gammaln(0.5), std::log(std::sqrt(std::numbers::pi)), 1e-14);
    // Gamma(-0.5) is -2 * sqrt(pi), so the result is the logarithm of the absolute value.
    EXPECT_NEAR(NR::gammaln(-0.5), std::log(2 * std::sqrt(std::numbers::pi)), 1e-14);
}

TEST(SpecialFunctions, StudentsT) {
    for (const int k : {1, 2, 10, 1000})
        EXPECT_EQ(NR::students_aa(k, 0), 0.0) << k;
    // The function gives the signed probability between -t and t: the distribution is 0.75 at t =
    // 1, and 2 * 0.75 - 1 = 0.5.
    EXPECT_NEAR(NR::students_aa(1, 1), 0.5, 1e-15); // the Cauchy distribution's quartiles
    EXPECT_NEAR(NR::students_aa(1, -1), -0.5, 1e-15);
    // Two degrees of freedom have the closed form t / sqrt(2 + t²).
    EXPECT_NEAR(NR::students_aa(2, 3), 3 / std::sqrt(11.0), 1e-14);
    EXPECT_NEAR(NR::studenttdistribution(2, 3), 0.5 + 1.5 / std::sqrt(11.0), 1e-14);
    // Ten degrees of freedom: the point with 97.5% of the distribution below it is t = 2.2281.
    EXPECT_NEAR(NR::invstudenttdistribution(10, 0.975), 2.228, 5e-4);
    // The inverse must undo the distribution: 0.5 + 1.5 / sqrt(11) is about 0.9523, which leads
    // back to t = 3.
    EXPECT_NEAR(NR::invstudenttdistribution(2, 0.5 + 1.5 / std::sqrt(11.0)), 3, 1e-10);
    EXPECT_EQ(NR::invstudenttdistribution(7, 0.5), 0.0);
}

TEST(SpecialFunctions, BadDegreesOfFreedomOrProbabilityThrow) {
    const auto message = [](auto call) {
        try {
            call();
        } catch (const alglib::ap_error& error) {
            return error.msg;
        }
        // A call that fails to throw shows up as a text mismatch. The explicit string keeps both
        // returns of the lambda the same type.
        return std::string("no exception");
    };
    EXPECT_EQ(message([] { NR::studenttdistribution(0, 1); }),
              "Domain error in StudentTDistribution");
    EXPECT_EQ(message([] { NR::students_aa(0, 1); }), "Domain error in StudentTDistribution");
    // Probabilities 0 and 1 are refused because their quantiles are infinite; the last pair has a
    // valid probability, so only its degrees of freedom can be at fault.
    for (const auto& [k, p] : {std::pair{3, 0.0}, {3, 1.0}, {0, 0.5}})
        EXPECT_EQ(message([k, p] { NR::invstudenttdistribution(k, p); }),
                  "Domain error in InvStudentTDistribution")
            << k << ' ' << p;
}

} // namespace
} // namespace kestrix_internal
