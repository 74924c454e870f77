#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/quantitation/imputation_methods.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrix_internal {
class Ms1MatchSource;
} // namespace kestrix_internal

namespace zentavo {

class zv_ms1quantitation;
class zv_ms2quantitation;
class zv_quantitation;
class zv_peptidesummary;
class zv_quant_method;

/// One observation of a peptide for retention-time imputation: when it eluted in one sub-project.
///
/// Sub-projects count from 1. The time is in whatever unit the caller uses; imputation keeps it.
class zv_imputation_peptide_data {
public:
    zv_imputation_peptide_data(double retentionTime, std::int32_t subproject)
        : retentionTime_(retentionTime), subproject_(subproject) {}
    zv_imputation_peptide_data(const zv_imputation_peptide_data&) = default;
    zv_imputation_peptide_data& operator=(const zv_imputation_peptide_data&) = default;
    virtual ~zv_imputation_peptide_data();

    double retentionTime() const { return retentionTime_; }
    std::int32_t subproject() const { return subproject_; }

private:
    double retentionTime_;
    std::int32_t subproject_;
};

/// Fills the gaps in quantitation results: gathers one kind of observation into a matrix with
/// missing cells, has an imputation method complete it, and returns the completed matrix.
///
/// The kind of observation is the variable:
///
/// | variable | a row per | a column per |
/// |---|---|---|
/// | `IMPUTE_PROTEIN_RATIO` | protein: each hit, then its family | report ratio |
/// | `IMPUTE_PEPTIDE_RATIO` | peptide of each protein in turn | report ratio |
/// | `IMPUTE_RETENTION_TIME` | peptide of the caller's list | sub-project, 1 to N |
///
/// Proteins are those of the quantitation's summary in hit order, and report ratios those of its
/// method in the method's order. A missing protein ratio is a missing cell. Of an MS/MS
/// quantitation, a peptide is each assigned peptide of a protein, and its ratio is missing when it
/// is missing, infinite or, unless `setImputeExcludedMs2PeptideRatios(false)`, excluded. Of a
/// precursor (MS1) quantitation, a peptide is each match that counts for the protein's hit, and
/// its ratio is missing when the match's ratio has no data, is infinite or not to be used, or
/// failed a test that the `setImputeMs1Peptide...` flags name (by default only negative ratios).
/// A peptide that belongs to several proteins has a row under each. A protein without any known
/// ratio keeps its row, with the warning `ERR_KTX_IMPUTATION_NO_RATIOS_PROTEIN`; one without
/// peptides adds none, with `ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE`.
///
/// This object refers to the method, and to any quantitation and summary, without owning them;
/// the caller keeps them alive as long as it. A copy refers to the same ones. One thread at a time
/// may use an object and its method; objects that share a method take turns.
///
/// Failures and warnings of the gathering are recorded on this object's list; those of the
/// method stay on the method's list, where the caller reads them.
class zv_imputation : public zv_errors {
public:
    enum IMPUTATION_VARIABLE {
        IMPUTE_PROTEIN_RATIO = 0,
        IMPUTE_PEPTIDE_RATIO = 1,
        IMPUTE_RETENTION_TIME = 2,
    };

    /// Ratios of an MS/MS (reporter or multiplex) quantitation, gathering `variable`. The
    /// quantitation, with its summary and method, must outlive this object. A quantitation that is
    /// null or not valid gets the warning `ERR_KTX_IMPUTATION_CONSTRUCTOR`, and then no ratios can
    /// be gathered. Nor are retention times: the method then refuses the empty matrix.
    zv_imputation(const zv_ms2quantitation* quantitation, zv_imputation_method& method,
                  IMPUTATION_VARIABLE variable);

    /// Ratios of a precursor (MS1) quantitation, gathering `variable`, as for an MS/MS one. The
    /// quantitation should be complete (`calc_complete`).
    zv_imputation(const zv_ms1quantitation* quantitation, zv_imputation_method& method,
                  IMPUTATION_VARIABLE variable);

    /// Retention times: `peptides` holds one list of observations a peptide, and each peptide
    /// becomes a row of `numSubprojects` cells. The variable is `IMPUTE_RETENTION_TIME`.
    zv_imputation(std::vector<std::vector<zv_imputation_peptide_data>> peptides,
                  zv_imputation_method& method, std::uint64_t numSubprojects);

