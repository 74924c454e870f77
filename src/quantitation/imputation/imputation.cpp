/*
 * Runs an imputation from source data to completed matrix. A constructor fixes where the
 * observations come from: a quantitation, for protein or peptide ratios, or a list of peptides,
 * for retention times. impute() then extracts the observations into dataWithMissing_, hands them
 * to the chosen method and returns what the method completes. The order matters, because the
 * method works on the data it was last given.
 */
#include "kestrix/quantitation/imputation.hpp"

#include "kestrix/quantitation/ms2_quantitation.hpp"

#include "quantitation/imputation/observation_extraction.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

zv_imputation_peptide_data::~zv_imputation_peptide_data() = default;

// Keeps the addresses of the quantitation and the method, not copies, so both must outlive this
// object's use. The summary and the quantitation method are taken from a valid quantitation alone;
// otherwise an error is recorded, with the quantitation's own message if there is one.
zv_imputation::zv_imputation(const zv_ms2quantitation* quantitation, zv_imputation_method& method,
                             IMPUTATION_VARIABLE variable)
    : ms2Quantitation_(quantitation), method_(&method), imputationVariableChoice_(variable) {
    quantitation_ = quantitation;
    if (quantitation != nullptr && quantitation->isValid()) {
        peptideSummary_ = &quantitation->getPeptideSummary();
        quantMethod_ = &quantitation->getQuantitationMethod();
        return;
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_CONSTRUCTOR,
                                "zv_imputation ms2quant constrcutor error: " +
                                    (quantitation != nullptr ? quantitation->getLastErrorString()
                                                             : std::string("none given")));
}

// Takes over the peptide list, but the method stays the caller's and must outlive this object's
// use. No quantitation is set here, which is why the variable is fixed to retention times.
zv_imputation::zv_imputation(std::vector<std::vector<zv_imputation_peptide_data>> peptides,
                             zv_imputation_method& method, std::uint64_t numSubprojects)
    : method_(&method), imputationPeptides_(std::move(peptides)), numSubprojects_(numSubprojects),
      imputationVariableChoice_(IMPUTE_RETENTION_TIME) {}

// Validity is asked again after each stage, so that an error from one stage does not feed the
// next. A failed check gives an empty matrix rather than a partly filled one.
std::vector<std::vector<double>> zv_imputation::impute() {
    if (!extract() || !isValid())
        return {};
    method_->setDataWithMissing(dataWithMissing_);
    if (!isValid())
        return {};
    auto completed = method_->impute();
    if (!isValid())
        return {};
    return completed;
}

// The return value is false just for ratios without a quantitation. An unknown variable records
// its error and still returns true; impute() checks isValid() straight afterwards.
bool zv_imputation::extract() {
    switch (imputationVariableChoice_) {
    case IMPUTE_PROTEIN_RATIO:
    case IMPUTE_PEPTIDE_RATIO:
        // Ratios come from a quantitation, and without one there is nothing to impute.
        if (peptideSummary_ == nullptr || quantMethod_ == nullptr || quantitation_ == nullptr)
            return false;
        extractRatios();
        return true;
    case IMPUTE_RETENTION_TIME:
        extractRetentionTimes();
        return true;
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_VARIABLE);
    return true;
}

// Relies on the null checks in extract(), since it dereferences the three pointers at once. The
// protein choice is tested first; for peptides, the presence of MS1 matches decides between the
// MS1 and the MS2 extraction.
void zv_imputation::extractRatios() {
    const auto proteins = pullProteinsFrom(*peptideSummary_);
    const auto ratioNames = reportRatioNames(*quantMethod_);
    const QuantitationRatios ratios(*quantitation_);
    if (imputationVariableChoice_ == IMPUTE_PROTEIN_RATIO) {
        extractProteinRatios(proteins, ratioNames, ratios, *getErrorHandler(), dataWithMissing_);
    } else if (ms1Matches_ != nullptr) {
        extractMs1PeptideRatios(proteins, ratioNames, ratios, *ms1Matches_, ms1ExclusionFlags_,
                                *getErrorHandler(), dataWithMissing_);
    } else {
        extractMs2PeptideRatios(*peptideSummary_, proteins, ratioNames, ratios,
                                imputeExcludedMs2PeptideRatios_, *getErrorHandler(),
                                dataWithMissing_);
    }
}

// Builds one row a peptide, in the order of the peptide list.
void zv_imputation::extractRetentionTimes() {
    for (const auto& observations : imputationPeptides_) {
        ObservationRow row = retentionTimeRow(observations, numSubprojects_);
        const bool anyKnown =
            std::any_of(row.begin(), row.end(), [](const auto& cell) { return !cell.isMissing(); });
        // A peptide without any known time is reported, but its row is still added below. Dropping
        // it would shift the rows after it against their peptides.
        if (!anyKnown) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_NO_TIMES,
                                        "Warning: A peptide has no retention times");
        }
        dataWithMissing_.push_back(std::move(row));
    }
}

} // namespace zentavo
