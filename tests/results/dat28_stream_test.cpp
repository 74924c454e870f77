/*
 * Converts the compressed text stored in a results database back into the lines of a text results
 * file, and compares them with the text file of the same search. The fixture's converter() writes
 * the database, opens the text file and the connection, and returns a stream that asks a callback
 * for the values of each query. Tests pull lines from the stream until an empty one, then check
 * the lines themselves, the answers of a results file opened from them, or the errors collected.
 * The generator that formats query sections and the number formatter are also tested on their own.
 */
#include "kestrix/results/input_query.hpp"
#include "results/database/dat28_generator.hpp"
#include "results/database/dat28_stream.hpp"
#include "results/database/repeat_search.hpp"
#include "results/database/stored_text_stream.hpp"
#include "results_fixture.hpp"
#include "sql/shared_connection.hpp"
#include "support/captured_log.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

namespace kestrix_test {
namespace {

using kestrix_internal::SqliteConnectionConfig;
using kestrix_internal::zv_dat28generator;
using kestrix_internal::zv_sqlpp11_connection;
using kestrix_internal::zv_vxq2dat28_impl;
using kestrix_internal::zv_vxq_legacy_blob_stream;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using zentavo::zv_errs;
using zentavo::zv_inputquery;

// The stored text and the tables come from a results database; the queries' values here from
// the text results file of the same search, which the converted text must agree with.
class Dat28Stream : public ResultsTest {
protected:
    // Each call replaces original and connection. The callback of an earlier stream looks up
    // original when it runs, so it would then read the newer search; a test has to finish with one
    // stream before it asks for the next.
    std::unique_ptr<zv_vxq2dat28_impl> converter(const Search& search,
                                                 const DatabaseLayout& layout = {}) {
        const std::string database = folder.path("F000100.vxq");
        writeResultsDatabase(database, search, layout);
        original = open(search, {.lineEnd = layout.storedText.lineEnd});
        // The connection reports to a list of its own, apart from the stream's errors, so that a
        // test can tell which of the two received a failure.
        connection = std::make_shared<zv_sqlpp11_connection>(
            SqliteConnectionConfig{database}, &databaseErrors, zv_errs::ERR_KTX_VXQ_READING_FILE);
        return std::make_unique<zv_vxq2dat28_impl>(
            &errors, connection, original->getNumQueries(),
            [this](int query, kestrix_internal::QuerySectionFields& fields) {
                // Looked up through the fixture at the time of the call, so a test may set onQuery
                // after the stream exists. It runs before the fields are filled, which lets a test
                // break the connection in the middle of a chosen query.
                onQuery(query);
                fields = kestrix_internal::querySectionFields(zv_inputquery(*original, query));
            });
    }

    static std::vector<std::string> allLines(zv_vxq2dat28_impl& stream) {
        std::vector<std::string> lines;
        // A blank line of the text still carries its line end, so an empty string can stand for
        // the end, or for a failure that stopped the stream.
        for (std::string line; !(line = stream.getNextLine()).empty();)
            lines.push_back(line);
        return lines;
    }

    // The lines keep their line ends, so putting them one after another restores the text exactly.
    static std::string join(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line;
        return text;
    }

