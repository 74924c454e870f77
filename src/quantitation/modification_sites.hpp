#pragma once

// The sites of a modification in one form for every way a quantitation method names one: a
// results file's modification, a local definition, a Unimod modification or an "unmodified"
// element. Each becomes a list of (site, position) entries.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentavo {
class zv_modification;
class zv_quant_localdef;
class zv_quant_unmodified;
class zv_searchparams;
class zv_umod_modification;
} // namespace zentavo

namespace kestrix_internal {

/// Position flags of a site. The N-terminal kinds have a bit in 0x0F, the C-terminal kinds one in
/// 0xF0, the protein kinds one in 0x22.
enum QuantSitePosition : std::uint32_t {
    kPositionAnywhere = 0,
    kPositionAnyNTerm = 1,
    kPositionProteinNTerm = 2,
    kPositionAnyCTerm = 16,
    kPositionProteinCTerm = 32,
};

/// One site of a modification: a residue letter, '0' for the peptide's N-terminus or '1' for its
/// C-terminus, with the position flags where it counts.
struct zv_quant_mod_site {
    char site = 0;
    std::uint32_t position = kPositionAnywhere;

    friend bool operator==(const zv_quant_mod_site&, const zv_quant_mod_site&) = default;
};

using QuantModSites = std::vector<zv_quant_mod_site>;

/// Variable-modification names to their codes in a modification string: '1' to '9' for 1 to 9,
/// 'A' to 'W' for 10 to 32.
using VarModCharacters = std::map<std::string, char>;

/// "Any", "Any N-term", "Any C-term", "Protein N-term" or "Protein C-term"; empty for other flags.
std::string positionFlagsToText(std::uint32_t flags);

/// Reads "anywhere", "any n-term", "any c-term", "protein n-term" or "protein c-term", in any
/// letter case. False, with `flags` unchanged, for any other text.
bool positionTextToFlags(std::string text, std::uint32_t& flags);

/// Appends the sites of a site text: '0' for "N-term", '1' for "C-term", and otherwise its
/// residue letters in alphabetical order, repeats kept ("rk" gives "KR"). Letter case is ignored.
/// False for an empty text or one with a character that is no residue (B, X and Z are none).
bool parseSiteString(std::string text, std::string& sites);

// The site-list builders append to `sites` and return false when a position or site text cannot be
// read; what they appended before then is of no use.
bool getLocalDefinitionSites(const zentavo::zv_quant_localdef& definition, QuantModSites& sites);
bool getUnimodModificationSites(const zentavo::zv_umod_modification& modification,
                                QuantModSites& sites);
bool getUnmodifiedSites(const zentavo::zv_quant_unmodified& unmodified, QuantModSites& sites);
/// False only for a modification type outside `MOD_TYPE`.
bool getModificationSites(const zentavo::zv_modification& modification, QuantModSites& sites);

/// The search's variable modifications 1 to 32 by name. Of two with one name the lower number's
/// code stays.
VarModCharacters getVarModCharacters(const zentavo::zv_searchparams& params);

/// '0' for 0, '1' to '9' for 1 to 9, 'A' to 'W' for 10 to 32, and '0' for anything larger.
char modIndexToChar(std::uint32_t index);

} // namespace kestrix_internal
