#pragma once

// The steps of MissForest imputation that need no forest.

#include "quantitation/imputation/observation_matrix.hpp"

#include <cstdint>
#include <vector>

namespace kestrix_internal {

/// The rows that miss each column, ascending, one list a column of the first row.
std::vector<std::vector<std::int32_t>> missingRowsByColumn(const ObservationMatrix& matrix);

/// The columns from the fewest missing rows to the most; equal counts keep column order.
std::vector<std::size_t> columnsByMissingCount(const std::vector<std::int32_t>& missingCounts);

/// The sum of (new - old)² over the sum of new², over every cell of `newMatrix`.
double relativeChange(const DoubleMatrix& newMatrix, const DoubleMatrix& oldMatrix);

/// Whether to sweep again: after the first change, or while the last change is below the one
/// before. A change that is not a number is no fall.
bool changeKeepsFalling(const std::vector<double>& changes);

} // namespace kestrix_internal
