/*
 * Checks the one-line text from which the search of a single query can be repeated.
 * databaseRepeatSearchString takes an open results file, a query number counted from 1 and a flag
 * that asks for the peak list. Each test describes a search as data, opens it through the fixture
 * as a text results file and compares the string. A number out of range gives an empty string and
 * leaves an error in the file. The last test also writes the search as a results database and
 * expects the same text from it.
 */
#include "kestrix/results/results_database.hpp"
#include "results/database/repeat_search.hpp"
#include "results_fixture.hpp"
#include "support/results_database_writer.hpp"

namespace kestrix_test {
namespace {

using kestrix_internal::databaseRepeatSearchString;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// The text is made from the public values of a results file, so a text results file of the same
// search shows it as well as a results database.
class DatabaseRepeatSearch : public ResultsTest {};

// With two queries, 0 and 3 lie just outside the range on either side. The call for query 2 must
// add no error, so exactly two are left, in the order of the calls.
TEST_F(DatabaseRepeatSearch, QueriesOutOfRangeAreRecorded) {
    const auto file = open({.queries = {{}, {}}});
    EXPECT_EQ(databaseRepeatSearchString(*file, 0, false), "");
    EXPECT_EQ(databaseRepeatSearchString(*file, 3, true), "");
    EXPECT_NE(databaseRepeatSearchString(*file, 2, false), "");
    EXPECT_THAT(
        errorTexts(*file),
        ElementsAre("Query out of range. In function getRepeatSearchString. Request query 0, "
                    "num queries: 2",
                    "Query out of range. In function getRepeatSearchString. Request query 3, "
                    "num queries: 2"));
}

TEST_F(DatabaseRepeatSearch, ThePrecursorIsTheReportedMassOrThatOfTheListedCharge) {
    // (998 + 2 x (1.007825 - 0.000549)) / 2 = 500.007276
    const auto file = open({.queries = {{.mass = 998, .charge = 2, .peaks = {}},
                                        {.mass = 998, .charge = -2, .peaks = {}},
                                        {.mass = 998, .charge = 0, .peaks = {}}}});
    EXPECT_EQ(databaseRepeatSearchString(*file, 1, false),
              "998.000000 from(500.007276,2+) title(Spectrum%201) index(0) query(1)");
    // (998 - 2 x 1.007276) / 2 = 497.992724
    EXPECT_THAT(databaseRepeatSearchString(*file, 2, false),
                StartsWith("998.000000 from(497.992724,2-)"));
    // With charge 0 there is nothing to divide by, so the mass itself stands in the place of the
    // m/z, and the sign is written as a minus.
    EXPECT_THAT(databaseRepeatSearchString(*file, 3, false),
                StartsWith("998.000000 from(998.000000,0-)"));
    // With the peak list, the mass comes anew from the m/z: (500.007276 - 1.007276) x 2. The
    // charge text "2-" is read as its leading number, 2.
    EXPECT_THAT(databaseRepeatSearchString(*file, 1, true),
                StartsWith("998.000000 from(500.007276, 2+)"));
    // Taking the charge as +2 subtracts a proton mass where 2- had already lost one: (497.992724 -
    // 1.007276) x 2 = 993.970896, hence not the 998 of the other form.
    EXPECT_THAT(databaseRepeatSearchString(*file, 2, true),
                StartsWith("993.970896 from(497.992724, 2-)"));
}

TEST_F(DatabaseRepeatSearch, APrecursorWithoutAnyChargeIsGivenAsMr) {
    // An edit without a value takes the line out, so neither the query nor the search states a
    // charge. In this PMF search the text ends after index, with no query or ions term for either
    // value of the flag.
    const auto file = open({.queries = {{.mass = 1200, .charge = 0}}, .type = "PMF"},
                           {.edits = {{"parameters", "CHARGE"}}});
    EXPECT_EQ(databaseRepeatSearchString(*file, 1, true),
              "1200.000000 from(1200.000000, Mr) title(Spectrum%201) index(0)");
    EXPECT_EQ(databaseRepeatSearchString(*file, 1, false),
              "1200.000000 from(1200.000000,0-) title(Spectrum%201) index(0)");
}

TEST_F(DatabaseRepeatSearch, WritesEveryTermThatTheQueryHasInItsOrder) {
    // The numbering of the constraints has gaps on purpose of the check: Seq20 must be found
    // although Seq2 to Seq19 are absent, and Comp2 without a Comp1.
    const auto file = open({.queries = {{.intensity = 234.5,
                                         .title = "t",
                                         .spectrumIndex = 7,
                                         .retentionTime = 12.25,
                                         .peaks = {{100.5, 20}, {200.25, 30}},
                                         .details = {{"IT_MODS", "Phospho (ST)"},
                                                     {"INSTRUMENT", "ESI-TRAP"},
                                                     {"locus", "L1"},
                                                     {"rawfile", "run.raw"},
                                                     {"scans", "1001"},
                                                     {"Seq1", "s1"},
                                                     {"Seq20", "s20"},
                                                     {"Comp2", "c2"},
                                                     {"Tag1", "e:abc"},
                                                     {"Tag2", "t:def"},
                                                     {"Tag3", "t:"}}}}});
    // The prefix of a tag chooses its term: "e:abc" becomes etag(abc) and "t:def" becomes
    // tag(def), while "t:" has nothing after the prefix and gives no term. The m/z is (1000 + 2 x
    // 1.007276) / 2 = 501.007276.
    EXPECT_EQ(databaseRepeatSearchString(*file, 1, false),
              "1000.000000 from(501.007276,2+) intensity(234.5) title(t) it_mods(Phospho (ST)) "
              "instrument(ESI-TRAP) locus(L1) rawfile(run.raw) scans(1001) rtinseconds(12.25) "
              "index(7) seq(s1) seq(s20) comp(c2) etag(abc) tag(def) query(1)");
    // With the flag set, the peaks follow directly after the last tag, where the other form has
    // query(1).
    EXPECT_THAT(databaseRepeatSearchString(*file, 1, true),
                HasSubstr("tag(def) ions(100.500000:20,200.250000:30)"));
}

TEST_F(DatabaseRepeatSearch, AListStoredWithoutIndexesIsOneTermInBothFormats) {
    const Search search{.queries = {{.details = {{"scans", "1001,1002"}}}}};
    const auto text = open(search);
    const std::string path = folder.path("F000100.vxq");
    writeResultsDatabase(path, search);
    const zentavo::zv_vorlexresfile_vxq database(path.c_str(), 0, "", 0, cache.c_str());
    // The text file is held against a literal first; comparing only the two formats would also
    // pass if both left the scans out.
    EXPECT_THAT(databaseRepeatSearchString(*text, 1, false), HasSubstr(" scans(1001,1002)"));
    EXPECT_EQ(databaseRepeatSearchString(database, 1, false),
              databaseRepeatSearchString(*text, 1, false));
}

} // namespace
} // namespace kestrix_test
