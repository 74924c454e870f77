/*
 * Decides from a peptide's sequence s and its modification string v whether a method's
 * modification rules let it be quantified, and words the reason when they do not. The free
 * functions each judge one site or one group, while the QuantEligibilityRules methods walk the
 * rule entries, call those functions and stop at the first entry that settles the answer. Since v
 * starts with a character for the N-terminus, residue s[i] is described by v[i + 1], and the sites
 * '0' and '1' stand for the N- and C-terminus. The rules are only read here, so a test leaves
 * nothing behind but its code and `reason`.
 */
#include "quantitation/eligibility/rules.hpp"

#include "kestrix/logging/log_numbers.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "kestrix/summary/protein.hpp"
#include "logging/log_macros.hpp"
#include "logging/message_format.hpp"
#include "platform/c_strings.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrix_internal {

using zentavo::zv_quant_helper;

namespace {

struct CodeText {
    int code;
    std::string_view text;
};

// Placeholders are filled in order, so a text with two of them expects the position first and the
// site second. The array size must equal the number of entries: a spare element would hold code 0
// and an empty text, and textOf would then find it for code 0.
constexpr std::array<CodeText, 9> kQuantifiabilityTexts{{
    {zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_FIXEDMOD,
     "Peptide is missing a required fixed modification (%s)"},
    {zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_VARMOD,
     "Peptide is missing a required variable modification (%s)"},
    {zv_quant_helper::PEPTIDE_HAS_EXCLUDED_FIXEDMOD,
     "Peptide has an excluded fixed modification (%s)"},
    {zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_FIXEDMOD,
     "Peptide has an excluded local fixed modification (%s %s)"},
    {zv_quant_helper::PEPTIDE_HAS_EXCLUDED_VARMOD,
     "Peptide has an excluded variable modification (%s)"},
    {zv_quant_helper::PEPTIDE_HAS_UNMODIFIED_SITE, "Peptide has an unmodified site (%s %s)"},
    {zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_VARMOD,
     "Peptide has an excluded local variable modification (%s %s)"},
    {zv_quant_helper::PEPTIDE_HAS_NO_EXCLUSIVE_MODS,
     "Failed to match any of the exclusive modification groups"},
    {zv_quant_helper::PEPTIDE_QUANTIFIABILITY_UNAVAILABLE, ""},
}};

constexpr std::array<CodeText, 6> kQualityTexts{{
    {zv_quant_helper::PEPTIDE_CHARGE_BELOW_PRECURSOR_MIN,
     "Peptide charge is less than minimum precursor charge"},
    {zv_quant_helper::PEPTIDE_SCORE_BELOW_SCORE_THR, "Peptide score is below threshold"},
    {zv_quant_helper::PEPTIDE_EXPECT_ABOVE_THRESHOLD, "Peptide expect value exceeds threshold"},
    {zv_quant_helper::PEPTIDE_SCORE_BELOW_IDENTITY_THR,
     "Peptide score is below identity threshold"},
    {zv_quant_helper::PEPTIDE_SCORE_BELOW_IDENTITY_THR_NOHOM,
     "Peptide score is below identity threshold (no homology threshold)"},
    {zv_quant_helper::PEPTIDE_SCORE_BELOW_HOMOLOGY_THR,
     "Peptide score is below homology threshold"},
}};

template <std::size_t size>
std::string textOf(const std::array<CodeText, size>& table, int code) {
    // A linear search by code; the first entry with the code wins. A code that is not in the table
    // still gets a text, which carries its number.
    const auto entry = std::ranges::find(table, code, &CodeText::code);
    if (entry != table.end())
        return std::string(entry->text);
    return "Vorlex Zarove error (zv_quant_helper): " + std::to_string(code) +
           " (no description available)";
}

/// The text with its placeholders filled in, in order.
template <typename... Arguments>
std::string filledIn(std::string_view text, const Arguments&... arguments) {
    // At least one argument is required, because an array cannot have zero elements.
    const MessageArgument values[] = {MessageArgument(arguments)...};
    return formatErrorMessage(text, values);
}

// The '\0' for an empty string differs from '0', so an empty v does not pass for an unmodified
// C-terminus.
char lastOf(const std::string& v) {
    return v.empty() ? '\0' : v.back();
}

bool isTerminus(char site) {
    return site == '0' || site == '1';
}

} // namespace

std::string quantifiabilityText(int code) {
    return textOf(kQuantifiabilityTexts, code);
}

std::string qualityText(int code) {
    return textOf(kQualityTexts, code);
}

