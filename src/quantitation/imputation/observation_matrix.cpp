#include "quantitation/imputation/observation_matrix.hpp"

#include <algorithm>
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
        means[j] = counts[j] == 0 ? std::numeric_limits<double>::quiet_NaN()
                                  : sums[j] / static_cast<double>(counts[j]);
    }
    return means;
}

} // namespace kestrix_internal
