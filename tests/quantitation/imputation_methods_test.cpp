/*
 * Checks the cell type, the four imputation methods and the helpers that carry a matrix to ALGLIB.
 * Most tests assign a matrix through the reference that getDataWithMissing returns, call impute,
 * and compare the returned rows of plain doubles; assigning this way goes around
 * setDataWithMissing, whose refusal of empty data has its own test. The matrix tests work on the
 * internal helpers directly: gap patterns, known values, rounding to six decimals and column
 * order. There the text form of an array serves as the reference for values stored without going
 * through text.
 */
#include "kestrix/quantitation/imputation_methods.hpp"

#include "quantitation/imputation/alglib_arrays.hpp"
#include "quantitation/imputation/observation_matrix.hpp"
#include "support/captured_log.hpp"
#include "support/imputation_rows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zentavo {
namespace {

using namespace kestrix_test;

/// Lets the test hand a matrix over as an imputation object does.
template <typename Method>
struct Handed : Method {
    using Method::setDataWithMissing;
};

// The handler numbers its errors from 1, so the loop includes the count itself; with no errors it
// does not run and the result is empty.
std::vector<int> errorNumbers(const zv_errors& owner) {
    std::vector<int> numbers;
    const auto* list = owner.getErrorHandler();
    for (int i = 1; i <= list->getNumberOfErrors(); ++i)
        numbers.push_back(list->getErrorNumber(i));
    return numbers;
}

TEST(ImputationCell, MissingAndKnownValues) {
    Cell cell;
    EXPECT_TRUE(cell.isMissing());
    EXPECT_EQ(cell.getVal(), 0.0);
    cell.setVal(2.5);
    EXPECT_FALSE(cell.isMissing());
    EXPECT_EQ(cell.getVal(), 2.5);
    // Marking a cell missing also drops its value: 2.5 before, 0.0 after.
    cell.setMissing();
    EXPECT_TRUE(cell.isMissing());
    EXPECT_EQ(cell.getVal(), 0.0);

    // The constructor, unlike setMissing, keeps a value beside the missing flag. Code must
    // therefore ask isMissing and not infer a gap from the value.
    const Cell marked(true, 3.0);
    EXPECT_TRUE(marked.isMissing());
    EXPECT_EQ(marked.getVal(), 3.0);
}

TEST(ImputationMethods, StartWithTheirDefaults) {
    EXPECT_EQ(zv_imputation_knn().getKnnNumNeighbours(), 5);
    EXPECT_TRUE(zv_imputation_knn().getKnnUseWeightedAverage());
    EXPECT_EQ(zv_imputation_fixed_value().getFixedValue(), 0.0);
    EXPECT_TRUE(zv_imputation_average_value().getAverageValues().empty());
    EXPECT_TRUE(zv_imputation_missforest().getDataWithMissing().empty());
}

TEST(ImputationMethods, AverageAndFixedValueFillEveryGap) {
    // The known values are 1 and 3 in the first column and 4 and 6 in the second, so the means are
    // 2 and 5. The last row has no known value and is still filled, because neither method looks
    // at the rest of the row.
    const Matrix data = {row({1, gap}), row({3, 4}), row({gap, 6}), row({gap, gap})};

    zv_imputation_average_value average;
    average.getDataWithMissing() = data;
    EXPECT_EQ(average.impute(), (Doubles{{1, 5}, {3, 4}, {2, 6}, {2, 5}}));
    EXPECT_EQ(average.getAverageValues(), (std::vector<double>{2, 5}));

    zv_imputation_fixed_value fixed;
    fixed.getDataWithMissing() = data;
    EXPECT_EQ(fixed.impute(), (Doubles{{1, 0}, {3, 4}, {0, 6}, {0, 0}}));
    // The second run fills the same gaps with the new value, so the first run must leave them
    // marked as missing in the stored matrix. If it wrote its zeros back as known values, they
    // would appear here in place of -1.5.
    fixed.setFixedValue(-1.5);
    EXPECT_EQ(fixed.impute(), (Doubles{{1, -1.5}, {3, 4}, {-1.5, 6}, {-1.5, -1.5}}));
}

TEST(ImputationMethods, AverageOfTheLargestValuesIsFinite) {
    // Their sum overflows; their mean does not.
    const double largest = std::numeric_limits<double>::max();
    zv_imputation_average_value average;
    // The second column averages -largest and -largest / 2, which gives -0.75 * largest; adding
    // the two first would already give minus infinity.
    average.getDataWithMissing() = {row({largest, -largest}), row({largest, -largest / 2}),
                                    row({gap, gap})};
    EXPECT_EQ(average.impute(),
              (Doubles{{largest, -largest}, {largest, -largest / 2}, {largest, -largest * 0.75}}));
    // And the forest's first guess is that mean.
    zv_imputation_missforest forest;
    forest.getDataWithMissing() = {row({largest, 1}), row({largest, 2}), row({gap, 3})};
    EXPECT_EQ(forest.impute(), (Doubles{{largest, 1}, {largest, 2}, {largest, 3}}));
}

TEST(ImputationMethods, AverageOfAColumnWithoutValuesIsNotANumber) {
    zv_imputation_average_value average;
    // Three means are set for a matrix of two columns, so a stale third entry would show up in the
    // size check below.
    average.setAverageValues({7, 7, 7});
    average.getDataWithMissing() = {row({1, gap}), row({3, gap})};
    const Doubles result = average.impute();
    // The rows cannot be compared as a whole, since NaN is unequal to itself. The size is asserted
    // first because the following lines index into the result.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[1][0], 3);
    EXPECT_TRUE(std::isnan(result[0][1]));
    EXPECT_TRUE(std::isnan(result[1][1]));
    // The means are those of this matrix, not the ones set before.
    ASSERT_EQ(average.getAverageValues().size(), 2u);
    EXPECT_EQ(average.getAverageValues()[0], 2);
}

TEST(ImputationMethods, RefuseAMatrixWithoutCellsAndThenHoldNone) {
    Handed<zv_imputation_average_value> method;
    // One row without cells is accepted as long as another row has some; only a matrix with no
    // cells at all is refused.
    method.setDataWithMissing({row({gap, 1}), row({2, gap}), {}});
    EXPECT_EQ(method.getDataWithMissing().size(), 3u);
    EXPECT_TRUE(errorNumbers(method).empty());

    for (const Matrix& refused : {Matrix{}, Matrix{{}, {}}}) {
        // A good matrix goes in first, so that the refused one has something to displace.
        method.setDataWithMissing({row({gap, 1}), row({2, gap})});
        method.setDataWithMissing(refused);
        // A reused method must not complete the matrix of its previous caller.
        EXPECT_TRUE(method.getDataWithMissing().empty());
        EXPECT_TRUE(method.impute().empty());
        // The refusal is recorded but leaves the method valid, so isValid alone does not tell a
        // caller that nothing was imputed.
        EXPECT_TRUE(method.isValid());
        EXPECT_EQ(method.getLastError(), zv_errs::ERR_KTX_IMPUTATION_EMPTY_DATA);
        EXPECT_EQ(method.getLastErrorString(), "Data is empty or contains empty row");
    }
}

TEST(ImputationMethods, GiveAnEmptyMatrixWithoutData) {
    std::vector<std::unique_ptr<zv_imputation_method>> methods;
    methods.push_back(std::make_unique<zv_imputation_average_value>());
    methods.push_back(std::make_unique<zv_imputation_fixed_value>());
    methods.push_back(std::make_unique<zv_imputation_knn>());
    methods.push_back(std::make_unique<zv_imputation_missforest>());
    for (const auto& method : methods) {
        EXPECT_TRUE(method->impute().empty());
        EXPECT_TRUE(method->isValid());
    }
}

TEST(ImputationMethods, LogTheirProgress) {
    // The methods are held by unique_ptr, which cannot be copied, so the loop below takes each
    // case by reference.
    const struct {
        std::unique_ptr<zv_imputation_method> method;
        std::string text;
    } cases[] = {
        {std::make_unique<zv_imputation_average_value>(), "Average algorithm progress and info"},
        {std::make_unique<zv_imputation_fixed_value>(), "Fixed algorithm progress and info"},
        {std::make_unique<zv_imputation_knn>(), "KNN algorithm progress and info"},
        {std::make_unique<zv_imputation_missforest>(), "Miss Forest progress and info"},
    };
    for (const auto& c : cases) {
        kestrix_test::CapturedLog log;
        // One gap and two complete rows give every method something to fill and the KNN method
        // rows to learn from, so no warning is due. KNN runs with its default of five neighbours
        // here, more than the two rows available.
        c.method->getDataWithMissing() = {row({1, 2}), row({3, gap}), row({2, 2})};
        c.method->impute();
        EXPECT_THAT(log.take(), testing::Contains(testing::HasSubstr(c.text)));
        EXPECT_EQ(c.method->getErrorHandler()->getNumberOfErrors(), 0);
    }
}

TEST(ImputationMatrix, PatternsAndKnownValues) {
    using kestrix_internal::distinctPatterns;
    using Patterns = std::vector<std::vector<int>>;
    // Duplicates collapse and the patterns come out in lexicographic order, where {0} precedes {0,
    // 1} because it is its prefix.
    EXPECT_EQ(distinctPatterns({{2}, {0, 1}, {2}, {0}}), (Patterns{{0}, {0, 1}, {2}}));
    EXPECT_EQ(distinctPatterns({}), Patterns{});

    const auto cells = row({gap, 1.5, gap, -2});
    // The pattern lists the columns of the gaps in ascending order, and knownValues gives the
    // remaining cells in column order, so together they split a row without overlap.
    EXPECT_EQ(kestrix_internal::missingPattern(cells), (std::vector<int>{0, 2}));
    EXPECT_EQ(kestrix_internal::knownValues(cells), (std::vector<double>{1.5, -2}));
    // The stored value is taken even from a cell marked missing, here 3. A gap that nobody filled
    // thus shows whatever its cell holds.
    EXPECT_EQ(kestrix_internal::cellValues(Matrix{{Cell(true, 3), Cell(false, 4)}}),
              (Doubles{{3, 4}}));
}

TEST(ImputationMatrix, ReachesAlglibAsTextWithSixDecimals) {
    using namespace kestrix_internal;
    EXPECT_EQ(alglibVectorText({1.5, -0.25}), "[1.500000,-0.250000]");
    EXPECT_EQ(alglibVectorText({}), "[]");
    EXPECT_EQ(alglibMatrixText({{1, 2}, {3.25, 4}}), "[[1.000000,2.000000],[3.250000,4.000000]]");

    // Values are rounded, not cut: 1.23456789 becomes 1.234568, while 0.0000004 lies below half of
    // the last decimal and becomes 0.
    const auto array = doubleVecToAlglibArray({1.23456789, 0.0000004, -7});
    EXPECT_EQ(alglibArrayToDoubleVec(array), (std::vector<double>{1.234568, 0.0, -7}));

    const auto matrix = doubleArrayToAlglibMatrix({{1.0000004, 2}, {3, 4.1234565}});
    ASSERT_EQ(matrix.rows(), 2);
    ASSERT_EQ(matrix.cols(), 2);
    EXPECT_EQ(matrix[0][0], 1.0);
    EXPECT_EQ(matrix[1][0], 3.0);
}

TEST(ImputationMatrix, FiniteValuesReachAlglibExactlyAsItsOwnReaderReadsTheirText) {
    // ALGLIB's reader takes numbers of up to about sixty characters; below that, a value stored
    // directly must be the very double that ALGLIB reads from the value's six-decimal text.
    using namespace kestrix_internal;
    // The seed fixes the engine's sequence, but the standard leaves the distributions' algorithms
    // open, so the drawn values may differ between standard libraries.
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    // The upper bound keeps the text short enough for the reader: 1e50 prints as 51 digits, a
    // point and six decimals, 58 characters, or 59 with a minus sign. The lower bound yields many
    // values that round to zero.
    std::uniform_int_distribution<int> exponent(-30, 50);
    // Hand-picked edges: both zeros, values at or near half of the last decimal, and the largest
    // magnitude in range.
    std::vector<double> values = {0.0, -0.0, 0.0000005, -0.0000005, 0.0000015, 2.5e-7, 1e50};
    for (int i = 0; i < 2000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    const alglib::real_1d_array direct = doubleVecToAlglibArray(values);
    const alglib::real_1d_array read(alglibVectorText(values).c_str());
    ASSERT_EQ(direct.length(), read.length());
    for (alglib::ae_int_t i = 0; i < read.length(); ++i) {
        SCOPED_TRACE(values[static_cast<std::size_t>(i)]);
        // Comparing bits tells 0.0 from -0.0, which == treats as equal, and so also covers the
        // sign of small negative values that round to zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(direct[i]), std::bit_cast<std::uint64_t>(read[i]));
    }
    // Indices 0 to 6 are the hand-picked values, so these four are the first random ones.
    const Doubles rows = {{values[7], values[8]}, {values[9], values[10]}};
    const alglib::real_2d_array matrix = doubleArrayToAlglibMatrix(rows);
    const alglib::real_2d_array matrixRead(alglibMatrixText(rows).c_str());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(matrix[i][j]),
                      std::bit_cast<std::uint64_t>(matrixRead[i][j]));
}

TEST(ImputationMatrix, MovesTargetColumnsLast) {
    using namespace kestrix_internal;
    const Doubles rows = {{0, 1, 2, 3}, {10, 11, 12, 13}};
    // Copies into nested vectors, which can be compared with == and are printed by the test
    // framework on failure.
    const auto asRows = [](const alglib::real_2d_array& array) {
        Doubles result(array.rows(), std::vector<double>(array.cols()));
        for (int i = 0; i < array.rows(); ++i) {
            for (int j = 0; j < array.cols(); ++j)
                result[i][j] = array[i][j];
        }
        return result;
    };
    EXPECT_EQ(asRows(arrangeTargetColumnsLast({3}, rows)), rows);
    // Several targets end up highest column first, as if column 2 and then column 0 were moved to
    // the end: 0 1 3 2, then 1 3 2 0. In the opposite order, moving column 0 would shift the
    // others and index 2 would then name column 3. Whoever reads results for these columns must
    // expect the descending order.
    EXPECT_EQ(asRows(arrangeTargetColumnsLast({0, 2}, rows)),
              (Doubles{{1, 3, 2, 0}, {11, 13, 12, 10}}));
    EXPECT_EQ(asRows(arrangeTargetColumnsLast({1}, rows)),
              (Doubles{{0, 2, 3, 1}, {10, 12, 13, 11}}));
    EXPECT_EQ(asRows(moveColumnToEnd(rows, 3)), rows);
    EXPECT_EQ(asRows(moveColumnToEnd(rows, 1)), (Doubles{{0, 2, 3, 1}, {10, 12, 13, 11}}));
}

} // namespace
} // namespace zentavo
