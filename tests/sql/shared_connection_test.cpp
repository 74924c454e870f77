/*
 * Tests a SQLite connection that several threads and several error lists can share. Most tests use
 * a fixture that writes a small table t through a connection of its own and then reads it through
 * a second one. They follow a statement from its text through binding, stepping and reading of
 * values, and check for each way to fail whether an error is recorded, what it says and whether
 * the connection still works afterwards. The later tests turn to transactions and to shared reads,
 * which hold the file across statements, and use real threads and a competing writer to see when
 * the file is given up. Expected sums and counts rest on the rows that the fixture inserts.
 */
#include "sql/shared_connection.hpp"
#include "support/files.hpp"
#include "support/spoiled_record.hpp"
#include "support/sqlite_locks.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::HasSubstr;
using testing::StartsWith;
using zentavo::zv_errs;

// The code that connections here record their errors under; the messages checked below begin with
// its text, "Failed to read the VXQ file: ".
constexpr int kCode = zv_errs::ERR_KTX_VXQ_READING_FILE;

/// A database file made with plain SQL, and a read-only connection to it.
class SharedConnection : public testing::Test {
protected:
    // Column a holds 1, 2, NULL, 4 and 5, which the sums and counts of later tests rely on. Column
    // b has REAL affinity, so '2.5' is stored as a number, while 'NaN', 'Inf' and 'no number'
    // cannot be converted and stay text.
    void SetUp() override {
        path_ = directory_.path("data.db");
        write("CREATE TABLE t(a INTEGER, b REAL, c TEXT, d BLOB);"
              "INSERT INTO t VALUES(1, 1.5, 'one', x'0102');"
              "INSERT INTO t VALUES(2, '2.5', 'it''s', NULL);"
              "INSERT INTO t VALUES(NULL, 'NaN', NULL, x'');"
              "INSERT INTO t VALUES(4, 'Inf', '4', NULL);"
              "INSERT INTO t VALUES(5, 'no number', 'x', NULL);");
    }

    // Opens and closes a connection of its own, so no lock of it is left when the test goes on. A
    // failed ASSERT returns from this function only; the calling test continues.
    void write(const std::string& sql) const {
        zv_errs errors;
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode);
        ASSERT_TRUE(writer.execute(sql)) << errors.getLastErrorString();
    }

    // Errors go to errors_ of the fixture, which outlives a connection held by the test body.
    std::unique_ptr<zv_sqlpp11_connection> reader() {
        return std::make_unique<zv_sqlpp11_connection>(SqliteConnectionConfig{.path = path_},
                                                       &errors_, kCode);
    }

    TemporaryDirectory directory_;
    std::string path_;
    zv_errs errors_;
};

TEST_F(SharedConnection, ReadsEveryTypeAndNullAsZero) {
    const auto connection = reader();
    // Without the ORDER BY, SQLite promises no order, and the checks below address rows by index.
    auto rows = connection->run("SELECT t.a,t.b,t.c,t.d FROM t ORDER BY t.rowid");
    struct Row {
        std::int64_t a;
        double b;
        std::string c;
        std::size_t blobSize;
        bool aNull;
        std::optional<std::int64_t> aWhole;
        std::optional<std::int64_t> cWhole;
    };
    std::vector<Row> read;
    for (; rows; rows.next())
        read.push_back({rows.integer(0), rows.real(1), rows.text(2), rows.blob(3).size(),
                        rows.isNull(0), rows.wholeNumber(0), rows.wholeNumber(2)});
    // An ASSERT, since the checks that follow would index past the end of a shorter vector.
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0].a, 1);
    EXPECT_EQ(read[0].b, 1.5);
    EXPECT_EQ(read[0].c, "one");
    EXPECT_EQ(read[0].blobSize, 2u);
    EXPECT_EQ(read[1].b, 2.5); // text in a REAL column
    EXPECT_EQ(read[1].c, "it's");
    EXPECT_TRUE(read[2].aNull);
    EXPECT_EQ(read[2].a, 0);
    EXPECT_TRUE(std::isnan(read[2].b));
    EXPECT_EQ(read[2].c, "");
    // The texts 'Inf' and, in the row before, 'NaN' are read as the doubles they name; 'no number'
    // in the next row gives 0.0.
    EXPECT_EQ(read[3].b, std::numeric_limits<double>::infinity());
    EXPECT_EQ(read[4].b, 0.0);
    // Stored as an integer: not NULL, nor a text that reads as one.
    EXPECT_EQ(read[0].aWhole, 1);
    EXPECT_EQ(read[2].aWhole, std::nullopt);
    // The value is the text '4'. It would parse as a number, as the next check shows, but
    // wholeNumber() goes by the stored type.
    EXPECT_EQ(read[3].cWhole, std::nullopt);
    EXPECT_EQ(std::stoi(read[3].c), 4);
    EXPECT_TRUE(connection->ok());
    EXPECT_EQ(errors_.getNumberOfErrors(), 0);
}

