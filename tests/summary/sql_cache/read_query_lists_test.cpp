#include "summary/sql_cache/read_fixture.hpp"
#include "support/counted_statements.hpp"
#include "support/memory.hpp"
#include "support/system_calls.hpp"

#include <sqlite3.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST_F(SqlCacheReading, QpListsOfHitsAreReadWithTheirShiftedQueries) {
    store("INSERT INTO cached_protein_inference__q_p_list VALUES "
          "($P, 1, 0, 7, 2, 1, NULL, NULL), ($P, 1, 0, 3, 1, 0, NULL, NULL), "
          "($P, 1, 1000, 5, 1, 0, NULL, NULL), ($P, 10, 0, 9, 1, 1, NULL, NULL), "
          "($P, 11, 0, 2, 1, 0, NULL, NULL), ($P, 0, 0, 4, 1, 0, 20.5, NULL)");
    const auto cache = reader();

    // Matches first, in stored order, then ignored ones.
    EXPECT_THAT(cache->getAllQpList(1), ElementsAre(Pair(3, 1), Pair(1005, 1), Pair(7, 2)));
    EXPECT_THAT(cache->getQpList(1, false), ElementsAre(Pair(3, 1), Pair(1005, 1)));
    EXPECT_THAT(cache->getQpList(1, true), ElementsAre(Pair(7, 2)));
    EXPECT_THAT(cache->getQpList(10, false), IsEmpty());
    EXPECT_THAT(cache->getAllQpList(10), ElementsAre(Pair(9, 1)));
    EXPECT_THAT(cache->getAllQpList(11), ElementsAre(Pair(2, 1)));
    EXPECT_THAT(cache->getAllQpList(5), IsEmpty());
    // Hit 0 holds the unassigned matches, which the summary reads itself.
    EXPECT_THAT(cache->getAllQpList(0), IsEmpty());
    EXPECT_THAT(cache->getAllQpList(-4), IsEmpty());
}

TEST_F(SqlCacheReading, QpListsKeepTheStoredOrderWhereTheKeyOrdersOtherwise) {
    // Stored neither in the key's order (hit, query, rank) nor with the ignored matches last,
    // and with the rows of two hits of one block stored in turn.
    store("INSERT INTO cached_protein_inference__q_p_list VALUES "
          "($P, 2, 0, 9, 1, 0, NULL, NULL), ($P, 3, 0, 8, 1, 1, NULL, NULL), "
          "($P, 2, 0, 4, 2, 1, NULL, NULL), ($P, 3, 0, 2, 3, 0, NULL, NULL), "
          "($P, 2, 0, 3, 1, 0, NULL, NULL), ($P, 2, 0, 1, 1, 1, NULL, NULL), "
          "($P, 3, 0, 2, 1, 0, NULL, NULL), ($P, 2, 0, 6, 1, 0, NULL, NULL)");
    const auto cache = reader();

    EXPECT_THAT(cache->getAllQpList(2),
                ElementsAre(Pair(9, 1), Pair(3, 1), Pair(6, 1), Pair(4, 2), Pair(1, 1)));
    EXPECT_THAT(cache->getQpList(2, false), ElementsAre(Pair(9, 1), Pair(3, 1), Pair(6, 1)));
    EXPECT_THAT(cache->getQpList(2, true), ElementsAre(Pair(4, 2), Pair(1, 1)));
    EXPECT_THAT(cache->getAllQpList(3), ElementsAre(Pair(2, 3), Pair(2, 1), Pair(8, 1)));
}

