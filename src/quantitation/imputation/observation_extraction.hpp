#pragma once

// Gathering quantitation results into observation matrices for imputation.

#include "kestrix/quantitation/imputation.hpp"
#include "kestrix/quantitation/ratios.hpp"
#include "kestrix/summary/protein.hpp"

#include "quantitation/imputation/observation_matrix.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {
class zv_errs;
class zv_peptidesummary;
class zv_quant_method;
class zv_quantitation;
} // namespace zentavo

namespace kestrix_internal {

/// The ratios of a quantitation result, as imputation reads them.
class ImputationRatioSource {
public:
    virtual ~ImputationRatioSource() = default;
    virtual zentavo::zv_protein_quant_ratio proteinRatio(const std::string& accession, int db,
                                                         const std::string& ratioName) const = 0;
    virtual zentavo::zv_peptide_quant_ratio peptideRatio(const zentavo::zv_peptide_quant_key& key,
                                                         const std::string& ratioName) const = 0;
};

/// The ratios of a quantitation result as it answers them itself.
class QuantitationRatios : public ImputationRatioSource {
public:
    explicit QuantitationRatios(const zentavo::zv_quantitation& quantitation)
        : quantitation_(quantitation) {}

    zentavo::zv_protein_quant_ratio proteinRatio(const std::string& accession, int db,
                                                 const std::string& ratioName) const override;
    zentavo::zv_peptide_quant_ratio peptideRatio(const zentavo::zv_peptide_quant_key& key,
                                                 const std::string& ratioName) const override;

private:
    const zentavo::zv_quantitation& quantitation_;
};

/// Copies of the summary's proteins: each hit, then its family members, in hit order.
std::vector<zentavo::zv_protein> pullProteinsFrom(const zentavo::zv_peptidesummary& summary);

/// The names of the method's report ratios, in its order: the columns of both ratio variables.
std::vector<std::string> reportRatioNames(const zentavo::zv_quant_method& method);

/// One row a protein, a cell a ratio name: missing where its protein ratio is. A protein without
/// any known ratio keeps its row, with `ERR_KTX_IMPUTATION_NO_RATIOS_PROTEIN`.
void extractProteinRatios(const std::vector<zentavo::zv_protein>& proteins,
                          const std::vector<std::string>& ratioNames,
                          const ImputationRatioSource& source, zentavo::zv_errs& errors,
                          ObservationMatrix& rows);

/// One row for each peptide of each protein that the summary has a match for, a cell a ratio
/// name. A missing or infinite ratio is a missing cell, and so is an excluded one when
/// `excludedAreMissing`. A protein without peptides adds no row, with
/// `ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE`.
void extractMs2PeptideRatios(const zentavo::zv_peptidesummary& summary,
                             const std::vector<zentavo::zv_protein>& proteins,
                             const std::vector<std::string>& ratioNames,
                             const ImputationRatioSource& source, bool excludedAreMissing,
                             zentavo::zv_errs& errors, ObservationMatrix& rows);

/// A row of `subprojects` cells with each observation's time in its sub-project's cell, the
/// later of two for one sub-project. Observations of sub-projects outside 1 to `subprojects` have
/// no cell and are ignored.
ObservationRow
retentionTimeRow(const std::vector<zentavo::zv_imputation_peptide_data>& observations,
                 std::uint64_t subprojects);

} // namespace kestrix_internal
