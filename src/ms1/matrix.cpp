/*
 * Stores a matrix of doubles as a vector of columns, so an element is addressed by column first
 * and row second. The checked accessors throw on a bad index, whereas the bulk operations index
 * directly and rely on every column having at least sizej() elements. Products are built from
 * multiplyByRow, and the factory functions fill the columns directly or go through a constructor.
 * The logging at the end turns the matrix into a text table.
 */
#include "kestrix/ms1/matrix.hpp"
#include "kestrix/logging/error_list.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace zentavo {

namespace {

constexpr int kColumnLabelWidth = 14;
constexpr int kRowLabelWidth = 3;
constexpr int kDecimals = 12;
constexpr const char* kElementGap = "  ";

// A number wider than the field is written whole: at width 3, 5 becomes two spaces and "5", while
// 1234 stays "1234". The size test also keeps the unsigned subtraction from wrapping.
void appendRightAligned(std::string& text, std::uint64_t number, int width) {
    const std::string digits = std::to_string(number);
    if (digits.size() < static_cast<std::size_t>(width))
        text.append(width - digits.size(), ' ');
    text += digits;
}

/// A size as the 32-bit integer that a "%d" of a message takes.
int messageInt(std::uint64_t size) {
    // Limits the size before the cast, so a huge one is reported as the largest int and not as a
    // negative number.
    return static_cast<int>(std::min<std::uint64_t>(size, std::numeric_limits<int>::max()));
}

} // namespace

zv_matrix::zv_matrix(const std::vector<std::vector<double>>& columns) : columns_(columns) {}

zv_matrix::zv_matrix(std::uint64_t i, std::uint64_t j, double value)
    : columns_(i, std::vector<double>(j, value)) {}

// Throws std::out_of_range when the column or the row does not exist.
double zv_matrix::getCR(std::uint64_t column, std::uint64_t row) const {
    return columns_.at(column).at(row);
}

void zv_matrix::setCR(std::uint64_t column, std::uint64_t row, double value) {
    columns_.at(column).at(row) = value;
}

// Column lengths are compared one by one, so matrices with uneven columns are handled. A matrix
// that holds a NaN is not equal even to itself.
bool zv_matrix::operator==(const zv_matrix& other) const {
    // std::vector's own == would do, but it is spelt out so that NaN is plainly unequal.
    if (columns_.size() != other.columns_.size())
        return false;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const auto& mine = columns_[c];
        const auto& theirs = other.columns_[c];
        if (mine.size() != theirs.size())
            return false;
        for (std::size_t r = 0; r < mine.size(); ++r) {
            if (!(mine[r] == theirs[r]))
                return false;
        }
    }
    return true;
}

// A matrix without elements counts as zero, and so does one holding -0.0; a NaN makes the answer
// false.
bool zv_matrix::isZero() const {
    return std::all_of(columns_.begin(), columns_.end(), [](const std::vector<double>& column) {
        return std::all_of(column.begin(), column.end(), [](double x) { return x == 0.0; });
    });
}

void zv_matrix::resize(std::uint64_t i, std::uint64_t j, double value) {
    // The first resize gives only the added columns their values; the loop then fits the columns
    // that were there. Existing elements keep theirs: a single 5 resized to 2 by 2 with value 0
    // gives the columns {5, 0} and {0, 0}.
    columns_.resize(i, std::vector<double>(j, value));
    for (auto& column : columns_)
        column.resize(j, value);
}

void zv_matrix::transpose() {
    const std::uint64_t rows = sizej();
    // When sizej() is 0 the result has no columns, so the former column count is lost and a second
    // transpose does not restore it.
    std::vector<std::vector<double>> swapped(rows, std::vector<double>(columns_.size()));
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        for (std::uint64_t r = 0; r < rows; ++r)
            swapped[r][c] = columns_[c][r];
    }
    columns_ = std::move(swapped);
}

