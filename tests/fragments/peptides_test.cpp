/*
 * Checks how zv_aahelper weighs a stretch of a protein, builds a match from numbered
 * modifications, joins two matches and takes in its lists of modifications. The tests make a
 * calculator, usually from Mod records, and compare its masses with sums built from residues(),
 * kWater and the deltas. Start and end positions count from one and include both ends. Calls
 * report trouble through an optional zv_errs, whose error numbers or text are then compared; where
 * the errors do not matter, nullptr is passed. Cases that share a call are rows of a table, with a
 * trace that names the failing row.
 */
#include "formulas.hpp"

#include "kestrix/chemistry/enzyme.hpp"
#include "kestrix/summary/linker_site.hpp"

using namespace zentavo;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The errors field of a case says how many times this number must be reported.
constexpr int kWrongVector = zv_errs::ERR_KTX_WRONG_MOD_VECTOR;

// Powers of two, so that a total tells which were applied.
const std::vector<Mod> kMods = {
    {"On M", 1, "M"},
    {"Start", 2, "", MOD_TYPE_N_TERM},
    {"End", 4, "", MOD_TYPE_C_TERM},
    {"Protein start", 8, "", MOD_TYPE_N_PROTEIN},
    {"Protein end", 16, "", MOD_TYPE_C_PROTEIN},
    {"Start Q", 32, "Q", MOD_TYPE_N_TERM_RESIDUE},
    {"End K", 64, "K", MOD_TYPE_C_TERM_RESIDUE},
    {"Protein start M", 128, "M", MOD_TYPE_N_PROTEIN_RESIDUE},
    {"Protein end R", 256, "R", MOD_TYPE_C_PROTEIN_RESIDUE},
    {"On S", 512, "S", MOD_TYPE_RESIDUE, {98, 80, 0}, {true, false, true}},
};
// The tables depend on these places: M at 1 and 4, K at 2 and 6, Q at 3, S at 5 and R at 7.
const std::string kProtein = "MKQMSKR";

// Both positions count from one and are included: plainMass(3, 6) takes substr(2, 4), which is
// QMSK, and adds one water for the two ends.
double plainMass(int start, int end) {
    return residues(kProtein.substr(start - 1, end - start + 1)) + kWater;
}

TEST(PeptideMass, IsConvertedForTheCharge) {
    const zv_aahelper calculator = calculatorWith();
    const auto mz = [&](int charge, MASS_TYPE type) {
        return calculator.calcPeptideMZ("KPEPTIDEK", 9, 2, 8, {}, charge, type, nullptr);
    };
    const double mass = weigh("C34H53N7O15");
    // Positions 2 to 8 are PEPTIDE, whose formula is weighed above. Charge 0 gives the neutral
    // mass. Otherwise protons are added or removed before dividing by the size of the charge: (M +
    // 2p) / 2 is M / 2 + p, and (M - 3p) / 3 is M / 3 - p.
    EXPECT_NEAR(mz(0, kMono), mass, kTolerance);
    EXPECT_NEAR(mz(2, kMono), mass / 2 + kProton, kTolerance);
    EXPECT_NEAR(mz(-3, kMono), mass / 3 - kProton, kTolerance);
    EXPECT_NEAR(mz(0, kAverage), weigh("C34H53N7O15", kAverage), kTolerance);
}

