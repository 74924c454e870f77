#include "results/database/database_fixture.hpp"
#include "results/database/query_cache.hpp"
#include "sql/shared_connection.hpp"
#include "support/counted_statements.hpp"

#include <mutex>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_psm_types;

/// The summary values of each query as the getters give them, a line each.
std::vector<std::string> valuesOf(const Vxq& file, std::span<const int> queries) {
    std::vector<std::string> lines;
    for (const int q : queries) {
        lines.push_back(std::to_string(q) + ": " + std::to_string(file.getObservedMass(q)) + " " +
                        std::to_string(file.getObservedIntensity(q)) + " " +
                        std::to_string(file.getObservedCharge(q)) + " " +
                        std::to_string(file.getObservedMrValue(q)) + " " +
                        std::to_string(file.getQmatch(q, zv_psm_types::PSM_STANDARD)) + " " +
                        std::to_string(file.getQplughole(q, zv_psm_types::PSM_STANDARD)) +
                        " decoy " + std::to_string(file.getObservedCharge(q, true)) + " " +
                        std::to_string(file.getObservedMrValue(q, true)) + " " +
                        std::to_string(file.getQmatch(q, zv_psm_types::PSM_DECOY)));
    }
    return lines;
}

/// Forty queries with a target row each (no intensity), and decoy rows for queries 5 and 7.
const std::string kForty = numberedQueries(1, 40) +
                           "INSERT INTO query__summary(query_id, psm_type, observed_mr, charge, "
                           "qmatch) VALUES(5, 1, 55, 3, 7), (7, 1, 77.5, 4, 8);";

struct Case {
    const char* name;
    std::string sql;
    /// Whether a keyed table is read by SQLite rather than from its pages.
    bool bySqlite;
};

const Case kCases[] = {
    {"sound", "", false},
    {"a kind of match that does not exist",
     "INSERT INTO query__summary VALUES(15, 9, 1, 1, 1, 1, 1, 1);", false},
    // The statement converts a real charge and a text mass as SQLite converts them.
    {"a charge that is a real", "UPDATE query__summary SET charge = 2.75 WHERE query_id = 9;",
     true},
    {"a mass that is text", "UPDATE query__summary SET observed_mr = '901x' WHERE query_id = 9;",
     true},
    // The statement reads the kind from the index: 0.5 is none of the kinds, but reads as 0.
    {"a kind of match in the key that is a real",
     "UPDATE query__summary SET psm_type = 0.5, charge = 6 WHERE query_id = 11;", true},
    {"a row spilling onto overflow pages",
     "ALTER TABLE query__summary ADD COLUMN note BLOB;"
     "UPDATE query__summary SET note = randomblob(6000) WHERE query_id = 13;",
     true},
};

class QueryValues : public DatabaseTest {};

INSTANTIATE_TEST_SUITE_P(WithAndWithoutKeys, QueryValues, testing::Bool());

TEST_P(QueryValues, ValuesReadForAListAreThoseOfTheQueriesReadAlone) {
    // Query 41 is out of range and left out of the list.
    const std::vector<int> listed = {2, 5, 7, 9, 11, 13, 15, 30, 40, 41};
    const std::vector<int> asked = {2, 5, 7, 9, 11, 13, 15, 30, 40};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(kForty + c.sql);
        const Vxq alone(path.c_str());
        const std::vector<std::string> expected = valuesOf(alone, asked);
        const Vxq file(path.c_str());
        {
            const CountedStatements statements("listed.column1");
            ASSERT_TRUE(kestrix_internal::readQueryInfoOf(file, listed));
            // Without a key the table cannot be searched by query: its values are read as asked.
            EXPECT_EQ(statements.runs() > 0, keyed() && c.bySqlite);
        }
        EXPECT_EQ(valuesOf(file, asked), expected);
        EXPECT_EQ(file.getNumberOfErrors(), 0) << file.getLastErrorString();
    }
    // The values that the getters give, worked out from the rows written.
    const std::string path = write(kForty + kCases[3].sql + kCases[4].sql);
    const Vxq file(path.c_str());
    ASSERT_TRUE(kestrix_internal::readQueryInfoOf(file, listed));
    EXPECT_EQ(file.getObservedMrValue(9), 901);
    EXPECT_EQ(file.getObservedCharge(11), 6);
    EXPECT_EQ(file.getObservedMrValue(7, true), 77.5);
    EXPECT_EQ(file.getObservedCharge(5, true), 3);
    EXPECT_EQ(file.getObservedCharge(2, true), -100);
    EXPECT_EQ(file.getObservedIntensity(30), 0);
    EXPECT_EQ(file.getObservedMass(40), 4000);
}

