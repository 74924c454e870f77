/*
 * Checks which fragment ions the calculator produces, in which order, with which labels and
 * masses. Each test builds a calculator and a match, runs one or more series and compares the ions
 * with masses put together from formulas. The cases go from plain backbone and side-chain series
 * through neutral losses and modification strings to looped and crosslinked peptides, and end with
 * the text of the log. The calculator is set up once per test and then reused for several matches.
 */
#include "formulas.hpp"

#include "kestrix/fragments/fragment_vector.hpp"
#include "kestrix/summary/linker_site.hpp"

using namespace zentavo;
using namespace kestrix_test;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

constexpr auto kAlpha = zv_peptide::PSM_CROSSLINK_ALPHA;
constexpr auto kBeta = zv_peptide::PSM_CROSSLINK_BETA;
constexpr auto kSecondary = zv_aahelper::FRAG_NL_SECONDARY;
constexpr int kB = Series::FRAG_B_SERIES;
constexpr int kY = Series::FRAG_Y_SERIES;

// Joins the labels in output order, such as "b(1),b(5)". It looks at neither the success flag nor
// the errors.
std::string labelsOf(const Fragments& fragments) {
    std::string labels;
    for (const zv_fragment& ion : fragments.ions)
        labels += (labels.empty() ? "" : ",") + ion.getLabel();
    return labels;
}

zv_peptide withLoop(const std::string& peptide, int from, int to) {
    const auto whole = zv_peptide::PSM_COMPLETE;
    zv_linker_site_vector loops;
    // Both ends name the whole peptide, which makes this a link within one chain; from and to are
    // residue positions counted from 1. The tests that use it compare labels only, so the link
    // mass of 138 is not checked.
    loops.push({whole, whole, from, to, 1, 1, 138});
    return zv_peptide(1, 1, zv_peptide::SEARCH_PHASE_PRIMARY, 0, residues(peptide) + kWater, 0, 0,
                      2, 0, peptide, 0, std::string(peptide.size() + 2, '0'), "", "", "", loops, 0,
                      "", 0, 0, "", "", "", "", "");
}

TEST(IonSeries, BackboneIonsDifferFromBAndYByTheirFormulas) {
    // The order of residues fixes the shortest ions with a loss. From the left, S at 2 can lose
    // water and K at 4 ammonia; from the right, E is third and K fourth, hence 3 for y0 and 4 for
    // y*.
    const std::string peptide = "GSAKEPA";
    // Each shift is the formula difference to the b or y ion of the same length, so a(n) is b(n)
    // less CO, and x(n) is y(n) plus CO less H2.
    const double ammonia = weigh("NH3");
    const double co = weigh("CO");
    const struct {
        int series;
        std::string name;
        double shift;
        int shortest; ///< the first to hold a residue that can lose water or ammonia
    } cases[] = {
        {Series::FRAG_A_SERIES, "a", -co, 1},
        {Series::FRAG_A_MINUS_NH3, "a*", -co - ammonia, 4},
        {Series::FRAG_A_MINUS_H2O, "a0", -co - kWater, 2},
        {Series::FRAG_B_SERIES, "b", 0, 1},
        {Series::FRAG_B_MINUS_NH3, "b*", -ammonia, 4},
        {Series::FRAG_B_MINUS_H2O, "b0", -kWater, 2},
        {Series::FRAG_C_SERIES, "c", ammonia, 1},
        {Series::FRAG_X_SERIES, "x", co - weigh("H2"), 1},
        {Series::FRAG_Y_SERIES, "y", 0, 1},
        {Series::FRAG_Y_MINUS_NH3, "y*", -ammonia, 4},
        {Series::FRAG_Y_MINUS_H2O, "y0", -kWater, 3},
        {Series::FRAG_Z_SERIES, "z", -ammonia, 1},
        {Series::FRAG_Z_PLUS_1, "z+1", -weigh("NH2"), 1},
        {Series::FRAG_Z_PLUS_2, "z+2", -weigh("NH"), 1},
    };
    const zv_aahelper calculator = calculatorWith();
    for (const auto& c : cases) {
        std::vector<Ion> expected;
        // Stops at 6 of 7 residues, since the whole peptide is not a fragment. The P in the
        // sequence leaves no gap in any series, c and z included.
        for (int n = c.shortest; n < 7; ++n) {
            const std::string label = c.name + "(" + std::to_string(n) + ")";
            // Compares names alphabetically: those starting with a, b or c hold the N-terminus, x,
            // y and z the C-terminus.
            if (c.name < "d")
                expected.push_back({label, bIon(peptide.substr(0, n)) + c.shift});
            else
                expected.insert(expected.begin(), {label, yIon(peptide.substr(7 - n)) + c.shift});
        }
        EXPECT_TRUE(areIons(fragmentsOf(calculator, matchOf(peptide), c.series), expected));
    }
}

