#include "sql/connection.hpp"
#include "sql/statement_chopper.hpp"
#include "sql/statement_executor.hpp"
#include "sql/stream_restorer.hpp"
#include "support/files.hpp"
#include "support/gzip.hpp"
#include "system/transfer_progress.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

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
const std::string kTable = "CREATE TABLE t(a);";

std::string repeated(const std::string& text, int times) {
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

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
        " -- it's; here\nSELECT 1 /*/ ; ' **/ - -1 / 2 * 3;",
        "CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT CASE 1 WHEN 1 THEN 2 END; "
        "SELECT '; END;'; /* ; */ end;",
        ";",
        "SELECT 1 /**/* 2;",
    };
    std::string script;
    for (const std::string& statement : statements)
        script += statement;
    for (std::size_t pieceSize = 1; pieceSize <= script.size(); ++pieceSize)
        ASSERT_EQ(chop(script, pieceSize), statements) << pieceSize;
}

// Looking at the whole statement anew for each semicolon would take hours here.
TEST(StatementChopper, TakesLinearTime) {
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
            static_cast<std::vector<std::string>*>(list)->push_back(values[0]);
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(connection.handle(), query, collect, &rows, nullptr), SQLITE_OK);
        return rows;
    }

    std::vector<std::string> fileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
            names.push_back(entry.path().filename());
        return names;
    }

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
        EXPECT_EQ(progress.getCurrentBytes(), form.size());
        EXPECT_EQ(progress.getProportion(), 1);
    }
}

TEST_F(Restore, AcceptsEveryProperEndingAndReplacesTheOldFile) {
    const std::string script = kTable + "INSERT INTO t VALUES('x;y')";
    for (const std::string& ending : {""s, ";"s, "; \r\n"s, " -- done"s, "; VACUUM;"s,
                                      std::string(kMebibyte - script.size(), ' ')}) {
        writeFile(database, "no database");
        ASSERT_TRUE(restore(script + ending)) << restorer.getLastErrorString();
        EXPECT_THAT(select("SELECT a FROM t"), ElementsAre("x;y"));
        EXPECT_THAT(fileNames(), UnorderedElementsAre("script", "results.vxq"));
    }
    EXPECT_TRUE(restore(gzipped(script) + "\r\n"));
    EXPECT_TRUE(restore(""));
    EXPECT_THAT(select("SELECT count(*) FROM sqlite_master"), ElementsAre("0"));
}

TEST_F(Restore, RefusesABrokenOrHostileScriptAndTouchesNoFile) {
    const std::string compressed = gzipped(kTable);
    std::string damaged = compressed;
    damaged[damaged.size() - 6] ^= 1;
    const std::string other = directory.path("other");
    constexpr int kRefused = zv_errs::ERR_KTX_VXQ_WRITING_FILE;
    const struct {
        std::string script;
        int error;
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
        EXPECT_EQ(restorer.getErrorHandler()->getNumberOfErrors(), 1);
        EXPECT_EQ(restorer.getLastError(), c.error);
        EXPECT_THAT(restorer.getLastErrorString(), HasSubstr(c.reason));
        EXPECT_EQ(readFile(database), "older results");
        EXPECT_THAT(fileNames(), UnorderedElementsAre("script", "results.vxq"));
    }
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
    const std::jthread aborter([this] {
        while (progress.getCurrentBytes() == 0)
            std::this_thread::sleep_for(1ms);
        progress.setAbort();
    });
    EXPECT_FALSE(restore("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                         "SELECT max(i) FROM n;"));
    EXPECT_EQ(restorer.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);

    EXPECT_FALSE(restore(kTable));
    EXPECT_EQ(restorer.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
    EXPECT_THAT(fileNames(), ElementsAre("script"));
}

} // namespace
} // namespace kestrix_test
