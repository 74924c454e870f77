#include "results/database/database_fixture.hpp"
#include "results/database/database_state.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "support/summary_walk.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>

namespace kestrix_test {
namespace {

using testing::HasSubstr;
using zentavo::zv_errs;
using zentavo::zv_inputquery;
using zentavo::zv_psm_types;

/// Reads all that a caller might, and returns the number of queries.
int readEverything(const Vxq& file) {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file.getHeaderKeyValues(keys, values);
    file.getSearchParametersKeyValues(keys, values);
    for (int database = -1; database <= 2; ++database) {
        file.getNumSeqs(database);
        file.getDatabaseType(database);
        file.getReferenceDatabaseNumberOfSL(database);
    }
    file.anyPMF();
    file.anySQ();
    file.anyTag();
    const int queries = std::min(file.getNumQueries(), 40);
    for (int q = 1; q <= queries; ++q) {
        const zv_inputquery query = file.getInputQuery(q);
        query.getStringTitle(true);
        query.getSeq(1);
        query.getTag(1);
        query.getPeakList(2);
        query.getTotalIonsIntensity();
        file.getObservedMass(q);
        file.getQmatch(q, zv_psm_types::PSM_ERRTOL);
    }
    return queries;
}

class DamagedDatabase : public DatabaseTest {};

INSTANTIATE_TEST_SUITE_P(WithAndWithoutKeys, DamagedDatabase, testing::Bool());

TEST_P(DamagedDatabase, DamagedTablesGiveARecordedErrorOrTheirDefaults) {
    const struct {
        const char* damage;
        int queries;
        const char* error; // empty when the file reads without one
        bool keysAllowIt = true;
    } cases[] = {
        {"DROP TABLE query__data", 0, "no such table: query__data"},
        {"DROP TABLE search__header", 0, "no such table: search__header"},
        {"DROP TABLE query__summary", 3, "no such table: query__summary"},
        {"UPDATE query__data SET source_index = NULL, title = NULL, num_vals = NULL,"
         " ions1 = NULL, pep_tol = NULL; UPDATE query__summary SET observed_m_z = NULL,"
         " psm_type = NULL, charge = NULL",
         3, ""},
        {"UPDATE query__data SET num_vals = 'many', ions1 = x'00ff3a', pep_tol = 'abc',"
         " title = 12.5, internals_max_mass = 'x'; UPDATE query__summary SET psm_type = 'x'",
         3, ""},
        {"INSERT INTO query__data(query_id) VALUES(9223372036854775807), (-5);"
         "INSERT INTO query__summary(query_id, psm_type) VALUES(1, 99), (1, -3),"
         " (9223372036854775807, 0)",
         40, ""},
        // A text sorts after every number, so it is the largest query number, and reads as 0.
        {"INSERT INTO query__data(query_id) VALUES(NULL), ('x')", 0, "", false},
        {"INSERT INTO search__databases(db_id, db_type) VALUES(9223372036854775807, NULL),"
         " (NULL, 'SL'), (1, 'AA'), (1, 'NA')",
         3, ""},
    };
    for (const auto& c : cases) {
        if (keyed() && !c.keysAllowIt)
            continue;
        const auto file = open(numberedQueries(1, 3) + c.damage);
        EXPECT_EQ(readEverything(*file), c.queries) << c.damage;
        EXPECT_TRUE(file->isValid());
        if (*c.error == '\0')
            continue;
        std::vector<std::string> readingErrors;
        for (int entry = 1; entry <= file->getNumberOfErrors(); ++entry) {
            if (file->getErrorNumber(entry) == zv_errs::ERR_KTX_VXQ_READING_FILE)
                readingErrors.push_back(file->getErrorString(entry));
        }
        EXPECT_THAT(readingErrors, testing::Contains(HasSubstr(c.error))) << c.damage;
    }
}

/// The texts of the entries of `number`.
std::vector<std::string> textsOf(const Vxq& file, int number) {
    std::vector<std::string> texts;
    for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry) {
        if (file.getErrorNumber(entry) == number)
            texts.push_back(file.getErrorString(entry));
    }
    return texts;
}

TEST_P(DamagedDatabase, ADatabaseThatSqliteFindsMalformedIsInvalidAndSaysWhy) {
    const std::string rollback = readFile(write(numberedQueries(1, 3000)));
    const std::string logged = write(numberedQueries(1, 3000));
    runSql(logged, "PRAGMA journal_mode=WAL");
    const std::string wal = readFile(logged);
    ASSERT_GT(rollback.size(), 100000u);
    // The first page holds the header and the list of tables, which statements are prepared
    // from; the pages of the tables are read only as statements run.
    const auto tablesSpoilt = [](std::string bytes) {
        std::fill(bytes.begin() + 4096, bytes.end(), '\xff');
        return bytes;
    };
    const std::string malformed = "database disk image is malformed";
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"cut short", rollback.substr(0, 100000), malformed},
        {"cut short in write-ahead-log mode", wal.substr(0, 100000), malformed},
        {"cut to a few pages", rollback.substr(0, 4096 * 3), malformed},
        {"with its tables spoilt", tablesSpoilt(rollback), "zvk_sqlite3_step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = directory_.write("damaged.vxq", c.bytes);
        const Vxq file(path.c_str());
        readEverything(file);
        EXPECT_FALSE(file.isValid());
        EXPECT_THAT(
            textsOf(file, zv_errs::ERR_KTX_VXQ_DAMAGED_FILE),
            testing::ElementsAre(testing::AllOf(
                HasSubstr("The VXQ file is damaged or cannot be read: "), HasSubstr(c.reason))));
    }
}

