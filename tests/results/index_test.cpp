/*
 * Checks the index kept beside a results file: how keys are coded in it, when it is built or done
 * without, and how values, offsets and stored runs are found through it. Many tests write results
 * text with the fixture, open it with the cache flag and compare the answers with the text. Others
 * first write an index by hand through zv_cdb, in the order open, prepareToCreate, add offsets or
 * values, finishCreate, and then open the results file over it. A third kind truncates the index
 * or changes the results file under an open reader and expects an error to be recorded. The last
 * test needs no index and checks the file as held in memory.
 */
#include "kestrix/summary/peptide_summary.hpp"
#include "platform/little_endian.hpp"
#include "results/text/memory_store.hpp"
#include "results/text/offset_index.hpp"
#include "results/text/text_results_access.hpp"
#include "results_fixture.hpp"
#include "support/full_disk.hpp"
#include "support/system_calls.hpp"

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace kestrix_test {
namespace {

using namespace std::string_literals;
using kestrix_internal::zv_cdb;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using zentavo::zv_errs;
using Status = zentavo::zv_peptidesummary;

/// A stored run of a query's lines: its query (32 bits), its beginning and its end in the
/// section's body (64 bits each), little endian.
std::string storedRun(std::int32_t query, std::int64_t from, std::int64_t to) {
    // A run takes 4 + 8 + 8 = 20 bytes with nothing before or after it, so a record of several
    // runs is made by joining strings. Both positions count from the beginning of the section, not
    // of the file: the second of two eight-byte lines is 8 to 16.
    std::string bytes;
    kestrix_internal::appendLittleEndian(bytes, query);
    kestrix_internal::appendLittleEndian(bytes, from);
    kestrix_internal::appendLittleEndian(bytes, to);
    return bytes;
}

// The tests derived from this fixture share its cache directory, so an index written by hand there
// is the one that a later opening of the same path finds.
class Index : public ResultsTest {
protected:
    // Tests pass this to openPath and to zv_cdb alike, so that the hand-written index and its
    // reader agree on the flags. A test that must go without an index passes other flags itself.
    unsigned int flags() const override { return Dat::RESFILE_USE_CACHE; }

    /// Writes the index of the results file at `path` as another program might: the peptides
    /// section from `begin` to `end`, and `runs` as its stored runs.
    void writePeptideRuns(const std::string& path, std::int64_t begin, std::int64_t end,
                          const std::string& runs) {
        // The key "=1" holds where a section begins and "=2" where it ends, both as positions in
        // the whole file, while the runs count from "=1". A failed ASSERT leaves only this helper
        // and not the test that called it.
        zv_cdb index(flags(), cache, path, nullptr);
        index.createDirectoryAndOpenIndexFile();
        ASSERT_TRUE(index.prepareToCreate());
        index.addOffset(Dat::SEC_PEPTIDES, 0, "=1", begin);
        index.addOffset(Dat::SEC_PEPTIDES, 0, "=2", end);
        ASSERT_TRUE(index.saveValueForKey(zv_cdb::runsKey(Dat::SEC_PEPTIDES), runs));
        index.finishCreate();
    }

    /// Writes a results file of three queries of one line each, whose index has query 2's run
    /// ending far beyond the peptides section, and gives its path.
    std::string writeThreeQueriesWithARunOutsideTheSection() {
        // Each line is eight bytes with its line feed, so the sound runs are 0 to 8 and 16 to 24.
        // Query 2 begins rightly at 8 but is said to end at 9000, in a body of 24 bytes.
        const std::string text = mimeText({{"peptides", "q1_p1=a\nq2_p1=b\nq3_p1=c\n"}});
        const std::string path = write(text);
        // The end is searched for from the last line onwards, so that the boundary found is the
        // one that closes the peptides and not one before them.
        writePeptideRuns(path, static_cast<std::int64_t>(text.find("q1_p1")),
                         static_cast<std::int64_t>(text.find("--edge", text.find("q3_p1"))),
                         storedRun(1, 0, 8) + storedRun(2, 8, 9000) + storedRun(3, 16, 24));
        return path;
    }
};

// A coded key is a section character, a short code for a known stem, the number as big-endian
// bytes without leading zeros, and a short code for a known tail. Thus qmatch1000 in section 3
// gives "3=7" and the bytes 3 and 0xe8, as 3 * 256 + 232 = 1000. These forms must not change, or
// indexes already on disk would no longer be found.
TEST_F(Index, KeysAreCodedAsInExistingIndexes) {
    const zv_cdb index(0, cache, write(mimeText({})), nullptr);
    // Query 0 gives no bytes at all, so q0_p0 ends at the dot. Query 256 gives the bytes 1 and 0,
    // and that literal needs its s suffix because the zero would otherwise end the string early.
    // In section 7 the query comes from the argument: 300 is 0x012c, hence "q" with the bytes 1
    // and 0x2c. The qmass stem is shortened even where no number follows, which turns qmassive
    // into "=4ive".
    const struct {
        int section;
        int query;
        const char* key;
        std::string coded;
    } cases[] = {
        {5, 0, "q12_p3_terms", "5=3\x0c.\x03=k"},
        {5, 0, "Q2_P10", "5=3\x02.\x0a"},
        {5, 0, "q0_p0", "5=3."},
        {5, 0, "q256_p1_db", "5=3\x01\x00.\x01_db"s},
        {7, 300, "Ions1", "q\x01\x2c=g"},
        {3, 0, "qmatch1000", "3=7\x03\xe8"},
        {3, 0, "qexp", "3qexp"},
        {3, 0, "qmassive", "3=4ive"},
        {3, 0, "H1_text", "3h1_text"},
        {12, 0, "=1", "C=1"},
        {6, 0, "\"Ab\"", "6\"Ab\""},
        // Numbers past 32 bits saturate; tails are found whatever their case, but in accessions.
        {5, 0, "q99999999999_p1", "5=3\xff\xff\xff\xff.\x01"},
        {5, 0, "q18446744073709551616_p1", "5=3\xff\xff\xff\xff.\x01"},
        {5, 0, "q0000000000000000000000012_p1", "5=3\x0c.\x01"},
        {3, 0, "QMATCH12", "3=7\x0c"},
        {7, 1, "Mass_Min", "q\x01=a"},
        {5, 0, "Q1_P1_TERMS", "5=3\x01.\x01=k"},
        {6, 0, "q1_P1", "6q1_P1"},
        {6, 0, "q1_p1_TERMS", "6=3\x01.\x01_TERMS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.makeIndexKey(Dat::section(c.section), c.query, c.key), c.coded) << c.key;

    // A section number that has no code yields the bare key in lower case, without a section
    // character, and records an error instead of failing.
    EXPECT_EQ(index.makeIndexKey(Dat::section(35), 0, "Key"), "key");
    EXPECT_THAT(index.getLastErrorString(),
                testing::EndsWith("Section number:35 too large. Key requested: Key"));
}

// Different keys may share one coded form, so finding a coded key does not prove that the line is
// the one asked for. The key on the line itself has to be compared too.
TEST_F(Index, KeysWithOneCodedFormAreToldApart) {
    // 357 is the byte 1 followed by the letter e.
    Search search{.queries = std::vector<Query>(357)};
    // Query 357 is 0x0165, and 0x65 is the letter e. Tag1 of query 357 and Etag1 of query 1
    // therefore both code to q, the byte 1 and "etag1". With only Etag1 in the file, asking for
    // the other must give nothing rather than "first".
    search.queries.front().details = {{"Etag1", "first"}};
    EXPECT_EQ(open(search)->getQuerySectionValueStr(357, "Tag1"), "");
    // Now both lines exist, and each query must get its own value although the two share one coded
    // key.
    search.queries.back().details = {{"Tag1", "last"}};
    const auto file = open(search);
    EXPECT_EQ(file->getQuerySectionValueStr(1, "Etag1"), "first");
    EXPECT_EQ(file->getQuerySectionValueStr(357, "Tag1"), "last");
}

// Where a key is repeated the first line wins, so qmass1 is "a" and not "late", and qmass4 is "g0"
// out of twenty.
TEST_F(Index, FindsTheFirstLineOfASummaryKeyHoweverTheQueriesAreMixed) {
    std::string summary = "qmass1=a\nnum_hits=0\nQEXP1=b\nqmass2=c\nqmass1=late\nqmatch1=d\n";
    // The long value puts much text between the lines of query 3, so that its qmass line does not
    // closely follow its qexp line.
    summary += "qexp3=" + std::string(2000, 'e') + "\nqmass3=f\n";
    for (int i = 0; i < 20; ++i)
        summary += "qmass4=g" + std::to_string(i) + "\nqmass5=h\n";
    const auto file = openPath(write(mimeText({{"summary", summary}})), flags());
    // Letter case is ignored, but a leading zero is not: qmass01 has the number of qmass1 and must
    // still find nothing. For qexp2 the query has lines, only not this one, while qmass6 belongs
    // to a query with no lines at all.
    const std::pair<const char*, const char*> cases[] = {
        {"qmass1", "a"},  {"qexp1", "b"},    {"QMass2", "c"}, {"qmatch1", "d"}, {"qmass3", "f"},
        {"qmass4", "g0"}, {"num_hits", "0"}, {"qexp2", ""},   {"qmass01", ""},  {"qmass6", ""}};
    for (const auto& [key, value] : cases)
        EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, key), value) << key;
}

TEST_F(Index, SummaryValuesAreRightInAnyOrderOfQueriesAndReadAheadSpansManyReads) {
    // Some 400 kB of summary lines, so that a pass in order reads ahead many times, up to its
    // largest read; query 7 has a second run of lines elsewhere in the section.
    constexpr int kQueries = 5000;
    // This line comes before the query's regular one, so the later qmass7=21 must stay hidden
    // behind it.
    std::string summary = "qmass7=early\n";
    // The length of the qexp lines changes with the query, from 0 to 96 letters before the number.
    // A read that begins at a wrong place then gives a wrong value instead of a similar one.
    for (int query = 1; query <= kQueries; ++query) {
        const std::string q = std::to_string(query);
        summary += "qmass" + q + "=" + std::to_string(query * 3) + "\nqexp" + q + "=" +
                   std::string(static_cast<std::size_t>(query % 97), 'x') + q + "\n";
    }
    summary += "qmatch7=late\n";
    const auto file = openPath(write(mimeText({{"summary", summary}})), flags());
    const auto expectQuery = [&](int query) {
        const std::string q = std::to_string(query);
        const std::string mass = query == 7 ? "early" : std::to_string(query * 3);
        EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, ("qmass" + q).c_str()), mass) << query;
        EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, ("qexp" + q).c_str()),
                  std::string(static_cast<std::size_t>(query % 97), 'x') + q)
            << query;
    };
    // The first pass goes in file order, which is the case that reading ahead serves.
    for (int query = 1; query <= kQueries; ++query)
        expectQuery(query);
    // Going backwards by seven asks for text that lies before what was read last.
    for (int query = kQueries; query >= 1; query -= 7)
        expectQuery(query);
    // Forward steps of 1 to 13 queries, as in 1, 3, 7, 15, leave gaps of changing size between the
    // lines asked for.
    for (int query = 1; query <= kQueries; query += 1 + query % 13)
        expectQuery(query);
    // The second run of query 7 stands behind all the others, and a query past the last one must
    // give an empty value without making the file invalid.
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, "qmatch7"), "late");
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, "qmass5001"), "");
    EXPECT_TRUE(file->isValid());
}