TEST(IonSeries, ImmoniumInternalAndSideChainIons) {
    const double co = weigh("CO");
    // Side-chain ions are built on the next shorter backbone ion: d(n) on b(n-1), v(n) and w(n) on
    // y(n-1). These formulas are what the cut residue adds to it, before any part of the side
    // chain that stays on.
    const double d = weigh("C2H5N");
    const double v = weigh("C2HNO");
    const double w = weigh("C3H2O");
    const struct {
        int series;
        const char* peptide;
        std::vector<Ion> ions;
    } cases[] = {
        {Series::FRAG_IMMONIUM,
         "FPF",
         {{"F", weigh("C8H10N") - kElectron},
          {"P", weigh("C4H8N") - kElectron},
          {"F", weigh("C8H10N") - kElectron}}},
        {Series::FRAG_INTERNAL_YB,
         "GASPK",
         {{"AS", bIon("AS")}, {"ASP", bIon("ASP")}, {"SP", bIon("SP")}}},
        {Series::FRAG_INTERNAL_YA, "GASK", {{"AS", bIon("AS") - co}}},
        {Series::FRAG_D_SERIES,
         "GLITVK",
         {{"d(2)", bIon("G") + d},
          {"d(3)", bIon("GL") + d + weigh("CH2")},
          {"d'(3)", bIon("GL") + d + weigh("C2H4")},
          {"d(4)", bIon("GLI") + d + weigh("CH2")},
          {"d'(4)", bIon("GLI") + d + weigh("O")},
          {"d(5)", bIon("GLIT") + d + weigh("CH2")}}},
        {Series::FRAG_V_SERIES, "KFGR", {{"v(3)", yIon("GR") + v}, {"v(1)", yIon("") + v}}},
        {Series::FRAG_W_SERIES,
         "KITVAR",
         {{"w(5)", yIon("TVAR") + w + weigh("CH2")},
          {"w'(5)", yIon("TVAR") + w + weigh("C2H4")},
          {"w(4)", yIon("VAR") + w + weigh("CH2")},
          {"w'(4)", yIon("VAR") + w + weigh("O")},
          {"w(3)", yIon("AR") + w + weigh("CH2")},
          {"w(1)", yIon("") + w}}},
        {Series::FRAG_A_MINUS_NH3, "PEPTIDE", {}},
        {Series::FRAG_Y_MINUS_H2O, "SAGGK", {}},
        {19, "PEPTIDE", {}},
    };
    const zv_aahelper calculator = calculatorWith();
    for (const auto& c : cases)
        EXPECT_TRUE(areIons(fragmentsOf(calculator, matchOf(c.peptide), c.series), c.ions));
    // An empty peptide must give no ions and no error for any number in this range, whether or not
    // it names a series.
    for (int series = 0; series <= 26; ++series)
        EXPECT_TRUE(areIons(fragmentsOf(calculator, matchOf(""), series), {})) << series;
}