TEST(PeptideMass, AddsTheModificationsThatFindASite) {
    // The count at index i belongs to modification i + 1 of kMods, so {2, 1, 1} adds 2 * 1 + 2 + 4
    // = 8. Too many on a residue keeps those that fit: three on M find two sites, add 2 and give
    // one error. A terminal modification that finds no place adds nothing and gives two errors, as
    // when "Protein start" meets an end that "Start" has already taken.
    const struct {
        int start, end;
        std::vector<int> counts;
        double added;
        int errors;
    } cases[] = {
        {1, 7, {2, 1, 1}, 8, 0},
        {1, 7, {3}, 2, 1},
        {1, 7, {0, 2}, 0, 2},
        {1, 7, {0, 1, 0, 1}, 2, 2},
        {1, 7, {0, 0, 0, 1, 1}, 24, 0},
        {2, 7, {0, 0, 0, 1}, 0, 2},
        {1, 6, {0, 0, 0, 0, 1}, 0, 2},
        {3, 6, {0, 0, 0, 0, 0, 1, 1}, 96, 0},
        {4, 6, {0, 0, 0, 0, 0, 1}, 0, 2},
        {1, 7, {0, 0, 0, 0, 0, 0, 0, 1, 1}, 384, 0},
        {4, 7, {0, 0, 0, 0, 0, 0, 0, 1}, 0, 2},
    };
    const zv_aahelper calculator = calculatorWith(kMods);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.counts));
        zv_errs errors;
        EXPECT_NEAR(calculator.calcPeptideMZ(kProtein.c_str(), 7, c.start, c.end, c.counts, 0,
                                             kMono, &errors),
                    plainMass(c.start, c.end) + c.added, kTolerance);
        EXPECT_EQ(errorNumbers(errors), std::vector(c.errors, kWrongVector));
    }
    // Eleven counts for ten modifications are refused with a mass of 0, although each count is
    // zero.
    EXPECT_EQ(calculator.calcPeptideMZ("MK", 2, 1, 2, std::vector(11, 0), 0, kMono, nullptr), 0);
}

TEST(PeptideMass, AStretchOutsideTheSequenceIsAnError) {
    const zv_aahelper calculator;
    // The length passed is 99, yet {1, 5} fails, so the end of the string itself is the limit. The
    // other pairs start before the first residue, end before they start, or lie wholly outside.
    for (const auto& [start, end] : {std::pair(0, 2), {3, 2}, {1, 5}, {50, 60}}) {
        zv_errs errors;
        EXPECT_EQ(calculator.calcPeptideMZ("PEPK", 99, start, end, {}, 0, kMono, &errors), 0);
        EXPECT_FALSE(calculator.createPeptide("PEPK", 99, start, end, {}, {}, 1, kMono, &errors)
                         .getAnyMatch());
        // Both calls report to the same object, hence two errors.
        EXPECT_EQ(errorNumbers(errors), std::vector<int>(2, zv_errs::ERR_KTX_MALFORMED_PEPTIDE));
    }
}

TEST(PeptideMass, AVariableModificationReplacesWhicheverFixedOneItsSiteHas) {
    const zv_aahelper calculator =
        calculatorWith({{"Variable", 100, "CKM"}, {"Variable start", 200, "", MOD_TYPE_N_TERM}},
                       {{"On C", 57, "C"}, {"On K", 8, "K"}, {"Start", 42, "", MOD_TYPE_N_TERM}});
    // The vector has a slot for the N terminus, one for each residue and one for the C terminus,
    // so CKM needs five.
    const auto added = [&](const std::vector<int>& mods) {
        return calculator.createPeptide("CKM", 3, 1, 3, mods, {}, 1, kMono, nullptr).getMrCalc() -
               residues("CKM") - kWater;
    };
    // Without variable modifications the fixed ones give 42 + 57 + 8. A variable one then takes
    // the place of the delta at its own site only; M has no fixed delta, so there the 100 is
    // simply added.
    EXPECT_NEAR(added({0, 0, 0, 0, 0}), 42 + 57 + 8, kTolerance);
    EXPECT_NEAR(added({0, 1, 0, 0, 0}), 42 + 100 + 8, kTolerance);
    EXPECT_NEAR(added({0, 0, 1, 0, 0}), 42 + 57 + 100, kTolerance);
    EXPECT_NEAR(added({2, 0, 0, 1, 0}), 200 + 57 + 8 + 100, kTolerance);
    // Three variable ones fill C, K and M and one fills the start, so no fixed delta is left: 3 *
    // 100 + 200 = 500.
    EXPECT_NEAR(calculator.calcPeptideMZ("CKM", 3, 1, 3, {3, 1}, 0, kMono, nullptr),
                residues("CKM") + kWater + 500, kTolerance);
}