/// What the stored rows of the test below give of each match.
void checkMatchInformation(const zv_peptidesumsql& cache) {
    int prettyRank = -1;
    int firstProtein = -1;
    bool unique = false;
    int group = -1;
    std::set<int> siblings{42};
    EXPECT_THAT(cache.getQPinfo(3, 1, &prettyRank, &firstProtein, &unique, &group, nullptr),
                ElementsAre(3, 7));
    EXPECT_EQ(prettyRank, 1);
    EXPECT_EQ(firstProtein, 2);
    EXPECT_TRUE(unique);
    EXPECT_EQ(group, 0);

    EXPECT_THAT(cache.getQPinfo(3, 3, &prettyRank, &firstProtein, &unique, &group, &siblings),
                IsEmpty());
    EXPECT_EQ(prettyRank, 2);
    EXPECT_EQ(firstProtein, 4);
    EXPECT_FALSE(unique);
    EXPECT_EQ(group, 5);
    EXPECT_THAT(siblings, ElementsAre(2, 3));

    EXPECT_THAT(cache.getQPinfo(4, 1, &prettyRank, &firstProtein, &unique, &group, &siblings),
                IsEmpty());
    EXPECT_EQ(prettyRank, 0);
    EXPECT_FALSE(unique);
    EXPECT_THAT(siblings, IsEmpty());

    // A rank that was not stored, in a gap, past the last, or of a query that is not there.
    const struct {
        int query;
        int rank;
    } absent[] = {{3, 2}, {3, 10}, {99, 4}, {0, 1}, {-5, 2}};
    for (const auto& [query, rank] : absent) {
        siblings = {42};
        EXPECT_THAT(
            cache.getQPinfo(query, rank, &prettyRank, &firstProtein, &unique, &group, &siblings),
            IsEmpty());
        EXPECT_EQ(prettyRank, rank);
        EXPECT_TRUE(unique);
        EXPECT_EQ(firstProtein, 0);
        EXPECT_EQ(group, 0);
        EXPECT_THAT(siblings, IsEmpty());
    }
}

TEST_F(SqlCacheReading, MatchInformationIsFoundByRankAndAbsentRanksReadAsUnique) {
    // Query 3 has ranks 1 and 3 only. Protein 1001 holds stored and absent matches: what is
    // stored of them is read with its list, and must answer as it does when asked alone.
    store("INSERT INTO cached_data__q_p_info VALUES "
          "($P, 3, 3, 2, 4, 0, '', 5, '3,2,'), ($P, 3, 1, 1, 2, 1, '3,7,', 0, NULL), "
          "($P, 4, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
          "INSERT INTO cached_protein_inference__q_p_proteins VALUES "
          "($P, 1001, 3, 3, 0), ($P, 1001, 3, 2, 0), ($P, 1001, 4, 1, 1), ($P, 1001, 99, 4, 0), "
          "($P, 1001, 3, 1, 0)");
    for (const bool listFirst : {false, true}) {
        SCOPED_TRACE(listFirst ? "after the protein's list" : "alone");
        const auto cache = reader();
        if (listFirst) {
            EXPECT_THAT(cache->getQPlistForAccession(1, "ALPHA", false, kAlpha),
                        ElementsAre(Pair(3, 3), Pair(3, 2), Pair(99, 4), Pair(3, 1)));
        }
        checkMatchInformation(*cache);
    }
}

TEST_F(SqlCacheReading, ProteinWithManyMatchesGivesThemInStoredOrderWithWhatIsStoredOfEach) {
    // 150 matches, stored from the last query to the first, more than one statement reads the
    // stored information of; every third has none, and query 7 is listed twice.
    constexpr int kMatches = 150;
    const auto number = [](int value) { return std::to_string(value); };
    std::string info = "INSERT INTO cached_data__q_p_info VALUES ";
    std::string matches = "INSERT INTO cached_protein_inference__q_p_proteins VALUES ";
    std::vector<std::pair<int, int>> shown;
    for (int query = kMatches; query >= 1; --query) {
        const int rank = 1 + query % 3;
        matches += (query == kMatches ? "($P, 1001, " : ",($P, 1001, ") + number(query) + ", " +
                   number(rank) + ", 0)";
        shown.emplace_back(query, rank);
        if (query % 3 != 0)
            info += (query == kMatches - 1 ? "($P, " : ",($P, ") + number(query) + ", " +
                    number(rank) + ", " + number(rank + 10) + ", " + number(query) + ", 0, '" +
                    number(query) + ",', 0, NULL)";
    }
    matches += ",($P, 1001, 7, 5, 1)";
    store(info + ";" + matches);
    const auto cache = reader();

    EXPECT_EQ(cache->getQPlistForAccession(1, "ALPHA", false, kAlpha), shown);
    EXPECT_THAT(cache->getQPlistForAccession(1, "ALPHA", true, kAlpha), ElementsAre(Pair(7, 5)));
    std::vector<std::pair<int, int>> all = shown;
    all.emplace_back(7, 5);
    for (const auto& [query, rank] : all) {
        SCOPED_TRACE("query " + number(query) + ", rank " + number(rank));
        int prettyRank = -1;
        int firstProtein = -1;
        bool unique = false;
        int group = -1;
        const std::vector<int> hits =
            cache->getQPinfo(query, rank, &prettyRank, &firstProtein, &unique, &group, nullptr);
        if (query % 3 != 0 && rank != 5) {
            EXPECT_THAT(hits, ElementsAre(query));
            EXPECT_EQ(prettyRank, rank + 10);
            EXPECT_EQ(firstProtein, query);
            EXPECT_FALSE(unique);
        } else {
            // Not stored: the only match of its rank, in no hit.
            EXPECT_THAT(hits, IsEmpty());
            EXPECT_EQ(prettyRank, rank);
            EXPECT_TRUE(unique);
        }
    }
}

