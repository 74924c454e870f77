/*
 * Checks how the text of a results file is divided into parts, lines, keys and values, and what
 * happens when it is cut, changed or badly ordered. One suite runs with both values of a bool and
 * must give the same answers each time; a second one covers what holds for files read in memory,
 * such as reports of repeated keys. Match lines are read into a KeyLines list, which also keeps
 * their offsets, so that a line can be fetched again later. Damage should give an error and empty
 * or default answers, not a wrong value. Two last tests call the splitting of match lines and the
 * naming of sections directly.
 */
#include "results/text/format.hpp"
#include "results/text/text_results_access.hpp"
#include "results_fixture.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrix_test {
namespace {

using kestrix_internal::KeyLines;
using Access = kestrix_internal::TextResultsAccess;
using testing::ElementsAre;
using testing::IsEmpty;
using zentavo::zv_errs;
using namespace std::string_literals;

class Sections : public BothWaysTest {};
INSTANTIATE_TEST_SUITE_P(, Sections, testing::Bool(), wayName);

// With rank 0 the lines of all ranks come back. The keys and values are copied, because they are
// views that may not outlive the list.
std::vector<std::string> matchLines(const Dat& file, int query, int rank = 0) {
    KeyLines lines;
    Access::readMatchLines(file, Dat::SEC_PEPTIDES, query, lines, rank);
    std::vector<std::string> texts;
    for (const auto& [key, value] : lines)
        texts.push_back(std::string(key) + ":" + std::string(value));
    return texts;
}

TEST_P(Sections, KeysIgnoreCaseAndSurroundingBlanks) {
    // The first equals sign parts key and value, so the value keeps the second. Blanks around the
    // key and before the value go, those after the value stay, and the carriage return belongs to
    // the line end.
    const auto file =
        openParts({{"parameters", "\n\nCOM \t= \ta = b  \r\nno key\nEMPTY=\nTOL=1.5 Da\n"}});
    EXPECT_THAT(errorTexts(*file), IsEmpty());
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_PARAMETERS, "com"), "a = b  ");
    EXPECT_EQ(file->getSectionValueDouble(Dat::SEC_PARAMETERS, "TOL"), 1.5);
    // The whole number is read as far as it goes, so 1.5 gives 1.
    EXPECT_EQ(file->getSectionValueInt(Dat::SEC_PARAMETERS, "TOL"), 1);
    // An empty value, a missing key, a line without an equals sign and a null key are treated
    // alike: -1 as an int and 0 as a double.
    for (const char* key : {"EMPTY", "absent", "no key", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(file->getSectionValueInt(Dat::SEC_PARAMETERS, key), -1);
        EXPECT_EQ(file->getSectionValueDouble(Dat::SEC_PARAMETERS, key), 0);
    }
    // Numbers outside the range of sections are cast in on purpose; they must give empty answers
    // and not index past a table.
    EXPECT_EQ(file->getSectionValueStr(Dat::section(99), "COM"), "");
    EXPECT_FALSE(file->doesSectionExist(Dat::section(-1)));
    EXPECT_FALSE(file->doesSectionExist(Dat::SEC_PEPTIDES));
    EXPECT_TRUE(file->doesSectionExist(Dat::SEC_INDEX));

    char buffer[4] = "xxx";
    // The result is the full length of "1.5 Da", 6, whatever fits. A size of 0 leaves the buffer
    // alone, and a size of 4 takes 3 characters and the closing zero. A caller can thus tell that
    // the text was cut.
    EXPECT_EQ(file->getSectionValue(Dat::SEC_PARAMETERS, "TOL", buffer, 0), 6);
    EXPECT_STREQ(buffer, "xxx");
    EXPECT_EQ(file->getSectionValue(Dat::SEC_PARAMETERS, "TOL", buffer, 4), 6);
    EXPECT_STREQ(buffer, "1.5");
}

