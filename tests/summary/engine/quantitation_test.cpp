/*
 * Checks how a summary assigns a match to a component of the quantitation method and how a single
 * modification group is judged. labelledSearch embeds a method with a light and a heavy component,
 * and the first test asks for the component of each of its matches. The second test builds groups
 * by hand and tests them against one peptide, without any method. The last covers a search that
 * has no method at all.
 */
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

namespace zentavo {
namespace {

using namespace kestrix_test;

// The protocol is the name of an XML element and is closed here, so "precursor" becomes
// <precursor/>. Light wants K unmodified and heavy wants it labelled. The file indexes run against
// the order of the components, so that choosing by index and choosing by order give different
// answers.
Search labelledSearch(const std::string& protocol) {
    const std::string configuration = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Labels">
    <component name="light">
      <modifications mode="exclusive"><unmodified site="K" position="Anywhere"/></modifications>
      <file_index>2</file_index>
    </component>
    <component name="heavy">
      <modifications mode="exclusive"><mod_file>Label (K)</mod_file></modifications>
      <file_index>1</file_index>
    </component>
    <protocol><)xml" + protocol + "/></protocol></method></quantitation>\n";
    return {.queries = {{.matches = {{.sequence = "AKAAK"}}},
                        {.matches = {{.sequence = "AKAAK", .mods = {{2, 1}, {5, 1}}}}},
                        {.matches = {{.sequence = "AKAAK", .mods = {{2, 1}}}}},
                        {.matches = {{.sequence = "AAAAR"}}},
                        {.matches = {{.sequence = "AAAAR", .details = {{"comp", "heavy"}}}}},
                        {.matches = {{.sequence = "AAAAR", .details = {{"comp", "medium"}}}}}},
            .variableMods = {{"Label (K)", 6.020129}},
            .parameters = {{"QUANTITATION", "Labels"}},
            .embeddedFiles = {{"quantitation", configuration}}};
}

TEST(Quantitation, FindsTheComponentOfAMatch) {
    // Query 1 has no label and query 2 has both K labelled, but query 3 has one of two and fits
    // neither component. Query 4 has no K, so both fit and the first, light, is returned. Queries
    // 5 and 6 name their component, and "medium" does not exist. Under replicate the unlabelled
    // query 1 becomes heavy, the component with file index 1.
    const struct {
        std::string protocol;
        int query;
        zv_vorlexresults::QUANT_COMPONENT_STATUS status;
        std::string component;
    } cases[] = {
        {"precursor", 1, zv_vorlexresults::QCS_OK, "light"},
        {"precursor", 2, zv_vorlexresults::QCS_OK, "heavy"},
        {"precursor", 3, zv_vorlexresults::QCS_OK_NO_MATCH, ""},
        {"precursor", 4, zv_vorlexresults::QCS_OK_MULTIPLE_MATCHES, "light"},
        {"precursor", 5, zv_vorlexresults::QCS_OK, "heavy"},
        {"precursor", 6, zv_vorlexresults::QCS_ERROR_BAD_COMPONENT_NAME, ""},
        {"replicate", 1, zv_vorlexresults::QCS_OK, "heavy"},
        {"null", 1, zv_vorlexresults::QCS_ERROR_NO_COMPONENTS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol + std::to_string(c.query));
        OpenSearch search(labelledSearch(c.protocol));
        auto& summary = search.summary();
        zv_quant_component component;
        EXPECT_EQ(
            summary.getQuantitationComponentForPeptide(summary.getPeptide(c.query, 1), component),
            c.status)
            << search.file().getLastErrorString();
        EXPECT_EQ(component.getName(), c.component);
    }
}

TEST(Quantitation, AGroupIsSatisfiedAccordingToItsMode) {
    // One of two lysines is labelled, and the peptide lies inside its protein.
    OpenSearch search({.queries = {{.matches = {{.sequence = "AKAAK", .mods = {{2, 1}, {6, 3}}}}}},
                       .variableMods = {{"Label (K)", 6.02},
                                        {"Acetyl (Protein N-term)", 42.01},
                                        {"Label (C-term)", 4.01}}});
    const auto& summary = search.summary();
    // Exclusive needs the modification at every site, so the free K5 fails it, while variable is
    // content with one. Position 6 lies after the five residues and is the C-terminus. A protein
    // N-terminus does not occur in this peptide: exclusive then holds unless the group is
    // required, but variable fails. A modification that was not searched fails although its site
    // exists. Fixed holds for Label (K) only when it is not required.
    const struct {
        const char* mode;
        const char* modification;
        bool required;
        bool satisfied;
    } cases[] = {
        {"exclusive", "Label (K)", false, false},
        {"variable", "Label (K)", false, true},
        {"exclusive", "Label (C-term)", true, true},
        {"exclusive", "Acetyl (Protein N-term)", false, true},
        {"exclusive", "Acetyl (Protein N-term)", true, false},
        {"variable", "Acetyl (Protein N-term)", false, false},
        {"exclusive", "Unsearched (N-term)", false, false},
        {"fixed", "Label (K)", false, true},
        {"fixed", "Label (K)", true, false},
    };
    for (const auto& c : cases) {
        zv_quant_modgroup group;
        group.setMode(c.mode);
        group.setRequired(c.required);
        group.appendModFile(c.modification);
        EXPECT_EQ(summary.isPeptideModificationMatch(group, summary.getPeptide(1, 1)), c.satisfied)
            << c.mode << ' ' << c.modification << ' ' << c.required;
    }
}

TEST(Quantitation, ASearchWithoutAMethodHasNoComponents) {
    OpenSearch search({.queries = {{.matches = {{}}}}});
    auto& summary = search.summary();
    zv_quant_component component;
    EXPECT_FALSE(summary.hasQuantMethod());
    EXPECT_EQ(summary.getQuantitationComponentForPeptide(summary.getPeptide(1, 1), component),
              zv_vorlexresults::QCS_ERROR_NO_METHOD);
    // Asking for a component without a method is reported twice, as the returned status and as an
    // error on the results file.
    EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_KTX_QUANTITATION_NOMETHOD);
}

} // namespace
} // namespace zentavo