TEST_F(Index, SummaryValuesStayApartAcrossFilesSectionsAndThreadsReadingInTurn) {
    // Six files and sections asked for in turn, more than a thread reads ahead of at once, and
    // the same walk on several threads together.
    constexpr int kQueries = 3000;
    constexpr int kFiles = 3;
    // The value names its own origin: "0t17" is file 0, summary, query 17, and "0d17" is the decoy
    // summary of the same file. A value taken from another file, section or query can therefore
    // not pass as the right one.
    const auto valueOf = [](int file, Dat::section section, int query) {
        return std::to_string(file) + (section == Dat::SEC_SUMMARY ? "t" : "d") +
               std::to_string(query);
    };
    std::vector<std::unique_ptr<Dat>> files;
    for (int file = 0; file < kFiles; ++file) {
        Parts parts;
        for (const auto& [name, section] : {std::pair{"summary", Dat::SEC_SUMMARY},
                                            std::pair{"decoy_summary", Dat::SEC_DECOYSUMMARY}}) {
            std::string body;
            for (int query = 1; query <= kQueries; ++query)
                body += "qmass" + std::to_string(query) + "=" + valueOf(file, section, query) +
                        "\nqexp" + std::to_string(query) + "=0\n";
            parts.emplace_back(name, body);
        }
        files.push_back(openPath(write(mimeText(parts)), flags()));
    }
    // The query is the outermost loop, so that consecutive lookups change section or file each
    // time. With three files, six places in turn are read before the first one is asked for its
    // next query. Mistakes are counted and returned, which leaves the expectations to the main
    // thread.
    const auto walk = [&](int numFiles) {
        int wrong = 0;
        for (int query = 1; query <= kQueries; ++query) {
            const std::string key = "qmass" + std::to_string(query);
            for (int file = 0; file < numFiles; ++file) {
                for (const Dat::section section : {Dat::SEC_SUMMARY, Dat::SEC_DECOYSUMMARY}) {
                    if (files[file]->getSectionValueStr(section, key.c_str()) !=
                        valueOf(file, section, query))
                        ++wrong;
                }
            }
        }
        return wrong;
    };
    EXPECT_EQ(walk(kFiles), 0);
    // Two files make four places in turn, a smaller round than the six before.
    EXPECT_EQ(walk(2), 0);
    // Starting at -1 makes a thread that never stored its count fail the check for zeros.
    std::vector<int> wrong(4, -1);
    {
        // Leaving this block joins the threads, so that the counts are complete before they are
        // compared. Each thread writes only its own element, while all of them read the same open
        // files.
        std::vector<std::jthread> threads;
        for (int& count : wrong)
            threads.emplace_back([&] { count = walk(kFiles); });
    }
    EXPECT_THAT(wrong, testing::Each(0));
    for (const auto& file : files)
        EXPECT_TRUE(file->isValid());
}