    /// Gathers the observations of the variable, appends them to those of earlier calls, hands
    /// them all to the method and returns its result. So a second call completes the rows of the
    /// first call followed by its own, and returns twice as many rows.
    ///
    /// Empty when this object records an error: a variable outside the enumeration
    /// (`ERR_KTX_IMPUTATION_VARIABLE`), a peptide without any time in a sub-project from 1 to N
    /// (`ERR_KTX_IMPUTATION_NO_TIMES`; its observations outside that range are ignored). Empty too
    /// for a ratio variable without a quantitation to gather from. The method may still refuse the
    /// matrix or fail, and then returns an empty one itself. An exception of the method's
    /// numerical library, `alglib::ap_error`, reaches the caller; it is no `std::exception` (see
    /// zv_imputation_knn for how to catch it).
    std::vector<std::vector<double>> impute();

    IMPUTATION_VARIABLE getImputationVariableChoice() const { return imputationVariableChoice_; }
    void setImputationVariableChoice(IMPUTATION_VARIABLE variable) {
        imputationVariableChoice_ = variable;
    }

    /// Whether MS/MS peptide ratios that the quantitation excluded count as missing; true unless
    /// set.
    bool getImputeExcludedMs2PeptideRatios() const { return imputeExcludedMs2PeptideRatios_; }
    void setImputeExcludedMs2PeptideRatios(bool impute) {
        imputeExcludedMs2PeptideRatios_ = impute;
    }

    /// Which failed precursor (MS1) peptide ratios count as missing: those that failed the
    /// isolated-precursor threshold, the correlation threshold or the standard-error threshold,
    /// and negative ones. Only negative ones unless set.
    bool getImputeMs1PeptideExcludedByFractionThr() const {
        return (ms1ExclusionFlags_ & kFraction) != 0;
    }
    bool getImputeMs1PeptideExcludedByCorrelationThr() const {
        return (ms1ExclusionFlags_ & kCorrelation) != 0;
    }
    bool getImputeMs1PeptideExcludedByStdErrThr() const {
        return (ms1ExclusionFlags_ & kStdErr) != 0;
    }
    bool getImputeMs1PeptideNegativeRatio() const { return (ms1ExclusionFlags_ & kNegative) != 0; }
    void setImputeMs1PeptideExcludedByFractionThr(bool impute) { setFlag(kFraction, impute); }
    void setImputeMs1PeptideExcludedByCorrelationThr(bool impute) { setFlag(kCorrelation, impute); }
    void setImputeMs1PeptideExcludedByStdErrThr(bool impute) { setFlag(kStdErr, impute); }
    void setImputeMs1PeptideNegativeRatio(bool impute) { setFlag(kNegative, impute); }

private:
    // The bits of kestrix_internal::Ms1Exclusion.
    enum Ms1Exclusion : std::uint32_t {
        kFraction = 1,
        kCorrelation = 2,
        kStdErr = 4,
        kNegative = 8,
    };

    void setFlag(std::uint32_t flag, bool on) {
        ms1ExclusionFlags_ = on ? (ms1ExclusionFlags_ | flag) : (ms1ExclusionFlags_ & ~flag);
    }

    /// Appends this call's observations; false when there is nothing to gather them from.
    bool extract();
    void extractRatios();
    void extractRetentionTimes();

    std::uint32_t ms1ExclusionFlags_ = kNegative;
    bool imputeExcludedMs2PeptideRatios_ = true;
    const zv_peptidesummary* peptideSummary_ = nullptr;
    const zv_quant_method* quantMethod_ = nullptr;
    const zv_ms1quantitation* ms1Quantitation_ = nullptr;
    const zv_ms2quantitation* ms2Quantitation_ = nullptr;
    // The one of the two that is set, as a source of ratios.
    const zv_quantitation* quantitation_ = nullptr;
    // The MS1 quantitation's matches; shared by copies, as the quantitation is.
    std::shared_ptr<const kestrix_internal::Ms1MatchSource> ms1Matches_;
    zv_imputation_method* method_;
    std::vector<std::vector<zv_imputation_missing_val>> dataWithMissing_;
    std::vector<std::vector<zv_imputation_peptide_data>> imputationPeptides_;
    std::uint64_t numSubprojects_ = 0;
    IMPUTATION_VARIABLE imputationVariableChoice_;
};

} // namespace zentavo