TEST_P(Sections, AccessionsKeepTheirCaseAndTheirEqualsSigns) {
    // In this section the key may contain an equals sign within its quotes, so the line must be
    // parted after the closing quote. Text before or after the quotes makes a different key.
    const auto file = openParts(
        {{"proteins", "\"ab\"=1\n\"AB\"=2\n\"a=b\"=3\n\"ab\"_tax=9606\n02::\"ab\"=5\n\"ab\"=6\n"}});
    // Unlike other keys, accessions differ by case: "ab" and "AB" are two proteins and "Ab" is
    // none.
    const std::pair<const char*, int> cases[] = {{"\"ab\"", 1},     {"\"AB\"", 2},
                                                 {"\"a=b\"", 3},    {"\"ab\"_tax", 9606},
                                                 {"02::\"ab\"", 5}, {"\"Ab\"", -1}};
    for (const auto& [key, value] : cases)
        EXPECT_EQ(file->getSectionValueInt(Dat::SEC_PROTEINS, key), value) << key;
    EXPECT_TRUE(file->isValid());
    // The repeat is reported but does not make the file invalid, and the first value, 1, is kept.
    EXPECT_THAT(errorTexts(*file), ElementsAre("Possible duplicate accession string (\"ab\")"));
}

TEST_P(Sections, OnlyTheLineAfterABoundaryStartsAPart) {
    // The text imitates the heading of a part, with a name, a content type and blank lines, but
    // does not follow a boundary.
    const std::string xml =
        "<a name=\"summary\">\n<!-- Content-Type: x\n-->\n\nContent: b=c</a>\n\n";
    // Each part holds bait for a careless search: a name within a value, a name within XML, and a
    // peptides heading with a match line inside a part of an unknown name.
    const auto file = openParts({{"parameters", "COM=name=\"summary\" Content-Type: text\nTOL=2\n"},
                                 {"unimod", xml},
                                 {"future_part", "name=\"peptides\"\nq1_p1=x\n"},
                                 {"summary", "num_hits=7\n"}});
    EXPECT_EQ(file->getSearchParameter("TOL"), "2");
    EXPECT_EQ(file->getNumHits(Dat::SEC_SUMMARY), 7);
    EXPECT_FALSE(file->doesSectionExist(Dat::SEC_PEPTIDES));
    // The XML comes back unaltered, blank lines included.
    EXPECT_EQ(Access::sectionText(*file, Dat::SEC_UNIMOD), xml + "\n");
    // The part is not made of keys and values, so a line that looks like one gives nothing.
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_UNIMOD, "Content: b"), "");
}

TEST_P(Sections, BracketedFilesAreReadToTheirLastCharacter) {
    // A heading must begin its line, so [HEADER] within the value of COM starts no part. The final
    // line has no line end and must not lose its last character.
    const auto file =
        openText("[MS BioTools]\n[PARAMETERS]\nCOM=[HEADER]\n[MASSES]\n[HEADER]\nqueries=2\n"
                 "[INDEX]\n[QUERY1]\nIons1=1:2\n[QUERY2]\ntitle=last");
    EXPECT_THAT(errorTexts(*file), IsEmpty());
    EXPECT_EQ(file->params().getCOM(), "[HEADER]");
    EXPECT_EQ(file->getQuerySectionValueStr(1, "Ions1"), "1:2");
    EXPECT_EQ(file->getQuerySectionValueStr(2, "title"), "last");
}

TEST_P(Sections, ABracketedFileMayEndWithAnEmptyPart) {
    // The index heading is the last line and nothing follows it, yet the part must count as
    // present.
    const auto file = openText("[MS BioTools]\n[PARAMETERS]\n[MASSES]\n[HEADER]\n[INDEX]\n");
    EXPECT_THAT(errorTexts(*file), IsEmpty());
    EXPECT_TRUE(file->doesSectionExist(Dat::SEC_INDEX));
}

