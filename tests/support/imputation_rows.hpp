#pragma once

// Matrices with missing cells, written as rows of numbers with `gap` where a value is missing.

#include "kestrix/quantitation/imputation_methods.hpp"

#include <initializer_list>
#include <optional>
#include <vector>

namespace kestrix_test {

using Cell = zentavo::zv_imputation_missing_val;
using Matrix = std::vector<std::vector<Cell>>;
using Doubles = std::vector<std::vector<double>>;

inline constexpr std::nullopt_t gap = std::nullopt;

/// A row from values, with `gap` for a missing cell.
inline std::vector<Cell> row(std::initializer_list<std::optional<double>> values) {
    std::vector<Cell> cells;
    for (const auto& value : values)
        cells.push_back(value ? Cell(false, *value) : Cell());
    return cells;
}

} // namespace kestrix_test
