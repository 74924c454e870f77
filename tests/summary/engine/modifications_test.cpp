/*
 * Builds small searches in memory, opens them through OpenSearch and checks how the summary counts
 * and names the modifications of its matches. Two kinds of getter are compared: those that return
 * counts with parallel lists of positions and sites, which rowsOf turns into text, and
 * getReadableVarMods, which describes one match. The expected rows follow from the sequences and
 * modification positions in each Search, where position 0 is the N-terminus and residues count
 * from 1. The definitions come from the embedded unimod file, and one test shows that without it
 * nothing is counted.
 */
#include "support/linker_modifications.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::ElementsAre;
using testing::IsEmpty;
using Texts = std::vector<std::string>;

std::string unimod() {
    return readFile(sourcePath("tests/chemistry/data/unimod.xml"));
}

/// The rows that a counting getter returns, each as "count position site".
template <typename Getter>
Texts rowsOf(Getter get) {
    // The getter fills positions and sites in step with the counts it returns. Reading them with
    // at() makes a list that is too short throw instead of reading past its end.
    Texts positions, sites, rows;
    const std::vector<int> counts = get(positions, sites);
    for (std::size_t i = 0; i < counts.size(); ++i)
        rows.push_back(std::to_string(counts[i]) + ' ' + positions.at(i) + ' ' + sites.at(i));
    return rows;
}

// The first two matches supply the expected counts. MCMCSK has acetyl at 0 and oxidation at 1 and
// 3. MCTSTK spells its modifications as digit strings with one digit for each end and each
// residue: 01000000 puts modification 1 on M1, and 00011100 marks T3, S4 and T5. MCWEAK, with a
// score of 5, must add nothing, although it holds both an oxidised M and a C.
Search modifiedSearch() {
    return {.queries = {{.matches = {{.sequence = "MCMCSK", .mods = {{0, 2}, {1, 1}, {3, 1}}}}},
                        {.matches = {{.sequence = "MCTSTK",
                                      .details = {{"summed_mods", "01000000"},
                                                  {"local_mods", "00011100"}}}},
                         .details = {{"IT_MODS", "Phospho (ST)"}}},
                        {.matches = {{.sequence = "MCWEAK", .score = 5, .mods = {{1, 1}}}}}},
            .variableMods = {{"Oxidation (M)", 15.994915}, {"Acetyl (Protein N-term)", 42.010565}},
            .fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}, {"Other (C)", 1, "C"}},
            .embeddedFiles = {{"unimod", unimod()}}};
}

TEST(Modifications, AreCountedOverTheSignificantMatches) {
    OpenSearch search(modifiedSearch());
    auto& summary = search.summary();
    // The generic parameter pack stands for the two output lists of rowsOf, so the lambda only has
    // to put the modification number in front of them.
    const auto fixed = [&](int number) {
        return rowsOf(
            [&](auto&... out) { return summary.getNumDiscoveredFixedMods(number, out...); });
    };
    const auto variable = [&](int number) {
        return rowsOf(
            [&](auto&... out) { return summary.getNumDiscoveredVariableMods(number, out...); });
    };
    // Two C in MCMCSK and one in MCTSTK make 3; the C of MCWEAK would make it 4. The second fixed
    // modification names the same residue but yields no row.
    EXPECT_THAT(fixed(1), ElementsAre("3 Anywhere C"));
    EXPECT_THAT(fixed(2), IsEmpty());
    // Two oxidations in the first match and one from the summed_mods digits of the second. Number
    // 33 below has no modification declared for it and gives an empty result, not an error.
    EXPECT_THAT(variable(1), ElementsAre("3 Anywhere M"));
    EXPECT_THAT(variable(2), ElementsAre("1 Protein N-term N-term"));
    EXPECT_THAT(variable(33), IsEmpty());
    EXPECT_THAT(summary.getDiscoveredLocalModNames(), ElementsAre("Phospho"));
    EXPECT_THAT(summary.getDiscoveredLocalModDeltas(),
                ElementsAre(testing::DoubleNear(79.966331, 1e-6)));
    // The three marked residues T3, S4 and T5 are split by site, which gives one S and two T.
    EXPECT_THAT(
        rowsOf([&](auto&... out) { return summary.getNumDiscoveredLocalMods("Phospho", out...); }),
        ElementsAre("1 Anywhere S", "2 Anywhere T"));
    // This search has no error tolerant matches, and -1 keeps that apart from a true count of
    // zero.
    EXPECT_EQ(summary.getNumDiscoveredNonSpecCleavage(), -1);

    // A count is written in front of a name only when it is above one, so the single acetyl has
    // none.
    EXPECT_EQ(summary.getReadableVarMods(1, 1), "2 Oxidation (M); Acetyl (Protein N-term)");
    EXPECT_EQ(summary.getReadableVarMods(2, 1), "Oxidation (M); 3 Phospho (ST)");
}

