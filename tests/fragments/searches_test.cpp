// Calculators that are built from a results file.

#include "formulas.hpp"

#include "kestrix/chemistry/enzyme.hpp"
#include "support/open_search.hpp"

using namespace zentavo;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// Files give masses to six decimals, and the errors add up.
constexpr double kRounding = 3e-6;

// The expected deltas are weighed from formulas, so they do not repeat the rounded numbers that
// the files hold.
const double kOxidation = weigh("O");
const double kCarbamidomethyl = weigh("C2H3NO");
const double kAcetyl = weigh("C2H2O");
const double kPhospho = weigh("HPO3");
// This weighs about 138.068, the delta that withLinker gives to its linker.
const double kLinker = weigh("C8H10O2");

// Modifications are defined at two levels. The method has a fixed Tag on A, ten carbons or 120.
// The light component has Label on S, two carbons or 24, and Oxidation, which the tests' Unimod
// defines as well. The heavy component has no modifications, only the exchange of nitrogen for
// 15N.
const std::string kQuantitation = R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2"
              majorVersion="2" minorVersion="0">
  <method name="Labels">
    <modifications mode="fixed">
      <local_definition title="Tag">
        <specificity site="A" position="Anywhere"/>
        <delta><element symbol="C" number="10"/></delta>
      </local_definition>
    </modifications>
    <component name="light">
      <modifications mode="exclusive">
        <local_definition title="Oxidation">
          <specificity site="M" position="Anywhere"/>
          <delta><element symbol="O" number="1"/></delta>
        </local_definition>
        <local_definition title="Label">
          <specificity site="S" position="Anywhere"/>
          <delta><element symbol="C" number="2"/></delta>
        </local_definition>
      </modifications>
    </component>
    <component name="heavy"><isotope><old>N</old><new>15N</new></isotope></component>
    <protocol><precursor/></protocol>
  </method>
</quantitation>
)";

// The description is taken by value, so a caller can pass a temporary and go on to change the copy
// it gets back.
Search withUnimod(Search search) {
    search.embeddedFiles["unimod"] = readFile(dataPath("unimod.xml"));
    return search;
}

Fragments bIons(const zv_aahelper& calculator, const zv_peptide& match) {
    return fragmentsOf(calculator, match, Series::FRAG_B_SERIES);
}

/// The b ions of `peptide` are heavier than its bare residues by `added`, in order.
testing::AssertionResult carry(const Fragments& fragments, const std::string& peptide,
                               const std::vector<double>& added) {
    // The entries of added are running totals, not deltas for single residues: a delta on the
    // first residue must be repeated in each later entry. One ion is expected for each entry, so a
    // peptide of n residues takes n - 1 of them.
    std::vector<Ion> expected;
    for (std::size_t n = 1; n <= added.size(); ++n)
        expected.push_back(
            {"b(" + std::to_string(n) + ")", bIon(peptide.substr(0, n)) + added[n - 1]});
    return areIons(fragments, expected, kRounding);
}

TEST(SearchSetUp, TakesTheEnzymeFromTheSearchOrElseFromAFile) {
    const std::string enzymes = dataPath("enzymes");
    // The search brings its own enzyme, which cuts at E. It wins although a file of enzymes is
    // passed too.
    OpenSearch own(
        {.queries = {{}}, .embeddedFiles = {{"enzyme", "Title:Own\nCleavage:E\nCterm\n*\n"}}});
    EXPECT_EQ(zv_aahelper(own.file(), enzymes.c_str()).getEnzyme()->getCleave(0), "E");

    // Here the search only names its enzyme, and the rules for Trypsin must come from the file.
    // Without a file there is still an enzyme object to ask, but it has no cutters.
    OpenSearch bare({.queries = {{}}, .parameters = {{"CLE", "Trypsin"}}});
    EXPECT_EQ(zv_aahelper(bare.file(), enzymes.c_str()).getEnzyme()->getCleave(0), "KR");
    EXPECT_EQ(zv_aahelper(bare.file(), nullptr).getEnzyme()->getNumberOfCutters(), 0);
}

TEST(SearchSetUp, ReportsDamagedSections) {
    for (const char* section : {"unimod", "unimod_xl", "quantitation"}) {
        // One section at a time is replaced by an element that is never closed, while the rest
        // stays readable, so the failure must come from that section.
        Search description = withUnimod({.queries = {{}}});
        description.embeddedFiles[section] = "<broken majorVersion=\"2\">\n";
        OpenSearch search(description);
        EXPECT_FALSE(zv_aahelper(search.file(), nullptr).isValid()) << section;
    }
}