TEST_F(SharedConnection, BindsValuesAndReusesThePreparedStatement) {
    const auto connection = reader();
    const std::string sql = "SELECT t.a FROM t WHERE (t.c=?)";
    // The rows object ends with each round and gives its statement back, so the next round can
    // take the same one with a new binding.
    for (int round = 0; round < 3; ++round) {
        auto rows = connection->run(sql, {"it's"});
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows.integer(0), 2);
        EXPECT_FALSE(rows.next());
    }
    // Unfinished rows give their statement back too.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(connection->run("SELECT t.a FROM t"));

    // Walks all statements that SQLite still holds for the connection. Two texts were run three
    // times each; a statement prepared per run would give 6 here instead of 2.
    sqlite3_stmt* first = sqlite3_next_stmt(connection->handle(), nullptr);
    int statements = 0;
    for (sqlite3_stmt* s = first; s; s = sqlite3_next_stmt(connection->handle(), s))
        ++statements;
    EXPECT_EQ(statements, 2);
}

TEST_F(SharedConnection, ARepeatedStatementKeepsNoTextOfAnEarlierRun) {
    zv_errs errors;
    // A database in memory belongs to the connection that opened it, so the same connection has to
    // write and read it.
    zv_sqlpp11_connection connection(
        {.path = ":memory:", .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode);
    ASSERT_TRUE(connection.execute("CREATE TABLE r(n INTEGER, s TEXT)"));
    {
        // The block ends the repeated statement before the table is read back.
        SqlRepeatedStatement insert(connection, "INSERT INTO r VALUES (?, ?)");
        // Each text is gone, or changed, once its run is over.
        for (const int n : {1, 2}) {
            std::string text = "text " + std::to_string(n);
            EXPECT_TRUE(insert.run(std::vector<SqlValue>{n, text}));
            // Overwrites the characters in place. If a run had kept a pointer to the text and used
            // it late, the table would show # signs.
            text.assign(text.size(), '#');
        }
        // A run that leaves a parameter out stores NULL there, not the text of the run before.
        EXPECT_TRUE(insert.run(std::vector<SqlValue>{3}));
    }
    std::vector<std::string> stored;
    for (auto rows = connection.run("SELECT n, s FROM r ORDER BY n"); rows; rows.next())
        stored.push_back(std::to_string(rows.integer(0)) + " " +
                         (rows.isNull(1) ? "NULL" : rows.text(1)));
    EXPECT_THAT(stored, testing::ElementsAre("1 text 1", "2 text 2", "3 NULL"));
    EXPECT_TRUE(connection.ok()) << errors.getLastErrorString();
}

TEST_F(SharedConnection, NonFiniteDoublesAndEmptyValuesGoInAsTheyComeOut) {
    write("CREATE TABLE v(x REAL, y TEXT, z BLOB)");
    zv_errs errors;
    zv_sqlpp11_connection writer({.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
                                 &errors, kCode);
    // SQLite turns a bound NaN into NULL, and infinities have no literal of their own, so these
    // values need a form that real() can turn back into the same double.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 0.25};
    // An empty string_view has a null data pointer, and SQLite binds a null pointer as NULL. The
    // typeof() checks below tell whether an empty text and an empty blob were stored instead.
    for (const double value : values)
        writer.run("INSERT INTO v VALUES(?,?,?)", {value, std::string_view(), SqlBlob{}});
    auto rows = writer.run("SELECT v.x,v.y,v.z,typeof(v.y),typeof(v.z) FROM v ORDER BY v.rowid");
    std::vector<double> read;
    for (; rows; rows.next()) {
        read.push_back(rows.real(0));
        EXPECT_EQ(rows.text(3), "text");
        EXPECT_EQ(rows.text(4), "blob");
    }
    ASSERT_EQ(read.size(), 4u);
    EXPECT_TRUE(std::isnan(read[0]));
    EXPECT_EQ(read[1], values[1]);
    EXPECT_EQ(read[2], values[2]);
    EXPECT_EQ(read[3], 0.25);
    EXPECT_EQ(errors.getNumberOfErrors(), 0);
}

TEST(SqlText, WritesValuesIntoTheStatementAsLiterals) {
    // The span takes just the two bytes 01 and FF and leaves out the zero that ends the literal.
    const SqlValue values[] = {7, "a'b", nullptr, SqlBlob{std::as_bytes(std::span("\x01\xff", 2))},
                               std::numeric_limits<double>::infinity()};
    // Question marks in a string, in a comment and in a quoted name are text and use up no value.
    // The five others take the values in turn: 7, 'a''b', NULL, X'01FF' and 'Inf'.
    EXPECT_EQ(sqlWithValues("SELECT '?' -- ?\n, ? WHERE (a=?) AND b=? AND \"?\"=? AND c=?", values),
              "SELECT '?' -- ?\n, 7 WHERE (a='a''b') AND b=NULL AND \"?\"=X'01FF' AND c='Inf'");
    EXPECT_EQ(sqlWithValues("?2 ?1 ?", values), "'a''b' 7 'a''b'");
    // Every quote is doubled and one is put around each end: one quote before the x becomes three,
    // two after it become five.
    EXPECT_EQ(sqlQuoted("'x''"), "'''x'''''");
}

TEST_F(SharedConnection, AFailureIsRecordedOnceAndStopsLaterStatements) {
    const auto connection = reader();
    // The bound value q' appears in the message as the literal 'q''', so the statement can be read
    // there with its values filled in.
    EXPECT_FALSE(connection->run("SELECT missing.a FROM missing WHERE (missing.b=?)", {"q'"}));
    ASSERT_EQ(errors_.getNumberOfErrors(), 1);
    EXPECT_EQ(errors_.getErrorNumber(1), kCode);
    EXPECT_EQ(errors_.getErrorText(1),
              "Failed to read the VXQ file: Sqlite3 error: Could not prepare statement: no such "
              "table: missing (statement was >>SELECT missing.a FROM missing WHERE "
              "(missing.b='q''')<<\n");
    EXPECT_FALSE(connection->ok());
    // Once a statement has failed, the connection refuses further ones, even sound ones, and adds
    // no record for them. The count stays 1, so the first cause is not buried.
    EXPECT_FALSE(connection->run("SELECT t.a FROM t"));
    EXPECT_FALSE(connection->execute("SELECT 1"));
    EXPECT_EQ(errors_.getNumberOfErrors(), 1);
}

TEST_F(SharedConnection, ATooBigStatementIsQuotedOnlyInPart) {
    const auto connection = reader();
    // Lowers SQLite's own limit to 200 bytes. The statement has 29 + 300 + 1 = 330, so preparing
    // it fails, and the message quotes its first 128 characters followed by three dots.
    sqlite3_limit(connection->handle(), SQLITE_LIMIT_SQL_LENGTH, 200);
    const std::string sql = "SELECT t.a FROM t WHERE t.c='" + std::string(300, 'x') + "'";
    EXPECT_FALSE(connection->run(sql));
    EXPECT_THAT(errors_.getErrorText(1),
                HasSubstr("(statement was >>" + sql.substr(0, 128) + "...<<\n"));
}

TEST_F(SharedConnection, NamesThePhaseThatFailed) {
    // A whole block of x has no SQLite header. SQLite reads the file only when it is needed, so
    // the open succeeds and the failure shows when the statement is prepared.
    const std::string text = directory_.write("text.db", std::string(4096, 'x'));
    // One case or two for each phase: opening (an absent file, an empty path), preparing, a text
    // that holds only a comment and so yields no statement, and stepping. SQLite itself would take
    // an empty path for a temporary database. The last case steps into abs() of the smallest
    // 64-bit integer, whose result does not fit and which SQLite reports as an error.
    const struct {
        std::string path;
        std::string sql;
        std::string text;
    } cases[] = {
        {directory_.path("absent.db"), "SELECT 1",
         "Sqlite3 error: Can't open database: unable to open database file"},
        {"", "SELECT 1", "Sqlite3 error: Can't open database: unable to open database file"},
        {text, "SELECT 1 FROM sqlite_master",
         "Sqlite3 error: Could not prepare statement: file is not a database"},
        {path_, " -- nothing\n", "Sqlite3 error: Could not store result set"},
        {path_, "SELECT t.a FROM t WHERE t.a=abs(-9223372036854775807-1)",
         "Sqlite3 error: Unexpected return value for zvk_sqlite3_step()"},
    };
    for (const auto& c : cases) {
        zv_errs errors;
        zv_sqlpp11_connection connection({.path = c.path}, &errors, kCode);
        EXPECT_FALSE(connection.run(c.sql)) << c.sql;
        EXPECT_THAT(errors.getErrorText(1), StartsWith("Failed to read the VXQ file: " + c.text))
            << c.path;
        EXPECT_EQ(errors.getNumberOfErrors(), 1);
        EXPECT_FALSE(connection.ok());
    }
    // Opening to read must not leave an empty new file behind.
    EXPECT_FALSE(std::filesystem::exists(directory_.path("absent.db")));
}

TEST_F(SharedConnection, AValueThatCannotBeBoundIsRecordedAndLeavesTheConnectionFree) {
    const auto connection = reader();
    // One value more than the statement has parameters.
    EXPECT_FALSE(connection->run("SELECT t.a FROM t WHERE (t.a=?)", {1, 2}));
    EXPECT_THAT(errors_.getErrorText(1),
                HasSubstr("Sqlite3 error: Could not bind parameter 2: column index out of range"));
    EXPECT_EQ(errors_.getNumberOfErrors(), 1);
    EXPECT_FALSE(connection->ok());
    // SQLite's own lock of the connection is free for another thread again.
    int tried = SQLITE_ERROR;
    // The attempt has to come from another thread: the mutex is recursive, so a thread that still
    // held it would get it again and notice nothing.
    std::thread([&] {
        sqlite3_mutex* mutex = sqlite3_db_mutex(connection->handle());
        tried = sqlite3_mutex_try(mutex);
        if (tried == SQLITE_OK)
            sqlite3_mutex_leave(mutex);
    }).join();
    EXPECT_EQ(tried, SQLITE_OK);
}

TEST_F(SharedConnection, AFailureOnALaterRowIsCaughtToo) {
    write("CREATE TABLE n(x INTEGER); INSERT INTO n VALUES(1),(-9223372036854775807-1)");
    const auto connection = reader();
    // Rows come in rowid order straight from the table, so the first is delivered before abs()
    // overflows on the second.
    auto rows = connection->run("SELECT abs(n.x) FROM n ORDER BY n.rowid");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.integer(0), 1);
    // next() returns false both at the end and on a failure; ok() tells the two apart. Values read
    // after that give 0.
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(rows.integer(0), 0);
    EXPECT_FALSE(connection->ok());
    EXPECT_THAT(errors_.getErrorText(1), HasSubstr("Unexpected return value"));
}

// A read that the caller can make another way fails without a record: at its start, at a later
// row, or at a value of no row. The connection goes on, and a statement that fails afterwards
// is recorded as ever.
TEST_F(SharedConnection, AnUnrecordedReadTellsOfItsFailureAndLeavesTheConnectionOk) {
    write("CREATE TABLE n(x INTEGER); INSERT INTO n VALUES(1),(-9223372036854775807-1)");
    const struct {
        // Each function returns true if its read failed at the expected point and told so through
        // failed(). Whether anything was recorded is checked in the loop below.
        const char* name;
        std::function<bool(zv_sqlpp11_connection&)> failsUnrecorded;
    } cases[] = {
        {"a statement that cannot start",
         [](zv_sqlpp11_connection& connection) {
             return connection.runUnrecorded("SELECT missing.a FROM missing").failed();
         }},
        {"a step that fails on a later row",
         [](zv_sqlpp11_connection& connection) {
             auto rows = connection.runUnrecorded("SELECT abs(n.x) FROM n ORDER BY n.rowid");
             // The first row must be sound and not yet marked as failed, which shows that the
             // failure comes from a later step.
             const bool firstRead = rows && rows.integer(0) == 1 && !rows.failed();
             while (rows.next()) {
             }
             return firstRead && rows.failed();
         }},
        {"a value of no row",
         [](zv_sqlpp11_connection& connection) {
             const auto rows = connection.runUnrecorded("SELECT t.a FROM t WHERE (t.a=?)", {99});
             // The order of the terms matters. An empty result is no failure by itself; reading a
             // value from it makes it one, so failed() is false before integer(0) and true after
             // it.
             return !rows && !rows.failed() && rows.integer(0) == 0 && rows.failed();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zv_errs errors;
        // A new connection for each case, because the end of the loop stops it for good with a
        // recorded failure.
        zv_sqlpp11_connection connection(SqliteConnectionConfig{.path = path_}, &errors, kCode);
        EXPECT_TRUE(c.failsUnrecorded(connection));
        EXPECT_TRUE(connection.ok());
        EXPECT_FALSE(connection.isDatabaseDamaged());
        EXPECT_EQ(errors.getNumberOfErrors(), 0);
        // The same connection still prepares, binds and steps, and a run that reaches its end
        // normally does not count as failed.
        auto sound = connection.runUnrecorded("SELECT t.a FROM t WHERE (t.a=?)", {2});
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound.integer(0), 2);
        EXPECT_FALSE(sound.next());
        EXPECT_FALSE(sound.failed());
        // The same kind of failure through run() is recorded and stops the connection.
        EXPECT_FALSE(connection.run("SELECT missing.a FROM missing"));
        EXPECT_FALSE(connection.ok());
        EXPECT_EQ(errors.getNumberOfErrors(), 1);
        // Once the connection has stopped, an unrecorded read fails too.
        EXPECT_TRUE(connection.runUnrecorded("SELECT t.a FROM t").failed());
    }
}

// A malformed record that such a read meets is not recorded either, but the connection is marked
// damaged, so that its owner can have the file made anew.
TEST_F(SharedConnection, AnUnrecordedReadOfAMalformedRecordMarksTheDatabaseDamaged) {
    write("CREATE TABLE n(x INTEGER, y TEXT); INSERT INTO n VALUES(1, 'a'), (2, 'b')");
    // Row 1 stays readable, so the run starts well and the damage is met only by next().
    spoilRecord(path_, "n", 2);
    zv_errs errors;
    zv_sqlpp11_connection connection(SqliteConnectionConfig{.path = path_}, &errors, kCode);
    auto rows = connection.runUnrecorded("SELECT n.y FROM n ORDER BY n.rowid");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.text(0), "a");
    EXPECT_FALSE(rows.next());
    EXPECT_TRUE(rows.failed());
    EXPECT_TRUE(connection.ok());
    // ok() and isDatabaseDamaged() are independent here: the connection may go on although the
    // file is marked.
    EXPECT_TRUE(connection.isDatabaseDamaged());
    EXPECT_EQ(errors.getNumberOfErrors(), 0);
}

TEST_F(SharedConnection, AValueOfNoRowIsRecordedNotThrown) {
    const auto connection = reader();
    // No row has a = 99. Finding nothing leaves the connection ok; only the reading of a value
    // below is an error.
    const auto rows = connection->run("SELECT t.a FROM t WHERE (t.a=?)", {99});
    EXPECT_FALSE(rows);
    EXPECT_TRUE(connection->ok());
    // Returns 0 and throws nothing, but records the error and stops the connection, so callers
    // have to test the rows before they read from them.
    EXPECT_EQ(rows.integer(0), 0);
    EXPECT_EQ(errors_.getErrorText(1),
              "Failed to read the VXQ file: accessing value in non-existing row");
    EXPECT_FALSE(connection->ok());
}

TEST_F(SharedConnection, ABusyDatabaseSetsTheLockedFlagAtAnyStep) {
    const auto connection = reader();
    const std::string sql = "SELECT t.a FROM t";
    EXPECT_TRUE(connection->run(sql)); // prepared while the file is free

    zv_errs errors;
    zv_sqlpp11_connection writer({.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
                                 &errors, kCode);
    // The transaction is left open, so the writer holds the file exclusively until it is closed at
    // the end of the test.
    ASSERT_TRUE(writer.execute("BEGIN EXCLUSIVE; INSERT INTO t VALUES(9, 0, '', NULL)"));
    // The statement is already prepared from the run above, so the lock is first met when it is
    // stepped, and the message names the step.
    EXPECT_FALSE(connection->run(sql));
    EXPECT_TRUE(connection->isDatabaseLocked());
    EXPECT_THAT(errors_.getErrorText(1), HasSubstr("zvk_sqlite3_step()"));

    zv_errs otherErrors;
    // A new connection has to read the schema before it can prepare anything, so here the lock is
    // met earlier, while the flag is set just the same.
    zv_sqlpp11_connection other({.path = path_}, &otherErrors, kCode);
    EXPECT_FALSE(other.run(sql));
    EXPECT_TRUE(other.isDatabaseLocked());
    EXPECT_THAT(otherErrors.getErrorText(1), HasSubstr("database is locked"));
}

TEST_F(SharedConnection, ErrorListsAreRemovedByIdentity) {
    const auto connection = reader();
    zv_errs first;
    zv_errs second;
    // The list added last is the current one. Removing &first, which lies below it, must leave
    // &second current; a plain pop would take the wrong one. With both gone errors_ is current
    // again, and after that none.
    connection->addErrorList(&first);
    connection->addErrorList(&second);
    connection->removeErrorList(&first); // out of order
    EXPECT_EQ(connection->errorList(), &second);
    connection->removeErrorList(&second);
    EXPECT_EQ(connection->errorList(), &errors_);
    connection->removeErrorList(&errors_);
    EXPECT_EQ(connection->errorList(), nullptr);
    // There is no column of that name, so the statement fails with no list to write to.
    EXPECT_FALSE(connection->run("SELECT nothing")); // recorded nowhere, and no crash
    EXPECT_EQ(first.getNumberOfErrors() + second.getNumberOfErrors(), 0);
}

TEST_F(SharedConnection, AnUncommittedTransactionIsRolledBack) {
    zv_errs errors;
    zv_sqlpp11_connection writer({.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
                                 &errors, kCode);
    {
        // The block ends without commit(), so the transaction's end undoes the DELETE and all 5
        // rows are back.
        SqlTransaction transaction(writer);
        ASSERT_TRUE(transaction.active());
        writer.execute("DELETE FROM t");
    }
    EXPECT_EQ(writer.selectInteger("SELECT COUNT(*) FROM t", {}, -1), 5);
    {
        SqlTransaction transaction(writer);
        writer.execute("DELETE FROM t WHERE a=1");
        // With commit() the DELETE of the row a = 1 stays when the block ends, and 4 rows are
        // left.
        EXPECT_TRUE(transaction.commit());
    }
    EXPECT_EQ(writer.selectInteger("SELECT COUNT(*) FROM t", {}, -1), 4);
}

TEST_F(SharedConnection, AFileNameThatLooksLikeAUriIsAFile) {
    const std::filesystem::path here = std::filesystem::current_path();
    // The name has to begin with file: to look like a URI, so it must be relative, and the test
    // moves into its directory. The working directory belongs to the whole process and is put back
    // below.
    std::filesystem::current_path(directory_.path());
    std::filesystem::copy_file(path_, "file:data.db?mode=memory");
    zv_errs errors;
    {
        // Read as a URI, the name would open an empty database in memory without a table t. The
        // count of 5 shows that the copied file was opened.
        zv_sqlpp11_connection connection({.path = "file:data.db?mode=memory"}, &errors, kCode);
        EXPECT_EQ(connection.selectInteger("SELECT COUNT(*) FROM t", {}, -1), 5);
    }
    std::filesystem::current_path(here);
    EXPECT_EQ(errors.getNumberOfErrors(), 0);
}

/// The sum of t's values, stepped row by row.
int sumOfTable(zv_sqlpp11_connection& connection) {
    int sum = 0;
    // NULL >= 1 is not true, so the row without a value drops out and the sum is 1 + 2 + 4 + 5 =
    // 12.
    for (auto rows = connection.run("SELECT t.a FROM t WHERE (t.a>=?)", {1}); rows; rows.next())
        sum += static_cast<int>(rows.integer(0));
    return sum;
}

/// Runs `work` on eight threads at once, handing each its number, and waits for them all.
template <typename Work>
void onEightThreads(Work work) {
    // Each thread gets its own copy of work, but what a lambda captures by reference is shared.
    // That is sound because the function returns only after all threads are joined.
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back(work, thread);
    for (auto& thread : threads)
        thread.join();
}

TEST_F(SharedConnection, ThreadsShareOneConnection) {
    const auto connection = reader();
    std::atomic<int> total = 0;
    onEightThreads([&](int) {
        for (int round = 0; round < 200; ++round)
            total += sumOfTable(*connection);
    });
    // Eight threads with 200 rounds of 12 give 19200. Rows that were skipped, or stepped by two
    // threads at once, would change the sum.
    EXPECT_EQ(total, 8 * 200 * (1 + 2 + 4 + 5));
    EXPECT_TRUE(connection->ok());
}

TEST_F(SharedConnection, SharedReadsKeepOneReadTransactionUntilTheLastOfThemEnds) {
    const std::shared_ptr<zv_sqlpp11_connection> connection = reader();
    // Far longer than the test runs, so that no hold here reaches its longest time and is begun
    // anew.
    constexpr std::chrono::seconds kLongEnough{60};
    {
        const SqlSharedReads outer(connection, kLongEnough);
        // Nothing is begun before a statement reads.
        EXPECT_FALSE(connection->isInTransaction());
        // This first statement begins the read transaction that the checks after the inner block
        // still find open.
        EXPECT_EQ(connection->selectInteger("SELECT count(1) FROM t", {}, -1), 5);
        {
            const SqlSharedReads inner(connection, kLongEnough);
            EXPECT_EQ(connection->selectInteger("SELECT max(t.a) FROM t", {}, -1), 5);
        }
        // Between statements and past the inner hold the file is still held: a writer that
        // does not wait cannot take it.
        EXPECT_TRUE(connection->isInTransaction());
        EXPECT_FALSE(mayTakeToWrite(path_, 0));
    }
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_TRUE(mayTakeToWrite(path_, 0));
    // A transaction of the connection's own is left as it is.
    zv_errs errors;
    auto writer = std::make_shared<zv_sqlpp11_connection>(
        SqliteConnectionConfig{.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
        &errors, kCode);
    {
        // The connection already has a transaction when the shared reads begin inside it. Their
        // end must neither commit nor roll it back, or the commit() below would have nothing left
        // to commit.
        SqlTransaction transaction(*writer);
        {
            const SqlSharedReads reads(writer, kLongEnough);
            writer->execute("DELETE FROM t WHERE a=1");
            EXPECT_EQ(writer->selectInteger("SELECT count(1) FROM t", {}, -1), 4);
        }
        EXPECT_TRUE(writer->isInTransaction());
        EXPECT_TRUE(transaction.commit());
    }
    // The first connection holds no read any more, so it sees the committed DELETE: 4 rows.
    EXPECT_EQ(connection->selectInteger("SELECT count(1) FROM t", {}, -1), 4);
    EXPECT_TRUE(connection->ok());
    EXPECT_TRUE(writer->ok());
    EXPECT_EQ(errors_.getNumberOfErrors() + errors.getNumberOfErrors(), 0);
}

// What runs whole through execute() (a DETACH of a database that the hold has read, a BEGIN of
// the connection's own) works as it would without the hold, and the reads go on after it.
TEST_F(SharedConnection, StatementsRunWholeStepOutOfSharedReads) {
    const std::string other = directory_.path("other.db");
    {
        zv_errs errors;
        zv_sqlpp11_connection writer(
            {.path = other, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode);
        ASSERT_TRUE(writer.execute("CREATE TABLE u(x); INSERT INTO u VALUES(7)"));
    }
    zv_errs errors;
    const auto connection = std::make_shared<zv_sqlpp11_connection>(
        SqliteConnectionConfig{.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
        &errors, kCode);
    const SqlSharedReads reads(connection, std::chrono::seconds(60));
    connection->run("ATTACH DATABASE ? AS other", {other});
    EXPECT_EQ(connection->selectInteger("SELECT count(1) FROM t", {}, -1), 5);
    // Reading u brings the attached database into the shared read, which is what makes the DETACH
    // below hard.
    EXPECT_EQ(connection->selectInteger("SELECT max(other.u.x) FROM other.u", {}, -1), 7);
    // SQLite does not detach a database that an open transaction is using, so execute() has to end
    // the shared read first.
    EXPECT_TRUE(connection->execute("DETACH DATABASE 'other'")) << errors.getLastErrorString();
    EXPECT_EQ(connection->selectInteger("SELECT count(1) FROM t", {}, -1), 5);
    {
        // SQLite does not nest BEGIN, so this too works only if the shared read steps aside. The
        // hold object itself stays alive all the while.
        SqlTransaction transaction(*connection);
        EXPECT_TRUE(transaction.active()) << errors.getLastErrorString();
        connection->run("DELETE FROM t WHERE (t.a=?)", {1});
        EXPECT_TRUE(transaction.commit()) << errors.getLastErrorString();
    }
    EXPECT_EQ(connection->selectInteger("SELECT count(1) FROM t", {}, -1), 4);
    // The shared read is taken again by the statements that follow.
    EXPECT_TRUE(connection->isInTransaction());
    EXPECT_TRUE(connection->ok());
    EXPECT_EQ(errors.getNumberOfErrors(), 0);
}

// Statements that go on reading under one hold give the file up once the hold has been open its
// longest, so that a writer waiting meanwhile takes it; they then wait for the writer.
TEST_F(SharedConnection, AWriterWaitingForSharedReadsTakesTheFileWithinTheirLongest) {
    const std::shared_ptr<zv_sqlpp11_connection> connection = reader();
    // Reads that meet the writer's lock then wait up to ten seconds for it. Without a wait they
    // would fail as locked and stop the connection.
    connection->setBusyTimeout(10'000);
    const SqlSharedReads reads(connection, std::chrono::milliseconds(20));
    ASSERT_EQ(connection->selectInteger("SELECT count(1) FROM t", {}, -1), 5);
    // -1 while the writer is still trying, 1 once it got the file, 0 if its two seconds ran out.
    std::atomic<int> taken = -1;
    // Started after the last ASSERT of the test: a return that left the thread unjoined would end
    // the whole process through std::terminate.
    std::thread writer([&] { taken = mayTakeToWrite(path_, 2'000) ? 1 : 0; });
    // Bounds the loop, so that the test ends even if the writer never reports.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int readsDone = 0;
    // Reads without a pause, so that only the 20 ms limit of the hold can open a gap for the
    // writer. Each read that gives the right count adds 1.
    while (taken < 0 && std::chrono::steady_clock::now() < giveUp)
        readsDone += connection->selectInteger("SELECT count(1) FROM t", {}, -1) == 5;
    writer.join();
    EXPECT_EQ(taken, 1);
    EXPECT_GT(readsDone, 0);
    EXPECT_TRUE(connection->ok());
    EXPECT_EQ(errors_.getNumberOfErrors(), 0);
}

TEST_F(SharedConnection, ThreadsShareReadsOfOneConnectionAndTheLastGivesThemBack) {
    const std::shared_ptr<zv_sqlpp11_connection> connection = reader();
    std::atomic<int> total = 0;
    onEightThreads([&](int thread) {
        for (int round = 0; round < 100; ++round) {
            // Some holds are short enough to be begun anew under the others.
            const SqlSharedReads outer(connection, std::chrono::milliseconds(thread % 2));
            const SqlSharedReads inner(connection, std::chrono::seconds(60));
            total += sumOfTable(*connection);
        }
    });
    // Eight threads with 100 rounds of 12 give 9600, also when holds of 0 or 1 ms are renewed
    // while other threads are reading.
    EXPECT_EQ(total, 8 * 100 * (1 + 2 + 4 + 5));
    // All holds of all threads are gone, so the last one to end must have closed the read
    // transaction, and a writer gets the file at once.
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_TRUE(mayTakeToWrite(path_, 0));
    EXPECT_TRUE(connection->ok());
    EXPECT_EQ(errors_.getNumberOfErrors(), 0);
}

/// The statements that the connection has prepared and not finalized.
int preparedStatements(zv_sqlpp11_connection& connection) {
    int statements = 0;
    // Starting from a null statement gives the first one, and a null result ends the walk.
    // Statements in use count as well as idle ones. The callers join their threads first, since a
    // statement finalized during the walk would leave s dangling.
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection.handle(), nullptr); s;
         s = sqlite3_next_stmt(connection.handle(), s))
        ++statements;
    return statements;
}

TEST_F(SharedConnection, IdleStatementsAreKeptUpToALimitWhileThreadsRunTextsOnceAndOften) {
    // Each thread runs a text of its own once per round, more of them together than are kept
    // idle, and between them a shared text twice at once, which needs two statements.
    constexpr int kThreads = 4;
    // Four threads with 150 rounds make 600 different texts, well above the 256 that are kept.
    constexpr int kRounds = 150;
    const auto connection = reader();
    std::vector<std::thread> threads;
    std::atomic<int> total = 0;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            const std::string shared = "SELECT t.a FROM t WHERE (t.a=?)";
            for (int round = 0; round < kRounds; ++round) {
                // outer still stands on its row when inner runs the same text, so the two cannot
                // share one statement: binding 2 for inner would disturb outer.
                auto outer = connection->run(shared, {1});
                auto inner = connection->run(shared, {2});
                total += static_cast<int>(outer.integer(0) + inner.integer(0));
                // The number is unique across threads and rounds: thread 0 takes 0 to 149, thread
                // 3 takes 450 to 599. No text is repeated, and only thread 0 meets the values in
                // the table.
                const std::string once =
                    "SELECT t.a FROM t WHERE (t.a=" + std::to_string(thread * kRounds + round) +
                    ")";
                for (auto rows = connection->run(once); rows; rows.next())
                    total += static_cast<int>(rows.integer(0));
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Each shared pair gives 3; of the texts run once, those of the numbers 1, 2, 4 and 5 have
    // rows.
    EXPECT_EQ(total, kThreads * kRounds * 3 + 1 + 2 + 4 + 5);
    EXPECT_TRUE(connection->ok());
    EXPECT_EQ(preparedStatements(*connection), 256);

    // Beyond the limit a new text is finalized once its rows are done.
    auto rows = connection->run("SELECT t.a FROM t WHERE (t.a>=5)");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.integer(0), 5);
    EXPECT_EQ(preparedStatements(*connection), 257);
    // Assigning empty rows ends the old ones and hands their statement back. With 256 already idle
    // it is not kept, and the count falls from 257 to 256.
    rows = {};
    EXPECT_EQ(preparedStatements(*connection), 256);
}

} // namespace
} // namespace kestrix_test
