#pragma once

#include "kestrix/ms1/time_align.hpp"
#include "platform/numbers.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kestrix_internal {

/// A count or index as a 32-bit message argument or record field; a larger one gives the greatest.
template <std::integral Integer>
std::int32_t toInt32(Integer value) {
    using Limits = std::numeric_limits<std::int32_t>;
    if (std::cmp_greater(value, Limits::max()))
        return Limits::max();
    if (std::cmp_less(value, Limits::min()))
        return Limits::min();
    return static_cast<std::int32_t>(value);
}

/// Rounded to the nearest integer, halves away from zero, and held to the 32-bit range.
inline std::int32_t roundedToInt32(double value) {
    return saturatingCast<std::int32_t>(std::round(value));
}

/// The rows a fraction's limits give each of its raw files, and the grid points of each row.
/// Limits that span no bin or no grid point give none.
struct TableShape {
    std::size_t bins = 0;
    std::size_t gridPoints = 0;
};

inline TableShape shapeOf(const zentavo::zv_ms1quant_time_align_limits& limits) {
    const std::int64_t bins =
        std::int64_t{limits.getCombinedMaxBinNum()} - limits.getCombinedMinBinNum() + 1;
    const std::int64_t gridPoints = std::int64_t{limits.getCombinedMaxRT()} + 1;
    if (bins < 1 || gridPoints < 1)
        return {};
    return {static_cast<std::size_t>(bins), static_cast<std::size_t>(gridPoints)};
}

/// The most raw files, rows (raw files times bins) and shift-table cells of all raw files
/// together that a stored alignment may declare. Far above any experiment, they keep a damaged
/// file from taking all memory, or all afternoon: each row is a record to look up.
inline constexpr std::int32_t kMaxStoredRawFiles = 1 << 16;
inline constexpr std::uint64_t kMaxStoredTableRows = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kMaxStoredTableCells = std::uint64_t{1} << 26;

/// Whether what a stored alignment declares can be loaded: a positive bin size, a sane number of
/// raw files and limits of every fraction that give tables of a bounded size. A fault is recorded
/// on the alignment's list.
bool canLoadShape(const zentavo::zv_ms1quant_time_align_body& body);

/// What `allocateArrays` does: shapes the tables by the fractions and their limits, and clears the
/// feature widths. Without `fillRows` the rows are left empty, for a reader whose records give
/// each row its values, so that limits that claim long rows take no memory for them.
void shapeTables(zentavo::zv_ms1quant_time_align_body& body, bool fillRows);

/// Whether a stored bin size and number of raw files can be right; a fault is recorded.
bool canLoadParameters(const zentavo::zv_ms1quant_time_align_body& body);

} // namespace kestrix_internal