TEST(IonSeries, ChargeMassTypeAndWindow) {
    const zv_aahelper calculator = calculatorWith();
    const auto masses = [&](int matchCharge, bool doubly, double low, double high) {
        // The sign of the match charge sets the polarity of the ions, as the second expectation
        // below shows.
        const zv_peptide match = matchOf("GAK", "", matchCharge);
        zv_fragmentvector* const none = nullptr;
        return calculator.calcFragments(&match, kB, doubly, low, high, kMono, none, nullptr);
    };
    const double g = residues("G");
    // The doubly charged b(1) is (57.021 + 2 * 1.007) / 2 = 29.518. b(2) would lie at about 65.04,
    // beyond the limit of 50.
    EXPECT_THAT(masses(3, true, 0, 50), ElementsAre(DoubleNear(g / 2 + kProton, kTolerance)));
    // A negative match charge takes a proton off instead of adding one: 57.021 - 1.007 = 56.014.
    EXPECT_THAT(masses(-3, false, 0, 99), ElementsAre(DoubleNear(g - kProton, kTolerance)));
    const double b2 = masses(1, false, 0, kNoLimit).at(1);
    // Both limits belong to the window: one of zero width at b(2) still returns b(2).
    EXPECT_THAT(masses(1, false, b2, b2), ElementsAre(b2));

    const zv_peptide match = matchOf("GK");
    zv_fragmentvector list;
    ASSERT_TRUE(calculator.calcFragmentsEx(&match, kY, 0, 0, kNoLimit, kAverage, &list, nullptr));
    // Charge 0 gives the neutral mass, without a proton. y(1) of K is the residue C6H12N2O plus
    // H2O, thus C6H14N2O2.
    EXPECT_NEAR(list.getVector()->at(0).getMass(), weigh("C6H14N2O2", kAverage), kTolerance);

    zv_errs errors;
    EXPECT_THAT(calculator.calcFragments(&match, Series::FRAG_D_SERIES, true, 0, kNoLimit, kMono,
                                         &list, &errors),
                IsEmpty());
    // The list still held the y ion of the call before; a refused calculation empties it.
    EXPECT_EQ(list.getNumberOfFragments(), 0);
    EXPECT_EQ(errors.getLastErrorString(), "Double charged ions are not allowed on series 22");
    calculator.calcFragments(nullptr, kB, false, 0, kNoLimit, kMono, &list, &errors);
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("peptide object is null"));
}

TEST(NeutralLosses, ThePrimaryOneIsTheFirstOrTheRequiredOneThatTheMatchNames) {
    // The modification has three losses, of which the second and third, 0 and 98, are required.
    const zv_aahelper calculator =
        calculatorWith({{"P", 80, "S", MOD_TYPE_RESIDUE, {18, 0, 98}, {false, true, true}}});
    zv_peptide match = matchOf("GSK", "00100");
    // Returns the loss of b(2), the first b ion with the modified S, and the number of messages.
    const auto b2 = [&](const char* losses) {
        match.setPrimaryNlStr(losses);
        const Fragments fragments = fragmentsOf(calculator, match, kB);
        return std::pair(fragments.ions.at(1).getNeutralLoss(), fragments.errors.size());
    };
    // Without a choice the first loss, 18, applies, although it is not a required one.
    EXPECT_EQ(b2(""), std::pair(18.0, 0ul));
    // The digit counts the required losses only: 1 picks 0, and 2 picks 98.
    EXPECT_EQ(b2("00100"), std::pair(0.0, 0ul));
    // A third required loss that does not exist, a digit on the unmodified G, a string that is too
    // short and a character that is no digit each fall back to 18 with one message.
    for (const char* wrong : {"00300", "01000", "0020", "00/00"})
        EXPECT_EQ(b2(wrong), std::pair(18.0, 1ul)) << wrong;

    match.setPrimaryNlStr("00200");
    EXPECT_TRUE(areIons(fragmentsOf(calculator, match, kY),
                        {{"y(2) -98", yIon("SK") + 80 - 98}, {"y(1)", yIon("K")}}));
}