TEST_P(DamagedDatabase, AFileWithFlippedBitsNeitherCrashesNorHangs) {
    const std::string path =
        write(numberedQueries(1, 25) + "INSERT INTO query__seq VALUES(3, 1, 'seq');"
                                       "INSERT INTO search__header VALUES('date', '5');");
    const std::string sound = readFile(path);
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        std::string damaged = sound;
        for (int flip = 0; flip < 1 + round % 8; ++flip)
            damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
        const std::string copy = directory_.write("damaged.vxq", damaged);
        const Vxq file(copy.c_str());
        readEverything(file);
        // Flipped bits may leave the file readable, or make SQLite find it malformed.
        EXPECT_EQ(file.isValid(), textsOf(file, zv_errs::ERR_KTX_VXQ_DAMAGED_FILE).empty());
    }
}

/// Every column of a table of the results database that the library's own statements name as
/// "table.column", found in its sources: the tables are those with "__" in their name, the
/// summary caches' own ("cached_...") aside. Not schema_version, which tells a results database
/// from another file: a file whose statement fails there is read as none.
std::set<std::pair<std::string, std::string>> columnsNamedByStatements() {
    const auto isNameCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    std::set<std::pair<std::string, std::string>> named;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourcePath("src"))) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".hpp")
            continue;
        const std::string text = readFile(entry.path().string());
        for (std::size_t dot = text.find('.'); dot != std::string::npos;
             dot = text.find('.', dot + 1)) {
            std::size_t start = dot;
            while (start > 0 && isNameCharacter(text[start - 1]))
                --start;
            std::size_t end = dot + 1;
            while (end < text.size() && isNameCharacter(text[end]))
                ++end;
            const std::string table = text.substr(start, dot - start);
            const std::string column = text.substr(dot + 1, end - dot - 1);
            const bool ofResults =
                table.find("__") != std::string::npos && !table.starts_with("cached_");
            if (ofResults && !column.empty() && column != "rowid")
                named.emplace(table, column);
        }
    }
    return named;
}

