#include "summary/cache/summary_cache.hpp"
#include "summary/sql_cache/read_caches.hpp"
#include "support/memory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::AllQPinfo;
using kestrix_internal::QPinfoData;
using kestrix_internal::StoredMatchInfo;

bool same(const std::optional<QPinfoData>& found, const QPinfoData& stored) {
    return found && found->prettyRank == stored.prettyRank &&
           found->firstProtAppearedIn == stored.firstProtAppearedIn &&
           found->ambiguityGroupId == stored.ambiguityGroupId && found->unique == stored.unique &&
           found->proteinHitIds == stored.proteinHitIds &&
           found->ambiguitySiblings == stored.ambiguitySiblings;
}

/// Whether findInto() gives `into` what is stored but the siblings; `into` comes from the last
/// match asked for, and must not keep anything of it.
bool sameInto(const AllQPinfo& all, int query, int rank, const QPinfoData& stored,
              StoredMatchInfo& into) {
    return all.findInto(query, rank, into) && into.prettyRank == stored.prettyRank &&
           into.firstProtAppearedIn == stored.firstProtAppearedIn &&
           into.ambiguityGroupId == stored.ambiguityGroupId && into.unique == stored.unique &&
           into.hits == stored.proteinHitIds;
}

/// Whether findInto() finds no match, and leaves `into` as it was.
bool absentInto(const AllQPinfo& all, int query, int rank) {
    StoredMatchInfo into{7, 8, true, 9, {10, 11}};
    return !all.findInto(query, rank, into) && into.prettyRank == 7 &&
           into.firstProtAppearedIn == 8 && into.unique && into.ambiguityGroupId == 9 &&
           into.hits == std::vector<int>{10, 11};
}

/// A row of the stored match information as the cache holds it: its key and its values.
struct Row {
    int query;
    int rank;
    QPinfoData stored;
};

TEST(AllQPinfo, GivesBackEveryMatchAddedInAnyOrderWithTheFirstOfARepeatedKey) {
    // Out of order, negative and extreme numbers, long and empty lists, and one key twice.
    std::vector<Row> rows = {
        {7, 2, {2, 5, 0, true, {1, 2, 3}, {}}},
        {7, 1, {1, -4, 9, false, {}, {8, 9}}},
        {3, -1, {INT_MIN, INT_MAX, -1, true, {INT_MAX, INT_MIN, 0}, {-7}}},
        {INT_MAX, INT_MIN, {10, 0, 0, false, {70000}, {}}},
        {3, 1, {1, 1, 1, false, {4}, {5, 6}}},
        {7, 2, {9, 9, 9, false, {9}, {9}}},
    };
    for (int query = 10; query < 60; ++query)
        rows.push_back({query, 1 + query % 3, {query % 4, query, 0, query % 2 == 0, {query}, {}}});
    AllQPinfo all;
    for (const Row& row : rows)
        all.add(row.query, row.rank, row.stored);
    all.finish();
    StoredMatchInfo into;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        // The second row of (7, 2) is not kept.
        if (n == 5)
            continue;
        EXPECT_TRUE(same(all.find(rows[n].query, rows[n].rank), rows[n].stored)) << "row " << n;
        EXPECT_TRUE(sameInto(all, rows[n].query, rows[n].rank, rows[n].stored, into))
            << "row " << n;
    }
    for (const auto& [query, rank] : std::vector<std::pair<int, int>>{{7, 3},
                                                                      {7, -1},
                                                                      {3, 2},
                                                                      {5, 1},
                                                                      {0, 1},
                                                                      {-3, 1},
                                                                      {61, 1},
                                                                      {INT_MAX, 1},
                                                                      {INT_MAX - 1, INT_MIN}}) {
        EXPECT_FALSE(all.find(query, rank)) << query << ", " << rank;
        EXPECT_TRUE(absentInto(all, query, rank)) << query << ", " << rank;
    }
}

