/*
 * Builds small results files from named parts and checks what the getters report about single
 * queries: the observed precursor, the kind of search, the attributes, the peak lists and the
 * repeat search string. Precursors come from the summary parts, the rest mostly from each query's
 * own part, and the repeat search string joins both. Many getters answer bad or absent input with
 * a default value and an entry in the error list, so the tests compare both. The suite is run with
 * both values of a bool, so an answer must not depend on the way the file is read.
 */
#include "results_fixture.hpp"

#include <chrono>

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using zentavo::zv_inputquery;
using Psm = zentavo::zv_psm_types;
using namespace std::literals;

class Queries : public BothWaysTest {
protected:
    /// A file of one query, which lives as long as the test.
    const Dat& oneQuery(const std::string& lines, const std::string& summary = "") {
        // The file is kept in files_ before the reference is handed out. A later call may make the
        // vector grow, but that moves only the pointers, so references from earlier calls stay
        // valid.
        files_.push_back(openParts({{"header", "queries=1\n"},
                                    {"masses", "Hydrogen=1.007825\nElectron=0.000549\n"},
                                    {"summary", summary},
                                    {"query1", lines}}));
        return *files_.back();
    }

    /// A file of `queries` queries, each with an empty part of its own, and `summary`.
    std::unique_ptr<Dat> openSummaryOf(int queries, const std::string& summary) {
        // The header's count and the number of query parts come from the same argument, so the
        // files built here do not trigger the truncation of the query count.
        Parts parts = {{"header", "queries=" + std::to_string(queries) + "\n"},
                       {"summary", summary}};
        for (int query = 1; query <= queries; ++query)
            parts.emplace_back("query" + std::to_string(query), "");
        return openParts(parts);
    }

private:
    std::vector<std::unique_ptr<Dat>> files_;
};
// testing::Bool() gives false and true, and wayName turns the value into the name of the test.
INSTANTIATE_TEST_SUITE_P(, Queries, testing::Bool(), wayName);

TEST_P(Queries, PrecursorsComeFromTheTargetOrTheDecoySummary) {
    // The two summaries differ in every key they share, so an answer taken from the wrong one
    // shows. A charge of 3- is read as -3 and Mr as 0. The second query has no line in either
    // summary.
    const auto file = openParts(
        {{"header", "queries=2\n"},
         {"summary", "qmass1=999\nqexp1=334.5,3-\nqintensity1=80\nqmatch1=-7\nqplughole1=21.5\n"},
         {"decoy_summary", "qmass1=666\nqexp1=334.5,Mr\nqmatch1=12\nnum_hits=4\n"},
         {"query1", ""},
         {"query2", ""}});
    // The second round asks the same again, so an answer that changes once the first reading is
    // done would fail. Decoy and target calls alternate to show that neither disturbs the other.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(file->getObservedMrValue(1, true), 666);
        EXPECT_EQ(file->getObservedMrValue(1), 999);
        EXPECT_EQ(file->getObservedCharge(1, true), 0);
        EXPECT_EQ(file->getObservedMass(1), 334.5);
        EXPECT_EQ(file->getObservedCharge(1), -3);
    }
    EXPECT_EQ(file->getObservedIntensity(1), 80);
    // A negative qmatch is given as the largest 32-bit int, so -7 becomes 2147483647. The library
    // summary, which this file does not have, gives 0.
    EXPECT_EQ(file->getQmatch(1, Psm::PSM_STANDARD), 2147483647);
    EXPECT_EQ(file->getQmatch(1, Psm::PSM_DECOY), 12);
    EXPECT_EQ(file->getQmatch(1, Psm::PSM_LIBRARY), 0);
    EXPECT_EQ(file->getQplughole(1, Psm::PSM_STANDARD), 21.5);
    EXPECT_EQ(file->getNumHits(Dat::SEC_DECOYSUMMARY), 4);
    EXPECT_THAT(errorTexts(*file), IsEmpty());

    // Without a qexp2 line the mass is 0. A charge that cannot be told is -100, which keeps it
    // apart from 0, the charge of Mr.
    EXPECT_EQ(file->getObservedMass(2), 0);
    EXPECT_EQ(file->getObservedCharge(3), -100);
    EXPECT_THAT(
        errorTexts(*file),
        ElementsAre(
            "Missing entry. In function getObservedCharge, requesting key qexp2",
            "Query out of range. In function getObservedCharge. Request query 3, num queries: 2"));
    // Errors about single queries are only listed: the file stays valid and query 1 can still be
    // read.
    EXPECT_TRUE(file->isValid());
    EXPECT_EQ(file->getObservedMass(1), 334.5);
}

