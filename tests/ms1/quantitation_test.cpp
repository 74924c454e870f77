// A labelled search quantified end to end, against the ratios, thresholds and protein ratios
// worked out here from the rules of precursor quantitation.

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/protein.hpp"
#include "ms1/labelled_fixture.hpp"
#include "summary/records/peptide_impl.hpp"
#include "support/labelled_search.hpp"
#include "support/open_search.hpp"
#include "support/sample_statistics.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::ElementsAre;
using testing::HasSubstr;
using Key = zv_peptide_quant_key;

// Allows for rounding in the last digits, as the expected values are computed here by a route of
// their own.
constexpr double kTolerance = 1e-12;

// PEPTIDEK is seen light and heavy at charge 2, and light at charge 3; SAMPLERK's precursor
// shares too little of its signal (0.3 against the method's 0.5).
const std::vector<Quantified> kPeptides = {
    {{"PEPTIDEK"}, 2.0},
    {{"PEPTIDEK", true}, 2.0},
    {{"PEPTIDEK", false, "P1", 3}, 3.0},
    {{"SAMPLERK", true}, 4.0, 0.3},
    {{"MOREPEPK"}, 5.0},
    {{"LIGHTERK", false, "P2"}, 0.5},
    {{"HEAVIERK", true, "P2"}, 8.0},
};

// SAMPLERK's fraction of 0.3 lies below this threshold of 0.5, which is what takes its ratio out
// of the protein ratio and the normalisation.
const std::string kQuality = "<quality isolated_precursor=\"true\" "
                             "isolated_precursor_threshold=\"0.5\"/>";
const std::string kNormalisation = "<normalisation method=\"median\"/>";

// The parameter is the protocol element of the method, so the same peptides and expectations run
// once for each protocol listed at the end of the test.
class LabelledQuantitation : public testing::TestWithParam<std::string> {
protected:
    LabelledQuantitation()
        : search_(labelledSearch(peptidesOf(kPeptides))),
          method_(readQuantMethod(
              labelledMethodDocument(lightHeavyMethod(GetParam(), kQuality + kNormalisation)))),
          quant_(search_.summary(), method_) {}

    // Members are initialised in the order of declaration, whatever the constructor's list says.
    // quant_ is built from the summary and the method, so it has to come last.
    OpenSearch search_;
    zv_quant_method method_;
    zv_ms1quantitation quant_;
};