TEST_P(Sections, VeryLongLinesStayWhole) {
    // Three million digits exceed any usual buffer for a line, so a line read in pieces must be
    // put together again.
    const std::string peaks = std::string(3'000'000, '7') + ":1";
    const std::string title(1'200'000, 't');
    const auto file = openParts({{"header", "queries=2\n"},
                                 {"query1", "Ions1= " + peaks + "\r\ntitle=" + title + "\n"},
                                 {"query2", "Ions1=@#$:60\n"}});
    // EXPECT_TRUE is used because EXPECT_EQ would print both texts, megabytes long, on failure.
    EXPECT_TRUE(file->getQuerySectionValueStr(1, "ions1") == peaks);
    EXPECT_TRUE(file->getQuerySectionValueStr(1, "title") == title);
    EXPECT_EQ(file->getQuerySectionValueStr(2, "Ions1"), "@#$:60");
    // A missing key of a query gives 0 as an int, unlike the -1 of the other sections.
    EXPECT_EQ(file->getQuerySectionValueInt(2, "title"), 0);
    EXPECT_EQ(file->getQuerySectionValueStr(3, "Ions1"), "");
}

TEST_P(Sections, MatchLinesAreFoundInAnyOrder) {
    // The query number must be matched whole: query 1 must not take the line of query 12. The keys
    // come back without their q1_ prefix, and a query without lines gives an empty list.
    const auto tidy = openParts({{"peptides", "q1_p1_db=01\nq1_p1=a\r\nq3_p1=-1\nq12_p1=b\n"}});
    EXPECT_THAT(matchLines(*tidy, 1), ElementsAre("p1_db:01", "p1:a"));
    EXPECT_THAT(matchLines(*tidy, 2), IsEmpty());
    EXPECT_THAT(matchLines(*tidy, 12), ElementsAre("p1:b"));
    EXPECT_EQ(tidy->getSectionValueStr(Dat::SEC_PEPTIDES, "Q1_P1"), "a");

    // The queries are neither sorted nor in one piece, and a line without a query stands between
    // them. Each query still gets its own lines in the order of the file, and the stray line can
    // be found by its key.
    const auto mixed =
        openParts({{"peptides", "q2_p1=c\nq1_p1=a\nnote=x\nq1_p2=b\nq2_p1_terms=K,A\n"}});
    EXPECT_THAT(matchLines(*mixed, 1), ElementsAre("p1:a", "p2:b"));
    EXPECT_THAT(matchLines(*mixed, 2), ElementsAre("p1:c", "p1_terms:K,A"));
    EXPECT_EQ(mixed->getSectionValueStr(Dat::SEC_PEPTIDES, "q2_p1_terms"), "K,A");
    EXPECT_EQ(mixed->getSectionValueStr(Dat::SEC_PEPTIDES, "note"), "x");

    // Lines of one query that stand far apart, and others that stand close by.
    std::string between;
    // 2000 lines of nearly 100 bytes put about 199,000 bytes between the first two lines of query
    // 1, so they cannot be taken for one block.
    for (int n = 1; n <= 2000; ++n)
        between += "q2_p" + std::to_string(n) + "=" + std::string(90, 'x') + "\n";
    const auto far = openParts({{"peptides", "q1_p1=a\nq3_p1=c\n" + between +
                                                 "q1_p2=b\nq3_p2=d\nq1_p3=e\nq4_p1=f\nq3_p3=g\n"
                                                 "q5_p1=h\nq4_p2=i\n"}});
    EXPECT_THAT(matchLines(*far, 1), ElementsAre("p1:a", "p2:b", "p3:e"));
    EXPECT_THAT(matchLines(*far, 3), ElementsAre("p1:c", "p2:d", "p3:g"));
    EXPECT_THAT(matchLines(*far, 4), ElementsAre("p1:f", "p2:i"));
    // The filler belongs to query 2, and none of it may be lost either.
    EXPECT_EQ(matchLines(*far, 2).size(), 2000);
}

