#include "sql/indexed_rows.hpp"
#include "sql/shared_connection.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using zentavo::zv_errs;

constexpr int kCode = zv_errs::ERR_KTX_VXQ_READING_FILE;

/// A value as text: integers as numbers, texts quoted, NULL as "null".
std::string show(const StoredValue& value) {
    switch (value.kind) {
    case StoredValue::Kind::Null:
        return "null";
    case StoredValue::Kind::Integer:
        return std::to_string(value.integer);
    case StoredValue::Kind::Real:
        return "real";
    case StoredValue::Kind::Text:
        return "'" + std::string(value.bytes) + "'";
    case StoredValue::Kind::Blob:
        return "blob";
    }
    return "?";
}

/// A row of a, b, rowid, word and number as the tests compare them.
std::string lineOf(const SqlRows& row) {
    return row.text(0) + " " + row.text(1) + " " + row.text(2) + " '" + row.text(3) + "' " +
           row.text(4);
}

/// A table keyed by (a, b) with 6,000 rows stored in no order of the key, several pages deep in
/// both its trees, and a reader of its file that holds the read lock.
class IndexedRowsTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = directory_.path("rows.db");
        std::filesystem::remove(path_);
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute(
            "PRAGMA page_size = 1024;"
            "CREATE TABLE t(a INTEGER, b INTEGER, kind INTEGER, word TEXT, number INTEGER, "
            "PRIMARY KEY (a, b));"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999) "
            "INSERT INTO t SELECT (i * 7919) % 600 - 100, i, i % 3, printf('w%d', i), i * 1000003 "
            "FROM n;"))
            << errors_.getLastErrorString();
    }

    /// The page of the root of the table's key index.
    std::uint32_t indexRootPage() {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        return static_cast<std::uint32_t>(reader.selectInteger(
            "SELECT rootpage FROM sqlite_master WHERE name='sqlite_autoindex_t_1'", {}, 0));
    }

    void open() {
        reader_ = std::make_unique<zv_sqlpp11_connection>(SqliteConnectionConfig{.path = path_},
                                                          &errors_, kCode);
        reading_ = std::make_unique<SqlTransaction>(*reader_, "BEGIN");
        rows_ = rowsOf("t");
    }

    /// The reader of the pages of `table` and of its key's index, on the connection that open()
    /// made.
    std::unique_ptr<IndexedRows> rowsOf(const std::string& table) {
        const auto root = [&](const std::string& name) {
            return reader_->selectInteger("SELECT rootpage FROM sqlite_master WHERE name=?", {name},
                                          0);
        };
        return IndexedRows::open(*reader_, root(table), root("sqlite_autoindex_" + table + "_1"));
    }

    /// What SQLite gives for the rows with a from `first` to `last` of kind 1, in the key's order.
    std::vector<std::string> bySqlite(std::int64_t first, std::int64_t last) {
        std::vector<std::string> rows;
        for (auto row = reader_->run("SELECT a, b, rowid, word, number FROM t WHERE a>=? AND "
                                     "a<=? AND +kind=1 ORDER BY a, b",
                                     {first, last});
             row; row.next())
            rows.push_back(lineOf(row));
        return rows;
    }

    /// The same from the pages, or "failed": as a statement that seeks each value of a on its
    /// own where `seeksEach`, or that seeks `first` and walks on from there.
    std::vector<std::string> fromPages(std::int64_t first, std::int64_t last,
                                       bool seeksEach = true) {
        std::vector<std::string> rows;
        const bool read = rows_->read(
            first, last, 5,
            [](std::span<const StoredValue> entry) {
                return entry.size() == 3 && entry[1].isInteger() && entry[1].integer % 3 == 1
                           ? IndexedRows::Choice::Read
                           : IndexedRows::Choice::Skip;
            },
            [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
                EXPECT_EQ(row.size(), 5u);
                EXPECT_EQ(show(row[0]), show(entry[0]));
                rows.push_back(show(entry[0]) + " " + show(entry[1]) + " " + show(entry[2]) + " " +
                               show(row[3]) + " " + show(row[4]));
                return true;
            },
            seeksEach);
        return read ? rows : std::vector<std::string>{"failed"};
    }

    /// What SQLite gives for the rows of the whole key, or of `a` alone where `b` is none.
    std::vector<std::string> bySqliteKey(std::int64_t a, std::optional<std::int64_t> b) {
        std::vector<std::string> rows;
        for (auto row = b ? reader_->run("SELECT a, b, rowid, word, number FROM t WHERE a=? AND "
                                         "b=? ORDER BY a, b",
                                         {a, *b})
                          : reader_->run("SELECT a, b, rowid, word, number FROM t WHERE a=? "
                                         "ORDER BY a, b",
                                         {a});
             row; row.next())
            rows.push_back(lineOf(row));
        return rows;
    }

    /// The same from the pages by seek(), or "failed".
    std::vector<std::string> fromSeek(std::int64_t a, std::optional<std::int64_t> b) {
        std::vector<std::string> rows;
        std::vector<std::int64_t> key{a};
        if (b)
            key.push_back(*b);
        const bool read = rows_->seek(
            key, 5, [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
                EXPECT_EQ(row.size(), 5u);
                rows.push_back(show(entry[0]) + " " + show(entry[1]) + " " + show(entry[2]) + " " +
                               show(row[3]) + " " + show(row[4]));
                return true;
            });
        return read ? rows : std::vector<std::string>{"failed"};
    }

    /// What a statement that seeks each of `keys` of a in turn gives, in the order of the list.
    std::vector<std::string> bySqliteKeys(std::span<const std::int64_t> keys,
                                          std::string_view index = "",
                                          std::string_view indexed = "a") {
        if (keys.empty())
            return {};
        std::string statement = "SELECT a, b, t.rowid, word, number FROM (VALUES ";
        std::vector<SqlValue> values;
        for (const std::int64_t key : keys) {
            statement += values.empty() ? "(?)" : ",(?)";
            values.emplace_back(key);
        }
        statement += ") AS listed CROSS JOIN t";
        if (!index.empty())
            statement += " INDEXED BY " + std::string(index);
        statement += " WHERE (" + std::string(indexed) + ")=listed.column1";
        std::vector<std::string> rows;
        for (auto row = reader_->runWith(statement, values); row; row.next())
            rows.push_back(lineOf(row));
        return rows;
    }

    /// The same from the pages by seekEach(), or "failed".
    std::vector<std::string> fromSeekEach(std::span<const std::int64_t> keys) {
        std::vector<std::string> rows;
        const bool read = rows_->seekEach(
            keys, 5, [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
                EXPECT_EQ(row.size(), 5u);
                rows.push_back(show(row[0]) + " " + show(row[1]) + " " + show(entry.back()) + " " +
                               show(row[3]) + " " + show(row[4]));
                return true;
            });
        return read ? rows : std::vector<std::string>{"failed"};
    }

    /// Writes `change` to the file through a connection of its own.
    void changeFile(const std::string& change) {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("BEGIN; " + change + "; COMMIT"))
            << errors_.getLastErrorString();
    }

    TemporaryDirectory directory_;
    std::string path_;
    zv_errs errors_;
    std::unique_ptr<zv_sqlpp11_connection> reader_;
    std::unique_ptr<SqlTransaction> reading_;
    std::unique_ptr<IndexedRows> rows_;
};

TEST_F(IndexedRowsTest, GiveTheRowsOfARangeThatSqliteGivesInTheOrderOfTheIndex) {
    open();
    ASSERT_TRUE(rows_);
    const struct {
        std::int64_t first;
        std::int64_t last;
    } ranges[] = {
        {-1000, -101}, {-100, -100}, {-5, 7}, {0, 0}, {250, 320}, {-100, 499}, {499, 2000}, {7, 6},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(std::to_string(range.first) + " to " + std::to_string(range.last));
        EXPECT_EQ(fromPages(range.first, range.last), bySqlite(range.first, range.last));
    }
    EXPECT_EQ(bySqlite(-100, 499).size(), 2000u);
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, FindRowsWhoseRowidsHaveGaps) {
    // Rows are looked up first where rowids without gaps would put them.
    {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("DELETE FROM t WHERE b % 7 = 0 OR b BETWEEN 1000 AND 1200 OR "
                                   "b % 97 BETWEEN 3 AND 20"));
    }
    open();
    ASSERT_TRUE(rows_);
    const std::vector<std::string> whole = bySqlite(-100, 499);
    EXPECT_LT(whole.size(), 1600u);
    EXPECT_EQ(fromPages(-100, 499), whole);
    EXPECT_EQ(fromPages(17, 60), bySqlite(17, 60));
}

TEST_F(IndexedRowsTest, LeaveToSqliteWhatTheyDoNotRead) {
    const struct {
        const char* name;
        const char* change;
        std::int64_t first;
        std::int64_t last;
        bool fails;
    } cases[] = {
        // A value of the first column in the range, as SQLite compares it, that is no integer.
        {"a real", "UPDATE t SET a = 4.5 WHERE b = 2", 4, 5, true},
        // A text is greater than any number, and outside every range of numbers.
        {"a text", "UPDATE t SET a = 'x' WHERE b = 2", -1000, 1000, false},
        {"a row spilling onto overflow pages",
         "UPDATE t SET word = hex(randomblob(2000)) WHERE b = 4", -1000, 1000, true},
        {"a key spilling onto overflow pages", "UPDATE t SET b = hex(randomblob(2000)) WHERE b = 4",
         -1000, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            zv_sqlpp11_connection writer(
                {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_,
                kCode);
            ASSERT_TRUE(writer.execute("BEGIN; " + std::string(c.change) + "; COMMIT"))
                << errors_.getLastErrorString();
        }
        open();
        ASSERT_TRUE(rows_);
        if (c.fails)
            EXPECT_EQ(fromPages(c.first, c.last), std::vector<std::string>{"failed"});
        else
            EXPECT_EQ(fromPages(c.first, c.last), bySqlite(c.first, c.last));
        rows_.reset();
        reading_.reset();
        reader_.reset();
        SetUp();
    }
}

/// The number of the page that the first cell of page `number` leads to.
std::uint32_t firstChild(const std::string& bytes, std::uint32_t number, std::size_t pageSize) {
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
    };
    const std::size_t page = (number - 1) * pageSize;
    const std::size_t cell = page + (byte(page + 12) << 8 | byte(page + 13));
    return byte(cell) << 24 | byte(cell + 1) << 16 | byte(cell + 2) << 8 | byte(cell + 3);
}