TEST_P(LabelledQuantitation, QuantifiesMatchesPartnersThresholdsAndProteinRatios) {
    const zv_peptidesummary& summary = quant_.getPeptideSummary();
    ASSERT_TRUE(quant_.isValid()) << quant_.getLastErrorString();
    // The order of calls matters: peptides create the matches, measuring gives them ratios, and
    // calc_complete works out the normalisation and protein ratios from both.
    addPeptides(quant_, summary, method_, static_cast<int>(kPeptides.size()));
    measure(quant_, kPeptides);
    quant_.calc_complete();
    ASSERT_TRUE(quant_.isValid()) << quant_.getLastErrorString();

    // One match a sequence and charge, the light and heavy PEPTIDEK at charge 2 together; its
    // charges form one group.
    ASSERT_EQ(quant_.getNumMatches(), 6);
    EXPECT_EQ(quant_.getNumGroups(), 5);
    EXPECT_EQ(quant_.getNumMatchesForGroup(1), 2);
    EXPECT_EQ(quant_.getNumPeptideStatuses(), 7);
    EXPECT_EQ(quant_.getNumMatchedPeptideStatuses(), 7);
    std::set<int> charges;
    // The group has matches at charges 2 and 3, and the set comes back with one more charge on
    // either side, 1 to 4.
    quant_.initGroupChargeStates(charges, 1, 1, 4);
    EXPECT_THAT(charges, ElementsAre(1, 2, 3, 4));

    // Keys count from 0 in the order in which matches were made, whereas getMatch with a plain
    // number counts positions from 1. Key(0) is thus the match at position 1 here.
    const zv_ms1quant_match both = quant_.getMatch(Key(0));
    EXPECT_EQ(both.getPeptideString(), "PEPTIDEK");
    // The text has ten characters for eight residues, one for each end of the peptide and one for
    // each residue. With the label taken out, light and heavy have the same text, which is why
    // they share a match.
    EXPECT_EQ(both.getLabelFreeVarMods(), "0000000000");
    ASSERT_EQ(both.getNumComponents(), 2);
    EXPECT_EQ(both.getComponent(1).getComponent(), "light");
    EXPECT_EQ(both.getComponent(2).getComponent(), "heavy");
    EXPECT_TRUE(both.allComponentsIdentified());
    // An ion of charge z carries z protons, so its m/z is the mass divided by z plus the mass of
    // one proton.
    EXPECT_NEAR(both.getComponent(1).getMoverz(),
                both.getComponent(1).getRelativeMass() / 2 + 1.007276, kTolerance);

    // No heavy peptide was seen at charge 3, yet the match has a heavy partner: it is added beside
    // the light one and stays unidentified.
    const zv_ms1quant_match charge3 = quant_.getMatch(Key(1));
    EXPECT_EQ(charge3.getChargeState(), 3);
    EXPECT_TRUE(charge3.getComponent("light").isComponentIdentified(-1));
    EXPECT_FALSE(charge3.getComponent("heavy").isComponentIdentified(-1));
    EXPECT_TRUE(charge3.hasIdentifiedComponent());
    EXPECT_FALSE(charge3.allComponentsIdentified());

    // SAMPLERK fails the isolated-precursor test and so leaves the protein ratio.
    const zv_ms1quant_match sampler = quant_.getMatch(Key(2));
    EXPECT_EQ(sampler.getPeptideString(), "SAMPLERK");
    // Valid and included are separate questions. The ratio was measured and can be read, but its
    // status keeps it out of whatever is computed from the ratios.
    const zv_ms1quant_match_ratio failed = sampler.getPeptideRatio("H/L");
    EXPECT_EQ(failed.getStatus(), zv_ms1quant_match_ratio::RS_ISOLATEDPRECURSORFAILED);
    EXPECT_FALSE(failed.isIncluded());
    EXPECT_TRUE(failed.isValid());
    EXPECT_TRUE(sampler.isHitRatioExcluded("H/L", 1, 0));
    EXPECT_TRUE(quant_.getMatch(Key(0)).getPeptideRatio("H/L").isIncluded());

    // Normalisation by the median of every included ratio; P1's ratio is the median of its
    // included matches, each normalised.
    const double base = medianOf({2.0, 3.0, 5.0, 0.5, 8.0});
    EXPECT_DOUBLE_EQ(quant_.getPeptideRatioNormalisationBase("H/L"), base);
    const zv_protein* p1 = summary.getHit(1);
    ASSERT_NE(p1, nullptr);
    ASSERT_EQ(p1->getAccession(), "P1");
    const zv_protein_quant_ratio ratio = quant_.getProteinRatio("P1", 1, "H/L");
    ASSERT_FALSE(ratio.isMissing());
    // Divided by the base of 3.0, the ratios 2.0, 3.0 and 5.0 have the median 1.0. The sample size
    // counts these three, and the excluded match is still listed by its key.
    EXPECT_NEAR(ratio.getValue(), medianOf({2.0 / base, 3.0 / base, 5.0 / base}), kTolerance);
    EXPECT_EQ(ratio.getSampleSize(), 3u);
    EXPECT_THAT(ratio.getExcludedKeys().toVector(), ElementsAre(Key(2)));

    // The per-protein tables line up in key order.
    const std::vector<double> values = quant_.getAllProteinRatios("P1", 1, "H/L");
    ASSERT_EQ(values.size(), 4u);
    EXPECT_NEAR(values[2], 4.0 / base, kTolerance);
    const auto flags = quant_.getAllProteinRatioFlags("P1", 1, "H/L");
    ASSERT_EQ(flags.size(), 4u);
    EXPECT_THAT(flags[0], ElementsAre(false, false, true, false));
    // The rows run over kinds of value and the columns over matches. Row 1 has the 0.3 of
    // SAMPLERK's precursor, and row 4 has the charges 2, 3, 2 and 2.
    const auto details = quant_.getAllProteinRatioValues("P1", 1, "H/L");
    ASSERT_EQ(details.size(), 5u);
    EXPECT_THAT(details[1], ElementsAre(0.9, 0.9, 0.3, 0.9));
    EXPECT_THAT(details[4], ElementsAre(2.0, 3.0, 2.0, 2.0));
    EXPECT_THAT(quant_.getAllProteinRatioPepSeqs("P1", 1, "H/L"),
                ElementsAre("PEPTIDEK", "PEPTIDEK", "SAMPLERK", "MOREPEPK"));
    // An empty ratio name finds nothing and gives an empty table, not an error.
    EXPECT_TRUE(quant_.getAllProteinRatioFlags("P1", 1, "").empty());

    EXPECT_EQ(quant_.getNumHits(), 2);
    EXPECT_EQ(quant_.getNumProteinFamilies(), 2);
    EXPECT_EQ(quant_.getNumMatchesForHit(1, 0), 4);
    // Positions count from 1, so the fourth match is the last one of P1. The next position gives
    // an empty match.
    EXPECT_EQ(quant_.getMatchForHit(4, 1, 0).getPeptideString(), "MOREPEPK");
    EXPECT_TRUE(quant_.getMatchForHit(5, 1, 0).isEmpty());
}

// The expected numbers hold for both protocols, so a difference between them in matching or in
// ratios fails one of the two runs.
INSTANTIATE_TEST_SUITE_P(Protocols, LabelledQuantitation,
                         testing::Values("<precursor/>", "<replicate/>"));

TEST(PrecursorQuantitation, NormalisationTakesTheListedProteinsOfTheirDatabaseOrListedPeptides) {
    // One search serves all the cases, while each case builds its own quantitation, so no
    // normalisation base carries over.
    OpenSearch search(labelledSearch(peptidesOf(kPeptides)));
    // P2 holds LIGHTERK (0.5) and HEAVIERK (8.0); the search has one database.
    const struct {
        const char* lists;
        double base;
    } cases[] = {
        {"<proteins><protein accession=\"P2\"/></proteins>", medianOf({0.5, 8.0})},
        {"<proteins><protein accession=\"1::P2\"/></proteins>", medianOf({0.5, 8.0})},
        {"<proteins><protein accession=\"2::P2\"/></proteins>", 1.0},
        {"<peptides><peptide sequence=\"lighterk\"/><peptide sequence=\"MOREPEPK\"/></peptides>",
         medianOf({0.5, 5.0})},
    };
    for (const auto& c : cases) {
        const zv_quant_method method = readQuantMethod(labelledMethodDocument(
            lightHeavyMethod("<precursor/>", kQuality + "<normalisation method=\"median\">" +
                                                 c.lists + "</normalisation>")));
        zv_ms1quantitation quant(search.summary(), method);
        addPeptides(quant, quant.getPeptideSummary(), method, static_cast<int>(kPeptides.size()));
        measure(quant, kPeptides);
        quant.calc_complete();
        EXPECT_DOUBLE_EQ(quant.getPeptideRatioNormalisationBase("H/L"), c.base) << c.lists;
    }
}

/// PEPTIDEK light and heavy: one match, of protein P1 in database 1.
class InferredMatch : public testing::Test {
protected:
    InferredMatch()
        : search(labelledSearch({{"PEPTIDEK"}, {"PEPTIDEK", true}})), method(precursorMethod()),
          quant(search.summary(), method) {
        // Light and heavy at the same charge fall into one match, so the tests start with Key(0)
        // as the single key.
        addPeptides(quant, quant.getPeptideSummary(), method, 2);
    }