TEST_P(Sections, AQueryMayHaveThousandsOfLines) {
    // The matches lie in one shared section and the attributes in the query's own part, so both
    // kinds of look-up have to deal with many lines.
    std::string matches;
    std::string attributes;
    for (int n = 1; n <= 3000; ++n) {
        matches += "q1_p" + std::to_string(n) + "=" + std::to_string(n) + "\n";
        attributes += "scans[" + std::to_string(n) + "]=" + std::to_string(n) + "\n";
    }
    const auto file = openParts(
        {{"header", "queries=1\n"}, {"peptides", matches}, {"query1", attributes + "Ions1=5:6\n"}});
    // The keys asked for stand near the end, where a limit on the number of lines would show.
    // Ions1 is the very last line.
    EXPECT_EQ(file->getSectionValueInt(Dat::SEC_PEPTIDES, "q1_p2999"), 2999);
    EXPECT_EQ(file->getQuerySectionValueInt(1, "SCANS[2999]"), 2999);
    EXPECT_EQ(file->getQuerySectionValueStr(1, "Ions1"), "5:6");
}

TEST_P(Sections, KeysAreEnumeratedInFileOrder) {
    const auto file = openParts({{"masses", "A =1\nno key\n\nB=2\nC=3\n"}});
    // These two carry the position from one call to the next, so that going forward need not start
    // again.
    int index = 0;
    std::int64_t offset = 0;
    std::vector<std::string> keys;
    // The numbers first go forward and past the end, then back to 1 and on by a leap. A stale
    // position would give a wrong key at the fifth call. 4 is past the end and 0 is no key number.
    for (const int n : {1, 2, 3, 4, 1, 3, 0})
        keys.push_back(Access::enumerateSectionKeys(*file, Dat::SEC_MASSES, n, &index, &offset));
    // Lines without a key are not counted, and A loses its blank.
    EXPECT_THAT(keys, ElementsAre("A", "B", "C", "", "A", "C", ""));
    // Without a stored position the call counts from the start of the section.
    EXPECT_EQ(Access::enumerateSectionKeys(*file, Dat::SEC_MASSES, 2), "B");
}

