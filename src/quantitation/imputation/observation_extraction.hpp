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

/// One precursor (MS1) match of a protein as imputation reads it: its key and, a ratio name each,
/// the status bits of the match's own ratio of that name.
struct Ms1MatchStatuses {
    zentavo::zv_peptide_quant_key key;
    std::vector<int> statuses;
};

/// The precursor matches of a quantitation, as imputation reads them.
class Ms1MatchSource {
public:
    virtual ~Ms1MatchSource() = default;
    /// The number of peptide keys that the quantitation holds for the protein.
    virtual int peptideCount(const std::string& accession, int db) const = 0;
    /// The matches that count for a protein hit (`member` 0 the hit itself), in the
    /// quantitation's order, with the statuses of their ratios named `ratioNames`.
    virtual std::vector<Ms1MatchStatuses>
    matchesForHit(int hit, int member, const std::vector<std::string>& ratioNames) const = 0;
};

/// The failures of precursor ratios that may count as missing, bits of `exclusionFlags`.
enum Ms1Exclusion : std::uint32_t {
    kExcludeIsolatedPrecursorFailed = 1,
    kExcludeInterferenceFailed = 2,
    kExcludeFitSigmaFailed = 4,
    kExcludeNegativeRatio = 8,
};

/// Whether a precursor ratio with the status bits `status` is a missing cell: one without data,
/// infinite or not to be used always is, one that failed a test when `exclusionFlags` says so.
/// A status of 0 or below has no bit set.
bool isMissingMs1Ratio(int status, std::uint32_t exclusionFlags);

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

/// One row for each precursor match of each protein, a cell a ratio name: the quantitation's
/// peptide ratio of the match's key, missing as `isMissingMs1Ratio` decides from the match's own
/// ratio. A protein for which the quantitation holds no peptide adds no row, with
/// `ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE`.
void extractMs1PeptideRatios(const std::vector<zentavo::zv_protein>& proteins,
                             const std::vector<std::string>& ratioNames,
                             const ImputationRatioSource& source, const Ms1MatchSource& matches,
                             std::uint32_t exclusionFlags, zentavo::zv_errs& errors,
                             ObservationMatrix& rows);

/// A row of `subprojects` cells with each observation's time in its sub-project's cell, the
/// later of two for one sub-project. Observations of sub-projects outside 1 to `subprojects` have
/// no cell and are ignored.
ObservationRow
retentionTimeRow(const std::vector<zentavo::zv_imputation_peptide_data>& observations,
                 std::uint64_t subprojects);

} // namespace kestrix_internal