    // The quantitation is built from the summary and the method, so it must be declared after
    // both.
    OpenSearch search;
    zv_quant_method method;
    zv_ms1quantitation quant;
};

TEST_F(InferredMatch, TakesANewKeyAndCountsForTheSameProteins) {
    const zv_ms1quant_match source = quant.getMatch(Key(0));
    zv_ms1quant_match_ratio ratio;
    ratio.setValue("H/L", 2.0, 0, false, true);
    // A match object is a handle on the stored match, so a ratio set through this temporary
    // reaches the quantitation. It is there to show that the inferred match does not take it over.
    quant.getMatch(Key(0)).setPeptideRatio("H/L", ratio);
    // Asked by position before the inferred match comes, and again after it.
    EXPECT_TRUE(quant.getMatchForHit(2, 1, 0).isEmpty());
    EXPECT_TRUE(quant.getMatchForGroup(2, 1).isEmpty());

    // The second argument is the charge of the new match. It copies the partners and proteins of
    // the source, but no ratios and no identifications, and its m/z values are worked out again
    // for charge 3.
    const zv_ms1quant_match inferred = quant.addMatchInferred(source, 3);
    EXPECT_EQ(inferred.getKey(), Key(1));
    EXPECT_EQ(inferred.getChargeType(), zv_ms1quant_match::CHARGETYPE_ALL);
    EXPECT_EQ(inferred.getNumPeptideRatios(), 0);
    EXPECT_EQ(inferred.getNumHits(), 1);
    EXPECT_EQ(inferred.getNumComponents(), 2);
    EXPECT_FALSE(inferred.hasIdentifiedComponent());
    EXPECT_NEAR(inferred.getComponent(1).getMoverz(),
                source.getComponent(1).getRelativeMass() / 3 + 1.007276, kTolerance);
    EXPECT_EQ(quant.getNumMatchesForGroup(1), 2);
    EXPECT_EQ(quant.getNumMatchesForHit(1, 0), 2);
    // The same questions as before the match came. Position lists remembered from the earlier
    // calls would still give empty matches here.
    EXPECT_EQ(quant.getMatchForHit(2, 1, 0).getKey(), Key(1));
    EXPECT_EQ(quant.getMatchForGroup(2, 1).getKey(), Key(1));

    // Renumbering keeps the texts on their matches: the same peptide again finds its match.
    quant.calc_complete();
    // Adds the first query again after the renumbering. If the lookup by text no longer led to
    // Key(0), a third match would appear.
    addPeptides(quant, quant.getPeptideSummary(), method, 1);
    EXPECT_EQ(quant.getNumMatches(), 2);
    EXPECT_EQ(quant.getMatch(Key(0)).getNumComponents(), 2);
}

TEST_F(InferredMatch, CountsForTheProteinsThatACallerGaveTheSourceAndNotThoseItTookFrom) {
    const zv_ms1quant_match source = quant.getMatch(Key(0));
    // Changes the proteins of the key, not the peptide's own. The inferred match has to follow
    // this table: it counts for EXTRA, and P1, which lost the key, does not get it back.
    quant.addPeptideQuantKey("EXTRA", 2, Key(0));
    quant.removePeptideQuantKey("P1", 1, Key(0));

    quant.addMatchInferred(source, 3);
    EXPECT_THAT(quant.getAllProteinRatioPepSeqs("EXTRA", 2, "H/L"),
                ElementsAre("PEPTIDEK", "PEPTIDEK"));
    EXPECT_TRUE(quant.getAllProteinRatioPepSeqs("P1", 1, "H/L").empty());
}

/// Each match of `quant`, described in key order.
std::vector<std::string> describeMatches(const zv_ms1quantitation& quant) {
    std::vector<std::string> described;
    // Positions run from 1 to getNumMatches inclusive.
    for (int n = 1; n <= quant.getNumMatches(); ++n)
        described.push_back(describe(*quant.getMatch(n).getBody()));
    return described;
}

/// As addPeptides(), but telling heavy from light by the list: asking the peptides would load
/// their details.
void addListedPeptides(zv_ms1quantitation& quant, const zv_peptidesummary& summary,
                       const zv_quant_method& method,
                       const std::vector<LabelledPeptide>& peptides) {
    // Component 0 is light and component 1 heavy in the methods used here; the names passed below
    // come from the components.
    const zv_quant_component& light = *method.getComponentByNumber(0);
    const zv_quant_component& heavy = *method.getComponentByNumber(1);
    for (int query = 1; query <= static_cast<int>(peptides.size()); ++query) {
        const LabelledPeptide& listed = peptides[static_cast<std::size_t>(query - 1)];
        zv_peptide* peptide = nullptr;
        // A failed ASSERT leaves this helper and not the test that called it, so the later checks
        // of the test still run, with fewer matches.
        ASSERT_TRUE(summary.getPeptide(query, 1, peptide));
        const zv_protein* hit = summary.getProtein(listed.protein.c_str(), 1);
        const zv_quant_component& identified = listed.heavy ? heavy : light;
        // The last argument names the component that the peptide was identified as. A light
        // peptide also adds a heavy partner under the name "light", so that partner exists without
        // being identified; a heavy peptide adds just its own.
        quant.addMatchPeptide(hit, peptide, identified, identified.getName());
        if (!listed.heavy)
            quant.addMatchPeptide(hit, peptide, heavy, light.getName());
    }
}

/// Whether the rank 1 match of each of the first `queries` queries holds its details.
std::vector<bool> holdDetails(const zv_peptidesummary& summary, int queries) {
    // Entry n - 1 belongs to query n. Looking a peptide up does not load its details, so asking
    // does not change the answer; a query without a match counts as false.
    std::vector<bool> held;
    for (int query = 1; query <= queries; ++query) {
        zv_peptide* peptide = nullptr;
        summary.getPeptide(query, 1, peptide);
        held.push_back(peptide != nullptr &&
                       kestrix_internal::zv_peptide_implbase::of(*peptide).holdsReloadable());
    }
    return held;
}