TEST(AllQPinfo, GivesBackMatchesAddedInOrderAcrossBlockEdgesAndWideningColumns) {
    // Rows as the table's key gives them, so that nothing is sorted: lists of 0 to 4 numbers, a
    // query whose ranks are the 15th to 18th matches, and from the 40th match on numbers that
    // need 2, then 4 bytes, in every column.
    std::vector<Row> rows;
    int query = 1;
    for (int match = 0; match < 70; ++match) {
        const bool wide = match >= 40;
        const int big = match >= 55 ? INT_MIN + match : 300 * match;
        const int number = wide ? big : match;
        std::vector<int> hitIds(static_cast<std::size_t>(match % 5), number);
        std::vector<int> siblings(static_cast<std::size_t>((match + 2) % 4), -number);
        const int rank = match >= 14 && match < 18 ? match - 13 : 1;
        rows.push_back(
            {query, rank, {number, -number, number / 2, match % 3 == 0, hitIds, siblings}});
        if (match < 14 || match >= 17)
            ++query;
    }
    AllQPinfo all;
    for (const Row& row : rows)
        all.add(row.query, row.rank, row.stored);
    all.finish();
    // Backwards as well, so that the lists of each match are found apart from those before it.
    StoredMatchInfo into;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        EXPECT_TRUE(same(all.find(rows[n].query, rows[n].rank), rows[n].stored)) << "row " << n;
        const Row& back = rows[rows.size() - 1 - n];
        EXPECT_TRUE(sameInto(all, back.query, back.rank, back.stored, into))
            << "row " << rows.size() - 1 - n;
    }
    EXPECT_FALSE(all.find(rows[14].query, 5));
    EXPECT_FALSE(all.find(query, 1));
    EXPECT_TRUE(absentInto(all, rows[14].query, 5));
    EXPECT_TRUE(absentInto(all, query, 1));

    AllQPinfo none;
    none.finish();
    EXPECT_FALSE(none.find(1, 1));
    EXPECT_TRUE(absentInto(none, 1, 1));
}

TEST(AllQPinfo, PrefetchedForAnyMatchesGivesBackTheSameMatches) {
    // Queries with gaps between them, a query whose ranks do not start at 1, one with a gap among
    // its ranks, lists of 0 to 3 hits, and numbers that need 2 bytes from the 30th match on.
    std::vector<Row> rows;
    for (int query = 2; query <= 60; query += 1 + query % 3) {
        const std::vector<int> ranks = query == 5    ? std::vector<int>{2, 3}
                                       : query == 11 ? std::vector<int>{1, 3}
                                                     : std::vector<int>{1, 2};
        for (const int rank : ranks) {
            const int number = rows.size() >= 30 ? 1000 * query + rank : query + rank;
            rows.push_back({query,
                            rank,
                            {rank,
                             number,
                             -number,
                             rank == 1,
                             std::vector<int>(static_cast<std::size_t>(number % 4), number),
                             {}}});
        }
    }
    AllQPinfo all;
    AllQPinfo none;
    none.finish();
    std::vector<std::pair<int, int>> asked = {{0, 1},  {-3, 1},      {1, 1},
                                              {5, 1},  {11, 2},      {61, 1},
                                              {60, 9}, {INT_MAX, 1}, {INT_MAX, INT_MIN},
                                              {4, -1}};
    for (const Row& row : rows) {
        all.add(row.query, row.rank, row.stored);
        asked.emplace_back(row.query, row.rank);
    }
    all.finish();
    none.prefetch(asked);
    all.prefetch(asked);
    StoredMatchInfo into;
    for (const Row& row : rows)
        EXPECT_TRUE(sameInto(all, row.query, row.rank, row.stored, into))
            << row.query << ", " << row.rank;
    for (std::size_t n = 0; n < 10; ++n)
        EXPECT_TRUE(absentInto(all, asked[n].first, asked[n].second))
            << asked[n].first << ", " << asked[n].second;
    EXPECT_TRUE(absentInto(none, 2, 1));
}