    std::function<void(int)> onQuery = [](int) {};
    std::unique_ptr<Dat> original;
    zv_errs errors;
    zv_errs databaseErrors;
    // Declared after databaseErrors, whose address it holds, so the fixture lets go of the
    // connection before that list is destroyed.
    std::shared_ptr<zv_sqlpp11_connection> connection;
};

/// What a results file answers through its public classes, as text for comparing.
std::vector<std::string> answers(const zentavo::zv_vorlexresfilebase& file) {
    std::vector<std::string> all;
    // Pairs keys and values by position; values needs at least as many entries as keys.
    const auto add = [&](const std::string& what, const auto& keys, const auto& values) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::ostringstream value;
            // Streams print six significant digits by default, so 1234.5678 is compared as 1234.57
            // and smaller differences do not show.
            value << values[i];
            all.push_back(what + " " + keys[i] + "=" + value.str());
        }
    };
    std::vector<std::string> keys, texts;
    std::vector<double> masses;
    file.getHeaderKeyValues(keys, texts);
    add("header", keys, texts);
    // Emptied before each refill so that no key of the header turns up again among the parameters
    // or masses.
    keys.clear();
    texts.clear();
    file.getSearchParametersKeyValues(keys, texts);
    add("parameter", keys, texts);
    keys.clear();
    file.getMassesKeyValues(keys, masses);
    add("mass", keys, masses);
    for (int query = 1; query <= file.getNumQueries(); ++query) {
        const zv_inputquery input = file.getInputQuery(query);
        std::ostringstream values;
        values << query << ": " << file.getObservedMass(query) << ' '
               << file.getObservedCharge(query) << ' ' << file.getObservedMrValue(query) << ' '
               << file.getObservedIntensity(query) << ' ' << input.getStringTitle(true) << ' '
               << input.getCharge() << ' ' << input.getIndex() << ' ' << input.getNumVals() << ' '
               << input.getMassMin() << ' ' << input.getIntMax() << ' '
               << input.getTotalIonsIntensity() << ' ' << input.getIT_MODS(true) << ' '
               << input.getPepTolString() << " | "
               << kestrix_internal::databaseRepeatSearchString(file, query, true);
        all.push_back(values.str());
    }
    // These flags concern the whole file and not one query, so they are added once, after the
    // loop.
    all.push_back("PMF " + std::to_string(file.anyPMF()) + " MSMS " +
                  std::to_string(file.anyMSMS()) + " decoys " +
                  std::to_string(file.anyFastaMatches(true)));
    return all;
}

class Dat28StreamOfEachKind : public Dat28Stream,
                              public testing::WithParamInterface<std::string> {};

// Runs the suite once for each kind of search. The name of the kind becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Dat28StreamOfEachKind, testing::ValuesIn(searchKindNames()),
                         [](const auto& kind) { return kind.param; });

TEST_P(Dat28StreamOfEachKind, GivesATextResultsFileWithTheSameAnswers) {
    Search search = searchKind(GetParam());
    // A query with rarely used fields is added to whatever the kind already has, so that they pass
    // through the callback and the generator in each run.
    search.queries.push_back({.peaks = {{100.5, 20}, {200.25, 30}},
                              .details = {{"PepTol", "2.5,Da"},
                                          {"INTERNALS", "0,500"},
                                          {"ion_mobility", "0.75"},
                                          {"rawscans", "3"},
                                          {"Seq2", "s2"},
                                          {"Tag1", "e:abc"}}});
    // With chunks this small, the compressed text is spread over many rows, and lines run across
    // their borders.
    const auto stream = converter(search, {.chunkSize = 64});
    const std::string text = join(allLines(*stream));
    EXPECT_THAT(errors.getNumberOfErrors(), 0) << errors.getLastErrorString();
    // Opened as an ordinary results file: the converted text has to be readable without errors
    // before its answers are worth comparing.
    const auto converted = openText(text);
    EXPECT_THAT(errorTexts(*converted), IsEmpty());
    EXPECT_THAT(answers(*converted), ElementsAreArray(answers(*original)));
}

TEST_F(Dat28Stream, NumbersItsLinesAndIndexesEverySection) {
    const auto stream = converter({.queries = {{}, {}}});
    // The number counts the lines handed out so far: 0 before the first, the full count after the
    // last. Asking again at the end gives an empty string and leaves the number alone.
    EXPECT_EQ(stream->getCurrentLineNumber(), 0);
    const std::vector<std::string> lines = allLines(*stream);
    EXPECT_EQ(stream->getCurrentLineNumber(), std::ssize(lines));
    EXPECT_EQ(stream->getNextLine(), "");
    EXPECT_EQ(stream->getCurrentLineNumber(), std::ssize(lines));

    const auto index =
        std::ranges::find(lines, "Content-Type: application/x-Vorlex; name=\"index\"\n");
    // Stops the test here if there is no index, since the loop below starts two places further on.
    ASSERT_NE(index, lines.end());
    std::vector<std::string> sections;
    // Skips the Content-Type line and the blank line under it, and stops before the last line,
    // which is the closing boundary and not an entry.
    for (auto entry = index + 2; entry + 1 != lines.end(); ++entry) {
        const std::string name = entry->substr(0, entry->find('='));
        sections.push_back(name);
        // An entry such as query1=40 says that lines[40], counted from zero, is the Content-Type
        // line of that section. The boundary line stands just above it, so 40 is also that
        // boundary's number when counting from one.
        const std::size_t number = std::stoul(entry->substr(name.size() + 1));
        ASSERT_LT(number, lines.size());
        EXPECT_EQ(lines[number], "Content-Type: application/x-Vorlex; name=\"" + name + "\"\n");
    }
    EXPECT_THAT(sections, ElementsAre("parameters", "masses", "header", "summary", "peptides",
                                      "proteins", "query1", "query2"));
    EXPECT_EQ(lines.back(), "--kestrix0boundary0text--\n");
    EXPECT_EQ(std::ranges::count(lines, lines.back()), 1);
}

