// The label-free and readable forms of a peptide's modification string.

#include "chemistry/unimod/specificity_text.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "ms1/quantitation/modification_names.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"

#include <map>
#include <string_view>
#include <vector>

namespace kestrix_internal {

char varModIndexCharacter(int number) {
    // 10 is "a": the character 87 above the number.
    constexpr int kLetterOffset = 87;
    // Number 10 gives 97, which is "a", and 32 gives 119, which is "w".
    return static_cast<char>(number <= 9 ? '0' + number : number + kLetterOffset);
}

char canonicalIndexCharacter(char code) {
    // Only "A" to "W" fold, the letters of numbers 10 to 32; digits, lower-case letters and
    // everything else pass unchanged. Comparisons and lookups by character go through here,
    // because the lookup's keys are lower case.
    return code >= 'A' && code <= 'W' ? asciiLower(code) : code;
}

} // namespace kestrix_internal

namespace zentavo {

namespace {

using kestrix_internal::canonicalIndexCharacter;
using kestrix_internal::toLower;
using kestrix_internal::zv_ms1quant_modname_lookup;

constexpr char kUnmodified = '0';

/// "Oxidation" of "Oxidation (M)": the name without its site.
std::string baseNameOf(const std::string& name) {
    // The last parenthesis counts, so a name that has others before its site keeps them:
    // "Label:13C(6) (K)" gives "Label:13C(6)".
    const auto open = name.rfind('(');
    if (open == std::string::npos)
        return name;
    return std::string(kestrix_internal::trimRight(std::string_view(name).substr(0, open), " "));
}

// Asks for names from number 1 up and stops at the first empty one, so the numbers must run
// without a gap. The concise names need a second pass, since whether a base name is shared is
// known only once all names are in.
std::unique_ptr<zv_ms1quant_modname_lookup> buildLookup(const zv_searchparams& params) {
    auto lookup = std::make_unique<zv_ms1quant_modname_lookup>();
    std::map<std::string, std::vector<std::pair<std::string, char>>> byBaseName;
    for (int i = 1;; ++i) {
        const std::string name = params.getVarModsName(i);
        if (name.empty())
            break;
        const char index = kestrix_internal::varModIndexCharacter(i);
        lookup->indexByVarModName[toLower(name)] = index;
        lookup->varModNameByIndex[index] = name;
        byBaseName[baseNameOf(name)].emplace_back(name, index);
    }
    for (const auto& [baseName, members] : byBaseName) {
        // "Phospho (ST)" and "Phospho (Y)" together both become "Phospho", while a lone "Oxidation
        // (M)" keeps its site.
        for (const auto& [name, index] : members)
            lookup->conciseNameByIndex[index] = members.size() == 1 ? name : baseName;
    }
    return lookup;
}

/// Sets to "0" the positions of `mods` where modification `index` sits on one of the residues of
/// the peptide that `sites` (lower case) names, letter case aside, or on the terminus it names.
void clearPositions(std::string_view sites, const std::string& peptide, std::string& mods,
                    char index) {
    // A modification string has one character for the N-terminus, one for each residue and one for
    // the C-terminus. An empty string makes at() throw here and below.
    if (sites == "n-term") {
        mods.at(0) = kUnmodified;
        return;
    }
    if (sites == "c-term") {
        mods.at(mods.size() - 1) = kUnmodified;
        return;
    }
    for (std::size_t k = 0; k < peptide.size(); ++k) {
        // Residue k stands at k + 1, after the N-terminus. With peptide "MK", sites "k" and index
        // "1", "0110" becomes "0100": the same modification on M stays. An empty site names no
        // residue and clears nothing.
        if (sites.find(kestrix_internal::asciiLower(peptide[k])) != std::string_view::npos &&
            canonicalIndexCharacter(mods.at(k + 1)) == index)
            mods.at(k + 1) = kUnmodified;
    }
}

/// The rule of a component's "mod_file" text: the variable modification that it names, with
/// the site between its last parentheses; none when the search has no such modification.
std::optional<zv_ms1quant_modname_lookup::LabelRule>
labelRuleOf(const zv_ms1quant_modname_lookup& lookup, const std::string& modFile) {
    const std::string name = toLower(modFile);
    const auto index = lookup.indexByVarModName.find(name);
    if (index == lookup.indexByVarModName.end())
        return std::nullopt;
    // Lower case again at the end, because clearPositions() compares the site with "n-term",
    // "c-term" and lower-case residues.
    const std::string site =
        kestrix_internal::specString2Unimod(kestrix_internal::extractLastBetween(name, "(", ")"))
            .first;
    return zv_ms1quant_modname_lookup::LabelRule{index->second, toLower(site)};
}

} // namespace

// Built from the search parameters on first use and kept. It is handed out modifiable because
// getLabelFree() adds the label rules that it meets.
kestrix_internal::zv_ms1quant_modname_lookup& zv_ms1quantitation::modNames() {
    if (!modNameLookup)
        modNameLookup = buildLookup(summary_->getResfile().params());
    return *modNameLookup;
}

// Takes the component's label modifications out of copies of both strings, then merges the two
// into one, so that partners differing only in their labels get the same text.
std::string zv_ms1quantitation::getLabelFree(const std::string& peptide, const std::string& varMods,
                                             const std::string& summedMods,
                                             const zv_quant_component& component) {
    zv_ms1quant_modname_lookup& lookup = modNames();
    std::string first = varMods;
    std::string second = summedMods;
    // Both strings are cleared before they are merged; otherwise a label taken out of the first
    // could come back from the second. An empty second string has no places to clear, and at()
    // would throw on it.
    const auto clear = [&](std::string_view sites, char index) {
        clearPositions(sites, peptide, first, index);
        if (!second.empty())
            clearPositions(sites, peptide, second, index);
    };
    const int numGroups = component.getNumberOfModificationGroups();
    for (int g = 0; g < numGroups; ++g) {
        const zv_quant_modgroup& group = *component.getModificationGroupByNumber(g);
        for (int m = 0; m < group.getNumberOfModFiles(); ++m) {
            const std::string modFile = group.getModFile(m);
            // A text without a rule is stored too, as an empty optional, so the search for its
            // name is not repeated for the next peptide.
            auto rule = lookup.labelRuleByModFile.find(modFile);
            if (rule == lookup.labelRuleByModFile.end())
                rule =
                    lookup.labelRuleByModFile.emplace(modFile, labelRuleOf(lookup, modFile)).first;
            if (rule->second)
                clear(rule->second->site, rule->second->index);
        }
        for (int d = 0; d < group.getNumberOfLocalDefinitions(); ++d) {
            const zv_quant_localdef& definition = *group.getLocalDefinition(d);
            const std::string title = toLower(definition.getTitle());
            // Names that begin with the title sort directly from where the title itself would
            // stand, so if the first name found there does not begin with it, none does. The title
            // "label:13c(6)" finds "label:13c(6) (k)".
            const auto index = lookup.indexByVarModName.lower_bound(title);
            if (index == lookup.indexByVarModName.end() || !index->first.starts_with(title))
                continue;
            // The sites come from the definition here, not from the parentheses of the
            // modification's name.
            for (int s = 0; s < definition.getNumberOfSpecificities(); ++s)
                clear(toLower(definition.getSpecificity(s)->getSite()), index->second);
        }
    }
    if (second.empty())
        return first;
    // The summed modifications fill what the variable ones leave; where the summed text is
    // shorter, the variable one stands.
    for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
        // "0100" with the summed "0020" gives "0120"; where both have a modification, the variable
        // one wins.
        if (first[i] == kUnmodified)
            first[i] = second[i];
    }
    return first;
}