TEST_F(Index, SummaryValuesReadAheadAreNotGivenOnceTheFileHasChangedInPlace) {
    std::string summary;
    for (int query = 1; query <= 2000; ++query)
        summary += "qmass" + std::to_string(query) + "=" + std::to_string(query) + "\n";
    const std::string path = write(mimeText({{"summary", summary}}));
    const auto file = openPath(path, flags());
    // Reading the first ten in order gives the reader cause to hold lines beyond them, such as
    // that of query 11.
    for (int query = 1; query <= 10; ++query)
        ASSERT_EQ(
            file->getSectionValueStr(Dat::SEC_SUMMARY, ("qmass" + std::to_string(query)).c_str()),
            std::to_string(query));
    const auto modified = std::filesystem::last_write_time(path);
    // Opening for both input and output keeps the contents, so one byte is overwritten and the
    // size stays the same. Only the time of modification can then show the change.
    std::fstream(path, std::ios::in | std::ios::out).write("X", 1);
    // The clock of the file system may not have moved on since the file was written.
    std::filesystem::last_write_time(path, modified + std::chrono::seconds(10));
    // Asks for the files to be looked at now, so that the test need not depend on when the next
    // look would come.
    kestrix_internal::TextResultsAccess::lookAtFilesNow(*file);
    // The line of query 11 was itself not touched, yet its value is withheld, because the offsets
    // in the index belong to the file as it was.
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, "qmass11"), "");
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_READINGFILE);
}