TEST(SearchSetUp, EachModificationKeepsItsNumberWhereverAndHoweverOftenItIsDefined) {
    // The four variable modifications are an unknown name, two that the quantitation method
    // defines and one from Unimod. Tag is fixed both in the search and in the method, but must be
    // listed and weighed once.
    OpenSearch search(withUnimod(
        {.queries = {{}},
         .variableMods = {{"Unheard of (K)"}, {"Oxidation (M)"}, {"Label (S)"}, {"Acetyl (K)"}},
         .fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}, {"Tag (A)", 120, "A"}},
         .embeddedFiles = {{"quantitation", kQuantitation}}}));
    // Both ways of constructing from a file must number the modifications alike.
    for (const zv_aahelper& calculator : {zv_aahelper(search.file(), nullptr),
                                          zv_aahelper(search.file(), nullptr, nullptr, nullptr)}) {
        ASSERT_EQ(calculator.getLastErrorString(), "");
        EXPECT_THAT(titlesOf(calculator.getFixedMods()),
                    ElementsAre("Carbamidomethyl (C)", "Tag (A)"));
        // The unknown name still holds number 1; otherwise the numbers in the matches would point
        // one place too far.
        EXPECT_EQ(calculator.getVarMods().getNumberOfModifications(), 4);
        // A has the fixed Tag, 120. S has number 3, Label, which makes 144; M has number 2,
        // Oxidation; K has number 4, Acetyl.
        EXPECT_TRUE(carry(bIons(calculator, matchOf("ASMKR", "0032400")), "ASMKR",
                          {120, 144, 144 + kOxidation, 144 + kOxidation + kAcetyl}));
        EXPECT_THAT(bIons(calculator, matchOf("KR", "0100")).errors,
                    ElementsAre(HasSubstr("modification not found in variable mods vector")));
    }
}

TEST(QuantitationComponents, HaveTheirIsotopesAndEachFixedModificationOnce) {
    OpenSearch search(withUnimod({.queries = {{}},
                                  .fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}},
                                  .embeddedFiles = {{"quantitation", kQuantitation}}}));
    zv_aahelper calculator(search.file(), nullptr);
    const auto ionsAs = [&](const char* component) {
        zv_peptide match = matchOf("GKCR");
        match.setComponentStr(component);
        return bIons(calculator, match);
    };
    // The test's Unimod gives compositions for G and K only, so C keeps its natural nitrogen.
    const double label = 15.00010897 - weigh("N");
    // G has one nitrogen and K two, so the running total is one label and then three.
    EXPECT_TRUE(carry(ionsAs("heavy"), "GKCR", {label, 3 * label, 3 * label + kCarbamidomethyl}));
    EXPECT_TRUE(carry(ionsAs("light"), "GKCR", {0, 0, kCarbamidomethyl}));

    // A component that the method lacks is reported with the name of the results file, but the
    // three b ions are calculated all the same.
    const Fragments unknown = ionsAs("medium");
    EXPECT_THAT(unknown.errors, ElementsAre(HasSubstr("F001234.dat")));
    EXPECT_EQ(unknown.ions.size(), 3u);

    // Taking the fixed modifications away must reach the masses of the components too, while their
    // isotopes stay.
    calculator.setAvailableModifications(nullptr, nullptr);
    EXPECT_TRUE(carry(ionsAs("heavy"), "GKCR", {label, 3 * label, 3 * label}));
}

TEST(LocalModifications, AreNumberedWithinTheirQuery) {
    // A digit in local_mods counts the names in the IT_MODS of its own query. The 2 on K is
    // therefore Acetyl in the first query but has no name in the third. Oxidation on M comes from
    // the modifications of the whole search.
    const auto query = [](const char* names) {
        return Query{.matches = {{.sequence = "MKTR",
                                  .mods = {{1, 1}},
                                  .details = {{"local_mods", "002000"}}}},
                     .details = {{"IT_MODS", names}}};
    };
    // This query has one name, so its match uses number 1, on T, and chooses a primary loss for
    // it.
    Query phosphorylated = query("Phospho (ST)");
    phosphorylated.matches[0].details = {{"local_mods", "000100"}, {"local_primary_nl", "000100"}};
    OpenSearch search(withUnimod({.queries = {query("Unheard of (K),Acetyl (K)"), phosphorylated,
                                              query("Unheard of (K)")}}));
    const auto& summary = search.summary();
    const zv_aahelper calculator(summary, nullptr);
    const double o = kOxidation;
    // The second round goes back from the third query to the first, so nothing kept from one query
    // may be used for another.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(carry(bIons(calculator, summary.getPeptide(1, 1)), "MKTR",
                          {o, o + kAcetyl, o + kAcetyl}));
        EXPECT_TRUE(
            carry(bIons(calculator, summary.getPeptide(2, 1)), "MKTR", {o, o, o + kPhospho}));
        // Number 2 does not exist here and adds nothing. Acetyl, the first query's number 2, must
        // not appear.
        EXPECT_TRUE(carry(bIons(calculator, summary.getPeptide(3, 1)), "MKTR", {o, o, o}));
    }
}

