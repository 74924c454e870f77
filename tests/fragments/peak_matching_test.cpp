/*
 * Checks how fragments are labelled and classified, and how experimental peaks are read and
 * assigned to them. Most matching tests put a single ion into a list, feed it peaks as text, as a
 * map or from a search file, and read back the intensities that this ion matched. The peaks belong
 * to the list while the matches are stored with its fragments, so the tests can tell added,
 * replaced and copied data apart.
 */
#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/fragments/fragment_vector.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

using namespace zentavo;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Series = zv_fragmentationrules;

// With one ion in the list, fragment number 0 is the one that matched() reads.
zv_fragmentvector listAt(double mass) {
    const zv_fragment ion(Series::FRAG_B_SERIES, mass, 0.0, 1);
    zv_fragmentvector list;
    list.appendFragment(&ion);
    return list;
}

/// The intensities of the peaks that the first fragment matched.
std::vector<double> matched(const zv_fragmentvector& list) {
    std::vector<double> mz;
    std::vector<double> intensities;
    list.getFragmentByNumber(0)->getAllMatchedIons(mz, intensities);
    return intensities;
}

// The traditional format puts the charge before the loss, the other one after it. Losses are
// rounded to whole numbers with the sign turned: -17.5 becomes +18, and 0.3 still shows as +0,
// while 0.001 is dropped. A column of -1 leaves out the number. Internal ions take residues 2 to 4
// of APEPK, counted from 1 with both ends included, and a range outside the peptide gives an empty
// label.
TEST(Fragment, HasTwoLabels) {
    const struct {
        zv_fragment ion;
        const char* traditional;
        const char* peptideView;
    } cases[] = {
        {{Series::FRAG_B_SERIES, 1.0, 0.001, 3}, "b(3)", "b(3)"},
        {{Series::FRAG_Y_SERIES, 1.0, 97.977, 5, 2}, "y(5)++ -98", "y(5)-98++"},
        {{Series::FRAG_Y_MINUS_H2O, 1.0, -17.5, 5, -2}, "y0(5) +18", "y0(5)+18--"},
        {{Series::FRAG_Z_PLUS_1, 1.0, 0.3, -1, 3}, "z+1 +0", "z+1+0"},
        {{zv_peptide::PSM_CROSSLINK_ALPHA, Series::FRAG_B_SERIES, 1.0, 0.0, 2, 1},
         "[A]b(2)",
         "[A]b(2)"},
        {{zv_peptide::PSM_CROSSLINK_BETA, "w'", 1.0, 0.0, 2, 1}, "[B]w'(2)", "[B]w'(2)"},
        {{Series::FRAG_INTERNAL_YB, 1.0, 17.03, "APEPK", 2, 4}, "PEP -17", "PEP-17"},
        {{Series::FRAG_INTERNAL_YB, 1.0, 0.0, "APEPK", 0, 9}, "", ""},
        {{'Y', 1.0, 0.0, 4}, "Y", "Y"},
        {{1.0, 98.0, 2}, "M++ -98", "M-98++"},
        {{19, 1.0, 0.0, 3}, "(3)", "(3)"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ion.getLabel(zv_fragment::LABEL_FORMAT_TRADITIONAL), c.traditional);
        EXPECT_EQ(c.ion.getLabel(zv_fragment::LABEL_FORMAT_PEPTIDE_VIEW), c.peptideView);
    }
}

TEST(Fragment, KnowsItsKindAndTerminus) {
    EXPECT_TRUE(zv_fragment(Series::FRAG_D_SERIES, 1.0, 0.0, 1).isNTerminal());
    EXPECT_TRUE(zv_fragment("w'", 1.0, 0.0, 1).isCTerminal());
    // Without a peptide and a range this is still no regular ion, because the series alone
    // decides.
    EXPECT_FALSE(zv_fragment(Series::FRAG_INTERNAL_YB, 1.0, 0.0, 1).isRegular());

    const zv_fragment internal(Series::FRAG_INTERNAL_YA, 1.0, 0.0, "APEPK", 2, 4);
    EXPECT_TRUE(internal.isInternal());
    EXPECT_FALSE(internal.isCTerminal());
    EXPECT_EQ(internal.getSeriesName(), "ya");
    EXPECT_EQ(std::pair(internal.getStart(), internal.getEnd()), std::pair(2, 4));

    const zv_fragment precursor(500.0, 98.0, 2, 500.1, 7.0);
    EXPECT_TRUE(precursor.isPrecursorNL());
    EXPECT_EQ(precursor.getMatchedIonIntensity(), 7);
}

TEST(PeakMatching, TakesEveryPeakOfTheWindowAndPrefersTheFirstOfTheStrongest) {
    // The peaks are unsorted on purpose, with one of intensity 99 just outside each end of the
    // window.
    const std::string peaks = "1001.5:99,1001:9,999:2,1000.5:4,999.5:9,998.5:99";
    // Four ways to write a tolerance of 1 at mass 1000: 1000 ppm and 0.1 % of 1000 are both 1.
    const std::pair<double, const char*> tolerances[] = {
        {1, "Da"}, {1000, "mmu"}, {1000, "ppm"}, {0.1, "%"}};
    for (const auto& [tolerance, unit] : tolerances) {
        zv_fragmentvector list = listAt(1000);
        ASSERT_TRUE(list.addExperimentalData(peaks, -1, tolerance, unit));
        // The window from 999 to 1001 includes both ends, and the matches come in order of mass.
        EXPECT_THAT(matched(list), ElementsAre(2, 9, 4, 9)) << unit;
        // 999.5 and 1001 tie at intensity 9. The lower mass wins, although 1001 comes first in the
        // text.
        EXPECT_EQ(list.getFragmentByNumber(0)->getMatchedIonMass(), 999.5);
    }
}

