#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/quantitation/ms1_records.hpp"
#include "kestrix/summary/vorlex_results.hpp"

#include <memory>
#include <string>

namespace kestrix_internal {
struct QuantEligibilityRules;
} // namespace kestrix_internal

namespace zentavo {

class zv_aahelper;
class zv_ms1quant_match;
class zv_peptide;
class zv_peptidesummary;
class zv_protein;
class zv_quant_component;
class zv_quant_method;
class zv_umod_configfile;

/// Decides which peptide matches of a search may take part in a quantitation, and why the others
/// may not.
///
/// A quantitation method (zv_quant_method) names modifications in its modification groups: some
/// a peptide must carry (required groups), some that disqualify it (the groups the method lists as
/// exclusions) and, for a search that was not constrained to the labels, the combinations of
/// labels a peptide may carry (groups of mode "exclusive" in the components). Its quality element
/// adds tests of charge, score, expectation value, thresholds and uniqueness. The helper turns all
/// that into lookup data once, checking the modification names against the search and against
/// Unimod; afterwards every test only reads.
///
/// Modification strings: a peptide of L residues has a variable-modification string of L + 2
/// characters, index 0 for its N-terminus, 1 to L for its residues and L + 1 for its C-terminus;
/// '0' is unmodified and '1' to '9', 'A' to 'W' are the search's variable modifications 1 to 32.
///
/// Queries, ranks and a protein's peptides count from 1; file indexes are those of the method's
/// components, -1 meaning every file. The summary, method and Unimod configuration are borrowed
/// and must outlive the helper. A helper whose construction failed is not valid (error 0x1410,
/// `ERR_KTX_QUANT_HELPER_FAILEDINIT`, saying why) and finds every peptide's eligibility
/// unavailable. After construction the helper is only read; the tests ask the summary, whose
/// rules for threads apply.
class zv_quant_helper : public zv_errors {
public:
    /// The outcome of the tests of a peptide's modifications.
    enum PEPTIDE_QUANTIFIABILITY {
        PEPTIDE_IS_QUANTIFIABLE = 0,
        PEPTIDE_HAS_NO_REQUIRED_FIXEDMOD = 1,
        PEPTIDE_HAS_NO_REQUIRED_VARMOD = 2,
        PEPTIDE_HAS_EXCLUDED_FIXEDMOD = 0x10,
        PEPTIDE_HAS_EXCLUDED_LOCAL_FIXEDMOD = 0x11,
        PEPTIDE_HAS_EXCLUDED_VARMOD = 0x12,
        PEPTIDE_HAS_UNMODIFIED_SITE = 0x13,
        PEPTIDE_HAS_EXCLUDED_LOCAL_VARMOD = 0x14,
        PEPTIDE_HAS_NO_EXCLUSIVE_MODS = 0x15,
        /// The helper is not valid, or the summary lacks the match or its strings.
        PEPTIDE_QUANTIFIABILITY_UNAVAILABLE = 0xF000
    };

    /// The outcome of the quality tests.
    enum PEPTIDE_QUALITY {
        PEPTIDE_QUALITY_IS_OK = 0,
        PEPTIDE_CHARGE_BELOW_PRECURSOR_MIN = 1,
        PEPTIDE_SCORE_BELOW_SCORE_THR = 2,
        PEPTIDE_EXPECT_ABOVE_THRESHOLD = 3,
        PEPTIDE_SCORE_BELOW_IDENTITY_THR = 4,
        PEPTIDE_SCORE_BELOW_IDENTITY_THR_NOHOM = 5,
        PEPTIDE_SCORE_BELOW_HOMOLOGY_THR = 6,
        PEPTIDE_NOT_UNIQUE = 7,
        /// The helper is not valid, or the match or its charge is missing.
        PEPTIDE_QUALITY_UNAVAILABLE = 0xF000
    };

    /// `fileIndex` is the raw file whose matches a caller groups (group_peptide), or -1 for all.
    zv_quant_helper(const zv_peptidesummary& summary, const zv_quant_method& method,
                    const zv_umod_configfile& umod, int fileIndex = -1);
    ~zv_quant_helper();
    zv_quant_helper(const zv_quant_helper&) = delete;
    zv_quant_helper& operator=(const zv_quant_helper&) = delete;

    const zv_quant_method& getMethod() const;
    const zv_peptidesummary& getSummary() const;

    /// The fraction that the method's components give a file index, or -1 when none does.
    int getFraction(int content) const;