/// A protein with this many matches, query n at rank 1 + n % 3, where a query that 3 divides has
/// no stored information. The first match's row spills onto overflow pages, which leaves the
/// reads of what is stored of them to statements.
class SqlCacheBatchedInformation : public SqlCacheReading,
                                   public testing::WithParamInterface<int> {};

TEST_P(SqlCacheBatchedInformation, EveryMatchOfEachBatchSizeIsFoundInOneStatementABatch) {
    const int count = GetParam();
    const auto number = [](int value) { return std::to_string(value); };
    std::string info = "INSERT INTO cached_data__q_p_info VALUES ($P, 0, 0, 0, 0, 0, '', 0, NULL)";
    std::string matches = "INSERT INTO cached_protein_inference__q_p_proteins VALUES ";
    for (int query = 1; query <= count; ++query) {
        const int rank = 1 + query % 3;
        matches += (query == 1 ? "($P, 1001, " : ",($P, 1001, ") + number(query) + ", " +
                   number(rank) + ", 0)";
        if (query % 3 != 0)
            info += ",($P, " + number(query) + ", " + number(rank) + ", " + number(rank + 10) +
                    ", " + number(query) + ", 0, '" + number(query) + ",', 0, NULL)";
    }
    store(info + ";" + matches +
          ";UPDATE cached_data__q_p_info SET ambiguity_siblings=hex(zeroblob(3000)) "
          "WHERE query_id=1");
    const auto cache = reader();
    // Listing the matches reads nothing of what is stored of them: the first ask for one reads
    // them all, 64 matches a statement, and no match is read alone.
    const CountedStatements batches("CROSS JOIN cached_data__q_p_info");
    const CountedStatements alone("FROM cached_data__q_p_info WHERE");
    EXPECT_EQ(cache->getQPlistForAccession(1, "ALPHA", false, kAlpha).size(), count);
    EXPECT_EQ(batches.runs(), 0);
    for (int query = 1; query <= count; ++query) {
        SCOPED_TRACE("query " + number(query));
        int prettyRank = -1;
        int firstProtein = -1;
        bool unique = false;
        int group = -1;
        const std::vector<int> hits = cache->getQPinfo(query, 1 + query % 3, &prettyRank,
                                                       &firstProtein, &unique, &group, nullptr);
        if (query % 3 != 0) {
            EXPECT_THAT(hits, ElementsAre(query));
            EXPECT_EQ(prettyRank, 1 + query % 3 + 10);
            EXPECT_EQ(firstProtein, query);
        } else {
            EXPECT_THAT(hits, IsEmpty());
            EXPECT_EQ(prettyRank, 1 + query % 3);
        }
    }
    EXPECT_EQ(batches.runs(), (count + 63) / 64);
    EXPECT_EQ(alone.runs(), 0);
    EXPECT_THAT(errors(), IsEmpty());
}

// Around each size of the last batch of a protein.
INSTANTIATE_TEST_SUITE_P(, SqlCacheBatchedInformation,
                         testing::Values(1, 3, 4, 5, 8, 9, 16, 17, 32, 33, 63, 64, 65, 72, 100, 128,
                                         129));

