/*
 * Reduces modifications from several sources to one list of site and position entries. Local
 * definitions, Unimod modifications and unmodified elements describe themselves in text, so they
 * all pass through `appendSites`, which parses the position and then the site. A results file's
 * modification has a type code instead, and a switch turns that straight into entries. The
 * builders append to the caller's list and never clear it. A separate pair of functions gives
 * variable modifications their one-character codes.
 */
#include "quantitation/modification_sites.hpp"

#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "kestrix/chemistry/unimod/specificity.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrix_internal {

using namespace zentavo;

namespace {

// One row serves both directions: flags to `display`, and lower-cased text to flags. The four
// terminus texts read back as their own flags, but "Any" does not, since the reader expects
// "anywhere".
struct TerminusRow {
    std::string_view display;
    std::string_view lowerCase; ///< what a position text must read
    std::uint32_t flags;
};

constexpr std::array<TerminusRow, 5> kTermini{{
    {"Any", "anywhere", kPositionAnywhere},
    {"Any N-term", "any n-term", kPositionAnyNTerm},
    {"Any C-term", "any c-term", kPositionAnyCTerm},
    {"Protein N-term", "protein n-term", kPositionProteinNTerm},
    {"Protein C-term", "protein c-term", kPositionProteinCTerm},
}};

// Must stay in ascending order, because `parseSiteString` only searches forward through it.
constexpr std::string_view kResidues = "ACDEFGHIJKLMNOPQRSTUVWY";
// A character's place is its number: 'A' is at 10 and 'W' at 32.
constexpr std::string_view kModCodes = "0123456789ABCDEFGHIJKLMNOPQRSTUVW";
// Equals the last index of `kModCodes`. Raised alone, it would give the further modifications the
// code '0'.
constexpr int kMaxVarMods = 32;

// Both texts are parsed before anything is appended, so a failure here adds no entry. Site "rk" at
// "Any N-term" adds {'K', 1} and then {'R', 1}.
bool appendSites(const std::string& position, const std::string& site, QuantModSites& sites) {
    std::uint32_t flags = kPositionAnywhere;
    if (!positionTextToFlags(position, flags))
        return false;
    std::string characters;
    if (!parseSiteString(site, characters))
        return false;
    for (const char character : characters)
        sites.push_back({character, flags});
    return true;
}

/// `Definition` is a local definition or a Unimod modification: both list specificities.
template <typename Definition>
bool appendSpecificities(const Definition& definition, QuantModSites& sites) {
    // A definition without specificities succeeds and adds nothing. After a failure, the entries
    // of earlier specificities remain in `sites`.
    for (int i = 0; i < definition.getNumberOfSpecificities(); ++i) {
        const auto& specificity = *definition.getSpecificity(i);
        if (!appendSites(specificity.getPosition(), specificity.getSite(), sites))
            return false;
    }
    return true;
}

// Takes the residues as the modification lists them, in its order and without a check against
// `kResidues`.
void appendResidues(const zv_modification& modification, std::uint32_t flags,
                    QuantModSites& sites) {
    for (int i = 0; i < modification.getNumberOfModifiedResidues(); ++i)
        sites.push_back({modification.getModifiedResidue(i), flags});
}

} // namespace

std::string positionFlagsToText(std::uint32_t flags) {
    // Compares whole values, not bits: flags 3, both N-terminal kinds together, match no row and
    // give an empty text.
    const auto row = std::ranges::find(kTermini, flags, &TerminusRow::flags);
    return row == kTermini.end() ? std::string() : std::string(row->display);
}

bool positionTextToFlags(std::string text, std::uint32_t& flags) {
    const std::string lower = toLower(text);
    const auto row = std::ranges::find(kTermini, std::string_view(lower), &TerminusRow::lowerCase);
    if (row == kTermini.end())
        return false;
    flags = row->flags;
    return true;
}

bool parseSiteString(std::string text, std::string& sites) {
    std::string upper = toUpper(text);
    // The terminus names must be caught before the letter loop, which would refuse them for their
    // hyphen.
    if (upper == "N-TERM") {
        sites += '0';
        return true;
    }
    if (upper == "C-TERM") {
        sites += '1';
        return true;
    }
    std::ranges::sort(upper);
    // Sorted, each letter lies at or after the place of the one before it.
    std::size_t from = 0;
    for (const char character : upper) {
        // `from` stays on the letter found, not behind it, so a repeat is found again. "rk" sorts
        // to "KR", with K at 9 and R at 16.
        from = kResidues.find(character, from);
        // Letters before the bad one are already in `sites`: "AB" fails but leaves 'A'.
        // `appendSites` passes a local string, so its list is not touched.
        if (from == std::string_view::npos)
            return false;
        sites += character;
    }
    return !upper.empty();
}

bool getLocalDefinitionSites(const zv_quant_localdef& definition, QuantModSites& sites) {
    return appendSpecificities(definition, sites);
}

bool getUnimodModificationSites(const zv_umod_modification& modification, QuantModSites& sites) {
    return appendSpecificities(modification, sites);
}

bool getUnmodifiedSites(const zv_quant_unmodified& unmodified, QuantModSites& sites) {
    return appendSites(unmodified.getPosition(), unmodified.getSite(), sites);
}

// A bare terminus becomes the site '0' or '1', while a residue at a terminus keeps its letter and
// has the terminus only in the flags: {'0', 1} against {'Q', 1}.
bool getModificationSites(const zv_modification& modification, QuantModSites& sites) {
    switch (modification.getModificationType()) {
    case MOD_TYPE_RESIDUE:
        appendResidues(modification, kPositionAnywhere, sites);
        return true;
    case MOD_TYPE_N_TERM:
        sites.push_back({'0', kPositionAnyNTerm});
        return true;
    case MOD_TYPE_C_TERM:
        sites.push_back({'1', kPositionAnyCTerm});
        return true;
    case MOD_TYPE_N_PROTEIN:
        sites.push_back({'0', kPositionProteinNTerm});
        return true;
    case MOD_TYPE_C_PROTEIN:
        sites.push_back({'1', kPositionProteinCTerm});
        return true;
    case MOD_TYPE_N_TERM_RESIDUE:
        appendResidues(modification, kPositionAnyNTerm, sites);
        return true;
    case MOD_TYPE_C_TERM_RESIDUE:
        appendResidues(modification, kPositionAnyCTerm, sites);
        return true;
    case MOD_TYPE_N_PROTEIN_RESIDUE:
        appendResidues(modification, kPositionProteinNTerm, sites);
        return true;
    case MOD_TYPE_C_PROTEIN_RESIDUE:
        appendResidues(modification, kPositionProteinCTerm, sites);
        return true;
    default:
        return false;
    }
}

VarModCharacters getVarModCharacters(const zv_searchparams& params) {
    VarModCharacters characters;
    for (int number = 1; number <= kMaxVarMods; ++number) {
        // An empty name is passed over without ending the loop, so gaps are allowed and later
        // modifications keep their own numbers.
        if (std::string name = params.getVarModsName(number); !name.empty())
            characters.emplace(std::move(name), modIndexToChar(number));
    }
    return characters;
}

char modIndexToChar(std::uint32_t index) {
    // The bound also covers a negative int passed in, which converts to a huge unsigned number and
    // gives '0'.
    return index < kModCodes.size() ? kModCodes[index] : '0';
}

} // namespace kestrix_internal
