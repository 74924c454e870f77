/*
 * Decides whether a peptide match carries what a quantitation group expects. VarModTester::test
 * lays a SiteSurvey over the match's texts, and testGroup turns the group's modifications,
 * unmodified sites and local definitions into positions to look at. Positions tested update two
 * running flags, and the group's mode decides at the end how to read them. Names and sites from
 * the group are lowered first, because they are compared with lower-case texts.
 */
#include "summary/engine/mod_tester.hpp"

#include "chemistry/unimod/specificity_text.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {

namespace {

constexpr char kUnmodified = '0';

/// Goes through the sites that a group names and notes whether they carry what it expects.
struct SiteSurvey {
    std::string_view varMods;
    std::string_view summedMods;
    std::string_view sequence;
    bool atProteinNTerm;
    bool atProteinCTerm;

    // If no position is tested, both flags keep these values: a group whose sites are absent from
    // the sequence leaves everyMatched true and someMatched false.
    bool everyMatched = true;
    bool someMatched = false;

    void testPosition(std::size_t position, char code) {
        const auto hasCode = [&](std::string_view mods) {
            return position < mods.size() && mods[position] == code;
        };
        const bool matched = hasCode(varMods) || hasCode(summedMods);
        everyMatched &= matched;
        someMatched |= matched;
    }

    /// `site` is a terminus or a set of residues.
    void testSite(std::string_view site, std::string_view position, char code) {
        const bool needsProteinEnd = contains(position, "protein");
        if (site == "n-term") {
            if (atProteinNTerm || !needsProteinEnd)
                testPosition(0, code);
        } else if (site == "c-term") {
            // Index 0 is the N terminus and residue i sits at i + 1, so with 7 residues the C
            // terminus is at 8.
            if (atProteinCTerm || !needsProteinEnd)
                testPosition(sequence.size() + 1, code);
        } else {
            for (std::size_t i = 0; i < sequence.size(); ++i) {
                if (contains(site, sequence[i]))
                    testPosition(i + 1, code);
            }
        }
    }

    /// `name` ends with its sites, as in "label:13c(6) (k)".
    void testModification(const std::string& name, char code) {
        // The last pair of brackets is the one to read, as a name can hold others: "label:13c(6)
        // (k)" has to give "k", not "6".
        const auto [site, position] = specString2Unimod(extractLastBetween(name, "(", ")"));
        testSite(site, position, code);
    }

    void testGroup(const zentavo::zv_quant_modgroup& group, std::map<std::string, char>& codes) {
        for (int i = 0; i < group.getNumberOfModFiles(); ++i) {
            // A modification that the search did not use gets code 0, which matches nowhere.
            const std::string name = toLower(group.getModFile(i));
            testModification(name, codes[name]);
        }
        for (int i = 0; i < group.getNumberOfUnmodified(); ++i) {
            const zentavo::zv_quant_unmodified& unmodified = *group.getUnmodified(i);
            testSite(toLower(unmodified.getSite()), toLower(unmodified.getPosition()), kUnmodified);
        }
        for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
            const std::string title = toLower(group.getLocalDefinition(i)->getTitle());
            for (const auto& [name, code] : codes) {
                if (name.starts_with(title))
                    testModification(name, code);
            }
        }
    }
};

} // namespace

bool VarModTester::test(const zv_peptidesummarybase& engine,
                        const zentavo::zv_quant_modgroup* group, std::string_view varMods,
                        std::string_view summedMods, std::string_view sequence, bool atProteinNTerm,
                        bool atProteinCTerm) {
    const std::string mode = toLower(group->getMode());
    SiteSurvey survey{varMods, summedMods, sequence, atProteinNTerm, atProteinCTerm};
    // A fixed group is not surveyed, so someMatched stays false and the result comes down to
    // !isRequired().
    if (mode != "fixed")
        survey.testGroup(*group, engine.varModCodeTable());
    // For site "k" in "akck" the positions are 2 and 4; a code at 2 alone clears everyMatched and
    // fails the group.
    if (mode == "exclusive" && !survey.everyMatched)
        return false;
    return survey.someMatched || (mode != "variable" && !group->isRequired());
}

} // namespace kestrix_internal
