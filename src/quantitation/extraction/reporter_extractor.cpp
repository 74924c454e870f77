/*
 * Measures reporter ions: it sums the peaks near each component's reporter m/z and undoes the
 * overlap between the reporters by solving a linear system. The constructor does the work that is
 * the same for all queries, reading the m/z values first because the correction matrix, the
 * tolerance and the peak window are all derived from them. The matrix is factored once there, and
 * `extract` solves with those factors for each query. A step that fails sets an error and ends
 * construction, after which `extract` only reports that quantitation is unavailable.
 */
#include "quantitation/extraction/reporter_extractor.hpp"

#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "platform/value_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// A correction moves signal to each reporter within this many daltons of its target.
constexpr double kCaptureHalfWidth = 0.1;
/// How far a component's own corrections may miss 100% between them.
constexpr double kSumSlack = 0.001;
// Written in lower case because the method's type is lowered before the comparison.
constexpr std::string_view kCorrectionType = "ab certificate";

/// Per million, per cent, milli-mass units or daltons, into daltons about `mass`.
double toDaltons(double tolerance, const std::string& unit, double mass) {
    // Units are expected in lower case, and one that is not listed here is read as daltons. 20 ppm
    // about a mass of 115.6 gives 0.002312.
    if (unit == "mmu")
        return tolerance / 1000;
    if (unit == "%")
        return mass * tolerance / 100;
    if (unit == "ppm")
        return mass * tolerance / 1000000;
    return tolerance;
}

} // namespace

zv_quant_reporter_extractor::zv_quant_reporter_extractor(const zv_vorlexresfilebase& resfile,
                                                         const zv_quant_method& method)
    : zv_quant_extractor(method), reporterMz_(size(), 0.0) {
    if (!method.haveProtocol() || method.getProtocol() == nullptr) {
        setError("Quantitation method has no protocol element");
        return;
    }
    if (method.getProtocol()->getReporter() == nullptr) {
        setError("Quantitation method protocol is not Reporter");
        return;
    }
    if (componentCount() < 2) {
        setError("At least two components are required for Reporter quantitation");
        return;
    }
    const bool monoisotopic = toLower(resfile.params().getMASS()) == "monoisotopic";
    if (!readReporterMz(method, monoisotopic))
        return;
    // Starts from all zeros, not the identity: `fillCorrectionMatrix` sets each diagonal entry
    // itself, either from a correction with shift 0 or from what the others leave.
    correction_ = diagonalMatrix(size(), 0.0);
    pivots_.assign(size(), 0);
    if (!fillCorrectionMatrix(method)) {
        correction_.clear();
        pivots_.clear();
        return;
    }
    if (!readTolerance(resfile, method))
        return;
    // Wide enough for the tolerance around the outermost reporters, so no peak that `extract`
    // could count is left out of the gathering.
    windowLow_ = smallestMz_ - tolerance_;
    windowHigh_ = largestMz_ + tolerance_;
}

bool zv_quant_reporter_extractor::readReporterMz(const zv_quant_method& method, bool monoisotopic) {
    // The extremes start reversed, so the first reporter read replaces both.
    smallestMz_ = std::numeric_limits<double>::max();
    largestMz_ = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < size(); ++i) {
        const zv_quant_component& component = *method.getComponentByNumber(static_cast<int>(i));
        const std::string name = component.getName();
        if (!component.haveMoverz() || component.getMoverz() == nullptr) {
            setError(concat("Reporter ion m/z component '", name, "' is missing"));
            return false;
        }
        const std::string text = monoisotopic ? component.getMoverz()->getMonoisotopic()
                                              : component.getMoverz()->getAverage();
        double mz = 0.0;
        if (!strToDoubleChecked(text, mz, 0.0)) {
            setError(
                concat("Reporter ion m/z in component '", name, "' is not a number (", text, ")"));
            return false;
        }
        if (mz <= 0.0) {
            setError(concat("Reporter ion m/z values must be positive (component '", name,
                            "' m/z is ", text, ")"));
            return false;
        }
        reporterMz_[i] = mz;
        smallestMz_ = std::min(smallestMz_, mz);
        largestMz_ = std::max(largestMz_, mz);
    }
    return true;
}

