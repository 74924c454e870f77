/*
 * Sends rows through SqlBatchInsert into an in-memory SQLite table and reads them back as text.
 * Rows are gathered into statements of many rows; a full one is sent at once, and the rest goes
 * out with flush() or when the inserter is destroyed. Several tests therefore keep the inserter in
 * an inner block and look at the table after it. A failed statement marks the connection as
 * failed, and later rows are dropped.
 */
#include "sql/batch_insert.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::HasSubstr;
using zentavo::zv_errs;

constexpr int kCode = zv_errs::ERR_FAIL_MK_CDB_FILE;

class BatchInsert : public testing::Test {
protected:
    void SetUp() override {
        // n is the primary key, so a repeated n is the way these tests make a statement fail.
        ASSERT_TRUE(connection.execute(
            "CREATE TABLE t(set_id INTEGER, n INTEGER PRIMARY KEY, x REAL, s TEXT)"));
    }

    /// The rows of t as text, in the order of n.
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        // typeof(x) shows how SQLite stored the number, which tells a real from a text such as
        // NaN.
        for (auto rows = connection.run("SELECT set_id,n,typeof(x),x,s FROM t ORDER BY n"); rows;
             rows.next())
            texts.push_back(std::to_string(rows.integer(0)) + " " +
                            std::to_string(rows.integer(1)) + " " + rows.text(2) + " " +
                            rows.text(3) + " " + (rows.isNull(4) ? "NULL" : rows.text(4)));
        return texts;
    }

    // Declared before the connection, which is given its address: members are destroyed in reverse
    // order, so the list outlives its user.
    zv_errs errors;
    zv_sqlpp11_connection connection{
        {.path = ":memory:", .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode};
};

TEST_F(BatchInsert, SendsEveryRowInOrderOverSeveralStatements) {
    constexpr int kRows = 1000; // several full statements and a part of one
    {
        SqlBatchInsert insert(connection, "INSERT INTO t (set_id,n,x,s) VALUES", "(7,?,?,?)");
        // The width counts the placeholders and not the constant 7. At 128 rows a statement, as
        // used further down, 1000 rows make seven full statements and a rest of 104.
        EXPECT_EQ(insert.rowWidth(), 3u);
        for (int n = 1; n <= kRows; ++n)
            insert.add(n, n / 2.0, "row " + std::to_string(n));
    }
    const auto stored = rows();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(stored.front(), "7 1 real 0.5 row 1");
    EXPECT_EQ(stored[499], "7 500 real 250.0 row 500");
    EXPECT_EQ(stored.back(), "7 1000 real 500.0 row 1000");
    EXPECT_TRUE(connection.ok());
}

TEST_F(BatchInsert, TakesNullsNonFiniteNumbersAndQuotes) {
    SqlBatchInsert insert(connection, "INSERT INTO t (set_id,n,x,s) VALUES", "(1,?,?,?)");
    insert.add(1, std::optional<double>(), nullptr);
    // NaN and infinity are stored as text, which a REAL column keeps because it does not read as a
    // number.
    insert.add(2, std::numeric_limits<double>::quiet_NaN(), std::string("it's"));
    insert.add(3, -std::numeric_limits<double>::infinity(), std::optional<std::string>("x"));
    // The column turns true into 1.0.
    insert.add(4, true, std::optional<std::string>());
    // The inserter is still alive when the rows are read, so the rest has to be sent by hand.
    insert.flush();
    EXPECT_THAT(rows(), testing::ElementsAre("1 1 null  NULL", "1 2 text NaN it's",
                                             "1 3 text -Inf x", "1 4 real 1.0 NULL"));
}

TEST_F(BatchInsert, AFailedStatementIsRecordedAndStopsTheRest) {
    {
        SqlBatchInsert insert(connection, "INSERT INTO t (set_id,n,x,s) VALUES", "(1,?,?,?)");
        insert.add(1, 1.0, "a");
        // Both rows wait in the same statement, so the repeated key shows up at the flush and not
        // here.
        insert.add(1, 2.0, "same key");
        insert.flush();
        insert.add(2, 3.0, "after the failure");
    }
    EXPECT_FALSE(connection.ok());
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("Failed to create cache file"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(BatchInsert, AKeptStatementOutlivesAChangeOfTheSchema) {
    // This has to equal the batch size of the inserter. Otherwise no full statement would have run
    // before the schema changes, and the test would miss its case.
    constexpr int kRowsPerStatement = 128;
    {
        SqlBatchInsert insert(connection, "INSERT INTO t (set_id,n,x,s) VALUES", "(3,?,?,?)");
        for (int n = 1; n <= kRowsPerStatement; ++n)
            insert.add(n, 1.0, "before");
        // The statement kept for full batches is prepared again by SQLite.
        ASSERT_TRUE(connection.execute("CREATE INDEX t_by_s ON t (s)"));
        for (int n = kRowsPerStatement + 1; n <= 2 * kRowsPerStatement; ++n)
            insert.add(n, 2.0, "after");
    }
    EXPECT_EQ(rows().size(), 2u * kRowsPerStatement);
    EXPECT_EQ(connection.selectInteger("SELECT count(1) FROM t WHERE s='after'", {}, -1),
              kRowsPerStatement);
    EXPECT_TRUE(connection.ok());
}

TEST_F(BatchInsert, AFailedFullStatementIsRecordedAndStopsTheRest) {
    constexpr int kRowsPerStatement = 128;
    {
        SqlBatchInsert insert(connection, "INSERT INTO t (set_id,n,x,s) VALUES", "(1,?,?,?)");
        // These keys are 1 to 128 and the next batch has 128 to 255, also a full statement, which
        // fails on its first row.
        for (int n = 1; n <= kRowsPerStatement; ++n)
            insert.add(n, 1.0, "first");
        // The second full statement repeats a key of the first.
        for (int n = kRowsPerStatement; n < 2 * kRowsPerStatement; ++n)
            insert.add(n, 2.0, "second");
        insert.add(1000, 3.0, "after the failure");
    }
    EXPECT_FALSE(connection.ok());
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("Failed to create cache file"));
    // The failed connection reads nothing more: the rows are counted past it.
    int stored = -1;
    const auto count = [](void* result, int, char** values, char**) {
        *static_cast<int*>(result) = std::stoi(values[0]);
        // Any other value would make sqlite3_exec stop and return an error.
        return 0;
    };
    ASSERT_EQ(sqlite3_exec(connection.handle(), "SELECT count(1) FROM t", count, &stored, nullptr),
              SQLITE_OK);
    // The first statement stays stored, while the second leaves none of its rows, not even those
    // with new keys.
    EXPECT_EQ(stored, kRowsPerStatement);
}

} // namespace
} // namespace kestrix_test