// Sums the row's elements times those of `v`. The length of `v` sets how many columns are used: a
// longer `v` than there are columns throws, a shorter one uses the first columns only.
double zv_matrix::multiplyByRow(const std::vector<double>& v, std::uint64_t row) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k)
        sum += columns_.at(k).at(row) * v[k];
    return sum;
}

zv_matrix zv_matrix::operator*(const zv_matrix& other) const {
    // The left matrix needs as many columns as the right has rows; otherwise the result is an
    // empty matrix, not an error. For example, columns {1, 2} and {3, 4} times the column {5, 6}
    // give {23, 34}.
    if (sizei() != other.sizej())
        return {};
    const std::uint64_t rows = sizej();
    zv_matrix product(other.sizei(), rows, 0.0);
    for (std::size_t c = 0; c < other.columns_.size(); ++c) {
        for (std::uint64_t r = 0; r < rows; ++r)
            product.columns_[c][r] = multiplyByRow(other.columns_[c], r);
    }
    return product;
}

zv_matrix zv_matrix::rowMatrix(const std::vector<double>& v) {
    zv_matrix row;
    row.columns_.reserve(v.size());
    for (const double x : v)
        row.columns_.push_back({x});
    return row;
}

zv_matrix zv_matrix::columnMatrix(const std::vector<double>& v) {
    return zv_matrix(std::vector<std::vector<double>>{v});
}

zv_matrix zv_matrix::diagonalMatrix(std::uint64_t n, double value) {
    zv_matrix diagonal(n, n, 0.0);
    for (std::uint64_t k = 0; k < n; ++k)
        diagonal.columns_[k][k] = value;
    return diagonal;
}

zv_matrix zv_matrix::identityMatrix(std::uint64_t n) {
    return diagonalMatrix(n, 1.0);
}

// Writes `v` downwards from `startRow` and drops what passes the bottom: {7, 8, 9} from row 2 of 4
// sets rows 2 and 3 only. A missing column throws.
void zv_matrix::setColumnDown(std::uint64_t startRow, std::uint64_t column,
                              const std::vector<double>& v) {
    auto& target = columns_.at(column);
    const std::uint64_t rows = sizej();
    for (std::size_t k = 0; k < v.size() && startRow + k < rows && startRow + k < target.size();
         ++k)
        target[startRow + k] = v[k];
}

void zv_matrix::setColumnUp(std::uint64_t startRow, std::uint64_t column,
                            const std::vector<double>& v) {
    auto& target = columns_.at(column);
    // The last element of `v` lands on `startRow` and earlier ones go above it: {1, 2, 3} at row 1
    // puts 3 in row 1 and 2 in row 0, and drops the 1. The bound on `k` keeps the unsigned row
    // from wrapping below 0.
    for (std::size_t k = 0; k < v.size() && k <= startRow; ++k) {
        const std::uint64_t row = startRow - k;
        // Rows below the bottom are skipped without ending the loop, so the elements further up
        // are still written.
        if (row < target.size())
            target[row] = v[v.size() - 1 - k];
    }
}

void zv_matrix::logContents(zv_errs& errors, const char* title) const {
    // Tested first so that the table is not built when nobody will see it.
    if (!errors.willMessageBeLogged(zv_log::LOGMSG_MATRIX_OUTPUT_VALS))
        return;
    std::string text;
    for (std::uint64_t c = 0; c < sizei(); ++c)
        appendRightAligned(text, c, kColumnLabelWidth);
    text += '\n';
    const std::uint64_t rows = sizej();
    for (std::uint64_t r = 0; r < rows; ++r) {
        appendRightAligned(text, r, kRowLabelWidth);
        text += ' ';
        for (const auto& column : columns_) {
            text += kestrix_internal::formatScientific(column[r], kDecimals);
            text += kElementGap;
        }
        text += '\n';
    }
    errors.logMessage(zv_log::LOGMSG_MATRIX_OUTPUT_VALS, __FILE__, __LINE__, title ? title : "",
                      messageInt(rows), messageInt(sizei()), text);
}

} // namespace zentavo
