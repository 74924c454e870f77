/*
 * Turns a quantitation method into the rules by which peptides are later judged quantifiable. The
 * constructor reads the search's modifications first, then lets a builder check the method's
 * groups against them and Unimod while it fills the rules: required modifications, exclusions,
 * quality limits and exclusive groups. Any group that cannot be resolved throws, which ends the
 * reading and becomes an error on the helper. Modifications are handled in two forms, as sites for
 * those fixed on a residue and as the search's letters for variable ones.
 */
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "quantitation/eligibility/rules.hpp"

#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "logging/message_format.hpp"
#include "platform/text.hpp"
#include "platform/value_conversion.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// Thrown, inside construction only, with the text of error 0x1410.
struct InitFailure {
    std::string text;
};

// Puts the name in place of the text's '%s'. The exception must not leave the constructor of
// zv_quant_helper, which is where it is caught.
[[noreturn]] void fail(std::string_view text, const std::string& name) {
    const MessageArgument argument(name);
    throw InitFailure{formatErrorMessage(text, {&argument, 1})};
}

// The group's mode is lowered before the comparison, so the mode passed in must be in lower case.
// A group without a mode matches none.
bool isMode(const zv_quant_modgroup& group, std::string_view mode) {
    return group.haveMode() && toLower(group.getMode()) == mode;
}

/// Turns a method's groups into rules, checking them against the search and Unimod.
class RulesBuilder {
public:
    // The rules and the Unimod file are held by reference and must outlive the builder. Required
    // groups are collected first and reach the rules through finishRequired(), whereas fixed
    // exclusions are added to them at once.
    RulesBuilder(QuantEligibilityRules& rules, const zv_umod_configfile& umod,
                 VarModCharacters letters)
        : rules_(rules), umod_(umod), letters_(std::move(letters)) {}

    void addRequired(const zv_quant_modgroup& group);
    void finishRequired();
    void addFixedExclusion(const zv_quant_modgroup& group);
    // The caller chooses the list, since plain exclusions and exclusive groups are built alike but
    // kept apart.
    void addVariableExclusion(const zv_quant_modgroup& group, std::vector<VariableExclusion>& out);

private:
    char letterOf(const std::string& modFileName) const;
    /// The code of the first of the definition's mod_file names that the search numbers; '0' if
    /// none.
    char letterOfFirstNumberedName(const zv_quant_localdef& definition) const;
    QuantModSites sitesOfModFile(const std::string& name) const;
    static QuantModSites sitesOfDefinition(const zv_quant_localdef& definition,
                                           std::string_view complaint);

    QuantEligibilityRules& rules_;
    const zv_umod_configfile& umod_;
    VarModCharacters letters_;
    // Sets, because several groups may require the same site or letter; each then appears once in
    // the rules, in sorted order.
    std::set<char> fixedSites_;
    std::set<char> varLetters_;
};

char RulesBuilder::letterOf(const std::string& modFileName) const {
    // The names must match exactly as the search spells them. A missing one ends construction, as
    // a rule without a letter could not be tested.
    const auto letter = letters_.find(modFileName);
    if (letter == letters_.end())
        fail("modification '%s' has no number in the results file", modFileName);
    return letter->second;
}

char RulesBuilder::letterOfFirstNumberedName(const zv_quant_localdef& definition) const {
    constexpr unsigned int kAllNames = 0x7fffffff;
    const zv_umod_modification modification(definition, umod_);
    // The order is that of the definition's own names, so if the search numbers two of them, the
    // earlier name decides. Finding none is left to the callers, which word the failure
    // themselves.
    for (const auto& name : modification.getModFileList(kAllNames)) {
        if (const auto letter = letters_.find(name); letter != letters_.end())
            return letter->second;
    }
    return '0';
}

// Fails in two distinct ways, for a name that Unimod does not know and for one whose sites cannot
// be parsed, so that the message tells which it was.
QuantModSites RulesBuilder::sitesOfModFile(const std::string& name) const {
    zv_modification modification;
    if (!modification.getFromUnimod(name.c_str(), &umod_))
        fail("modification '%s' is not in Unimod", name);
    QuantModSites sites;
    if (!getModificationSites(modification, sites))
        fail("modification '%s' specificities could not be parsed", name);
    return sites;
}

// The complaint is a format whose '%s' receives the definition's title.
QuantModSites RulesBuilder::sitesOfDefinition(const zv_quant_localdef& definition,
                                              std::string_view complaint) {
    QuantModSites sites;
    if (!getLocalDefinitionSites(definition, sites))
        fail(complaint, definition.getTitle());
    return sites;
}

