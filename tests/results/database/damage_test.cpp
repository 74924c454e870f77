#include "results/database/database_fixture.hpp"
#include "results/database/database_state.hpp"
#include "support/results_database_writer.hpp"

#include <algorithm>
#include <cctype>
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

} // namespace
} // namespace kestrix_test