TEST(AllQPinfo, FindsQueriesFarApartAsThoseCloseTogether) {
    // Twenty queries: ten from 1 on, then ten a thousand apart, so that the places of the first
    // ones and the next reach some of the far ones but not all, and one at the end of the range.
    // Given in stored order and backwards.
    std::vector<Row> rows;
    std::vector<int> queries;
    for (int query = 1; query <= 10; ++query)
        queries.push_back(query);
    for (int far = 1; far <= 10; ++far)
        queries.push_back(1000 * far + 5);
    queries.push_back(INT_MAX);
    for (const int query : queries) {
        for (int rank = 1; rank <= 2; ++rank)
            rows.push_back(
                {query, rank, {rank, query % 97, -rank, rank == 1, {query % 89}, {rank}}});
    }
    for (const bool backwards : {false, true}) {
        AllQPinfo all;
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const Row& row = rows[backwards ? rows.size() - 1 - n : n];
            all.add(row.query, row.rank, row.stored);
        }
        all.finish();
        std::vector<std::pair<int, int>> asked;
        for (const Row& row : rows)
            asked.emplace_back(row.query, row.rank);
        all.prefetch(asked);
        StoredMatchInfo into;
        for (const Row& row : rows) {
            EXPECT_TRUE(same(all.find(row.query, row.rank), row.stored))
                << row.query << ", " << row.rank << (backwards ? " backwards" : "");
            EXPECT_TRUE(sameInto(all, row.query, row.rank, row.stored, into))
                << row.query << ", " << row.rank << (backwards ? " backwards" : "");
        }
        for (const auto& [query, rank] : std::vector<std::pair<int, int>>{{11, 1},
                                                                          {500, 1},
                                                                          {1004, 1},
                                                                          {1006, 1},
                                                                          {2004, 1},
                                                                          {2006, 1},
                                                                          {10006, 1},
                                                                          {INT_MAX - 1, 1},
                                                                          {2005, 3},
                                                                          {2005, 0},
                                                                          {9005, -1}}) {
            EXPECT_FALSE(all.find(query, rank)) << query << ", " << rank;
            EXPECT_TRUE(absentInto(all, query, rank)) << query << ", " << rank;
        }
    }
}

TEST(AllQPinfo, GivesBackMatchesWhoseListsTakeLongRecords) {
    // Lists of numbers that take five bytes each, from none to 20,000 of them, so that a match's
    // record needs one, two or three bytes for its own length: 23 hits, a sibling and the six
    // other numbers take 126 bytes, 26 hits 141; 3,200 hits and a sibling 16,012, with as many
    // siblings 32,008. Between two short matches of the same query, given in stored order and
    // backwards.
    const std::size_t lengths[] = {0, 23, 26, 3200, 20000};
    std::vector<Row> rows;
    int query = 1;
    for (const std::size_t hits : lengths) {
        for (const std::size_t siblings : {std::size_t{1}, hits}) {
            std::vector<int> hitIds(hits);
            for (std::size_t n = 0; n < hits; ++n)
                hitIds[n] = INT_MIN + static_cast<int>(n);
            const std::vector<int> siblingIds(siblings, INT_MAX - query);
            rows.push_back({query, 1, {1, query, 0, true, {query}, {}}});
            rows.push_back({query, 2, {2, -query, query, false, hitIds, siblingIds}});
            rows.push_back({query, 3, {3, query, -1, false, {}, {query}}});
            ++query;
        }
    }
    for (const bool backwards : {false, true}) {
        AllQPinfo all;
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const Row& row = rows[backwards ? rows.size() - 1 - n : n];
            all.add(row.query, row.rank, row.stored);
        }
        all.finish();
        StoredMatchInfo into;
        for (const Row& row : rows) {
            EXPECT_TRUE(same(all.find(row.query, row.rank), row.stored))
                << row.query << ", " << row.rank << (backwards ? " backwards" : "");
            EXPECT_TRUE(sameInto(all, row.query, row.rank, row.stored, into))
                << row.query << ", " << row.rank << (backwards ? " backwards" : "");
        }
        EXPECT_FALSE(all.find(query - 1, 4));
        EXPECT_TRUE(absentInto(all, query, 1));
    }
}

TEST(AllQPinfo, HoldsAMatchOfATypicalSearchInAFewBytes) {
    // 200,000 matches of 20,000 queries, ten ranks each, in one or two of 5,000 hits: what a
    // walk over a summary keeps in memory once it has read the whole set. The C library's own
    // count, with the large blocks that it maps apart; the address sanitizer's heap is not in it.
    constexpr int kQueries = 20000;
    constexpr int kRanks = 10;
    const std::size_t before = heapInUse();
    {
        AllQPinfo all;
        for (int query = 1; query <= kQueries; ++query) {
            for (int rank = 1; rank <= kRanks; ++rank) {
                QPinfoData stored{rank,      1 + query % 5000,   query % 3,
                                  rank == 1, {1 + query % 5000}, {}};
                if (query % 4 == 0)
                    stored.proteinHitIds.push_back(1 + (query + 7) % 5000);
                all.add(query, rank, stored);
            }
        }
        all.finish();
        const std::size_t held = heapInUse() - before;
        const QPinfoData expected{3, 1 + 12 % 5000, 0, false, {13, 20}, {}};
        EXPECT_TRUE(same(all.find(12, 3), expected));
        if (before > 0) {
            EXPECT_LT(held, std::size_t{12} * kQueries * kRanks);
        }
    }
}

} // namespace
} // namespace kestrix_test