char firstModifiedLetter(const std::string& s, char r, const std::string& v) {
    // Walks the occurrences of r from left to right and skips unmodified ones. With s "MKM", v
    // "00020" and r 'M', the first M reads v[1] = '0' and is passed over, the second reads v[3] =
    // '2', and '2' is returned.
    for (std::size_t i = s.find(r); i != std::string::npos; i = s.find(r, i + 1)) {
        // The length check keeps the read inside v when v is shorter than s requires.
        if (i + 1 < v.size() && v[i + 1] != '0')
            return v[i + 1];
    }
    return '0';
}

bool modCanBeFixed(char site, std::uint32_t position) {
    switch (position) {
    case kPositionAnywhere:
        return true;
    case kPositionAnyNTerm:
    case kPositionAnyCTerm:
        // A residue at a peptide terminus, such as 'K' at the C-terminus, depends on the peptide's
        // sequence, so only the terminus itself qualifies.
        return isTerminus(site);
    // Protein termini end up here too, since most peptides do not lie at one.
    default:
        return false;
    }
}

bool excludedDueToFixedMod(const std::string& s, char site, std::uint32_t position) {
    // A fixed modification sits on every occurrence of its site: a peptide has it when it has the
    // site, and every peptide has its termini. Protein termini cannot be told from the sequence.
    switch (position) {
    case kPositionAnywhere:
        // The terminus test comes first because '0' and '1' are markers and not residues to look
        // for in s.
        return isTerminus(site) || s.find(site) != std::string::npos;
    case kPositionAnyNTerm:
    case kPositionAnyCTerm:
        // Follows modCanBeFixed: a residue tied to a peptide terminus does not count as fixed,
        // even when s begins or ends with it.
        return isTerminus(site);
    default:
        return false;
    }
}

bool excludedDueToVariableMod(const std::string& s, const std::string& v, char site,
                              std::uint32_t position, char letter,
                              const zentavo::zv_protein* protein, int peptideIndex) {
    // A '-' as the neighbouring residue means that the peptide lies at the end of the protein.
    // With a null protein both lambdas give false, so rules for protein termini cannot match. They
    // are lambdas so that the protein is asked only for those positions.
    const auto atProteinStart = [&] {
        return protein && protein->getPeptideResidueBefore(peptideIndex) == '-';
    };
    const auto atProteinEnd = [&] {
        return protein && protein->getPeptideResidueAfter(peptideIndex) == '-';
    };
    if (isTerminus(site)) {
        // A terminal site reads its own slot, the first or last character of v; an empty v gives
        // '\0'.
        const char mod = site == '0' ? (v.empty() ? '\0' : v.front()) : lastOf(v);
        // The site already names the terminus, so the three positions not tied to a protein need
        // the same comparison; protein positions also need the peptide to lie at that end.
        switch (position) {
        case kPositionAnywhere:
        case kPositionAnyNTerm:
        case kPositionAnyCTerm:
            return mod == letter;
        case kPositionProteinNTerm:
            return atProteinStart() && mod == letter;
        case kPositionProteinCTerm:
            return atProteinEnd() && mod == letter;
        default:
            return false;
        }
    }
    const bool starts = !s.empty() && s.front() == site;
    const bool ends = !s.empty() && s.back() == site;
    switch (position) {
    case kPositionAnywhere:
        return firstModifiedLetter(s, site, v) == letter;
    case kPositionAnyNTerm:
        // A residue tied to a terminus is checked in the terminal slot of v, not in the residue's
        // own slot. For s "QAK", v "10000", site 'Q' and letter '1', s starts with Q and v.front()
        // is '1', so the rule matches, although v[1] is '0'.
        return starts && !v.empty() && v.front() == letter;
    case kPositionProteinNTerm:
        return atProteinStart() && starts && !v.empty() && v.front() == letter;
    case kPositionAnyCTerm:
        return ends && lastOf(v) == letter;
    case kPositionProteinCTerm:
        return atProteinEnd() && ends && lastOf(v) == letter;
    default:
        return false;
    }
}

bool peptideFitsExclusiveGroupMods(const std::string& s, const std::string& v,
                                   const std::vector<VariableExclusion>& group) {
    // All sites of all entries must agree, so one mismatch rejects the group, and a group without
    // entries fits every peptide.
    for (const auto& entry : group) {
        for (const auto& [site, position] : entry.sites) {
            if (site == '0') {
                if (v.empty() || v.front() != entry.letter)
                    return false;
            } else if (site == '1') {
                if (lastOf(v) != entry.letter)
                    return false;
            } else if (s.find(site) != std::string::npos &&
                       firstModifiedLetter(s, site, v) != entry.letter) {
                // Reached only when the residue occurs in s. A residue that the peptide lacks sets
                // no condition: a group that wants 'K' labelled accepts a peptide without K.
                return false;
            }
        }
    }
    return true;
}