TEST_F(Dat28Stream, WithoutTheIndexAndWithoutQueriesTheOtherLinesStay) {
    const auto stream = converter({.queries = {{}}});
    const std::vector<std::string> whole = allLines(*stream);
    // Without rewinding, the stream would stay at its end and give no lines for the second
    // reading.
    stream->rewind();
    stream->includeIndexSection(false);
    const std::vector<std::string> lines = allLines(*stream);
    EXPECT_THAT(join(lines), Not(HasSubstr("name=\"index\"")));
    EXPECT_EQ(lines.back(), whole.back());
    // The last query's peaks stand directly before the closing boundary, so leaving out the index
    // must take its own boundary line away too.
    EXPECT_EQ(lines.at(lines.size() - 2), "Ions1=147.112800:120,262.139700:800,375.223800:450\n");
    // Apart from the closing line, the shorter text has to be a beginning of the whole one:
    // nothing before the index may move or change.
    EXPECT_TRUE(std::equal(lines.begin(), lines.end() - 1, whole.begin()));

    const auto none = converter({});
    const std::string text = join(allLines(*none));
    // With no queries, the index section follows the stored text directly, and the check below
    // makes sure that it lists no query either.
    EXPECT_THAT(text, HasSubstr("name=\"proteins\"\n\n\n--kestrix0boundary0text\n"
                                "Content-Type: application/x-Vorlex; name=\"index\"\n\n"));
    EXPECT_THAT(text, Not(HasSubstr("query")));
}

// The boundaries, the query sections and the index are generated, not stored, so they have to take
// over the line end found in the stored text. A mixture would show up as a line that ends in a
// bare newline.
TEST_F(Dat28Stream, KeepsTheLineEndsOfTheStoredText) {
    const auto stream =
        converter({.queries = {{.matches = {{}}}}}, {.storedText = {.lineEnd = "\r\n"}});
    const std::vector<std::string> lines = allLines(*stream);
    // An empty result would let the loop below pass without checking a line.
    ASSERT_THAT(lines, Not(IsEmpty()));
    for (const std::string& line : lines)
        EXPECT_TRUE(line.ends_with("\r\n")) << line;
    EXPECT_THAT(answers(*openText(join(lines))), ElementsAreArray(answers(*original)));
}