TEST(ErrorTolerantModifications, ComeFromTheSummaryWithTheirLosses) {
    // The modification weighs 80, sits on residue 2 and has a loss of 30. The two details add
    // losses of 40 and 50.
    const Match found{.sequence = "GSKR",
                      .score = 70,
                      .unsuspectedMod = UnsuspectedMod{"Sulfo (S)", 80, 2, 30},
                      .details = {{"et_mods_master", "40"}, {"et_mods_slave", "50"}}};
    OpenSearch search(
        withUnimod({.queries = {{.matches = {{"AAAAAK", 10}}, .errorTolerant = {found}}}}));
    // With the error tolerant matches integrated, this one has rank 1, as it scores 70 against 10.
    const auto& summary = search.summary({.flags = zv_vorlexresults::ZVRES_GROUP_PROTEINS |
                                                   zv_vorlexresults::ZVRES_INTEGRATED_ERR_TOL});
    const zv_aahelper calculator(summary, nullptr);
    zv_peptide match = summary.getPeptide(1, 1);
    // The secondary losses are taken from the 80 on S one at a time, which leaves 40 and 30.
    EXPECT_TRUE(areIons(
        fragmentsOf(calculator, match, Series::FRAG_Y_SERIES, zv_aahelper::FRAG_NL_SECONDARY),
        {{"y(3) -40", yIon("SKR") + 40}, {"y(3) -50", yIon("SKR") + 30}}, kRounding));

    // An X stands for the same modification wherever it is, here at the start, on S and on K. Each
    // adds 80 - 30 = 50, so the ions gain 50, 100 and 150, and the loss in their labels grows with
    // them.
    match.setVarModsStr("X0XX00");
    EXPECT_TRUE(areIons(bIons(calculator, match),
                        {{"b(1) -30", bIon("G") + 50},
                         {"b(2) -60", bIon("GS") + 100},
                         {"b(3) -90", bIon("GSK") + 150}},
                        kRounding));
    // The modification is looked up by the rank of the match. Rank 2 is the ordinary match, which
    // has none, and rank 99 does not exist.
    match.setRank(2);
    EXPECT_THAT(bIons(calculator, match).errors, testing::Contains(HasSubstr("name is empty")));
    match.setRank(99);
    EXPECT_THAT(bIons(calculator, match).errors, testing::Contains(HasSubstr("rank is outside")));
}

TEST(LibraryModifications, ComeFromTheSummary) {
    OpenSearch search(
        withUnimod({.queries = {{.library = {{.sequence = "GSK",
                                              .score = 600,
                                              .libraryMods = {{0, 1}, {1, 7}, {3, 2}}}}}},
                    .databases = {{"Spectra", "SL"}},
                    .libraryMods = {{"Acetyl", 42}, {"Amidated", -1}}}));
    const auto& summary = search.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_SL_ONLY});
    const zv_aahelper calculator(summary, nullptr);
    zv_peptide match = summary.getPeptide(1, 1);
    // A Y gets its meaning from the library match in the summary. At the start it is Acetyl, 42,
    // which the b ions carry; at the end it is Amidated, -1, which only the y ions carry.
    match.setVarModsStr("Y000Y");
    EXPECT_TRUE(carry(bIons(calculator, match), "GSK", {42, 42}));
    EXPECT_TRUE(areIons(fragmentsOf(calculator, match, Series::FRAG_Y_SERIES),
                        {{"y(2)", yIon("SK") - 1}, {"y(1)", yIon("K") - 1}}, kRounding));

    match.setVarModsStr("0YY00");
    // The Y on G leads to number 7, but the search lists two library modifications. The Y on S has
    // no number at all.
    EXPECT_THAT(bIons(calculator, match).errors,
                ElementsAre(HasSubstr("mod name is empty"), HasSubstr("mod index is missing")));
    // A calculator made from the file alone has no summary in which to look up a Y.
    EXPECT_THAT(bIons(zv_aahelper(search.file(), nullptr), match).errors,
                testing::Contains(HasSubstr("zv_vorlexresults is not available")));
}