TEST_P(Sections, EightThreadsReadEveryLineAsItWasWritten) {
    Search search{.generatedQueries = 400};
    // Each query gets its own peak and score, so an answer that belongs to another query is
    // noticed.
    search.generateQuery = [](int n) {
        return Query{.matches = {{"PEPTIDEK", 1.0 * n, {{"P" + std::to_string(n % 9)}}}},
                     .decoys = {{"KEDITPEP", 3}},
                     .peaks = {{100.0 + n, 5}}};
    };
    const std::string text = textResults(search, {.lineEnd = "\r\n"});
    const auto file = openText(text);
    std::atomic<int> linesChecked = 0;
    // Each thread has its own stream, list and buffer. They share just the text, the file and the
    // counter, and the file is what is under test.
    const auto check = [&] {
        std::istringstream lines(text);
        std::string part;
        for (std::string line; std::getline(lines, line);) {
            // getline leaves the carriage return. Every line of this text has one, so there is a
            // character to remove even from a blank line.
            line.pop_back();
            const std::size_t equals = line.find('=');
            if (line.starts_with("Content-Type: application")) {
                // The value begins after the equals sign and the quote and ends before the closing
                // quote. For name="masses" the size is equals + 9, and 9 - 3 gives the 6 letters.
                part = line.substr(equals + 2, line.size() - equals - 3);
                continue;
            }
            // Lines before the first part and lines without an equals sign have no key to look up.
            if (part.empty() || equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            int section = 0;
            // The search has no other end than a match, so each part of the text must have a known
            // name. Parts of queries match by their beginning, whatever number follows.
            while (!part.starts_with(Dat::getSectionName(Dat::section(section))))
                ++section;
            // Cutting the 5 letters of query leaves the number: query12 gives 12.
            const std::string value =
                section == Dat::SEC_QUERY1
                    ? file->getQuerySectionValueStr(std::stoi(part.substr(5)), key.c_str())
                    : file->getSectionValueStr(Dat::section(section), key.c_str());
            // A failed ASSERT returns from the lambda, so it ends the check of one thread and not
            // the whole test.
            ASSERT_EQ(value, line.substr(equals + 1)) << part << " " << key;
            ++linesChecked;
        }
        KeyLines matches;
        std::string buffer;
        for (int query = 1; query <= 400; ++query) {
            ASSERT_EQ(file->getObservedCharge(query), 2);
            Access::readMatchLines(*file, Dat::SEC_PEPTIDES, query, matches);
            ASSERT_FALSE(matches.empty());
            // The view may point into buffer, so it is used before the next round reads into that
            // again.
            const std::string_view again =
                Access::lineAt(*file, query, matches.offsetInFile(0), buffer);
            ASSERT_TRUE(again.starts_with("q" + std::to_string(query) + "_p1=")) << again;
            // Pages are given up while other threads may be reading them, which must not alter
            // what they see.
            if (query % 100 == 0)
                Access::releasePages(*file);
        }
        ASSERT_TRUE(file->anyFastaMatches(true) && !file->anyPMF());
    };
    {
        // The threads are joined when this block closes, so the counter and the error list are
        // read after the last thread is done.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 8; ++thread)
            threads.emplace_back(check);
    }
    // Guards against a check that skips everything: at least ten lines for each query in each of
    // the threads.
    EXPECT_GT(linesChecked, 8 * 400 * 10);
    EXPECT_THAT(errorTexts(*file), IsEmpty());
}

TEST_P(Sections, AFileCutAnywhereGivesAnErrorOrTheRightAnswer) {
    const std::string text = textResults({.queries = {{.matches = {{}}}, {.title = "second"}}});
    // Steps of 7 reach cuts within keys, values, headings and line ends without trying each
    // length. Length 0 gives an empty file.
    for (std::size_t length = 0; length < text.size(); length += 7) {
        const auto file = openText(text.substr(0, length));
        const std::string title = file->getInputQuery(2).getStringTitle(true);
        // Either outcome is right, but a valid file with a missing or shortened title is not.
        EXPECT_TRUE(!file->isValid() || title == "second") << length;
    }
}

TEST_P(Sections, AFileThatShrinksWhileOpenGivesAnError) {
    const auto file = open({.queries = {{}}});
    // The file was already opened, so what is known of its size and its parts no longer fits the
    // disk. The read must notice this and not return leftovers.
    std::filesystem::resize_file(file->getFileName(), 100);
    EXPECT_EQ(file->getQuerySectionValueStr(1, "Ions1"), "");
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_READINGFILE);
}

TEST_P(Sections, MatchLinesOfOneRankAreThoseWhoseKeysNameIt) {
    // Ranks out of order, keys in either case, CR LF and LF, a rank that begins with another's
    // digits, keys that name no rank, a line of another query and a last line without its end.
    const std::string body = "q2_p2=b\r\nq2_p1=a\nQ2_P1_TERMS=K,A\nq2_p12=l\nq3_p1=x\n"
                             "q2_note=n\nq2_p2_terms=R,G\r\nq2_p1_db=01\nq2_p1";
    const auto file = openParts({{"peptides", body}});
    // A key that names no rank, such as note, is given for each rank. Rank 1 must not take p12,
    // and the keys keep the case they have in the file. The last line has no equals sign and
    // counts for none.
    const struct {
        int rank;
        std::vector<std::string> lines;
    } cases[] = {
        {1, {"p1:a", "P1_TERMS:K,A", "note:n", "p1_db:01"}},
        {2, {"p2:b", "note:n", "p2_terms:R,G"}},
        {12, {"p12:l", "note:n"}},
        {3, {"note:n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchLines(*file, 2, c.rank), c.lines) << c.rank;
    // Asked without a rank, the lines keep the order of the file and are not sorted by rank.
    EXPECT_THAT(matchLines(*file, 2), ElementsAre("p2:b", "p1:a", "P1_TERMS:K,A", "p12:l", "note:n",
                                                  "p2_terms:R,G", "p1_db:01"));
    EXPECT_THAT(matchLines(*file, 3, 1), ElementsAre("p1:x"));
}

TEST_P(Sections, MatchLinesCanBeReadAgainAtTheirOffsets) {
    const auto file = open({.queries = {{}, {.matches = {{.sequence = "AAK"}, {}}}}});
    KeyLines lines;
    Access::readMatchLines(*file, Dat::SEC_PEPTIDES, 2, lines);
    ASSERT_GE(lines.size(), 2u);
    std::string buffer;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line is put together again from the parts it was split into, so the comparison also
        // shows that nothing was lost between them.
        const std::string expected =
            "q2_" + std::string(lines[i].key) + "=" + std::string(lines[i].value) + "\n";
        const std::int64_t offset = lines.offsetInFile(i);
        EXPECT_EQ(Access::lineAt(*file, 2, offset, buffer), expected);
        // The end is one past the last byte, so the start plus the length of the line gives just
        // that line.
        EXPECT_EQ(Access::textAt(*file, 2, offset, offset + std::ssize(expected), buffer),
                  expected);
    }
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file->getFileName()));
    // The offset equal to the size is the first one that is outside.
    for (const std::int64_t outside : {std::int64_t{-1}, size})
        EXPECT_EQ(Access::lineAt(*file, 2, outside, buffer), "");
    // A range that passes the end by one byte gives nothing, not the part that exists.
    EXPECT_EQ(Access::textAt(*file, 2, size - 1, size + 1, buffer), "");
    EXPECT_EQ(lines.offsetInFile(lines.size()), -1);
    // Offsets out of range are answered with empty texts and are not errors of the file.
    EXPECT_THAT(errorTexts(*file), IsEmpty());
}

