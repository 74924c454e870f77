#include "sql/page_trees.hpp"
#include "sql/shared_connection.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <functional>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::HasSubstr;
using zentavo::zv_errs;

constexpr int kCode = zv_errs::ERR_KTX_VXQ_READING_FILE;
constexpr std::int64_t kPageSize = 4096;

/// What the check says of the database at `path`, read by a connection of its own.
std::string damageOfFileAt(const std::string& path) {
    zv_errs errors;
    zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path}, &errors, kCode);
    SqlTransaction reading(reader, "BEGIN");
    std::vector<std::int64_t> roots{1};
    for (auto rows = reader.run("SELECT rootpage FROM sqlite_master WHERE rootpage>0"); rows;
         rows.next())
        roots.push_back(rows.integer(0));
    EXPECT_TRUE(reader.ok()) << errors.getLastErrorString();
    return damageOfPageTrees(reader, roots).value_or("(not looked at)");
}

/// A table of 20,000 rows, an index over a long text, three levels deep, a table without rowids,
/// and a table of one record that spills onto overflow pages.
class PageTrees : public testing::Test {
protected:
    void SetUp() override {
        path_ = directory_.path("trees.db");
        zv_errs errors;
        zv_sqlpp11_connection writer(
            {.path = path_, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode);
        ASSERT_TRUE(writer.execute(
            "PRAGMA page_size = 4096; CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT);"
            "CREATE INDEX t_by_text ON t(text);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO t SELECT i, printf('%0100d', i * 7919 % 20011) FROM n;"
            // Kept in a tree of the index kind, though a table.
            "CREATE TABLE w(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
            "INSERT INTO w SELECT text, id FROM t;"
            // A record too long for its page, which spills onto overflow pages.
            "CREATE TABLE b(blob BLOB); INSERT INTO b VALUES (zeroblob(10000));"))
            << errors.getLastErrorString();
        // Where the pages of each kind stand, from SQLite's own account of them.
        for (auto rows = writer.run("SELECT name, pageno, pagetype, path FROM dbstat"); rows;
             rows.next()) {
            const std::string path = rows.text(3);
            if (rows.text(2) == "internal" && path != "/" && rows.text(0) == "t_by_text")
                indexInterior_.push_back(rows.integer(1));
            if (rows.text(2) == "leaf" && rows.text(0) == "t")
                tableLeaves_.push_back(rows.integer(1));
            if (rows.text(2) == "leaf" && rows.text(0) == "t_by_text")
                indexLeaves_.push_back(rows.integer(1));
            if (rows.text(0) == "b" && path == "/")
                spilling_ = rows.integer(1);
        }
    }

    /// What the check says of the file as it stands.
    std::string damage() const { return damageOfFileAt(path_); }

    /// Changes the bytes from `offset` on in page `page`.
    void overwrite(std::int64_t page, std::int64_t offset, std::string_view bytes) const {
        std::string content = readFile(path_);
        content.replace(static_cast<std::size_t>((page - 1) * kPageSize + offset), bytes.size(),
                        bytes);
        writeFile(path_, content);
    }

    TemporaryDirectory directory_;
    std::string path_;
    std::vector<std::int64_t> indexInterior_, tableLeaves_, indexLeaves_;
    std::int64_t spilling_ = 0;
};

TEST_F(PageTrees, FindTheInteriorPagesThatAreNotAsTheirTreeSays) {
    ASSERT_GE(tableLeaves_.size(), 2u);
    EXPECT_EQ(damage(), "");
    const std::string sound = readFile(path_);
    // Not the first page of its level, which tells how deep the tree is.
    ASSERT_GE(indexInterior_.size(), 2u);
    const std::int64_t inner = indexInterior_.back();
    const auto pageNumber = [](std::int64_t page) {
        return std::string{static_cast<char>(page >> 24), static_cast<char>(page >> 16),
                           static_cast<char>(page >> 8), static_cast<char>(page)};
    };
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* found;
    } damages[] = {
        {"a leaf's kind in an inner page", [&] { overwrite(inner, 0, "\x0a"); }, "is of kind 10"},
        {"a page of garbage below the root",
         [&] { overwrite(inner, 0, std::string(kPageSize, '\x5a')); }, "is of kind 90"},
        {"more cells than fit", [&] { overwrite(inner, 3, "\xff\x00"); }, "cells, more than fit"},
        {"a cell placed past the page", [&] { overwrite(inner, 12, "\xff\xf0"); }, "places cell 0"},
        {"a child beyond the end of the file",
         [&] { overwrite(inner, 8, pageNumber(std::ssize(sound) / kPageSize + 1)); },
         "which the file does not have"},
        {"a child that the table names too",
         [&] { overwrite(inner, 8, pageNumber(tableLeaves_.front())); }, "another names already"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        writeFile(path_, sound);
        d.spoil();
        EXPECT_THAT(damage(), HasSubstr(d.found));
        EXPECT_NE(damage(), "");
    }
}

/// Two bytes of page `page` of `content` from `at` on, as a page stores them.
std::int64_t twoBytesOf(const std::string& content, std::int64_t page, std::int64_t at) {
    const auto byte = [&](std::int64_t offset) {
        return static_cast<unsigned char>(
            content[static_cast<std::size_t>((page - 1) * kPageSize + offset)]);
    };
    return byte(at) << 8 | byte(at + 1);
}

/// The place of the cell of leaf `page` that stands last in it.
std::int64_t lastCellOf(const std::string& content, std::int64_t page) {
    constexpr std::int64_t kCellPointers = 8;
    std::int64_t last = 0;
    for (std::int64_t cell = 0; cell < twoBytesOf(content, page, 3); ++cell)
        last = std::max(last, twoBytesOf(content, page, kCellPointers + 2 * cell));
    return last;
}

// Not the first leaf of its tree, which the walk down reads anyway.
TEST_F(PageTrees, FindTheLeavesThatAreNotAsTheirTreeSays) {
    ASSERT_GE(tableLeaves_.size(), 2u);
    ASSERT_GE(indexLeaves_.size(), 2u);
    ASSERT_GT(spilling_, 1);
    const std::string sound = readFile(path_);
    const std::int64_t leaf = tableLeaves_.back();
    const std::int64_t indexLeaf = indexLeaves_.back();
    const std::int64_t lastCell = lastCellOf(sound, leaf);
    const std::int64_t spilledCell = twoBytesOf(sound, spilling_, 8);
    // The record of 10,004 bytes: its size and rowid take three bytes, then 1,820 of its bytes
    // stand in the page (489 + (10,004 - 489) % 4,092, so that the rest fills whole overflow
    // pages), then the number of its first overflow page.
    constexpr std::int64_t kFirstOverflowAt = 3 + 1820;
    // What the cells, free blocks and fragments fill of the content of `leaf` once one of its
    // cells counts a byte fewer.
    const std::int64_t content = kPageSize - twoBytesOf(sound, leaf, 5);
    const std::string shorterByOne = "take " + std::to_string(content - 1) + " bytes of the " +
                                     std::to_string(content) + " of its content";
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* found;
    } damages[] = {
        {"a leaf of garbage", [&] { overwrite(leaf, 0, std::string(kPageSize, '\x5a')); },
         "is of kind 90 where its tree has 13"},
        {"an index's leaf in a table", [&] { overwrite(leaf, 0, "\x0a"); },
         "is of kind 10 where its tree has 13"},
        {"a table's leaf in an index", [&] { overwrite(indexLeaf, 0, "\x0d"); },
         "is of kind 13 where its tree has 10"},
        {"more cells than fit", [&] { overwrite(leaf, 3, "\xff\x00"); }, "cells, more than fit"},
        {"a cell placed past the page", [&] { overwrite(leaf, 8, "\xff\xf0"); }, "places cell 0"},
        // Cells are looked at several at a time: one within the page's run of cells, and not
        // the first of the page, is found as the first is.
        {"a cell amid the others placed before the content",
         [&] {
             overwrite(leaf, 8 + 2 * 13, std::string{'\x00', '\x10'});
         },
         "places cell 13 at 16, outside its content"},
        {"an index's cell amid the others placed past the page",
         [&] { overwrite(indexLeaf, 8 + 2 * 21, "\xff\xf0"); },
         "places cell 21 at 65520, outside its content"},
        {"a cell amid the others one byte shorter than it stands",
         [&] {
             const std::int64_t at = twoBytesOf(sound, leaf, 8 + 2 * 13);
             overwrite(
                 leaf, at,
                 std::string(
                     1, static_cast<char>(
                            sound[static_cast<std::size_t>((leaf - 1) * kPageSize + at)] - 1)));
         },
         shorterByOne.c_str()},
        {"a cell longer than what is left of the page", [&] { overwrite(leaf, lastCell, "\x7f"); },
         "runs past its page"},
        {"a cell whose size does not end before the page does",
         [&] {
             overwrite(leaf, 8, std::string{'\x0f', '\xfc'});
             overwrite(leaf, kPageSize - 4, "\xff\xff\xff\xff");
         },
         "'s cell 0 runs past its page"},
        {"a free block before the content",
         [&] {
             overwrite(indexLeaf, 1, std::string{'\x00', '\x20'});
         },
         "has a free block at 32, before its content"},
        {"fragments that the page does not have",
         [&] {
             overwrite(
                 indexLeaf, 7,
                 std::string(
                     1, static_cast<char>(
                            sound[static_cast<std::size_t>((indexLeaf - 1) * kPageSize + 7)] + 1)));
         },
         "free blocks and fragments take"},
        {"an overflow page beyond the end of the file",
         [&] { overwrite(spilling_, spilledCell + kFirstOverflowAt, "\x7f\xff\xff\xff"); },
         "names overflow page 2147483647"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        writeFile(path_, sound);
        d.spoil();
        EXPECT_THAT(damage(), HasSubstr(d.found));
    }
}

// Rows of many lengths, some too long for a page, then every third deleted and the rest grown or
// shrunk: pages with free blocks and fragments, spilling cells in tables and indexes, and free
// pages.
constexpr const char* kWornContent =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT, blob BLOB);"
    "CREATE INDEX t_by_text ON t(text);"
    "CREATE TABLE w(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
    "INSERT INTO t SELECT i, printf('%.*c%d', i * 37 % 1500, 'x', i), zeroblob(i * 53 % 9000) "
    "FROM n;"
    "INSERT INTO w SELECT text, blob FROM t;"
    "DELETE FROM t WHERE id % 3 = 0; DELETE FROM w WHERE length(key) % 4 = 1;"
    "UPDATE t SET text = substr(text, 1, id % 7 * 100) || id WHERE id % 5 = 1;"
    "UPDATE w SET value = zeroblob(length(value) / 3 + 5) WHERE length(key) % 3 = 0;"
    // Rowids of one byte to seven, and a table whose rowids all take four.
    "CREATE TABLE r(id INTEGER PRIMARY KEY, value);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
    "INSERT INTO r SELECT i * i * i * 1009, i FROM n;"
    "CREATE TABLE f(id INTEGER PRIMARY KEY, value);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
    "INSERT INTO f SELECT 2097152 + i * 1000, i FROM n;"
    // A table of one page whose first cell, of four bytes, ends the page, among cells whose
    // rowids take four bytes: nothing past the page may be read for them.
    "CREATE TABLE e(value); INSERT INTO e(rowid, value) VALUES (1, NULL);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
    "INSERT INTO e(rowid, value) SELECT 3000000 + i, NULL FROM n;";