TEST(NeutralLosses, SecondaryIonsAreThoseThatOtherCombinationsAdd) {
    // The first loss of each modification is its primary one: 98 for Phospho, 0 for Oxid.
    const zv_aahelper calculator = calculatorWith({{"Phospho", 80, "S", MOD_TYPE_RESIDUE, {98, 0}},
                                                   {"Oxid", 16, "M", MOD_TYPE_RESIDUE, {0, 64}},
                                                   {"Single", 5, "A", MOD_TYPE_RESIDUE, {7}}});
    const zv_peptide match = matchOf("SMSK", "012100");
    // Both S lose 98, so b(3) shows 98 + 0 + 98 = 196.
    EXPECT_EQ(labelsOf(fragmentsOf(calculator, match, kB)), "b(1) -98,b(2) -98,b(3) -196");
    // One loss is chosen per modification, not per site: both S lose 98 or both lose 0, so b(3)
    // never appears with a single 98. The choices run through (98, 64), (0, 0) and (0, 64), and an
    // ion is listed only if its total is new. b(1) therefore appears once, with loss 0, because
    // Oxid does not touch it.
    EXPECT_TRUE(areIons(fragmentsOf(calculator, match, kB, kSecondary),
                        {{"b(2) -162", bIon("SM") + 96 - 162},
                         {"b(3) -260", bIon("SMS") + 176 - 260},
                         {"b(1)", bIon("S") + 80},
                         {"b(2)", bIon("SM") + 96},
                         {"b(3)", bIon("SMS") + 176},
                         {"b(2) -64", bIon("SM") + 96 - 64},
                         {"b(3) -64", bIon("SMS") + 176 - 64}}));
    // AA is an internal ion too, but it lacks the modified S and so has no second loss to offer.
    EXPECT_EQ(labelsOf(fragmentsOf(calculator, matchOf("GSAAK", "0010000"),
                                   Series::FRAG_INTERNAL_YB, kSecondary)),
              "SA,SAA");
    // A modification with a single loss leaves no other combination, and neither does an
    // unmodified peptide.
    EXPECT_TRUE(areIons(fragmentsOf(calculator, matchOf("AK", "0300"), kB, kSecondary), {}));
    EXPECT_TRUE(areIons(fragmentsOf(calculator, matchOf("AK"), kB, kSecondary), {}));
    EXPECT_TRUE(areIons(fragmentsOf(calculator, match, kB, zv_aahelper::FRAG_NL(0x11)), {}));
}

TEST(NeutralLosses, WithinAMillionthOfADaltonGiveTheSameIon) {
    const zv_aahelper calculator = calculatorWith(
        {{"P", 80, "S", MOD_TYPE_RESIDUE, {98, 98 + 8e-7, 98 - 8e-7, 98 + 16e-7, 98 + 24e-7}}});
    const Fragments fragments = fragmentsOf(calculator, matchOf("SK", "0100"), kB, kSecondary);
    // Each loss is compared with the ions already kept. 98 + 8e-7 and 98 - 8e-7 are too close to
    // the primary 98. 98 + 16e-7 is far enough and is kept, and 98 + 24e-7 then falls within 1e-6
    // of that one.
    ASSERT_EQ(fragments.ions.size(), 1u);
    EXPECT_DOUBLE_EQ(fragments.ions[0].getNeutralLoss(), 98 + 16e-7);
}