TEST_P(Sections, ReleasedPagesLeaveTheViewsIntact) {
    const auto file = open({.queries = std::vector<Query>(50, Query{.matches = {{}}})});
    KeyLines lines;
    Access::readMatchLines(*file, Dat::SEC_PEPTIDES, 40, lines);
    ASSERT_FALSE(lines.empty());
    // A copy is needed, since the view itself might change with the pages it refers to.
    const std::string before(lines[0].value);
    Access::releasePages(*file);
    EXPECT_EQ(lines[0].value, before);
    // The title is escaped: %20 is a blank and 40 the number of the query.
    EXPECT_EQ(file->getQuerySectionValueStr(40, "title"), "Spectrum%2040");
}

TEST_P(Sections, AnImpossibleNumberOfQueriesIsTruncated) {
    // One count is far too high and two are below zero, the last being the lowest 32-bit int,
    // which has no positive counterpart. Each gives way to the number of query parts found.
    for (const char* stated : {"2000000000", "-5", "-2147483648"}) {
        const auto file = openParts({{"header", "queries="s + stated + "\n"},
                                     {"query1", "title=one\n"},
                                     {"query2", "title=two\nnum_vals=1\n"}});
        EXPECT_EQ(file->getNumQueries(), 2);
        EXPECT_EQ(file->getInputQuery(2).getStringTitle(true), "two");
        EXPECT_TRUE(file->anyMSMS());
        EXPECT_THAT(errorTexts(*file), ElementsAre("Invalid number of queries in results file ("s +
                                                   stated + ") - truncated to (2)"));
    }
}

TEST_P(Sections, QueriesThatAreRepeatedOrOutOfOrderArePassedOver) {
    // The parts are taken in ascending order. The first query2 comes before query1 and is passed
    // over, as is the second query1 with its tag. This leaves one and two, which agrees with the
    // header.
    const auto repeated = openParts({{"header", "queries=2\n"},
                                     {"query2", "title=early\n"},
                                     {"query1", "title=one\n"},
                                     {"query1", "title=again\nTag1=t:x\n"},
                                     {"query2", "title=two\n"}});
    EXPECT_THAT(errorTexts(*repeated), IsEmpty());
    EXPECT_EQ(repeated->getQuerySectionValueStr(1, "title"), "one");
    EXPECT_EQ(repeated->getQuerySectionValueStr(1, "Tag1"), "");
    EXPECT_EQ(repeated->getQuerySectionValueStr(2, "title"), "two");
    EXPECT_FALSE(repeated->anyTag());

    // After query 1 the next must be 2, so query 3 is passed over and 2 is taken. With 2 of the 3
    // stated queries found, the count is truncated.
    const auto swapped = openParts(
        {{"header", "queries=3\n"}, {"query1", ""}, {"query3", "title=three\n"}, {"query2", ""}});
    EXPECT_EQ(swapped->getQuerySectionValueStr(3, "title"), "");
    EXPECT_THAT(errorTexts(*swapped),
                ElementsAre("Invalid number of queries in results file (3) - truncated to (2)"));
    // A file whose count had to be truncated leaves no cache file behind.
    EXPECT_FALSE(std::filesystem::exists(swapped->getCacheFileName()));
}