int QuantEligibilityRules::testRequiredMods(const std::string& s, const std::string& v,
                                            std::string& reason,
                                            const zentavo::zv_errors& log) const {
    if (!haveRequiredMods() || !testsRequiredMods)
        return zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE;
    const std::string missingVar =
        quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_VARMOD);
    // Also true for an empty v. With no variable modification at all, the reason says so instead
    // of naming a single missing one; if none is required, the fixed sites are still tested.
    if (std::ranges::all_of(v, [](char c) { return c == '0'; })) {
        if (!requiredVarModLetters.empty()) {
            reason = filledIn(missingVar, "no variable mods");
            return zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_VARMOD;
        }
    } else {
        // The first missing letter decides the reason. With required letters "13" and v "00100",
        // '1' is found and '3' is not, so the reason names the modification of '3'.
        for (const char letter : requiredVarModLetters) {
            if (v.find(letter) == std::string::npos) {
                KESTRIX_LOG(log, zentavo::zv_log::LOGMSG_QUANT_HELPER_TEST_REQUIRED,
                            requiredVarModLetters, s, v, letter);
                const auto name = varModNameByLetter.find(letter);
                reason = name == varModNameByLetter.end() ? missingVar
                                                          : filledIn(missingVar, name->second);
                return zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_VARMOD;
            }
        }
    }
    for (const char site : requiredFixedSites) {
        bool missing = false;
        // A variable modification on a site takes the place of the fixed one, so only '0' in v
        // shows that the fixed one is present. For required site 'C', s "ACK" and v "00100", C
        // reads v[2] = '1' and counts as missing. A required residue that does not occur in s is
        // missing as well.
        if (site == '0')
            missing = v.empty() || v.front() != '0';
        else if (site == '1')
            missing = lastOf(v) != '0';
        else
            missing = s.find(site) == std::string::npos || firstModifiedLetter(s, site, v) != '0';
        if (missing) {
            KESTRIX_LOG(log, zentavo::zv_log::LOGMSG_QUANT_HELPER_TEST_REQUIRED, requiredFixedSites,
                        s, v, site);
            const std::string text =
                quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_FIXEDMOD);
            const auto name = fixedModNameBySite.find(site);
            reason = name == fixedModNameBySite.end() ? text : filledIn(text, name->second);
            return zv_quant_helper::PEPTIDE_HAS_NO_REQUIRED_FIXEDMOD;
        }
    }
    return zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE;
}

int QuantEligibilityRules::testFixedExclusions(const std::string& s, std::string& reason) const {
    if (!haveExclusions())
        return zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE;
    // Entries are tried in list order and the first match sets both code and reason, so the order
    // matters when several would exclude the peptide.
    for (const auto& entry : fixedExclusions) {
        for (const auto& [site, position] : entry.sites) {
            if (!excludedDueToFixedMod(s, site, position))
                continue;
            // Only the local code has a text with placeholders for position and site; the other
            // text is used whole.
            reason = entry.code == zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_FIXEDMOD
                         ? filledIn(entry.text, positionFlagsToText(position), std::string(1, site))
                         : entry.text;
            return entry.code;
        }
    }
    return zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE;
}

int QuantEligibilityRules::testVariableExclusions(const std::string& s, const std::string& v,
                                                  const zentavo::zv_protein* protein,
                                                  int peptideIndex, std::string& reason) const {
    if (!haveExclusions())
        return zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE;
    for (const auto& entry : variableExclusions) {
        for (const auto& [site, position] : entry.sites) {
            if (!excludedDueToVariableMod(s, v, site, position, entry.letter, protein,
                                          peptideIndex))
                continue;
            // Here the plain variable code has the complete text, while the local and
            // unmodified-site codes still need position and site.
            reason =
                entry.code == zv_quant_helper::PEPTIDE_HAS_EXCLUDED_VARMOD
                    ? entry.text
                    : filledIn(entry.text, positionFlagsToText(position), std::string(1, site));
            return entry.code;
        }
    }
    return zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE;
}

bool QuantEligibilityRules::peptideFitsExclusiveGroup(const std::string& s,
                                                      const std::string& v) const {
    // Groups are alternatives: one that fits completely is enough, and matches spread over two
    // groups do not add up.
    return std::ranges::any_of(exclusiveGroups, [&](const auto& group) {
        return peptideFitsExclusiveGroupMods(s, v, group);
    });
}

char QuantEligibilityRules::modLetter(const std::string& name) const {
    // The map is ordered by letter, so if two names differ only in case, the lowest letter is
    // returned.
    for (const auto& [letter, modName] : varModNameByLetter) {
        if (zentavoStrcasecmp(modName.c_str(), name.c_str()) == 0)
            return letter;
    }
    // '\0' means not found and must not be confused with '0', the code for unmodified.
    return '\0';
}

} // namespace kestrix_internal
