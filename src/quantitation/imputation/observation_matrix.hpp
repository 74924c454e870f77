#pragma once

// What the imputation methods share about observation matrices: rows of cells that are known or
// missing, every row as wide as the first.

#include "kestrix/quantitation/imputation_methods.hpp"

#include <cstddef>
#include <vector>

namespace kestrix_internal {

using ObservationRow = std::vector<zentavo::zv_imputation_missing_val>;
using ObservationMatrix = std::vector<ObservationRow>;
using DoubleMatrix = std::vector<std::vector<double>>;
/// The columns of a row's missing cells, ascending.
using MissingPattern = std::vector<int>;

/// The number of columns: that of the first row, 0 without rows.
inline std::size_t columnCount(const ObservationMatrix& matrix) {
    return matrix.empty() ? 0 : matrix.front().size();
}

/// Every row cut or filled up with missing cells to the width of the first, as the model-based
/// methods need it.
ObservationMatrix rectangular(ObservationMatrix matrix);

std::vector<double> knownValues(const ObservationRow& row);
MissingPattern missingPattern(const ObservationRow& row);

/// Equal lists once each, ordered element by element, a prefix before what it begins.
std::vector<MissingPattern> distinctPatterns(std::vector<MissingPattern> patterns);

/// Every cell's value, missing or not.
std::vector<double> cellValues(const ObservationRow& row);
DoubleMatrix cellValues(const ObservationMatrix& matrix);

/// The mean of each column's known values over the first row's columns; NaN where none is known.
std::vector<double> columnMeans(const ObservationMatrix& matrix);

/// The matrix as doubles with each missing cell (i, j) replaced by `fill(j)`.
template <typename Fill>
DoubleMatrix fillMissing(const ObservationMatrix& matrix, Fill fill) {
    const std::size_t width = columnCount(matrix);
    DoubleMatrix result = cellValues(matrix);
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        for (std::size_t j = 0; j < width && j < matrix[i].size(); ++j) {
            if (matrix[i][j].isMissing())
                result[i][j] = fill(j);
        }
    }
    return result;
}

} // namespace kestrix_internal