void RulesBuilder::addRequired(const zv_quant_modgroup& group) {
    // A group without a mode is fixed.
    const bool isVariable = group.haveMode() && toLower(group.getMode()) != "fixed";
    // Any mode other than "fixed" counts as variable here, "exclusive" included.
    if (isVariable) {
        // For a variable group the letter is all that is required, so the sites are not looked up
        // and each name must be one that the search numbers.
        for (int i = 0; i < group.getNumberOfModFiles(); ++i)
            varLetters_.insert(letterOf(group.getModFile(i)));
        for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
            const auto& definition = *group.getLocalDefinition(i);
            const char letter = letterOfFirstNumberedName(definition);
            if (letter == '0')
                fail("local group '%s' has no variable modification number in the results file",
                     definition.getTitle());
            varLetters_.insert(letter);
        }
        return;
    }
    // What cannot be fixed on every peptide, such as a protein terminus, is required as the
    // variable modification of that name.
    for (int i = 0; i < group.getNumberOfModFiles(); ++i) {
        const std::string name = group.getModFile(i);
        // The decision is made site by site, so one modification can add to both sets. With a
        // residue K that can be fixed and a protein terminus that cannot, K goes into the fixed
        // sites and the terminus adds the letter of the name. That letter must exist, or
        // construction fails.
        for (const auto& [site, position] : sitesOfModFile(name)) {
            if (modCanBeFixed(site, position))
                fixedSites_.insert(site);
            else
                varLetters_.insert(letterOf(name));
        }
    }
    for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
        const auto& definition = *group.getLocalDefinition(i);
        // As for the named modifications above. The letter is looked up only on meeting a site
        // that cannot be fixed, so a definition whose sites can all be fixed needs no number in
        // the search.
        for (const auto& [site, position] : sitesOfDefinition(
                 definition, "local definition '%s' specificities could not be parsed")) {
            if (modCanBeFixed(site, position)) {
                fixedSites_.insert(site);
                continue;
            }
            const char letter = letterOfFirstNumberedName(definition);
            if (letter == '0')
                fail("local definition '%s' has no variable modification number in the results "
                     "file",
                     definition.getTitle());
            varLetters_.insert(letter);
        }
    }
}

// To be called once, after the last addRequired(): it replaces the lists in the rules, and what is
// collected later would not reach them.
void RulesBuilder::finishRequired() {
    rules_.requiredFixedSites.assign(fixedSites_.begin(), fixedSites_.end());
    rules_.requiredVarModLetters.assign(varLetters_.begin(), varLetters_.end());
}

void RulesBuilder::addFixedExclusion(const zv_quant_modgroup& group) {
    // This text has a place for the modification's name and is filled in for each entry, while the
    // text for local definitions is used as it stands.
    const std::string modText = quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_EXCLUDED_FIXEDMOD);
    for (int i = 0; i < group.getNumberOfModFiles(); ++i) {
        const std::string name = group.getModFile(i);
        const MessageArgument argument(name);
        rules_.fixedExclusions.push_back({zv_quant_helper::PEPTIDE_HAS_EXCLUDED_FIXEDMOD,
                                          formatErrorMessage(modText, {&argument, 1}),
                                          sitesOfModFile(name)});
    }
    for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
        const auto& definition = *group.getLocalDefinition(i);
        rules_.fixedExclusions.push_back(
            {zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_FIXEDMOD,
             quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_FIXEDMOD),
             sitesOfDefinition(definition,
                               "local definition '%s' specificities could not be parsed")});
    }
}

// Appends one entry for each modification file, unmodified site group and local definition, in
// that order. Each entry carries the result code and the finished text to report, so nothing has
// to be formatted when a peptide is judged.
void RulesBuilder::addVariableExclusion(const zv_quant_modgroup& group,
                                        std::vector<VariableExclusion>& out) {
    const std::string modText = quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_EXCLUDED_VARMOD);
    for (int i = 0; i < group.getNumberOfModFiles(); ++i) {
        const std::string name = group.getModFile(i);
        zv_modification modification;
        if (!modification.getFromUnimod(name.c_str(), &umod_))
            fail("modification '%s' is not in Unimod", name);
        // An excluded modification that the search does not number is a failure, not an exclusion
        // without effect.
        const char letter = letterOf(name);
        QuantModSites sites;
        if (!getModificationSites(modification, sites))
            fail("modification '%s' specificities could not be parsed", name);
        const MessageArgument argument(name);
        out.push_back({zv_quant_helper::PEPTIDE_HAS_EXCLUDED_VARMOD,
                       formatErrorMessage(modText, {&argument, 1}), letter, std::move(sites)});
    }
    for (int i = 0; i < group.getNumberOfUnmodified(); ++i) {
        QuantModSites sites;
        if (!getUnmodifiedSites(*group.getUnmodified(i), sites))
            fail("unmodified specifities in modification group '%s' could not be parsed",
                 group.getName());
        // An unmodified site belongs to no modification, so its letter is '0', the same mark that
        // letterOfFirstNumberedName() returns for none.
        out.push_back({zv_quant_helper::PEPTIDE_HAS_UNMODIFIED_SITE,
                       quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_UNMODIFIED_SITE), '0',
                       std::move(sites)});
    }
    for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
        const auto& definition = *group.getLocalDefinition(i);
        QuantModSites sites =
            sitesOfDefinition(definition, "local definition '%s' specifities could not be parsed");
        // Here '0' must be refused, or the entry could not be told by its letter from one that
        // names no modification.
        const char letter = letterOfFirstNumberedName(definition);
        if (letter == '0')
            fail("local definition '%s' has no variable modification number in the results file",
                 definition.getTitle());
        out.push_back({zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_VARMOD,
                       quantifiabilityText(zv_quant_helper::PEPTIDE_HAS_EXCLUDED_LOCAL_VARMOD),
                       letter, std::move(sites)});
    }
}