TEST(CreatePeptide, WritesWhatFitsAndReportsTheRest) {
    // The stretch is QMSK. Numbers above 9 are written as letters, so 10 becomes A, and the first
    // row adds 32 + 1 + 512 + 64 = 609. A loss number counts only the losses flagged true: 2 is
    // the second of those, third in the full list, and is written as 3. One unusable loss leaves
    // the whole loss string empty but keeps the modifications. A short vector of modifications is
    // an error too, yet the sites it does give are applied.
    const struct {
        std::vector<int> mods, losses;
        const char* modString;
        const char* lossString;
        double added;
        int errors;
    } cases[] = {
        {{6, 0, 1, 10, 0, 7}, {}, "601A07", "", 609, 0},
        {{0, 0, 0, 10, 0, 0}, {0, 0, 0, 2, 0, 0}, "000A00", "000300", 512, 0},
        {{0, 0, 0, 10, 0, 0}, {0, 0, 0, 3, 0, 0}, "000A00", "", 512, 1},
        {{0, 0, 0, 10, 0, 0}, {0, 0, 1, 0, 0, 0}, "000A00", "", 512, 1},
        {{0, 0, 0, 10, 0, 0}, {0, 0, 0, 1}, "000A00", "", 512, 1},
        {{1, 1, 2, 11, -1, 5}, {}, "000000", "", 0, 5},
        {{2, 0, 1}, {}, "201000", "", 3, 1},
    };
    const zv_aahelper calculator = calculatorWith(kMods);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.mods) + testing::PrintToString(c.losses));
        // Repeats are kept apart because a row can expect the same number five times.
        zv_errs errors(zv_errs::sev_warn, /*combineRepeats=*/false);
        const zv_peptide match = calculator.createPeptide(kProtein.c_str(), 7, 3, 6, c.mods,
                                                          c.losses, 2, kMono, &errors);
        EXPECT_EQ(match.getPeptideStr(), "QMSK");
        EXPECT_EQ(match.getVarModsStr(), c.modString);
        EXPECT_EQ(match.getPrimaryNlStr(), c.lossString);
        EXPECT_EQ(match.getSummedModsStr(), "000000");
        EXPECT_NEAR(match.getMrCalc(), plainMass(3, 6) + c.added, kTolerance);
        EXPECT_EQ(errorNumbers(errors), std::vector(c.errors, kWrongVector));
    }
}

TEST(CreatePeptide, CountsMissedCleavagesAndAddsSummedModifications) {
    zv_enzyme enzyme;
    enzyme.addCutter(zv_enzyme::CTERM_CUTTER, "KR", "");
    zv_aahelper calculator = calculatorWith(kMods);
    // The calculator is given an address, so the enzyme is declared first and outlives it.
    calculator.setEnzyme(&enzyme);
    const zv_peptide match =
        calculator.createPeptide("SKRA", 4, 1, 3, {0, 10, 0, 0, 0}, {}, {0, 10, 0, 0, 3},
                                 {0, 1, 0, 0, 0}, 3, kMono, nullptr);
    // K inside SKR is a missed cleavage; R is not, as the peptide ends there.
    EXPECT_EQ(match.getMissedCleavages(), 1);
    EXPECT_EQ(match.getCharge(), 3);
    EXPECT_EQ(match.getSummedModsStr(), "0A003");
    EXPECT_EQ(match.getSummedModsNlStr(), "01000");
    // S carries modification 10 twice, once as variable and once as summed, and the end carries
    // "End": 512 + 512 + 4 = 1028. The summed loss is recorded but not subtracted.
    EXPECT_NEAR(match.getMrCalc(), residues("SKR") + kWater + 1028, kTolerance);
}

TEST(CalculatorSetUp, AModificationOfNoKnownTypeKeepsItsNumber) {
    const zv_aahelper calculator = calculatorWith({{"Odd", 5, "", 42}, {"On M", 16, "M"}});
    zv_errs errors;
    const zv_peptide match =
        calculator.createPeptide("MM", 2, 1, 2, {0, 1, 2, 0}, {}, 1, kMono, &errors);
    // "On M" is still number 2, so the numbers in a match keep their meaning. Using number 1 is an
    // error, and its site is written as 0.
    EXPECT_EQ(match.getVarModsStr(), "0020");
    EXPECT_NEAR(match.getMrCalc(), residues("MM") + kWater + 16, kTolerance);
    EXPECT_THAT(errorNumbers(errors), ElementsAre(zv_errs::ERR_KTX_EMPTY_MOD));
}