TEST(PageTreesOfSoundFiles, AreFoundSoundWhateverTheirPagesAndUpkeep) {
    const struct {
        const char* name;
        const char* settings;
        int reservedBytes;
    } files[] = {
        {"the smallest pages", "PRAGMA page_size = 512;", 0},
        {"the largest pages", "PRAGMA page_size = 65536;", 0},
        {"bytes reserved at the end of each page", "PRAGMA page_size = 4096;", 40},
        {"small pages with bytes reserved", "PRAGMA page_size = 1024;", 32},
        {"pages that map the others for vacuuming", "PRAGMA auto_vacuum = FULL;", 0},
        {"vacuuming in steps", "PRAGMA page_size = 1024; PRAGMA auto_vacuum = INCREMENTAL;", 0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TemporaryDirectory directory;
        const std::string path = directory.path("sound.db");
        {
            zv_errs errors;
            zv_sqlpp11_connection writer(
                {.path = path, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode);
            ASSERT_TRUE(writer.execute(f.settings)) << errors.getLastErrorString();
            if (f.reservedBytes != 0) {
                int reserved = f.reservedBytes;
                ASSERT_EQ(sqlite3_file_control(writer.handle(), "main", SQLITE_FCNTL_RESERVE_BYTES,
                                               &reserved),
                          SQLITE_OK);
            }
            ASSERT_TRUE(writer.execute(kWornContent)) << errors.getLastErrorString();
            if (std::string_view(f.settings).find("INCREMENTAL") != std::string_view::npos) {
                ASSERT_TRUE(writer.execute("PRAGMA incremental_vacuum(10)"));
            }
            auto verdict = writer.run("PRAGMA integrity_check");
            ASSERT_TRUE(verdict);
            EXPECT_EQ(verdict.text(0), "ok");
        }
        const std::string content = readFile(path);
        ASSERT_EQ(static_cast<unsigned char>(content[20]), f.reservedBytes);
        EXPECT_EQ(damageOfFileAt(path), "");
    }
}

// The newest form of a page may stand in the log, and the file's may belong to no tree any more.
TEST(PageTreesOfSoundFiles, AreNotLookedAtInTheFileWhileAWriteAheadLogHoldsItsChanges) {
    TemporaryDirectory directory;
    const std::string path = directory.path("logged.db");
    zv_errs errors;
    zv_sqlpp11_connection writer({.path = path, .flags = SqliteConnectionConfig::kReadWriteCreate},
                                 &errors, kCode);
    ASSERT_TRUE(writer.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT);"));
    ASSERT_EQ(sqlite3_exec(writer.handle(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(writer.execute(
        "PRAGMA wal_autocheckpoint = 0;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO t SELECT i, printf('%0100d', i) FROM n;"));
    EXPECT_EQ(damageOfFileAt(path), "(not looked at)");
}

} // namespace
} // namespace kestrix_test