TEST(PrecursorQuantitation, AMatchWithoutItsDetailsFindsAndMakesWhatItsDetailsWould) {
    // Two charges of one sequence, a heavy partner, and another modification beside the label.
    const std::vector<LabelledPeptide> peptides = {
        {"PEPTIDEK"},
        {"PEPTIDEK", true},
        {"PEPTIDEK", false, "P1", 3},
        {"MEMBERK", false, "P2", 2, {{1, 1}}},
        {"MEMBERK", true, "P2", 2, {{1, 1}}},
    };
    const int queries = static_cast<int>(peptides.size());
    OpenSearch search(labelledSearch(peptides));
    const zv_quant_method method = precursorMethod();

    const zv_peptidesummary& lean = search.summary();
    // A text results file's summary keeps only what finds a match again, so those values are
    // what the quantitation reads.
    ASSERT_THAT(holdDetails(lean, queries), testing::Each(false));
    zv_ms1quantitation fromKept(lean, method);
    // This has to be done before any detail is read below, or the values would no longer come from
    // what the summary keeps.
    addListedPeptides(fromKept, lean, method, peptides);

    const zv_peptidesummary& full = search.summary();
    for (int query = 1; query <= queries; ++query) {
        zv_peptide* peptide = nullptr;
        ASSERT_TRUE(full.getPeptide(query, 1, peptide));
        // The result is not needed: asking for the charge makes the peptide load its details.
        peptide->getCharge();
    }
    // Without this check the two quantitations might both have worked from kept values, and
    // comparing them would prove nothing.
    EXPECT_THAT(holdDetails(full, queries), testing::Each(true));
    zv_ms1quantitation fromDetails(full, method);
    addListedPeptides(fromDetails, full, method, peptides);

    const std::vector<std::string> expected = describeMatches(fromDetails);
    // Five peptides make three matches: PEPTIDEK at charge 2, light and heavy together, PEPTIDEK
    // at charge 3, and MEMBERK, light and heavy together.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(describeMatches(fromKept), expected);
    EXPECT_EQ(fromKept.getMatch(2).getChargeState(), 3);
    // Just the label is taken out. The modification on the first residue stays at index 1, after
    // the character for the start of the peptide.
    EXPECT_EQ(fromKept.getMatch(3).getLabelFreeVarMods(), "010000000");
}

TEST(PrecursorQuantitation, PartnersTakeTheMassThatTheSummaryKeepsWithoutReadingDetails) {
    const std::vector<LabelledPeptide> peptides = {{"PEPTIDEK"}, {"SAMPLERK"}, {"MOREPEPK"}};
    const int queries = static_cast<int>(peptides.size());
    OpenSearch search(labelledSearch(peptides));
    const zv_quant_method method = precursorMethod();
    const zv_peptidesummary& summary = search.summary();
    ASSERT_THAT(holdDetails(summary, queries), testing::Each(false));

    zv_ms1quantitation quant(summary, method);
    addListedPeptides(quant, summary, method, peptides);
    // Checked after adding and again after completing, so that a failure tells which of the two
    // steps read the details.
    EXPECT_THAT(holdDetails(summary, queries), testing::Each(false));
    quant.calc_complete();
    EXPECT_THAT(holdDetails(summary, queries), testing::Each(false));

    // Each match's partners have the mass that its details give, read here.
    ASSERT_EQ(quant.getNumMatches(), queries);
    for (int n = 1; n <= queries; ++n) {
        const zv_ms1quant_match match = quant.getMatch(n);
        zv_peptide* peptide = nullptr;
        // Reading the sequence and the mass from here on may load details, so this loop has to
        // follow the last check that none are held.
        ASSERT_TRUE(summary.getPeptide(n, 1, peptide));
        ASSERT_EQ(match.getPeptideString(), peptide->getPeptideStr());
        // The comparison is exact: the mass is to be the same double and not one computed anew.
        // The unidentified heavy partner also has the mass of the light peptide it was added from.
        for (const zv_ms1quant_match_component& partner : match.getBody()->components)
            EXPECT_EQ(partner.getRelativeMass(), peptide->getMrCalc()) << n;
    }
}

/// The summed modifications of each partner of each match, in key order, when the first
/// peptide's match has `summedMods`.
template <typename Open>
std::vector<std::string> partnersSummedMods(const std::vector<LabelledPeptide>& peptides,
                                            const std::string& summedMods) {
    // The text is changed in the description, before the search is opened from it. The type
    // parameter decides how the search is stored, so one body covers both kinds.
    Search described = labelledSearch(peptides);
    described.queries.front().matches.front().details["summed_mods"] = summedMods;
    Open search(described);
    const zv_quant_method method = precursorMethod();
    const zv_peptidesummary& summary = search.summary();
    zv_ms1quantitation quant(summary, method);
    addListedPeptides(quant, summary, method, peptides);
    // The texts are copied out as strings, since the search closes when this function returns.
    std::vector<std::string> texts;
    for (int n = 1; n <= quant.getNumMatches(); ++n) {
        for (const zv_ms1quant_match_component& partner : quant.getMatch(n).getBody()->components)
            texts.push_back(partner.getSummedModsStr());
    }
    return texts;
}

TEST(PrecursorQuantitation, PartnersCopyTheSummedModificationsTextOfTheirPeptideAsItStands) {
    // A text of zeros names no modification, yet it is the peptide's text all the same.
    const std::vector<LabelledPeptide> peptides = {{"PEPTIDEK"}};
    // Two entries are expected, one for the light and one for the heavy partner that the single
    // light peptide adds.
    for (const std::string summed : {"0000000000", "0000100000"}) {
        EXPECT_THAT(partnersSummedMods<OpenSearch>(peptides, summed), ElementsAre(summed, summed));
        EXPECT_THAT(partnersSummedMods<OpenDatabase>(peptides, summed),
                    ElementsAre(summed, summed));
    }
}

