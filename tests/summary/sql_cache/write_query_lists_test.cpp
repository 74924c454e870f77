// How a summary's lists of queries and its unassigned matches are stored.

#include "kestrix/summary/vorlex_results.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/sql_cache/inference_rows.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/summary_rows.hpp"
#include "summary/sql_cache/write_support.hpp"
#include "support/open_search.hpp"
#include "support/search_kinds.hpp"

#include <gmock/gmock.h>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::IsEmpty;

// The cast to a reference throws std::bad_cast if the engine is of another type. The result refers
// to the engine that the summary hands out, so it must not be used after the summary is gone.
zv_peptidesummarybase& engineOf(zentavo::zv_peptidesummary& summary) {
    return dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine());
}

/// A search of 100 queries with one of 80 appended.
class TwoFiles : public testing::Test {
protected:
    // After the append, queries 1 to 100 belong to the first file and 101 to 180 to the second.
    // The returned 2 is checked because the tests below rely on that split.
    TwoFiles() {
        const std::string second = search.directory().path("F001235.dat");
        writeTextResults(second, {.queries = std::vector<Query>(80)});
        EXPECT_EQ(search.file().appendResfile(second.c_str()), 2);
    }

    OpenSearch search{{.queries = std::vector<Query>(100)}};
};

TEST_F(TwoFiles, AQueryIsSplitAtTheStartOfItsFile) {
    const struct {
        int query;
        int shift;
        int local;
    } cases[] = {{1, 0, 1}, {100, 0, 100}, {101, 100, 1}, {130, 100, 30}, {180, 100, 80}};
    for (const auto& c : cases) {
        const SplitQuery split = splitQueryNumber(search.file(), c.query);
        EXPECT_EQ(std::pair(split.shift, split.local), std::pair(c.shift, c.local)) << c.query;
    }
    // One that no file holds stays whole.
    const SplitQuery beyond = splitQueryNumber(search.file(), 181);
    EXPECT_EQ(std::pair(beyond.shift, beyond.local), std::pair(0, 181));
}

TEST_F(TwoFiles, UnassignedMatchesAreHitZeroWithTheirScoreAndIntensity) {
    CacheDatabase cache;
    // Query 150 lies in the second file and is stored as shift 100 with local number 50. The
    // second match leaves out its intensity, which is then stored as 0.0.
    const std::vector<UnassignedMatch> matches = {
        {.query = 7, .rank = 2, .score = -3.5, .intensity = 12},
        {.query = 150, .rank = 1, .score = 0.25}};
    writeUnassignedRows(cache.connection, 9, search.file(), matches);
    ASSERT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
    EXPECT_THAT(cache.rows("SELECT params_id,hit_id,query_shift,local_q,p,ignored,score,intensity "
                           "FROM cached_protein_inference__q_p_list ORDER BY query_shift,local_q"),
                ElementsAre("9|0|0|7|2|0|-3.5|12.0", "9|0|100|50|1|0|0.25|0.0"));
}

TEST_F(TwoFiles, ARepeatedUnassignedMatchFailsTheWrite) {
    CacheDatabase cache;
    // Both entries have the same query and rank, so they would make the same row twice, which the
    // table refuses.
    const std::vector<UnassignedMatch> matches = {{.query = 7, .rank = 2}, {.query = 7, .rank = 2}};
    writeUnassignedRows(cache.connection, 9, search.file(), matches);
    EXPECT_FALSE(cache.connection.ok());
    // The failed write must also close the transaction it opened, or later statements on this
    // connection would run inside it.
    EXPECT_FALSE(cache.connection.isInTransaction());
}

TEST(WriteUnassigned, AnEmptyListWritesNothing) {
    OpenSearch search{{.queries = {{}}}};
    CacheDatabase cache;
    writeUnassignedRows(cache.connection, 0, search.file(), {});
    EXPECT_EQ(cache.count("cached_protein_inference__q_p_list"), 0);
    EXPECT_TRUE(cache.connection.ok());
}

TEST(WriteUnassigned, TheSummaryListIsTakenAsItStands) {
    OpenSearch search(searchKind("Plain"));
    auto& summary = search.summary();
    const std::vector<UnassignedMatch> matches = unassignedMatchesOf(engineOf(summary));
    // Without at least one unassigned match the loop below would compare nothing and still pass.
    ASSERT_GT(summary.getNumberOfUnassigned(), 0);
    ASSERT_EQ(static_cast<int>(matches.size()), summary.getNumberOfUnassigned());
    // The summary numbers its unassigned matches from 1 while the vector starts at 0, hence number
    // - 1. Comparing position by position also proves that the order is kept.
    for (int number = 1; number <= summary.getNumberOfUnassigned(); ++number) {
        const zentavo::zv_peptide match = summary.getUnassigned(number);
        EXPECT_EQ(std::pair(matches[number - 1].query, matches[number - 1].rank),
                  std::pair(match.getQuery(), match.getRank()));
    }
}

TEST(WriteQueryLists, FiveListsAlsoWhenEmpty) {
    for (const auto& [name, kind] : searchKinds()) {
        SCOPED_TRACE(name);
        OpenSearch search(kind);
        auto& summary = search.summary();
        CacheDatabase cache;
        writeQueryListRows(cache.connection, 2, engineOf(summary));
        ASSERT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
        // Built from the summary's own lists, one row for each flag from 0 to 4. An empty list
        // still gives a row, which then ends at the bar, as in 2|3|, so a writer that skipped
        // empty lists would fail.
        std::vector<std::string> expected;
        for (int flag = 0; flag <= 4; ++flag)
            expected.push_back(
                "2|" + std::to_string(flag) + "|" +
                summary.getQueryList(static_cast<zentavo::zv_peptidesummary::QL_FLAG>(flag)));
        // Compares the whole result, so a missing, additional or misplaced row fails as well as a
        // wrong list.
        EXPECT_EQ(cache.rows("SELECT params_id,flag,query_list FROM cached_data__query_list "
                             "ORDER BY flag"),
                  expected);
    }
}

} // namespace
} // namespace kestrix_test