TEST(Modifications, AreNotCountedWithoutUsableDefinitions) {
    Search description = modifiedSearch();
    description.embeddedFiles.clear();
    EXPECT_FALSE(OpenSearch(description).summary().anyNumDiscoveredMods());

    // A definitions file that is present but cannot be parsed also leaves nothing counted, and in
    // addition records an error on the results file. The search is a named object here so that its
    // file can still be asked for that error.
    description.embeddedFiles["unimod"] = "<broken";
    OpenSearch search(description);
    EXPECT_FALSE(search.summary().anyNumDiscoveredMods());
    EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_KTX_UMOD_FAILEDLOAD);
}

TEST(Modifications, OfTheErrorTolerantPassAreNamedWithTheirDelta) {
    // Makes a query that has only an error tolerant match. An empty optional gives a match without
    // any unsuspected modification.
    const auto found = [](std::string sequence, std::optional<UnsuspectedMod> modification) {
        return Query{
            .errorTolerant = {{.sequence = sequence, .score = 70, .unsuspectedMod = modification}}};
    };
    OpenSearch search({.queries = {{.matches = {{"AAAAAAAK", 90}}},
                                   found("QAAAAAAK", {{"Gln->pyro-Glu (N-term Q)", -17.026549, 0}}),
                                   found("DAAAAAAK", {{"NA_INSERTION", 3.5, 2}}),
                                   found("EAAAAAAA", {})},
                       .embeddedFiles = {{"unimod", unimod()}}});
    auto& summary = search.summary({.flags = zv_vorlexresults::ZVRES_GROUP_PROTEINS |
                                             zv_vorlexresults::ZVRES_INTEGRATED_ERR_TOL});
    // The delta is shown with its sign and shortened: -17.026549 becomes -17.03, while 3.5 becomes
    // +3.5 without padding. The lists of names and deltas below keep the full value but drop the
    // site from the name.
    EXPECT_EQ(summary.getReadableVarMods(2, 1), "Gln->pyro-Glu (N-term Q) [-17.03]");
    EXPECT_EQ(summary.getReadableVarMods(3, 1, 1), "NA_INSERTION [+3.5]");
    EXPECT_THAT(summary.getDiscoveredErrTolModNames(),
                ElementsAre("Gln->pyro-Glu", "NA_INSERTION"));
    EXPECT_THAT(summary.getDiscoveredErrTolModDeltas(), ElementsAre(-17.026549, 3.5));
    EXPECT_THAT(rowsOf([&](auto&... out) {
                    return summary.getNumDiscoveredErrTolMods("Gln->pyro-Glu", out...);
                }),
                ElementsAre("1 N-term N-term"));
    // EAAAAAAA is the error tolerant match that carries no modification, and it is the one counted
    // here.
    EXPECT_EQ(summary.getNumDiscoveredNonSpecCleavage(), 1);
}