TEST_F(Index, IsBuiltOnceAndAgainWhenTheFileChanges) {
    const std::string path = write(mimeText({{"parameters", "COM=old\n"}}));
    zentavo::zv_vorlexoptions options;
    options.setCacheDirectory(cache.c_str());
    options.setResfileCache("report.pl");
    std::string name;
    unsigned int status = 0;
    // The options name report.pl as the program that uses a cache. Another program is told that
    // the cache is disabled for it, and report.pl that the index is missing but can be made.
    EXPECT_FALSE(Dat::willCreateCache(path.c_str(), options, "other.pl", name, status));
    EXPECT_EQ(status, Status::RESFILE_CACHE_DISABLED_IN_OPTIONS);
    EXPECT_TRUE(Dat::willCreateCache(path.c_str(), options, "report.pl", name, status));
    EXPECT_EQ(status, Status::RESFILE_CACHE_FILE_NOT_PRESENT | Status::RESFILE_CACHE_CAN_CREATE);
    EXPECT_FALSE(Dat::willCreateCache(path.c_str(), 0, cache.c_str(), nullptr));
    // Opening without the flag must leave the disk alone, so not even the cache directory may
    // appear.
    openPath(path, Dat::RESFILE_NOFLAG);
    EXPECT_FALSE(std::filesystem::exists(cache));

    const auto file = openPath(path, flags());
    // The name foretold before the index existed must be the one that was then used. With false,
    // getCacheDirectory gives the directory as it was set, and otherwise the one that holds the
    // index file.
    EXPECT_EQ(name, file->getCacheFileName());
    EXPECT_EQ(name, file->getCacheDirectory() + "/F000001.dat.cdb");
    EXPECT_EQ(file->getCacheDirectory(false), cache);
    EXPECT_FALSE(Dat::willCreateCache(path.c_str(), options, nullptr, name, status));
    EXPECT_EQ(status, Status::RESFILE_CACHE_VALID);

    // The new text puts another line before COM, so an offset kept from the old index would lead
    // to the wrong line. The index has to be found outdated and built again.
    writeFile(path, mimeText({{"parameters", "TOL=1\nCOM=new\n"}}));
    EXPECT_TRUE(Dat::willCreateCache(path.c_str(), flags(), cache.c_str(), name));
    EXPECT_EQ(openPath(path, flags())->params().getCOM(), "new");
}

TEST_F(Index, OneThatIsBeingBuiltElsewhereIsDoneWithout) {
    const std::string path = write(mimeText({{"parameters", "COM=title\n"}}));
    // This builder has begun and lives until the end of the test without finishing, so the index
    // counts as under construction during all that follows.
    zv_cdb builder(flags(), cache, path, nullptr);
    builder.createDirectoryAndOpenIndexFile();
    ASSERT_TRUE(builder.prepareToCreate());

    const auto file = openPath(path, flags());
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_CDB_BEING_CREATED);
    EXPECT_EQ(file->params().getCOM(), "title");
    // While another builder is at work, an opening would not create the index, and the forecast
    // has to say so.
    EXPECT_FALSE(Dat::willCreateCache(path.c_str(), flags(), cache.c_str(), nullptr));
}

