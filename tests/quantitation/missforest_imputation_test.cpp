/*
 * Checks MissForest imputation two ways: against the same procedure written out directly on
 * ALGLIB, and against properties that must hold for its results. Most tests take a seeded matrix
 * from related(), assign it through getDataWithMissing() and read the filled matrix from impute().
 * The comparison with missForestByHand is for exact equality, so column order, forest settings,
 * seed and the passage of numbers through six-decimal text all have to agree on both sides. The
 * MissForestSteps tests call the helpers for column order, change and stopping directly, with
 * small inputs that can be checked on paper.
 */
#include "kestrix/quantitation/imputation_methods.hpp"

#include "quantitation/imputation/missforest_steps.hpp"
#include "support/imputation_rows.hpp"

#include <dataanalysis.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zentavo {
namespace {

using namespace kestrix_test;

/// Rows of (x, 2x + 1, x² / 10, noise) with a fifth of the cells missing.
Matrix related(unsigned int seed, int rows) {
    // The seed fixes the engine's sequence, but the standard leaves the distributions' algorithms
    // to the library, so the cells may differ between platforms. Expected values are therefore
    // computed from the matrix, not written as constants.
    std::mt19937 random(seed);
    // x runs from 0.0 to 20.0 in tenths, so x² / 10 has at most three decimals (12.3 gives
    // 15.129). The six decimals of asText lose none of these digits; only means and predictions
    // are rounded.
    std::uniform_int_distribution<int> xs(0, 200);
    std::uniform_int_distribution<int> noise(-50, 50);
    std::bernoulli_distribution missing(0.2);
    Matrix data;
    for (int i = 0; i < rows; ++i) {
        const double x = xs(random) / 10.0;
        std::vector<Cell> cells;
        // Draws per row come in a fixed order: x, the noise while the list is built, then one
        // missing flag for each value. Reordering them changes the matrices of all tests.
        for (const double value : {x, 2 * x + 1, x * x / 10, noise(random) / 10.0})
            cells.push_back(missing(random) ? Cell() : Cell(false, value));
        data.push_back(std::move(cells));
    }
    return data;
}

Doubles imputed(const Matrix& data) {
    zv_imputation_missforest forest;
    forest.getDataWithMissing() = data;
    return forest.impute();
}

/// Values as "%f" prints them, joined as ALGLIB reads them.
std::string asText(const std::vector<double>& values) {
    // The length test finds out whether anything follows the opening bracket, so no comma leads:
    // {1, 2.5} becomes "[1.000000,2.500000]".
    std::string text = "[";
    for (const double value : values) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", value);
        text += (text.size() > 1 ? "," : "") + std::string(buffer);
    }
    return text + "]";
}

/// MissForest written out step by step: first guess by column means, then sweeps over the columns
/// by ascending count of gaps with seeded 100-tree regression forests, until the change stops
/// falling; the matrix before that sweep.
Doubles missForestByHand(const Matrix& data) {
    // Needs at least one row, and a known value in each column: a column of gaps only would make
    // its mean 0 / 0.
    const std::size_t rows = data.size();
    const std::size_t width = data.front().size();
    std::vector<std::size_t> order;
    std::vector<std::size_t> gaps(width, 0);
    Doubles guess(rows, std::vector<double>(width));
    for (std::size_t j = 0; j < width; ++j) {
        double sum = 0;
        for (const auto& cells : data) {
            gaps[j] += cells[j].isMissing();
            sum += cells[j].isMissing() ? 0 : cells[j].getVal();
        }
        // A second pass is needed because the mean depends on all rows. A column of 1, gap, 3 has
        // sum 4 and one gap, so the gap starts as 4 / 2 = 2.
        for (std::size_t i = 0; i < rows; ++i)
            guess[i][j] = data[i][j].isMissing() ? sum / (rows - gaps[j]) : data[i][j].getVal();
        order.push_back(j);
    }
    // Stability matters: columns with equally many gaps stay in index order, and the order shows
    // in the result because later columns are predicted from earlier ones.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return gaps[a] < gaps[b]; });

    std::vector<Doubles> iterations = {guess};
    std::vector<double> changes;
    for (;;) {
        // Estimates are written into this copy at once, so the columns that follow in the same
        // sweep already train on them.
        Doubles current = iterations.back();
        for (const std::size_t v : order) {
            if (gaps[v] == 0)
                continue;
            std::string training = "[";
            // Only rows where column v is known may train; an estimated target would teach the
            // forest its own guesses.
            for (std::size_t i = 0; i < rows; ++i) {
                if (data[i][v].isMissing())
                    continue;
                std::vector<double> cells;
                for (std::size_t j = 0; j < width; ++j) {
                    if (j != v)
                        cells.push_back(current[i][j]);
                }
                // ALGLIB expects the target after the predictors in each row; the class count of 1
                // passed below selects regression.
                cells.push_back(current[i][v]);
                training += (training.size() > 1 ? "," : "") + asText(cells);
            }
            alglib::decisionforestbuilder builder;
            alglib::dfbuildercreate(builder);
            alglib::dfbuildersetdataset(builder, alglib::real_2d_array((training + "]").c_str()),
                                        rows - gaps[v], width - 1, 1);
            // A ratio of 1.0 lets each split choose among all predictors. Together with the
            // positive seed, which ALGLIB uses for reproducible training, this makes the forest
            // repeatable.
            alglib::dfbuildersetrndvarsratio(builder, 1.0);
            alglib::dfbuildersetseed(builder, 42);
            alglib::decisionforest forest;
            alglib::dfreport report;
            alglib::dfbuilderbuildrandomforest(builder, 100, forest, report);
            for (std::size_t i = 0; i < rows; ++i) {
                if (!data[i][v].isMissing())
                    continue;
                // The query must list the predictors in the order of the training rows, hence the
                // row with just column v removed.
                std::vector<double> query = current[i];
                query.erase(query.begin() + v);
                current[i][v] =
                    alglib::dfprocess0(forest, alglib::real_1d_array(asText(query).c_str()));
            }
        }
        // Squared change over the squared size of the new matrix. Known cells never change, so
        // they add to the size only.
        double changed = 0;
        double size = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t j = 0; j < width; ++j) {
                changed += std::pow(current[i][j] - iterations.back()[i][j], 2);
                size += current[i][j] * current[i][j];
            }
        }
        iterations.push_back(current);
        changes.push_back(changed / size);
        // One sweep has nothing to be compared with, so at least two are made. Changes of 0.5,
        // 0.2, 0.3 stop after the third sweep, with four matrices stored, and index 2 returns the
        // outcome of the second. The negated comparison also stops on NaN.
        const std::size_t n = changes.size();
        if (n > 1 && !(changes[n - 1] < changes[n - 2]))
            return iterations[iterations.size() - 2];
    }
}