TEST(PrecursorQuantitation, APartnerTakesWhatItsPeptideHoldsWhenACallerChangedItSinceTheLast) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    const zv_quant_method method = precursorMethod();
    const zv_peptidesummary& summary = search.summary();
    zv_ms1quantitation quant(summary, method);
    zv_peptide* peptide = nullptr;
    ASSERT_TRUE(summary.getPeptide(1, 1, peptide));
    const zv_protein* hit = summary.getHit(1);

    // The two calls use the same peptide object with a change in between. Values remembered from
    // this call and reused for the next would give the heavy partner the light one's text.
    quant.addMatchPeptide(hit, peptide, *method.getComponentByNumber(0), "light");
    // The heavy label on the lysine: the same peptide once the label is taken out.
    peptide->setVarModsStr("0000000020");
    quant.addMatchPeptide(hit, peptide, *method.getComponentByNumber(1), "light");

    // The label-free text is the same in both calls, so the second one finds the match of the
    // first. Each partner keeps the text that its peptide had when it was added.
    ASSERT_EQ(quant.getNumMatches(), 1);
    const zv_ms1quant_match match = quant.getMatch(1);
    EXPECT_EQ(match.getComponent("light").getVarModsStr(), "0000000000");
    EXPECT_EQ(match.getComponent("heavy").getVarModsStr(), "0000000020");
}

TEST(PrecursorQuantitation, MatchesOfAnotherSummaryKeepTheirDetailsAndTouchNoneOfItsOwn) {
    const std::vector<LabelledPeptide> peptides = {{"PEPTIDEK"}, {"SAMPLERK"}, {"MOREPEPK"}};
    const int queries = static_cast<int>(peptides.size());
    OpenSearch own(labelledSearch({{"PEPTIDEK"}}));
    OpenSearch other(labelledSearch(peptides));
    const zv_quant_method method = precursorMethod();
    const zv_peptidesummary& summary = own.summary();
    const zv_peptidesummary& elsewhere = other.summary();

    zv_ms1quantitation quant(summary, method);
    // The peptides belong to the other summary, which has three queries, while the quantitation
    // was built on one with a single query. Query numbers alone therefore do not tell whose match
    // it is.
    addListedPeptides(quant, elsewhere, method, peptides);
    quant.calc_complete();

    // Only the summary's own matches give their details back; the others' queries lie beyond it.
    EXPECT_THAT(holdDetails(elsewhere, queries), ElementsAre(true, true, true));
    // Looking up queries 2 and 3 in the quantitation's own search would have recorded errors
    // there.
    EXPECT_THAT(own.errors(), testing::IsEmpty());
}

TEST(PrecursorQuantitation, AQueryTitledWithAnAverageChargeGivesItsMatchThatCharge) {
    Search labelled = labelledSearch({{"PEPTIDEK"}, {"SAMPLERK"}});
    // Set before the search is opened. The title belongs to the first query alone, so the second
    // one shows what happens without such a title.
    labelled.queries[0].title = "Scan 7 Average Charge 2.6 over 4 scans";
    OpenSearch search(labelled);
    const zv_quant_method method = precursorMethod();
    zv_ms1quantitation quant(search.summary(), method);
    addPeptides(quant, quant.getPeptideSummary(), method, 2);

    ASSERT_EQ(quant.getNumMatches(), 2);
    const zv_ms1quant_match averaged = quant.getMatch(Key(0));
    EXPECT_EQ(averaged.getChargeState(), 3) << "2.6 rounds to 3";
    // Both partners use the charge from the title, so their mass is divided by 3 and not by the
    // peptide's own charge of 2.
    for (int n = 1; n <= 2; ++n) {
        const zv_ms1quant_match_component partner = averaged.getComponent(n);
        EXPECT_NEAR(partner.getMoverz(), partner.getRelativeMass() / 3 + 1.007276, kTolerance);
    }
    EXPECT_EQ(quant.getMatch(Key(1)).getChargeState(), 2) << "the peptide's own charge";
}