Search withLinker(const Query& query) {
    const std::string linkers = readFile(dataPath("unimod.xml"));
    std::string others = linkers;
    // Xlink:DSS becomes Other:DSS in the ordinary Unimod, so the linker has to be found in the
    // section for crosslinking.
    others.replace(others.find("Xlink:DSS"), 5, "Other");
    return {.queries = {query},
            .variableMods = {{"Oxidation (M)", 15.994915}, {"Xlink:DSS (K)", 138.06808}},
            .embeddedFiles = {{"unimod", others}, {"unimod_xl", linkers}}};
}

TEST(Linkers, AMonoLinkHasTheMassOfItsForm) {
    OpenSearch search(withLinker(
        {.matches = {
             {.sequence = "MKR", .mods = {{1, 1}, {2, 2}}, .details = {{"monolink", "00100"}}}}}));
    const auto& summary = search.summary();
    const zv_aahelper calculator(summary, nullptr);
    zv_peptide match = summary.getPeptide(1, 1);
    // The 1 in monolink chooses the form of the linker on K that has taken up water, so b(2) gains
    // the linker and one water.
    EXPECT_TRUE(
        carry(bIons(calculator, match), "MKR", {kOxidation, kOxidation + kLinker + kWater}));
    EXPECT_THAT(bIons(zv_aahelper(search.file(), nullptr), match).errors,
                testing::Contains(HasSubstr("Monolink modification lookup failed")));

    // This string is too short to reach K, so the linker counts without a form, at its plain mass.
    match.setMonoLinkStr("0");
    EXPECT_TRUE(carry(bIons(calculator, match), "MKR", {kOxidation, kOxidation + kLinker}));
}

TEST(Linkers, AnIntactLinkIsWeighedOnce) {
    OpenSearch search(withLinker({.crosslinks = {{.alpha = {.sequence = "MKR", .mods = {{1, 1}}},
                                                  .beta = {.sequence = "GKA"},
                                                  .linker = 2}}}));
    const auto& summary = search.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_CROSSLINK_ONLY});
    // The whole ion has the residues of both peptides, a water for each, Oxidation, one proton and
    // the linker once, although both K are joined to it.
    const double whole = residues("MKRGKA") + 2 * kWater + kOxidation + kLinker + kProton;
    // A fragment that contains the linked K carries the whole other peptide, so b(2) is the whole
    // less its last residue and one water. A b(1) stops before the link and weighs only its own
    // residue.
    EXPECT_TRUE(areIons(bIons(zv_aahelper(summary, nullptr), summary.getPeptide(1, 1)),
                        {{"[A]b(1)", bIon("M") + kOxidation},
                         {"[A]b(2)", whole - residues("R") - kWater},
                         {"[B]b(1)", bIon("G")},
                         {"[B]b(2)", whole - residues("A") - kWater}},
                        kRounding));
}

TEST(OldSearches, TeachTheirModificationSitesMatchByMatch) {
    // This version's search gives its variable modifications a mass but no residue or terminus.
    OpenSearch search({.queries = {{}},
                       .variableMods = {{"Label", 8}, {"Start", 42}, {"Lossy", 80, "", 98}},
                       .fixedMods = {{"Alkyl", 57, "C"}},
                       .version = "2.1.0"});
    const zv_aahelper calculator(search.file(), nullptr);
    // The modification is fetched anew at each call, because the calculator, although const,
    // learns from the matches it fragments.
    const auto first = [&] { return *calculator.getVarMods().getModificationByNumber(0); };
    EXPECT_EQ(first().getModificationType(), MOD_TYPE_______LAST);

    // Damaged matches teach nothing, and harm nothing.
    EXPECT_FALSE(bIons(calculator, matchOf("AK", "0000010")).succeeded);
    bIons(calculator, matchOf("*K", "/1W0"));
    EXPECT_EQ(first().getModificationType(), MOD_TYPE_______LAST);

    // Label is met on C, so C becomes one of its residues. Its 8 is added to the fixed 57 here and
    // does not replace it.
    EXPECT_TRUE(carry(bIons(calculator, matchOf("ACD", "00100")), "ACD", {0, 57 + 8}));
    // Start is met before the first residue and Label on K, so b(1) gains 42 + 8 = 50. Label now
    // knows C and K.
    EXPECT_TRUE(carry(bIons(calculator, matchOf("KCM", "21000")), "KCM", {50, 50 + 57}));
    EXPECT_EQ(first().getNumberOfModifiedResidues(), 2);
    // The loss is larger than the modification: 80 - 98 = -18.
    EXPECT_TRUE(areIons(bIons(calculator, matchOf("SK", "0300")), {{"b(1) -98", bIon("S") - 18}},
                        kRounding));
}

} // namespace
