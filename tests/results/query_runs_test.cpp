/*
 * Checks the table that maps a query to the one run of bytes holding its lines. Runs are packed
 * into little endian records, handed to add() in one or more pieces and closed with finish();
 * after that of() looks a query up. One test compares each look-up with the runs put in, the other
 * expects bad tables to be refused.
 */
#include "platform/little_endian.hpp"
#include "results/text/query_runs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::QueryRuns;
using kestrix_internal::SingleRuns;

// A run is half open, as an end equal to the size of the body is accepted. Offsets count from the
// start of the body.
struct StoredRun {
    int query;
    std::int64_t begin;
    std::int64_t end;
};

/// A query (32 bits), then its run's beginning and end (64 bits each), little endian.
std::string stored(const std::vector<StoredRun>& runs) {
    std::string bytes;
    for (const StoredRun& run : runs) {
        // The type is spelled out so that the query takes 4 bytes whatever the size of int. A
        // record is thus 4 + 8 + 8 = 20 bytes.
        kestrix_internal::appendLittleEndian<std::int32_t>(bytes, run.query);
        kestrix_internal::appendLittleEndian(bytes, run.begin);
        kestrix_internal::appendLittleEndian(bytes, run.end);
    }
    return bytes;
}

/// What of() gives for each query from 0 to one past `numQueries`: its run's ends, or nothing.
std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> lookUpAll(const SingleRuns& runs,
                                                                            int numQueries) {
    std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> found;
    // Query 0 and the one after the last are asked for as well, since both must give nothing.
    for (int query = 0; query <= numQueries + 1; ++query) {
        // The span may point into run, so the ends are copied out before the next round.
        QueryRuns::Run run;
        const auto span = runs.of(query, run);
        if (span.empty())
            found.emplace_back();
        else
            found.emplace_back(std::pair(span.front().extent.begin, span.front().extent.end));
    }
    return found;
}

TEST(SingleRuns, GiveEachQueryItsStoredRunWhateverLiesBetweenThem) {
    constexpr int kNumQueries = 6;
    constexpr std::int64_t kBodySize = 100;
    // The layouts differ in the gaps between runs: 1 byte (9 to 10, 20 to 21), 2 bytes, then 1
    // followed by 10. In the fourth a higher query lies earlier in the file, and the last run ends
    // exactly at the size of the body.
    const struct {
        const char* layout;
        std::vector<StoredRun> runs;
    } cases[] = {
        {"line feeds", {{2, 0, 9}, {3, 10, 20}, {5, 21, 30}}},
        {"carriage returns too", {{1, 0, 9}, {2, 11, 20}, {6, 22, 40}}},
        {"gaps that differ", {{2, 0, 9}, {3, 10, 20}, {5, 30, 31}}},
        {"a later query earlier in the file", {{2, 50, 60}, {4, 0, 10}, {5, 11, 20}}},
        {"one run", {{6, 90, 100}}},
    };
    for (const auto& c : cases) {
        // Added in pieces of one run, as a long record is read.
        SingleRuns runs(kNumQueries, kBodySize);
        const std::string bytes = stored(c.runs);
        for (std::size_t at = 0; at < bytes.size(); at += QueryRuns::kStoredRunSize)
            ASSERT_TRUE(runs.add(std::string_view(bytes).substr(at, QueryRuns::kStoredRunSize)))
                << c.layout;
        ASSERT_TRUE(runs.finish()) << c.layout;

        // Two more than the queries, as lookUpAll() also asks for 0 and 7.
        std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> expected(kNumQueries + 2);
        for (const StoredRun& run : c.runs)
            expected[run.query] = std::pair(run.begin, run.end);
        EXPECT_EQ(lookUpAll(runs, kNumQueries), expected) << c.layout;
    }
}

TEST(SingleRuns, AreRefusedWhereAQueryHasTwoOrTheyLeaveTheBody) {
    // Each table breaks one rule for 4 queries and a body of 30 bytes. In the last one each run
    // fits by itself, but together they claim 40 bytes.
    const struct {
        const char* fault;
        std::vector<StoredRun> runs;
    } cases[] = {
        {"a query twice", {{1, 0, 5}, {1, 6, 9}}},
        {"queries descending", {{2, 0, 5}, {1, 6, 9}}},
        {"a query beyond the last", {{1, 0, 5}, {5, 6, 9}}},
        {"a query 0", {{0, 0, 5}}},
        {"an end beyond the body", {{1, 0, 50}}},
        {"an end before the beginning", {{1, 5, 4}}},
        {"more than the body holds", {{1, 0, 20}, {2, 0, 20}}},
    };
    for (const auto& c : cases) {
        SingleRuns runs(4, 30);
        // Either call may be the one that refuses, and finish() is not called once add() has
        // failed.
        EXPECT_FALSE(runs.add(stored(c.runs)) && runs.finish()) << c.fault;
    }
    SingleRuns none(4, 30);
    // A table without any run is refused too, but only at the end.
    EXPECT_FALSE(none.finish());
    SingleRuns torn(4, 30);
    // Dropping one byte leaves 19, which is no whole record.
    EXPECT_FALSE(torn.add(stored({{1, 0, 5}}).substr(1)));
}

} // namespace
} // namespace kestrix_test