TEST(PrecursorQuantitation, AverageProtocolComparesTheMostIntensePeptidesWithTheReference) {
    const std::string unknownDatabase =
        "The reference database [1] of the Average protocol is not a database of the search. "
        "Reference protein [REF] will not be found, and no protein will have a ratio.";
    // The ratio is the mean of the strongest peptides of P1 over the same mean for REF. With two
    // peptides that is 2000 / 1000 and with one 3000 / 1500, both 2.0, so the sample size is what
    // tells these cases apart. Each protein has two peptides, so asking for three leaves the ratio
    // missing.
    const struct {
        int numPeptides;
        bool missing;
        double expected;
        std::string referenceDatabase = ""; // the attribute, when it is there
        std::string warning = "";
    } cases[] = {{2, false, ((1000.0 + 3000.0) / 2) / ((500.0 + 1500.0) / 2)},
                 {1, false, 3000.0 / 1500.0},
                 {3, true, 0},
                 {1, false, 3000.0 / 1500.0, " reference_database=\"TestProt\""},
                 // The attribute names a database, and not its number.
                 {1, true, 0, " reference_database=\"1\"", unknownDatabase}};
    const std::map<std::string, double> intensities = {
        {"PEPTIDEK", 1000}, {"SAMPLERK", 3000}, {"LIGHTERK", 500}, {"HEAVIERK", 1500}};
    for (const auto& c : cases) {
        OpenSearch search(labelledSearch(
            {{"PEPTIDEK"}, {"SAMPLERK"}, {"LIGHTERK", false, "REF"}, {"HEAVIERK", false, "REF"}}));
        const zv_quant_method method = readQuantMethod(labelledMethodDocument(
            "<protocol><average reference_accession=\"REF\" num_peptides=\"" +
            std::to_string(c.numPeptides) + "\"" + c.referenceDatabase + "/></protocol>"));
        zv_ms1quantitation quant(search.summary(), method);
        ASSERT_TRUE(quant.isAverageProtocol());
        // An unknown reference database is recorded as a warning: the object stays valid, and the
        // effect shows later as a missing ratio.
        EXPECT_TRUE(quant.isValid());
        EXPECT_EQ(quant.getErrorHandler()->getNumberOfErrors(), c.warning.empty() ? 0 : 1)
            << c.referenceDatabase;
        if (!c.warning.empty()) {
            EXPECT_EQ(quant.getLastErrorString(), c.warning);
        }
        // This protocol compares intensities and not labels, so peptides are added with an unnamed
        // component, and the measured value is stored below under an empty ratio name.
        const zv_quant_component intensity;
        for (int query = 1; query <= 4; ++query) {
            zv_peptide* peptide = nullptr;
            ASSERT_TRUE(search.summary().getPeptide(query, 1, peptide));
            // Takes the protein from the peptide itself, so the same loop fills P1 and the
            // reference protein REF.
            const zv_protein* hit =
                quant.getPeptideSummary().getProtein(peptide->getProtein(1)->getAccessionStr(), 1);
            quant.addMatchPeptide(hit, peptide, intensity, "");
        }
        for (int n = 1; n <= quant.getNumMatches(); ++n) {
            // The handle shares the stored match, so the ratio set through it is what
            // calc_complete reads.
            zv_ms1quant_match match = quant.getMatch(n);
            zv_ms1quant_match_ratio ratio;
            ratio.setValue("", intensities.at(match.getPeptideString()), 0, true, true);
            match.setPeptideRatio("", ratio);
        }
        quant.calc_complete();
        // The name makes no difference here, as the protocol gives a protein a single ratio.
        const zv_protein_quant_ratio ratio = quant.getProteinRatio("P1", 1, "any name");
        EXPECT_EQ(ratio.isMissing(), c.missing) << c.numPeptides;
        if (!c.missing) {
            EXPECT_NEAR(ratio.getValue(), c.expected, kTolerance);
            EXPECT_EQ(ratio.getSampleSize(), static_cast<unsigned>(c.numPeptides));
        }
    }
}

TEST(PrecursorQuantitation, APeptideOfAComponentTheMethodLacksAddsNoPartner) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    const zv_quant_method method = precursorMethod();
    zv_ms1quantitation quant(search.summary(), method);
    zv_peptide* peptide = nullptr;
    ASSERT_TRUE(search.summary().getPeptide(1, 1, peptide));
    // The method has light and heavy components but none with this name. The peptide still makes a
    // match that counts for its protein, and the match simply has no partner.
    zv_quant_component medium;
    medium.setName("medium");
    quant.addMatchPeptide(quant.getPeptideSummary().getHit(1), peptide, medium, "");
    ASSERT_EQ(quant.getNumMatches(), 1);
    EXPECT_EQ(quant.getMatch(1).getNumComponents(), 0);
    EXPECT_EQ(quant.getNumMatchesForHit(1, 0), 1);
    // The light partner that follows is the match's first.
    quant.addMatchPeptide(quant.getPeptideSummary().getHit(1), peptide,
                          *method.getComponentByNumber(0), "");
    EXPECT_EQ(quant.getMatch(1).getNumComponents(), 1);
    EXPECT_EQ(quant.getMatch(1).getComponent(1).getNumPeptides(-1), 1);
}

TEST(PrecursorQuantitation, RefusesProtocolsOtherThanPrecursorAverageAndReplicate) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    // The average protocol is accepted even without a reference protein. A refused protocol and an
    // absent one give different texts, both behind the same prefix.
    const struct {
        std::string method;
        std::string error;
    } cases[] = {
        {lightHeavyMethod("<precursor/>"), ""},
        {lightHeavyMethod("<replicate/>"), ""},
        {"<protocol><average/></protocol>", ""},
        {lightHeavyMethod("<reporter/>"),
         "results file quantitation method protocol is not Precursor, Average or Replicate"},
        {"<component name=\"light\"/>", "results file quantitation method has no protocol"},
    };
    for (const auto& c : cases) {
        // The constructor does not throw for a method it refuses; it leaves an invalid object
        // whose last error holds the reason.
        const zv_ms1quantitation quant(search.summary(),
                                       readQuantMethod(labelledMethodDocument(c.method)));
        if (c.error.empty()) {
            EXPECT_TRUE(quant.isValid()) << c.method << quant.getLastErrorString();
        } else {
            EXPECT_FALSE(quant.isValid()) << c.method;
            EXPECT_THAT(quant.getLastErrorString(),
                        HasSubstr("Failed to initialise zv_ms1quantitation: " + c.error));
        }
        // Holds for the refused methods too, so the answer does not depend on valid().
        EXPECT_TRUE(quant.isDataCached(zv_ms1quantitation::BUGFIX_12409));
    }
}