TEST_F(Index, AFullDiskLeavesNoneBehindAndTheFileIsReadIntoMemory) {
    // The small one fails as it is finished, the large one on the way.
    for (const int queries : {20, 20'000}) {
        // The results file is written before the disk is made full, since only the index is meant
        // to fail.
        const std::string path = write(textResults({.queries = std::vector<Query>(queries)}));
        const FullDisk disk(4096);
        const auto file = openPath(path, flags());
        // The write error is the first one recorded, but it does not make the file invalid: query
        // 20, present in both sizes, can still be read. No unfinished index may stay, as a later
        // opening could come upon it.
        EXPECT_EQ(file->getErrorNumber(1), zv_errs::ERR_WRITE_CDB_FILE);
        EXPECT_TRUE(file->isValid());
        EXPECT_EQ(file->getInputQuery(20).getStringTitle(true), "Spectrum 20");
        EXPECT_FALSE(std::filesystem::exists(file->getCacheFileName()));
    }
}

TEST_F(Index, OneFromAnotherProgramServesTheMatchLinesToo) {
    const std::string text = mimeText({{"peptides", "q1_p1=a\nq2_p1=b\nq1_p2=c\n"}});
    const std::string path = write(text);
    zv_cdb index(flags(), cache, path, nullptr);
    index.createDirectoryAndOpenIndexFile();
    ASSERT_TRUE(index.prepareToCreate());
    // Only the bounds of the peptides section are stored, with no runs and no other section. The
    // reader therefore has to find the two separate lines of query 1 itself, and a header that the
    // index does not mention counts as absent.
    index.addOffset(Dat::SEC_PEPTIDES, 0, "=1", text.find("q1_p1"));
    index.addOffset(Dat::SEC_PEPTIDES, 0, "=2", text.find("--edge", text.find("q1_p2")));
    index.finishCreate();

    const auto file = openPath(path, flags());
    EXPECT_FALSE(file->doesSectionExist(Dat::SEC_HEADER));
    kestrix_internal::KeyLines lines;
    kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, 1, lines);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.find("p2"), "c");
}

TEST_F(Index, StoredRunsOfAQueryOutOfFileOrderAreFoundAgainFromTheFile) {
    // The lines of query 1 stand in two runs, with a line of query 2 between them.
    const std::string body = "q1_p1=a\nq2_p1=b\nq1_p2=c\n";
    const std::string text = mimeText({{"peptides", body}});
    const std::string path = write(text);
    // Query 1's runs are given last first.
    writePeptideRuns(path, static_cast<std::int64_t>(text.find("q1_p1")),
                     static_cast<std::int64_t>(text.find("--edge", text.find("q1_p2"))),
                     storedRun(1, 16, 24) + storedRun(1, 0, 8) + storedRun(2, 8, 16));

    const auto file = openPath(path, flags());
    kestrix_internal::KeyLines lines;
    kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, 1, lines);
    ASSERT_EQ(lines.size(), 2u);
    // The lines are handed out in file order although the runs were stored the other way round.
    // Their keys come without the query, as p1 and not q1_p1.
    EXPECT_EQ(lines[0].key, "p1");
    EXPECT_EQ(lines.find("p1"), "a");
    EXPECT_EQ(lines.find("p2"), "c");
}

TEST_F(Index, AStoredRunOutsideItsSectionIsFoundAgainFromTheFileWhileSoundOnesAreUsed) {
    // The stored runs as a whole are refused for the run beyond the section.
    const auto file = openPath(writeThreeQueriesWithARunOutsideTheSection(), flags());
    // Query 2 comes last, so that its neighbours are answered before the bad run is asked for
    // itself. All three must get the one line they have in the file.
    const struct {
        int query;
        std::string_view value;
    } cases[] = {{1, "a"}, {3, "c"}, {2, "b"}};
    for (const auto& c : cases) {
        kestrix_internal::KeyLines lines;
        kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, c.query,
                                                            lines);
        ASSERT_EQ(lines.size(), 1u) << c.query;
        EXPECT_EQ(lines.find("p1"), c.value) << c.query;
    }
}

TEST_F(Index, StoredRunsCutShortUnderTheirReaderAreFoundAgainFromTheFileAndReported) {
    // The run beyond the section makes each query's run be read with those beside it.
    const auto file = openPath(writeThreeQueriesWithARunOutsideTheSection(), flags());
    const auto valueOf = [&](int query) {
        kestrix_internal::KeyLines lines;
        kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, query, lines);
        return std::string(lines.find("p1"));
    };
    // A first answer without errors shows that the index was in use before it is cut.
    ASSERT_EQ(valueOf(1), "a");
    ASSERT_THAT(errorTexts(*file), IsEmpty());

    // Cutting the index to nothing while the file is open leaves the reader with a run it can no
    // longer fetch. The value must still come from the results file, and the error must be
    // recorded.
    ASSERT_EQ(truncate(file->getCacheFileName().c_str(), 0), 0);
    EXPECT_EQ(valueOf(3), "c");
    EXPECT_THAT(errorTexts(*file), Contains(HasSubstr("is corrupt")));
}

