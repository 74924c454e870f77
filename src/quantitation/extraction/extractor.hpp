#pragma once

// What the reporter and the multiplex extractors share: the contract of an extractor, the peak
// list of a query and the LU factorisation of a square correction matrix.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zentavo {
class zv_inputquery;
class zv_peptide;
class zv_quant_method;
} // namespace zentavo

namespace kestrix_internal {

/// A matrix of n rows of n doubles.
using SquareMatrix = std::vector<std::vector<double>>;
/// The row interchanges of an LU factorisation, one entry a row.
using PivotList = std::vector<std::uint32_t>;
/// (m/z, intensity) pairs.
using PeakList = std::vector<std::pair<double, double>>;

/// n×n with `diagonal` on the diagonal and 0 elsewhere.
SquareMatrix diagonalMatrix(std::size_t n, double diagonal);

/// Overwrites `a` with its LU factors, rows interchanged in place and recorded in `pivots` (sized
/// to n). False for a matrix with a row of zeros, which is then left half done. A zero pivot is
/// replaced by 1e-40, so that a nearly singular matrix still gives an answer.
bool decomposeLU(SquareMatrix& a, PivotList& pivots);

/// Solves a · x = b for the factors of `decomposeLU`; `b` becomes x.
void solveLU(const SquareMatrix& a, const PivotList& pivots, std::vector<double>& b);

/// Marks as unmeasured (not-a-number in both lists) every component whose corrected value depends
/// on the raw value of a component that `unreadable` flags: those whose entry in the column of the
/// inverse of a (from its factors) is not zero. The others were solved without those raw values
/// and keep their values.
void markDependentsUnmeasured(const SquareMatrix& a, const PivotList& pivots,
                              const std::vector<bool>& unreadable, std::vector<double>& corrected,
                              std::vector<double>& raw);

/// Marks as unmeasured every component whose corrected or raw value is not finite. True when one
/// is marked, by this call or before.
bool markNonFiniteUnmeasured(std::vector<double>& corrected, std::vector<double>& raw);

/// The fragment peaks of a query's three lists, by ascending m/z and then intensity, into `peaks`
/// (whose capacity is kept). Only peaks from `low` to `high` are kept, both included.
void collectPeaks(const zentavo::zv_inputquery& query, double low, double high, PeakList& peaks);

/// Turns the fragment spectrum of a match into one intensity per component of a quantitation
/// method, in the method's order.
///
/// A constructor checks the method against the search and either readies the extractor or leaves
/// it in the error state, with the reason in `errorText()`; an extractor never changes state
/// afterwards. `extract` then serves any number of matches of that search.
class zv_quant_extractor {
public:
    /// What `extract` answers.
    enum Status : int {
        kIntensities = 0,
        kNoComponentMatches = 1,  ///< the match carries no component's labels
        kManyComponentsMatch = 2, ///< it carries those of more than one
        kTooFewIonPairs = 16,     ///< too few fragment groups were intense enough
        kUnavailable = 0xF000,    ///< the extractor is in the error state
    };

    zv_quant_extractor(const zv_quant_extractor&) = delete;
    zv_quant_extractor& operator=(const zv_quant_extractor&) = delete;
    virtual ~zv_quant_extractor() = default;

    /// Empties both lists, then measures. Only the reporter extractor accepts a null `match`. On
    /// `kIntensities` each holds one value a component; otherwise both are empty. A component that
    /// a peak whose intensity is not finite reaches, or whose intensities add up beyond the largest
    /// double, is not-a-number in both lists: it has no intensity. Every other value is finite.
    /// `reason`, which may be null, receives the reason for `kUnavailable`, `kNoComponentMatches`
    /// and `kManyComponentsMatch`, and is otherwise left.
    virtual int extract(const zentavo::zv_inputquery& query, const zentavo::zv_peptide* match,
                        std::vector<double>& corrected, std::vector<double>& raw,
                        std::string* reason) = 0;

    bool hasError() const { return error_; }
    const std::string& errorText() const { return errorText_; }
    int componentCount() const { return componentCount_; }

protected:
    explicit zv_quant_extractor(const zentavo::zv_quant_method& method);

    /// Records why construction failed; the extractor stays failed.
    void setError(std::string text);
    /// The error state's answer, with both lists already emptied.
    int unavailable(std::string* reason) const;

    /// The dimension of every vector and matrix: the component count, or 0 if that is negative.
    std::size_t size() const { return size_; }

private:
    bool error_ = false;
    std::string errorText_;
    int componentCount_ = 0;
    std::size_t size_ = 0;
};

} // namespace kestrix_internal
