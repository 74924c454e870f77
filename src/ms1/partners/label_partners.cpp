// Building the label partners that a precursor quantitation match lacks.

#include "ms1/partners/label_partners.hpp"
#include "chemistry/unimod/specificity_text.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/modification_vector.hpp"
#include "kestrix/chemistry/unimod/amino_acid.hpp"
#include "kestrix/chemistry/unimod/composition.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/chemistry/unimod/element.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "kestrix/fragments/mass_calculator.hpp"
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/match.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "quantitation/eligibility/rules.hpp"

#include <set>

namespace kestrix_internal {

using namespace zentavo;

// Makes the group's own modifications available by title. One whose title is already known
// replaces the entry, so the group's definition wins; a null group changes nothing.
void addGroupLocalDefinitions(zv_umod_configfile& umod, const zv_quant_modgroup* group) {
    if (group == nullptr)
        return;
    for (int d = 0; d < group->getNumberOfLocalDefinitions(); ++d) {
        const zv_umod_modification definition(*group->getLocalDefinition(d), umod);
        const std::string title = definition.getTitle();
        if (umod.getModificationByName(title.c_str()) != nullptr)
            umod.updateModificationByName(title.c_str(), &definition);
        else
            umod.appendModification(&definition);
    }
}

// Adds to the delta's monoisotopic mass the shift of each replaced element times its count: 6
// atoms that each gain 1.00335 add 6.0201. Returns true only when the modification was changed,
// which tells the caller to write it back.
bool shiftModificationDelta(const zv_umod_configfile& /*umod*/, zv_umod_modification& modification,
                            const std::map<std::string, double>& massShift) {
    const zv_umod_composition* delta = modification.getDelta();
    if (delta == nullptr)
        return false;
    double shift = 0;
    for (int r = 0; r < delta->getNumberOfElemRefs(); ++r) {
        const zv_umod_elemref& ref = *delta->getElemRef(r);
        const auto entry = massShift.find(ref.getSymbol());
        if (entry != massShift.end())
            shift += ref.getNumber() * entry->second;
    }
    // Still exactly 0 when none of the delta's elements is replaced, and also when the
    // contributions cancel out.
    if (shift == 0.0)
        return false;
    zv_umod_composition shifted(*delta);
    shifted.setMonoMass(delta->getMonoMass() + shift);
    modification.setDelta(&shifted);
    return true;
}

namespace {

void shiftAminoAcids(zv_umod_configfile& umod, const std::map<std::string, double>& massShift) {
    for (int a = 0; a < umod.getNumberOfAminoAcids(); ++a) {
        const zv_umod_aminoacid& acid = *umod.getAminoAcidByNumber(a);
        double mass = acid.getMonoMass();
        bool matched = false;
        for (int r = 0; r < acid.getNumberOfElemRefs(); ++r) {
            const zv_umod_elemref& ref = *acid.getElemRef(r);
            const auto entry = massShift.find(ref.getSymbol());
            if (entry == massShift.end())
                continue;
            // An element reference without a number stands for one atom.
            mass += (ref.haveNumber() ? ref.getNumber() : 1) * entry->second;
            matched = true;
        }
        // Acids without a replaced element are not written back, so their stored mass stays
        // exactly as it was.
        if (matched) {
            zv_umod_aminoacid shifted(acid);
            shifted.setMonoMass(mass);
            umod.updateAminoAcidByNumber(a, &shifted);
        }
    }
}

void shiftComponentModifications(zv_umod_configfile& umod, const zv_quant_component& component,
                                 const std::map<std::string, double>& massShift) {
    for (int g = 0; g < component.getNumberOfModificationGroups(); ++g) {
        const zv_quant_modgroup& group = *component.getModificationGroupByNumber(g);
        // The candidates are copies, all taken before the first is written back. A modification
        // named twice in one group is therefore shifted from the same starting mass both times,
        // not shifted twice over.
        std::vector<zv_umod_modification> candidates;
        for (int m = 0; m < group.getNumberOfModFiles(); ++m) {
            const int index = umod.findModFileName(group.getModFile(m).c_str());
            // Names that the configuration does not know are passed over without an error.
            if (index >= 0)
                candidates.push_back(*umod.getModificationByNumber(index));
        }
        for (int d = 0; d < group.getNumberOfLocalDefinitions(); ++d)
            candidates.emplace_back(*group.getLocalDefinition(d), umod);
        for (zv_umod_modification& modification : candidates) {
            if (shiftModificationDelta(umod, modification, massShift))
                umod.updateModificationByName(modification.getTitle().c_str(), &modification);
        }
    }
}

} // namespace

// Rewrites `umod` so that its masses are those of the given component. It is changed in place, so
// a caller that needs the plain masses afterwards must pass a copy, as createMissingComponents
// does.
void applyComponentToUnimod(zv_umod_configfile& umod, const zv_quant_component& component) {
    // Local definitions go in first, because the modification shift at the end writes its results
    // back by title.
    for (int g = 0; g < component.getNumberOfModificationGroups(); ++g)
        addGroupLocalDefinitions(umod, component.getModificationGroupByNumber(g));

    std::map<std::string, double> massShift;
    std::map<std::string, std::string> newMonoText;
    for (int i = 0; i < component.getNumberOfIsotopes(); ++i) {
        const zv_quant_isotope& isotope = *component.getIsotope(i);
        // An isotope entry counts only when it names both elements and the configuration knows
        // both; others are ignored.
        if (!isotope.haveOld() || !isotope.haveNew())
            continue;
        const zv_umod_element* from = umod.getElementByName(isotope.getOld().c_str());
        const zv_umod_element* to = umod.getElementByName(isotope.getNew().c_str());
        if (from == nullptr || to == nullptr)
            continue;
        // The shift is filed under the element being replaced. Replacing N (14.003074) by 15N
        // (15.000109) stores about 0.997035 for N. If two entries replace the same element, the
        // later one wins.
        massShift[isotope.getOld()] = to->getMonoMassAsNumber() - from->getMonoMassAsNumber();
        // The mass is kept as text because the element stores it as text, so no digits are lost by
        // formatting a number.
        newMonoText[isotope.getOld()] = to->getMonoMass();
    }
    // Without a usable isotope replacement the masses stay as they are, and only the local
    // definitions have been added.
    if (massShift.empty())
        return;
    // Elements are rewritten only after all shifts are known. Done in the loop above, a later
    // entry could read an element that had already been replaced and get a wrong difference.
    for (int e = 0; e < umod.getNumberOfElements(); ++e) {
        const zv_umod_element& element = *umod.getElementByNumber(e);
        const auto text = newMonoText.find(element.getTitle());
        if (text == newMonoText.end())
            continue;
        zv_umod_element heavier(element);
        heavier.setMonoMass(text->second.c_str());
        umod.updateElementByNumber(e, &heavier);
    }
    shiftAminoAcids(umod, massShift);
    shiftComponentModifications(umod, component, massShift);
}

// Sets up a mass calculator with the masses in `umod` and the search's modifications. Returns
// false if a modification name is unknown to `umod`, if the masses are invalid or if the
// calculator ends up invalid.
bool initAaHelperFromSearch(zv_aahelper& aahelper, const zv_umod_configfile& umod,
                            const zv_searchparams& searchParams) {
    const auto readList = [&](auto nameOf, zv_modvector& list) {
        // Names are numbered from 1 and the first empty name ends the list. The order matters: an
        // entry's place in the list is what the numbers in a peptide's modification string refer
        // to.
        for (int i = 1;; ++i) {
            const std::string name = nameOf(i);
            if (name.empty())
                return true;
            zv_modification modification;
            if (!modification.getFromUnimod(name.c_str(), &umod))
                return false;
            list.appendModification(&modification);
        }
    };
    zv_modvector fixed;
    zv_modvector variable;
    if (!readList([&](int i) { return searchParams.getFixedModsName(i); }, fixed) ||
        !readList([&](int i) { return searchParams.getVarModsName(i); }, variable))
        return false;
    // Built from the `umod` passed in, so isotope shifts applied to it beforehand reach the
    // peptide masses.
    const zv_masses masses(umod, true);
    if (!masses.isValid())
        return false;
    aahelper.setMasses(&masses);
    aahelper.setAvailableModifications(&fixed, &variable);
    return aahelper.isValid();
}

// Gives one number for each character, so positions stay the same: the N-terminus at 0, residue i
// (from 0) at i + 1 and the C-terminus at the end.
std::vector<int> modStringToNumbers(const std::string& text) {
    std::vector<int> numbers;
    numbers.reserve(text.size());
    for (const char code : text)
        numbers.push_back(varModCharToNumber(code));
    return numbers;
}

} // namespace kestrix_internal