void readSearchMods(const zv_searchparams& params, const VarModCharacters& letters,
                    QuantEligibilityRules& rules) {
    // Turns the map round, from name to letter into letter to name, so that a letter found on a
    // peptide can be reported by name.
    for (const auto& [name, letter] : letters)
        rules.varModNameByLetter.emplace(letter, name);
    // Fixed modifications are numbered from 1 and their count is not asked for: the first empty
    // name ends the list.
    for (int i = 1;; ++i) {
        const std::string name = params.getFixedModsName(i);
        if (name.empty())
            break;
        // If two fixed modifications name the same residue, emplace keeps the one with the lower
        // number.
        for (const char residue : params.getFixedModsResidues(i))
            rules.fixedModNameBySite.emplace(residue, name);
    }
}

// Required groups may belong to the method as a whole or to one component. Both kinds go into the
// same sets, so a peptide's rules do not record which of them asked for a modification. The
// fractions of the components' file indexes are gathered on the same pass.
void readRequiredMods(const zv_quant_method& method, RulesBuilder& builder,
                      QuantEligibilityRules& rules) {
    const auto isRequired = [](const zv_quant_modgroup& group) {
        // A group that does not state the attribute is not required, whatever the getter would
        // return by default.
        return group.haveRequired() && group.isRequired();
    };
    for (int i = 0; i < method.getNumberOfModificationGroups(); ++i) {
        if (const auto& group = *method.getModificationGroupByNumber(i); isRequired(group))
            builder.addRequired(group);
    }
    for (int c = 0; c < method.getNumberOfComponents(); ++c) {
        const auto& component = *method.getComponentByNumber(c);
        for (int i = 0; i < component.getNumberOfFileIndexes(); ++i) {
            const auto& fileIndex = *component.getFileIndex(i);
            // The first fraction given for a file index is kept, even if a later component lists
            // the same index again.
            rules.fractionByFileIndex.emplace(fileIndex.getContent(), fileIndex.getFraction());
        }
        for (int i = 0; i < component.getNumberOfModificationGroups(); ++i) {
            if (const auto& group = *component.getModificationGroupByNumber(i); isRequired(group))
                builder.addRequired(group);
        }
    }
    // Must follow both loops, as it copies the collected sets into the rules.
    builder.finishRequired();
}

void readExclusions(const zv_quant_method& method, RulesBuilder& builder,
                    QuantEligibilityRules& rules) {
    for (int i = 0; i < method.getNumberOfExclusions(); ++i) {
        // Exclusions refer to groups by name. A name that matches no group, or a group without a
        // mode, is passed over without an error, unlike a modification that cannot be resolved.
        const auto* group = method.getModificationGroupByName(method.getExclusion(i).c_str());
        if (!group || !group->haveMode())
            continue;
        // Every stated mode other than "fixed" is treated as variable.
        if (isMode(*group, "fixed"))
            builder.addFixedExclusion(*group);
        else
            builder.addVariableExclusion(*group, rules.variableExclusions);
    }
}

void readQuality(const zv_quant_quality& quality, QuantEligibilityRules& rules) {
    // Needs both an explicit setting and a true value; an absent attribute leaves the test off.
    rules.uniquePepseq = quality.haveUniquePepseq() && quality.isUniquePepseq();
    // The sign is dropped, so -2 and 2 both ask for a charge of at least 2.
    if (quality.haveMinPrecursorCharge())
        rules.minPrecursorCharge = std::abs(quality.getMinPrecursorCharge());
    // Everything below depends on the threshold type, so settings that do not must be read above
    // this return.
    if (!quality.havePepThresholdType())
        return;
    constexpr double kNoTest = -1.0;
    double value = kNoTest;
    if (quality.havePepThresholdValue())
        strToDoubleChecked(quality.getPepThresholdValue(), value, kNoTest);
    // All negative values become the one mark for no test: -0.05 gives -1, while 0.05 and 0 are
    // kept as limits.
    const double limit = value < 0.0 ? kNoTest : value;
    // At most one of the four tests is set. The identity and homology types ignore the value, and
    // an unknown type sets nothing.
    const std::string type = toLower(quality.getPepThresholdType());
    if (type == "minimum score")
        rules.minScore = limit;
    else if (type == "maximum expect")
        rules.maxExpect = limit;
    else if (type == "at least identity")
        rules.atLeastIdentity = true;
    else if (type == "at least homology")
        rules.atLeastHomology = true;
}