TEST(Modifications, AtTheEndsOfALinkCountAsTheLink) {
    // The loop joins K2 and K5 of AKAAKR. The modification is recorded at position 2 only, so the
    // other end is known just from looplinked_sites.
    const Match looped{
        .sequence = "AKAAKR", .mods = {{2, 1}}, .details = {{"looplinked_sites", "2:5"}}};
    OpenSearch search(
        {.queries = {{.crosslinks = {{.alpha = looped, .score = 80, .alphaPosition = 0}}},
                     {.matches = {{}}}},
         .variableMods = {{"Xlink:DSS (K)", 138.06808}},
         .embeddedFiles = {{"unimod", unimod()}}});
    auto& summary = search.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_CROSSLINK_INTEGRATED});
    EXPECT_EQ(
        summary.getReadableVarMods(1, 1),
        "K2<-Xlink:DSS (K)->K5; Xlink:DSS (K) in alpha crosslinked with Xlink:DSS (K) in beta");
    EXPECT_EQ(summary.getReadableVarMods(1, 1, 2, zv_peptide::PSM_CROSSLINK_BETA),
              "intact crosslink Xlink:DSS (K)");

    std::vector<int> numbersA, numbersB, kinds;
    Texts positionsA, sitesA, positionsB, sitesB;
    EXPECT_THAT(summary.getNumDiscoveredIntactLinks(numbersA, positionsA, sitesA, numbersB,
                                                    positionsB, sitesB, kinds),
                ElementsAre(1, 1));
    // The two lists of ends run in step with the kinds. The second row is the loop from K to K, of
    // kind 1; the first is the crosslink, of kind 2, with an N-terminus at one end because
    // alphaPosition is 0.
    EXPECT_THAT(kinds, ElementsAre(2, 1));
    EXPECT_THAT(sitesA, ElementsAre("K", "K"));
    EXPECT_THAT(sitesB, ElementsAre("N-term", "K"));
    // The linker is variable modification 1, yet its ends are already counted as links and must
    // not be counted again here.
    EXPECT_THAT(summary.getNumDiscoveredVariableMods(1, positionsA, sitesA), IsEmpty());
}

TEST(Modifications, ALinkerWithAFreeEndIsListedAsItsMonoLink) {
    const std::string linkers(kLinkerModifications);
    // The monolink digits 0101000 mark K1 and K3 of KAKMR, the same residues that carry
    // modification 1.
    OpenSearch search({.queries = {{.matches = {{.sequence = "KAKMR",
                                                 .mods = {{1, 1}, {3, 1}, {4, 2}},
                                                 .details = {{"monolink", "0101000"}}}}}},
                       .variableMods = {{"Link (K)", 120}, {"Oxidation (M)", 15.994915}},
                       .embeddedFiles = {{"unimod", unimod()}, {"unimod_xl", linkers}}});
    auto& summary = search.summary();
    EXPECT_EQ(summary.getReadableVarMods(1, 1), "Oxidation (M); 2 Link[W] (K)");

    std::vector<double> deltas;
    Texts names;
    EXPECT_THAT(rowsOf([&](auto&... out) {
                    return summary.getNumDiscoveredVariableMods(1, out..., deltas, names);
                }),
                ElementsAre("2 Anywhere K"));
    // The search declares 120 for the linker, so 108 shows that the delta reported is that of the
    // mono-link and not the declared one.
    EXPECT_THAT(deltas, ElementsAre(108));
    EXPECT_THAT(names, ElementsAre("Link[W] (K)"));
}

TEST(Modifications, OfALibraryMatchAreListedByNameAndCountedByNumber) {
    // Library modifications have a numbering of their own: 1 is Carbamidomethyl, on C2 and C4 of
    // ACDCK, and 2 is Acetyl at the N-terminus.
    OpenSearch search({.queries = {{.library = {{.sequence = "ACDCK",
                                                 .score = 600,
                                                 .libraryMods = {{0, 2}, {2, 1}, {4, 1}}}}}},
                       .databases = {{"Spectra", "SL"}},
                       .libraryMods = {{"Carbamidomethyl", 57.02}, {"Acetyl", 42.01}},
                       .embeddedFiles = {{"unimod", unimod()}}});
    auto& summary = search.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_SL_ONLY});
    const auto library = [&](int number) {
        return rowsOf(
            [&](auto&... out) { return summary.getNumDiscoveredLibraryMods(number, out...); });
    };
    // Acetyl comes first although its number is 2, so the text does not follow the numbering that
    // the counting getter takes.
    EXPECT_EQ(summary.getReadableVarMods(1, 1), "Acetyl; 2 Carbamidomethyl");
    EXPECT_THAT(library(1), ElementsAre("2 Anywhere C"));
    EXPECT_THAT(library(2), ElementsAre("1 Anywhere N-term"));
    EXPECT_THAT(library(3), IsEmpty());
}

} // namespace
} // namespace zentavo