TEST_F(Index, AllStoredRunsCutShortAsTheyAreLookedUpAreFoundAgainFromTheFileAndReported) {
    // Query 1 has two runs, so that all the runs of the section are read; and they are too many to
    // be read with their record's key.
    std::string body = "q1_p1=a\nq2_p1=b\nq1_p2=c\n";
    // These runs end before the line feed, so the first is 0 to 7 rather than 0 to 8.
    std::string runs = storedRun(1, 0, 7) + storedRun(1, 16, 23) + storedRun(2, 8, 15);
    // Ten more queries bring the record to 13 runs of 20 bytes, 260 bytes in all. Each begin is
    // taken before the line is added and each end leaves out its line feed.
    for (int query = 3; query <= 12; ++query) {
        const auto begin = static_cast<std::int64_t>(body.size());
        body += "q" + std::to_string(query) + "_p1=x\n";
        runs += storedRun(query, begin, static_cast<std::int64_t>(body.size()) - 1);
    }
    const std::string text = mimeText({{"peptides", body}});
    const std::string path = write(text);
    const auto begin = static_cast<std::int64_t>(text.find("q1_p1"));
    writePeptideRuns(path, begin, begin + static_cast<std::int64_t>(body.size()), runs);
    const auto file = openPath(path, flags());
    ASSERT_THAT(errorTexts(*file), IsEmpty());

    // The second lookup of the runs, which reads all of them, finds the index cut to nothing.
    const std::string index = file->getCacheFileName();
    // The key's place in the index bytes serves to recognise the read at which the cut is to
    // happen.
    const std::size_t key = readFile(index).find(zv_cdb::runsKey(Dat::SEC_PEPTIDES));
    ASSERT_NE(key, std::string::npos);
    const CutShortOnRead cut(index, static_cast<std::int64_t>(key), 0, 2);
    kestrix_internal::KeyLines lines;
    kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, 1, lines);
    // Proves that the cut took place during the lookup, so that the lines below were found in
    // spite of it.
    EXPECT_TRUE(cut.hasCut());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.find("p1"), "a");
    EXPECT_EQ(lines.find("p2"), "c");
    EXPECT_THAT(errorTexts(*file), Contains(HasSubstr("is corrupt")));
}

TEST_F(Index, OffsetsCutShortUnderTheirReaderAreReportedAndThoseReadBeforeAreKept) {
    const std::string path = write(mimeText({}));
    {
        zv_cdb index(flags(), cache, path, nullptr);
        index.createDirectoryAndOpenIndexFile();
        ASSERT_TRUE(index.prepareToCreate());
        // One coded form for both keys, so that the second offset is only found by the walk.
        index.addOffset(Dat::SEC_SUMMARY, 0, "qmass1", 100);
        index.addOffset(Dat::SEC_SUMMARY, 0, "QMASS1", 200);
        index.addOffset(Dat::SEC_SUMMARY, 0, "qexp1", 300);
        index.finishCreate();
    }
    // The builder above is finished and destroyed first, as this second object reads the same
    // index from disk.
    zv_cdb index(flags(), cache, path, nullptr);
    index.openIndexFileForVerification();
    ASSERT_TRUE(index.isOpenForReading());
    EXPECT_EQ(index.getOffset(Dat::SEC_SUMMARY, 0, "qexp1"), 300);
    // Both offsets come back in the order they were added, including the one whose key was written
    // in capitals.
    EXPECT_THAT(index.getAllOffsets(Dat::SEC_SUMMARY, 0, "qmass1"), ElementsAre(100, 200));
    ASSERT_EQ(index.getLastError(), zv_errs::ERR_NO_ERROR);

    ASSERT_EQ(truncate(index.getIndexFileName().c_str(), 0), 0);
    // With the index cut to nothing, an offset that was just read as 300 becomes 0, and the error
    // names the index file.
    EXPECT_EQ(index.getOffset(Dat::SEC_SUMMARY, 0, "qexp1"), 0);
    EXPECT_EQ(index.getLastError(), zv_errs::ERR_INVALID_CDB_FILE);
    EXPECT_THAT(index.getLastErrorString(), HasSubstr(index.getIndexFileName() + ") is corrupt"));
    EXPECT_THAT(index.getAllOffsets(Dat::SEC_SUMMARY, 0, "qmass1"), IsEmpty());
    EXPECT_THAT(index.getLastErrorString(), HasSubstr("qmass1"));
}