TEST_P(Queries, EachObservedPrecursorIsTheFirstLineWithItsOwnKey) {
    // Each line tries one rule. The key qexp02 is not qexp2; of two equal keys the first counts,
    // even the empty qexp4; blanks around the equals sign, a stray carriage return before qExp6
    // and the case of letters do not matter. A lone carriage return ends no line, so the first
    // qexp7 belongs to the value of note. Query 8 is beyond the seven stated.
    const auto file = openSummaryOf(7, "QEXP1=100.5,1+\nqexp02=999,1+\nqexp2=200.5,2+\n"
                                       "qexp3=300.5,3+\nqexp3=301,1+\nqexp4=\nqexp4=9,1+\n"
                                       "qexp5 = 500.5,2-\n\rqExp6=600.5,1+\r\n"
                                       "qmass7=0x7\nnote=x\rqexp7=9,1+\nqexp7=700.5,3+\n"
                                       "qexp8=800,1+\n");
    // The queries are asked for from the last to the first, so finding one must not rely on an
    // earlier one having been found.
    const struct {
        int query;
        double mz;
        int charge;
    } cases[] = {{7, 700.5, 3}, {6, 600.5, 1}, {5, 500.5, -2}, {4, 0, -100},
                 {3, 300.5, 3}, {2, 200.5, 2}, {1, 100.5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(file->getObservedMass(c.query), c.mz) << c.query;
        EXPECT_EQ(file->getObservedCharge(c.query), c.charge) << c.query;
    }
    // Read in memory, the file also has its duplicates reported.
    EXPECT_EQ(
        std::ranges::count(errorTexts(*file),
                           "Missing entry. In function getObservedCharge, requesting key qexp4"),
        2);
}

TEST_P(Queries, ObservedPrecursorsAreReadAlikeInTheCommonFormAndAnyOther) {
    // Only the first line has the plain form of digits, a point, digits, a comma, one digit and a
    // sign, with nothing after it but the line end. The others each depart from it, and the last
    // has no line end.
    const auto file = openSummaryOf(9, "qexp1=816.850720,2+\nqexp2=250.5,2+ \n"
                                       "qexp3=300.25,12+\nqexp4=1.5e2,3+\n"
                                       "qexp5=400.5,2+,more\nqexp6=600.5,02+\n"
                                       "qexp7=700.125,1-\nqexp8=0000000000000000800.5,2+\n"
                                       "qexp9=900.5,2");
    // The charge needs its sign and nothing but a comma after it: "2+ " and "2" both give -100,
    // while "2+,more" gives 2. The mass is read even then, and 1.5e2 is 150. Such a charge is not
    // reported as an error.
    const struct {
        int query;
        double mz;
        int charge;
    } cases[] = {{1, 816.85072, 2}, {2, 250.5, -100}, {3, 300.25, 12},
                 {4, 150, 3},       {5, 400.5, 2},    {6, 600.5, 2},
                 {7, 700.125, -1},  {8, 800.5, 2},    {9, 900.5, -100}};
    for (const auto& c : cases) {
        EXPECT_EQ(file->getObservedMass(c.query), c.mz) << c.query;
        EXPECT_EQ(file->getObservedCharge(c.query), c.charge) << c.query;
    }
    EXPECT_THAT(errorTexts(*file), testing::IsEmpty());
}

// Looking for the next small x afresh after each capital X would take minutes here.
TEST_P(Queries, ObservedPrecursorsAreFoundInLinearTimePastALongLineOfCapitals) {
    // 4 << 20 is 4194304 letters. Keys ignore case, so each capital X could begin the x of qexp.
    const std::string capitals(4 << 20, 'X');
    // The line of query 2 stands behind the capitals, so it cannot be found without passing them.
    const auto file =
        openParts({{"header", "queries=2\n"},
                   {"summary", "qexp1=100.5,1+\nh1_text=" + capitals + "\nQEXP2=200.5,2+\n"},
                   {"query1", ""},
                   {"query2", ""}});
    // The clock starts after the file is opened, so the limit covers the two look-ups alone. A
    // steady clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(file->getObservedMass(2), 200.5);
    EXPECT_EQ(file->getObservedCharge(1), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_P(Queries, KindsAreToldByTheirKeys) {
    // The flags stand in the order of the calls below: PMF, MSMS, SQ, tag. A query is PMF only
    // when none of the others holds. In the last case num_vals=0 comes first and wins over 2, and
    // an empty Seq1 and a blank Tag1 do not count, which leaves PMF.
    const std::pair<const char*, std::vector<bool>> cases[] = {
        {"title=a\n", {true, false, false, false}},
        {"num_vals=2\n", {false, true, false, false}},
        {"Comp1=*[K]\n", {false, false, true, false}},
        {"num_vals=0\nEtag1=e:x\n", {false, false, false, true}},
        {"NUM_VALS=2\nseq1=b-AC\ntag1=t:x\n", {false, true, true, true}},
        {"num_vals=0\nnum_vals=2\nSeq1=\nTag1= \n", {true, false, false, false}},
    };
    for (const auto& [lines, expected] : cases) {
        const Dat& file = oneQuery(lines);
        EXPECT_EQ((std::vector{file.anyPMF(), file.anyMSMS(), file.anySQ(), file.anyTag()}),
                  expected)
            << lines;
    }
    // The header states one query, so the tag in query 2 is passed over. The header is also found
    // when it follows the queries.
    EXPECT_FALSE(
        openParts({{"query1", ""}, {"query2", "Tag1=t:x\n"}, {"header", "queries=1\n"}})->anyTag());
    EXPECT_TRUE(oneQuery("RTinSeconds[0]=3\n").hasRT());
    // A retention time in the second query alone is not enough for hasRT().
    EXPECT_FALSE(open({.queries = {{}, {.retentionTime = 3}}})->hasRT());
}

TEST_P(Queries, AttributesAreRead) {
    // Several lines are bad on purpose: Seq21 is one number too high, SCANS[x] has no number and
    // scans[3 has no closing bracket.
    const zv_inputquery query(
        oneQuery(
            "title=Average%20Charge%202.6%20x\ncharge=2+\nPepTol=2, Da\nINTERNALS=150\n"
            "IT_MODS=a%20b,,c,\nseq20=x\nSeq21=y\nSCANS=1\nscans[2]=5-6\nSCANS[x]=7\nscans[3=8\nrawscans[1]=r\n"
            "rtinseconds=60.5\nmass_min=100.5\nnum_used1=-1\nscans[4]=late\n"),
        1);
    EXPECT_EQ(query.getStringTitle(false), "Average%20Charge%202.6%20x");
    int charge = 0;
    double average = 0;
    // The average comes from the title, not from the charge line: 2.6 is rounded to the charge 3.
    EXPECT_TRUE(query.getAverageCharge(&charge, &average));
    EXPECT_THAT(std::pair(charge, average), Pair(3, 2.6));
    EXPECT_EQ(query.getPepTolString(), "peptol(2.0,Da)");
    // INTERNALS=150 states no maximum, which is given as -1.
    EXPECT_THAT(std::pair(query.getMinInternalMass(), query.getMaxInternalMass()), Pair(150, -1));
    // The empty name between the commas counts, the one after the last comma does not: a b, an
    // empty name and c make 3.
    EXPECT_EQ(query.getNumberOfLocalVarMods(), 3);
    EXPECT_EQ(query.getLocalVarModName(1), "a b");
    EXPECT_EQ(query.getLocalVarModName(4), "");
    EXPECT_THAT(std::pair(query.getSeq(20), query.getSeq(21)), Pair("x", ""));
    EXPECT_EQ(query.getIndex(), -1);
    EXPECT_EQ(query.getMassMin(), 100.5);

    // The 9 must be gone afterwards: the call replaces what the vectors held.
    std::vector<int> indexes = {9};
    std::vector<std::string> values;
    query.getScanNumbers(indexes, values);
    // SCANS without an index gives -1 and an index that is no number gives 0. The line scans[4],
    // which stands apart from the others, is not listed.
    EXPECT_THAT(indexes, ElementsAre(-1, 2, 0));
    EXPECT_THAT(values, ElementsAre("1", "5-6", "7"));
    EXPECT_EQ(query.getRawScans(1), "r");
    EXPECT_EQ(query.getRetentionTimes(), "60.5");
}

TEST_P(Queries, PeakListsAreParsedLeniently) {
    // Empty items are skipped and a peak without an intensity has 0. The charges of Ions2 are a
    // list beside the peaks: the first is 2+, the second is empty and the third is absent.
    const zv_inputquery query(
        oneQuery("num_vals=3\nIons1=,,100,,200:7,\nIons2=b-500:10,600:20,700:30\n"
                 "Ions2_charge=2+,\n"),
        1);
    EXPECT_THAT(query.getPeakList(1), ElementsAre(Pair(100, 0), Pair(200, 7)));
    EXPECT_EQ(query.getPeakMass(2, 1), 500);
    EXPECT_EQ(query.getPeakIntensity(2, 4), 0);
    EXPECT_EQ(query.getNumberOfPeaks(4), 0);
    // The sum runs over both ion series: 7 + 10 + 20 + 30 = 67.
    EXPECT_EQ(query.getTotalIonsIntensity(), 67);
    // The text keeps the prefix b-, which the mass leaves out. An empty charge stays empty here
    // and an absent one is written as 0.
    EXPECT_EQ(query.getStringIons2(true), "b-500:10:2+,600:20:,700:30:0");
    EXPECT_EQ(query.getPeakCharge(2, 1), 2);
    // The empty charge cannot be converted and throws, while the absent one below is simply 0.
    EXPECT_THROW(query.getPeakCharge(2, 2), std::invalid_argument);
    EXPECT_EQ(query.getPeakCharge(2, 3), 0);

    // Without num_vals the peaks are not given, although Ions1 is there.
    EXPECT_EQ(oneQuery("Ions1=100:5\n").getInputQuery(1).getStringIons1(), "");
}

TEST_P(Queries, RepeatSearchStringsUseTheQuerySyntax) {
    // The empty locus and the keys seq1x, tag and scans[] must not show in the string.
    const Dat& file =
        oneQuery("Title=t\ncharge=2+\nlocus=\nSeq1=b-AC\nseq1x=no\ncomp12=*[K]\ntag=no\ntag1=e:XY\n"
                 "tag2=t:Z\nscans[0]=4\nscans[]=no\nnum_vals=1\nIons1=100:5\n",
                 "qmass1=998.9\nqexp1=500.5,2+\nqintensity1=80\nqionmobility1=0.9\n");
    const std::string qualifiers =
        " intensity(80) ion_mobility(0.9) title(t) seq(b-AC) comp(*[K]) etag(XY) tag(Z) scans[0](4)";
    EXPECT_EQ(file.getRepeatSearchString(1), "998.9 from(500.5,2+)" + qualifiers + " query(1)");
    // With true the mass is worked out from the precursor: 500.5 * 2 - 2 * (1.007825 - 0.000549) =
    // 998.985448. Without it the text of the summary is used as it stands.
    EXPECT_EQ(file.getRepeatSearchString(1, true),
              "998.985448 from(500.500000, 2+)" + qualifiers + " ions(100:5)");
    EXPECT_EQ(file.getRepeatSearchString(0), "");
    EXPECT_EQ(file.getLastError(), zentavo::zv_errs::ERR_QUERYOUTOFRANGE);

    // The query's own charge decides, not the 1- of qexp1. One negative charge adds a proton: 499
    // + 1.007276 = 500.007276, whether written 1- or -1, and the text keeps the spelling. With no
    // charge line the value counts as Mr and is left as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"charge=1-\n", "500.007276 from(499.000000, 1-)"},
        {"charge=-1\n", "500.007276 from(499.000000, -1)"},
        {"", "499.000000 from(499.000000, Mr)"},
        {"num_vals=1\nIons1=100:5\nIons1_charge=1+\n",
         "499.000000 from(499.000000, Mr) ions(100:5:1+)"},
    };
    for (const auto& [lines, expected] : cases)
        EXPECT_EQ(oneQuery(lines, "qexp1=499,1-\n").getRepeatSearchString(1, true), expected);
}

} // namespace
} // namespace kestrix_test
