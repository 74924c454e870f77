/*
 * Checks how texts and modification objects become QuantModSites, a list of pairs of site
 * character and position flag. In a pair, '0' and '1' stand for the N- and C-terminus and letters
 * for residues; flag 0 means anywhere, 1 and 16 the N- and C-terminus of any peptide, 2 and 32
 * those of the protein. The text parsers are tested first, then the functions that turn local
 * definitions, Unimod entries, unmodified elements and results-file modifications into such lists.
 * The last tests cover the one-character codes of variable modifications.
 */
#include "quantitation/modification_sites.hpp"

#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "kestrix/chemistry/unimod/specificity.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrix_internal {
namespace {

using namespace zentavo;

/// (position, site) texts.
using Specificities = std::vector<std::pair<const char*, const char*>>;

// Generic because local and Unimod definitions share the same setters, which lets one list of
// specificities test both.
template <typename Definition, typename Specificity>
Definition definitionOf(const Specificities& specificities) {
    Definition definition;
    for (const auto& [position, site] : specificities) {
        Specificity specificity;
        specificity.setPosition(position);
        specificity.setSite(site);
        definition.appendSpecificity(&specificity);
    }
    return definition;
}

TEST(ModificationSites, PositionTextsAndFlags) {
    // 99 is no expected result, so the first success proves that the flags were written.
    std::uint32_t flags = 99;
    for (const auto& [text, expected] : {std::pair{"Anywhere", 0u},
                                         {"ANY N-TERM", 1u},
                                         {"any c-term", 16u},
                                         {"Protein N-term", 2u},
                                         {"protein c-term", 32u}}) {
        EXPECT_TRUE(positionTextToFlags(text, flags)) << text;
        EXPECT_EQ(flags, expected) << text;
    }
    // A refused text must leave the flags as they were. Letter case is ignored, but a trailing
    // blank is not.
    flags = 99;
    for (const char* text : {"Any", "N-term", "", "anywhere "})
        EXPECT_FALSE(positionTextToFlags(text, flags)) << text;
    EXPECT_EQ(flags, 99u);

    // Flag 0 does not round-trip: it is shown as "Any", which positionTextToFlags refuses, while
    // "Anywhere" is what it reads.
    EXPECT_EQ(positionFlagsToText(0), "Any");
    EXPECT_EQ(positionFlagsToText(1), "Any N-term");
    EXPECT_EQ(positionFlagsToText(16), "Any C-term");
    EXPECT_EQ(positionFlagsToText(2), "Protein N-term");
    EXPECT_EQ(positionFlagsToText(32), "Protein C-term");
    EXPECT_EQ(positionFlagsToText(4), "");
}

TEST(ModificationSites, SiteTextsGiveSortedResidues) {
    // Residues come out in upper case and sorted, with duplicates kept. One unacceptable character
    // fails the whole text, as "KX" and "K1" show.
    const struct {
        const char* text;
        bool ok;
        std::string sites;
    } cases[] = {
        {"n-term", true, "0"}, {"C-Term", true, "1"}, {"KED", true, "DEK"},      {"rk", true, "KR"},
        {"kk", true, "KK"},    {"Y", true, "Y"},      {"N-terminus", false, ""}, {"K R", false, ""},
        {"B", false, ""},      {"KX", false, ""},     {"", false, ""},           {"K1", false, ""},
    };
    for (const auto& c : cases) {
        std::string sites;
        EXPECT_EQ(parseSiteString(c.text, sites), c.ok) << c.text;
        // What a failed parse leaves in the string is not pinned down, so callers should not rely
        // on it.
        if (c.ok) {
            EXPECT_EQ(sites, c.sites) << c.text;
        }
    }
    // Sorting covers only the residues of the parsed text: the result is "QM", not "MQ".
    std::string sites = "Q";
    EXPECT_TRUE(parseSiteString("M", sites));
    EXPECT_EQ(sites, "QM"); // appended
}

TEST(ModificationSites, DefinitionsGiveOneEntryEachSite) {
    const Specificities twoKinds = {{"Any N-term", "N-term"}, {"Anywhere", "KR"}};
    // One specificity can give several entries: "KR" becomes two with the same flag, in the order
    // of the specificities.
    const QuantModSites expected = {{'0', 1}, {'K', 0}, {'R', 0}};

    QuantModSites sites;
    EXPECT_TRUE(getLocalDefinitionSites(
        definitionOf<zv_quant_localdef, zv_quant_specificity>(twoKinds), sites));
    EXPECT_EQ(sites, expected);

    sites.clear();
    EXPECT_TRUE(getUnimodModificationSites(
        definitionOf<zv_umod_modification, zv_umod_specificity>(twoKinds), sites));
    EXPECT_EQ(sites, expected);

    sites.clear();
    // A definition without specificities is a success with no sites, not an error.
    EXPECT_TRUE(getLocalDefinitionSites(zv_quant_localdef(), sites));
    EXPECT_TRUE(sites.empty());

    // One bad specificity fails the whole definition, even when a good one came before it; here a
    // bad position and then a bad site.
    for (const Specificities& bad :
         {Specificities{{"Anywhere", "K"}, {"Any", "R"}}, Specificities{{"Anywhere", "B"}}}) {
        sites.clear();
        EXPECT_FALSE(getLocalDefinitionSites(
            definitionOf<zv_quant_localdef, zv_quant_specificity>(bad), sites));
    }
}

TEST(ModificationSites, UnmodifiedElementNeedsPositionAndSite) {
    zv_quant_unmodified unmodified;
    unmodified.setPosition("Protein C-term");
    unmodified.setSite("c-term");
    QuantModSites sites;
    EXPECT_TRUE(getUnmodifiedSites(unmodified, sites));
    EXPECT_EQ(sites, (QuantModSites{{'1', 32}}));

    // Each refusal has a single cause: first a bad site with a valid position, then, with the site
    // valid again, a bad position.
    unmodified.setSite("Z");
    EXPECT_FALSE(getUnmodifiedSites(unmodified, sites));
    unmodified.setSite("K");
    unmodified.setPosition("N-term");
    EXPECT_FALSE(getUnmodifiedSites(unmodified, sites));
}

TEST(ModificationSites, ResultsFileModificationsByType) {
    // Residue types give one entry for each residue, and none at all is still a success. Plain
    // terminus types give '0' or '1', while the types that combine both keep the residue letter
    // and carry the terminus in the flag. An unknown type fails and adds nothing.
    const struct {
        int type;
        std::string residues;
        bool ok;
        QuantModSites expected;
    } cases[] = {
        {MOD_TYPE_RESIDUE, "ST", true, {{'S', 0}, {'T', 0}}},
        {MOD_TYPE_RESIDUE, "", true, {}},
        {MOD_TYPE_N_TERM, "", true, {{'0', 1}}},
        {MOD_TYPE_C_TERM, "", true, {{'1', 16}}},
        {MOD_TYPE_N_PROTEIN, "", true, {{'0', 2}}},
        {MOD_TYPE_C_PROTEIN, "", true, {{'1', 32}}},
        {MOD_TYPE_N_TERM_RESIDUE, "Q", true, {{'Q', 1}}},
        {MOD_TYPE_C_TERM_RESIDUE, "K", true, {{'K', 16}}},
        {MOD_TYPE_N_PROTEIN_RESIDUE, "M", true, {{'M', 2}}},
        {MOD_TYPE_C_PROTEIN_RESIDUE, "R", true, {{'R', 32}}},
        {9, "", false, {}},
    };
    for (const auto& c : cases) {
        zv_modification modification;
        modification.setModificationType(c.type);
        for (const char residue : c.residues)
            modification.appendModifiedResidue(residue, 100, 100);
        QuantModSites sites;
        EXPECT_EQ(getModificationSites(modification, sites), c.ok) << c.type;
        EXPECT_EQ(sites, c.expected) << c.type;
    }
}

TEST(ModificationSites, VariableModificationCodes) {
    kestrix_test::Search search;
    search.variableMods.clear();
    for (int number = 1; number <= 32; ++number) {
        // Number 7 repeats the name of number 3, so the map, keyed by name, must keep the first
        // code, '3'.
        const bool repeated = number == 7;
        search.variableMods.push_back(
            {repeated ? "Mod 3" : "Mod " + std::to_string(number), 1.0 + number});
    }
    search.variableMods[4].name.clear(); // number 5 has no name
    kestrix_test::OpenSearch open(search);
    const VarModCharacters codes = getVarModCharacters(open.file().params());

    // 32 modifications less the nameless one and the repeated name. Codes follow the number in the
    // list, so these two gaps do not shift later ones: 32 is still 'A' + 22 = 'W'.
    EXPECT_EQ(codes.size(), 30u);
    EXPECT_EQ(codes.at("Mod 1"), '1');
    EXPECT_EQ(codes.at("Mod 3"), '3');
    EXPECT_EQ(codes.at("Mod 9"), '9');
    EXPECT_EQ(codes.at("Mod 10"), 'A');
    EXPECT_EQ(codes.at("Mod 32"), 'W');
    EXPECT_FALSE(codes.contains("Mod 5"));
    EXPECT_FALSE(codes.contains("Mod 7"));
}

TEST(ModificationSites, IndexCharacters) {
    // Indexes above 32 have no character and fall back to '0', the same as index 0. The last one
    // exceeds a signed 32-bit integer, so it must not turn negative on the way.
    for (const auto& [index, code] : {std::pair{0u, '0'},
                                      {1u, '1'},
                                      {9u, '9'},
                                      {10u, 'A'},
                                      {32u, 'W'},
                                      {33u, '0'},
                                      {4000000000u, '0'}})
        EXPECT_EQ(modIndexToChar(index), code) << index;
}

} // namespace
} // namespace kestrix_internal