TEST(NeutralLosses, OfAFixedModificationApplyUnlessAVariableOneReplacesIt) {
    // C is the site of a fixed modification and of both variable ones, which makes the replacement
    // visible; M only takes the variable "Lossy".
    const zv_aahelper calculator = calculatorWith(
        {{"Lossy", 100, "CM", MOD_TYPE_RESIDUE, {30, 50}}, {"Stable", 200, "C"}},
        {{"On C", 57, "C", MOD_TYPE_RESIDUE, {10}}, {"End", 14, "", MOD_TYPE_C_TERM, {4}}});
    const auto b = [&](const char* mods, zv_aahelper::FRAG_NL losses) {
        return fragmentsOf(calculator, matchOf("CMK", mods), kB, losses);
    };
    // The fixed modifications need no digit in the string: C gains 57 - 10 = 47.
    EXPECT_TRUE(areIons(b("", zv_aahelper::FRAG_NL_PRIMARY),
                        {{"b(1) -10", bIon("C") + 47}, {"b(2) -10", bIon("CM") + 47}}));
    // "End" sits on the C-terminus, so y ions carry it and b ions do not: 14 - 4 = 10.
    EXPECT_TRUE(areIons(fragmentsOf(calculator, matchOf("GK"), kY), {{"y(1) -4", yIon("K") + 10}}));

    // The masses are those of the variable modification alone; the loss is told against the fixed.
    EXPECT_TRUE(areIons(b("02000", zv_aahelper::FRAG_NL_PRIMARY),
                        {{"b(1) +10", bIon("C") + 200}, {"b(2) +10", bIon("CM") + 200}}));
    // The first loss of "Lossy" is 30, so C gains 100 - 30 = 70, and the label shows 30 less the
    // fixed 10. In b(2) both sites lose 30: 200 - 60 = 140, and 60 - 10 = 50.
    EXPECT_TRUE(areIons(b("01100", zv_aahelper::FRAG_NL_PRIMARY),
                        {{"b(1) -20", bIon("C") + 70}, {"b(2) -50", bIon("CM") + 140}}));
    // With the second loss, 50, C gains 100 - 50 = 50 under the label 50 - 10 = 40.
    EXPECT_TRUE(areIons(b("01100", kSecondary),
                        {{"b(1) -40", bIon("C") + 50}, {"b(2) -90", bIon("CM") + 100}}));
}

// The deltas are powers of two, so a sum shows which modifications went in. The order matters,
// since the strings below refer to these entries as 1 to 5.
const std::vector<Mod> kSiteMods = {{"On M", 1, "M"},
                                    {"Start", 2, "", MOD_TYPE_N_PROTEIN},
                                    {"End", 4, "", MOD_TYPE_C_TERM},
                                    {"Start Q", 8, "Q", MOD_TYPE_N_TERM_RESIDUE},
                                    {"End R", 16, "R", MOD_TYPE_C_TERM_RESIDUE}};

TEST(MatchModifications, OfAllLayersAddUp) {
    // Two layers of digits cover the same peptide. The N-terminus gets 8 + 2 = 10, M gets 1 + 1 =
    // 2 and the C-terminus 16 + 4 = 20.
    zv_peptide match = matchOf("QMR", "40105");
    match.setSummedModsStr("20103");
    const zv_aahelper calculator = calculatorWith(kSiteMods);
    // b(2) adds the N-terminus and M, 10 + 2 = 12; y(2) below adds M and the C-terminus, 2 + 20 =
    // 22.
    EXPECT_TRUE(areIons(fragmentsOf(calculator, match, kB),
                        {{"b(1)", bIon("Q") + 10}, {"b(2)", bIon("QM") + 12}}));
    EXPECT_TRUE(areIons(fragmentsOf(calculator, match, kY),
                        {{"y(2)", yIon("MR") + 22}, {"y(1)", yIon("R") + 20}}));
}

TEST(MatchModifications, ThatCannotBePlacedAreReportedAndLeftOut) {
    // Each string puts one entry of kSiteMods where it does not fit GK: "On M" on G, for example,
    // or "End R" on a terminus next to K. The digit 6 is one past the list, and X and Y ask for
    // data that this match does not have.
    const std::pair<const char*, const char*> cases[] = {
        {"0100", "residue modification not found among split mods"},
        {"0200", "N-terminal modification cannot be applied to a residue"},
        {"3000", "C-terminal modification cannot be applied to a residue"},
        {"4000", "can only be applied to an N-terminal residue"},
        {"0005", "can only be applied to a C-terminal residue"},
        {"0600", "modification not found in variable mods vector"},
        {"0X00", "Error tolerant modification lookup failed: zv_vorlexresults is not available"},
        {"0Y00", "spectral library mods string is missing for this peptide match"},
    };
    const zv_aahelper calculator = calculatorWith(kSiteMods);
    for (const auto& [mods, error] : cases) {
        const Fragments fragments = fragmentsOf(calculator, matchOf("GK", mods), kB);
        // Exactly one message is expected, and b(1) keeps its unmodified mass: the calculation
        // goes on without the modification.
        EXPECT_THAT(fragments.errors, ElementsAre(HasSubstr(error)));
        EXPECT_NEAR(fragments.ions.at(0).getMass(), bIon("G"), kTolerance);
    }
    // MK needs four characters. A wrong length, unlike a misplaced digit, makes the whole
    // calculation fail.
    const Fragments tooShort = fragmentsOf(calculator, matchOf("MK", "010"), kB);
    EXPECT_FALSE(tooShort.succeeded);
    EXPECT_THAT(tooShort.errors, ElementsAre(HasSubstr("string length is inconsistent")));
}