TEST_F(Dat28Stream, GivesALineLongerThanItsBufferWholeAcrossManyChunks) {
    // Far more than a buffer of decompressed text holds, and varied so that it compresses into
    // many chunks.
    std::string value;
    // The sequence first repeats after 100,003 numbers, which keeps it hard to compress. About
    // 119,000 turns are needed, so the product reaches about 942 million and fits an int; a value
    // well over twice as long would overflow it.
    for (int i = 0; value.size() < 700'000; ++i)
        value += std::to_string(i * 7919 % 100'003) + ',';
    const auto stream =
        converter({.queries = {{}}, .parameters = {{"COM", value}}}, {.chunkSize = 1000});
    const std::vector<std::string> lines = allLines(*stream);
    EXPECT_THAT(errors.getNumberOfErrors(), 0) << errors.getLastErrorString();
    // The line must come back as one string, although it was put together from many decompressed
    // pieces.
    EXPECT_THAT(lines, testing::Contains("COM=" + value + "\n"));
    EXPECT_THAT(answers(*openText(join(lines))), ElementsAreArray(answers(*original)));
}

// Rewinding restarts the line count, so it ends at the size of one reading and not of two, but it
// keeps the setting that leaves out the peaks. With that setting the Ions1 line stays, with
// nothing after the equals sign.
TEST_F(Dat28Stream, RewindingGivesTheSameLinesAgain) {
    const auto stream = converter({.queries = {{}, {.matches = {{}}}}}, {.chunkSize = 50});
    stream->includeQuerySectionIonsLines(false);
    const std::vector<std::string> first = allLines(*stream);
    stream->rewind();
    EXPECT_FALSE(stream->isQuerySectionIonsLinesIncluded());
    EXPECT_EQ(allLines(*stream), first);
    EXPECT_EQ(stream->getCurrentLineNumber(), std::ssize(first));
    EXPECT_THAT(first, testing::Contains("Ions1=\n"));
}

TEST_F(Dat28Stream, GivesTheSameLinesWhetherItIsTracedOrNot) {
    // Untraced, lines at hand are handed out the short way; traced, every line takes the long
    // way. (Untraced means in a process that has traced nothing yet, as each test runs alone.)
    // Small chunks put many lines across the ends of decompressed pieces.
    const auto stream = converter({.queries = {{}, {.matches = {{}}}, {}}},
                                  {.storedText = {.lineEnd = "\r\n"}, .chunkSize = 50});
    const std::vector<std::string> untraced = allLines(*stream);
    // Taken before rewinding, which sets the count back.
    const int lineCount = stream->getCurrentLineNumber();
    stream->rewind();
    std::vector<std::string> traced;
    {
        // The log lives for the second reading only; the untraced reading has to come first,
        // because the process no longer counts as untraced afterwards.
        const CapturedLog log;
        traced = allLines(*stream);
    }
    EXPECT_EQ(traced, untraced);
    EXPECT_EQ(lineCount, std::ssize(untraced));
    EXPECT_EQ(stream->getCurrentLineNumber(), lineCount);
    EXPECT_EQ(std::ranges::count(untraced, "--kestrix0boundary0text--\r\n"), 1);
    EXPECT_THAT(answers(*openText(join(untraced))), ElementsAreArray(answers(*original)));
}

// The stored rows are renumbered and turned around, yet the text must come out the same: order
// comes from idx and not from the place in the table, and a missing number is no end. The tables
// are made without keys, as a unique idx could refuse the UPDATE when 1 becomes 2 while the old 2
// is still there.
TEST_F(Dat28Stream, ReadsChunksInOrderOfTheirNumberAndSkipsGaps) {
    const Search search{.queries = {{}}};
    // The chunks 0, 1, 2, 3... become 0, 2, 6, 12... and are stored backwards.
    const auto stream = converter(
        search, {.chunkSize = 200,
                 .keys = false,
                 .sql = {"UPDATE legacy__dat28_file SET idx = idx * idx + idx",
                         "CREATE TABLE copy AS SELECT * FROM legacy__dat28_file ORDER BY idx DESC",
                         "DELETE FROM legacy__dat28_file",
                         "INSERT INTO legacy__dat28_file SELECT * FROM copy",
                         // Not chunks: below 0, not a whole number, and one far beyond the others
                         // that ends the text.
                         "INSERT INTO legacy__dat28_file VALUES (-1, X'00'), (2.5, X'00'), "
                         "(4611686018427387904, NULL)"}});
    // Three of the rows counted are the ones inserted last, which are not chunks, so six rows mean
    // at least three real chunks to put in order.
    ASSERT_GE(connection->selectInteger("SELECT COUNT(*) FROM legacy__dat28_file", {}, 0), 6);
    const std::string whole = textResults(search);
    // Cuts the text file at the boundary before the first query section, which leaves the part
    // that comes from the chunks.
    const std::string stored = whole.substr(0, whole.find("--kestrix0boundary0text\nContent-Type: "
                                                          "application/x-Vorlex; name=\"query1\""));
    EXPECT_EQ(join(allLines(*stream)).substr(0, stored.size()), stored);
    EXPECT_THAT(errors.getNumberOfErrors(), 0) << errors.getLastErrorString();
}

// Three ways in which the stored text cannot be used: no chunks, another compression, and no table
// that names the compression. In each case the stream says so before any line is asked for, and
// then gives an empty line at once, with its own error code.
TEST_F(Dat28Stream, ADatabaseWithoutStoredTextOrInAnotherCompressionIsNotConverted) {
    const struct {
        std::vector<std::string> sql;
        int error;
        const char* text;
    } cases[] = {
        {{"DELETE FROM legacy__dat28_file"},
         zv_errs::ERR_KTX_LEGACY_DATA_NOT_AVAILABLE,
         "The legacy data blob is missing from the VXQ file. Is the file from a future version of "
         "Vorlex?"},
        {{"UPDATE legacy__compress_format SET format = 'GZIP'"},
         zv_errs::ERR_KTX_LEGACY_DATA_WRONG_FORMAT,
         "The legacy data blob is compressed with an unsupported algorithm \"GZIP\"."},
        {{"DROP TABLE legacy__compress_format"},
         zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR,
         "no such table: legacy__compress_format"},
    };
    for (const auto& c : cases) {
        // Cleared before the stream is made, so that the error checked below belongs to this case.
        errors.clearAllErrors();
        const auto stream = converter({.queries = {{}}}, {.sql = c.sql});
        EXPECT_FALSE(stream->isConversionSupported());
        EXPECT_EQ(stream->getNextLine(), "");
        EXPECT_EQ(errors.getLastError(), c.error);
        EXPECT_THAT(errors.getLastErrorString(), HasSubstr(c.text));
    }
}

TEST_F(Dat28Stream, TracesWhatItReadsFromTheStoredText) {
    // Called for the connection it leaves in the fixture. The returned stream is gone at the end
    // of the statement, before the log starts.
    converter({.queries = {{}}});
    // Made before the stream, so that messages written while the stream is being constructed are
    // caught as well.
    CapturedLog log;
    zv_vxq_legacy_blob_stream stream(connection);
    std::string_view firstLine;
    ASSERT_TRUE(stream.getNextBlobLine(firstLine));
    // A string_view owns no text, so the line is copied before the stream is used again.
    const std::string first(firstLine);
    const std::string blobLine = "kestrix_internal::zv_vxq_legacy_blob_stream::getNextBlobLine";
    const std::string blobData = "kestrix_internal::zv_vxq_legacy_blob_stream::getNextBlobData";
    std::vector<std::string> messages = log.take();
    // A search this small fits in one chunk, hence a count of 1 and a highest index of 0. Plain
    // literals are wrapped in std::string because the type of the list is deduced and its elements
    // must all agree.
    for (const std::string& expected :
         {std::string("zv_vxq2dat28 SQL: legacy data numChunks --> 1"),
          std::string("zv_vxq2dat28 SQL: legacy data compress format --> gzip"),
          std::string("zv_vxq2dat28 SQL: maximum chunk index --> 0"), blobLine + " entered",
          blobData + " entered", std::string("zv_vxq2dat28 SQL: current blob index --> 0"),
          blobLine + " exited with " + first})
        EXPECT_THAT(messages, testing::Contains(HasSubstr(expected))) << expected;

    // The chunks are read ahead of the text: the end of them may have been met already.
    std::string_view line;
    while (stream.getNextBlobLine(line)) {
    }
    // The message about the end of the chunks may be in the first batch or in this one, so both
    // are searched together.
    const std::vector<std::string> rest = log.take();
    messages.insert(messages.end(), rest.begin(), rest.end());
    EXPECT_THAT(messages, testing::Contains(HasSubstr(blobData + " exited with 0")));
}

// Removing the last chunk leaves a gzip stream without its end. The lines that could be
// decompressed still come out, but no query section may follow a stored text that is incomplete,
// and the read error has to be reported.
TEST_F(Dat28Stream, AStoredTextThatIsCutShortIsAnError) {
    const auto stream =
        converter({.queries = {{}}}, {.chunkSize = 100,
                                      .sql = {"DELETE FROM legacy__dat28_file WHERE idx = "
                                              "(SELECT MAX(idx) FROM legacy__dat28_file)"}});
    const std::vector<std::string> lines = allLines(*stream);
    EXPECT_THAT(lines, Not(IsEmpty()));
    EXPECT_THAT(join(lines), Not(HasSubstr("query1")));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_LEGACY_DATA_READ_ERROR);

    // Bytes that are not gzip at all.
    const auto garbled =
        converter({.queries = {{}}}, {.sql = {"UPDATE legacy__dat28_file SET data = X'00112233'"}});
    // Gzip data begins with the bytes 1f 8b, and these begin with 00 11, so not even a first line
    // can be given.
    EXPECT_EQ(garbled->getNextLine(), "");
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_LEGACY_DATA_READ_ERROR);
}

