#pragma once

#include <cstdint>
#include <vector>

namespace zentavo {

class zv_errs;

/// A small dense matrix of doubles, stored column by column.
///
/// The first index ("i", counted by `sizei`) is the column, the second ("j", counted by `sizej`)
/// the row; both count from 0. `getCR` and `setCR` take the column first, `getRC` and `setRC` the
/// row first. All columns have the same length, and `sizej` is that of column 0: whoever changes a
/// column through `operator[]` or builds the matrix from columns must keep them alike, for
/// `transpose`, `operator*` and `logContents` are undefined otherwise.
///
/// Copies are independent. A matrix belongs to one thread at a time.
class zv_matrix {
public:
    zv_matrix() = default;
    /// Takes `columns` as the columns, each listed from row 0 down.
    explicit zv_matrix(const std::vector<std::vector<double>>& columns);
    /// `i` columns of `j` rows, every element `value`.
    zv_matrix(std::uint64_t i, std::uint64_t j, double value);

    /// The columns.
    const std::vector<std::vector<double>>& data() const { return columns_; }

    /// Column `i`, unchecked.
    std::vector<double>& operator[](std::uint64_t i) { return columns_[i]; }
    const std::vector<double>& operator[](std::uint64_t i) const { return columns_[i]; }

    /// The element at a column and a row; an index out of range throws `std::out_of_range`.
    double getCR(std::uint64_t column, std::uint64_t row) const;
    void setCR(std::uint64_t column, std::uint64_t row, double value);
    double getRC(std::uint64_t row, std::uint64_t column) const { return getCR(column, row); }
    void setRC(std::uint64_t row, std::uint64_t column, double value) { setCR(column, row, value); }

    /// The number of columns.
    std::uint64_t sizei() const { return columns_.size(); }
    /// The number of rows: the length of column 0, or 0 when there is no column.
    std::uint64_t sizej() const { return columns_.empty() ? 0 : columns_.front().size(); }

    /// Equal shapes and elements that compare equal as doubles, so a matrix holding a NaN equals
    /// nothing, not even itself.
    bool operator==(const zv_matrix& other) const;
    bool operator!=(const zv_matrix& other) const { return !(*this == other); }

    /// Whether every element equals 0.0 (-0.0 does); true when there is none.
    bool isZero() const;

    /// Keeps the first `i` columns and the first `j` rows of each, and fills whatever is new with
    /// `value`. Elements that remain keep their places.
    void resize(std::uint64_t i, std::uint64_t j, double value);

    /// Swaps rows and columns.
    void transpose();

    /// The sum of element (k, `row`) times `v[k]` over the entries of `v`, added from k = 0; 0.0
    /// for an empty `v`. `v` may not be longer than there are columns (`std::out_of_range`).
    double multiplyByRow(const std::vector<double>& v, std::uint64_t row) const;

    /// The product of this matrix and `other`: as many columns as `other` and as many rows as this
    /// one. Empty (no column) when this one's columns do not match `other`'s rows in number.
    zv_matrix operator*(const zv_matrix& other) const;

    /// One row holding `v`.
    static zv_matrix rowMatrix(const std::vector<double>& v);
    /// One column holding `v`.
    static zv_matrix columnMatrix(const std::vector<double>& v);
    /// `n` columns of `n` rows, 0.0 but for `value` on the diagonal.
    static zv_matrix diagonalMatrix(std::uint64_t n, double value);
    static zv_matrix identityMatrix(std::uint64_t n);

    /// Writes `v` into a column from `startRow` downwards; what would fall below the last row is
    /// left out.
    void setColumnDown(std::uint64_t startRow, std::uint64_t column, const std::vector<double>& v);
    /// Writes `v` into a column so that its last entry lands on `startRow` and the earlier ones
    /// above it; what would fall above row 0, or on a row that does not exist, is left out.
    void setColumnUp(std::uint64_t startRow, std::uint64_t column, const std::vector<double>& v);

    /// Logs the elements as a table, with `title`, as debug message `LOGMSG_MATRIX_OUTPUT_VALS`;
    /// nothing is formatted unless `errors` would log it.
    void logContents(zv_errs& errors, const char* title) const;

private:
    std::vector<std::vector<double>> columns_;
};

} // namespace zentavo