TEST_F(IndexedRowsTest, LeaveToSqliteALeafOfTheIndexThatSqliteFindsDamaged) {
    constexpr std::size_t kPageSize = 1024;
    // SQLite takes a page to hold at most (1024 - 8) / 6 cells, a page below the root at least
    // one, and the file to end, for its trees, at the number of pages that its header counts.
    constexpr std::uint32_t kMostCells = (kPageSize - 8) / 6;
    constexpr std::uint32_t kAsHeld = 1000;
    const struct {
        const char* name;
        std::uint32_t cells;
        bool pastTheCount;
    } cases[] = {{"a leaf without cells", 0, false},
                 {"a leaf of more cells than a page holds", 200, false},
                 {"a leaf past the pages that the header counts", kAsHeld, true}};
    const std::uint32_t root = indexRootPage();
    const std::string sound = readFile(path_);
    ASSERT_EQ(sound[(root - 1) * kPageSize], 2) << "an upper page of the index";
    std::uint32_t first = root;
    std::uint32_t parent = root;
    while (sound[(first - 1) * kPageSize] == 2) {
        parent = first;
        first = firstChild(sound, first, kPageSize);
    }
    const std::size_t leaf = (first - 1) * kPageSize;
    ASSERT_EQ(sound[leaf], 10) << "a leaf of the index";
    const auto cellsOf = [&](const std::string& bytes) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[leaf + 3]) << 8 |
                                          static_cast<unsigned char>(bytes[leaf + 4]));
    };
    const std::uint32_t held = cellsOf(sound);
    ASSERT_LT(held, kMostCells);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        if (c.pastTheCount) {
            // A copy of the leaf after the file's last page, where its parent leads.
            const auto added = static_cast<std::uint32_t>(bytes.size() / kPageSize + 1);
            bytes += sound.substr(leaf, kPageSize);
            const std::size_t upper = (parent - 1) * kPageSize;
            const std::size_t cell = upper + (static_cast<unsigned char>(bytes[upper + 12]) << 8 |
                                              static_cast<unsigned char>(bytes[upper + 13]));
            for (int n = 0; n < 4; ++n)
                bytes[cell + n] = static_cast<char>(added >> (24 - 8 * n));
        }
        const std::uint32_t cells = c.cells == kAsHeld ? held : c.cells;
        bytes[leaf + 3] = static_cast<char>(cells >> 8);
        bytes[leaf + 4] = static_cast<char>(cells & 0xff);
        // The pointers past the leaf's own name its cells again, each a sound cell.
        for (std::uint32_t n = held; n < cells; ++n) {
            bytes[leaf + 8 + 2 * n] = bytes[leaf + 8 + 2 * (n % held)];
            bytes[leaf + 9 + 2 * n] = bytes[leaf + 9 + 2 * (n % held)];
        }
        writeFile(path_, bytes);
        open();
        ASSERT_TRUE(rows_);
        EXPECT_EQ(fromPages(-1000, 1000), std::vector<std::string>{"failed"});
        bySqlite(-1000, 1000);
        EXPECT_FALSE(reader_->ok()) << "SQLite reads the leaf";
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
}

