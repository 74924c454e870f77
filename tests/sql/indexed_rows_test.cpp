#include "sql/indexed_rows.hpp"
#include "sql/shared_connection.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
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

    void open() {
        reader_ = std::make_unique<zv_sqlpp11_connection>(SqliteConnectionConfig{.path = path_},
                                                          &errors_, kCode);
        reading_ = std::make_unique<SqlTransaction>(*reader_, "BEGIN");
        const auto root = [&](const std::string& name) {
            return reader_->selectInteger("SELECT rootpage FROM sqlite_master WHERE name=?", {name},
                                          0);
        };
        rows_ = IndexedRows::open(*reader_, root("t"), root("sqlite_autoindex_t_1"));
    }

    /// What SQLite gives for the rows with a from `first` to `last` of kind 1, in the key's order.
    std::vector<std::string> bySqlite(std::int64_t first, std::int64_t last) {
        std::vector<std::string> rows;
        for (auto row = reader_->run("SELECT a, b, rowid, word, number FROM t WHERE a>=? AND "
                                     "a<=? AND +kind=1 ORDER BY a, b",
                                     {first, last});
             row; row.next())
            rows.push_back(row.text(0) + " " + row.text(1) + " " + row.text(2) + " '" +
                           row.text(3) + "' " + row.text(4));
        return rows;
    }

    /// The same from the pages, or "failed".
    std::vector<std::string> fromPages(std::int64_t first, std::int64_t last) {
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
            /*seeksEach=*/true);
        return read ? rows : std::vector<std::string>{"failed"};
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
    std::uint32_t root = 0;
    {
        zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path_}, &errors_, kCode);
        root = static_cast<std::uint32_t>(reader.selectInteger(
            "SELECT rootpage FROM sqlite_master WHERE name='sqlite_autoindex_t_1'", {}, 0));
    }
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

} // namespace
} // namespace kestrix_test