void readExclusiveGroups(const zv_quant_method& method, RulesBuilder& builder,
                         QuantEligibilityRules& rules) {
    // Exclusive groups matter only if the method states that the search is not constrained. With
    // the attribute absent or true, none are read and their modifications are not checked either.
    if (!method.haveConstrainSearch() || method.isConstrainSearch())
        return;
    for (int c = 0; c < method.getNumberOfComponents(); ++c) {
        const auto& component = *method.getComponentByNumber(c);
        for (int i = 0; i < component.getNumberOfModificationGroups(); ++i) {
            const auto& group = *component.getModificationGroupByNumber(i);
            if (!isMode(group, "exclusive"))
                continue;
            // Each group gets a list of its own, so that the entries of one can be weighed against
            // those of another; merged into the variable exclusions, they would lose that
            // grouping.
            std::vector<VariableExclusion> entries;
            builder.addVariableExclusion(group, entries);
            rules.exclusiveGroups.push_back(std::move(entries));
        }
    }
}

void readProtocol(const zv_quant_method& method, QuantEligibilityRules& rules) {
    // Without a protocol both flags keep the values that the rules start with.
    if (!method.haveProtocol())
        return;
    const std::string type = method.getProtocol()->getType();
    rules.isAverageProtocol = type == "average";
    // Required modifications are thus tested for the "reporter" and "multiplex" types, and also
    // for "null".
    rules.testsRequiredMods = type != "average" && type != "precursor" && type != "replicate";
}

// One site at either protein terminus is enough, since whether a peptide lies there cannot be told
// without its protein.
bool speaksOfProteinTermini(const std::vector<VariableExclusion>& exclusions) {
    for (const auto& entry : exclusions) {
        for (const auto& site : entry.sites) {
            if (site.position == kPositionProteinNTerm || site.position == kPositionProteinCTerm)
                return true;
        }
    }
    return false;
}

} // namespace

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

// The summary, method and Unimod file are kept by reference and must outlive the helper.
// Construction does not throw InitFailure to the caller: a failure is recorded as an error, so the
// caller has to check validity before use.
zv_quant_helper::zv_quant_helper(const zv_peptidesummary& summary, const zv_quant_method& method,
                                 const zv_umod_configfile& umod, int fileIndex)
    : summary_(summary), method_(method), umod_(umod), fileIndex_(fileIndex) {
    auto rules = std::make_unique<QuantEligibilityRules>();
    const zv_searchparams& params = summary.getResfile().params();
    VarModCharacters letters = getVarModCharacters(params);
    // Has to come before the next line, which moves the letters into the builder.
    readSearchMods(params, letters, *rules);
    RulesBuilder builder(*rules, umod, std::move(letters));
    try {
        // These steps can throw, and the first failure ends them all, so one error is reported
        // even if several groups are at fault.
        readRequiredMods(method, builder, *rules);
        readExclusions(method, builder, *rules);
        if (const auto* quality = method.getQuality())
            readQuality(*quality, *rules);
        readExclusiveGroups(method, builder, *rules);
    } catch (const InitFailure& failure) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_HELPER_FAILEDINIT, failure.text);
        // The partly filled rules are kept even so, because getFraction() follows rules_ without a
        // test for null.
        rules_ = std::move(rules);
        return;
    }
    // Looks at the finished list of variable exclusions, so it must come after readExclusions().
    rules->needProteinForExclusions = speaksOfProteinTermini(rules->variableExclusions);
    readProtocol(method, *rules);
    // Moving the pointer leaves the rules where they are, so the builder's reference to them stays
    // valid.
    rules_ = std::move(rules);
}

// Defined here, where the rules' type is complete, as the owning pointer needs that to delete
// them.
zv_quant_helper::~zv_quant_helper() = default;

const zv_quant_method& zv_quant_helper::getMethod() const {
    return method_;
}

const zv_peptidesummary& zv_quant_helper::getSummary() const {
    return summary_;
}

int zv_quant_helper::getFraction(int content) const {
    const auto fraction = rules_->fractionByFileIndex.find(content);
    // A result of -1 means that no component lists this file index.
    return fraction == rules_->fractionByFileIndex.end() ? -1 : fraction->second;
}

} // namespace zentavo