TEST_F(SqlCacheReading, ProteinWithMoreMatchesThanAreKeptKeepsWhatIsStoredOfEach) {
    // More matches, each stored, than the cache keeps the information of at once: the kept
    // information is dropped part way through the statement that reads what is stored of them,
    // and what it had read must not then count as never stored.
    constexpr int kMatches = (1 << 17) + 100;
    const std::string count = std::to_string(kMatches);
    store("WITH RECURSIVE numbers(query) AS (SELECT 1 UNION ALL SELECT query + 1 FROM numbers "
          "WHERE query < " +
          count +
          ") INSERT INTO cached_data__q_p_info "
          "SELECT $P, query, 1, 7, 3, 0, '5,', 2, NULL FROM numbers;"
          "WITH RECURSIVE numbers(query) AS (SELECT 1 UNION ALL SELECT query + 1 FROM numbers "
          "WHERE query < " +
          count +
          ") INSERT INTO cached_protein_inference__q_p_proteins "
          "SELECT $P, 1001, query, 1, 0 FROM numbers");
    const auto cache = reader();
    // A match of no protein is known first, so that the kept matches are not a whole number of
    // statements' worth when the limit is reached.
    EXPECT_THAT(cache->getQPinfo(kMatches + 5, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
                IsEmpty());

    EXPECT_EQ(cache->getQPlistForAccession(1, "ALPHA", false, kAlpha).size(), kMatches);
    int wrong = 0;
    for (int query = kMatches; query > kMatches - 1000; --query) {
        int prettyRank = -1;
        bool unique = true;
        const std::vector<int> hits =
            cache->getQPinfo(query, 1, &prettyRank, nullptr, &unique, nullptr, nullptr);
        if (prettyRank != 7 || unique || hits != std::vector<int>{5})
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

/// The bytes of the page cache of the cache's connection.
std::size_t pageCacheInUse(const zv_peptidesumsql& cache) {
    int used = 0;
    int highest = 0;
    sqlite3_db_status(cache.connection()->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return static_cast<std::size_t>(used);
}

/// What the C library's heap holds besides the page cache of the cache's connection, which fills
/// up to its size whatever else is kept. 0 where the C library's count sees nothing, as under the
/// address sanitizer, whose own heap holds the page cache: the difference would wrap around.
std::size_t heapBesidesPageCache(const zv_peptidesumsql& cache) {
    const std::size_t heap = heapInUse();
    const std::size_t pages = pageCacheInUse(cache);
    return heap > pages ? heap - pages : 0;
}

TEST_F(SqlCacheReading, ProteinsListedOneAfterAnotherAreNotAllKept) {
    // 4,000 proteins of 50 matches each, every fifth ignored, listed as a walk over the hits lists
    // them: shown, then ignored, each protein once. A protein keeps its lists itself; the cache
    // holding every protein's too would take some 2.4 MB. The C library's own count, with the
    // large blocks that it maps apart; the address sanitizer's heap is not in it.
    constexpr int kProteins = 4000;
    constexpr int kPerProtein = 50;
    store("WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers WHERE n < " +
          std::to_string(kProteins * kPerProtein - 1) +
          ") INSERT INTO cached_protein_inference__q_p_proteins "
          "SELECT $P, 2000 + n / 50, n + 1, 1, (n + 1) % 5 = 0 FROM numbers");
    const auto cache = reader();
    std::size_t before = 0;
    int wrong = 0;
    for (int protein = 0; protein < kProteins; ++protein) {
        const auto shown = cache->getQPlistForAccession(1, "", false, 2000 + protein);
        const auto ignored = cache->getQPlistForAccession(1, "", true, 2000 + protein);
        const int first = protein * kPerProtein + 1;
        wrong += shown.size() == 40 && ignored.size() == 10 && shown.front().first == first &&
                         ignored.back().first == first + kPerProtein - 1
                     ? 0
                     : 1;
        // From the second half on.
        if (protein == kProteins / 2 - 1)
            before = heapBesidesPageCache(*cache);
    }
    EXPECT_EQ(wrong, 0);
    if (before > 0) {
        EXPECT_LT(heapBesidesPageCache(*cache), before + (512 << 10));
    }
}

/// 1,000 proteins of 12 matches each, listed as a walk over the hits lists them, with `extra` run
/// after. A protein's rows are stored together, from its highest query to its lowest, so that
/// stored order is not the key's; every fourth is ignored. Each match has a stored row of its
/// own. Checks every list, and what is stored of each shown match; `lastOfFirst` is a match
/// that `extra` adds at the end of the first protein's shown list. Gives the statements that
/// read the proteins' matches.
class SqlCacheProteinWalk : public SqlCacheReading {
protected:
    /// Walks the proteins, and gives how many statements holding `counted` ran meanwhile.
    std::int64_t walkManyProteins(const std::string& extra,
                                  std::optional<std::pair<int, int>> lastOfFirst,
                                  const std::string& counted = "q_p_proteins") {
        constexpr int kProteins = 1000;
        constexpr int kPerProtein = 12;
        const std::string numbers =
            "WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers WHERE n < " +
            std::to_string(kProteins * kPerProtein - 1) + ") ";
        store(numbers +
              "INSERT INTO cached_protein_inference__q_p_proteins "
              "SELECT $P, 2000 + n / 12, (n / 12) * 100 + 12 - n % 12, 1 + n % 3, n % 4 = 0 "
              "FROM numbers ORDER BY n;" +
              numbers +
              "INSERT INTO cached_data__q_p_info SELECT $P, (n / 12) * 100 + 12 - n % 12, "
              "1 + n % 3, ((n / 12) * 100 + 12 - n % 12) % 5 + 1, 0, 1, '', 0, NULL "
              "FROM numbers;" +
              extra);
        const auto cache = reader();
        const CountedStatements statements(counted);
        int wrong = 0;
        for (int protein = 0; protein < kProteins; ++protein) {
            kestrix_internal::QueryRankList shown;
            kestrix_internal::QueryRankList ignored;
            for (int n = protein * kPerProtein; n < (protein + 1) * kPerProtein; ++n)
                (n % 4 == 0 ? ignored : shown).emplace_back(protein * 100 + 12 - n % 12, 1 + n % 3);
            if (protein == 0 && lastOfFirst)
                shown.push_back(*lastOfFirst);
            wrong += cache->getQPlistForAccession(1, "", false, 2000 + protein) == shown &&
                             cache->getQPlistForAccession(1, "", true, 2000 + protein) == ignored
                         ? 0
                         : 1;
            for (const auto& [query, rank] : shown) {
                int prettyRank = -1;
                cache->getQPinfo(query, rank, &prettyRank, nullptr, nullptr, nullptr, nullptr);
                // A match without a stored row takes its rank.
                const int stored =
                    lastOfFirst && query == lastOfFirst->first ? rank : query % 5 + 1;
                wrong += prettyRank == stored ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
        return statements.runs();
    }
};

TEST_F(SqlCacheProteinWalk, AWalkOverManyProteinsReadsTheirMatchesInOnePass) {
    // One statement a protein until more are listed than are kept, then the pass.
    EXPECT_LT(walkManyProteins("", std::nullopt), 500);
}

/// A protein read alone from the pages of the file runs no statement on the table, but holds the
/// file's read lock for the read with one of its own.
constexpr const char* kReadOfPages =
    "SELECT count(1) FROM (SELECT 1 FROM main.sqlite_master LIMIT 1)";

TEST_F(SqlCacheProteinWalk, AProteinsRowsStoredApartAreReadAProteinAtATime) {
    // The first protein is read from the pages, which show its rows apart; each of the others by
    // a statement, which SQLite's cache of pages serves.
    EXPECT_GE(walkManyProteins("INSERT INTO cached_protein_inference__q_p_proteins "
                               "VALUES ($P, 2000, 99999, 1, 0)",
                               std::pair(99999, 1)),
              999);
}

TEST_F(SqlCacheProteinWalk, ARowWhoseProteinIsNoWholeNumberBelongsToNoProtein) {
    // Stored after the last protein's rows, as none of its own: no protein key equals it, though
    // it reads as that protein's number.
    walkManyProteins("INSERT INTO cached_protein_inference__q_p_proteins "
                     "VALUES ($P, 2999.5, 77777, 1, 0)",
                     std::nullopt);
}

TEST_F(SqlCacheProteinWalk, ProteinMatchesBesideAnotherSetsAreReadAProteinAtATime) {
    EXPECT_GE(walkManyProteins("INSERT INTO cached_protein_inference__q_p_proteins "
                               "VALUES ($P + 1, 2000, 88888, 1, 0)",
                               std::nullopt, kReadOfPages),
              1000);
}

/// Whether another parameter set stores rows of its own beside those of the set read.
class SqlCacheOnePass : public SqlCacheReading, public testing::WithParamInterface<bool> {};

TEST_P(SqlCacheOnePass, MatchesOfManyProteinsAreReadInOnePassWithWhatIsStoredOfEach) {
    // 40 proteins of 1000 matches each, a protein's matches 40 queries apart, as a report walks
    // them hit by hit. Each stored row carries a long list of hits, so that the rows fill more
    // pages than SQLite keeps; every seventh match has no row. The rows are stored from the last
    // query to the first, so that the order of the table differs from that of its key. Another
    // parameter set, where there is one, stores rank 2 of every query, which this one must not
    // read; without it, the set's rows are read in the order they were stored.
    const bool otherSet = GetParam();
    constexpr int kProteins = 40;
    constexpr int kPerProtein = 1000;
    constexpr int kMatches = kProteins * kPerProtein;
    const std::string count = std::to_string(kMatches);
    std::string otherHitsText;
    std::vector<int> otherHits;
    for (int hit = 1; hit <= 30; ++hit) {
        otherHitsText += std::to_string(hit) + ',';
        otherHits.push_back(hit);
    }
    store("WITH RECURSIVE numbers(query) AS (SELECT 1 UNION ALL SELECT query + 1 FROM numbers "
          "WHERE query < " +
          count +
          ") INSERT INTO cached_data__q_p_info "
          "SELECT $P, query, 1, query % 5 + 1, query % 11, query % 2, "
          "query || '," +
          otherHitsText +
          "', query % 13, "
          "CASE WHEN query % 3 = 0 THEN (query + 1) || ',' || (query + 2) ELSE NULL END "
          "FROM numbers WHERE query % 7 != 0 ORDER BY query DESC;" +
          (otherSet ? "WITH RECURSIVE numbers(query) AS (SELECT 1 UNION ALL SELECT query + 1 "
                      "FROM numbers WHERE query < " +
                          count +
                          ") INSERT INTO cached_data__q_p_info "
                          "SELECT $P + 1000, query, 2, 9, 9, 0, '9,', 9, NULL FROM numbers;"
                    : std::string()) +
          "WITH RECURSIVE numbers(query) AS (SELECT 1 UNION ALL SELECT query + 1 FROM numbers "
          "WHERE query < " +
          count +
          ") INSERT INTO cached_protein_inference__q_p_proteins "
          "SELECT $P, 2000 + (query - 1) % 40, query, 1, 0 FROM numbers");
    const auto cache = reader();
    const CountedReads reads(cache->cacheFileName());
    int asked = 0;
    int wrong = 0;
    for (int protein = 0; protein < kProteins; ++protein) {
        for (const auto& [query, rank] :
             cache->getQPlistForAccession(1, "", false, 2000 + protein)) {
            ++asked;
            int prettyRank = -1;
            int firstProtein = -1;
            bool unique = false;
            int group = -1;
            std::set<int> siblings;
            const std::vector<int> hits = cache->getQPinfo(query, rank, &prettyRank, &firstProtein,
                                                           &unique, &group, &siblings);
            std::vector<int> storedHits{query};
            storedHits.insert(storedHits.end(), otherHits.begin(), otherHits.end());
            const std::set<int> storedSiblings =
                query % 3 == 0 ? std::set<int>{query + 1, query + 2} : std::set<int>{};
            const bool right =
                query % 7 == 0
                    ? hits.empty() && prettyRank == 1 && unique && group == 0 && siblings.empty()
                    : hits == storedHits && prettyRank == query % 5 + 1 &&
                          firstProtein == query % 11 && unique == (query % 2 == 1) &&
                          group == query % 13 && siblings == storedSiblings;
            wrong += right ? 0 : 1;
        }
    }
    EXPECT_EQ(asked, kMatches);
    EXPECT_EQ(wrong, 0);
    // Rank 2 is stored only under the other set, and queries before the first and after the
    // last are stored under none: each is the only match of its rank, in no hit.
    for (const auto& [query, rank] : {std::pair(8, 2), std::pair(kMatches + 1, 1),
                                      std::pair(kMatches + 100, 1), std::pair(7 * 300, 1)}) {
        int prettyRank = -1;
        bool unique = false;
        EXPECT_THAT(cache->getQPinfo(query, rank, &prettyRank, nullptr, &unique, nullptr, nullptr),
                    IsEmpty())
            << query;
        EXPECT_EQ(prettyRank, rank);
        EXPECT_TRUE(unique);
    }
    // A batch of each protein's matches at a time would read about a page for each.
    EXPECT_GT(reads.reads(), 0);
    EXPECT_LT(reads.reads(), kMatches / 4);
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheOnePass, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "BesideAnotherSet" : "Alone";
                         });

TEST_P(SqlCacheOnePass, KeysThatAreNoWholeNumbersNameNoMatchOfThePass) {
    // A damaged cache: rows whose query or rank is a fraction or a text, some stored before a
    // row of the whole number that they read as. A match asked for alone finds the row of its
    // own numbers only; once 300 proteins of one match each have been listed, every match is
    // answered from one pass over the table, and must answer the same.
    const bool otherSet = GetParam();
    store("INSERT INTO cached_data__q_p_info VALUES "
          "($P, 5.5, 1, 9, 9, 0, '9,', 9, NULL), ($P, 5, 1, 2, 4, 0, '4,', 1, NULL), "
          "($P, '6 of them', 1, 9, 9, 0, '9,', 9, NULL), ($P, 6, 1, 3, 5, 0, '5,', 2, NULL), "
          "($P, 7, 1.5, 9, 9, 0, '9,', 9, NULL), ($P, 8, '1st', 9, 9, 0, '9,', 9, NULL), "
          "($P, 9, 2, 4, 6, 0, '6,', 3, NULL);" +
          std::string(otherSet ? "INSERT INTO cached_data__q_p_info VALUES "
                                 "($P + 1000, 9, 1, 9, 9, 0, '9,', 9, NULL);"
                               : "") +
          "WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers "
          "WHERE n < 299) INSERT INTO cached_protein_inference__q_p_proteins "
          "SELECT $P, 2000 + n, 100 + n, 1, 0 FROM numbers");
    const struct {
        int query;
        int rank;
        int prettyRank;
        int firstProtein;
        std::vector<int> hits;
    } cases[] = {{5, 1, 2, 4, {4}}, {6, 1, 3, 5, {5}}, {9, 2, 4, 6, {6}},
                 {7, 1, 1, 0, {}},  {8, 1, 1, 0, {}},  {9, 1, 1, 0, {}}};
    for (const bool afterPass : {false, true}) {
        SCOPED_TRACE(afterPass ? "after the pass" : "alone");
        const auto cache = reader();
        if (afterPass) {
            for (int protein = 0; protein < 300; ++protein) {
                EXPECT_THAT(cache->getQPlistForAccession(1, "", false, 2000 + protein),
                            ElementsAre(Pair(100 + protein, 1)));
            }
        }
        const CountedStatements statements("q_p_info");
        for (const auto& c : cases) {
            int prettyRank = -1;
            int firstProtein = -1;
            EXPECT_EQ(cache->getQPinfo(c.query, c.rank, &prettyRank, &firstProtein, nullptr,
                                       nullptr, nullptr),
                      c.hits)
                << c.query << ", " << c.rank;
            EXPECT_EQ(prettyRank, c.prettyRank) << c.query << ", " << c.rank;
            EXPECT_EQ(firstProtein, c.firstProtein) << c.query << ", " << c.rank;
        }
        // After the pass, every answer comes from what it read.
        if (afterPass) {
            EXPECT_EQ(statements.runs(), 0);
        }
    }
}

TEST_F(SqlCacheReading, OnePassOverTheMatchesReadsOnlyThoseOfItsOwnSet) {
    // Another parameter set, stored first, holds 40,000 matches with long lists of hits, some
    // 32 MB; this set holds as many with one hit each, and its walk passes the point at which
    // the whole set is read at once.
    constexpr int kProteins = 40;
    constexpr int kMatches = 40000;
    const std::string count = std::to_string(kMatches);
    std::string manyHits;
    for (int hit = 1000; hit < 1040; ++hit)
        manyHits += std::to_string(hit) + ',';
    const std::string numbers = "WITH RECURSIVE numbers(query) AS (SELECT 1 UNION ALL SELECT "
                                "query + 1 FROM numbers WHERE query < " +
                                count + ") ";
    store(numbers + "INSERT INTO cached_data__q_p_info SELECT $P + 1000, query, 1, 1, 0, 0, '" +
          manyHits + manyHits + manyHits + manyHits + "', 0, NULL FROM numbers;" + numbers +
          "INSERT INTO cached_data__q_p_info SELECT $P, query, 1, 1, 0, 1, query || ',', 0, NULL "
          "FROM numbers;" +
          numbers +
          "INSERT INTO cached_protein_inference__q_p_proteins "
          "SELECT $P, 2000 + (query - 1) % 40, query, 1, 0 FROM numbers");
    const auto cache = reader();
    const CountedReads reads(cache->cacheFileName());
    int wrong = 0;
    for (int protein = 0; protein < kProteins; ++protein) {
        for (const auto& [query, rank] :
             cache->getQPlistForAccession(1, "", false, 2000 + protein)) {
            const std::vector<int> hits =
                cache->getQPinfo(query, rank, nullptr, nullptr, nullptr, nullptr, nullptr);
            wrong += hits == std::vector<int>{query} ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    // This set's rows, its proteins' lists and their keys come to a few MB; the other set's rows
    // are not read.
    EXPECT_LT(reads.bytes(), 8 << 20);
}

TEST_F(SqlCacheReading, QueryListsAreReadByFlag) {
    store("INSERT INTO cached_data__query_list VALUES ($P, 1, '4,9,'), ($P, 2, NULL)");
    const auto cache = reader();
    EXPECT_EQ(cache->getQueryList(1), "4,9,");
    EXPECT_EQ(cache->getQueryList(2), "");
    EXPECT_EQ(cache->getQueryList(3), "");
}

TEST_F(SqlCacheReading, ValuesOfTheWrongTypeReadAsTheNumbersTheyBeginWith) {
    // SQLite keeps a text that is no number as text, even in an integer column.
    store("INSERT INTO cached_protein_inference__q_p_list VALUES "
          "($P, 1, 'none', '12abc', X'01', 'yes', 'bad', NULL);"
          "INSERT INTO cached_data__q_p_info VALUES "
          "($P, 2, 1, 'two', 3.9, 'maybe', X'2C2C', NULL, '7,x,8,');"
          "INSERT INTO cached_stats__general_stats (params_id, num_hits, top_50_scores, is_na) "
          "VALUES ($P, '4 hits', 'none', X'00')");
    const auto cache = reader();
    EXPECT_THAT(cache->getAllQpList(1), ElementsAre(Pair(12, 0)));
    EXPECT_THAT(cache->getQpList(1, false), ElementsAre(Pair(12, 0)));

    int prettyRank = -1;
    int firstProtein = -1;
    bool unique = true;
    int group = -1;
    std::set<int> siblings;
    EXPECT_THAT(cache->getQPinfo(2, 1, &prettyRank, &firstProtein, &unique, &group, &siblings),
                IsEmpty());
    EXPECT_EQ(prettyRank, 0);
    EXPECT_EQ(firstProtein, 3);
    EXPECT_FALSE(unique);
    // A list stops where no number stands.
    EXPECT_THAT(siblings, ElementsAre(7));

    EXPECT_EQ(cache->getNumHits(), 4);
    EXPECT_FALSE(cache->isNucleicAcid());
    std::array<double, 50> top50;
    top50.fill(-1);
    cache->getTop50Scores(top50.data());
    EXPECT_EQ(top50[0], 0);
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(SqlCacheReading, ValuesOfTheWrongTypeReadAsTheNumbersTheyBeginWithForAProteinsMatches) {
    // Listing the protein reads what is stored of its matches ahead; the first match's row holds
    // a real where the writer stores an integer.
    store("INSERT INTO cached_protein_inference__q_p_proteins VALUES "
          "($P, 1001, 2, 1, 0), ($P, 1001, 3, 1, 0);"
          "INSERT INTO cached_data__q_p_info VALUES "
          "($P, 2, 1, 4, 3.9, 1, '5,6,', 2, '8,'), ($P, 3, 1, 2, 1, 0, '7,', 0, NULL)");
    const auto cache = reader();
    EXPECT_THAT(cache->getQPlistForAccession(1, "ALPHA", false, kAlpha),
                ElementsAre(Pair(2, 1), Pair(3, 1)));
    const struct {
        int query;
        std::vector<int> hits;
        int prettyRank;
        int firstProtein;
        bool unique;
        int group;
        std::set<int> siblings;
    } cases[] = {{2, {5, 6}, 4, 3, true, 2, {8}}, {3, {7}, 2, 1, false, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        int prettyRank = -1;
        int firstProtein = -1;
        bool unique = !c.unique;
        int group = -1;
        std::set<int> siblings;
        EXPECT_EQ(
            cache->getQPinfo(c.query, 1, &prettyRank, &firstProtein, &unique, &group, &siblings),
            c.hits);
        EXPECT_EQ(prettyRank, c.prettyRank);
        EXPECT_EQ(firstProtein, c.firstProtein);
        EXPECT_EQ(unique, c.unique);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(siblings, c.siblings);
    }
    EXPECT_THAT(errors(), IsEmpty());
}

} // namespace
} // namespace kestrix_test