// A table that lacks a column that the library reads, as a flipped bit in the text of its schema
// leaves it, is no damage that SQLite reports: a statement that names the column fails as it runs
// and is reported as any failure to read, and the file stays valid.
TEST(DamagedSchema, ATableWithoutAColumnThatTheLibraryReadsFailsOnlyTheStatementsThatNameIt) {
    const TemporaryDirectory directory;
    const std::string sound = directory.path("sound.vxq");
    Search search;
    search.queries = {{.matches = {{"PEPTIDEK", 40}}}, {.matches = {{"SAMPLER", 35}}}};
    writeResultsDatabase(sound, search, {.pageSize = 512});
    const std::string bytes = readFile(sound);
    const std::string path = directory.path("F000001.vxq");
    const auto openedAfter = [&](const std::string& sql) {
        writeFile(path, bytes);
        if (!sql.empty())
            runSql(path, sql);
        return std::make_unique<Vxq>(path.c_str(), 0, "", 0, directory.path("cache").c_str());
    };
    const auto numbers = [](const Vxq& file) {
        std::set<int> found;
        for (int n = 1; n <= file.getNumberOfErrors(); ++n)
            found.insert(file.getErrorNumber(n));
        return found;
    };

    const auto named = columnsNamedByStatements();
    ASSERT_TRUE(named.contains(std::pair("psm__linked_sites", "site_from")));
    ASSERT_TRUE(named.contains(std::pair("query__data", "title")));
    const std::set<int> none;
    const std::set<int> reading = {zv_errs::ERR_KTX_VXQ_READING_FILE};
    for (const auto& [table, column] : named) {
        SCOPED_TRACE(table + "." + column);
        const auto file = openedAfter("ALTER TABLE " + table + " RENAME COLUMN " + column + " TO " +
                                      column + "_renamed");
        EXPECT_TRUE(file->isValid());
        // Opening reads a few tables; any other column fails where a statement names it.
        EXPECT_THAT(numbers(*file), testing::AnyOf(none, reading));
        if (numbers(*file).empty()) {
            EXPECT_EQ(file->getNumQueries(), 2);
        }
        // Its rows are then read by the statements alone, never from the pages past SQLite.
        EXPECT_TRUE(kestrix_internal::DatabaseFileAccess::state(*file).lacksReadColumn);
    }
    // SQLite takes names without regard to the case of their letters; a column that the library
    // does not read, or a table missing altogether, leaves the rest to be read as it can.
    for (const char* sql :
         {"", "ALTER TABLE psm__linked_sites RENAME COLUMN site_from TO SITE_From",
          "ALTER TABLE query__data ADD COLUMN later TEXT", "DROP TABLE psm__monolinks"}) {
        SCOPED_TRACE(sql);
        const auto file = openedAfter(sql);
        EXPECT_TRUE(file->isValid());
        EXPECT_EQ(file->getNumQueries(), 2);
        EXPECT_THAT(numbers(*file), testing::IsEmpty());
        EXPECT_FALSE(kestrix_internal::DatabaseFileAccess::state(*file).lacksReadColumn);
    }
    // A table of the header read as the file is opened: the statement fails, and its text is
    // SQLite's own.
    {
        const auto file = openedAfter("ALTER TABLE search__header RENAME COLUMN value TO valuf");
        EXPECT_TRUE(file->isValid());
        EXPECT_THAT(textsOf(*file, zv_errs::ERR_KTX_VXQ_READING_FILE),
                    testing::ElementsAre(testing::HasSubstr("no such column")));
    }
}

/// The root page of the table or index `name` of the database at `path`; 0 where it has none.
std::uint32_t rootPageOf(const std::string& path, const std::string& name) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const auto root = static_cast<std::uint32_t>(
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return root;
}