TEST_F(Index, ValuesWhoseIndexIsCutShortUnderTheirReaderAreReported) {
    // Too long to be read whole, so that each value is looked up in the index.
    std::string parameters;
    for (int number = 1; number <= 5000; ++number)
        parameters += "KEY" + std::to_string(number) + "=value " + std::to_string(number) + "\n";
    const auto file = openPath(write(mimeText({{"parameters", parameters}})), flags());
    // This lookup succeeds through the index and shows that it is sound before the cut.
    ASSERT_EQ(file->getSectionValueStr(Dat::SEC_PARAMETERS, "KEY7"), "value 7");
    ASSERT_THAT(errorTexts(*file), IsEmpty());

    ASSERT_EQ(truncate(file->getCacheFileName().c_str(), 0), 0);
    // Unlike match lines, which are searched for again in the results file, a parameter whose
    // index entry cannot be read comes back empty, with the error recorded.
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_PARAMETERS, "KEY4000"), "");
    EXPECT_THAT(errorTexts(*file), Contains(HasSubstr("is corrupt")));
}

TEST_F(Index, AnOffsetLongerThanEightBytesIsReportedAndItsFirstEightAreUsed) {
    // Too long to be read whole, so that the count is looked up in the index.
    std::string header = "queries=3\n";
    for (int number = 1; number <= 5000; ++number)
        header += "key" + std::to_string(number) + "=value " + std::to_string(number) + "\n";
    const std::string text = mimeText({{"header", header}});
    const auto begin = static_cast<std::int64_t>(text.find(header));
    const auto end = static_cast<std::int64_t>(text.find("--edge", begin));
    // Each case stores one offset of the header with a ninth byte, and its first eight as given.
    const struct {
        // The count is the first line of the header, so the header and the count begin at the same
        // offset. One byte further on stands "ueries=3", which is not the line of that key, and
        // the count becomes -1.
        std::string_view key;
        std::int64_t offset;
        int queries;
    } cases[] = {
        {"queries", begin, 3},
        {"=1", begin, 3},
        // The count is read from its own line, wherever the header is said to begin.
        {"=1", std::int64_t{1} << 40, 3},
        // Eight bytes that lead to no line of the count: it reads as missing.
        {"queries", begin + 1, -1},
    };
    for (const auto& c : cases) {
        const std::string path = write(text);
        {
            zv_cdb index(flags(), cache, path, nullptr);
            index.createDirectoryAndOpenIndexFile();
            ASSERT_TRUE(index.prepareToCreate());
            // Only the entry named by the case gets the altered offset and a ninth byte. The other
            // two are stored as eight plain bytes, so that any report of a wrong length comes from
            // that one entry.
            const auto store = [&](std::string_view key, std::int64_t offset) {
                std::string bytes;
                kestrix_internal::appendLittleEndian(bytes, key == c.key ? c.offset : offset);
                if (key == c.key)
                    bytes += '\x01';
                ASSERT_TRUE(
                    index.saveValueForKey(index.makeIndexKey(Dat::SEC_HEADER, 0, key), bytes));
            };
            store("=1", begin);
            store("=2", end);
            store("queries", begin);
            index.finishCreate();
        }
        const auto file = openPath(path, flags());
        EXPECT_EQ(file->getNumQueries(), c.queries) << c.key << " " << c.offset;
        EXPECT_TRUE(file->isValid()) << c.key << " " << c.offset;
        // The length is reported in every case, even where the count is still read rightly, and
        // the file stays valid.
        EXPECT_THAT(errorTexts(*file), Contains(HasSubstr("Length of offset > 8 bytes")))
            << c.key << " " << c.offset;
    }
}

