/*
 * Checks the list of queries whose best matches belong to no reported protein: its contents, its
 * sort orders, its errors and its way through the cache. The tests share one search and report a
 * single protein hit, which leaves queries 2, 3 and 4 unassigned. The list exists once it is asked
 * for or once a deferred summary is created, and positions in it count from 1.
 */
#include "summary/engine/unassigned.hpp"

#include "summary/engine/results_engine.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::ElementsAre;

/// With one hit reported, only BEST has matches: query 5 ties with one, query 2 merely has one.
const Search kSearch{
    .queries = {
        {.matches = {{"AAAAAAAK", 200, {{"BEST"}}}}},
        {.matches = {{"CCCCCCCK", 50, {{"P2"}}}, {"CCCCCCCR", 49, {{"BEST"}}}}, .intensity = 10},
        {.matches = {{"DDDDDDDK", 70, {{"P3"}}}}, .intensity = 10},
        {.matches = {{"EEEEEEEK", 60, {{"P4"}}}}, .peaks = {{100, 5}, {200, 7}}},
        {.matches = {{"FFFFFFLK", 40, {{"P5"}}}, {"FFFFFFIK", 40, {{"BEST"}}}}},
    }};

// With deferred creation the proteins are not worked out until createSummary is called, so a test
// can act before that.
const SummaryOptions kDeferredAndCached{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE |
                                                  zv_peptidesummary::ZVPEPSUM_DEFERRED_CREATE,
                                        .maxHits = 1};

// Makes the list anew in the given order, replacing the one before, and reads the query numbers
// back.
std::vector<int> queriesBy(zv_peptidesummary& summary, zv_vorlexresults::sortBy order) {
    summary.createUnassignedList(order);
    std::vector<int> queries;
    for (int i = 1; i <= summary.getNumberOfUnassigned(); ++i)
        queries.push_back(summary.getUnassigned(i).getQuery());
    return queries;
}

TEST(Unassigned, ListsQueriesWithoutAProteinInEachOrder) {
    OpenSearch search(kSearch);
    auto& summary = search.summary({.maxHits = 1});
    EXPECT_THAT(queriesBy(summary, zv_vorlexresults::QUERY), ElementsAre(2, 3, 4));
    EXPECT_FALSE(summary.getUnassignedIsBold(1));
    EXPECT_TRUE(summary.getUnassignedIsBold(2));
    EXPECT_THAT(queriesBy(summary, zv_vorlexresults::SCORE), ElementsAre(3, 4, 2));
    // Query 4 comes first with its peaks' sum, 5 + 7 = 12. Queries 2 and 3 tie at 10 and stay in
    // query order.
    EXPECT_THAT(queriesBy(summary, zv_vorlexresults::INTENSITY), ElementsAre(4, 2, 3));
    EXPECT_EQ(summary.getUnassigned(1).getIonsIntensity(), 12);
}

TEST(Unassigned, RecordsAskingTooEarlyOrOutOfRange) {
    OpenSearch search(kSearch);
    auto& summary = search.summary({.maxHits = 1});
    EXPECT_EQ(summary.getNumberOfUnassigned(), 0);
    EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_UNASSIGNED_PROG);
    summary.createUnassignedList(zv_vorlexresults::QUERY);
    EXPECT_FALSE(summary.getUnassignedShowCheckbox(4));
    EXPECT_EQ(search.file().getLastErrorString(),
              "Trying to get unassigned peptide 4 - should be in the range 1..3");
}

TEST(Unassigned, StartsInQueryOrderWhetherTheCacheIsWrittenOrRead) {
    OpenSearch search(kSearch);
    // The first round writes the cache and the second, after reopening the file, reads it. Neither
    // calls createUnassignedList, so the order is the one createSummary leaves.
    for (const char* cache : {"written", "read"}) {
        auto& summary = search.summary(kDeferredAndCached);
        summary.createSummary();
        EXPECT_EQ(summary.getUnassigned(1).getQuery(), 2) << cache;
        EXPECT_EQ(summary.getUnassigned(3).getIonsIntensity(), 12) << cache;
        search.reopen();
    }
}

// The early list is made before any protein is known. It must give way to one made from the
// finished summary, both in memory and in what the reopened file reads from the cache.
TEST(Unassigned, AListMadeBeforeTheSummaryIsNeitherKeptNorCached) {
    OpenSearch search(kSearch);
    auto& summary = search.summary(kDeferredAndCached);
    summary.createUnassignedList();
    ASSERT_TRUE(summary.createSummary());
    EXPECT_THAT(queriesBy(summary, zv_vorlexresults::QUERY), ElementsAre(2, 3, 4));
    search.reopen();
    EXPECT_THAT(queriesBy(search.summary(kDeferredAndCached), zv_vorlexresults::QUERY),
                ElementsAre(2, 3, 4));
}

TEST(Unassigned, ReadsAnOldCacheTextUpToItsFirstBadField) {
    OpenSearch search(kSearch);
    const std::string stored = "12 1 0000000000404540 0000000000000000 13 1 broken";
    kestrix_internal::zv_unassigned list(search.file(), *search.summary().getEngine(), 2, stored,
                                         /*negateStoredScores=*/true, zv_vorlexresults::QUERY);
    // The size is the stored count of 2 until the text is read. Saving reads it, and the second
    // record ends at a field that is no number, so one entry is left.
    EXPECT_EQ(list.size(), 2);
    std::string saved;
    list.saveToCache(saved);
    // The stored score comes back negated: just the top bit of its last byte changes, 40 to c0.
    EXPECT_EQ(saved, "12 1 00000000004045c0 0000000000000000 ");
    EXPECT_EQ(list.size(), 1);
}

} // namespace
} // namespace zentavo
