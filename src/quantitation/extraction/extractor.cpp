/*
 * Solves small linear systems by LU decomposition, replaces values that cannot be determined with
 * NaN, and gathers a query's peaks within a range. decomposeLU must succeed first; its matrix and
 * pivots then go together, unchanged, to solveLU and markDependentsUnmeasured. The extractor class
 * holds the component count and the last error text.
 */
#include "quantitation/extraction/extractor.hpp"

#include "kestrix/quant_config/method.hpp"
#include "kestrix/results/input_query.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kestrix_internal {

namespace {

constexpr int kPeakLists = 3;
/// Stands in for a zero pivot.
constexpr double kTinyPivot = 1e-40;
// NaN is unequal even to itself, so it has to be detected with std::isnan or std::isfinite.
constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();

} // namespace

SquareMatrix diagonalMatrix(std::size_t n, double diagonal) {
    SquareMatrix matrix(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        matrix[i][i] = diagonal;
    return matrix;
}

bool decomposeLU(SquareMatrix& a, PivotList& pivots) {
    const std::size_t n = a.size();
    pivots.assign(n, 0);
    std::vector<double> scale(n);
    for (std::size_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (const double value : a[i])
            big = std::max(big, std::fabs(value));
        // A row of zeros has no scale and makes the matrix singular; `a` is still unchanged at
        // this point.
        if (big == 0.0)
            return false;
        scale[i] = 1.0 / big;
    }
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivotRow = k;
        double best = 0.0;
        for (std::size_t i = k; i < n; ++i) {
            // Pivots are weighed relative to the largest entry of their row. With rows (2, 100)
            // and (1, 1) the weights are 0.02 and 1, so the second row is chosen although 1 is
            // less than 2.
            if (const double weighed = scale[i] * std::fabs(a[i][k]); weighed > best) {
                best = weighed;
                pivotRow = i;
            }
        }
        if (pivotRow != k) {
            std::swap(a[pivotRow], a[k]);
            // One direction is enough, as scale[k] is not read again after step k.
            scale[pivotRow] = scale[k];
        }
        // Records the swap made at step k, not a finished permutation, so solveLU has to replay
        // the swaps in order.
        pivots[k] = static_cast<std::uint32_t>(pivotRow);
        if (a[k][k] == 0.0)
            a[k][k] = kTinyPivot;
        for (std::size_t i = k + 1; i < n; ++i) {
            // The factor stays in the lower triangle, where solveLU reads it; the diagonal of 1 is
            // implied.
            const double factor = a[i][k] /= a[k][k];
            for (std::size_t j = k + 1; j < n; ++j)
                a[i][j] -= factor * a[k][j];
        }
    }
    return true;
}

void solveLU(const SquareMatrix& a, const PivotList& pivots, std::vector<double>& b) {
    const std::size_t n = a.size();
    // The first row whose right-hand side is not zero: the rows above it add nothing.
    std::optional<std::size_t> firstNonZero;
    for (std::size_t i = 0; i < n; ++i) {
        double sum = b[pivots[i]];
        b[pivots[i]] = b[i];
        if (firstNonZero) {
            for (std::size_t j = *firstNonZero; j < i; ++j)
                sum -= a[i][j] * b[j];
        } else if (sum != 0.0 || std::isnan(sum)) {
            // NaN counts as non-zero here, so it spreads into the later rows.
            firstNonZero = i;
        }
        b[i] = sum;
    }
    // Back substitution from the last row up; testing before decrementing keeps the unsigned index
    // from wrapping.
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t j = i + 1; j < n; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

void markDependentsUnmeasured(const SquareMatrix& a, const PivotList& pivots,
                              const std::vector<bool>& unreadable, std::vector<double>& corrected,
                              std::vector<double>& raw) {
    const std::size_t n = a.size();
    std::vector<double> column;
    for (std::size_t c = 0; c < n && c < unreadable.size(); ++c) {
        if (!unreadable[c])
            continue;
        // Solving for a unit vector gives column c of the inverse, whose non-zero entries show
        // which results depend on input c. For a diagonal matrix that is c alone.
        column.assign(n, 0.0);
        column[c] = 1.0;
        solveLU(a, pivots, column);
        for (std::size_t j = 0; j < n && j < corrected.size() && j < raw.size(); ++j) {
            if (column[j] != 0.0)
                corrected[j] = raw[j] = kUnmeasured;
        }
    }
}

bool markNonFiniteUnmeasured(std::vector<double>& corrected, std::vector<double>& raw) {
    bool marked = false;
    for (std::size_t c = 0; c < corrected.size() && c < raw.size(); ++c) {
        // Both values are marked if either is not finite, so the pair stays consistent.
        if (!std::isfinite(corrected[c]) || !std::isfinite(raw[c])) {
            corrected[c] = raw[c] = kUnmeasured;
            marked = true;
        }
    }
    return marked;
}

void collectPeaks(const zentavo::zv_inputquery& query, double low, double high, PeakList& peaks) {
    peaks.clear();
    for (int list = 1; list <= kPeakLists; ++list) {
        if (query.getNumberOfPeaks(list) <= 0)
            continue;
        for (const auto& peak : query.getPeakList(list)) {
            // Both bounds are inclusive.
            if (peak.first >= low && peak.first <= high)
                peaks.push_back(peak);
        }
    }
    std::ranges::sort(peaks);
}

// A negative component count gives size 0 instead of wrapping to a huge unsigned value. size_
// reads componentCount_, which must therefore be declared before it.
zv_quant_extractor::zv_quant_extractor(const zentavo::zv_quant_method& method)
    : componentCount_(method.getNumberOfComponents()),
      size_(static_cast<std::size_t>(std::max(componentCount_, 0))) {}

void zv_quant_extractor::setError(std::string text) {
    error_ = true;
    errorText_ = std::move(text);
}

// Lets a caller return the code and pass on the stored error text in one step; `reason` may be
// null.
int zv_quant_extractor::unavailable(std::string* reason) const {
    if (reason != nullptr)
        *reason = errorText_;
    return kUnavailable;
}

} // namespace kestrix_internal