TEST(MissForestImputation, AgreesWithTheProcedureWrittenOut) {
    for (const unsigned int seed : {1u, 2u, 3u}) {
        const Matrix data = related(seed, 25 + 5 * seed);
        EXPECT_EQ(imputed(data), missForestByHand(data)) << seed;
    }
}

TEST(MissForestImputation, KeepsKnownCellsAndEstimatesWithinTheKnownRange) {
    const Matrix data = related(3, 60);
    const Doubles result = imputed(data);
    ASSERT_EQ(result.size(), data.size());
    const std::size_t width = data.front().size();
    for (std::size_t j = 0; j < width; ++j) {
        // Starting from inverted infinities lets the first known value replace both bounds.
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const auto& cells : data) {
            if (!cells[j].isMissing()) {
                low = std::min(low, cells[j].getVal());
                high = std::max(high, cells[j].getVal());
            }
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(result[i].size(), width);
            if (!data[i][j].isMissing()) {
                EXPECT_EQ(result[i][j], data[i][j].getVal());
            } else {
                // A regression tree predicts means of training values.
                EXPECT_GE(result[i][j], low - 1e-9) << i << "," << j;
                EXPECT_LE(result[i][j], high + 1e-9) << i << "," << j;
            }
        }
    }
}

TEST(MissForestImputation, LearnsFromTheOtherColumns) {
    // Column 1 is 2x + 1: the forest should come far closer than the column mean.
    const Matrix data = related(5, 80);
    const Doubles result = imputed(data);
    double forestError = 0;
    double meanError = 0;
    double sum = 0;
    int known = 0;
    for (const auto& cells : data) {
        if (!cells[1].isMissing()) {
            sum += cells[1].getVal();
            ++known;
        }
    }
    const double mean = sum / known;
    int gaps = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Column 0 must be known here, as the true value of the gap is computed from it.
        if (data[i][1].isMissing() && !data[i][0].isMissing()) {
            const double truth = 2 * data[i][0].getVal() + 1;
            forestError += std::abs(result[i][1] - truth);
            meanError += std::abs(mean - truth);
            ++gaps;
        }
    }
    // About 80 × 0.2 × 0.8 ≈ 13 rows are expected to qualify; with only a few, the error
    // comparison would prove little.
    ASSERT_GT(gaps, 5);
    EXPECT_LT(forestError, meanError / 3);
}

TEST(MissForestImputation, GivesTheSameResultTwice) {
    const Matrix data = related(11, 40);
    const Doubles first = imputed(data);
    zv_imputation_missforest reused;
    reused.getDataWithMissing() = data;
    // Two runs on one object show that nothing left from the first run shifts the second; the
    // fresh object afterwards shows the result is not tied to an instance.
    EXPECT_EQ(reused.impute(), first);
    EXPECT_EQ(reused.impute(), first);
    EXPECT_EQ(imputed(data), first);
}

TEST(MissForestImputation, ReturnsACompleteMatrixUnchanged) {
    // The zero matrix makes the size in the relative change 0, and the one-column matrix has no
    // predictors. Neither may disturb input that has no gaps.
    for (const Matrix& data : {Matrix{row({1, 2}), row({3, 4})}, Matrix{row({0, 0}), row({0, 0})},
                               Matrix{row({5}), row({6})}}) {
        Doubles expected;
        for (const auto& cells : data) {
            expected.emplace_back();
            for (const auto& cell : cells)
                expected.back().push_back(cell.getVal());
        }
        EXPECT_EQ(imputed(data), expected);
    }
}

