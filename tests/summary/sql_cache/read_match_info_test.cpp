#include "summary/sql_cache/read_fixture.hpp"
#include "support/counted_statements.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::StoredMatchInfo;

constexpr int kProteins = 300;

/// Query 3 has ranks 1 and 3 only; protein 2000 + n holds query 100 + n at rank 1, stored as
/// asStored() has it. Listing every protein has the cache read the table of match information
/// whole.
std::string storedMatches() {
    return "INSERT INTO cached_data__q_p_info VALUES "
           "($P, 3, 3, 2, 4, 0, '', 5, '3,2,'), ($P, 3, 1, 1, 2, 1, '3,7,', 0, NULL);"
           "WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers "
           "WHERE n < 299) INSERT INTO cached_protein_inference__q_p_proteins "
           "SELECT $P, 2000 + n, 100 + n, 1, 0 FROM numbers;"
           "WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers "
           "WHERE n < 299) INSERT INTO cached_data__q_p_info "
           "SELECT $P, 100 + n, 1, n % 5 + 1, n % 7, n % 2, (n + 10) || ',', 0, NULL "
           "FROM numbers";
}

StoredMatchInfo asStored(int n) {
    return {n % 5 + 1, n % 7, n % 2 == 1, 0, {n + 10}};
}

bool same(const StoredMatchInfo& read, const StoredMatchInfo& expected) {
    return read.prettyRank == expected.prettyRank &&
           read.firstProtAppearedIn == expected.firstProtAppearedIn &&
           read.unique == expected.unique && read.ambiguityGroupId == expected.ambiguityGroupId &&
           read.hits == expected.hits;
}

void listEveryProtein(const zv_peptidesumsql& cache) {
    for (int protein = 0; protein < kProteins; ++protein)
        cache.getQPlistForAccession(1, "", false, 2000 + protein);
}

TEST_F(SqlCacheReading, MatchInformationIntoKeptStorageIsWhatIsStored) {
    store(storedMatches());
    // A match that is not stored is the only one of its rank, in no hit.
    const struct {
        int query;
        int rank;
        StoredMatchInfo expected;
    } cases[] = {
        {3, 1, {1, 2, true, 0, {3, 7}}}, {3, 3, {2, 4, false, 5, {}}}, {100, 1, asStored(0)},
        {113, 1, asStored(13)},          {399, 1, asStored(299)},      {3, 2, {2, 0, true, 0, {}}},
        {3, 10, {10, 0, true, 0, {}}},   {99, 4, {4, 0, true, 0, {}}}, {0, 1, {1, 0, true, 0, {}}},
        {-5, 2, {2, 0, true, 0, {}}},
    };
    for (const bool afterPass : {false, true}) {
        SCOPED_TRACE(afterPass ? "after the pass" : "alone");
        const auto cache = reader();
        if (afterPass)
            listEveryProtein(*cache);
        const CountedStatements statements("q_p_info");
        // Kept from match to match, as a summary keeps it, and holding something at first.
        StoredMatchInfo into{9, 9, false, 9, {9, 9, 9}};
        for (const auto& c : cases) {
            cache->getQPinfoInto(c.query, c.rank, into);
            EXPECT_TRUE(same(into, c.expected)) << c.query << ", " << c.rank;
        }
        if (afterPass) {
            EXPECT_EQ(statements.runs(), 0);
        }
    }
    EXPECT_THAT(errors(), testing::IsEmpty());
}

TEST_F(SqlCacheReading, EightThreadsReadMatchInformationWhileTheTableIsReadWhole) {
    store(storedMatches());
    const auto cache = reader();
    constexpr int kThreads = 8;
    std::atomic<int> wrong = 0;
    // Two threads list the proteins, which reads the table whole part way through, while the
    // others ask for each match in turn, as getQPinfo() and into storage of their own.
    const auto work = [&](int thread) {
        StoredMatchInfo into;
        for (int round = 0; round < 3; ++round) {
            if (thread < 2)
                listEveryProtein(*cache);
            for (int step = 0; step < kProteins; ++step) {
                const int n = (step + thread * 37) % kProteins;
                cache->getQPinfoInto(100 + n, 1, into);
                wrong += !same(into, asStored(n));
                cache->getQPinfoInto(100 + n, 2, into);
                wrong += !same(into, {2, 0, true, 0, {}});
                int prettyRank = 0;
                int firstProtein = 0;
                bool unique = false;
                int group = 0;
                wrong += cache->getQPinfo(100 + n, 1, &prettyRank, &firstProtein, &unique, &group,
                                          nullptr) != std::vector<int>{n + 10};
                wrong += prettyRank != n % 5 + 1 || firstProtein != n % 7;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(work, thread);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_THAT(errors(), testing::IsEmpty());
}

} // namespace
} // namespace kestrix_test