TEST_F(Dat28Stream, AFailureOfTheDatabaseWhileQueriesAreWrittenEndsTheText) {
    const auto stream = converter({.queries = {{}, {}, {}}});
    // The second query runs a failing statement on the connection that the stream shares. The
    // section of query 1 is already out; that of query 2 and the closing boundary must not appear,
    // so a reader can tell that the text is incomplete.
    onQuery = [&](int query) {
        if (query == 2)
            connection->run("SELECT missing FROM nowhere");
    };
    const std::string text = join(allLines(*stream));
    EXPECT_THAT(text, HasSubstr("name=\"query1\""));
    EXPECT_THAT(text, Not(HasSubstr("name=\"query2\"")));
    EXPECT_THAT(text, Not(HasSubstr("--kestrix0boundary0text--")));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR);
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("no such table: nowhere"));
    // While a stream lives, failures of the connection go to the stream's side and not to the list
    // the connection was made with.
    EXPECT_THAT(databaseErrors.getNumberOfErrors(), 0);

    // Another reader fails while the stored text is read.
    errors.clearAllErrors();
    const auto early = converter({.queries = {{}}}, {.chunkSize = 100});
    // One line is read first, so that the failure below falls in the middle of the stored text.
    // The onQuery set above does nothing here, as this search has just one query.
    EXPECT_NE(early->getNextLine(), "");
    connection->run("SELECT missing FROM elsewhere");
    EXPECT_THAT(join(allLines(*early)), Not(HasSubstr("name=\"query1\"")));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR);
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("no such table: elsewhere"));
}

