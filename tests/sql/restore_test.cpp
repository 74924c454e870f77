/*
 * Runs SQL scripts through the chopper, the executor and the restorer, and checks the statements
 * found, the database left behind, the errors reported and the time and memory taken. The chopper
 * tests cut a script into pieces and gather what the callback is handed. The others share a
 * fixture whose temporary folder holds both script and database, so that listing the folder also
 * shows leftovers. Restoring through the fixture clears old errors first but keeps the same
 * progress object, so an abort lasts until the test ends.
 */
#include "sql/connection.hpp"
#include "sql/statement_chopper.hpp"
#include "sql/statement_executor.hpp"
#include "sql/stream_restorer.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/gzip.hpp"
#include "system/transfer_progress.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using namespace std::literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;
using zentavo::zv_errs;

constexpr std::size_t kMebibyte = 1 << 20;
// Ends in a semicolon so that tests can append further statements directly.
const std::string kTable = "CREATE TABLE t(a);";

std::string repeated(const std::string& text, int times) {
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

/// `start`, and then `piece` `times` over, compressed without ever being held whole.
std::string gzippedRepeats(const std::string& piece, int times, const std::string& start = "") {
    zentavo::zv_zip zip(/*decompress=*/false);
    // An empty piece would end the stream.
    std::string bytes = start.empty() ? "" : zip.compressMore(start);
    while (times-- > 0)
        bytes += zip.compressMore(piece);
    // The first empty piece ends the stream. What the compressor still holds may come out over
    // several calls, so it is asked until it returns nothing.
    for (std::string chunk; !(chunk = zip.compressMore("")).empty();)
        bytes += chunk;
    return bytes;
}

// Linux gives ru_maxrss in KiB, hence the division. It is the highest use so far and never falls,
// so a difference of two readings shows only growth beyond the earlier peak.
long peakMebibytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Feeds `script` in pieces of `pieceSize` bytes, which must not be 0 or the loop would never
// advance; substr shortens the last piece. The script must end with a finished statement, as the
// chopper is expected to hold nothing afterwards.
std::vector<std::string> chop(std::string_view script, std::size_t pieceSize) {
    zv_errs errors;
    std::vector<std::string> statements;
    zv_sql_stream_statement_chopper chopper(&errors, [&](const std::string& statement) {
        statements.push_back(statement);
        return true;
    });
    for (std::size_t at = 0; at < script.size(); at += pieceSize)
        EXPECT_TRUE(chopper.nextChunk(script.substr(at, pieceSize)));
    EXPECT_TRUE(chopper.empty());
    return statements;
}

TEST(StatementChopper, FindsTheSameStatementsHoweverTheScriptIsCut) {
    const std::vector<std::string> statements = {
        "SELECT 'a;''b', \"c;'\", `d;`, [e;'];",
        "-- it's; here\nSELECT 1 /*/ ; ' **/ - -1 / 2 * 3;",
        "CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT CASE 1 WHEN 1 THEN 2 END; "
        "SELECT '; END;'; /* ; */ end;",
        ";",
        "SELECT 1 /**/* 2;",
    };
    // Blanks between statements are not handed on.
    std::string script;
    for (const std::string& statement : statements)
        script += " \n" + statement;
    // From single bytes up to the whole script at once, so that cuts fall inside every quote,
    // comment mark and keyword.
    for (std::size_t pieceSize = 1; pieceSize <= script.size(); ++pieceSize)
        ASSERT_EQ(chop(script, pieceSize), statements) << pieceSize;
}

// Looking at the whole statement anew for each semicolon would take hours here.
TEST(StatementChopper, TakesLinearTime) {
    // First 4 Mi semicolons within one literal, then 400,000 inner statements of 9 bytes in one
    // trigger. Either way a single statement spans several pieces of 1 MiB.
    for (const std::string& statement :
         {"SELECT '" + std::string(4 * kMebibyte, ';') + "';",
          "CREATE TRIGGER r AFTER INSERT ON t BEGIN " + repeated("SELECT 1;", 400'000) + "END;"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(chop(statement, kMebibyte).size(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    }
}

class Restore : public testing::Test {
protected:
    // Without clearing, errors of an earlier call would count towards this one. The script is
    // stored beside the database, which is why "script" turns up in fileNames().
    bool restore(const std::string& script) {
        restorer.clearAllErrors();
        return restorer.run(directory.write("script", script), database, &progress);
    }

    /// The first column of the rows that `query` finds in the database.
    std::vector<std::string> select(const char* query) const {
        SqlConnection connection;
        EXPECT_TRUE(connection.open(database));
        std::vector<std::string> rows;
        const auto collect = [](void* list, int, char** values, char**) {
            // SQLite passes NULL as a null pointer, from which no string can be made, so queries
            // must yield a value in their first column. Returning 0 lets sqlite3_exec go on to the
            // next row.
            static_cast<std::vector<std::string>*>(list)->push_back(values[0]);
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(connection.handle(), query, collect, &rows, nullptr), SQLITE_OK);
        return rows;
    }

    // A directory is listed in no particular order, so tests expecting several names must compare
    // them unordered.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
            names.push_back(entry.path().filename());
        return names;
    }

    // Must stand before `database`, whose initializer asks it for a path.
    const TemporaryDirectory directory;
    const std::string database = directory.path("results.vxq");
    zv_sql_stream_restorer restorer;
    zv_http_helper_progress_impl progress;
};

TEST_F(Restore, BuildsTheSameFromALongScriptPlainOrCompressed) {
    std::string script = "BEGIN;" + kTable;
    std::uint64_t noise = 1; // so that the compressed form has several pieces too
    for (int row = 0; row < 20'000; ++row) {
        script += "INSERT INTO t VALUES(" + std::to_string(row) + "); -- ";
        for (int word = 0; word < 8; ++word)
            script += std::to_string(noise = noise * 6364136223846793005 + 1);
        script += '\n';
    }
    script += "COMMIT;\n";
    ASSERT_GT(gzipped(script).size(), kMebibyte);
    for (const std::string& form : {script, gzipped(script)}) {
        ASSERT_TRUE(restore(form)) << restorer.getLastErrorString();
        EXPECT_THAT(select("SELECT count(*) || ' ' || sum(a) FROM t"),
                    ElementsAre("20000 199990000"));
        // Progress counts the bytes of the script as stored, thus the compressed size for the
        // compressed form.
        EXPECT_EQ(progress.getCurrentBytes(), form.size());
        EXPECT_EQ(progress.getProportion(), 1);
    }
}

TEST_F(Restore, AcceptsEveryProperEndingAndReplacesTheOldFile) {
    const std::string script = kTable + "INSERT INTO t VALUES('x;y')";
    // The literal's own semicolon must not split the statement, and the last statement runs even
    // without one after it. The blanks pad the whole script to exactly 1 MiB.
    for (const std::string& ending : {""s, ";"s, "; \r\n"s, " -- done"s, "; VACUUM;"s,
                                      std::string(kMebibyte - script.size(), ' ')}) {
        writeFile(database, "no database");
        ASSERT_TRUE(restore(script + ending)) << restorer.getLastErrorString();
        EXPECT_THAT(select("SELECT a FROM t"), ElementsAre("x;y"));
        EXPECT_THAT(fileNames(), UnorderedElementsAre("script", "results.vxq"));
    }
    // A line end after the compressed stream is accepted, whereas a second compressed stream is
    // refused in the next test.
    EXPECT_TRUE(restore(gzipped(script) + "\r\n"));
    // An empty script succeeds as well and leaves a database without tables, replacing the one
    // that held `t`.
    EXPECT_TRUE(restore(""));
    EXPECT_THAT(select("SELECT count(*) FROM sqlite_master"), ElementsAre("0"));
}

TEST_F(Restore, RefusesABrokenOrHostileScriptAndTouchesNoFile) {
    const std::string compressed = gzipped(kTable);
    std::string damaged = compressed;
    // A gzip stream ends with a checksum of four bytes and then a length of four. The sixth byte
    // from the end lies in the checksum, so the data still unpacks and only the final comparison
    // can fail.
    damaged[damaged.size() - 6] ^= 1;
    const std::string other = directory.path("other");
    constexpr int kRefused = zv_errs::ERR_KTX_VXQ_WRITING_FILE;
    const struct {
        std::string script;
        int error;
        // Part of the expected message; an empty one matches any text, leaving the error code to
        // decide.
        const char* reason;
    } cases[] = {
        {kTable + "INSERT INTO u VALUES(1); nonsense;", kRefused,
         "results.vxq\": no such table: u"},
        {kTable + "INSERT INTO t VALUES('cut", kRefused, "inside a statement"},
        {"BEGIN;" + kTable, kRefused, "inside a transaction"},
        {kTable + "SELECT 1\0, 2;"s, kRefused, "zero byte"},
        {compressed.substr(0, compressed.size() - 1), zv_errs::ERR_KTX_ZIP_INVALIDDATA, ""},
        {compressed + gzipped("DROP TABLE t;"), zv_errs::ERR_KTX_ZIP_INVALIDDATA, ""},
        {"PRAGMA journal_mode=PERSIST;" + kTable + "nonsense;", kRefused, "syntax error"},
        {damaged, zv_errs::ERR_KTX_ZIP_INVALIDDATA, ""},
        {"ATTACH '" + other + "' AS o; CREATE TABLE o.t(a);", kRefused, "authoriz"},
        {"ATTACH '' || '" + other + "' AS o; CREATE TABLE o.t(a);", kRefused, "authoriz"},
        {kTable + "VACUUM INTO '" + other + "';", kRefused, "authoriz"},
        {"PRAGMA Temp_Store_Directory = '" + directory.path() + "';", kRefused, "authoriz"},
        {"SELECT load_extension('libm.so.6');", kRefused, "authoriz"},
    };
    writeFile(database, "older results");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(restore(c.script));
        // The first script has two faulty statements, yet only the first may be reported: the
        // restore stops there.
        EXPECT_EQ(restorer.getErrorHandler()->getNumberOfErrors(), 1);
        EXPECT_EQ(restorer.getLastError(), c.error);
        EXPECT_THAT(restorer.getLastErrorString(), HasSubstr(c.reason));
        EXPECT_EQ(readFile(database), "older results");
        EXPECT_THAT(fileNames(), UnorderedElementsAre("script", "results.vxq"));
    }
}

// The script's own transactions, and what cannot run in one, act as they would on their own.
TEST_F(Restore, KeepsTheMeaningOfTheScriptsTransactions) {
    // Rows 2 and 4 are rolled back, 4 by way of the savepoint, so 1, 3, 5 and 6 remain. VACUUM
    // fails inside a transaction, so none may be open when it runs.
    const std::string script = kTable +
                               "INSERT INTO t VALUES(1); BEGIN; INSERT INTO t VALUES(2); ROLLBACK;"
                               "INSERT INTO t VALUES(3); SAVEPOINT s; INSERT INTO t VALUES(4);"
                               "ROLLBACK TO s; RELEASE s; /* a */ -- b\n"
                               "PRAGMA user_version = 7; INSERT INTO t VALUES(5); VACUUM;"
                               "begin transaction; INSERT INTO t VALUES(6); end;";
    ASSERT_TRUE(restore(script)) << restorer.getLastErrorString();
    EXPECT_THAT(select("SELECT a FROM t"), ElementsAre("1", "3", "5", "6"));
    EXPECT_THAT(select("PRAGMA user_version"), ElementsAre("7"));

    // A COMMIT without a BEGIN must fail as it does in plain SQLite.
    EXPECT_FALSE(restore(kTable + "INSERT INTO t VALUES(1); COMMIT;"));
    EXPECT_THAT(restorer.getLastErrorString(), HasSubstr("no transaction is active"));
}

// A few megabytes of compressed script could otherwise ask for gigabytes.
TEST_F(Restore, NeedsAFewTimesTheLongestStatementAtMost) {
    const std::string longLiteral(kMebibyte, 'x');
    // One piece of 1 MiB more than the limit holds, so the repeated text alone exceeds it.
    const int longerThanAllowed = static_cast<int>(kLongestSqlStatement / kMebibyte) + 1;
    const long before = peakMebibytes();
    // 300 MiB of blanks belong to no statement, so they count towards no statement's length.
    EXPECT_TRUE(restore(gzippedRepeats(std::string(kMebibyte, ' '), 300)));
    // The first two never finish: a comment without a line end and a literal without its closing
    // quote. The last two are short scripts whose values outgrow the limit when run; hex, for one,
    // doubles the length of its blob.
    const struct {
        std::string script;
        const char* reason;
    } refused[] = {
        {gzippedRepeats("-- " + longLiteral, longerThanAllowed), "too long"},
        {gzippedRepeats(longLiteral, longerThanAllowed, "SELECT '"), "too long"},
        {"SELECT length(hex(zeroblob(" + std::to_string(kLongestSqlStatement) + ")));", "too big"},
        {kTable + "INSERT INTO t VALUES(randomblob(" + std::to_string(kLongestSqlStatement + 1) +
             "));",
         "too big"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(restore(c.script));
        EXPECT_THAT(restorer.getLastErrorString(), HasSubstr(c.reason));
    }
    if (!kMemoryIsSanitized) {
        EXPECT_LT(peakMebibytes() - before,
                  4 * static_cast<long>(kLongestSqlStatement / kMebibyte));
    }

    const std::string longest =
        "INSERT INTO t VALUES('" + std::string(kLongestSqlStatement / 2, 'y') + "');";
    ASSERT_TRUE(restore(kTable + longest)) << restorer.getLastErrorString();
    EXPECT_THAT(select("SELECT length(a) FROM t"),
                ElementsAre(std::to_string(kLongestSqlStatement / 2)));
}

TEST_F(Restore, ReportsFilesThatCannotBeUsedAndThenStaysIdle) {
    const std::string script = directory.write("script", kTable);
    const struct {
        std::string script, database;
        int error;
    } cases[] = {
        {directory.path("absent"), database, zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE},
        {script, directory.path("no/folder"), zv_errs::ERR_KTX_VXQ_CREATING_FILE},
    };
    for (const auto& c : cases) {
        restorer.clearAllErrors();
        EXPECT_FALSE(restorer.run(c.script, c.database, nullptr));
        EXPECT_EQ(restorer.getLastError(), c.error);
    }
    // Script and path are both usable here, but the error of the last case has not been cleared,
    // so the restorer does nothing and no database appears.
    EXPECT_FALSE(restorer.run(script, database, nullptr));
    EXPECT_THAT(fileNames(), ElementsAre("script"));
}

// One piece of a compressed script can hold millions of them.
TEST_F(Restore, StopsOnAbortBetweenShortStatements) {
    zv_errs errors;
    const zv_sql_stream_statement_executor executor(&errors, database, &progress);
    EXPECT_TRUE(executor("SELECT 1;"));
    progress.setAbort();
    EXPECT_FALSE(executor("SELECT 1;"));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
}

TEST_F(Restore, StopsOnAbortEvenInsideAnEndlessStatement) {
    // Waits until the restore has reported some bytes, so that the abort arrives while it is under
    // way. The thread is joined when the test ends.
    const std::jthread aborter([this] {
        while (progress.getCurrentBytes() == 0)
            std::this_thread::sleep_for(1ms);
        progress.setAbort();
    });
    // The recursion has no bound, so only the abort can end this statement.
    EXPECT_FALSE(restore("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                         "SELECT max(i) FROM n;"));
    EXPECT_EQ(restorer.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);

    // The abort is still set, as clearing errors does not reset the progress, so even a sound
    // script is refused.
    EXPECT_FALSE(restore(kTable));
    EXPECT_EQ(restorer.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
    EXPECT_THAT(fileNames(), ElementsAre("script"));
}

} // namespace
} // namespace kestrix_test
