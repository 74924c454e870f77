#pragma once

// What a quantitation method's modification groups and quality element become once they are
// checked against a search: compact data that decides a peptide's eligibility from its sequence s
// and its variable-modification string v (index 0 the N-terminus, 1 to |s| the residues, |s| + 1
// the C-terminus, '0' unmodified).

#include "quantitation/modification_sites.hpp"

#include <map>
#include <string>
#include <vector>

namespace zentavo {
class zv_errors;
class zv_protein;
} // namespace zentavo

namespace kestrix_internal {

/// A modification of an exclusion group of mode "fixed".
struct FixedExclusion {
    int code;         ///< PEPTIDE_HAS_EXCLUDED_FIXEDMOD or PEPTIDE_HAS_EXCLUDED_LOCAL_FIXEDMOD
    std::string text; ///< the reason, whole for the first, with position and site to fill in
    QuantModSites sites;
};

/// A modification, local definition or "unmodified" element of a non-fixed exclusion group or of
/// an exclusive group.
struct VariableExclusion {
    int code; ///< PEPTIDE_HAS_EXCLUDED_VARMOD, _UNMODIFIED_SITE or _EXCLUDED_LOCAL_VARMOD
    std::string text;
    char letter; ///< its code in v; '0' for "unmodified"
    QuantModSites sites;
};

struct QuantEligibilityRules {
    std::map<int, int> fractionByFileIndex;
    std::map<char, std::string> varModNameByLetter;
    std::map<char, std::string> fixedModNameBySite;
    /// Sites ('0', '1' or residues) that must carry their fixed modification, ascending.
    std::string requiredFixedSites;
    /// Variable-modification codes a peptide must carry, ascending.
    std::string requiredVarModLetters;
    /// False for the precursor protocols, which never test required modifications.
    bool testsRequiredMods = true;
    bool uniquePepseq = false;
    int minPrecursorCharge = 0; ///< 0: no test
    double minScore = -1;       ///< negative: no test
    double maxExpect = -1;      ///< negative: no test
    bool atLeastIdentity = false;
    bool atLeastHomology = false;
    bool isAverageProtocol = false;
    bool needProteinForExclusions = false;
    std::vector<FixedExclusion> fixedExclusions;
    std::vector<VariableExclusion> variableExclusions;
    std::vector<std::vector<VariableExclusion>> exclusiveGroups;

    bool haveRequiredMods() const {
        return !requiredFixedSites.empty() || !requiredVarModLetters.empty();
    }
    bool haveExclusions() const { return !fixedExclusions.empty() || !variableExclusions.empty(); }

    // Each returns a PEPTIDE_QUANTIFIABILITY value, 0 when the peptide passes, and then leaves
    // `reason` alone. `protein` may be null.
    /// Logs which required modification failed on `log`.
    int testRequiredMods(const std::string& s, const std::string& v, std::string& reason,
                         const zentavo::zv_errors& log) const;
    int testFixedExclusions(const std::string& s, std::string& reason) const;
    int testVariableExclusions(const std::string& s, const std::string& v,
                               const zentavo::zv_protein* protein, int peptideIndex,
                               std::string& reason) const;
    /// True when some exclusive group fits the peptide; false also when there is none.
    bool peptideFitsExclusiveGroup(const std::string& s, const std::string& v) const;

    /// The code of the search's variable modification of that name, in any letter case; 0 if none.
    char modLetter(const std::string& name) const;
};

/// Whether a fixed modification can sit at the site and position on every peptide: anywhere, or
/// on a peptide terminus itself.
bool modCanBeFixed(char site, std::uint32_t position);

/// Whether a peptide carries a fixed modification of that site and position, and so is excluded.
bool excludedDueToFixedMod(const std::string& s, char site, std::uint32_t position);

/// Whether the variable modification `letter` (or, for '0', no modification) sits at the site and
/// position. Protein termini need the protein.
bool excludedDueToVariableMod(const std::string& s, const std::string& v, char site,
                              std::uint32_t position, char letter,
                              const zentavo::zv_protein* protein, int peptideIndex);

/// The code in v of the first occurrence of residue r that carries a variable modification, or
/// '0' when none does or r does not occur.
char firstModifiedLetter(const std::string& s, char r, const std::string& v);

bool peptideFitsExclusiveGroupMods(const std::string& s, const std::string& v,
                                   const std::vector<VariableExclusion>& group);

/// The reason texts by code, or a text saying the code has none.
std::string quantifiabilityText(int code);
std::string qualityText(int code);

} // namespace kestrix_internal
