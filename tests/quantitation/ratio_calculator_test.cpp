/*
 * Checks how named ratios are calculated from component intensities. The calculator receives the
 * component names once, and later calls pass the intensities in that same order. Each side of a
 * ratio is the sum of coefficient times intensity, and the outcome is a success flag with two
 * outputs, one for an infinite ratio and one for the value. The helpers build ratio definitions
 * from short lists of terms and gather the three results.
 */
#include "quantitation/ratio_calculator.hpp"

#include "kestrix/quant_config/ratio.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrix_internal {
namespace {

using zentavo::zv_quant_numerator;
using zentavo::zv_quant_ratio;

// One entry on a side of a ratio. With the coefficient unset the component counts once, which
// differs from an empty text, which counts as zero.
struct Term {
    std::string component;
    std::optional<std::string> coefficient{};
};

zv_quant_ratio ratioOf(const std::vector<Term>& numerators, const std::vector<Term>& denominators) {
    zv_quant_ratio ratio;
    // The side is recognised by the address of the list, so it comes out right even when both
    // lists hold the same terms.
    for (const auto* side : {&numerators, &denominators}) {
        for (const Term& term : *side) {
            zv_quant_numerator entry;
            entry.setName(term.component.c_str());
            if (term.coefficient)
                entry.setCoefficient(term.coefficient->c_str());
            if (side == &numerators)
                ratio.appendNumerator(&entry);
            else
                ratio.appendDenominator(&entry);
        }
    }
    return ratio;
}

struct Outcome {
    bool produced = false;
    bool infinite = false;
    double value = -99; // what an untouched output keeps
};

// A refused call leaves infinite at false, just as a finite ratio does, so look at produced before
// the other two fields.
Outcome evaluate(const zv_ms2ratiocalculator& calculator, const std::string& name,
                 const std::vector<double>& intensities) {
    Outcome outcome;
    outcome.infinite = false;
    outcome.produced =
        calculator.calculateRatio(name, intensities, &outcome.infinite, &outcome.value);
    return outcome;
}

TEST(RatioCalculator, WeighsComponentsByTheirCoefficients) {
    zv_ms2ratiocalculator calculator({"A", "B", "C"});
    calculator.setRatio("A/B", ratioOf({{"A"}}, {{"B"}}));
    calculator.setRatio("mixed", ratioOf({{"A", "2"}, {"C"}}, {{"B"}}));
    // Of two terms that name one component the later one holds; an unknown one adds nothing.
    calculator.setRatio("twice", ratioOf({{"A", "3"}, {"A", "1"}, {"Z", "5"}}, {{"C"}}));

    // In "mixed" the sum is (2 * 1 + 1 * 3) / 4 = 1.25. In "twice" the coefficient 1 replaces the
    // earlier 3, which gives 6 / 4 = 1.5. A single negative side is accepted and makes the ratio
    // negative.
    const struct {
        const char* ratio;
        std::vector<double> intensities;
        double expected;
    } cases[] = {
        {"A/B", {10, 5, 7}, 2.0},      {"mixed", {1, 4, 3}, (2 * 1 + 1 * 3) / 4.0},
        {"twice", {6, 1, 4}, 6 / 4.0}, {"A/B", {-2, 4, 0}, -0.5},
        {"A/B", {2, -4, 0}, -0.5},
    };
    for (const auto& c : cases) {
        const Outcome outcome = evaluate(calculator, c.ratio, c.intensities);
        EXPECT_TRUE(outcome.produced) << c.ratio;
        EXPECT_FALSE(outcome.infinite) << c.ratio;
        EXPECT_DOUBLE_EQ(outcome.value, c.expected) << c.ratio;
    }
}

// The whole text has to be one number that a double can hold. Leading white space is accepted, so
// " 1.5" gives 1.5 * 4 / 2 = 3, while the trailing blank in "1.5 " turns it into zero. The ratio
// is produced in either case.
TEST(RatioCalculator, CoefficientTextThatIsNotOneNumberCountsAsZero) {
    const struct {
        const char* text;
        double expected; // A / B for intensities (4, 2): the coefficient times 2
    } cases[] = {
        {"abc", 0}, {"", 0}, {"1.5 ", 0}, {"1e999", 0}, {" 1.5", 3}, {"-0.5", -1}, {"2e0", 4},
    };
    for (const auto& c : cases) {
        zv_ms2ratiocalculator calculator({"A", "B"});
        calculator.setRatio("r", ratioOf({{"A", c.text}}, {{"B"}}));
        const Outcome outcome = evaluate(calculator, "r", {4, 2});
        EXPECT_TRUE(outcome.produced) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(outcome.value, c.expected) << '"' << c.text << '"';
    }
}

// An unknown component adds nothing, so a denominator made of one is zero as well. The numerator
// makes no difference: 0 / 0 is also reported as infinite.
TEST(RatioCalculator, ZeroDenominatorIsInfiniteAndLeavesTheValue) {
    zv_ms2ratiocalculator calculator({"A", "B"});
    calculator.setRatio("A/B", ratioOf({{"A"}}, {{"B"}}));
    calculator.setRatio("A/unknown", ratioOf({{"A"}}, {{"Q"}}));
    // The first entry spells out the pair type, which lets the others be plain braces.
    for (const auto& [ratio, intensities] :
         {std::pair{"A/B", std::vector<double>{0, 0}}, {"A/B", {5, 0}}, {"A/unknown", {5, 3}}}) {
        const Outcome outcome = evaluate(calculator, ratio, intensities);
        EXPECT_TRUE(outcome.produced) << ratio;
        EXPECT_TRUE(outcome.infinite) << ratio;
        EXPECT_EQ(outcome.value, -99) << ratio;
    }
}

// Intensities -2 and -4 would divide to a plausible 0.5, yet two negative sides are refused. The
// number of intensities has to equal the number of components exactly.
TEST(RatioCalculator, RefusesWithoutWritingEitherOutput) {
    zv_ms2ratiocalculator calculator({"A", "B"});
    calculator.setRatio("A/B", ratioOf({{"A"}}, {{"B"}}));
    const struct {
        const char* ratio;
        std::vector<double> intensities;
    } cases[] = {
        {"A/B", {-2, -4}},  // both sides negative
        {"A/B", {1}},       // one intensity short
        {"A/B", {1, 2, 3}}, // one too many
        {"B/A", {1, 2}},    // no such ratio
    };
    for (const auto& c : cases) {
        // Starts as true, unlike in evaluate, so that a stray reset to false would show.
        bool infinite = true;
        double value = -99;
        EXPECT_FALSE(calculator.calculateRatio(c.ratio, c.intensities, &infinite, &value))
            << c.intensities.size();
        EXPECT_TRUE(infinite);
        EXPECT_EQ(value, -99);
    }
}

TEST(RatioCalculator, ReplacesRemovesAndCopiesRatios) {
    zv_ms2ratiocalculator calculator({"A", "B"});
    calculator.setRatio("r", ratioOf({{"A"}}, {{"B"}}));
    // Setting a name again replaces its definition: B / A gives 2 / 8 = 0.25, where the first
    // definition would give 4.
    calculator.setRatio("r", ratioOf({{"B"}}, {{"A"}}));
    EXPECT_DOUBLE_EQ(evaluate(calculator, "r", {8, 2}).value, 0.25);

    calculator.removeRatio("never set");
    EXPECT_TRUE(evaluate(calculator, "r", {8, 2}).produced);

    zv_ms2ratiocalculator copy({"X"});
    copy.setRatio("x", ratioOf({{"X"}}, {{"X"}}));
    // The copy takes over the components along with the ratios, so it now expects two intensities
    // and its own ratio "x" is gone. Removing "r" from the source afterwards does not affect it.
    copy.copyFrom(&calculator);
    copy.copyFrom(&copy);
    calculator.removeRatio("r");
    EXPECT_FALSE(evaluate(calculator, "r", {8, 2}).produced);
    EXPECT_DOUBLE_EQ(evaluate(copy, "r", {8, 2}).value, 0.25);
    EXPECT_FALSE(evaluate(copy, "x", {8}).produced);
}

// An empty component list agrees with an empty list of intensities, so the call is not refused.
// Both names are unknown, which leaves the denominator at zero.
TEST(RatioCalculator, WithoutComponentsEveryRatioIsInfinite) {
    zv_ms2ratiocalculator calculator({});
    calculator.setRatio("r", ratioOf({{"A"}}, {{"B"}}));
    const Outcome outcome = evaluate(calculator, "r", {});
    EXPECT_TRUE(outcome.produced);
    EXPECT_TRUE(outcome.infinite);
}

} // namespace
} // namespace kestrix_internal