TEST(LoopLinks, AllowNoBreakBetweenTheirSites) {
    const zv_aahelper calculator = calculatorWith();
    const auto labels = [&](int series, int from, int to) {
        return labelsOf(fragmentsOf(calculator, withLoop("SKADKER", from, to), series));
    };
    // S K A D K E R is linked from K2 to K5. A break after residue 2, 3 or 4 would leave the
    // halves joined, so b(2) to b(4) are missing.
    EXPECT_EQ(labels(kB, 2, 5), "b(1),b(5),b(6)");
    // The sites may come in either order; the gap is the same, seen from the other end as y(5) to
    // y(3).
    EXPECT_EQ(labels(kY, 5, 2), "y(6),y(2),y(1)");
    // Immonium ions are missing for every residue from one site to the other, the two linked K
    // included.
    EXPECT_EQ(labels(Series::FRAG_IMMONIUM, 2, 5), "S,E,R");
    // Internal ions must hold the whole loop, so both start at K2 and reach at least K5.
    EXPECT_EQ(labels(Series::FRAG_INTERNAL_YB, 2, 5), "KADK,KADKE");
    // d(n) needs the break before residue n. d(2) breaks after S1 and stays, while d(5) would
    // break after D4, inside the loop.
    EXPECT_EQ(labels(Series::FRAG_D_SERIES, 2, 5), "d(1),d(2),d(6)");
    // In the same way w(3) rests on y(2), outside the loop, whereas w(6) would rest on y(5).
    EXPECT_EQ(labels(Series::FRAG_W_SERIES, 2, 5), "w(3),w(2),w(1)");
    // Sites beyond the ends of the peptide are accepted, and the loop then blocks every break up
    // to or from the site that lies inside.
    EXPECT_EQ(labels(kB, -500, 3), "b(3),b(4),b(5),b(6)");
    EXPECT_EQ(labels(kB, 3, 1'000'000), "b(1),b(2)");
}

TEST(Crosslinks, IonsThatHoldTheLinkCarryTheOtherPeptide) {
    const zv_aahelper calculator = calculatorWith();
    const auto pairBy = [&](const zv_linker_site& link) {
        // The modification vectors have two entries more than the peptide has residues, one for
        // each terminus.
        return zv_peptide(
            1, 1, zv_peptide::SEARCH_PHASE_PRIMARY, 0, 0, 3, 0, 0, 0, "", 0, 0,
            calculator.createPeptide("GAKR", 4, 1, 4, std::vector(6, 0), {}, 1, kMono, nullptr),
            calculator.createPeptide("KSR", 3, 1, 3, std::vector(5, 0), {}, 1, kMono, nullptr),
            link);
    };
    // What an alpha ion with the linked K gains: the whole beta peptide as a neutral molecule plus
    // the link mass of 100.
    const double onAlpha = residues("KSR") + kWater + 100;
    const double onBeta = residues("GAKR") + kWater + 100;
    // The same link described from either end must give the same ions: residue 3 of GAKR, K,
    // joined to residue 1 of KSR, also K.
    for (const zv_linker_site& link : {zv_linker_site(kAlpha, kBeta, 3, 1, 1, 1, 100),
                                       zv_linker_site(kBeta, kAlpha, 1, 3, 1, 1, 100)}) {
        const zv_peptide pair = pairBy(link);
        EXPECT_TRUE(areIons(fragmentsOf(calculator, pair, kB), {{"[A]b(1)", bIon("G")},
                                                                {"[A]b(2)", bIon("GA")},
                                                                {"[A]b(3)", bIon("GAK") + onAlpha},
                                                                {"[B]b(1)", bIon("K") + onBeta},
                                                                {"[B]b(2)", bIon("KS") + onBeta}}));
        EXPECT_TRUE(areIons(fragmentsOf(calculator, pair, kY), {{"[A]y(3)", yIon("AKR") + onAlpha},
                                                                {"[A]y(2)", yIon("KR") + onAlpha},
                                                                {"[A]y(1)", yIon("R")},
                                                                {"[B]y(2)", yIon("SR")},
                                                                {"[B]y(1)", yIon("R")}}));
        // KSR has only S between its ends, too short for an internal ion, so alpha alone
        // contributes.
        EXPECT_TRUE(areIons(fragmentsOf(calculator, pair, Series::FRAG_INTERNAL_YB),
                            {{"[A]AK", bIon("AK") + onAlpha}}));
    }

    // Both ends on alpha do not join the two peptides, which is reported as one error.
    EXPECT_THAT(fragmentsOf(calculator, pairBy({kAlpha, kAlpha, 3, 1, 1, 1, 100}), kB).errors,
                ElementsAre(HasSubstr("Invalid link between peptides")));

    zv_peptide damaged = pairBy({kAlpha, kBeta, 3, 1, 1, 1, 100});
    // Two characters where KSR needs five. The fault in beta also withholds the ions of the intact
    // alpha peptide.
    damaged.setVarModsStr("02", kBeta);
    const Fragments fragments = fragmentsOf(calculator, damaged, kB);
    EXPECT_FALSE(fragments.succeeded);
    EXPECT_THAT(fragments.ions, IsEmpty());
}