TEST_F(IndexedRowsTest, LeaveToSqliteAnEntryWhoseRowidSqliteReadsFromElsewhere) {
    // The entry of b = 7 (a = 7 * 7919 % 600 - 100 = 133, rowid 8): a payload of 8 bytes, a
    // header of 4 (a in two bytes, b and the rowid in one each), then 133, 7 and 8.
    const std::string entry = {8, 4, 2, 1, 1, 0, char(133), 7, 8};
    std::string bytes = readFile(path_);
    const std::size_t at = bytes.find(entry);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(entry, at + 1), std::string::npos);
    // b becomes the constant 1, which takes no byte: read in turn, the rowid would be 7. SQLite
    // reads it from the record's last byte, 8.
    bytes[at + 3] = 9;
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    EXPECT_THAT(bySqlite(133, 133), testing::Contains("133 1 8 'w7' 7000021"));
    EXPECT_EQ(fromPages(133, 133), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, SeeksGiveTheRowsOfAKeyThatSqliteGivesInTheOrderOfTheIndex) {
    open();
    ASSERT_TRUE(rows_);
    // Row i has a = i * 7919 % 600 - 100 and b = i: b = 5 has a = 495, b = 5999 has a = 381.
    const struct {
        std::int64_t a;
        std::optional<std::int64_t> b;
        std::size_t rows;
    } keys[] = {
        {495, 5, 1},    {495, 6, 0},   {381, 5999, 1}, {-100, 0, 1},  {-101, 0, 0}, {500, 0, 0},
        {-100, {}, 10}, {499, {}, 10}, {7, {}, 10},    {-101, {}, 0}, {600, {}, 0}, {495, 5995, 0},
    };
    // Twice over, the second time from the pages held by the first.
    for (int round = 0; round < 2; ++round) {
        for (const auto& key : keys) {
            SCOPED_TRACE(std::to_string(key.a) + " " + (key.b ? std::to_string(*key.b) : "-"));
            const std::vector<std::string> expected = bySqliteKey(key.a, key.b);
            EXPECT_EQ(expected.size(), key.rows);
            EXPECT_EQ(fromSeek(key.a, key.b), expected);
        }
    }
    // Every row of the table, one seek each.
    int wrong = 0;
    for (auto row = reader_->run("SELECT a, b FROM t ORDER BY rowid"); row; row.next())
        wrong +=
            fromSeek(row.integer(0), row.integer(1)) == bySqliteKey(row.integer(0), row.integer(1))
                ? 0
                : 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, SeeksOfAListOfKeysGiveWhatAStatementSeekingEachInTurnGives) {
    // Keys with rows (ten of each a) and without, far apart and next to each other, and the
    // table's first and last.
    open();
    ASSERT_TRUE(rows_);
    const std::vector<std::vector<std::int64_t>> lists = {
        {-101, -100, -99, 7, 8, 138, 376, 498, 499, 500},
        {3},
        {},
        {600, 700},
    };
    for (const auto& keys : lists) {
        SCOPED_TRACE(keys.size());
        EXPECT_EQ(fromSeekEach(keys), bySqliteKeys(keys));
    }
    EXPECT_EQ(bySqliteKeys(lists.front()).size(), 80u);
    std::vector<std::int64_t> every(600);
    std::iota(every.begin(), every.end(), -100);
    EXPECT_EQ(fromSeekEach(every), bySqliteKeys(every));
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, SeeksOfAListAfterOneEndingOnTheLastLeafGiveWhatTheStatementGives) {
    // SQLite searches a key from where the key before left its cursor, where that is on the last
    // leaf: a = 1000 is the index's very last entry, after the ten entries of a = 499.
    changeFile("INSERT INTO t VALUES(1000, 7000, 1, 'last', 1)");
    open();
    ASSERT_TRUE(rows_);
    const std::vector<std::vector<std::int64_t>> lists = {
        {498, 499}, {499, 1000}, {499, 2000}, {499, 2000, 3000}, {499, 500, 1000}, {1000, 1001},
    };
    for (const auto& keys : lists) {
        SCOPED_TRACE(std::to_string(keys.front()) + " " + std::to_string(keys.back()));
        EXPECT_EQ(fromSeekEach(keys), bySqliteKeys(keys));
    }
    EXPECT_EQ(bySqliteKeys(lists[1]).size(), 11u);
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, SeeksOfAListSearchTheLastLeafAsSqliteDoesWhereItsParentBoundsItWrongly) {
    // With a = 1000 the index's last entry, the last leaf holds the entries from a = 492 on. Its
    // parent's last key, which bounds it from below, is raised from a = 492 to 498: a search of
    // a = 497 from the root then ends before that bound, where there is no entry of 497, while
    // SQLite, whose cursor the key before left on the last leaf, searches that leaf alone and
    // finds the entries of 497 there.
    changeFile("INSERT INTO t VALUES(1000, 7000, 1, 'last', 1)");
    constexpr std::size_t kPageSize = 1024;
    std::uint32_t parent = indexRootPage();
    std::string bytes = readFile(path_);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const auto two = [&](std::size_t at) { return std::size_t{byte(at)} << 8 | byte(at + 1); };
    const auto rightmost = [&](std::uint32_t number) {
        const std::size_t page = (number - 1) * kPageSize;
        return std::uint32_t{byte(page + 8)} << 24 | std::uint32_t{byte(page + 9)} << 16 |
               std::uint32_t{byte(page + 10)} << 8 | byte(page + 11);
    };
    ASSERT_EQ(byte((parent - 1) * kPageSize), 2) << "an upper page of the index";
    while (byte((rightmost(parent) - 1) * kPageSize) == 2)
        parent = rightmost(parent);
    const std::size_t leaf = (rightmost(parent) - 1) * kPageSize;
    ASSERT_EQ(byte(leaf), 10) << "a leaf of the index";
    // A cell of an index page: a payload size, a header of that size with a in two bytes, then
    // a; an upper page's cell starts with its child.
    const auto firstA = [&](std::size_t cell) {
        const std::size_t header = cell + 1;
        EXPECT_EQ(byte(header + 1), 2) << "a in two bytes";
        return header + byte(header);
    };
    const std::size_t leafFirst = firstA(leaf + two(leaf + 8));
    ASSERT_EQ(two(leafFirst), 492u);
    const std::size_t upper = (parent - 1) * kPageSize;
    const std::size_t bound = firstA(upper + two(upper + 12 + 2 * (two(upper + 3) - 1)) + 4);
    ASSERT_EQ(two(bound), 492u);
    bytes[bound + 1] = static_cast<char>(498 - 256);
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    const std::int64_t keys[] = {499, 497};
    const std::vector<std::string> listed = bySqliteKeys(keys);
    EXPECT_EQ(listed.size(), 20u) << "SQLite finds the entries of 497 on the last leaf";
    EXPECT_THAT(bySqliteKey(497, std::nullopt), testing::IsEmpty());
    EXPECT_EQ(fromSeek(497, std::nullopt), bySqliteKey(497, std::nullopt));
    const std::vector<std::string> read = fromSeekEach(keys);
    EXPECT_TRUE(read == listed || read == std::vector<std::string>{"failed"})
        << testing::PrintToString(read);
    // The keys the other way round are each searched from the root, as SQLite searches them.
    const std::int64_t rising[] = {497, 499};
    EXPECT_EQ(fromSeekEach(rising), bySqliteKeys(rising));
    EXPECT_EQ(bySqliteKeys(rising).size(), 10u);
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, SeeksOfAListLeaveToSqliteWhatTheyDoNotRead) {
    // Row 2 has a = 138, row 4 a = 376; a list that meets either fails, one that does not is read.
    const struct {
        const char* name;
        const char* change;
        std::vector<std::int64_t> keys;
        bool fails;
    } cases[] = {
        {"a real in the key", "UPDATE t SET a = 138.5 WHERE b = 2", {7, 138, 300}, true},
        {"a text in the key", "UPDATE t SET b = 'x' WHERE b = 2", {138}, true},
        {"a row spilling onto overflow pages",
         "UPDATE t SET word = hex(randomblob(2000)) WHERE b = 4",
         {100, 376},
         true},
        {"a row of another key spilling onto overflow pages",
         "UPDATE t SET word = hex(randomblob(2000)) WHERE b = 4",
         {100, 138, 377},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changeFile(c.change);
        open();
        ASSERT_TRUE(rows_);
        if (c.fails)
            EXPECT_EQ(fromSeekEach(c.keys), std::vector<std::string>{"failed"});
        else
            EXPECT_EQ(fromSeekEach(c.keys), bySqliteKeys(c.keys));
        rows_.reset();
        reading_.reset();
        reader_.reset();
        SetUp();
    }
}

TEST_F(IndexedRowsTest, ReadARangeAfterASeekThatAnExceptionEnded) {
    // What a seek's caller throws out of it leaves no trace in the reads that follow.
    open();
    ASSERT_TRUE(rows_);
    const std::vector<std::int64_t> key{7};
    EXPECT_THROW(
        rows_->seek(key, 5,
                    [](std::span<const StoredValue>, std::span<const StoredValue>) -> bool {
                        throw std::runtime_error("taken");
                    }),
        std::runtime_error);
    EXPECT_EQ(fromPages(0, 20), bySqlite(0, 20));
    EXPECT_EQ(bySqlite(0, 20).size(), 70u);
}

TEST_F(IndexedRowsTest, SeeksLeaveToSqliteWhatTheyDoNotRead) {
    // Row 2 has a = 15738 % 600 - 100 = 138, row 4 has a = 31676 % 600 - 100 = 376.
    const struct {
        const char* name;
        const char* change;
        std::int64_t a;
        std::optional<std::int64_t> b;
        bool fails;
    } cases[] = {
        {"a real in the key", "UPDATE t SET a = 138.5 WHERE b = 2", 138, {}, true},
        {"a text in the key", "UPDATE t SET b = 'x' WHERE b = 2", 138, {}, true},
        {"a row spilling onto overflow pages",
         "UPDATE t SET word = hex(randomblob(2000)) WHERE b = 4", 376, 4, true},
        // Seeks of other keys go past neither.
        {"a row of another key spilling onto overflow pages",
         "UPDATE t SET word = hex(randomblob(2000)) WHERE b = 4", 138, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changeFile(c.change);
        open();
        ASSERT_TRUE(rows_);
        if (c.fails)
            EXPECT_EQ(fromSeek(c.a, c.b), std::vector<std::string>{"failed"});
        else
            EXPECT_EQ(fromSeek(c.a, c.b), bySqliteKey(c.a, c.b));
        rows_.reset();
        reading_.reset();
        reader_.reset();
        SetUp();
    }
}

TEST_F(IndexedRowsTest, SeeksReadTheRowsOfOnlyTheEntriesThatTheirCallerChooses) {
    // The rows with a = 138 have b = 2 + 600 k, and the row of b = 2 spills onto overflow pages;
    // those with a = -100 have b = 600 k.
    changeFile("UPDATE t SET word = hex(randomblob(2000)) WHERE b = 2");
    open();
    ASSERT_TRUE(rows_);
    using Choice = IndexedRows::Choice;
    // The entries whose b / 600 is odd, or even, are chosen; the others are passed over, or fail
    // the seek.
    const auto chosen = [&](std::int64_t a, std::int64_t odd, Choice others) {
        std::vector<std::string> rows;
        const std::vector<std::int64_t> key{a};
        const bool read = rows_->seek(
            key, 5,
            [&](std::span<const StoredValue> entry) {
                EXPECT_EQ(entry.size(), 3u);
                return entry.size() == 3 && entry[1].isInteger() &&
                               entry[1].integer / 600 % 2 == odd
                           ? Choice::Read
                           : others;
            },
            [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
                rows.push_back(show(entry[0]) + " " + show(entry[1]) + " " + show(entry[2]) + " " +
                               show(row[3]) + " " + show(row[4]));
                return true;
            });
        return read ? rows : std::vector<std::string>{"failed"};
    };
    // As a statement gives them that tests the entry in the index before it reads the row.
    const auto bySqliteChosen = [&](std::int64_t a, std::int64_t odd) {
        std::vector<std::string> rows;
        for (auto row = reader_->run("SELECT a, b, rowid, word, number FROM t WHERE a=? AND "
                                     "b / 600 % 2=? ORDER BY a, b",
                                     {a, odd});
             row; row.next())
            rows.push_back(lineOf(row));
        return rows;
    };
    for (const std::int64_t a : {138, -100}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(bySqliteChosen(a, 1).size(), 5u);
        EXPECT_EQ(chosen(a, 1, Choice::Skip), bySqliteChosen(a, 1));
        EXPECT_EQ(chosen(a, 1, Choice::Fail), std::vector<std::string>{"failed"});
    }
    EXPECT_EQ(chosen(-100, 0, Choice::Skip), bySqliteChosen(-100, 0));
    // The row passed over is not read; chosen, or sought without a choice, it fails the seek.
    EXPECT_EQ(chosen(138, 0, Choice::Skip), std::vector<std::string>{"failed"});
    EXPECT_EQ(fromSeek(138, {}), std::vector<std::string>{"failed"});
    EXPECT_EQ(fromSeek(-100, {}), bySqliteKey(-100, {}));
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, SeeksLeaveToSqliteAnEntryWhoseKeyTypeTakesTwoBytes) {
    // The entry of b = 5 (a = 495 = 0x1ef, rowid 6): a payload of 8 bytes, a header of 4 (a in
    // two bytes, b and the rowid in one each), then 495, 5 and 6.
    const std::string entry = {8, 4, 2, 1, 1, 1, char(0xef), 5, 6};
    std::string bytes = readFile(path_);
    const std::size_t at = bytes.find(entry);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(entry, at + 1), std::string::npos);
    // The same 8 bytes with b the constant 1, its type written in two bytes. SQLite compares a
    // key by the first byte of each type, which puts this entry after every integer.
    const std::string damaged = {5, 2, char(0x80), 9, 1, 1, char(0xef), 6};
    bytes.replace(at + 1, damaged.size(), damaged);
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    EXPECT_THAT(bySqliteKey(495, 1), testing::IsEmpty());
    EXPECT_EQ(fromSeek(495, 1), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, SeeksLeaveToSqliteARowInALeafOutOfOrder) {
    constexpr std::size_t kPageSize = 1024;
    std::int64_t root = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        root = reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0);
    }
    std::string bytes = readFile(path_);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const auto two = [&](std::size_t at) { return std::size_t{byte(at)} << 8 | byte(at + 1); };
    const auto four = [&](std::size_t at) {
        return std::int64_t{byte(at)} << 24 | std::int64_t{byte(at + 1)} << 16 |
               std::int64_t{byte(at + 2)} << 8 | byte(at + 3);
    };
    const auto varint = [&](std::size_t& at) {
        std::int64_t value = 0;
        for (int n = 0; n < 9; ++n) {
            const unsigned char next = byte(at++);
            value = n == 8 ? value << 8 | next : value << 7 | (next & 0x7f);
            if (n < 8 && next < 0x80)
                break;
        }
        return value;
    };
    // A leaf of the table with an even number of cells: SQLite probes cell (n - 1) / 2 first,
    // a search from cell n / 2 the one after it.
    std::size_t leaf = 0;
    for (std::vector<std::int64_t> pages{root}; !pages.empty() && leaf == 0;) {
        const std::size_t page = static_cast<std::size_t>(pages.back() - 1) * kPageSize;
        pages.pop_back();
        const std::size_t cells = two(page + 3);
        if (byte(page) == 5) {
            pages.push_back(four(page + 8));
            for (std::size_t n = 0; n < cells; ++n)
                pages.push_back(four(page + two(page + 12 + 2 * n)));
        } else if (byte(page) == 13 && cells % 2 == 0 && cells >= 4) {
            leaf = page;
        }
    }
    ASSERT_NE(leaf, 0u);
    const std::size_t probed = leaf + 8 + 2 * ((two(leaf + 3) - 1) / 2);
    // The rowid of that first probe, which SQLite finds no more once the two cells change places.
    std::size_t cell = leaf + two(probed);
    varint(cell);
    const std::int64_t rowid = varint(cell);
    std::swap(bytes[probed], bytes[probed + 2]);
    std::swap(bytes[probed + 1], bytes[probed + 3]);
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    // Row rowid is b = rowid - 1.
    const std::int64_t b = rowid - 1;
    const std::int64_t a = b * 7919 % 600 - 100;
    EXPECT_THAT(bySqliteKey(a, b), testing::IsEmpty());
    EXPECT_FALSE(reader_->ok());
    EXPECT_EQ(fromSeek(a, b), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, SeeksGiveWhatSqliteGivesWhereAnUpperPageOfEitherTreeIsOutOfOrder) {
    // Many seeks on one reader go down the same upper pages, whose keys it reads once: where two
    // cells of such a page change places, SQLite's search of it leads elsewhere for some keys, and
    // a seek gives what SQLite gives or fails.
    constexpr std::size_t kPageSize = 1024;
    std::uint32_t tableRoot = 0;
    std::uint32_t indexRoot = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        const auto root = [&](const char* name) {
            return static_cast<std::uint32_t>(
                reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name=?", {name}, 0));
        };
        tableRoot = root("t");
        indexRoot = root("sqlite_autoindex_t_1");
    }
    const std::string sound = readFile(path_);
    ASSERT_EQ(sound[(indexRoot - 1) * kPageSize], 2) << "an upper page of the index";
    ASSERT_EQ(sound[(tableRoot - 1) * kPageSize], 5) << "an upper page of the table";
    const std::uint32_t indexBelowRoot = firstChild(sound, indexRoot, kPageSize);
    ASSERT_EQ(sound[(indexBelowRoot - 1) * kPageSize], 2) << "an upper page below the root";
    const auto cellsOf = [&](std::uint32_t page) {
        const std::size_t header = (page - 1) * kPageSize;
        return std::size_t{static_cast<unsigned char>(sound[header + 3])} << 8 |
               static_cast<unsigned char>(sound[header + 4]);
    };
    const std::uint32_t tableBelowRoot = firstChild(sound, tableRoot, kPageSize);
    ASSERT_EQ(sound[(tableBelowRoot - 1) * kPageSize], 5) << "an upper page below the root";
    ASSERT_GE(cellsOf(indexBelowRoot), 4u);
    ASSERT_GE(cellsOf(tableBelowRoot), 4u);
    // The cells of an upper page `at` and `at + 1` change places.
    const auto swapped = [&](std::uint32_t page, std::size_t at) {
        std::string bytes = sound;
        const std::size_t pointers = (page - 1) * kPageSize + 12 + 2 * at;
        std::swap(bytes[pointers], bytes[pointers + 2]);
        std::swap(bytes[pointers + 1], bytes[pointers + 3]);
        return bytes;
    };
    // Keys of a alone and of (a, b), over the whole index; each a holds 10 rows.
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> keys;
    for (std::int64_t a = -101; a <= 500; a += 3)
        keys.emplace_back(a, std::nullopt);
    for (std::int64_t b = 0; b < 6000; b += 37)
        keys.emplace_back(b * 7919 % 600 - 100, b);
    std::vector<std::int64_t> listed;
    for (std::int64_t a = -100; a < 500; a += 11)
        listed.push_back(a);
    open();
    ASSERT_TRUE(rows_);
    std::vector<std::vector<std::string>> soundRows;
    for (const auto& [a, b] : keys) {
        soundRows.push_back(bySqliteKey(a, b));
        EXPECT_EQ(fromSeek(a, b), soundRows.back()) << a;
    }
    EXPECT_EQ(fromSeekEach(listed), bySqliteKeys(listed));
    rows_.reset();
    reading_.reset();
    reader_.reset();
    const struct {
        const char* name;
        std::string bytes;
        bool othersFound;
    } cases[] = {
        {"the first cells of an upper page of the index", swapped(indexBelowRoot, 0), true},
        {"the middle cells of an upper page of the index",
         swapped(indexBelowRoot, cellsOf(indexBelowRoot) / 2), true},
        {"an upper page of the table", swapped(tableBelowRoot, cellsOf(tableBelowRoot) / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path_, c.bytes);
        open();
        ASSERT_TRUE(rows_);
        std::size_t read = 0;
        std::size_t readOtherwise = 0;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const auto& [a, b] = keys[n];
            const std::vector<std::string> fromPages = fromSeek(a, b);
            // Asked of a connection of its own: one that has found the file damaged fails every
            // statement after.
            const std::vector<std::string> bySqlite = [&, a = a, b = b] {
                std::unique_ptr<zv_sqlpp11_connection> reading = std::move(reader_);
                reader_ = std::make_unique<zv_sqlpp11_connection>(
                    SqliteConnectionConfig{.path = path_}, &errors_, kCode);
                std::vector<std::string> rows = bySqliteKey(a, b);
                if (!reader_->ok())
                    rows = {"damaged"};
                reader_ = std::move(reading);
                return rows;
            }();
            if (fromPages == std::vector<std::string>{"failed"})
                continue;
            EXPECT_EQ(fromPages, bySqlite) << a;
            ++read;
            readOtherwise += bySqlite != soundRows[n] ? 1 : 0;
        }
        // Those below the other pages of the tree are read.
        EXPECT_GT(read, keys.size() / 8);
        if (c.othersFound) {
            EXPECT_GT(readOtherwise, 0u) << "keys that SQLite's search leads elsewhere";
        }
        const std::vector<std::string> each = fromSeekEach(listed);
        EXPECT_TRUE(each == bySqliteKeys(listed) || each == std::vector<std::string>{"failed"});
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
}

TEST_F(IndexedRowsTest, RangesGiveWhatSqliteGivesWhereAnUpperPageOfTheIndexIsOutOfOrder) {
    // Where two cells of an upper page of the index change places, SQLite's search for the start
    // of a range and its walk from there meet the entries of the two children out of order, and
    // its search of each value of a range may lead elsewhere: a read of the range gives what the
    // statement that walks it gives, or that which seeks each value, or fails.
    constexpr std::size_t kPageSize = 1024;
    const std::uint32_t indexRoot = indexRootPage();
    const std::string sound = readFile(path_);
    ASSERT_EQ(sound[(indexRoot - 1) * kPageSize], 2) << "an upper page of the index";
    const std::uint32_t upper = firstChild(sound, indexRoot, kPageSize);
    const std::size_t start = (upper - 1) * kPageSize;
    ASSERT_EQ(sound[start], 2) << "an upper page below the root";
    const std::size_t upperCells = std::size_t{static_cast<unsigned char>(sound[start + 3])} << 8 |
                                   static_cast<unsigned char>(sound[start + 4]);
    ASSERT_GE(upperCells, 4u);
    // The cells `at` and `at + 1` of that page change places.
    const auto swapped = [&](std::size_t at) {
        std::string bytes = sound;
        const std::size_t pointers = start + 12 + 2 * at;
        std::swap(bytes[pointers], bytes[pointers + 2]);
        std::swap(bytes[pointers + 1], bytes[pointers + 3]);
        return bytes;
    };
    std::size_t compared = 0;
    for (const std::size_t at : {std::size_t{0}, upperCells / 2, upperCells - 2}) {
        SCOPED_TRACE("cells " + std::to_string(at) + " and " + std::to_string(at + 1));
        writeFile(path_, swapped(at));
        open();
        ASSERT_TRUE(rows_);
        for (std::int64_t first = -100; first < 500; first += 13) {
            for (const std::int64_t length : {0, 9, 60, 250}) {
                const std::int64_t last = first + length;
                // Asked of a connection of its own: one that has found the file damaged fails
                // every statement after.
                std::unique_ptr<zv_sqlpp11_connection> reading = std::move(reader_);
                reader_ = std::make_unique<zv_sqlpp11_connection>(
                    SqliteConnectionConfig{.path = path_}, &errors_, kCode);
                std::vector<std::string> walked = bySqlite(first, last);
                // The same rows sought value by value, of kind 1 as the walk takes them.
                std::vector<std::int64_t> values(static_cast<std::size_t>(last - first + 1));
                std::iota(values.begin(), values.end(), first);
                std::vector<std::string> sought;
                for (const std::string& row : bySqliteKeys(values)) {
                    if (std::stoll(row.substr(row.find(' ') + 1)) % 3 == 1)
                        sought.push_back(row);
                }
                if (!reader_->ok())
                    walked = sought = {"damaged"};
                reader_ = std::move(reading);
                for (const bool seeksEach : {false, true}) {
                    const std::vector<std::string> read = fromPages(first, last, seeksEach);
                    if (read == std::vector<std::string>{"failed"})
                        continue;
                    ++compared;
                    EXPECT_EQ(read, seeksEach ? sought : walked)
                        << first << " to " << last << (seeksEach ? ", seeking each" : "");
                }
            }
        }
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
    // The ranges that lie wholly under other cells are read.
    EXPECT_GT(compared, 100u);
}

TEST_F(IndexedRowsTest, ReadsOfEachValueGiveWhatSqliteGivesWhereAnEntryPastTheRangeIsOutOfOrder) {
    // A read that stands for a seek of each value of a range walks the entries of the range and
    // stops at the first past it. SQLite's search of each value goes on halving the cells of the
    // leaf past that entry, and compares the value with the entry above the leaf: where one of
    // them is out of order, it finds others. The read gives what the seeks give, or fails.
    constexpr std::size_t kPageSize = 1024;
    const std::uint32_t indexRoot = indexRootPage();
    const std::string sound = readFile(path_);
    const auto byte = [&](std::size_t at) {
        return std::size_t{static_cast<unsigned char>(sound.at(at))};
    };
    ASSERT_EQ(byte((indexRoot - 1) * kPageSize), 2u) << "an upper page of the index";
    const std::uint32_t upper = firstChild(sound, indexRoot, kPageSize);
    ASSERT_EQ(byte((upper - 1) * kPageSize), 2u) << "an upper page above the leaves";
    const std::uint32_t leaf = firstChild(sound, upper, kPageSize);
    ASSERT_EQ(byte((leaf - 1) * kPageSize), 10u) << "the first leaf of the index";
    const std::size_t leafCells =
        byte((leaf - 1) * kPageSize + 3) << 8 | byte((leaf - 1) * kPageSize + 4);
    // Where the value of a of cell `n` of page `number` stands, which takes a byte.
    const auto valueOfA = [&](std::uint32_t number, std::size_t n) {
        const std::size_t start = (number - 1) * kPageSize;
        const bool interior = byte(start) == 2;
        const std::size_t pointer = start + (interior ? 12 : 8) + 2 * n;
        // The cell: the child before it on an upper page, the entry's size, its header.
        const std::size_t header =
            start + (byte(pointer) << 8 | byte(pointer + 1)) + (interior ? 4 : 0) + 1;
        EXPECT_EQ(byte(header + 1), 1u) << "a of a byte";
        return header + byte(header);
    };
    struct Damage {
        const char* what;
        std::size_t at;
        signed char value;
    };
    const Damage damages[] = {
        // a of an entry in the middle of the first leaf, past those after it.
        {"an entry of the leaf", valueOfA(leaf, leafCells / 2), 127},
        // a of the entry above the first leaf, below the leaf's own and still the first of its
        // page.
        {"the entry above the leaf", valueOfA(upper, 0), -128},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = sound;
        bytes[damage.at] = static_cast<char>(damage.value);
        writeFile(path_, bytes);
        open();
        ASSERT_TRUE(rows_);
        std::size_t differs = 0;
        std::size_t compared = 0;
        for (std::int64_t first = -130; first < -60; ++first) {
            for (const std::int64_t length : {0, 2, 5, 12, 32}) {
                const std::int64_t last = first + length;
                std::vector<std::int64_t> values(static_cast<std::size_t>(length + 1));
                std::iota(values.begin(), values.end(), first);
                std::vector<std::string> sought;
                for (const std::string& row : bySqliteKeys(values)) {
                    if (std::stoll(row.substr(row.find(' ') + 1)) % 3 == 1)
                        sought.push_back(row);
                }
                ASSERT_TRUE(reader_->ok()) << errors_.getLastErrorString();
                if (bySqlite(first, last) != sought)
                    ++differs;
                const std::vector<std::string> read = fromPages(first, last);
                if (read != std::vector<std::string>{"failed"}) {
                    ++compared;
                    EXPECT_EQ(read, sought) << first << " to " << last;
                }
            }
        }
        // The damage shows: a walk of some ranges finds other rows than the seeks. Ranges that end
        // before it are read.
        EXPECT_GT(differs, 0u);
        EXPECT_GT(compared, 0u);
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
}

TEST_F(IndexedRowsTest, AReaderIsCurrentUntilTheFileIsWritten) {
    open();
    ASSERT_TRUE(rows_);
    EXPECT_EQ(fromSeek(495, 5), bySqliteKey(495, 5));
    EXPECT_TRUE(rows_->stillCurrent());
    // The read lock given back, another connection writes the row that the held pages hold.
    reading_.reset();
    changeFile("UPDATE t SET word = 'changed' WHERE b = 5");
    reading_ = std::make_unique<SqlTransaction>(*reader_, "BEGIN");
    EXPECT_FALSE(rows_->stillCurrent());
    EXPECT_THAT(bySqliteKey(495, 5), testing::ElementsAre("495 5 6 'changed' 5000015"));
    reading_.reset();
    open();
    ASSERT_TRUE(rows_);
    EXPECT_TRUE(rows_->stillCurrent());
    EXPECT_EQ(fromSeek(495, 5), bySqliteKey(495, 5));
}

TEST_F(IndexedRowsTest, LeaveToSqliteALeafOfTheTableWhoseRowidsDoNotRise) {
    // SQLite looks a rowid up in a leaf by halving it, from the cell at (cells - 1) / 2: where
    // that cell's rowid is raised past a later cell's, it looks for that later one among the
    // cells before and reports the file damaged.
    constexpr std::size_t kPageSize = 1024;
    std::string bytes = readFile(path_);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // A cell of a table's leaf: its payload size in one byte, then its rowid, here in two.
    const auto rowidAt = [&](std::size_t page, std::size_t n) {
        return page + (byte(page + 8 + 2 * n) << 8 | byte(page + 9 + 2 * n)) + 1;
    };
    const auto rowidOf = [&](std::size_t at) {
        return static_cast<std::int64_t>((byte(at) & 0x7f) << 7 | byte(at + 1));
    };
    std::size_t leaf = 0;
    std::size_t cells = 0;
    for (std::size_t page = kPageSize; page < bytes.size() && leaf == 0; page += kPageSize) {
        cells = byte(page + 3) << 8 | byte(page + 4);
        if (byte(page) == 13 && cells >= 8 && byte(rowidAt(page, 0)) >= 0x80 &&
            byte(rowidAt(page, 0) + 2) < 0x80)
            leaf = page;
    }
    ASSERT_NE(leaf, 0u);
    const std::size_t probed = (cells - 1) / 2;
    // A later cell whose row is of kind 1 (its b, the rowid less one, is 1 modulo 3).
    std::size_t later = probed + 1;
    while (rowidOf(rowidAt(leaf, later)) % 3 != 2)
        ++later;
    ASSERT_LT(later, cells - 1);
    const std::int64_t rowid = rowidOf(rowidAt(leaf, later));
    ASSERT_EQ(rowid, rowidOf(rowidAt(leaf, 0)) + static_cast<std::int64_t>(later))
        << "rowids without gaps";
    const std::int64_t raised = rowidOf(rowidAt(leaf, cells - 1));
    bytes[rowidAt(leaf, probed)] = static_cast<char>(0x80 | raised >> 7);
    bytes[rowidAt(leaf, probed) + 1] = static_cast<char>(raised & 0x7f);
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    const std::int64_t a = (rowid - 1) * 7919 % 600 - 100;
    bySqlite(a, a);
    EXPECT_FALSE(reader_->ok()) << "SQLite finds the row of rowid " << rowid;
    EXPECT_EQ(fromPages(a, a), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, AFileShortenedUnderTheLockFailsTheReadsThatReachPastItsEnd) {
    // A program that takes no lock may shorten the file while it is read.
    open();
    ASSERT_TRUE(rows_);
    const std::vector<std::string> whole = bySqlite(-100, 499);
    EXPECT_EQ(fromPages(-100, 499), whole);
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) / 2);
    EXPECT_EQ(fromPages(-100, 499), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, ARowOfFewerColumnsGivesThoseItHas) {
    zv_sqlpp11_connection writer({.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
                                 &errors_, kCode);
    ASSERT_TRUE(writer.execute("ALTER TABLE t ADD COLUMN later INTEGER DEFAULT 5"));
    open();
    ASSERT_TRUE(rows_);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(rows_->read(
        0, 0, 6, [](auto) { return IndexedRows::Choice::Read; },
        [&](auto, std::span<const StoredValue> row) {
            sizes.push_back(row.size());
            return true;
        },
        /*seeksEach=*/false));
    EXPECT_THAT(sizes, testing::Each(5u));
    EXPECT_EQ(sizes.size(), 10u);
}

TEST_F(IndexedRowsTest, ReadNumbersOfEveryStoredWidthWhereverTheyStandInTheRecord) {
    // SQLite stores an integer in 1, 2, 3, 4, 6 or 8 bytes, by its size, and a real in 8. Each
    // value stands twice in its row: with the eight bytes of a text after it, and last.
    const std::int64_t integers[] = {
        0,
        1,
        -1,
        127,
        -128,
        128,
        32767,
        -32768,
        32768,
        8388607,
        -8388608,
        8388608,
        2147483647,
        -2147483648,
        2147483648,
        -2147483649,
        0x7fffffffffffLL,
        -0x800000000000LL,
        0x800000000000LL,
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
    };
    const double reals[] = {1.5, -2.25e300, 0.1, -0.0};
    {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("CREATE TABLE w(k INT, v, tail TEXT, last, PRIMARY KEY (k))"));
        std::int64_t key = 0;
        for (const std::int64_t value : integers)
            writer.run("INSERT INTO w VALUES (?, ?, 'eighteen', ?)", {key++, value, value});
        for (const double value : reals)
            writer.run("INSERT INTO w VALUES (?, ?, 'eighteen', ?)", {key++, value, value});
        ASSERT_TRUE(writer.ok()) << errors_.getLastErrorString();
    }
    open();
    const std::unique_ptr<IndexedRows> rows = rowsOf("w");
    ASSERT_TRUE(rows);
    std::vector<std::int64_t> readIntegers;
    std::vector<double> readReals;
    EXPECT_TRUE(rows->read(
        0, 100, 4, [](auto) { return IndexedRows::Choice::Read; },
        [&](auto, std::span<const StoredValue> row) {
            EXPECT_EQ(row.size(), 4u);
            EXPECT_EQ(row[1].kind, row[3].kind);
            if (row[1].kind == StoredValue::Kind::Integer) {
                EXPECT_EQ(row[1].integer, row[3].integer);
                readIntegers.push_back(row[1].integer);
            } else {
                EXPECT_EQ(row[1].kind, StoredValue::Kind::Real);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(row[1].real),
                          std::bit_cast<std::uint64_t>(row[3].real));
                readReals.push_back(row[1].real);
            }
            return true;
        },
        /*seeksEach=*/false));
    EXPECT_THAT(readIntegers, testing::ElementsAreArray(integers));
    ASSERT_EQ(readReals.size(), std::size(reals));
    for (std::size_t n = 0; n < readReals.size(); ++n)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(readReals[n]),
                  std::bit_cast<std::uint64_t>(reals[n]));
}

TEST_F(IndexedRowsTest, ReadKeysOfEveryStoredWidthFromTheIndexByRangeAndBySeek) {
    // The entries of an index of integers are read from their bytes: each width of key, with the
    // rowid after it, and a row of its own to compare with.
    const std::int64_t keys[] = {
        std::numeric_limits<std::int64_t>::min(),
        -0x800000000001LL,
        -0x800000000000LL,
        -2147483649,
        -8388609,
        -32769,
        -129,
        -1,
        0,
        1,
        2,
        127,
        128,
        32768,
        8388608,
        2147483648,
        0x800000000000LL,
        std::numeric_limits<std::int64_t>::max(),
    };
    {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("CREATE TABLE w(k INT, v INT, PRIMARY KEY (k))"));
        // Inserted from the last, so that the rowids do not follow the keys.
        for (std::size_t n = std::size(keys); n-- > 0;)
            writer.run("INSERT INTO w VALUES (?, ?)", {keys[n], static_cast<std::int64_t>(n)});
        ASSERT_TRUE(writer.ok()) << errors_.getLastErrorString();
    }
    open();
    const std::unique_ptr<IndexedRows> rows = rowsOf("w");
    ASSERT_TRUE(rows);
    // Each key with the place in the list that its row holds, and its rowid.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> read;
    const auto take = [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
        EXPECT_EQ(entry.size(), 2u);
        EXPECT_EQ(row.size(), 2u);
        EXPECT_TRUE(entry[0].isInteger() && entry[1].isInteger() && row[0].isInteger() &&
                    row[1].isInteger());
        EXPECT_EQ(entry[0].integer, row[0].integer);
        read.emplace_back(entry[0].integer, row[1].integer, entry[1].integer);
        return true;
    };
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expected;
    for (std::size_t n = 0; n < std::size(keys); ++n)
        expected.emplace_back(keys[n], static_cast<std::int64_t>(n),
                              static_cast<std::int64_t>(std::size(keys) - n));
    EXPECT_TRUE(rows->read(
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 2,
        [](auto) { return IndexedRows::Choice::Read; }, take, /*seeksEach=*/false));
    EXPECT_EQ(read, expected);
    read.clear();
    for (const std::int64_t key : keys)
        EXPECT_TRUE(rows->seek(std::array{key}, 2, take)) << key;
    EXPECT_EQ(read, expected);
    read.clear();
    EXPECT_TRUE(rows->seekEach(keys, 2, take));
    EXPECT_EQ(read, expected);
}

TEST_F(IndexedRowsTest, ReadAnEntryOfTheIndexWhateverItsRecordHolds) {
    // The entry of b = 7 (a = 7 * 7919 % 600 - 100 = 133, rowid 8): a payload of 8 bytes, a
    // header of 4 (a in two bytes, b and the rowid in one each), then 133, 7 and 8. It is the
    // first of the ten entries of a = 133, those of b = 7 + 600 n; each case writes 8 bytes of
    // its own in its place.
    const std::string entry = {8, 4, 2, 1, 1, 0, char(133), 7, 8};
    const std::string sound = readFile(path_);
    const std::size_t at = sound.find(entry);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sound.find(entry, at + 1), std::string::npos);
    // "entry values | row's b 'word'" of the entries of a = 133 after the first, in their order.
    std::vector<std::string> rest;
    for (std::int64_t b = 607; b < 6000; b += 600)
        rest.push_back("133 " + std::to_string(b) + " " + std::to_string(b + 1) + " | " +
                       std::to_string(b) + " 'w" + std::to_string(b) + "'");
    const auto after = [&](const std::string& first) {
        std::vector<std::string> rows{first};
        rows.insert(rows.end(), rest.begin(), rest.end());
        return rows;
    };
    const std::vector<std::string> failed{"failed"};
    const struct {
        const char* name;
        std::string payload;
        std::vector<std::string> walked;
        std::vector<std::string> sought;
    } cases[] = {
        {"the entry as written",
         {4, 2, 1, 1, 0, char(133), 7, 8},
         after("133 7 8 | 7 'w7'"),
         after("133 7 8 | 7 'w7'")},
        // b the constant 1; the rowid, read in turn, is the record's last byte too.
        {"values that end before the record, the rowid last",
         {4, 2, 9, 1, 0, char(133), 8, 8},
         after("133 1 8 | 7 'w7'"),
         after("133 1 8 | 7 'w7'")},
        {"values that end before the record, the rowid elsewhere",
         {4, 2, 9, 1, 0, char(133), 8, 9},
         failed,
         failed},
        {"a header of more bytes than the record",
         {9, 2, 1, 1, 0, char(133), 7, 8},
         failed,
         failed},
        {"a header of no bytes", {0, 2, 1, 1, 0, char(133), 7, 8}, failed, failed},
        {"a header of its size alone", {1, 2, 1, 1, 0, char(133), 7, 8}, failed, failed},
        {"a header of one column", {2, 2, 0, char(133), 7, 8, 8, 8}, failed, failed},
        {"a column past the cell", {4, 2, 1, 4, 0, char(133), 7, 8}, failed, failed},
        {"a real past the cell", {4, 7, 1, 1, 0, char(133), 7, 8}, failed, failed},
        {"a type that no record holds", {4, 2, 10, 1, 0, char(133), 8, 8}, failed, failed},
        // A NULL or a text is no integer: a seek leaves the entry to SQLite, a walk hands it out.
        {"a NULL", {4, 2, 0, 1, 0, char(133), 8, 8}, after("133 null 8 | 7 'w7'"), failed},
        {"a text", {4, 2, 15, 1, 0, char(133), 'x', 8}, after("133 'x' 8 | 7 'w7'"), failed},
        // The type of b, 9, in two bytes: a seek compares a alone.
        {"a type of two bytes",
         {5, 2, char(0x80), 9, 1, 0, char(133), 8},
         after("133 1 8 | 7 'w7'"),
         after("133 1 8 | 7 'w7'")},
        // The size of the header, 5, in two bytes.
        {"a header size of two bytes",
         {char(0x80), 5, 2, 9, 1, 0, char(133), 8},
         after("133 1 8 | 7 'w7'"),
         failed},
        // The last column, the constant 1, stands for the rowid.
        {"a column more than the index holds",
         {5, 2, 9, 1, 9, 0, char(133), 8},
         after("133 1 8 1 | 0 'w0'"),
         after("133 1 8 1 | 0 'w0'")},
    };
    const auto take = [](std::vector<std::string>& rows) {
        return [&rows](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
            std::string line;
            for (const StoredValue& value : entry)
                line += show(value) + " ";
            rows.push_back(line + "| " + show(row[1]) + " " + show(row[3]));
            return true;
        };
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.payload.size(), entry.size() - 1);
        std::string bytes = sound;
        bytes.replace(at + 1, c.payload.size(), c.payload);
        writeFile(path_, bytes);
        open();
        ASSERT_TRUE(rows_);
        for (const bool seeksEach : {true, false}) {
            std::vector<std::string> walked;
            if (!rows_->read(
                    133, 133, 5, [](auto) { return IndexedRows::Choice::Read; }, take(walked),
                    seeksEach))
                walked = failed;
            EXPECT_EQ(walked, c.walked) << "seeking each: " << seeksEach;
        }
        std::vector<std::string> sought;
        if (!rows_->seek(std::array<std::int64_t, 1>{133}, 5, take(sought)))
            sought = failed;
        EXPECT_EQ(sought, c.sought);
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
}