TEST(PeakMatching, RefusesUnknownUnits) {
    zv_fragmentvector list = listAt(100);
    // Unit names are case-sensitive.
    EXPECT_FALSE(list.addExperimentalData("100:5", -1, 1, "da"));
    EXPECT_FALSE(list.addExperimentalData({{100.0, 5.0}}, 1, ""));
    // Matches again with a valid unit and no new peaks: had a refused call kept its peak at 100,
    // it would show up now.
    list.addExperimentalData("", -1, 1, "Da");
    EXPECT_THAT(matched(list), IsEmpty());

    double low = 0;
    double high = 0;
    zv_fragmentvector::getMassesWithinTolerance(1000, 10, zv_fragmentvector::TOLERANCE_UNIT(7), low,
                                                high);
    // For a unit outside the enumeration the window shrinks to the mass itself.
    EXPECT_EQ(std::pair(low, high), std::pair(1000.0, 1000.0));
}

// Reading stops at a malformed pair, and what came before it is kept. For a repeated mass the
// first intensity stays, yet the repeat uses up the limit: with 2 allowed, 100:5 and 100:9 leave
// no room for 200:6. A limit of -1 means none.
TEST(PeakMatching, ReadsPairsUpToTheFirstBadOne) {
    const struct {
        const char* text;
        int maxPeaks;
        std::vector<double> intensities;
    } cases[] = {
        {"100:5,100:9", -1, {5}},
        {" 100 : 5 ; 200:6,", -1, {5, 6}},
        {"100:5,200=6,300:7", -1, {5}},
        {"100:5,100:9,200:6", 2, {5}},
        {"100:5,nan:1,200:6", -1, {5}},
        {"100:5,200:", -1, {5}},
        {"100:5", 0, {}},
    };
    for (const auto& c : cases) {
        zv_fragmentvector list = listAt(200);
        // The tolerance of 1000 Da lets every peak match, so the intensities show just what was
        // read. A bad pair does not make the call fail.
        EXPECT_TRUE(list.addExperimentalData(c.text, c.maxPeaks, 1000, "Da"));
        EXPECT_EQ(matched(list), c.intensities) << c.text;
    }
}

TEST(PeakMatching, TextAddsPeaksAMapReplacesThemAndACopyHasNone) {
    zv_fragmentvector list = listAt(100);
    // Stores the peak without matching it; the next call then matches old and new peaks together.
    list.addExperimentalData("101:1", -1, 5, "Da", /*match=*/false);
    EXPECT_THAT(matched(list), IsEmpty());
    list.addExperimentalData("101:7,99:2", -1, 5, "Da");
    // 101 keeps its intensity of 1 from the first call, since a repeated mass does not overwrite.
    EXPECT_THAT(matched(list), ElementsAre(2, 1));

    // The copy takes over the matches but not the peaks behind them, so matching again finds
    // nothing.
    zv_fragmentvector copy(list);
    EXPECT_THAT(matched(copy), ElementsAre(2, 1));
    copy.addExperimentalData("", -1, 5, "Da");
    EXPECT_THAT(matched(copy), IsEmpty());

    list.addExperimentalData({{102.0, 3.0}}, 5, "Da");
    EXPECT_THAT(matched(list), ElementsAre(3));
}

TEST(PeakMatching, UsesAllThreePeakListsOfAQuery) {
    // 5 % of 100 gives a window from 95 to 105, which leaves out the peak at 500. The peak from
    // "y-" still matches the b ion, as the prefix does not limit the matching.
    OpenSearch search({.queries = {{.matches = {{}},
                                    .peaks = {{100, 1}, {500, 9}},
                                    .details = {{"Ions2", "b-101:2,102:3"}, {"Ions3", "y-103:4"}}}},
                       .parameters = {{"ITOL", "5"}, {"ITOLU", "%"}}});
    zv_fragmentvector list = listAt(100);
    // Queries are numbered from 1, so in a file with one query both 0 and 2 are refused.
    EXPECT_FALSE(list.addExperimentalData(&search.file(), 0));
    EXPECT_FALSE(list.addExperimentalData(&search.file(), 2));
    // The last three numbers limit the three lists: all peaks of the first, one of the second and
    // none of the third.
    EXPECT_TRUE(list.addExperimentalData(&search.file(), 1, 0, -1, 1, 0));
    EXPECT_THAT(matched(list), ElementsAre(1, 2));
    EXPECT_TRUE(list.addExperimentalData(&search.file(), 1));
    EXPECT_THAT(matched(list), ElementsAre(1, 2, 3, 4));
}

TEST(PeakMatching, GoesOnAfterTheFileWasAskedForAQueryThatItLacks) {
    OpenSearch search({.queries = {{.matches = {{}}, .peaks = {{100, 1}}}},
                       .parameters = {{"ITOL", "1"}, {"ITOLU", "Da"}}});
    // Leaves an error recorded in the file object on purpose. The valid call below must succeed
    // all the same, so it must not take this earlier error for its own.
    EXPECT_EQ(search.file().getObservedMass(7), 0);
    EXPECT_EQ(search.file().getLastError(), zentavo::zv_errs::ERR_QUERYOUTOFRANGE);
    zv_fragmentvector list = listAt(100);
    EXPECT_TRUE(list.addExperimentalData(&search.file(), 1));
    EXPECT_THAT(matched(list), ElementsAre(1));
}

} // namespace