TEST(PrecursorQuantitation, SettingsCheckRefusesWhatStoredResultsCannotShow) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    // `more` follows the quality element as a sibling, which lets a case change normalisation or
    // integration while the thresholds stay equal.
    const auto withQuality = [](const std::string& type, const std::string& value,
                                const std::string& more = "") {
        return lightHeavyMethod("<precursor/>", "<quality pep_threshold_type=\"" + type +
                                                    "\" pep_threshold_value=\"" + value + "\"/>" +
                                                    more);
    };
    const std::string kQualityText = "Peptide quality thresholds have been changed";
    // Thresholds may become stricter but not looser, as stored results lack what the first
    // threshold kept out: a minimum score may go from 20 to 25 but not to 15, and an expect value
    // from 0.05 to 0.01 but not to 0.1. Identity counts as stricter than homology. Results without
    // any quality element are refused even when the request is identical.
    const struct {
        std::string results;
        std::string requested;
        std::string refusal; // empty: accepted
    } cases[] = {
        {withQuality("minimum score", "20"), withQuality("minimum score", "25"), ""},
        {withQuality("minimum score", "20"), withQuality("minimum score", "15"), kQualityText},
        {withQuality("maximum expect", "0.05"), withQuality("maximum expect", "0.01"), ""},
        {withQuality("maximum expect", "0.05"), withQuality("maximum expect", "0.1"), kQualityText},
        {withQuality("at least homology", "0.05"), withQuality("at least identity", "0.05"), ""},
        {withQuality("at least identity", "0.05"), withQuality("at least homology", "0.05"),
         kQualityText},
        {lightHeavyMethod("<precursor/>"), lightHeavyMethod("<precursor/>"), kQualityText},
        {withQuality("minimum score", "20"),
         withQuality("minimum score", "20", "<normalisation method=\"median\"/>"),
         "Enabling normalisation requires additional peptide quantitation values"},
        {withQuality("minimum score", "20", "<normalisation method=\"median\"/>"),
         withQuality("minimum score", "20"), "Normalisation changes are not currently handled"},
        {withQuality("minimum score", "20", "<integration xic_smoothing=\"3\"/>"),
         withQuality("minimum score", "20", "<integration xic_smoothing=\"5\"/>"),
         "Cannot change XIC smoothing"},
    };
    for (const auto& c : cases) {
        const zv_quant_method results = readQuantMethod(labelledMethodDocument(c.results));
        const zv_quant_method requested = readQuantMethod(labelledMethodDocument(c.requested));
        // The target is where the refusal is recorded, so each case gets a new one and cannot find
        // the text of the case before.
        zv_ms1quantitation target(search.summary(), requested);
        const bool accepted = zv_ms1quantitation::canHandleSettings(&results, &requested, &target);
        EXPECT_EQ(accepted, c.refusal.empty()) << c.results << " -> " << c.requested;
        if (!c.refusal.empty()) {
            EXPECT_THAT(target.getLastErrorString(), HasSubstr(c.refusal));
        }
    }
    const zv_quant_method any = precursorMethod();
    // Without earlier results there is nothing to conflict with, so the settings are accepted and
    // no target is needed.
    EXPECT_TRUE(zv_ms1quantitation::canHandleSettings(nullptr, &any, nullptr));
}

TEST(PrecursorQuantitation, ModificationTextsNameEveryModificationInEitherLetterCase) {
    // Eleven modifications: the tenth and eleventh are "a" and "b", which peptides write "A"
    // and "B".
    Search search = labelledSearch({{"PEPTIDEK"}});
    // A modification's character is its place in this list: 1 to 9, then letters. The default
    // entries have to go first, so that the heavy label lands in tenth place and Phospho in
    // eleventh.
    search.variableMods.clear();
    for (int i = 1; i <= 9; ++i)
        search.variableMods.push_back({"Mod" + std::to_string(i) + " (M)", 1.0 * i});
    search.variableMods.push_back(kHeavyLysine);
    search.variableMods.push_back({"Phospho (ST)", 79.966331});
    OpenSearch open(search);
    const zv_quant_method method = precursorMethod();
    zv_ms1quantitation quant(open.summary(), method);
    const zv_quant_component& heavy = *method.getComponentByNumber(1);
    // The label sits on the lysine, the eighth residue, at index 8. It is removed in either letter
    // case, while any other modification stays as it was written, as the "B" two lines down shows.
    EXPECT_EQ(quant.getLabelFree("PEPTIDEK", "00000000A0", "", heavy), "0000000000");
    EXPECT_EQ(quant.getLabelFree("PEPTIDEK", "00000000a0", "", heavy), "0000000000");
    EXPECT_EQ(quant.getLabelFree("PEPTIDEK", "0B000000A0", "", heavy), "0B00000000");
    // Residues are named with their position, counted from 1. The last character belongs to the
    // end of the peptide and not to a residue, so its Mod1 has no number.
    EXPECT_EQ(quant.getReadableVarMods("0B000000A1"),
              "(1) Phospho (ST); (8) Label:13C(6) (K); Mod1 (M)");
    EXPECT_EQ(quant.getReadableVarMods("0000"), "");
    // The concise form drops the positions and counts instead: two of Mod1 give "2 Mod1 (M)", and
    // a single one has no number.
    EXPECT_EQ(quant.getReadableVarModsConcise("01100b0"), "2 Mod1 (M); Phospho (ST)");
    // The text must cover the residues and both ends. Four characters are too few for eight
    // residues, and the call throws instead of reading past the end.
    EXPECT_THROW(quant.getLabelFree("PEPTIDEK", "0000", "", heavy), std::out_of_range);
}

} // namespace
} // namespace zentavo

namespace zentavo {
namespace {

TEST(PrecursorQuantitation, AStatusRecordedAgainIsANewOneThatEarlierHandlesNoLongerShare) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    const zv_quant_method method = precursorMethod();
    zv_ms1quantitation quant(search.summary(), method);
    addPeptides(quant, quant.getPeptideSummary(), method, 1);
    // The object is a handle on the status as it was stored at this moment.
    zv_ms1quant_peptide_status held = quant.getPeptideStatus(1);
    ASSERT_EQ(held.getStatus(), zv_ms1quant_peptide_status::PS_OK);