/// What SQLite gives for the rows of `rowids`, sought one after another in the table: "rowid a
/// b kind 'word' number".
std::vector<std::string> bySqliteAt(zv_sqlpp11_connection& reader,
                                    const std::vector<std::int64_t>& rowids) {
    std::string statement = "SELECT t.rowid, a, b, kind, word, number FROM (VALUES ";
    std::vector<SqlValue> values;
    for (const std::int64_t rowid : rowids) {
        statement += values.empty() ? "(?)" : ",(?)";
        values.emplace_back(rowid);
    }
    statement += ") AS placed CROSS JOIN t WHERE t.rowid=placed.column1";
    std::vector<std::string> rows;
    for (auto row = reader.runWith(statement, values); row; row.next())
        rows.push_back(row.text(0) + " " + row.text(1) + " " + row.text(2) + " " + row.text(3) +
                       " '" + row.text(4) + "' " + row.text(5));
    return rows;
}

/// The same from the pages, or "failed".
std::vector<std::string> fromPagesAt(IndexedRows& pages, const std::vector<std::int64_t>& rowids) {
    std::vector<std::string> rows;
    const bool read =
        pages.readRows(rowids, 5, [&](std::size_t at, std::span<const StoredValue> row) {
            EXPECT_EQ(row.size(), 5u);
            rows.push_back(std::to_string(rowids.at(at)) + " " + show(row[0]) + " " + show(row[1]) +
                           " " + show(row[2]) + " " + show(row[3]) + " " + show(row[4]));
            return true;
        });
    return read ? rows : std::vector<std::string>{"failed"};
}