// Each stream takes over the connection's error list while it lives. If a stream simply put back
// the list it had found, destroying the first would cut off the second, and destroying the second
// would bring back the list of the first, which is gone by then.
TEST_F(Dat28Stream, StreamsReportFailuresOfTheConnectionWhileTheyLiveInAnyOrder) {
    converter({});
    auto first = std::make_unique<zv_vxq_legacy_blob_stream>(connection);
    auto second = std::make_unique<zv_vxq_legacy_blob_stream>(connection);
    EXPECT_EQ(connection->errorList(), second->getErrorHandler());
    first.reset();
    EXPECT_EQ(connection->errorList(), second->getErrorHandler());
    second.reset();
    // With the last stream gone, failures have to reach the list given to the connection at the
    // start, as the statement below confirms.
    EXPECT_EQ(connection->errorList(), &databaseErrors);
    connection->run("SELECT missing FROM nowhere");
    EXPECT_EQ(databaseErrors.getNumberOfErrors(), 1);
}

TEST(Dat28Generator, FindsTheMultipartHeaderAndWritesNumbersAsTheTextFormatDoes) {
    // Both start with text in them, so that the check after the first call shows they are emptied
    // even when the line is not the header.
    std::string lineEnd = "x";
    std::string boundary = "y";
    EXPECT_FALSE(
        zv_dat28generator::inspectLineForMimeStart("MIME-Version: 1.0\n", lineEnd, boundary));
    EXPECT_EQ(lineEnd + boundary, "");
    // The boundary is everything between the equals sign and the line end, with its blanks and
    // quotes untouched.
    EXPECT_TRUE(zv_dat28generator::inspectLineForMimeStart(
        "Content-Type: multipart/mixed; boundary= \"b\" \r\n", lineEnd, boundary));
    EXPECT_EQ(lineEnd, "\r\n");
    EXPECT_EQ(boundary, " \"b\" ");
    // A header that ends without a newline is still recognised, with an empty line end.
    EXPECT_TRUE(zv_dat28generator::inspectLineForMimeStart(
        "Content-Type: multipart/mixed; boundary=b", lineEnd, boundary));
    EXPECT_EQ(lineEnd, "");

    zv_dat28generator generator;
    EXPECT_FALSE(generator.isInitialised());
    // The line end and the boundary have to be set before any line is built, since they go into
    // the lines; until then the generator counts as not initialised.
    generator.reset("\n", "b");
    EXPECT_EQ(generator.mimeSectionDivider_nl(), "--b\n");
    EXPECT_EQ(generator.mimeFormatEndLine_nl(), "--b--\n");
    EXPECT_EQ(generator.queryMimeSectionStart_nl(7),
              "Content-Type: application/x-Vorlex; name=\"query7\"\n");
    // Numbers keep at least one decimal and at most six: 100 becomes 100.0, and 1e-7 rounds to
    // 0.000000 and is shortened to 0.0.
    const std::pair<double, const char*> numbers[] = {
        {12.5, "12.5"}, {100, "100.0"}, {0, "0.0"}, {0.25, "0.25"}, {1e-7, "0.0"}, {-3.5, "-3.5"}};
    for (const auto& [number, text] : numbers)
        EXPECT_EQ(generator.keyval_nl("k", number), std::string("k=") + text + "\n");
    EXPECT_EQ(generator.keyval_nl("k", "a=b c"), "k=a=b c\n");
    EXPECT_EQ(generator.keyval_indexed_nl("scans", 3, "v"), "scans[3]=v\n");
    EXPECT_EQ(generator.keyval_numbered_nl("Seq", 2, "v"), "Seq2=v\n");
    // Line ends inside a value are written as %0A and %0D, since a real one would split the line
    // and end the value early.
    EXPECT_EQ(generator.keyval_nl("IT_MODS", "A\nB\r\n"), "IT_MODS=A%0AB%0D%0A\n");
}