// The uncached summary reads the matches of blocks of queries through the indexes of their tables
// from the pages of the file, past SQLite. Where two cells of an upper page of an index change
// places, it must read what SQLite reads, or report the file damaged. SQLite alone reads a file
// whose header says that its changes stand in a write-ahead log, from the same pages.
TEST(DamagedIndexPages, ASummaryReadsWhatSqliteReadsWhereTwoCellsOfAnUpperPageChangePlaces) {
    constexpr std::size_t kPageSize = 512;
    // The versions of the file format that SQLite reads and writes, and the one of a log.
    constexpr std::size_t kFormatAt = 18;
    constexpr char kWriteAheadLog = 2;
    const TemporaryDirectory directory;
    Search search;
    for (int q = 1; q <= 150; ++q)
        search.queries.push_back(
            {.matches = {{"PEPTIDEK", 30.0 + q % 23, {{"P1"}, {"P2"}}},
                         {q % 2 == 0 ? "SAMPLER" : "LVNELTEFAK", 12.0 + q % 7, {{"P3"}}}},
             .decoys = {{"KEDITPEP", 20.0 + q % 5, {{"###REV###P1"}}}}});
    const std::string sound = directory.path("sound.vxq");
    writeResultsDatabase(sound, search, {.pageSize = kPageSize});
    const std::string soundBytes = readFile(sound);
    // The usual report, every hit and every match of each; "damaged" where the file says so.
    const auto report = [&](std::string bytes, bool logged) {
        if (logged)
            bytes[kFormatAt] = bytes[kFormatAt + 1] = kWriteAheadLog;
        const std::string folder = directory.path(logged ? "logged" : "paged");
        std::filesystem::remove_all(folder);
        const std::string path =
            directory.write(std::string(logged ? "logged" : "paged") + "/F000001.vxq", bytes);
        const Vxq file(path.c_str());
        zentavo::zv_peptidesummary summary(file, kReport.params());
        const Walked walked = walkEveryHit(summary);
        if (!file.isValid())
            return std::string("damaged");
        return std::to_string(summary.getNumberOfHits()) + " hits, " +
               std::to_string(walked.matches) + " matches, " + std::to_string(walked.residues) +
               " residues, scores " + std::to_string(walked.scores);
    };
    ASSERT_EQ(report(soundBytes, false), report(soundBytes, true));
    ASSERT_NE(report(soundBytes, false), "damaged");
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(soundBytes.at(at)));
    };
    const auto twoBytes = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    const auto fourBytes = [&](std::size_t at) { return twoBytes(at) << 16 | twoBytes(at + 2); };
    int compared = 0;
    for (const char* index :
         {"sqlite_autoindex_psm__peptides_1", "sqlite_autoindex_psm__proteins_1"}) {
        SCOPED_TRACE(index);
        // The upper pages of the index, from its root down.
        std::vector<std::uint32_t> uppers{rootPageOf(sound, index)};
        ASSERT_EQ(byte((uppers.front() - 1) * kPageSize), 2u) << "an upper page of the index";
        for (std::size_t n = 0; n < uppers.size(); ++n) {
            const std::size_t start = (uppers[n] - 1) * kPageSize;
            const std::size_t cells = twoBytes(start + 3);
            for (std::size_t cell = 0; cell <= cells; ++cell) {
                const std::uint32_t child = cell < cells
                                                ? fourBytes(start + twoBytes(start + 12 + 2 * cell))
                                                : fourBytes(start + 8);
                if (byte((child - 1) * kPageSize) == 2)
                    uppers.push_back(child);
            }
        }
        for (const std::uint32_t upper : uppers) {
            const std::size_t start = (upper - 1) * kPageSize;
            const std::size_t cells = twoBytes(start + 3);
            for (std::size_t at = 0; at + 1 < cells; ++at) {
                SCOPED_TRACE("cells " + std::to_string(at) + " and " + std::to_string(at + 1) +
                             " of page " + std::to_string(upper));
                std::string bytes = soundBytes;
                const std::size_t pointers = start + 12 + 2 * at;
                std::swap(bytes[pointers], bytes[pointers + 2]);
                std::swap(bytes[pointers + 1], bytes[pointers + 3]);
                const std::string paged = report(bytes, false);
                if (paged == "damaged")
                    continue;
                ++compared;
                EXPECT_EQ(paged, report(bytes, true));
            }
        }
    }
    EXPECT_GT(compared, 0);
}