TEST_P(Sections, AFileWithoutItsSignatureIsInvalidButAnswers) {
    // The second text has the MIME lines but not what must follow them, so it counts as little as
    // an empty file.
    for (const char* text :
         {"", "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n"}) {
        const auto file = openText(text);
        EXPECT_EQ(file->getLastError(), zv_errs::ERR_INVALID_RESFILE);
        // The getters must stay callable on an invalid file, each giving its default.
        EXPECT_EQ(file->params().getPERCOLATE(), -1);
        EXPECT_FALSE(file->anyMSMS() || file->hasRT() || file->anyFastaMatches());
        EXPECT_EQ(file->getQmatch(1, zentavo::zv_psm_types::PSM_STANDARD), 0);
        EXPECT_FALSE(std::filesystem::exists(file->getCacheFileName()));
    }
}

// These tests are not repeated for both ways, as they expect reports and checks that belong to
// files read in memory.
class InMemory : public ResultsTest {};

/// A file large enough that the pages of its later queries lie far past the new end.
std::vector<Query> manyQueries() {
    return std::vector<Query>(300, Query{.matches = {{}, {}}, .decoys = {{}}});
}

TEST_F(InMemory, AFileCutShortUnderAnOpenReaderGivesAnErrorAndNoFault) {
    const auto file = open({.queries = manyQueries()});
    // The late query is read once before the cut, so the next reading cannot fail merely because
    // it is the first.
    ASSERT_EQ(file->getQuerySectionValueStr(290, "title"), "Spectrum%20290");
    std::filesystem::resize_file(file->getFileName(), 100);

    Access::lookAtFilesNow(*file);
    // On POSIX systems, touching a mapped page wholly beyond the end of its file ends the process
    // with a signal. The loss must be noticed before the text is touched.
    EXPECT_THAT(matchLines(*file, 290), IsEmpty());
    std::string buffer;
    EXPECT_EQ(Access::lineAt(*file, 290, 50, buffer), "");
    EXPECT_EQ(file->getQuerySectionValueStr(290, "title"), "");
    // Several reads fail but the list has one entry.
    EXPECT_THAT(errorTexts(*file), ElementsAre(testing::HasSubstr("could not be read")));
}

TEST_F(InMemory, AFileChangedInPlaceGivesAnError) {
    const auto file = open({.queries = manyQueries()});
    const std::string path = file->getFileName();
    const auto modified = std::filesystem::last_write_time(path);
    // One byte is overwritten and the size stays the same, so the time of the last change is what
    // can give it away. The stream is a temporary that closes here; a write after the next step
    // would undo the time set there.
    std::fstream(path, std::ios::in | std::ios::out).write("X", 1);
    // The clock of the file system may not have moved on since the file was written.
    std::filesystem::last_write_time(path, modified + std::chrono::seconds(10));
    EXPECT_EQ(file->getQuerySectionValueStr(1, "title"), "");
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_READINGFILE);
}

TEST_F(InMemory, RepeatedKeysKeepTheirFirstValueAndWarn) {
    // The repeats differ from the first key in case, except for the title, which is an exact one.
    const auto file = openParts({{"header", "queries=1\nQUERIES=5\n"},
                                 {"peptides", "q1_p1=a\nq1_P1=b\n"},
                                 {"query1", "title=a\ntitle=b\n"}});
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_PEPTIDES, "q1_p1"), "a");
    EXPECT_EQ(file->getQuerySectionValueStr(1, "title"), "a");
    // There are three repeats but two entries: the repeated title of the query is counted in the
    // entry for q1_P1.
    EXPECT_THAT(
        errorTexts(*file),
        ElementsAre("Duplicate key (QUERIES) in section name=\"header\"",
                    "Duplicate key (q1_P1) in section name=\"peptides\" (Error repeated 2 times)"));
}