TEST(FragmentLog, TellsEachDecision) {
    const zv_aahelper calculator = calculatorWith({{"P", 80, "T", MOD_TYPE_RESIDUE, {98, 0}}});
    // The calls below pass no error object, and their messages are read from the calculator's own
    // handler. Its level has to be raised before the calculations run.
    zv_errs& log = *calculator.getErrorHandler();
    log.setLoggingLevel(zv_errs::sev_debug3);
    log.setCombineRepeats(false);
    // T is residue 3 of GVTIK and carries the only modification, which explains i=3 and the fourth
    // place of 98 in the seven-entry loss list.
    const zv_peptide match = matchOf("GVTIK", "0001000");
    std::vector<zv_fragment> ions;
    for (const int series : {Series::FRAG_D_SERIES, Series::FRAG_V_SERIES, Series::FRAG_W_SERIES,
                             Series::FRAG_IMMONIUM, Series::FRAG_INTERNAL_YB}) {
        // The window from 80 to 280 leaves some ions out on purpose, so that the log has to
        // explain it: the immonium ion of G lies near 30.
        calculator.calcFragmentsEx(&match, series, 1, 80, 280, kMono, &ions, nullptr, kSecondary);
    }
    std::string text;
    for (int entry = 1; entry <= log.getNumberOfErrors(); ++entry)
        text += log.getErrorString(entry) + '\n';

    // An unfilled placeholder such as %s would show up here, so none of these messages may contain
    // a percent sign of its own.
    EXPECT_EQ(text.find('%'), std::string::npos) << "a message lacks its arguments";
    // V is the same residue in both position messages: series 22 counts from the N-terminus,
    // giving 2, and series 24 from the C-terminus, giving 4. The delta of -29.002740 is the loss
    // of CO and H.
    for (const char* line : {
             "Active zv_masses: C-term=17.002740",
             "Modification at site i=3 is \"P\" with delta=80.000000",
             "Master neutral loss=[ 0, 0, 0, 98, 0, 0, 0 ]",
             "Currently active multi NL indices=[ P = 1/1 ]",
             "Parameters for seriesID=22: delta=-29.002740, start=0, end=3, forward=1",
             "/[I]/ or /[T]/ (seriesID=22, pos=2, residue=V)",
             "/[I]/ or /[T]/ (seriesID=24, pos=4, residue=V)",
             "psmComponent=0, column=1, residue=G, fragCharge=1, because it is outside the range "
             "[80.000000, 280.000000]",
         })
        EXPECT_THAT(text, HasSubstr(line));
}

} // namespace