TEST_F(Index, StoredRunsServeEachQueryAloneAndAQueryWithoutLinesHasNone) {
    const std::string body = "q1_p1=a\nq3_p1=c\nq3_p2=d\n";
    const std::string text = mimeText({{"header", "queries=4\n"}, {"peptides", body}});
    const std::string path = write(text);
    {
        zv_cdb index(flags(), cache, path, nullptr);
        index.createDirectoryAndOpenIndexFile();
        ASSERT_TRUE(index.prepareToCreate());
        // Gives the position of a text in the whole file, as offsets need it. The second argument
        // starts the search later, so that the boundary found is the one after the given section.
        const auto at = [&](std::string_view what, std::size_t from = 0) {
            return static_cast<std::int64_t>(text.find(what, from));
        };
        index.addOffset(Dat::SEC_HEADER, 0, "=1", at("queries="));
        index.addOffset(Dat::SEC_HEADER, 0, "=2", at("--edge", at("queries=")));
        index.addOffset(Dat::SEC_HEADER, 0, "queries", at("queries="));
        index.addOffset(Dat::SEC_PEPTIDES, 0, "=1", at("q1_p1"));
        index.addOffset(Dat::SEC_PEPTIDES, 0, "=2", at("--edge", at("q3_p2")));
        // Query 1 has the run 0 to 7 and query 3 has 8 to 23, which covers two lines. Queries 2
        // and 4 have no run though the header counts them.
        ASSERT_TRUE(index.saveValueForKey(zv_cdb::runsKey(Dat::SEC_PEPTIDES),
                                          storedRun(1, 0, 7) + storedRun(3, 8, 23)));
        index.finishCreate();
    }

    const auto file = openPath(path, flags());
    ASSERT_EQ(file->getNumQueries(), 4);
    // Query 5 lies beyond the count of 4 and must give no lines, just as 2 and 4 do. The queries
    // are asked out of order, so that no answer can lean on the one before it.
    const struct {
        int query;
        std::vector<std::string_view> values;
    } cases[] = {{3, {"c", "d"}}, {2, {}}, {1, {"a"}}, {4, {}}, {5, {}}};
    for (const auto& c : cases) {
        kestrix_internal::KeyLines lines;
        kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, c.query,
                                                            lines);
        std::vector<std::string_view> values;
        for (std::size_t n = 0; n < lines.size(); ++n)
            values.push_back(lines[n].value);
        EXPECT_EQ(values, c.values) << c.query;
    }
}

TEST_F(Index, RepeatedAccessionsAreReportedAtEveryOpeningUnlessIgnored) {
    const std::string text = mimeText({{"decoy_proteins", "\"a\"=1\n\"a\"=2\n"}});
    const std::string path = write(text);
    // The first opening builds the index and the second finds it ready, and both must give the
    // same single report.
    for (int opening = 0; opening < 2; ++opening)
        EXPECT_THAT(errorTexts(*openPath(path, flags())),
                    ElementsAre("Possible duplicate accession string (\"a\")"));
    EXPECT_THAT(errorTexts(*openPath(write(text), flags() | Dat::RESFILE_CACHE_IGNORE_ACC_DUPES)),
                IsEmpty());
}

TEST_F(Index, NeedsADirectory) {
    const std::string path = write(mimeText({}));
    // A null directory is refused as such. In the second case the name given is that of the
    // results file, and no directory can be made where a regular file stands.
    EXPECT_EQ(Dat(path.c_str(), 0, "", flags(), nullptr).getLastError(),
              zv_errs::ERR_INVALID_CACHE_DIR);
    EXPECT_EQ(Dat(path.c_str(), 0, "", flags(), path.c_str()).getErrorNumber(1),
              zv_errs::ERR_FAIL_MK_CACHE_DIR);
}

TEST_F(Index, AFolderTooLongToNameIsReportedOnceWithItsReason) {
    const std::string path = write(mimeText({{"peptides", "q1_p1=a\n"}}));
    // A name of 300 letters is longer than the 255 bytes that common file systems allow for one
    // part of a path.
    const std::string pattern = cache + "/" + std::string(300, 'a');
    const Dat file(path.c_str(), 0, "", flags(), pattern.c_str());
    EXPECT_THAT(errorTexts(file), ElementsAre("Failed to create a cache directory " + pattern +
                                              ". Error " + std::to_string(ENAMETOOLONG)));
    // The count must match that of an opening without the cache flag.
    EXPECT_EQ(file.getNumQueries(), openPath(path, 0)->getNumQueries())
        << "the file is read without its index";
}

TEST_F(ResultsTest, WhatIsHeldInMemoryAddsUpToTheFile) {
    using namespace kestrix_internal;
    const std::string text = textResults({.queries = std::vector<Query>(2000)});
    // The owner is opened without an index and must outlive the source and the store, which use
    // its error handler and the owner itself.
    const auto owner = openPath(write(text), 0);
    SourceFile source(File::openForReading(owner->getFileName()), "", *owner->getErrorHandler());
    const auto home = std::filesystem::current_path();
    // The check writes check.txt into the current directory, so that directory is moved to the
    // test's folder for the call and put back afterwards. The current directory belongs to the
    // whole process, and later tests would otherwise run in the wrong place.
    std::filesystem::current_path(folder.path());
    testing::internal::CaptureStdout();
    MemoryStore::load(source, *owner)->debugCheckReadFileOK();
    // The number of chunks is left open, and only their total must equal the size of the text.
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::EndsWith(
                    " chunks giving total file size = " + std::to_string(text.size()) + "\n"));
    std::filesystem::current_path(home);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both large texts.
    EXPECT_TRUE(readFile(folder.path("check.txt")) == text);
}

} // namespace
} // namespace kestrix_test
