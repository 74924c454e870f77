/*
 * Checks nearest-neighbour imputation against an exhaustive search on random matrices and against
 * small cases worked by hand. Rows without gaps act as the neighbours; a row with gaps is compared
 * with them over its known columns and receives their mean in each missing one. The other tests
 * cover the limits of that scheme: rows with nothing known, no complete row, too few neighbours
 * requested, and values too large to square. Warnings leave the method valid, while failures
 * inside the model leave impute as exceptions.
 */
#include "kestrix/quantitation/imputation_methods.hpp"

#include "support/imputation_rows.hpp"

#include <dataanalysis.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace zentavo {
namespace {

using namespace kestrix_test;

// Each call uses a new method object, so no state passes between cases. Its recorded errors are
// lost on return, which is why the tests about warnings build their own object.
Doubles imputed(const Matrix& data, int neighbours) {
    zv_imputation_knn knn;
    knn.setKnnNumNeighbours(neighbours);
    knn.getDataWithMissing() = data;
    return knn.impute();
}

/// The k nearest complete rows by Euclidean distance over the row's known columns, found by
/// looking at every one; their mean in each missing column. Empty if the k-th and the next
/// neighbour tie, where any choice would be right.
std::optional<std::vector<double>> bruteForce(const Matrix& data, const std::vector<Cell>& target,
                                              int k) {
    std::vector<std::pair<double, const std::vector<Cell>*>> distances;
    for (const auto& candidate : data) {
        // Only complete rows are candidates. This also keeps the target from being its own
        // neighbour, since it has at least one gap.
        if (std::any_of(candidate.begin(), candidate.end(),
                        [](const Cell& cell) { return cell.isMissing(); }))
            continue;
        double sum = 0;
        for (std::size_t j = 0; j < target.size(); ++j) {
            if (!target[j].isMissing())
                sum += std::pow(target[j].getVal() - candidate[j].getVal(), 2);
        }
        // Stores a pointer to the row and not a copy; this holds because data does not change
        // during the search.
        distances.emplace_back(std::sqrt(sum), &candidate);
    }
    // Orders by distance alone; the default comparison of pairs would go on to compare the
    // pointers.
    std::sort(distances.begin(), distances.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // With fewer candidates than k, all of them count. The check below reads the entry before
    // position used, so k must be at least 1.
    const std::size_t used = std::min<std::size_t>(k, distances.size());
    if (used < distances.size() && distances[used].first - distances[used - 1].first < 1e-9)
        return std::nullopt;
    // Estimates are listed in ascending column order, the same order in which the test collects
    // them from the result.
    std::vector<double> estimates;
    for (std::size_t j = 0; j < target.size(); ++j) {
        if (!target[j].isMissing())
            continue;
        double sum = 0;
        for (std::size_t n = 0; n < used; ++n)
            sum += (*distances[n].second)[j].getVal();
        estimates.push_back(sum / static_cast<double>(used));
    }
    return estimates;
}

TEST(KnnImputation, AgreesWithABruteForceSearch) {
    std::mt19937 random(16);
    std::uniform_int_distribution<int> millis(-5000, 5000);
    std::bernoulli_distribution missing(0.25);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Over the rounds the width runs from 2 to 5 and the neighbour count from 1 to 6.
        const int width = 2 + round % 4;
        const int neighbours = 1 + round % 6;
        Matrix data;
        for (int i = 0; i < 40; ++i) {
            std::vector<Cell> cells;
            for (int j = 0; j < width; ++j) {
                // Values of three decimals reach the model unchanged.
                const double value = millis(random) / 1000.0;
                // Every third row, starting with row 0, is kept complete. That gives at least 14
                // candidates among 40 rows, more than the largest neighbour count. The other rows
                // lose about a quarter of their cells and may lose all of them.
                cells.push_back(i % 3 != 0 && missing(random) ? Cell() : Cell(false, value));
            }
            data.push_back(std::move(cells));
        }

        const Doubles result = imputed(data, neighbours);
        ASSERT_EQ(result.size(), data.size());
        int checked = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(result[i].size(), data[i].size());
            int known = 0;
            std::vector<double> estimates;
            for (std::size_t j = 0; j < data[i].size(); ++j) {
                if (data[i][j].isMissing()) {
                    estimates.push_back(result[i][j]);
                } else {
                    ++known;
                    // Known values must come back exactly, not rounded to the six decimals that
                    // the model sees.
                    EXPECT_EQ(result[i][j], data[i][j].getVal());
                }
            }
            // A row with nothing known is at distance zero from every candidate, so the search has
            // no answer to compare with.
            if (estimates.empty() || known == 0)
                continue;
            const auto expected = bruteForce(data, data[i], neighbours);
            if (!expected)
                continue;
            ++checked;
            ASSERT_EQ(estimates.size(), expected->size());
            for (std::size_t n = 0; n < estimates.size(); ++n)
                EXPECT_NEAR(estimates[n], (*expected)[n], 1e-9) << "row " << i;
        }
        // Rows may be skipped as complete, blank or tied; this makes sure that enough were really
        // compared for the round to mean something.
        EXPECT_GT(checked, 5);
    }
}