std::string zv_ms1quantitation::getReadableVarMods(const std::string& varMods) {
    const zv_ms1quant_modname_lookup& lookup = modNames();
    std::string text;
    for (std::size_t i = 0; i < varMods.size(); ++i) {
        if (varMods[i] == kUnmodified)
            continue;
        text += "; ";
        // The index equals the residue's position counted from 1, because the N-terminus takes 0.
        // The termini get no number: "0100" gives "(1) Oxidation (M)" if "1" is that modification,
        // and "1000" the name alone.
        if (i != 0 && i != varMods.size() - 1)
            text += "(" + std::to_string(i) + ") ";
        const auto name = lookup.varModNameByIndex.find(canonicalIndexCharacter(varMods[i]));
        if (name != lookup.varModNameByIndex.end())
            text += name->second;
    }
    // Drops the separator that leads the first entry. The check is needed because substr(2) throws
    // on an empty text.
    return text.empty() ? text : text.substr(2);
}

std::string zv_ms1quantitation::getReadableVarModsConcise(const std::string& varMods) {
    const zv_ms1quant_modname_lookup& lookup = modNames();
    // Counting by concise name adds up modifications that share a base name: one "Phospho (ST)"
    // and one "Phospho (Y)" give "2 Phospho". The map also puts the names in alphabetical order,
    // whatever their positions in the peptide.
    std::map<std::string, int> counts;
    for (const char code : varMods) {
        if (code == kUnmodified)
            continue;
        // A character that the lookup does not know is left out of the counts.
        const auto name = lookup.conciseNameByIndex.find(canonicalIndexCharacter(code));
        if (name != lookup.conciseNameByIndex.end())
            ++counts[name->second];
    }
    std::string text;
    for (const auto& [name, count] : counts) {
        text += "; ";
        if (count > 1)
            text += std::to_string(count) + " ";
        text += name;
    }
    return text.empty() ? text : text.substr(2);
}

} // namespace zentavo