// Entry [k][i] is the share of component i's signal that is measured at reporter k, so each
// component fills one column.
bool zv_quant_reporter_extractor::fillCorrectionMatrix(const zv_quant_method& method) {
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        const zv_quant_component& component = *method.getComponentByNumber(static_cast<int>(i));
        const std::string mzText = formatGeneral(reporterMz_[i]);
        double sum = 0.0;
        bool ownChannel = false;
        for (int number = 0; number < component.getNumberOfCorrections(); ++number) {
            const zv_quant_correction& correction = *component.getCorrection(number);
            if (!correction.haveType()) {
                setError(concat("Unsupported correction type for Reporter ion m/z ", mzText,
                                ": correction has no type"));
                return false;
            }
            if (toLower(correction.getType()) != kCorrectionType) {
                setError(concat("Unsupported correction type ", correction.getType(),
                                " for Reporter ion m/z ", mzText));
                return false;
            }
            // A share that is not a number counts as none, as it always has.
            double share = 0.0;
            strToDoubleChecked(correction.getContent(), share, 0.0);
            // Shares are given in per cent: 5.9 becomes 0.059.
            share /= 100;
            sum += share;
            if (correction.getShift() == 0)
                ownChannel = true;
            const double target = reporterMz_[i] + correction.getShift();
            // For a reporter at 114.1, a shift of 1 aims at 115.1 and fills the row of a reporter
            // lying there. If none is near, the share enters no row but still counts in `sum`, as
            // signal lost from the component's own channel.
            for (std::size_t k = 0; k < n; ++k) {
                if (target >= reporterMz_[k] - kCaptureHalfWidth &&
                    target <= reporterMz_[k] + kCaptureHalfWidth)
                    correction_[k][i] = share;
            }
        }
        if (!ownChannel) {
            // With no share given for the component's own channel, it gets the remainder: shares
            // of 0.02 and 0.06 elsewhere leave 0.92 on the diagonal.
            correction_[i][i] = 1.0 - sum;
        } else if (sum < 1.0 - kSumSlack || sum > 1.0 + kSumSlack) {
            setError(
                concat("Correction factors for Reporter ion m/z ", mzText, " do not sum to 100%"));
            return false;
        }
    }
    // From here on `correction_` holds the factors and no longer the shares, as `solveLU` needs
    // them together with `pivots_`.
    if (!decomposeLU(correction_, pivots_)) {
        setError("Isotope correction factor matrix is singular and cannot be used");
        return false;
    }
    return true;
}

bool zv_quant_reporter_extractor::readTolerance(const zv_vorlexresfilebase& resfile,
                                                const zv_quant_method& method) {
    double tolerance = resfile.params().getITOL();
    std::string unit = toLower(resfile.params().getITOLU());
    const zv_quant_reporter& reporter = *method.getProtocol()->getReporter();
    // The method may override the search's tolerance and its unit separately, so a value given
    // without a unit is read in the search's unit.
    if (reporter.haveReporterTol()) {
        const std::string text = reporter.getReporterTol();
        if (!strToDoubleChecked(text, tolerance, tolerance)) {
            setError(concat("Reporter tolerance is not a number (", text, ")"));
            return false;
        }
    }
    if (reporter.haveReporterTolUnit())
        unit = toLower(reporter.getReporterTolUnit());
    // A relative tolerance is converted once, about the middle of the reporter range, so all
    // reporters share the same width.
    tolerance_ = toDaltons(tolerance, unit, (smallestMz_ + largestMz_) / 2);
    return true;
}

int zv_quant_reporter_extractor::extract(const zv_inputquery& query, const zv_peptide*,
                                         std::vector<double>& corrected, std::vector<double>& raw,
                                         std::string* reason) {
    corrected.clear();
    raw.clear();
    if (hasError())
        return unavailable(reason);
    // Only the peaks near the reporters matter, and they are few: gathered first, sorted then.
    thread_local PeakList peaks;
    collectPeaks(query, windowLow_, windowHigh_, peaks);
    raw.assign(size(), 0.0);
    // A peak whose intensity is not finite is left out of the sums, and every component that the
    // correction would carry it to is unmeasured.
    thread_local std::vector<bool> unreadable;
    // The buffer outlives the call, so the flags of the previous query have to be overwritten.
    unreadable.assign(size(), false);
    bool anyUnreadable = false;
    for (const auto& [mz, intensity] : peaks) {
        for (std::size_t c = 0; c < size(); ++c) {
            // Both ends are included, and there is no stop at the first hit: a peak within reach
            // of two reporters is added to both.
            if (reporterMz_[c] < mz - tolerance_ || reporterMz_[c] > mz + tolerance_)
                continue;
            if (std::isfinite(intensity)) {
                raw[c] += intensity;
            } else {
                unreadable[c] = true;
                anyUnreadable = true;
            }
        }
    }
    // The solver works in place, so it is given a copy and `raw` keeps the measured sums. Without
    // any peaks, both start from zeros.
    corrected = raw;
    solveLU(correction_, pivots_, corrected);
    if (anyUnreadable)
        markDependentsUnmeasured(correction_, pivots_, unreadable, corrected, raw);
    markNonFiniteUnmeasured(corrected, raw);
    return kIntensities;
}

} // namespace kestrix_internal
