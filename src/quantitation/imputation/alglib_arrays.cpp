/*
 * Converts matrices of doubles to ALGLIB arrays and back, and prepares them for the
 * nearest-neighbour and forest models. Values pass through six-decimal text on the way in, while
 * results come back unrounded. The column helpers put the cells to be predicted behind the
 * predictors, the layout in which the models take their training data. The scale functions work as
 * a pair: modelScaleExponent chooses a power of two, and scaleBy applies it to the input and,
 * negated, to the output.
 */
#include "quantitation/imputation/alglib_arrays.hpp"

#include "platform/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrix_internal {

namespace {

constexpr int kDecimals = 6; // what "%f" prints

// Appends rather than returns, so that a matrix text grows in one string, row by row.
void appendVectorText(std::string& text, const std::vector<double>& values) {
    text += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += formatFixed(values[i], kDecimals);
    }
    text += ']';
}

/// Each row's cells outside `moved`, in column order, followed by those of `moved` in its order.
DoubleMatrix moveColumnsLast(const DoubleMatrix& rows, const std::vector<int>& moved) {
    // With moved = {2, 0}, a row {a, b, c, d} becomes {b, d, c, a}. A column number that is
    // negative or beyond the row is skipped, so such a row comes out without a cell for it.
    DoubleMatrix arranged;
    arranged.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<double> cells;
        cells.reserve(row.size());
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (std::find(moved.begin(), moved.end(), static_cast<int>(j)) == moved.end())
                cells.push_back(row[j]);
        }
        for (const int column : moved) {
            if (column >= 0 && static_cast<std::size_t>(column) < row.size())
                cells.push_back(row[column]);
        }
        arranged.push_back(std::move(cells));
    }
    return arranged;
}

bool isFinite(double value) {
    return std::isfinite(value);
}

/// The value as its six-decimal text reads back, exactly as the C library's reader, which ALGLIB
/// uses, gives it.
double roundedAsPrinted(double value) {
    // For example, 0.12345678 prints as "0.123457" and reads back as 0.123457, and 0.0000001
    // becomes 0.
    return toDouble(formatFixed(value, kDecimals));
}

// Looks at the width of the first row alone, so the answer holds for all rows only if the matrix
// is rectangular.
bool isLastColumn(const DoubleMatrix& rows, int column) {
    return !rows.empty() && column >= 0 &&
           static_cast<std::size_t>(column) + 1 == rows.front().size();
}

} // namespace

std::string alglibVectorText(const std::vector<double>& values) {
    std::string text;
    appendVectorText(text, values);
    return text;
}

std::string alglibMatrixText(const DoubleMatrix& rows) {
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += ',';
        appendVectorText(text, rows[i]);
    }
    return text += ']';
}

alglib::real_1d_array doubleVecToAlglibArray(const std::vector<double>& values) {
    // An empty vector passes this test and gives an array of length 0.
    if (!std::ranges::all_of(values, isFinite))
        return alglib::real_1d_array(alglibVectorText(values).c_str());
    alglib::real_1d_array array;
    array.setlength(static_cast<alglib::ae_int_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        array[static_cast<alglib::ae_int_t>(i)] = roundedAsPrinted(values[i]);
    return array;
}

alglib::real_2d_array doubleArrayToAlglibMatrix(const DoubleMatrix& rows) {
    // Must come before the width is taken, since front() of an empty matrix is undefined.
    if (rows.empty())
        return {};
    const std::size_t width = rows.front().size();
    const bool finiteAndRectangular =
        width > 0 && std::ranges::all_of(rows, [width](const auto& row) {
            return row.size() == width && std::ranges::all_of(row, isFinite);
        });
    // Rows of different lengths, or of none, are ALGLIB's to judge, as is a value not finite.
    if (!finiteAndRectangular)
        return alglib::real_2d_array(alglibMatrixText(rows).c_str());
    alglib::real_2d_array matrix;
    matrix.setlength(static_cast<alglib::ae_int_t>(rows.size()),
                     static_cast<alglib::ae_int_t>(width));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < width; ++j)
            matrix[static_cast<alglib::ae_int_t>(i)][static_cast<alglib::ae_int_t>(j)] =
                roundedAsPrinted(rows[i][j]);
    return matrix;
}