    // The same peptide and status again replace the stored status.
    addPeptides(quant, quant.getPeptideSummary(), method, 1);
    // Changes the status that was replaced. The stored one must still say PS_OK, so a caller's old
    // handle cannot alter later results.
    held.setStatus(zv_ms1quant_peptide_status::PS_NOTUNIQUE);
    EXPECT_EQ(quant.getPeptideStatus(1).getStatus(), zv_ms1quant_peptide_status::PS_OK);
}

TEST(PrecursorQuantitation, StatusesListInQueryAndRankOrderWhateverOrderTheyCameIn) {
    Search labelled = labelledSearch({{"PEPTIDEK"}, {"SAMPLERK"}});
    // Index 1 is query 2. The scores of 40 and 30 put the added matches at ranks 2 and 3, so one
    // query has several statuses to sort.
    labelled.queries[1].matches.push_back({.sequence = "MOREPEPK", .score = 40});
    labelled.queries[1].matches.push_back({.sequence = "LASTPEPK", .score = 30});
    OpenSearch search(labelled);
    const zv_quant_method method = precursorMethod();
    zv_ms1quantitation quant(search.summary(), method);
    const zv_peptidesummary& summary = quant.getPeptideSummary();
    using Status = zv_ms1quant_peptide_status;
    // Six recordings leave four statuses. For query 2 rank 1 the later status replaces PS_OK, and
    // for rank 3 the same status recorded twice counts once.
    const struct {
        int query, rank;
        Status::peptideStatus status;
    } recorded[] = {
        {2, 3, Status::PS_NOTUNIQUE},
        {2, 1, Status::PS_OK},
        {1, 1, Status::PS_OK},
        {2, 2, Status::PS_NOTUNIQUE},
        {2, 1, Status::PS_LESSTHANIDENTITY},
        {2, 3, Status::PS_NOTUNIQUE},
    };
    for (const auto& r : recorded) {
        zv_peptide* peptide = nullptr;
        ASSERT_TRUE(summary.getPeptide(r.query, r.rank, peptide));
        quant.addMatchStatus(peptide, r.status, nullptr);
    }

    const std::vector<std::array<int, 3>> expected = {
        {1, 1, Status::PS_OK},
        {2, 1, Status::PS_LESSTHANIDENTITY},
        {2, 2, Status::PS_NOTUNIQUE},
        {2, 3, Status::PS_NOTUNIQUE},
    };
    ASSERT_EQ(quant.getNumPeptideStatuses(), 4);
    for (int n = 1; n <= 4; ++n) {
        const Status status = quant.getPeptideStatus(n);
        const std::array<int, 3> found = {status.getQuery(), status.getRank(), status.getStatus()};
        EXPECT_EQ(found, expected[static_cast<std::size_t>(n - 1)]) << n;
        Status looked;
        // Looking a status up by query and rank has to agree with the list after the sorting and
        // replacing.
        ASSERT_TRUE(quant.findPeptideStatus(found[0], found[1], &looked));
        EXPECT_EQ(looked.getStatus(), found[2]);
    }
    Status none;
    // Query 1 has a status at rank 1 alone, so the lookup reports failure.
    EXPECT_FALSE(quant.findPeptideStatus(1, 2, &none));
}

TEST(PrecursorQuantitation, LookupsOutsideTheirRangeAndClearingKeepGroupsHitsAndKeys) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}, {"PEPTIDEK", false, "P1", 3}, {"SAMPLERK"}}));
    const zv_quant_method method = precursorMethod();
    zv_ms1quantitation quant(search.summary(), method);
    addPeptides(quant, quant.getPeptideSummary(), method, 3);
    ASSERT_EQ(quant.getNumMatches(), 3);

    // Two charges of PEPTIDEK count as one peptide; a key without a match counts nothing.
    EXPECT_EQ(quant.countDistinctPeptides(std::vector<Key>{Key(0), Key(1), Key(7)}), 1);
    EXPECT_EQ(quant.countDistinctPeptides(std::vector<Key>{}), 0);
    // The three matches have the positions 1 to 3, so 0 and 4 lie just outside and give empty
    // matches.
    EXPECT_TRUE(quant.getMatch(0).isEmpty());
    EXPECT_TRUE(quant.getMatch(4).isEmpty());
    EXPECT_TRUE(quant.getMatchForGroup(3, 1).isEmpty());
    EXPECT_EQ(quant.getNumMatchesForGroup(9), 0);
    EXPECT_EQ(quant.getDatasourceForGroup(0), 0);
    EXPECT_EQ(quant.getDatasourceForGroup(1), 0) << "group texts begin with the peptide";
    EXPECT_EQ(quant.getHit(0), nullptr);
    EXPECT_EQ(quant.getPeptideStatus(99).getQuery(), -1);
    // The 7 is there to show that the set is replaced and not added to. Group 2 has the single
    // charge 2, so with one charge on either side the result is 1 to 3.
    std::set<int> charges = {7};
    quant.initGroupChargeStates(charges, 2, 0, 4);
    EXPECT_THAT(charges, ElementsAre(1, 2, 3));
    zv_ms1quant_match found;
    EXPECT_TRUE(quant.findMatch(Key(2), &found));
    EXPECT_EQ(found.getPeptideString(), "SAMPLERK");
    EXPECT_FALSE(quant.findMatch(Key(3), &found));
    zv_ms1quant_peptide_status status;
    EXPECT_TRUE(quant.findPeptideStatus(2, 1, &status));
    EXPECT_EQ(status.getComponent(), "light");

    // Matches and statuses go, but the two groups, the hit and the count of used keys stay.
    quant.clearMatches();
    EXPECT_EQ(quant.getNumMatches(), 0);
    EXPECT_EQ(quant.getNumPeptideStatuses(), 0);
    EXPECT_EQ(quant.getNumGroups(), 2);
    EXPECT_EQ(quant.getNumHits(), 1);
    addPeptides(quant, quant.getPeptideSummary(), method, 1);
    // The first match after clearing has position 1 but not Key(0): 0 to 2 were given out before,
    // and a key that a caller still holds must not come to mean another match.
    EXPECT_EQ(quant.getMatch(1).getKey(), Key(3)) << "the key after the last one used";
}

} // namespace
} // namespace zentavo