    /// A PEPTIDE_QUALITY value. For a failure from 1 to 6 `reason` becomes the failure's text;
    /// otherwise it is left as it was. A null peptide passes the tests that need no match.
    int isPeptideQualityOK(const zv_peptide* peptide, std::string& reason) const;
    /// The same for the summary's match of (query, rank).
    int isPeptideQualityOK(int query, int rank, std::string& reason) const;

    /// A PEPTIDE_QUANTIFIABILITY value; for a failure `reason` becomes its text. `protein`, which
    /// may be null, holds the match as its peptide number `peptideIndex`; only the rules for
    /// protein termini look at it, and they never hold without one.
    int isPeptideQuantifiable(int query, int rank, const zv_protein* protein, int peptideIndex,
                              std::string& reason) const;

    /// For a caller that learns a match's protein only after the match passed
    /// isPeptideQuantifiable without one: runs the variable exclusions again, when some of them
    /// speak of protein termini, and is 0 otherwise.
    int testProteinTerminusExclusion(int query, int rank, const zv_protein* protein,
                                     int peptideIndex, std::string& reason) const;

    /// Everything together, for a precursor quantitation of file `fileIndex` (see the
    /// constructor): the fraction, a duplicate within `protein`'s matches of the same spectrum,
    /// the modifications, the quality and the component. `component` receives the component that
    /// the summary assigns to the peptide. Each out-value is written only when its pointer is
    /// given.
    zv_ms1quant_peptide_status::peptideStatus
    group_peptide(const zv_peptide& peptide, zv_quant_component& component,
                  PEPTIDE_QUANTIFIABILITY* quantifiability = nullptr,
                  PEPTIDE_QUALITY* quality = nullptr,
                  zv_vorlexresults::QUANT_COMPONENT_STATUS* componentStatus = nullptr,
                  std::string* reason = nullptr, const zv_protein* protein = nullptr,
                  int peptideIndex = 0) const;

    /// The same for the protein's peptide number `peptideIndex`; `peptide` is pointed at the
    /// summary's match, which is valid as zv_vorlexresults::getPeptide says.
    zv_ms1quant_peptide_status::peptideStatus
    group_peptide(const zv_protein& protein, int peptideIndex, zv_peptide*& peptide,
                  zv_quant_component& component, PEPTIDE_QUANTIFIABILITY* quantifiability = nullptr,
                  PEPTIDE_QUALITY* quality = nullptr,
                  zv_vorlexresults::QUANT_COMPONENT_STATUS* componentStatus = nullptr,
                  std::string* reason = nullptr) const;

    /// Precursor protocol: adds to a match of a precursor quantitation the label partners that
    /// it lacks, each built from the match's first identified form: that form's label
    /// modifications are exchanged for the missing component's, and its masses recomputed with
    /// the component's isotopes. Returns the number of components the match lacked, whether or
    /// not each partner could be built; 0 in other protocols and for a match that has all or
    /// none. Defined with the precursor quantitation (ms1/label_partners.cpp).
    int createMissingComponents(zv_ms1quant_match* match) const;

private:
    /// The modification strings of the partner of `target` for a peptide identified as `source`:
    /// `outV` the variable modifications (`labelFree` with the target's label put in) and `outM`
    /// the summed ones (what the label displaced). `peptide` is in lower case; `varMods` and
    /// `summedMods` are those of the identified peptide.
    void applyComponentMods(std::string* outV, std::string* outM, const zv_quant_component& target,
                            const zv_quant_component& source, const std::string& peptide,
                            const std::string& varMods, const std::string& labelFree,
                            const std::string& summedMods, bool proteinNTerm,
                            bool proteinCTerm) const;
    /// The same without a source: the target's modification-file labels at every site they take.
    void applyComponentMods(std::string* outV, std::string* outM, const zv_quant_component& target,
                            const std::string& peptide, const std::string& labelFree,
                            bool proteinNTerm, bool proteinCTerm) const;
    int quality(const zv_peptide* peptide) const;
    /// The match's sequence and modification string, or false when the summary lacks them.
    bool peptideStrings(int query, int rank, std::string& sequence, std::string& mods) const;

    const zv_peptidesummary& summary_;
    const zv_quant_method& method_;
    const zv_umod_configfile& umod_;
    int fileIndex_;
    std::unique_ptr<const kestrix_internal::QuantEligibilityRules> rules_;
};

} // namespace zentavo