TEST_P(QueryValues, ValuesOfTheWholeTableAreThoseOfTheQueriesReadAlone) {
    // Lists of more than a hundred queries in all have the whole table read, for every query
    // asked for after them; a table without a key is read a query at a time instead.
    if (!keyed())
        GTEST_SKIP() << "only a keyed table is read in lists";
    std::vector<int> every(40);
    std::iota(every.begin(), every.end(), 1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(kForty + c.sql);
        const Vxq alone(path.c_str());
        const std::vector<std::string> expected = valuesOf(alone, every);
        const Vxq file(path.c_str());
        // The first list has the plan of the table's statements looked at, which names it too.
        ASSERT_TRUE(kestrix_internal::readQueryInfoOf(file, every));
        {
            const CountedStatements statements("FROM query__summary");
            for (int list = 0; list < 2; ++list)
                ASSERT_TRUE(kestrix_internal::readQueryInfoOf(file, every));
            EXPECT_EQ(valuesOf(file, every), expected);
            // Read once, from the pages where they hold what the statement would give.
            EXPECT_EQ(statements.runs(), c.bySqlite ? 1 : 0);
        }
        EXPECT_EQ(file.getNumberOfErrors(), 0) << file.getLastErrorString();
    }
}

/// The values that numberedQueries() and kThirdsDecoys write for query q, a line as
/// threadValuesOf() gives them.
std::string writtenValuesOf(int q) {
    const bool decoy = q % 3 == 0;
    return std::to_string(q) + ": " + std::to_string(100.0 * q) + " 2 " +
           std::to_string(100.0 * q + 1) + " " + std::to_string(q) + " " + std::to_string(q + 0.5) +
           " decoy " + std::to_string(decoy ? 3 : -100) + " " +
           std::to_string(decoy ? 10.0 * q : 0.0) + " " + std::to_string(decoy ? q + 7 : 0) + " q" +
           std::to_string(q);
}

/// The summary values of a query and its title, as writtenValuesOf() has them.
std::string threadValuesOf(const Vxq& file, int q) {
    return std::to_string(q) + ": " + std::to_string(file.getObservedMass(q)) + " " +
           std::to_string(file.getObservedCharge(q)) + " " +
           std::to_string(file.getObservedMrValue(q)) + " " +
           std::to_string(file.getQmatch(q, zv_psm_types::PSM_STANDARD)) + " " +
           std::to_string(file.getQplughole(q, zv_psm_types::PSM_STANDARD)) + " decoy " +
           std::to_string(file.getObservedCharge(q, true)) + " " +
           std::to_string(file.getObservedMrValue(q, true)) + " " +
           std::to_string(file.getQmatch(q, zv_psm_types::PSM_DECOY)) + " " +
           file.getInputQuery(q).getStringTitle(false);
}

/// A decoy row for every third query.
const std::string kThirdsDecoys =
    "INSERT INTO query__summary(query_id, psm_type, observed_mr, charge, qmatch) "
    "SELECT query_id, 1, query_id * 10, 3, query_id + 7 FROM query__data WHERE query_id % 3 = 0;";