namespace zentavo {

namespace {

using kestrix_internal::toLower;

// The character 0, not a null character: it fills a position that carries no modification, whereas
// '\0' means that there is no letter at all.
constexpr char kUnmodified = '0';

/// A component's label: its letter in modification strings ('\0' when the search has no such
/// variable modification), and its site and position texts in lower case.
struct Label {
    char letter;
    std::string site;
    std::string position;
};

// Reads the site and position from the parenthesised part of a modification name. Everything is
// lowered, because the callers compare with lower-case texts and search lower-case peptides.
Label labelOf(const std::string& name, const kestrix_internal::QuantEligibilityRules& rules) {
    const std::string lower = toLower(name);
    const auto [site, position] =
        kestrix_internal::specString2Unimod(kestrix_internal::extractLastBetween(lower, "(", ")"));
    return {rules.modLetter(lower), toLower(site), toLower(position)};
}

/// The labels of a component: of each group its modification-file names, then the first name of
/// each local definition; `unmodified` is called after each group's labels with the group.
template <typename EachUnmodified>
std::vector<Label> labelsOf(const zv_quant_component& component, const zv_umod_configfile& umod,
                            const kestrix_internal::QuantEligibilityRules& rules,
                            EachUnmodified unmodified) {
    std::vector<Label> labels;
    for (int g = 0; g < component.getNumberOfModificationGroups(); ++g) {
        const zv_quant_modgroup& group = *component.getModificationGroupByNumber(g);
        for (int m = 0; m < group.getNumberOfModFiles(); ++m)
            labels.push_back(labelOf(group.getModFile(m), rules));
        for (int d = 0; d < group.getNumberOfLocalDefinitions(); ++d) {
            const zv_umod_modification definition(*group.getLocalDefinition(d), umod);
            const std::vector<std::string> names = definition.getModFileList(0x7FFFFFFF);
            if (!names.empty())
                labels.push_back(labelOf(names.front(), rules));
        }
        // Runs for a group without labels too, so its list of unmodified sites is not missed.
        unmodified(group);
    }
    return labels;
}

/// A character of a modification string, or none past its end.
char at(const std::string& text, std::size_t index) {
    // The '\0' for a position past the end is refused by inSet, so a short string simply matches
    // no label.
    return index < text.size() ? text[index] : '\0';
}

/// Puts the label at a position; what stood there moves to the summed string.
void putLabel(std::string& outV, std::string& outM, std::size_t index, char letter) {
    if (index >= outV.size() || index >= outM.size())
        return;
    // The old letter must be saved before it is overwritten. With "0300" and "0000", putting 5 at
    // index 1 gives "0500" and "0300".
    outM[index] = outV[index];
    outV[index] = letter;
}

// A label that the search has no letter for enters the sets as '\0'. Without the first test it
// would match every position past the end of a string.
bool inSet(const std::set<char>& letters, char code) {
    return code != '\0' && letters.contains(code);
}

} // namespace

// Works out the modification strings of a partner labelled as `target` from a peptide identified
// as `source`. Both outputs start from the label-free string, and a target label is placed only
// where `takes` allows it. `peptide` must be in lower case, since the label sites are.
void zv_quant_helper::applyComponentMods(std::string* outV, std::string* outM,
                                         const zv_quant_component& target,
                                         const zv_quant_component& source,
                                         const std::string& peptide, const std::string& varMods,
                                         const std::string& labelFree,
                                         const std::string& summedMods, bool proteinNTerm,
                                         bool proteinCTerm) const {
    *outV = labelFree;
    *outM = std::string(labelFree.size(), kUnmodified);
    // True when the identified peptide carries no variable modification, which then lets every
    // site of the target take its label. It must be computed here, while `outM` is still all
    // unmodified.
    const bool noVarMods = varMods == *outM;

    std::set<char> anywhere;
    std::set<char> anyNTerm;
    std::set<char> anyCTerm;
    std::set<char> unmodifiedSites;
    bool unmodifiedNTerm = false;
    bool unmodifiedCTerm = false;
    const auto collectUnmodified = [&](const zv_quant_modgroup& group) {
        for (int u = 0; u < group.getNumberOfUnmodified(); ++u) {
            const std::string site = toLower(group.getUnmodified(u)->getSite());
            const std::string position = toLower(group.getUnmodified(u)->getPosition());
            // Unmodified entries name places where the source component carries no label. The
            // termini are kept as flags, other sites by their first letter in lower case.
            if (site == "c-term" && position == "any c-term")
                unmodifiedCTerm = true;
            else if (site == "n-term" && position == "any n-term")
                unmodifiedNTerm = true;
            else if (!site.empty())
                unmodifiedSites.insert(site.front());
        }
    };
    // labelsOf also fills the unmodified sets through the callback. It finishes before the first
    // pass of the loop, and `takes` reads them only later, when they are complete.
    for (const Label& label : labelsOf(source, umod_, *rules_, collectUnmodified)) {
        // Sorts the source's letters by where they may sit. Labels of a protein terminus count
        // only if the peptide lies at that end of a protein.
        if (label.position == "anywhere")
            anywhere.insert(label.letter);
        else if (label.position == "any c-term" ||
                 (label.position == "protein c-term" && proteinCTerm))
            anyCTerm.insert(label.letter);
        else if (label.position == "any n-term" ||
                 (label.position == "protein n-term" && proteinNTerm))
            anyNTerm.insert(label.letter);
    }

    // Whether the source's label (or nothing at all) sat where the target's label goes.
    const auto takes = [&](std::size_t index, const std::set<char>& letters, bool unmodified) {
        // Keeps the partner's labels parallel to the source's. For "akk" with "00100", source
        // letter 1 and target letter 2 on k, index 2 matches and takes the 2, while index 3 holds
        // 0 and stays free, giving "00200". The last two conditions cover sources that have no
        // such letter to find: no residue labels at all, or a site listed as unmodified.
        return noVarMods || inSet(letters, at(varMods, index)) ||
               (!summedMods.empty() && inSet(letters, at(summedMods, index))) || anywhere.empty() ||
               unmodified;
    };
    const auto noOp = [](const zv_quant_modgroup&) {};
    for (const Label& label : labelsOf(target, umod_, *rules_, noOp)) {
        const bool proteinOnly = label.position.find("protein") != std::string::npos;
        if (label.site == "n-term") {
            if ((!proteinOnly || proteinNTerm) && takes(0, anyNTerm, unmodifiedNTerm))
                putLabel(*outV, *outM, 0, label.letter);
        } else if (label.site == "c-term") {
            // An empty string would make the subtraction wrap; index 0 is used instead, and
            // putLabel ignores it as out of range.
            const std::size_t last = labelFree.empty() ? 0 : labelFree.size() - 1;
            if ((!proteinOnly || proteinCTerm) && takes(last, anyCTerm, unmodifiedCTerm))
                putLabel(*outV, *outM, last, label.letter);
        } else if (!label.site.empty()) {
            // Any residue of the site: a label on "KR" takes both lysines and arginines.
            const bool unmodified = unmodifiedSites.contains(label.site.front());
            // Residue i stands at i + 1 in the strings, because index 0 is the N-terminus.
            for (std::size_t i = 0; i < peptide.size(); ++i) {
                if (label.site.find(peptide[i]) != std::string::npos &&
                    takes(i + 1, anywhere, unmodified))
                    putLabel(*outV, *outM, i + 1, label.letter);
            }
        }
    }
}

// The form without a source component: there is nothing to compare with, so each matching site
// takes the label. Labels come from the modification files of the groups, and only those of a
// protein terminus depend on the peptide's place in the protein.
void zv_quant_helper::applyComponentMods(std::string* outV, std::string* outM,
                                         const zv_quant_component& target,
                                         const std::string& peptide, const std::string& labelFree,
                                         bool proteinNTerm, bool proteinCTerm) const {
    *outV = labelFree;
    *outM = std::string(labelFree.size(), kUnmodified);
    for (int g = 0; g < target.getNumberOfModificationGroups(); ++g) {
        const zv_quant_modgroup& group = *target.getModificationGroupByNumber(g);
        for (int m = 0; m < group.getNumberOfModFiles(); ++m) {
            const Label label = labelOf(group.getModFile(m), *rules_);
            const bool proteinOnly = label.position.find("protein") != std::string::npos;
            if (label.site == "n-term") {
                if (!proteinOnly || proteinNTerm)
                    putLabel(*outV, *outM, 0, label.letter);
            } else if (label.site == "c-term") {
                // The test for an empty string keeps size() - 1 from wrapping.
                if ((!proteinOnly || proteinCTerm) && !labelFree.empty())
                    putLabel(*outV, *outM, labelFree.size() - 1, label.letter);
            } else {
                // A label with an empty site also comes here and is placed nowhere, as no residue
                // is found in an empty text.
                for (std::size_t i = 0; i < peptide.size(); ++i) {
                    if (label.site.find(peptide[i]) != std::string::npos)
                        putLabel(*outV, *outM, i + 1, label.letter);
                }
            }
        }
    }
}

// Adds to the match a calculated partner for components of the method that it lacks, derived from
// its first component. Returns 0 without touching the match when the protocol is not "precursor",
// when there is no component to start from or when the match already has as many as the method.
int zv_quant_helper::createMissingComponents(zv_ms1quant_match* match) const {
    const zv_quant_protocol* protocol = method_.getProtocol();
    if (match == nullptr || protocol == nullptr || protocol->getType() != "precursor" ||
        match->getNumComponents() < 1 ||
        match->getNumComponents() == method_.getNumberOfComponents())
        return 0;
    // Components of a match are numbered from 1, those of the method below from 0.
    const zv_ms1quant_match_component first = match->getComponent(1);
    const std::string sequence = match->getPeptideString();
    // The lowered copy is only for finding label sites; the peptide itself is calculated from
    // `sequence`.
    const std::string peptideText = toLower(sequence);
    const std::string labelFree = match->getLabelFreeVarMods();
    const int charge = match->getChargeState();

    int query = 0;
    int rank = 0;
    zv_peptide* identified = nullptr;
    // The partners need the modifications and protein ends of a real identification. If the first
    // component has no peptide key, or the summary has no peptide for it, nothing is built.
    if (!first.getPeptideKey(-1, 1, query, rank) || !summary_.getPeptide(query, rank, identified) ||
        identified == nullptr)
        return 0;
    bool proteinNTerm = false;
    bool proteinCTerm = false;
    // These flags decide later whether labels tied to a protein terminus apply to this peptide.
    identified->getAnyProteinTermination(proteinNTerm, proteinCTerm, zv_peptide::PSM_COMPLETE);
    const std::string varMods = identified->getVarModsStr(zv_peptide::PSM_COMPLETE);
    const std::string summedMods = identified->getSummedModsStr(zv_peptide::PSM_COMPLETE);
    const zv_quant_component* source = method_.getComponentByName(first.getComponent().c_str());

    int count = 0;
    for (int c = 0; c < method_.getNumberOfComponents(); ++c) {
        const zv_quant_component* missing = method_.getComponentByNumber(c);
        // Components that the match already has are skipped, so none is added twice. If the first
        // component's name is unknown to the method, `source` is null and every component is
        // skipped.
        if (missing == nullptr || match->hasComponent(missing->getName()) || source == nullptr)
            continue;
        std::string partnerVarMods;
        std::string partnerSummedMods;
        applyComponentMods(&partnerVarMods, &partnerSummedMods, *missing, *source, peptideText,
                           varMods, labelFree, summedMods, proteinNTerm, proteinCTerm);
        const std::vector<int> variable = kestrix_internal::modStringToNumbers(partnerVarMods);
        const std::vector<int> summed = kestrix_internal::modStringToNumbers(partnerSummedMods);
        zv_aahelper calculator;
        // A fresh copy for each partner: the isotope shifts of one component must not carry over
        // into the next, nor into the shared `umod_`.
        zv_umod_configfile unimod = umod_;
        // Must come before the calculator is set up, which takes its masses and modifications from
        // this copy.
        kestrix_internal::applyComponentToUnimod(unimod, *missing);
        if (kestrix_internal::initAaHelperFromSearch(calculator, unimod,
                                                     summary_.getResfile().params())) {
            // Its complaints concern only this partner, which is added whatever they are.
            zv_errs ignored(zv_errs::sev_warn, true);
            // The peptide is its own whole sequence here, so it runs from residue 1 to `length`.
            const int length = static_cast<int>(sequence.size());
            // The residues in their own letter case, which the calculator reads.
            const zv_peptide partner = calculator.createPeptide(
                sequence.c_str(), length, 1, length, variable, std::vector<int>(variable.size()),
                summed, std::vector<int>(summed.size()), charge, MASS_TYPE_MONO, &ignored);
            match->addCreatedComponent(partner, *missing, -1);
        }
        ++count;
    }
    return count;
}

} // namespace zentavo
