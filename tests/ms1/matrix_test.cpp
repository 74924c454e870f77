/*
 * Pins down how zv_matrix stores and combines its elements: data() is a vector of columns, so the
 * first size, the first index of operator[] and the outer braces of a literal all count columns.
 * The tests build small matrices, apply one group of operations and compare the contents with
 * literals. An index out of range throws, while factors that do not fit give an empty product.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/matrix.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace zentavo {
namespace {

using Columns = std::vector<std::vector<double>>;

TEST(Matrix, IndexesColumnFirstOrRowFirst) {
    zv_matrix m(2, 3, 0.5);
    EXPECT_EQ(m.sizei(), 2u);
    EXPECT_EQ(m.sizej(), 3u);
    EXPECT_EQ(m.data(), Columns(2, std::vector<double>(3, 0.5)));
    // setRC takes the row first, getCR and operator[] the column, so the next lines reach one
    // element by three routes.
    m.setRC(1, 0, 7.0);
    EXPECT_EQ(m.getCR(0, 1), 7.0);
    EXPECT_EQ(m[0][1], 7.0);
    m.setCR(1, 2, -3.0);
    EXPECT_EQ(m.getRC(2, 1), -3.0);
    EXPECT_THROW(m.getCR(2, 0), std::out_of_range);
    EXPECT_THROW(m.setRC(3, 0, 1.0), std::out_of_range);
    EXPECT_EQ(zv_matrix().sizej(), 0u);
}

TEST(Matrix, RowAndColumnMatricesTransposeIntoEachOther) {
    const auto column = zv_matrix::columnMatrix({1, 2, 3});
    const auto row = zv_matrix::rowMatrix({1, 2, 3});
    EXPECT_EQ(column.data(), Columns({{1, 2, 3}}));
    EXPECT_EQ(row.data(), Columns({{1}, {2}, {3}}));
    auto transposed = column;
    transposed.transpose();
    EXPECT_EQ(transposed, row);
    transposed.transpose();
    EXPECT_EQ(transposed, column);

    zv_matrix rectangle(Columns{{1, 2, 3}, {4, 5, 6}});
    rectangle.transpose();
    EXPECT_EQ(rectangle.data(), Columns({{1, 4}, {2, 5}, {3, 6}}));
    zv_matrix empty;
    empty.transpose();
    EXPECT_EQ(empty.sizei(), 0u);
}

TEST(Matrix, MultipliesWhenColumnsMeetRows) {
    // A: 2 columns, 3 rows; B: 4 columns, 2 rows. (A*B)(c, r) = sum_k A(k, r) B(c, k).
    const zv_matrix a(Columns{{1, 2, 3}, {4, 5, 6}});
    const zv_matrix b(Columns{{1, 0}, {0, 1}, {2, -1}, {0.5, 0.5}});
    const auto product = a * b;
    // The third column of b, {2, -1}, gives 2 * {1, 2, 3} - {4, 5, 6} = {-2, -1, 0}.
    EXPECT_EQ(product.data(), Columns({{1, 2, 3}, {4, 5, 6}, {-2, -1, 0}, {2.5, 3.5, 4.5}}));
    EXPECT_EQ(zv_matrix::identityMatrix(3) * a, a);
    // Two columns cannot meet three rows; the answer is an empty matrix, not an exception.
    EXPECT_EQ((a * a).sizei(), 0u);
    EXPECT_EQ(zv_matrix::diagonalMatrix(2, 3.0).data(), Columns({{3, 0}, {0, 3}}));

    EXPECT_EQ(a.multiplyByRow({}, 1), 0.0);
    // Row 1 runs across both columns as 2 and 5. An empty vector counts as zero, but three values
    // for two columns throw.
    EXPECT_EQ(a.multiplyByRow({10, 100}, 1), 2 * 10 + 5 * 100);
    EXPECT_THROW(a.multiplyByRow({1, 1, 1}, 0), std::out_of_range);
}

TEST(Matrix, ResizeKeepsElementsInPlaceAndFillsTheRest) {
    zv_matrix m(Columns{{1, 2}, {3, 4}});
    m.resize(1, 4, 9.0);
    EXPECT_EQ(m.data(), Columns({{1, 2, 9, 9}}));
    // The added columns hold the fill value, not the {3, 4} that the first resize cut off.
    m.resize(3, 2, 0.5);
    EXPECT_EQ(m.data(), Columns({{1, 2}, {0.5, 0.5}, {0.5, 0.5}}));
}

TEST(Matrix, ZeroAndEqualityFollowDoubleComparison) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(zv_matrix().isZero());
    EXPECT_TRUE(zv_matrix(2, 2, -0.0).isZero());
    EXPECT_FALSE(zv_matrix(2, 2, nan).isZero());
    EXPECT_FALSE(zv_matrix(Columns{{0, 1e-300}}).isZero());

    const zv_matrix withNan(Columns{{1, nan}});
    const zv_matrix copy = withNan;
    // NaN is unequal to itself, so a matrix that holds one differs even from its own copy.
    EXPECT_FALSE(withNan == copy);
    EXPECT_TRUE(withNan != copy);
    EXPECT_EQ(zv_matrix(Columns{{0.0}}), zv_matrix(Columns{{-0.0}}));
    EXPECT_NE(zv_matrix(Columns{{1, 2}}), zv_matrix(Columns{{1}, {2}}));
    EXPECT_NE(zv_matrix(Columns{{1, 2}}), zv_matrix(Columns{{1, 2, 0}}));
}

TEST(Matrix, WritesColumnsDownOrUpWithinTheRows) {
    zv_matrix down(1, 3, 0.0);
    down.setColumnDown(2, 0, {7, 8, 9});
    EXPECT_EQ(down.data(), Columns({{0, 0, 7}}));
    down.setColumnDown(0, 0, {1, 2});
    EXPECT_EQ(down.data(), Columns({{1, 2, 7}}));

    zv_matrix up(1, 3, 0.0);
    // The last value lands on the given row and the others go above it: 9 on row 1, 8 on row 0,
    // and 7 falls off the top.
    up.setColumnUp(1, 0, {7, 8, 9});
    EXPECT_EQ(up.data(), Columns({{8, 9, 0}}));
    up.setColumnUp(2, 0, {5});
    EXPECT_EQ(up.data(), Columns({{8, 9, 5}}));
    // The 4 would land on row 5, so only the 1, three rows higher, meets an existing row.
    up.setColumnUp(5, 0, {1, 2, 3, 4});
    EXPECT_EQ(up.data(), Columns({{8, 9, 1}}));
}

TEST(Matrix, LogsATableOfScientificNumbersAtDebugLevelOnly) {
    const zv_matrix m(Columns{{1.5}, {-2}});
    zv_errs quiet;
    m.logContents(quiet, "Weights");
    EXPECT_EQ(quiet.getNumberOfErrors(), 0);

    zv_errs list(zv_log::sev_debug3, /*combineRepeats=*/false);
    m.logContents(list, "Weights");
    EXPECT_EQ(list.getLastError(), zv_log::LOGMSG_MATRIX_OUTPUT_VALS);
    EXPECT_EQ(list.getLastErrorString(), "Weights. 1 rows and 2 columns \n"
                                         "             0             1\n"
                                         "  0 1.500000000000e+00  -2.000000000000e+00  \n");
}

} // namespace
} // namespace zentavo