TEST_F(IndexedRowsTest, GiveTheRowsOfAListOfRowidsThatSqliteGivesInTheOrderOfTheList) {
    // The rows are rowids 1 to 6,000 in some 200 leaves of the table below two levels of upper
    // pages: runs in order and against it, across leaves, a row twice, rowids of no row.
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> spread;
    for (std::int64_t n = 0; n < 700; ++n)
        spread.push_back(n * 2713 % 6007);
    const std::vector<std::vector<std::int64_t>> lists = {
        {1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1},
        {17, 17, 18, 17},
        {0, -7, 6001, kLeast, kMost, 6000, 1},
        {30, 31, 120, 121, 122, 5990, 31, 2999, 3000, 3001},
        spread,
    };
    open();
    ASSERT_TRUE(rows_);
    for (const std::vector<std::int64_t>& rowids : lists) {
        SCOPED_TRACE(rowids.size());
        EXPECT_EQ(fromPagesAt(*rows_, rowids), bySqliteAt(*reader_, rowids));
    }
    EXPECT_THAT(fromPagesAt(*rows_, {}), testing::IsEmpty());
    EXPECT_EQ(bySqliteAt(*reader_, spread).size(), 699u);
    EXPECT_THAT(bySqliteAt(*reader_, {4}), testing::ElementsAre("4 257 3 0 'w3' 3000009"));
    // Rows read from the pages by the index and by rowid, one read after another, agree.
    EXPECT_EQ(fromPages(-100, 499), bySqlite(-100, 499));
    EXPECT_EQ(fromPagesAt(*rows_, spread), bySqliteAt(*reader_, spread));
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTest, LeaveToSqliteRowsSoughtInPagesThatSqliteMaySearchOtherwise) {
    constexpr std::size_t kPageSize = 1024;
    std::uint32_t root = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        root = static_cast<std::uint32_t>(
            reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0));
    }
    const std::string sound = readFile(path_);
    ASSERT_EQ(sound[(root - 1) * kPageSize], 5) << "an upper page of the table";
    std::uint32_t leaf = root;
    while (sound[(leaf - 1) * kPageSize] == 5)
        leaf = firstChild(sound, leaf, kPageSize);
    ASSERT_EQ(sound[(leaf - 1) * kPageSize], 13) << "a leaf of the table";
    // Two cells of a page swapped: their keys no longer ascend.
    const auto swapped = [&](std::uint32_t page, std::size_t header) {
        std::string bytes = sound;
        const std::size_t pointers = (page - 1) * kPageSize + header;
        std::swap(bytes[pointers], bytes[pointers + 2]);
        std::swap(bytes[pointers + 1], bytes[pointers + 3]);
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::int64_t> rowids;
    } cases[] = {
        {"two cells of the first leaf swapped", swapped(leaf, 8), {5000, 2}},
        {"two cells of the root swapped", swapped(root, 12), {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path_, c.bytes);
        open();
        ASSERT_TRUE(rows_);
        EXPECT_EQ(fromPagesAt(*rows_, c.rowids), std::vector<std::string>{"failed"});
        // A walk of the index finds the rows of its entries through the same pages.
        EXPECT_EQ(fromPages(-100, 499), std::vector<std::string>{"failed"});
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
    // Rows far from a damaged leaf are read as SQLite reads them.
    writeFile(path_, swapped(leaf, 8));
    open();
    ASSERT_TRUE(rows_);
    EXPECT_EQ(fromPagesAt(*rows_, {5000, 4000}), bySqliteAt(*reader_, {5000, 4000}));
}

TEST_F(IndexedRowsTest, LeaveToSqliteAChildOfPageZeroAfterAReadThatFailed) {
    // No page has the number 0: SQLite finds an upper page that names it as a child damaged. A
    // read that failed on a child past the end of the file leaves what the buffer of that level
    // held before, which is no page 0.
    constexpr std::size_t kPageSize = 1024;
    std::uint32_t root = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        root = static_cast<std::uint32_t>(
            reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0));
    }
    std::string bytes = readFile(path_);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // An upper page below the root, whose children are leaves.
    const std::uint32_t upper = firstChild(bytes, root, kPageSize);
    const std::size_t start = (upper - 1) * kPageSize;
    ASSERT_EQ(byte(start), 5) << "an upper page of the table";
    ASSERT_EQ(byte((firstChild(bytes, upper, kPageSize) - 1) * kPageSize), 13) << "a leaf below";
    ASSERT_GE(std::size_t{byte(start + 3)} << 8 | byte(start + 4), 3u) << "three cells or more";
    const auto cell = [&](std::size_t n) {
        return start + (std::size_t{byte(start + 12 + 2 * n)} << 8 | byte(start + 13 + 2 * n));
    };
    // The key of its second cell, the last rowid under that cell's child.
    std::int64_t key = 0;
    for (std::size_t at = cell(1) + 4;; ++at) {
        key = key << 7 | (byte(at) & 0x7fU);
        if ((byte(at) & 0x80U) == 0)
            break;
    }
    const auto setChild = [&](std::size_t n, std::uint32_t child) {
        for (std::size_t b = 0; b < 4; ++b)
            bytes[cell(n) + b] = static_cast<char>(child >> (24 - 8 * b));
    };
    setChild(1, static_cast<std::uint32_t>(bytes.size() / kPageSize + 100));
    setChild(2, 0);
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    EXPECT_EQ(fromPagesAt(*rows_, {1}), bySqliteAt(*reader_, {1}));
    EXPECT_EQ(fromPagesAt(*rows_, {key}), std::vector<std::string>{"failed"});
    EXPECT_THAT(bySqliteAt(*reader_, {key + 1}), testing::IsEmpty());
    EXPECT_FALSE(reader_->ok()) << "SQLite reads the row of rowid " << key + 1;
    EXPECT_EQ(fromPagesAt(*rows_, {key + 1}), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, GiveTheRowsThatSqliteStepsToFromTheRowFoundJustBefore) {
    // SQLite seeks the rowid after the one it found last by stepping to the next row of the
    // table, which need not be where a search from the root leads: in a table whose upper pages
    // bound their children wrongly, it finds rows there that a search of them alone does not.
    constexpr std::size_t kPageSize = 1024;
    std::uint32_t root = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        root = static_cast<std::uint32_t>(
            reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0));
    }
    const std::string sound = readFile(path_);
    std::vector<std::uint32_t> upper = {root};
    while (sound[(upper.back() - 1) * kPageSize] == 5)
        upper.push_back(firstChild(sound, upper.back(), kPageSize));
    upper.pop_back();
    ASSERT_EQ(upper.size(), 2u) << "two levels of upper pages";
    // The key of the first cell of an upper page, the last rowid of its first child, moved by
    // `by` in the last byte of its varint; `key` is the key before.
    const auto moved = [&](std::uint32_t page, int by, std::int64_t& key) {
        std::string bytes = sound;
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        const std::size_t start = (page - 1) * kPageSize;
        std::size_t at = start + (std::size_t{byte(start + 12)} << 8 | byte(start + 13)) + 4;
        key = 0;
        for (; byte(at) & 0x80U; ++at)
            key = key << 7 | (byte(at) & 0x7fU);
        key = key << 7 | byte(at);
        const int last = byte(at) + by;
        EXPECT_TRUE(last >= 0 && last < 0x80);
        bytes[at] = static_cast<char>(last);
        return bytes;
    };
    const struct {
        const char* name;
        std::uint32_t page;
        int by;
    } cases[] = {
        {"the first leaf bounded past its last row", upper[1], 2},
        {"the first leaf bounded before its last rows", upper[1], -2},
        {"the first half of the table bounded past its last row", upper[0], 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t key = 0;
        writeFile(path_, moved(c.page, c.by, key));
        open();
        ASSERT_TRUE(rows_);
        // The rows that a search of the upper pages misses.
        const std::int64_t low = std::min(key, key + c.by) + 1;
        const std::int64_t high = std::max(key, key + c.by);
        EXPECT_THAT(bySqliteAt(*reader_, {low}), testing::IsEmpty());
        EXPECT_EQ(bySqliteAt(*reader_, {low - 1, low}).size(), 2u);
        std::vector<std::int64_t> onward(3000);
        std::iota(onward.begin(), onward.end(), 1);
        const std::vector<std::vector<std::int64_t>> lists = {
            onward,
            {low - 1, low, high, high + 1},
            {low - 2, low - 1, low, low + 1, low + 2, low + 3, low + 4},
            {low - 1, low, low - 1, low, low},
            {high, high + 1, low, low + 1},
            {low - 2, low, high},
            {low - 1, low + 1, high + 1, 1, 2, 3},
        };
        for (const std::vector<std::int64_t>& rowids : lists) {
            SCOPED_TRACE(testing::PrintToString(rowids));
            EXPECT_EQ(fromPagesAt(*rows_, rowids), bySqliteAt(*reader_, rowids));
        }
        EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
        // A walk of the index finds each entry's row as SQLite does, or leaves the walk to SQLite
        // where SQLite finds the table damaged: SQLite too seeks the rows of the entries chosen
        // by their key alone.
        std::vector<std::string> walked;
        for (auto row = reader_->run("SELECT a, b, rowid, word, number FROM t WHERE a>=-100 AND "
                                     "a<=499 AND b%3=1 ORDER BY a, b");
             row; row.next())
            walked.push_back(lineOf(row));
        EXPECT_EQ(fromPages(-100, 499),
                  reader_->ok() ? walked : std::vector<std::string>{"failed"});
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
}

TEST_F(IndexedRowsTest, SeeksGiveTheRowsThatSqliteStepsToFromTheRowFoundJustBefore) {
    // A seek looks the rows of its entries up as SQLite's cursor on the table does: the rowid
    // after the one found just before by stepping to the next row, which in a table whose upper
    // pages bound their children wrongly is not where a search from the root leads. Indexes of
    // pairs of rows that follow each other give keys of two such entries (row i has b = i - 1).
    {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("CREATE INDEX even_pairs ON t(b / 2);"
                                   "CREATE INDEX odd_pairs ON t((b + 1) / 2)"))
            << errors_.getLastErrorString();
    }
    constexpr std::size_t kPageSize = 1024;
    const std::string sound = readFile(path_);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(sound[at]); };
    std::uint32_t leafBounds = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        leafBounds = static_cast<std::uint32_t>(
            reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0));
    }
    while (byte((firstChild(sound, leafBounds, kPageSize) - 1) * kPageSize) == 5)
        leafBounds = firstChild(sound, leafBounds, kPageSize);
    // The key of the first cell of that upper page, the last rowid of the first leaf, in the
    // last byte of its varint.
    const std::size_t start = (leafBounds - 1) * kPageSize;
    std::size_t at = start + (std::size_t{byte(start + 12)} << 8 | byte(start + 13)) + 4;
    std::int64_t last = 0;
    for (; byte(at) & 0x80U; ++at)
        last = last << 7 | (byte(at) & 0x7fU);
    last = last << 7 | byte(at);
    // The two rows on either side of the wrong bound: the first one a search finds, the second
    // one a step from it.
    const struct {
        const char* name;
        int by;
        std::int64_t first;
    } cases[] = {
        {"the first leaf bounded past its last row", 2, last},
        {"the first leaf bounded before its last rows", -2, last - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        bytes[at] = static_cast<char>(byte(at) + c.by);
        writeFile(path_, bytes);
        // Rows first and first + 1 have b = first - 1 and first.
        const bool even = (c.first - 1) % 2 == 0;
        const std::int64_t key = (c.first - 1 + (even ? 0 : 1)) / 2;
        reader_ = std::make_unique<zv_sqlpp11_connection>(SqliteConnectionConfig{.path = path_},
                                                          &errors_, kCode);
        reading_ = std::make_unique<SqlTransaction>(*reader_, "BEGIN");
        const std::string index = even ? "even_pairs" : "odd_pairs";
        rows_ = IndexedRows::open(
            *reader_,
            reader_->selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0),
            reader_->selectInteger("SELECT rootpage FROM sqlite_master WHERE name=?", {index}, 0));
        ASSERT_TRUE(rows_);
        EXPECT_THAT(bySqliteAt(*reader_, {c.first + 1}), testing::IsEmpty());
        std::vector<std::string> expected;
        for (auto row = reader_->run("SELECT a, b, rowid, word, number FROM t INDEXED BY " + index +
                                         " WHERE (b + ?) / 2 = ?",
                                     {even ? 0 : 1, key});
             row; row.next())
            expected.push_back(lineOf(row));
        EXPECT_EQ(expected.size(), 2u);
        EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
        std::vector<std::string> sought;
        const std::int64_t soughtKey[] = {key};
        EXPECT_TRUE(rows_->seek(
            soughtKey, 5,
            [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
                sought.push_back(show(row[0]) + " " + show(row[1]) + " " + show(entry.back()) +
                                 " " + show(row[3]) + " " + show(row[4]));
                return true;
            }));
        EXPECT_EQ(sought, expected);
        // In a list the rows of a key are looked up from where those of the key before left the
        // cursor, as one statement that seeks them in turn does.
        const std::int64_t keys[] = {key - 1, key, key + 1};
        const std::vector<std::string> listed =
            bySqliteKeys(keys, index, even ? "b / 2" : "(b + 1) / 2");
        EXPECT_EQ(listed.size(), 6u);
        EXPECT_EQ(fromSeekEach(keys), listed);
        rows_.reset();
        reading_.reset();
        reader_.reset();
    }
}