TEST_P(QueryValues, ThreadsReadingInOrderAndInJumpsEachGetTheValuesOfTheirQueries) {
    constexpr int kQueries = 600;
    constexpr int kThreads = 8;
    const std::string path = write(numberedQueries(1, kQueries) + kThirdsDecoys);
    // Each thread walks the queries twice: in order, in jumps, or in runs of 25 from scattered
    // starts. Enough jumps have the whole table read by one of them while the others read it ten
    // queries at a time; the thread that opened the file reads too, on its connection of its own.
    const auto queryOf = [](int walker, int step) {
        const int round = step % kQueries;
        switch (walker % 3) {
        case 0:
            return round + 1;
        case 1:
            return (round * 37 + walker) % kQueries + 1;
        default:
            return (round / 25 * 131 + round % 25 + walker * 7) % kQueries + 1;
        }
    };
    // Fresh objects, so that threads race again to read the whole table first.
    for (int opened = 0; opened < 4; ++opened) {
        SCOPED_TRACE(opened);
        const Vxq file(path.c_str());
        std::mutex mutex;
        std::vector<std::string> wrong;
        const auto walk = [&](int walker) {
            for (int step = 0; step < 2 * kQueries; ++step) {
                const int q = queryOf(walker, step);
                if (std::string got = threadValuesOf(file, q); got != writtenValuesOf(q)) {
                    const std::lock_guard lock(mutex);
                    wrong.push_back(std::move(got));
                }
            }
        };
        std::vector<std::thread> threads;
        for (int walker = 1; walker <= kThreads; ++walker)
            threads.emplace_back(walk, walker);
        walk(0);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_THAT(wrong, testing::IsEmpty());
        EXPECT_EQ(file.getNumberOfErrors(), 0) << file.getLastErrorString();
    }
}

/// The number that `query` gives on the database at `path`, 0 for none.
std::int64_t selectInteger(const std::string& path, const std::string& query) {
    zentavo::zv_errs errors;
    kestrix_internal::zv_sqlpp11_connection connection(
        kestrix_internal::SqliteConnectionConfig{.path = path}, &errors,
        zentavo::zv_errs::ERR_KTX_VXQ_READING_FILE);
    return connection.selectInteger(query, {}, 0);
}

TEST_P(QueryValues, AListReportsTheDamageThatItsStatementMeetsWhereNoQueryFillsItsPlaces) {
    // The statement of a list fills the places that its queries leave with query 0, which no
    // query has, and seeks it after them: an index whose first leaf has lost its cells is
    // reported damaged however far from that leaf the queries listed lie.
    if (!keyed())
        GTEST_SKIP() << "only a keyed table is read in lists";
    const std::string path = write(numberedQueries(1, 2000));
    const auto pageSize = static_cast<std::size_t>(selectInteger(path, "PRAGMA page_size"));
    const auto root = static_cast<std::size_t>(selectInteger(
        path, "SELECT rootpage FROM sqlite_master WHERE name='sqlite_autoindex_query__summary_1'"));
    ASSERT_GT(root, 1u);
    std::string bytes = readFile(path);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const std::size_t upper = (root - 1) * pageSize;
    ASSERT_EQ(byte(upper), 2) << "an upper page of the index";
    const std::size_t cell = upper + (std::size_t{byte(upper + 12)} << 8 | byte(upper + 13));
    const std::size_t leaf = (std::size_t{byte(cell)} << 24 | std::size_t{byte(cell + 1)} << 16 |
                              std::size_t{byte(cell + 2)} << 8 | byte(cell + 3)) -
                             1;
    ASSERT_EQ(byte(leaf * pageSize), 10) << "a leaf of the index";
    // The leaf ends before the queries listed: the first key of the upper page bounds it, its
    // query in two bytes.
    ASSERT_EQ(byte(cell + 6), 2);
    ASSERT_LT(std::size_t{byte(cell + 5 + byte(cell + 5))} << 8 | byte(cell + 6 + byte(cell + 5)),
              1800u);
    bytes[leaf * pageSize + 3] = 0;
    bytes[leaf * pageSize + 4] = 0;
    writeFile(path, bytes);
    const std::vector<int> listed = {1990, 1995, 2000};
    {
        const Vxq file(path.c_str());
        EXPECT_FALSE(kestrix_internal::readQueryInfoOf(file, listed));
        EXPECT_GT(file.getNumberOfErrors(), 0);
    }
    // A full list seeks its queries alone, far from the damage. (Lists of more than a tenth of
    // the queries have the whole table read instead.)
    std::vector<int> full(128);
    std::iota(full.begin(), full.end(), 2000 - 127);
    const Vxq file(path.c_str());
    EXPECT_TRUE(kestrix_internal::readQueryInfoOf(file, full));
    EXPECT_EQ(file.getNumberOfErrors(), 0) << file.getLastErrorString();
    EXPECT_EQ(file.getObservedMass(1995), 199500);
}

} // namespace
} // namespace kestrix_test