TEST(MissForestImputation, LeavesAColumnWithoutValuesAndWarns) {
    zv_imputation_missforest forest;
    Matrix data = related(7, 30);
    for (auto& cells : data)
        cells[2].setMissing();
    forest.getDataWithMissing() = data;
    const Doubles result = forest.impute();
    ASSERT_EQ(result.size(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(result[i][2], 0.0);
        for (const std::size_t j : {0u, 1u, 3u})
            EXPECT_TRUE(std::isfinite(result[i][j]));
    }
    // The empty column is reported as a warning only, so the object stays valid and the result can
    // be used.
    EXPECT_TRUE(forest.isValid());
    EXPECT_EQ(forest.getLastError(), zv_errs::ERR_KTX_IMPUTATION_WARNING);
}

TEST(MissForestImputation, ASingleColumnLeavesTheForestNoPredictor) {
    zv_imputation_missforest forest;
    // The one gap calls for a forest with width - 1 = 0 predictors, and the ALGLIB error must
    // reach the caller.
    forest.getDataWithMissing() = {row({1}), row({gap}), row({3})};
    EXPECT_THROW(forest.impute(), alglib::ap_error);
    // Without a gap no forest is needed.
    forest.getDataWithMissing() = {row({1}), row({3})};
    EXPECT_EQ(forest.impute(), (std::vector<std::vector<double>>{{1}, {3}}));
}

TEST(MissForestImputation, ImputesFiniteValuesHoweverLarge) {
    // Forests split and average alike on values scaled by a power of two, so the estimates scale
    // with them, up to the rounding to six decimals that only the small values undergo.
    const Matrix data = related(5, 40);
    const Doubles unscaled = imputed(data);
    // From 520 on, squares of the scaled values leave the range of double (2^1040 against a limit
    // of 2^1024), while at 990 even a column's sum still fits.
    for (const int exponent : {200, 520, 660, 990}) {
        SCOPED_TRACE(exponent);
        Matrix scaled = data;
        for (auto& cells : scaled)
            for (auto& cell : cells)
                if (!cell.isMissing())
                    cell.setVal(std::ldexp(cell.getVal(), exponent));
        const Doubles result = imputed(scaled);
        ASSERT_EQ(result.size(), unscaled.size());
        for (std::size_t i = 0; i < result.size(); ++i)
            for (std::size_t j = 0; j < result[i].size(); ++j)
                EXPECT_NEAR(std::ldexp(result[i][j], -exponent), unscaled[i][j], 1e-9)
                    << i << "," << j;
    }
}

TEST(MissForestImputation, LetsTheForestRejectValuesThatAreNotFinite) {
    zv_imputation_missforest forest;
    // The infinite cell is known and lies in the gap-free column, so it reaches the forest as a
    // predictor for column 0.
    forest.getDataWithMissing() = {row({1, INFINITY}), row({2, 3}), row({gap, 3})};
    EXPECT_ANY_THROW(forest.impute());
}

TEST(MissForestSteps, OrdersColumnsByTheirGaps) {
    using kestrix_internal::columnsByMissingCount;
    // Columns 0 and 2 tie with two gaps and keep their index order; column 1, without gaps, is
    // still listed.
    EXPECT_EQ(columnsByMissingCount({2, 0, 2, 1}), (std::vector<std::size_t>{1, 3, 0, 2}));

    const Matrix data = {row({gap, 1, gap}), row({1, 1, gap}), row({gap, 1, 1})};
    EXPECT_EQ(kestrix_internal::missingRowsByColumn(data),
              (std::vector<std::vector<std::int32_t>>{{0, 2}, {}, {0, 1}}));
}

TEST(MissForestSteps, MeasuresChangeAndWhenToStop) {
    using kestrix_internal::changeKeepsFalling;
    using kestrix_internal::relativeChange;
    // The new matrix comes first: (2 - 1)² over 2² + 2² gives 1/8, whereas swapped arguments would
    // give 1/5.
    EXPECT_EQ(relativeChange({{2, 2}}, {{1, 2}}), 1.0 / 8);
    EXPECT_EQ(relativeChange({{2, 2}, {3, 1}}, {{2, 2}, {3, 1}}), 0.0);
    EXPECT_TRUE(std::isnan(relativeChange({{0, 0}}, {{0, 0}})));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single change always goes on, even NaN. After that the last must be strictly below the one
    // before, so equal values and a NaN on either side stop.
    const struct {
        std::vector<double> changes;
        bool goOn;
    } cases[] = {
        {{0.5}, true},       {{nan}, true},       {{0.5, 0.2}, true},  {{0.5, 0.2, 0.3}, false},
        {{0.0, 0.0}, false}, {{0.5, nan}, false}, {{nan, 0.5}, false}, {{0.2, 0.2}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changeKeepsFalling(c.changes), c.goOn) << &c - cases;
}

} // namespace
} // namespace zentavo
