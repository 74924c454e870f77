/*
 * Turns results databases into the text form with a line-by-line converter and checks the text,
 * the threads used and the way a failure ends it. Each test writes a database into a temporary
 * directory, opens it, and calls getNextLine until it returns an empty string. The parameterized
 * test closes the loop by opening the text as a results file and comparing its answers with those
 * of the database. The others cover the helper thread's lifetime, lists written as one value, and
 * a row that cannot be read. An empty string ends a failed conversion as well as a finished one,
 * so the error state has to be looked at too.
 */
#include "kestrix/results/results_database.hpp"
#include "kestrix/results/vxq2dat28.hpp"
#include "sql/shared_connection.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/results_answers.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrix_test {
namespace {

using testing::IsEmpty;
using zentavo::zv_vorlexresfilebase;
using zentavo::zv_vxq2dat28;

// Entries are numbered from 1 up to and including getNumberOfErrors, so an owner without errors
// gives an empty vector.
std::vector<std::string> errorTexts(const zentavo::zv_errors& owner) {
    std::vector<std::string> texts;
    const zentavo::zv_errs& errors = *owner.getErrorHandler();
    for (int entry = 1; entry <= errors.getNumberOfErrors(); ++entry)
        texts.push_back(errors.getErrorString(entry));
    return texts;
}

/// One search of each kind, as a results database.
class Conversion : public testing::TestWithParam<std::string> {
protected:
    // The members are initialized before this body runs, so the search and the path are ready to
    // be written here.
    Conversion() {
        // Added behind the queries the kind already has, so that every kind is converted with at
        // least one query carrying its own settings, scan numbers, sequence and tag.
        search.queries.push_back({.intensity = 99.5,
                                  .retentionTime = 30.5,
                                  .peaks = {{100.5, 20}, {200.25, 30}},
                                  .details = {{"PepTol", "2.5,Da"},
                                              {"INTERNALS", "0,500"},
                                              {"INSTRUMENT", "ESI-TRAP"},
                                              {"RULES", "1,2,8"},
                                              {"ion_mobility", "0.75"},
                                              {"scans", "12"},
                                              {"rawscans", "3"},
                                              {"Seq1", "s1"},
                                              {"Tag1", "e:abc"}}});
        writeResultsDatabase(database, search, {.chunkSize = 200});
    }

    // Serves for both the database and the converted text; the caller gets the base type and owns
    // the file.
    std::unique_ptr<zv_vorlexresfilebase> open(const std::string& path) const {
        return zv_vorlexresfilebase::createResfile(path.c_str(), 0, "", 0,
                                                   directory.path("cache").c_str());
    }

