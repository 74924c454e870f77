// Whether a match carries the labels by which a quantitation method tells its samples apart.

#include "kestrix/quant_config/component.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/text/text_results_access.hpp"
#include "summary/engine/mod_tester.hpp"
#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

namespace {

/// Reads lines such as "delta1=15.994915,Oxidation (M)".
void fillVarModCodeTable(const zv_vorlexresfile_dat& file, std::map<std::string, char>& codes) {
    KeyLines lines;
    TextResultsAccess::readSection(file, zv_vorlexresfile_dat::SEC_MASSES, lines);
    for (auto [key, value] : lines) {
        // The loop variables are copies, so they can be cut up here: consumePrefix leaves just the
        // number in the key, and a line without a comma is passed over.
        if (!consumePrefix(key, "delta") || !contains(value, ','))
            continue;
        takeField(value, ',');
        // Names are stored in lower case because TestedMatch lowers the strings of the match in
        // the same way. The example line above files the code for number 1 under "oxidation (m)";
        // a name that occurs twice keeps the later code.
        codes[toLower(value)] = asciiLower(varModNumberToChar(toInt(key)));
    }
}

/// A match in the form that VarModTester takes.
class TestedMatch {
public:
    TestedMatch(const zv_peptidesummary_dat& summary, const zv_peptide& match)
        : summary_(summary), varMods_(toLower(match.getVarModsStr())),
          summedMods_(toLower(match.getSummedModsStr())),
          sequence_(toLower(match.getPeptideStr())) {
        // The table belongs to the summary, so the first match tested fills it and later ones find
        // it ready.
        if (summary.varModCodeTable().empty())
            fillVarModCodeTable(summary.getDatResfile(), summary.varModCodeTable());
        match.getAnyProteinTermination(atProteinNTerm_, atProteinCTerm_);
    }

    bool satisfies(const zentavo::zv_quant_modgroup& group) const {
        return VarModTester::test(summary_, &group, varMods_, summedMods_, sequence_,
                                  atProteinNTerm_, atProteinCTerm_);
    }

private:
    const zv_peptidesummary_dat& summary_;
    std::string varMods_;
    std::string summedMods_;
    std::string sequence_;
    bool atProteinNTerm_ = false;
    bool atProteinCTerm_ = false;
};

} // namespace

bool zv_peptidesummary_dat::isPeptideModificationMatch(const zentavo::zv_quant_modgroup& group,
                                                       const zv_peptide& match) const {
    return TestedMatch(*this, match).satisfies(group);
}

bool zv_peptidesummary_dat::isPeptideComponentMatch(const zentavo::zv_quant_component& component,
                                                    const zv_peptide& match) const {
    // Built once, before the loop, so that the strings of the match are lowered a single time for
    // all the groups.
    const TestedMatch tested(*this, match);
    for (int i = 0; i < component.getNumberOfModificationGroups(); ++i) {
        const zentavo::zv_quant_modgroup* group = component.getModificationGroupByNumber(i);
        // Every group has to be satisfied. Null groups are passed over, and a component without
        // groups therefore accepts any match.
        if (group && !tested.satisfies(*group))
            return false;
    }
    return true;
}

} // namespace kestrix_internal