TEST(CalculatorSetUp, AnEmptyModificationEndsTheListAndStopsFragmentation) {
    // Without a title the modification itself is dropped, leaving one. With a title but no site it
    // is kept, leaving two. "On K" is lost both times.
    for (const auto& [empty, kept] : {std::pair(Mod{"", 1, "S"}, 1), {Mod{"Nowhere", 1, ""}, 2}}) {
        const zv_aahelper calculator = calculatorWith({{"On M", 16, "M"}, empty, {"On K", 8, "K"}});
        EXPECT_THAT(errorNumbers(calculator), ElementsAre(zv_errs::ERR_KTX_EMPTY_MOD));
        EXPECT_EQ(calculator.getVarMods().getNumberOfModifications(), kept);
        EXPECT_FALSE(fragmentsOf(calculator, matchOf("AK"), Series::FRAG_B_SERIES).succeeded);
    }
}

TEST(CalculatorSetUp, FixedModificationsAreAppliedOnceAndOnlyWhenGiven) {
    zv_aahelper calculator = calculatorWith({}, {{"On C", 57, "C"}});
    const zv_modvector fixed = calculator.getFixedMods();
    // The residue masses already include this list. Setting it again must give C + 57, not C +
    // 114.
    calculator.setAvailableModifications(&fixed, nullptr);
    EXPECT_NEAR(calculator.getMasses()->getResidueMass(kMono, 'C'), residues("C") + 57, kTolerance);

    const zv_masses masses = exactMasses();
    // New masses replace the changed ones, and the fixed modifications are not applied to them.
    calculator.setMasses(&masses);
    EXPECT_NEAR(calculator.getMasses()->getResidueMass(kMono, 'C'), residues("C"), kTolerance);

    calculator.defaultValues();
    EXPECT_THAT(titlesOf(calculator.getFixedMods()), IsEmpty());
    EXPECT_TRUE(calculator.getMasses()->isSame(zv_masses(), kMono));
}

TEST(CreateCrosslinkedPeptide, SaysWhyItCannotJoin) {
    const zv_aahelper calculator;
    const auto join = [&](const zv_peptide& alpha, const zv_peptide& beta, int from, int to,
                          int count, zv_errs* errors) {
        const zv_linker_site link(zv_peptide::PSM_CROSSLINK_ALPHA, zv_peptide::PSM_CROSSLINK_BETA,
                                  from, to, 1, 1, 100);
        return calculator.createCrosslinkedPeptide(alpha, beta, {std::vector(count, link), 4, 5},
                                                   errors);
    };
    const zv_peptide alpha = matchOf("MK", "0100");
    const zv_peptide beta = matchOf("GKM", "00010");
    const zv_peptide pair = join(alpha, beta, 0, 2, 1, nullptr);
    // The table below uses this pair as a peptide that is already crosslinked, so the test cannot
    // go on without it. Site 0 is accepted as a place for the link.
    ASSERT_EQ(pair.getNumberOfLinkedPeptides(), 2);

    // Some rows have two faults, and the text shows which one the last error names: a missing
    // alpha rather than a crosslinked beta, a site out of range rather than an occupied one, and
    // alpha's occupied site rather than beta's. M is occupied in both peptides, at 1 in MK and at
    // 3 in GKM.
    const struct {
        zv_peptide alpha, beta;
        int from, to, links;
        const char* error;
    } cases[] = {
        {{}, pair, 2, 2, 1, "alpha or beta peptide is missing"},
        {pair, beta, 2, 2, 1, "alpha or beta peptide is already crosslinked"},
        {alpha, beta, 2, 2, 0, "with 0 links"},
        {alpha, beta, 2, 2, 2, "with 2 links"},
        {alpha, beta, 4, 2, 1, "(link from = 1, link to = 2, site from = 4, site to = 2)"},
        {alpha, beta, 1, -1, 1, "site to = -1"},
        {alpha, beta, 1, 3, 1, "(peptide = MK, position = 1)"},
        {alpha, beta, 2, 3, 1, "(peptide = GKM, position = 3)"},
    };
    for (const auto& c : cases) {
        zv_errs errors;
        EXPECT_FALSE(join(c.alpha, c.beta, c.from, c.to, c.links, &errors).getAnyMatch());
        EXPECT_THAT(errors.getLastErrorString(), testing::HasSubstr(c.error));
    }
}

} // namespace