/// The leaves of the tree whose root is page `root` of a file of `pageSize` bytes a page, in
/// no particular order.
std::vector<std::uint32_t> leavesOfTree(const std::string& bytes, std::size_t pageSize,
                                        std::uint32_t root) {
    constexpr unsigned char kTableLeaf = 0x0d;
    constexpr unsigned char kIndexLeaf = 0x0a;
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at)));
    };
    const auto twoBytes = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    const auto fourBytes = [&](std::size_t at) { return twoBytes(at) << 16 | twoBytes(at + 2); };
    std::vector<std::uint32_t> pending{root};
    std::vector<std::uint32_t> leaves;
    while (!pending.empty()) {
        const std::uint32_t page = pending.back();
        pending.pop_back();
        const std::size_t start = (page - 1) * pageSize;
        if (byte(start) == kTableLeaf || byte(start) == kIndexLeaf) {
            leaves.push_back(page);
            continue;
        }
        const std::size_t cells = twoBytes(start + 3);
        for (std::size_t cell = 0; cell < cells; ++cell)
            pending.push_back(fourBytes(start + twoBytes(start + 12 + 2 * cell)));
        pending.push_back(fourBytes(start + 8));
    }
    return leaves;
}

// A cell that starts in the last bytes of a page is read by SQLite from what lies in memory past
// the page, the addresses of its page cache, which depend on what was allocated before, down to
// the length of the file's name. A leaf of a table or an index with a cell that runs past its end
// makes the file damaged wherever it lies, rather than read as sound in some folders; and so it
// does where the summary reads the leaf from the file's pages past SQLite, though it may not need
// that cell, as SQLite alone does. A file whose header says that its changes stand in a log is
// read through SQLite alone.
TEST(DamagedTablePages, ALeafWithACellThatRunsPastItsEndIsDamageInEveryFolderAndForEitherReader) {
    constexpr std::size_t kPageSize = 4096;
    constexpr std::size_t kFormatAt = 18;
    constexpr char kWriteAheadLog = 2;
    const TemporaryDirectory directory;
    const std::string sound = directory.path("sound.vxq");
    const std::optional<Search> search = generatedSearch("typical", 120);
    ASSERT_TRUE(search);
    writeResultsDatabase(sound, *search, {.pageSize = kPageSize});
    const std::string soundBytes = readFile(sound);
    const auto report = [&](std::string bytes, const std::string& folder, bool logged) {
        if (logged)
            bytes[kFormatAt] = bytes[kFormatAt + 1] = kWriteAheadLog;
        const std::string path = directory.write(folder + "/F000001.vxq", bytes);
        std::string answer;
        {
            const Vxq file(path.c_str());
            zentavo::zv_peptidesummary summary(file, kReport.params());
            const Walked walked = walkEveryHit(summary);
            answer = !file.isValid() && !textsOf(file, zv_errs::ERR_KTX_VXQ_DAMAGED_FILE).empty()
                         ? "damaged"
                         : std::to_string(summary.getNumberOfHits()) + " hits, " +
                               std::to_string(walked.matches) + " matches";
        }
        std::filesystem::remove_all(directory.path(folder));
        return answer;
    };
    ASSERT_NE(report(soundBytes, "f", false), "damaged");
    ASSERT_EQ(report(soundBytes, "f", false), report(soundBytes, "f", true));
    // A cell at the last byte has its header past the page; one at the third byte from the end
    // has no room for the smallest cell, of four bytes. One at the fifth from the end ends past
    // the page unless the bytes there make a cell of five bytes at most: the summary must then
    // read what SQLite alone reads.
    const struct {
        std::size_t fromTheEnd;
        std::vector<std::string> folders;
        bool damage;
    } cases[] = {
        // Folders whose names differ in length by steps of the allocator's.
        {1, {"f", std::string(17, 'f'), std::string(33, 'f')}, true},
        {3, {"f"}, true},
        {5, {"f"}, false},
    };
    int leaves = 0;
    for (const char* tree : {"psm__peptides", "sqlite_autoindex_psm__peptides_1", "psm__proteins",
                             "sqlite_autoindex_psm__proteins_1"}) {
        const std::vector<std::uint32_t> all =
            leavesOfTree(soundBytes, kPageSize, rootPageOf(sound, tree));
        // A dozen leaves of each tree, spread over it, show what all of them would.
        constexpr std::size_t kLeavesATree = 12;
        for (std::size_t n = 0; n < all.size();
             n += std::max<std::size_t>(1, all.size() / kLeavesATree)) {
            const std::uint32_t leaf = all[n];
            ++leaves;
            const std::size_t start = (leaf - 1) * kPageSize;
            // The first cell, whose row a search of the page may pass over.
            const std::size_t pointer = start + 8;
            for (const auto& c : cases) {
                std::string bytes = soundBytes;
                bytes[pointer] = static_cast<char>((kPageSize - c.fromTheEnd) >> 8);
                bytes[pointer + 1] = static_cast<char>((kPageSize - c.fromTheEnd) & 0xff);
                for (const std::string& folder : c.folders) {
                    SCOPED_TRACE(std::string(tree) + ", page " + std::to_string(leaf) + ", " +
                                 std::to_string(c.fromTheEnd) + " bytes from the end, folder of " +
                                 std::to_string(folder.size()));
                    const std::string alone = report(bytes, folder, true);
                    EXPECT_EQ(report(bytes, folder, false), alone);
                    if (c.damage) {
                        EXPECT_EQ(alone, "damaged");
                    }
                }
            }
        }
    }
    EXPECT_GT(leaves, 8);
}