TEST(Dat28Number, IsWhatPercentFWritesWithoutItsTrailingZeros) {
    // The C library's "%f", with the zeros after the first decimal taken off, for numbers of
    // every size: decimal fractions as masses and intensities come, halves that "%f" rounds to
    // even, numbers just around 2^32, and random bit patterns.
    const auto percentF = [](double value) {
        // The largest double has 309 digits before the point; with a sign, the point, six decimals
        // and the closing null it still fits easily.
        std::array<char, 512> text;
        std::snprintf(text.data(), text.size(), "%f", value);
        std::string written = text.data();
        // Takes 12.500000 down to 12.5 but stops at 100.0, where the character before the zero is
        // the point. The size test keeps the index in range, and inf and nan have no zero to lose.
        while (written.size() >= 2 && written.back() == '0' && written[written.size() - 2] != '.')
            written.pop_back();
        return written;
    };
    // Picked for their edges: -1e-7 keeps its sign as -0.0, and 4294967295.9999995 rounds up at
    // the sixth decimal, so the carry runs through to 4294967296.0.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-7,
                                  -1e-7,
                                  5e-7,
                                  1.5e-6,
                                  0.0000025,
                                  2.5,
                                  4294967295.5,
                                  4294967296.0,
                                  4294967296.25,
                                  4294967295.9999995,
                                  1e20,
                                  -1e300,
                                  0.1,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(static_cast<double>(random() % 100000000) / 100);
        values.push_back(static_cast<double>(random() % 1000000000) / 1000000 *
                         static_cast<double>(1 << (random() % 24)));
        // The direct neighbours of 2^32: the second argument is 0 or 1e10 and so decides whether
        // the step goes down or up.
        values.push_back(std::nextafter(4294967296.0, static_cast<double>(random() % 2) * 1e10));
        const std::uint64_t bits = random();
        double any = 0;
        // Copies the bits unchanged, so the value may be any double, including NaN, the infinities
        // and very small numbers.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        // Up to seven decimals over the whole range below 2^32, of either sign, and beside them.
        const int decimals = static_cast<int>(random() % 8);
        // With seven decimals, 12 and 3456789 give 12.3456789. A seventh decimal of 5 lies next to
        // the point where rounding to six decimals changes direction, which is the hardest case to
        // match.
        const double decimal = static_cast<double>(random() % 4294967296) +
                               static_cast<double>(random() % 10000000) / std::pow(10, decimals);
        const double signedValue = random() % 2 == 0 ? decimal : -decimal;
        values.push_back(signedValue);
        // The next double towards zero may fall on the other side of such a point and must then
        // round the other way.
        values.push_back(std::nextafter(signedValue, 0.0));
    }
    // About 120,000 values are tried, so the first mismatch ends the test. The texts are compared
    // and not the numbers, which lets NaN match and tells 0.0 from -0.0.
    for (const double value : values)
        ASSERT_EQ(kestrix_internal::dat28Number(value), percentF(value)) << value;
}