TEST(KnnImputation, PredictsFromTheNearestCompleteRows) {
    const Matrix data = {row({0, 0, 0}), row({10, 10, 10}), row({1, gap, 1}), row({9, 9, gap}),
                         row({gap, 10, gap})};
    // Row {1, gap, 1} lies sqrt(2) from the row of zeros and sqrt(162) from the row of tens, so
    // its gap becomes 0. The last row is compared on its middle column alone, matches the tens
    // exactly and takes 10 in both gaps.
    EXPECT_EQ(imputed(data, 1),
              (Doubles{{0, 0, 0}, {10, 10, 10}, {1, 0, 1}, {9, 9, 10}, {10, 10, 10}}));
    // With more neighbours than complete rows, every complete row counts.
    EXPECT_EQ(imputed(data, 5),
              (Doubles{{0, 0, 0}, {10, 10, 10}, {1, 5, 1}, {9, 9, 5}, {5, 10, 5}}));
}

TEST(KnnImputation, KeepsEachEstimateInItsOwnColumn) {
    // Rows missing columns 0 and 2 of three: the model's outputs come highest column first.
    const Matrix data = {row({1, 0, 100}), row({2, 50, 200}), row({gap, 1, gap}),
                         row({gap, 49, gap})};
    // By the middle column, 1 is nearest to 0 and 49 to 50. If the outputs were written back in
    // the model's order, the third row would read {100, 1, 1}.
    EXPECT_EQ(imputed(data, 1), (Doubles{{1, 0, 100}, {2, 50, 200}, {1, 1, 100}, {2, 49, 200}}));
}