// A results database in write-ahead-log mode whose log holds nothing, as a program that used
// that mode leaves it, is read with its summary cache as any other: the cache is written and
// read back, with the answers of the file without the cache and no warning, and nothing is made
// beside the file.
TEST(LoggedResultsDatabase, IsReadWithItsSummaryCacheAsAnyOther) {
    constexpr std::size_t kFormatAt = 18;
    constexpr char kWriteAheadLog = 2;
    const TemporaryDirectory directory;
    const std::optional<Search> search = generatedSearch("typical", 120);
    ASSERT_TRUE(search);
    const std::string written = directory.path("written.vxq");
    writeResultsDatabase(written, *search, {.pageSize = 4096});
    std::string bytes = readFile(written);
    bytes[kFormatAt] = bytes[kFormatAt + 1] = kWriteAheadLog;
    const std::string path = directory.write("logged/F000001.vxq", bytes);
    const std::string cache = directory.path("cache");
    const auto walk = [&](bool cached) {
        const Vxq file(path.c_str(), 0, "", cached ? Vxq::RESFILE_USE_CACHE : Vxq::RESFILE_NOFLAG,
                       cache.c_str());
        SummaryOptions options = kReport;
        if (cached)
            options.flags2 |= zentavo::zv_peptidesummary::ZVPEPSUM_USE_CACHE;
        zentavo::zv_peptidesummary summary(file, options.params());
        const Walked walked = walkEveryHit(summary);
        std::string answer = std::to_string(summary.getNumberOfHits()) + " hits, " +
                             std::to_string(walked.matches) + " matches";
        for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
            answer += "; " + file.getErrorString(entry);
        return answer;
    };
    const std::string uncached = walk(false);
    ASSERT_THAT(uncached, testing::Not(HasSubstr(";")));
    // The first writes the caches, the second reads them.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(walk(true), uncached) << pass;
        bool cacheWritten = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
            cacheWritten = cacheWritten || (entry.is_regular_file() && entry.file_size() > 0);
        EXPECT_TRUE(cacheWritten) << pass;
    }
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path("logged")))
        beside.push_back(entry.path().filename().string());
    EXPECT_THAT(beside, testing::ElementsAre("F000001.vxq"));
}
} // namespace
} // namespace kestrix_test