TEST_F(IndexedRowsTest, LeaveToSqliteRowsSoughtThatTheyDoNotRead) {
    {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("UPDATE t SET word = hex(randomblob(2000)) WHERE rowid = 5"));
    }
    open();
    ASSERT_TRUE(rows_);
    EXPECT_EQ(fromPagesAt(*rows_, {4, 6}), bySqliteAt(*reader_, {4, 6}));
    EXPECT_EQ(fromPagesAt(*rows_, {4, 5, 6}), std::vector<std::string>{"failed"});
    EXPECT_EQ(bySqliteAt(*reader_, {4, 5, 6}).size(), 3u);
    // A program that takes no lock may shorten the file while it is read.
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) / 2);
    EXPECT_EQ(fromPagesAt(*rows_, {5990}), std::vector<std::string>{"failed"});
}

TEST_F(IndexedRowsTest, AreNotReadFromTheFileOfADatabaseWithAWriteAheadLog) {
    // Open while the reader reads, so that the log stands beside the file.
    zv_sqlpp11_connection writer({.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate},
                                 &errors_, kCode);
    ASSERT_TRUE(writer.execute("PRAGMA journal_mode=WAL; UPDATE t SET number = 0 WHERE b = 1"));
    open();
    EXPECT_EQ(bySqlite(-100, 499).size(), 2000u);
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
    EXPECT_FALSE(rows_);
}

