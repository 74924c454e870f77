// The table look-ups of zv_quant_stats.

#include "kestrix/statistics/quant_stats.hpp"

#include "statistics/critical_value_tables.hpp"

#include <algorithm>
#include <cmath>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr unsigned int kStudentsInfinity = 101;
constexpr unsigned int kLargestDf = 100;
constexpr unsigned int kLargestNumeratorDf = 20;
constexpr int kNormalRows = 41;
constexpr int kNormalColumns = 10;
constexpr double kLargestNormalZ = 4.09;

double roundTo(double value, double scale) {
    // Halves go up: 1.2345 at a scale of 100 becomes floor(123.95) / 100 = 1.23, and 2.5 at a
    // scale of 1 becomes 3.
    return std::floor(value * scale + 0.5) / scale;
}

/// The normal table's cell `index` counted row by row, which is its z in hundredths.
double normalCell(int index) {
    // Index 123 is row 12, column 3, so z = 1.23.
    return kNormalArea[index / kNormalColumns][index % kNormalColumns];
}

} // namespace

double zv_quant_stats::studentsCriticalValue(unsigned int df, double alpha) {
    // More than 100 degrees of freedom read the row for infinity. An alpha of 0.03 reads the
    // column for 0.05.
    return kStudentsT[std::min(df, kStudentsInfinity)][levelColumn(kStudentsLevels, alpha)];
}

double zv_quant_stats::chisqLowerCriticalValue(unsigned int df, double alpha) {
    // This table has no row for infinity, so larger degrees of freedom read the row for 100.
    return kChiSquareLower[std::min(df, kLargestDf)][levelColumn(kChiSquareLevels, alpha)];
}

double zv_quant_stats::chisqUpperCriticalValue(unsigned int df, double alpha) {
    return kChiSquareUpper[std::min(df, kLargestDf)][levelColumn(kChiSquareLevels, alpha)];
}

double zv_quant_stats::snedecorsCriticalValue(unsigned int df1, unsigned int df2, double alpha) {
    // The denominator `df2` comes before the numerator `df1` in the table, the reverse of the
    // parameters.
    return kSnedecorF[levelColumn(kSnedecorLevels, alpha)][std::min(df2, kLargestDf)]
                     [std::min(df1, kLargestNumeratorDf)];
}

double zv_quant_stats::normalCumulativeProbability(double z) {
    const double x = std::abs(z);
    // Written as a negation so that NaN ends here too, before it could become an index.
    if (!(x <= kLargestNormalZ))
        return 0.5;
    const double hundredths = 100 * x;
    // For z = 1.234 the cell is 123, and the result lies 0.4 of the way to cell 124. The last cell
    // has no successor and is returned as it is.
    const int cell =
        std::min(static_cast<int>(std::floor(hundredths)), kNormalRows * kNormalColumns - 1);
    const double here = normalCell(cell);
    if (cell == kNormalRows * kNormalColumns - 1)
        return here;
    const double next = normalCell(cell + 1);
    return roundTo(here + (next - here) * (hundredths - cell), 1e6);
}

double zv_quant_stats::normalCriticalValue(double p) {
    // A `p` below 0.5 counts as 0.5.
    const double q = std::clamp(p, 0.5, 1.0) - 0.5;
    for (int cell = 1; cell < kNormalRows * kNormalColumns; ++cell) {
        const double above = normalCell(cell);
        if (above > q) {
            const double below = normalCell(cell - 1);
            // Interpolates back from the first cell above `q`. If `q` is halfway between cells 164
            // and 165, z is 1.65 - 0.005 = 1.645.
            const double z = cell / 100.0 - 0.01 * (above - q) / (above - below);
            return roundTo(z, 1e3);
        }
    }
    return kLargestNormalZ;
}

} // namespace zentavo
