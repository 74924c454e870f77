#pragma once

// The tables of critical values behind zv_quant_stats. make_critical_value_tables, beside this
// file, writes their definitions and says where each value comes from.

#include <array>
#include <cstddef>

namespace kestrix_internal {

// The levels of the tables' columns, in their order. make_critical_value_tables lists them too.
constexpr std::array<double, 6> kStudentsLevels = {0.1, 0.05, 0.025, 0.01, 0.005, 0.001};
constexpr std::array<double, 5> kChiSquareLevels = {0.1, 0.05, 0.025, 0.01, 0.001};
constexpr std::array<double, 3> kSnedecorLevels = {0.1, 0.05, 0.01};
constexpr std::array<double, 7> kOutlierLevels = {0.3, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005};

/// The column of the smallest level that is not below `alpha`; the first column if every level
/// is below it.
template <std::size_t Count>
constexpr std::size_t levelColumn(const std::array<double, Count>& levels, double alpha) {
    for (std::size_t column = Count; column-- > 0;) {
        if (levels[column] >= alpha)
            return column;
    }
    return 0;
}

/// Degrees of freedom 0 to 101 (101 for infinity) by level 0.1, 0.05, 0.025, 0.01, 0.005, 0.001.
using StudentsTable = std::array<std::array<double, 6>, 102>;
/// Degrees of freedom 0 to 100 by level 0.1, 0.05, 0.025, 0.01, 0.001.
using ChiSquareTable = std::array<std::array<double, 5>, 101>;
/// Level 0.1, 0.05, 0.01; denominator degrees of freedom 0 to 100; numerator 0 to 20.
using SnedecorTable = std::array<std::array<std::array<double, 21>, 101>, 3>;
/// Tenths of z (0 to 4.0) by hundredths.
using NormalTable = std::array<std::array<double, 10>, 41>;
/// Sample size 0 to 100 by level 0.3, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005.
using OutlierTable = std::array<std::array<double, 7>, 101>;

extern const StudentsTable kStudentsT;
extern const ChiSquareTable kChiSquareLower;
extern const ChiSquareTable kChiSquareUpper;
extern const SnedecorTable kSnedecorF;
extern const NormalTable kNormalArea;
extern const OutlierTable kDixon;
extern const OutlierTable kGrubbs;

} // namespace kestrix_internal