TEST(KnnImputation, ReturnsACompleteMatrixUnchanged) {
    const Matrix data = {row({1, 2}), row({3, 4}), row({5, 6})};
    EXPECT_EQ(imputed(data, 2), (Doubles{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(KnnImputation, ComparesValuesRoundedToSixDecimals) {
    // Unrounded, 1.0000006 is nearest to 1.0000004; rounded, it equals 1.0000011.
    const Matrix data = {row({1.0000004, 10}), row({1.0000011, 20.1234564}), row({1.0000006, gap})};
    const Doubles result = imputed(data, 1);
    ASSERT_EQ(result.size(), 3u);
    // The estimate is rounded too: the neighbour's own cell holds 20.1234564, but the model
    // returns 20.123456.
    EXPECT_NEAR(result[2][1], 20.123456, 1e-12);
}

TEST(KnnImputation, LeavesRowsWithoutValuesAndWarns) {
    zv_imputation_knn knn;
    knn.setKnnNumNeighbours(1);
    knn.getDataWithMissing() = {row({0, 0}), row({4, 4}), row({1, gap}), row({3, gap}),
                                row({gap, gap})};
    // The rows with 1 and 3 are nearest to 0 and 4 and take those values. The blank row does not
    // stop them from being filled; its zeros are the values of its still missing cells, not
    // estimates.
    EXPECT_EQ(knn.impute(), (Doubles{{0, 0}, {4, 4}, {1, 0}, {3, 4}, {0, 0}}));
    EXPECT_TRUE(knn.isValid());
    EXPECT_EQ(knn.getLastError(), zv_errs::ERR_KTX_IMPUTATION_KNN_BLANK_ROW);
    EXPECT_EQ(knn.getLastErrorString(), "KNN encountered a row with no known values");
}

TEST(KnnImputation, LeavesGapsWithoutACompleteRowAndWarns) {
    zv_imputation_knn knn;
    // Each row has a gap, so neither can serve as a neighbour, although each knows the column that
    // the other lacks. The gaps come back as 0, and only the recorded warning tells them from real
    // zeros.
    knn.getDataWithMissing() = {row({1, gap}), row({gap, 2})};
    EXPECT_EQ(knn.impute(), (Doubles{{1, 0}, {0, 2}}));
    EXPECT_TRUE(knn.isValid());
    EXPECT_EQ(knn.getLastError(), zv_errs::ERR_KTX_IMPUTATION_WARNING);
}

TEST(KnnImputation, TheModelRefusesFewerThanOneNeighbour) {
    for (const int neighbours : {0, -3}) {
        zv_imputation_knn knn;
        knn.setKnnNumNeighbours(neighbours);
        // One complete row and one gap are needed for the neighbour count to reach the model at
        // all.
        knn.getDataWithMissing() = {row({1, 2}), row({gap, 2})};
        // The exception from ALGLIB passes through impute, so a caller that accepts a neighbour
        // count from outside has to expect it.
        EXPECT_THROW(knn.impute(), alglib::ap_error);
    }
    // Nothing to predict needs no neighbour.
    zv_imputation_knn knn;
    knn.setKnnNumNeighbours(0);
    knn.getDataWithMissing() = {row({1, 2})};
    EXPECT_EQ(knn.impute(), (Doubles{{1, 2}}));
}

TEST(KnnImputation, ImputesFiniteValuesHoweverLarge) {
    // From 1e200 on, the square of a value exceeds the largest double. Distances built from plain
    // squares would all be infinite and could not tell the neighbours apart.
    for (const double scale : {1e50, 1e60, 1e100, 1e200, 1e300}) {
        SCOPED_TRACE(scale);
        const double one = scale;
        const double nine = 9 * scale;
        const double ten = 10 * scale;
        // The matrix of PredictsFromTheNearestCompleteRows multiplied by the scale; distances grow
        // in proportion, so the same neighbours must be chosen.
        const Matrix data = {row({0, 0, 0}), row({ten, ten, ten}), row({one, gap, one}),
                             row({nine, nine, gap}), row({gap, ten, gap})};
        EXPECT_EQ(
            imputed(data, 1),
            (Doubles{
                {0, 0, 0}, {ten, ten, ten}, {one, 0, one}, {nine, nine, ten}, {ten, ten, ten}}));
    }
    const double largest = std::numeric_limits<double>::max();
    // The target matches the second row exactly and is the largest double away from the first, so
    // it takes the second row's value.
    EXPECT_EQ(imputed({row({0, 0}), row({largest, largest}), row({largest, gap})}, 1),
              (Doubles{{0, 0}, {largest, largest}, {largest, largest}}));
    // The mean of two neighbours at the largest double is that double, though their sum is not.
    EXPECT_EQ(imputed({row({largest, largest}), row({largest, largest}), row({largest, gap})}, 2),
              (Doubles{{largest, largest}, {largest, largest}, {largest, largest}}));
}

TEST(KnnImputation, LetsTheModelRejectValuesThatAreNotFinite) {
    zv_imputation_knn knn;
    // NaN here is a known value and not a gap, so its row counts as complete and goes to the
    // model. The test asks only that something is thrown, not which type.
    knn.getDataWithMissing() = {row({1, NAN}), row({2, 3}), row({gap, 3})};
    EXPECT_ANY_THROW(knn.impute());
}

} // namespace
} // namespace zentavo