TEST_F(InMemory, RepeatedKeysOfALongSectionAreFoundInFileOrder) {
    // Long enough that a key's first line and its repeat lie well apart, and some close together.
    std::string header = "queries=0\n";
    // key5 is repeated two lines after its first line, while key2 and KEY30 are repeated at the
    // very end.
    for (int key = 0; key < 40; ++key) {
        header += "key" + std::to_string(key) + "=first\n";
        if (key == 6)
            header += "key5=second\n";
    }
    header += "key2=second\nKEY30=second\n";
    const auto file = openParts({{"header", header}});
    for (const char* key : {"key2", "key5", "key30", "key39"})
        EXPECT_EQ(file->getSectionValueStr(Dat::SEC_HEADER, key), "first") << key;
    // The list folds a run of one error into its first; the repeats come in the order of the file.
    EXPECT_THAT(
        errorTexts(*file),
        ElementsAre(testing::StartsWith("Duplicate key (key5) in section name=\"header\""),
                    testing::StartsWith("Duplicate key (key2) in section name=\"header\"")));
}

TEST_F(InMemory, MissingPartsAreNamed) {
    const std::string text = mimeText({{"parameters", ""}, {"header", ""}, {"masses", ""}});
    // The heading name="masses" has 13 characters, so the text ends right after its closing quote
    // and the part has neither content nor end.
    const auto file = openText(text.substr(0, text.find("name=\"masses\"") + 13));
    EXPECT_THAT(errorTexts(*file),
                ElementsAre("Failed to find section end for name=\"masses\" in file",
                            "Failed to find name=\"index\" section in file"));
    // The header is there but states no number of queries, which gives -1.
    EXPECT_EQ(file->getNumQueries(), -1);
}

TEST(MatchLineSplitting, TakesNoLinesFromAnEmptyText) {
    // An empty view has no address: the text must not be searched.
    KeyLines lines;
    for (const int rank : {kestrix_internal::kAllRanks, 1}) {
        kestrix_internal::addMatchLines(std::string_view(), 0, 1, lines, rank);
        EXPECT_THAT(lines, IsEmpty());
    }
    // The text has no line end and is said to begin at offset 40 of the file. Its 7 characters
    // make the end 47, so offsets count from the start of the file and not of the text.
    kestrix_internal::addMatchLines("q1_p1=a", 40, 1, lines);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value, "a");
    EXPECT_EQ(lines.offsetInFile(0), 40);
    EXPECT_EQ(lines.endInFile(0), 47);
}

TEST(SectionNumbers, HaveNamesAndKindsOfMatch) {
    using Psm = zentavo::zv_psm_types;
    // The order must follow the values of PSM_TYPE, which index this list. A new kind needs a
    // prefix here, or the loop would read past the end.
    const char* prefixes[] = {"", "decoy_", "et_", "et_decoy_", "library_", "crosslink_"};
    for (int kind = 0; kind < Psm::N_PSM_TYPES; ++kind) {
        const std::string prefix = prefixes[kind];
        EXPECT_EQ(Dat::getSectionName(Dat::getPeptideSection(Psm::PSM_TYPE(kind))),
                  prefix + "peptides");
        EXPECT_EQ(Dat::getSectionName(Dat::getSummarySection(Psm::PSM_TYPE(kind))),
                  prefix + "summary");
    }
    // The number after the last kind is no kind and gives section 0.
    EXPECT_EQ(Dat::getSummarySection(Psm::N_PSM_TYPES), 0);
    EXPECT_EQ(Dat::getSectionName(Dat::SEC_NUMSECTIONS), "(unknown section)");
}

} // namespace
} // namespace kestrix_test