    Search search = searchKind(GetParam());
    TemporaryDirectory directory;
    // Must stay declared after the directory, since members are initialized in order of
    // declaration and this path is taken from it.
    const std::string database = directory.path("F000001.vxq");
};

// The kind's name becomes the end of the test's name, so it must be unique and hold only
// characters that GoogleTest takes there.
INSTANTIATE_TEST_SUITE_P(, Conversion, testing::ValuesIn(searchKindNames()),
                         [](const auto& kind) { return kind.param; });

TEST_P(Conversion, GivesATextResultsFileThatAnswersAsTheDatabaseDoes) {
    const auto fromDatabase = open(database);
    // A cast to a reference throws std::bad_cast if the file was opened as another type, which
    // fails the test rather than going on with a null pointer.
    auto& resultsDatabase = dynamic_cast<zentavo::zv_vorlexresfile_vxq&>(*fromDatabase);
    zv_vxq2dat28 converter(resultsDatabase);
    ASSERT_TRUE(converter.isConversionSupported());
    std::string converted;
    // Lines keep their newline, so a blank line of the text is "\n" and does not end the loop.
    for (std::string line; !(line = converter.getNextLine()).empty();)
        converted += line;
    // Checked before the text is used, because a conversion cut off by an error leaves the loop
    // just as a complete one does.
    EXPECT_THAT(errorTexts(converter), IsEmpty());
    const std::string path = directory.path("F000002.dat");
    writeFile(path, converted);
    const auto again = open(path);
    EXPECT_THAT(errorTexts(*again), IsEmpty());
    EXPECT_EQ(resultsFileAnswerText(*again), resultsFileAnswerText(*fromDatabase));
}

/// The threads of this process.
std::ptrdiff_t threadCount() {
    // Linux lists one entry per thread there, the calling one included, so a process with a single
    // thread gives 1.
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

// Reads from the converter's present position, not from the start: lines already taken are missing
// unless rewind was called.
std::string allLines(zv_vxq2dat28& converter) {
    std::string text;
    for (std::string line; !(line = converter.getNextLine()).empty();)
        text += line;
    return text;
}

/// Keeps the process from starting a thread: the stack of a new one is made larger than any that
/// the C library keeps from threads that ended, and the process may map less than that more.
bool forbidNewThreads() {
    // 64 MiB, compared with the 32 MiB of room left below: with 100 MiB mapped the limit is 132
    // MiB, while a new thread's stack would need 164.
    constexpr std::size_t kStackSize = std::size_t{64} << 20;
    pthread_attr_t defaults;
    if (pthread_attr_init(&defaults) != 0 ||
        pthread_attr_setstacksize(&defaults, kStackSize) != 0 ||
        pthread_setattr_default_np(&defaults) != 0)
        return false;
    std::size_t pages = 0;
    // The first number in statm is the total size of the address space in pages, the same quantity
    // that RLIMIT_AS bounds.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const std::size_t mapped = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + kStackSize / 2, mapped + kStackSize / 2};
    // A size that could not be read stays 0 and is reported as failure, before any limit is set
    // from it.
    return pages > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(ConversionThread, EndsBeforeTheConverterDoesAndIsNotNeeded) {
    TemporaryDirectory directory;
    const std::string database = directory.path("F000001.vxq");
    writeResultsDatabase(database, searchKind(searchKindNames().front()), {.chunkSize = 200});
    const auto open = [&] {
        return std::make_unique<zentavo::zv_vorlexresfile_vxq>(database.c_str(), 0, "", 0,
                                                               directory.path("cache").c_str());
    };
    const auto resultsDatabase = open();
    // The thread sanitizer starts a thread of its own with the process's second one: a thread
    // started and ended first leaves only the converter's to count.
    std::thread([] {}).join();
    // Taken once the database is open, so that whatever threads opening left behind are not put
    // down to the converter.
    const std::ptrdiff_t before = threadCount();
    std::string expected;
    {
        zv_vxq2dat28 converter(*resultsDatabase);
        expected = converter.getNextLine();
        // Asking for the first line has started one thread; rewind below must end it, and reading
        // again starts another, which the destructor must end.
        EXPECT_EQ(threadCount(), before + 1);
        // The first line was already taken, so the rest is appended to make up the whole text.
        expected += allLines(converter);
        converter.rewind();
        EXPECT_EQ(threadCount(), before);
        EXPECT_EQ(allLines(converter), expected);
        EXPECT_EQ(threadCount(), before + 1);
    }
    EXPECT_EQ(threadCount(), before);
    ASSERT_FALSE(expected.empty());

    // A sanitizer maps more than any limit could allow.
    if (kMemoryIsSanitized)
        return;
    // The limit cannot be lifted again for the rest of the tests, so it is set in a child process,
    // which begins with only the thread that called fork.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens its own file, as an SQLite connection must not be carried across a fork.
        const auto own = open();
        // Comes after opening, which may map memory freely, and before the first line is asked
        // for, when the converter would start its thread.
        const bool forbidden = forbidNewThreads();
        zv_vxq2dat28 converter(*own);
        // Worked out before the exit status is chosen, so the thread count there is taken after
        // the conversion. The child leaves through _exit, which skips the destructors of objects
        // copied from the parent.
        const bool same = allLines(converter) == expected && converter.isValid();
        ::_exit(!forbidden ? 2 : threadCount() != 1 ? 3 : same ? 0 : 4);
    }
    // Does not read as a normal exit. Should fork fail, child and waitpid's result are both -1 and
    // compare equal, but WIFEXITED still fails the test.
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit, 3: a thread, 4: other lines";
}

TEST(ConversionOfLists, AListStoredWithoutIndexesIsWrittenAsTheOneValueItWas) {
    TemporaryDirectory directory;
    const std::string database = directory.path("F000001.vxq");
    Search search;
    // The empty middle element of "5.5,,6.5" would be lost if the list were split and joined
    // without its gaps.
    search.queries.push_back(
        {.details = {{"scans", "1001,1002"}, {"rtinseconds", "5.5,,6.5"}, {"rawscans", "7"}}});
    writeResultsDatabase(database, search);
    zentavo::zv_vorlexresfile_vxq resultsDatabase(database.c_str(), 0, "", 0,
                                                  directory.path("cache").c_str());
    zv_vxq2dat28 converter(resultsDatabase);
    std::vector<std::string> listLines;
    for (std::string line; !(line = converter.getNextLine()).empty();) {
        if (line.starts_with("scans") || line.starts_with("rtinseconds") ||
            line.starts_with("rawscans"))
            listLines.push_back(line);
    }
    // The order is checked too: rawscans comes before rtinseconds, though the query above gives
    // them the other way round.
    EXPECT_THAT(listLines, testing::ElementsAre("scans=1001,1002\n", "rawscans=7\n",
                                                "rtinseconds=5.5,,6.5\n"));
}

TEST(ConversionOfQueries, AFailureWhileTheRowsOfAQueryAreReadEndsTheTextAndStopsTheFile) {
    TemporaryDirectory directory;
    const std::string database = directory.path("F000001.vxq");
    Search search;
    search.queries.resize(3);
    // From the second query on, reading the title fails; only a read of the row can find out.
    constexpr const char* kColumns =
        "query_id, source_index, pep_tol, pep_tol_units, instrument, rules, internals_min_mass,"
        " internals_max_mass, charge, rt_in_seconds, rt_indices, scans, scans_indices, raw_scans,"
        " raw_scans_indices, mass_min, mass_max, int_min, int_max, num_vals, ions1, ions1_charge,"
        " ions2, ions2_charge, ions3, ions3_charge, ion_mobility, raw_file, locus, it_mods";
    // The table is rebuilt with title as a virtual column, computed at each read and left out of
    // the copied columns because SQLite refuses inserts into it. The schema text is then edited so
    // that 'u' becomes an abs() call. For query 2 its argument is 2 - 9223372036854775807 - 3 =
    // -9223372036854775808, whose absolute value does not fit in 64 bits, so SQLite raises an
    // integer overflow; query 1 takes the other branch and reads 't'.
    writeResultsDatabase(
        database, search,
        {.sql = {"ALTER TABLE query__data RENAME TO query__stored",
                 std::string("CREATE TABLE query__data(query_id INTEGER, source_index INTEGER, "
                             "title TEXT GENERATED ALWAYS AS (CASE WHEN query_id < 2 THEN 't' "
                             "ELSE 'u' END) VIRTUAL, "
                             "pep_tol REAL, pep_tol_units TEXT, instrument TEXT, rules TEXT, "
                             "internals_min_mass REAL, internals_max_mass REAL, charge TEXT, "
                             "rt_in_seconds TEXT, rt_indices TEXT, scans TEXT, scans_indices TEXT, "
                             "raw_scans TEXT, raw_scans_indices TEXT, mass_min REAL, "
                             "mass_max REAL, int_min TEXT, int_max TEXT, num_vals INTEGER, "
                             "ions1 TEXT, ions1_charge TEXT, ions2 TEXT, ions2_charge TEXT, "
                             "ions3 TEXT, ions3_charge TEXT, ion_mobility REAL, raw_file TEXT, "
                             "locus TEXT, it_mods TEXT)"),
                 std::string("INSERT INTO query__data(") + kColumns + ") SELECT " + kColumns +
                     " FROM query__stored",
                 "DROP TABLE query__stored",
                 // Made to fail only once the rows are in: an insert works out the title too.
                 "PRAGMA writable_schema = ON",
                 "UPDATE sqlite_schema SET sql = replace(sql, '''u''', "
                 "'abs(query_id - 9223372036854775807 - 3)') WHERE name = 'query__data'"}});
    zentavo::zv_vorlexresfile_vxq resultsDatabase(database.c_str(), 0, "", 0,
                                                  directory.path("cache").c_str());
    // Opening must succeed, or the failure would not be the one met while the converter reads
    // rows.
    ASSERT_TRUE(resultsDatabase.isValid()) << resultsDatabase.getLastErrorString();
    zv_vxq2dat28 converter(resultsDatabase);
    std::string converted;
    for (std::string line; !(line = converter.getNextLine()).empty();)
        converted += line;
    // What precedes the queries is still handed out; the checks after it show that neither the
    // failing query nor the closing boundary follows, so the text cannot pass for a complete one.
    EXPECT_THAT(converted, testing::HasSubstr("name=\"summary\""));
    EXPECT_THAT(converted, testing::Not(testing::HasSubstr("name=\"query2\"")));
    EXPECT_THAT(converted, testing::Not(testing::HasSubstr("--kestrix0boundary0text--")));
    EXPECT_EQ(converter.getLastError(), zentavo::zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR);
    EXPECT_THAT(converter.getLastErrorString(), testing::HasSubstr("Failed to read the VXQ file"));
    // The file's own connection stops as well, rather than read on as if nothing had happened.
    EXPECT_FALSE(resultsDatabase.sqlite3_connection().ok());
}

} // namespace
} // namespace kestrix_test