TEST_F(Dat28Stream, WritesTheLinesOfAQuerySectionInTheirOrder) {
    converter({});
    const auto file = open({.queries = {{.peaks = {}},
                                        {.title = "t",
                                         .spectrumIndex = -4,
                                         .peaks = {{100, 20}, {300, 40}, {500, 60}},
                                         .details = {{"Ions1_charge", "0,2"},
                                                     {"Ions2", "b-1:2"},
                                                     {"IT_MODS", "Phospho%0A%28ST%29"},
                                                     {"PepTol", "2,Da"},
                                                     {"scans[3]", "1003"},
                                                     {"Seq1", "s1"},
                                                     {"Tag1", "t:x"},
                                                     {"Comp2", "c2"}}}}},
                           {.edits = {{"query1", "index"}, {"query1", "charge"}}});
    zv_dat28generator generator;
    generator.reset("\n", "b");
    // A query without peaks still gets its ranges, as 0.0, and an empty Ions1 line. The charge
    // line also stays, with no value.
    EXPECT_THAT(generator.getQuerySectionLines(zv_inputquery(*file, 1)),
                ElementsAre("--b\n", "Content-Type: application/x-Vorlex; name=\"query1\"\n", "\n",
                            "title=Spectrum%201\n", "charge=\n", "mass_min=0.0\n", "mass_max=0.0\n",
                            "int_min=0.0\n", "int_max=0.0\n", "num_vals=0\n", "num_used1=0\n",
                            "Ions1=\n"));
    // The lines follow the format's own order, not that of the details above: scans comes before
    // charge, and PepTol is last. Ranges come from the peaks, here 100 to 500 and 20 to 60. Some
    // values are adapted: 0,2 is filled up to 0,2,0 for three peaks, 2,Da becomes 2.0,Da, and
    // %28ST%29 is decoded while %0A stays. A negative index such as -4 gives no index line.
    EXPECT_THAT(generator.getQuerySectionLines(zv_inputquery(*file, 2)),
                ElementsAre("--b\n", "Content-Type: application/x-Vorlex; name=\"query2\"\n", "\n",
                            "title=t\n", "scans[3]=1003\n", "charge=2+\n",
                            "IT_MODS=Phospho%0A(ST)\n", "mass_min=100.0\n", "mass_max=500.0\n",
                            "int_min=20.0\n", "int_max=60.0\n", "num_vals=3\n", "num_used1=0\n",
                            "Ions1=100.000000:20,300.000000:40,500.000000:60\n",
                            "Ions1_charge=0,2,0\n", "Ions2=b-1:2\n", "Seq1=s1\n", "Tag1=t:x\n",
                            "Comp2=c2\n", "PepTol=2.0,Da\n"));
    // Without the peaks, Ions1 and Ions2 stay as empty entries, but the line of peak charges goes,
    // as it has no peaks left to belong to.
    generator.includeQuerySectionIonsLines(false);
    const auto lines = generator.getQuerySectionLines(zv_inputquery(*file, 2));
    EXPECT_THAT(lines, testing::Contains("Ions1=\n"));
    EXPECT_THAT(lines, testing::Contains("Ions2=\n"));
    EXPECT_THAT(lines, Not(testing::Contains("Ions1_charge=0,2,0\n")));
}

} // namespace
} // namespace kestrix_test