std::vector<double> alglibArrayToDoubleVec(const alglib::real_1d_array& values) {
    std::vector<double> result(static_cast<std::size_t>(values.length()));
    for (alglib::ae_int_t i = 0; i < values.length(); ++i)
        result[static_cast<std::size_t>(i)] = values[i];
    return result;
}

namespace {

// Values scaled to this limit stay below 2^501 and their squares below 2^1002. A double reaches
// almost 2^1024, so about four million such squares can be summed before overflow.
constexpr int kLargestModelExponent = 500;

// ilogb gives the whole part of the base-2 logarithm. A largest value of 2^510 gives 500 - 510 =
// -10, and one of 1000 has exponent 9 and gives 0, so small values are not scaled up.
int scaleExponentFor(double largest) {
    if (largest == 0.0)
        return 0;
    const int exponent = std::ilogb(largest);
    return exponent > kLargestModelExponent ? kLargestModelExponent - exponent : 0;
}

// Compares magnitudes, so a large negative value counts as much as a positive one. Infinity and
// NaN are passed over, as neither has an exponent to scale by.
void widen(double& largest, double value) {
    if (std::isfinite(value))
        largest = std::max(largest, std::fabs(value));
}

} // namespace

// Without a known finite cell the largest value stays 0 and the exponent is 0, which means no
// scaling.
int modelScaleExponent(const ObservationMatrix& rows) {
    double largest = 0.0;
    for (const auto& row : rows)
        for (const auto& cell : row)
            if (!cell.isMissing())
                widen(largest, cell.getVal());
    return scaleExponentFor(largest);
}

int modelScaleExponent(const DoubleMatrix& rows) {
    double largest = 0.0;
    for (const auto& row : rows)
        for (const double value : row)
            widen(largest, value);
    return scaleExponentFor(largest);
}

// Works in place. A caller that scales a model's input by an exponent has to scale the output by
// its negative to return to the original units.
void scaleBy(alglib::real_2d_array& matrix, int exponent) {
    if (exponent == 0)
        return;
    for (alglib::ae_int_t i = 0; i < matrix.rows(); ++i)
        for (alglib::ae_int_t j = 0; j < matrix.cols(); ++j)
            matrix[i][j] = std::ldexp(matrix[i][j], exponent);
}

void scaleBy(alglib::real_1d_array& values, int exponent) {
    if (exponent == 0)
        return;
    for (alglib::ae_int_t i = 0; i < values.length(); ++i)
        values[i] = std::ldexp(values[i], exponent);
}

// Takes the targets by value because it sorts them. For rows of four cells and targets {1, 3} the
// columns come out as 0, 2, 3, 1. A single target that is already last needs no rearranging, and
// the rows are converted directly.
alglib::real_2d_array arrangeTargetColumnsLast(std::vector<int> targets, const DoubleMatrix& rows) {
    if (targets.size() == 1 && isLastColumn(rows, targets.front()))
        return doubleArrayToAlglibMatrix(rows);
    std::sort(targets.begin(), targets.end(), std::greater<>());
    return doubleArrayToAlglibMatrix(moveColumnsLast(rows, targets));
}

// For rows of four cells and column 1 the order becomes 0, 2, 3, 1.
alglib::real_2d_array moveColumnToEnd(const DoubleMatrix& rows, int column) {
    if (isLastColumn(rows, column))
        return doubleArrayToAlglibMatrix(rows);
    return doubleArrayToAlglibMatrix(moveColumnsLast(rows, {column}));
}

} // namespace kestrix_internal