/// Every row of t as SQLite reads the table alone in the order of its rowids, or as readTable()
/// gives it ("failed" where it fails).
class IndexedRowsTableTest : public IndexedRowsTest {
protected:
    std::vector<std::string> tableBySqlite() {
        std::vector<std::string> rows;
        for (auto row = reader_->run("SELECT rowid, a, b, word, number FROM t NOT INDEXED "
                                     "ORDER BY rowid");
             row; row.next())
            rows.push_back(lineOf(row));
        return rows;
    }

    std::vector<std::string> tableFromPages() {
        std::vector<std::string> rows;
        const bool read =
            rows_->readTable(5, [&](std::int64_t rowid, std::span<const StoredValue> row) {
                EXPECT_EQ(row.size(), 5u);
                rows.push_back(std::to_string(rowid) + " " + show(row[0]) + " " + show(row[1]) +
                               " " + show(row[3]) + " " + show(row[4]));
                return true;
            });
        return read ? rows : std::vector<std::string>{"failed"};
    }
};

TEST_F(IndexedRowsTableTest, GiveEveryRowOfTheTableInTheOrderOfItsRowids) {
    open();
    ASSERT_TRUE(rows_);
    const std::vector<std::string> bySqlite = tableBySqlite();
    ASSERT_EQ(bySqlite.size(), 6000u);
    EXPECT_EQ(bySqlite[7], "8 133 7 'w7' 7000021");
    EXPECT_EQ(tableFromPages(), bySqlite);
    // A take that stops the read fails it.
    int taken = 0;
    EXPECT_FALSE(rows_->readTable(
        1, [&](std::int64_t, std::span<const StoredValue>) { return ++taken < 10; }));
    EXPECT_EQ(taken, 10);
    EXPECT_TRUE(reader_->ok()) << errors_.getLastErrorString();
}

