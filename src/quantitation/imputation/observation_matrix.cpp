#include "quantitation/imputation/observation_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrix_internal {

ObservationMatrix rectangular(ObservationMatrix matrix) {
    const std::size_t width = columnCount(matrix);
    for (auto& row : matrix)
        row.resize(width);
    return matrix;
}

std::vector<double> knownValues(const ObservationRow& row) {
    std::vector<double> values;
    for (const auto& cell : row) {
        if (!cell.isMissing())
            values.push_back(cell.getVal());
    }
    return values;
}

MissingPattern missingPattern(const ObservationRow& row) {
    MissingPattern columns;
    for (std::size_t j = 0; j < row.size(); ++j) {
        if (row[j].isMissing())
            columns.push_back(static_cast<int>(j));
    }
    return columns;
}

std::vector<MissingPattern> distinctPatterns(std::vector<MissingPattern> patterns) {
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    return patterns;
}

std::vector<double> cellValues(const ObservationRow& row) {
    std::vector<double> values;
    values.reserve(row.size());
    for (const auto& cell : row)
        values.push_back(cell.getVal());
    return values;
}

DoubleMatrix cellValues(const ObservationMatrix& matrix) {
    DoubleMatrix values;
    values.reserve(matrix.size());
    for (const auto& row : matrix)
        values.push_back(cellValues(row));
    return values;
}

namespace {

/// Fewer values than 2^kSumHeadroom, each at most the largest double, add up to a finite sum once
/// divided by this power of two. Only values too small to count beside such a sum lose bits.
constexpr int kSumHeadroom = 64;

/// The mean of a column whose sum overflows: infinite only if a value is, not a number if values
/// of both signs are infinite.
double meanOfLargeValues(const ObservationMatrix& matrix, std::size_t column) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& row : matrix) {
        if (column < row.size() && !row[column].isMissing()) {
            sum += std::ldexp(row[column].getVal(), -kSumHeadroom);
            ++count;
        }
    }
    return std::ldexp(sum / static_cast<double>(count), kSumHeadroom);
}

} // namespace

std::vector<double> columnMeans(const ObservationMatrix& matrix) {
    const std::size_t width = columnCount(matrix);
    std::vector<double> sums(width, 0.0);
    std::vector<std::size_t> counts(width, 0);
    for (const auto& row : matrix) {
        for (std::size_t j = 0; j < width && j < row.size(); ++j) {
            if (!row[j].isMissing()) {
                sums[j] += row[j].getVal();
                ++counts[j];
            }
        }
    }
    std::vector<double> means(width);
    for (std::size_t j = 0; j < width; ++j) {
        if (counts[j] == 0)
            means[j] = std::numeric_limits<double>::quiet_NaN();
        else if (std::isinf(sums[j]))
            means[j] = meanOfLargeValues(matrix, j);
        else
            means[j] = sums[j] / static_cast<double>(counts[j]);
    }
    return means;
}

} // namespace kestrix_internal