TEST_F(IndexedRowsTableTest, LeaveToSqliteARowOnOverflowPagesOrALeafThatSqliteFindsDamaged) {
    {
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors_, kCode);
        ASSERT_TRUE(writer.execute("UPDATE t SET word = hex(randomblob(2000)) WHERE b = 4000"));
    }
    open();
    ASSERT_TRUE(rows_);
    EXPECT_EQ(tableBySqlite().size(), 6000u);
    EXPECT_EQ(tableFromPages(), std::vector<std::string>{"failed"});
    rows_.reset();
    reading_.reset();
    reader_.reset();

    // The last leaf of the table, its cells counted as none.
    constexpr std::size_t kPageSize = 1024;
    std::uint32_t root = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        root = static_cast<std::uint32_t>(
            reader.selectInteger("SELECT rootpage FROM sqlite_master WHERE name='t'", {}, 0));
    }
    std::string bytes = readFile(path_);
    ASSERT_EQ(bytes[(root - 1) * kPageSize], 5) << "an upper page of the table";
    std::uint32_t page = root;
    while (bytes[(page - 1) * kPageSize] == 5) {
        const std::size_t at = (page - 1) * kPageSize + 8;
        page = static_cast<unsigned char>(bytes[at]) << 24 |
               static_cast<unsigned char>(bytes[at + 1]) << 16 |
               static_cast<unsigned char>(bytes[at + 2]) << 8 |
               static_cast<unsigned char>(bytes[at + 3]);
    }
    const std::size_t leaf = (page - 1) * kPageSize;
    ASSERT_EQ(bytes[leaf], 13) << "a leaf of the table";
    bytes[leaf + 3] = 0;
    bytes[leaf + 4] = 0;
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    EXPECT_EQ(tableFromPages(), std::vector<std::string>{"failed"});
    tableBySqlite();
    EXPECT_FALSE(reader_->ok()) << "SQLite reads the leaf";
}

TEST_F(IndexedRowsTableTest, LeaveToSqliteARowWhoseValuesEndBeforeTheRecordHoweverItIsSought) {
    // The row of b = 7 (a = 133, kind 1, word 'w7', number 7000021 = 0x6acfd5): a header of 6
    // (a in two bytes, b in one, kind the constant 1, a text of 2 bytes, number in three), then
    // its values, 14 bytes in all.
    const std::string row = {6,         2, 1,   9,   17,   3,          0,
                             char(133), 7, 'w', '7', 0x6a, char(0xcf), char(0xd5)};
    std::string bytes = readFile(path_);
    const std::size_t at = bytes.find(row);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(row, at + 1), std::string::npos);
    // The word becomes a text of one byte: read up to its last column, whose type ends the
    // header, the values end a byte before the record, which SQLite reports as damage.
    bytes[at + 4] = 15;
    writeFile(path_, bytes);
    open();
    ASSERT_TRUE(rows_);
    EXPECT_THAT(bySqliteKey(133, 7), testing::IsEmpty());
    EXPECT_FALSE(reader_->ok());
    EXPECT_EQ(fromSeek(133, 7), std::vector<std::string>{"failed"});
    EXPECT_EQ(fromPages(133, 133), std::vector<std::string>{"failed"});
    EXPECT_EQ(tableFromPages(), std::vector<std::string>{"failed"});
    EXPECT_EQ(fromPagesAt(*rows_, {8}), std::vector<std::string>{"failed"});
    EXPECT_EQ(fromPagesAt(*rows_, {7, 9}).size(), 2u);
    // Read short of that last column, SQLite parses no whole header and finds nothing amiss.
    std::vector<std::string> fewer;
    EXPECT_TRUE(rows_->seek(std::vector<std::int64_t>{133, 7}, 4,
                            [&](std::span<const StoredValue>, std::span<const StoredValue> row) {
                                fewer.push_back(show(row[3]));
                                return true;
                            }));
    EXPECT_THAT(fewer, testing::ElementsAre("'w'"));
}

} // namespace
} // namespace kestrix_test
