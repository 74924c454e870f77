#include "summary/cache/searches.hpp"
#include "summary/sql_cache/read_fixture.hpp"
#include "summary/sql_cache/schema.hpp"

#include <malloc.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <tuple>

namespace kestrix_test {
namespace {

using kestrix_internal::summaryUniquenessSetsTableStatement;
using kestrix_internal::uniqueWithSubsetsTableStatement;

/// One match of the two queries of the search: what the two tables store of it, and what the cache
/// answers under its stored rules in a set that stores the summary's answer, and in an older set.
struct StoredCase {
    int query;
    int rank;
    std::optional<int> inInfo;
    std::optional<int> withSubsets;
    std::optional<bool> ofSummarysSet;
    std::optional<bool> ofOlderSet;
};

const StoredCase kCases[] = {
    {1, 1, 0, 0, false, false},
    {1, 2, 1, 1, true, true},
    // An older set stored 1 for the queries that no protein asked about, whatever the summary
    // answered; unique with subsets counted proves it, not unique does not disprove it.
    {1, 3, 1, 0, true, std::nullopt},
    {2, 1, 1, std::nullopt, true, std::nullopt},
    // No row: the cache knows no such match.
    {2, 2, std::nullopt, std::nullopt, true, true},
    {2, 3, 0, 1, false, false},
};

std::string rowsOfCases() {
    std::string sql = std::string(uniqueWithSubsetsTableStatement()) + ";";
    // Last query first: read straight through the tables, the rows come out of order.
    for (const StoredCase& each : std::views::reverse(kCases)) {
        const std::string match = std::to_string(each.query) + ", " + std::to_string(each.rank);
        if (each.inInfo)
            sql += "INSERT INTO cached_data__q_p_info VALUES ($P, " + match + ", 1, 0, " +
                   std::to_string(*each.inInfo) + ", '', 0, '');";
        if (each.withSubsets)
            sql += "INSERT INTO cached_data__q_p_unique_with_subsets VALUES ($P, " + match + ", " +
                   std::to_string(*each.withSubsets) + ");";
    }
    return sql;
}

/// Past this many lookups one at a time, the cache reads every match's flags at once.
constexpr int kLookupsBeforeThePass = 1024;

void expectAnswers(const zv_peptidesumsql& cache, bool ofSummarysSet, const char* when) {
    for (const StoredCase& each : kCases) {
        SCOPED_TRACE(std::string(when) + ", query " + std::to_string(each.query) + " rank " +
                     std::to_string(each.rank));
        EXPECT_EQ(cache.isUniqueUnderStoredRules(each.query, each.rank),
                  ofSummarysSet ? each.ofSummarysSet : each.ofOlderSet);
        EXPECT_EQ(cache.isUniqueWithSubsets(each.query, each.rank),
                  each.withSubsets ? std::optional(*each.withSubsets == 1) : std::nullopt);
    }
}

/// Whether the set stores the summary's answers, and whether another set comes before it in the
/// file.
class SqlStoredUniqueness : public SqlCacheReading,
                            public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(SqlStoredUniqueness, IsTakenWhereTheSetVouchesForIt) {
    const auto [ofSummarysSet, preceded] = GetParam();
    const std::string marker = std::string(summaryUniquenessSetsTableStatement()) +
                               "; INSERT INTO cached_data__q_p_unique_as_summary VALUES ($P);";
    // A set whose write was cut short, which the reader must not read.
    if (preceded) {
        store(std::string(uniqueWithSubsetsTableStatement()) + ";" + marker +
              "INSERT INTO cached_data__q_p_info VALUES ($P, 1, 1, 1, 0, 1, '', 0, ''), "
              "($P, 1, 3, 1, 0, 0, '', 0, ''), ($P, 2, 2, 1, 0, 0, '', 0, '');"
              "INSERT INTO cached_data__q_p_unique_with_subsets VALUES ($P, 1, 1, 1), "
              "($P, 2, 1, 1), ($P, 2, 2, 0)");
        runSql(zv_peptidesumsql::buildCacheFileName(file(), params(), kMinProbability),
               "UPDATE cached_protein_inference__pepsum_params SET valid_data=0");
    }
    store(rowsOfCases() + (ofSummarysSet ? marker : ""));
    const auto cache = reader();
    expectAnswers(*cache, ofSummarysSet, "one at a time");
    for (int lookup = 0; lookup < kLookupsBeforeThePass; ++lookup)
        cache->isUniqueWithSubsets(1, 1);
    expectAnswers(*cache, ofSummarysSet, "all read at once");
    EXPECT_TRUE(cache->connection()->ok());
}

INSTANTIATE_TEST_SUITE_P(
    , SqlStoredUniqueness, testing::Combine(testing::Bool(), testing::Bool()), [](const auto& set) {
        return std::string(std::get<0>(set.param) ? "OfASetOfTheSummarysAnswers" : "OfAnOlderSet") +
               (std::get<1>(set.param) ? "AfterAnother" : "Alone");
    });

/// Whether another set comes before the damaged one in the file, so that the pass reads through
/// the key rather than straight through the tables.
class SqlStoredUniquenessOfDamagedKeys : public SqlCacheReading,
                                         public testing::WithParamInterface<bool> {};

TEST_P(SqlStoredUniquenessOfDamagedKeys, NameNoMatchInThePassAsTheyNameNoneAlone) {
    // A damaged set: rows whose query or rank is a fraction or a text, some stored before the row
    // of the whole numbers that they read as. A match looked up alone finds the rows of its own
    // numbers only, and the pass over every match must answer the same.
    const std::string marker = std::string(summaryUniquenessSetsTableStatement()) +
                               "; INSERT INTO cached_data__q_p_unique_as_summary VALUES ($P);";
    if (GetParam()) {
        store("INSERT INTO cached_data__q_p_info VALUES ($P, 1, 1, 1, 0, 0, '', 0, '')");
        runSql(zv_peptidesumsql::buildCacheFileName(file(), params(), kMinProbability),
               "UPDATE cached_protein_inference__pepsum_params SET valid_data=0");
    }
    store(std::string(uniqueWithSubsetsTableStatement()) + ";" + marker +
          "INSERT INTO cached_data__q_p_info VALUES "
          "($P, 1.5, 1, 1, 0, 0, '', 0, ''), ($P, 1, 1, 1, 0, 1, '', 0, ''), "
          "($P, '2 of them', 1, 1, 0, 0, '', 0, ''), ($P, 2, 1, 1, 0, 1, '', 0, ''), "
          "($P, 1, 2.5, 1, 0, 0, '', 0, ''), ($P, 2, '2nd', 1, 0, 0, '', 0, ''), "
          "($P, 1, 3, 1, 0, 0, '', 0, '');"
          "INSERT INTO cached_data__q_p_unique_with_subsets VALUES "
          "($P, 1.5, 1, 0), ($P, 1, 1, 1), ($P, 2, 1.5, 1), ($P, 1, '3rd', 1), "
          "($P, 2, 3.0, 0)");
    const struct {
        int query;
        int rank;
        std::optional<bool> underStoredRules;
        std::optional<bool> withSubsets;
    } cases[] = {
        {1, 1, true, true},
        {2, 1, true, std::nullopt},
        // No row of their own numbers: the cache knows no such match.
        {1, 2, true, std::nullopt},
        {2, 2, true, std::nullopt},
        {1, 3, false, std::nullopt},
        // 3.0 is stored as the whole number it is.
        {2, 3, true, false},
    };
    const auto cache = reader();
    for (const bool afterPass : {false, true}) {
        if (afterPass) {
            for (int lookup = 0; lookup < kLookupsBeforeThePass; ++lookup)
                cache->isUniqueWithSubsets(1, 1);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(afterPass ? "all read at once" : "one at a time") +
                         ", query " + std::to_string(c.query) + " rank " + std::to_string(c.rank));
            EXPECT_EQ(cache->isUniqueUnderStoredRules(c.query, c.rank), c.underStoredRules);
            EXPECT_EQ(cache->isUniqueWithSubsets(c.query, c.rank), c.withSubsets);
        }
    }
    EXPECT_TRUE(cache->connection()->ok());
}

INSTANTIATE_TEST_SUITE_P(, SqlStoredUniquenessOfDamagedKeys, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AfterAnother" : "Alone";
                         });

/// What the heap holds, in bytes; nothing where another allocator serves the process.
std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// A damaged row of a high rank, in a search of many queries, would have a flag kept for each query
// at every rank up to it: far more than the cache holds.
TEST_F(SqlCacheReading, ReadsStoredUniquenessInOnePassOnlyWhereItsFlagsTakeLessRoomThanTheCache) {
    constexpr int kQueries = 4000;
    constexpr int kRank = 4096;
    changeResultsDatabase("INSERT INTO query__data (query_id) VALUES (" + std::to_string(kQueries) +
                          ")");
    ASSERT_EQ(file().getNumQueries(0), kQueries);
    store("INSERT INTO cached_data__q_p_info VALUES ($P, 1, 1, 1, 0, 0, '', 0, ''), "
          "($P, 2, " +
          std::to_string(kRank) + ", 1, 0, 0, '', 0, '')");
    const auto cache = reader();
    const std::size_t before = heapInUse();
    for (int lookup = 0; lookup <= kLookupsBeforeThePass; ++lookup)
        ASSERT_EQ(cache->isUniqueUnderStoredRules(1, 1), false) << lookup;
    EXPECT_EQ(cache->isUniqueUnderStoredRules(2, kRank), false);
    EXPECT_EQ(cache->isUniqueUnderStoredRules(2, 1), true);
    EXPECT_LT(heapInUse() - before, std::size_t{kQueries} * kRank / 4);
    EXPECT_TRUE(cache->connection()->ok());
}

using zentavo::zv_vorlexresults;
using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

/// Clustered, with an ignore threshold and a shortest peptide: no protein displays the matches
/// of many queries, so that none asks whether they are unique while the cache is written.
const SummaryOptions kIgnoring = {
    .flags = ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS | ZVRES_MUDPIT_PROTEIN_SCORE,
    .ignoreIonsScoreBelow = 25,
    .minPeptideLength = 7,
};

constexpr zv_vorlexresults::UNIQUE_PEP_RULES kRules[] = {
    zv_vorlexresults::UPR_WITHIN_FAMILY, zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER,
    zv_vorlexresults::UNIQUE_PEP_RULES{zv_vorlexresults::UPR_WITHIN_FAMILY |
                                       zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS},
    zv_vorlexresults::UPR_DEFAULT};

/// (query, rank, rules) of every rank of every query.
using Answers = std::map<std::tuple<int, int, int>, bool>;

Answers uniquenessOfEveryMatch(const zentavo::zv_peptidesummary& summary) {
    Answers answers;
    for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
        for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
            for (const auto rules : kRules)
                answers[{query, rank, rules}] = summary.isPeptideUnique(query, rank, rules);
        }
    }
    return answers;
}

/// The queries of which a member of a hit displays a match.
std::set<int> queriesShown(const zentavo::zv_peptidesummary& summary) {
    std::set<int> shown;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                shown.insert(protein->getPeptideQuery(n));
        }
    }
    return shown;
}

/// (query, rank) to is_unique of the match information.
std::map<std::pair<int, int>, int> storedFlags(const std::string& cacheFile) {
    std::map<std::pair<int, int>, int> flags;
    sqlite3* handle = nullptr;
    sqlite3_open_v2(cacheFile.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(handle, "SELECT query_id, rank_id, is_unique FROM cached_data__q_p_info", -1,
                       &rows, nullptr);
    while (rows && sqlite3_step(rows) == SQLITE_ROW)
        flags[{sqlite3_column_int(rows, 0), sqlite3_column_int(rows, 1)}] =
            sqlite3_column_int(rows, 2);
    sqlite3_finalize(rows);
    sqlite3_close(handle);
    return flags;
}

/// Whether the summary knows every protein that the results file names for the match.
bool knowsEveryProtein(const zentavo::zv_peptidesummary& summary, int query, int rank) {
    std::vector<int> starts, ends, frames, multiplicities, databases;
    std::vector<std::string> before, after;
    const std::vector<std::string> accessions = summary.getAllProteinsWithThisPepMatch(
        query, rank, starts, ends, before, after, frames, multiplicities, databases);
    for (std::size_t i = 0; i < accessions.size(); ++i) {
        if (!summary.getProtein(accessions[i].c_str(), databases[i]))
            return false;
    }
    return true;
}

class SqlCacheUniqueness : public testing::Test {
protected:
    SqlCacheUniqueness() : expected(uniquenessOfEveryMatch(database.summary(kIgnoring))) {
        shown = queriesShown(database.summary(kIgnoring));
        cached.flags2 |= ZVPEPSUM_USE_CACHE;
        database.reopen();
        written = uniquenessOfEveryMatch(database.summary(cached));
        cacheFile = database.summary(cached).getCacheFileName();
        cached.flags2 |= ZVPEPSUM_DEFERRED_CREATE;
    }

    Answers readBack() {
        database.reopen();
        return uniquenessOfEveryMatch(database.summary(cached));
    }

    OpenDatabase database{plainSearch()};
    Answers expected;
    std::set<int> shown;
    SummaryOptions cached = kIgnoring;
    Answers written;
    std::string cacheFile;
};

TEST_F(SqlCacheUniqueness, IsTheSummarysOwnForQueriesThatNoProteinAsksAbout) {
    const std::map<std::pair<int, int>, int> flags = storedFlags(cacheFile);
    int notUniqueOfQueriesNotShown = 0;
    for (const auto& [match, flag] : flags) {
        const auto [query, rank] = match;
        // As readers made before this flag was kept take it: the answer under the default rules.
        EXPECT_EQ(flag, expected.at({query, rank, zv_vorlexresults::UPR_DEFAULT}) ? 1 : 0)
            << "query " << query << " rank " << rank;
        notUniqueOfQueriesNotShown += !shown.contains(query) && flag == 0;
    }
    ASSERT_GT(notUniqueOfQueriesNotShown, 0) << "the search shows no difference";
    EXPECT_EQ(written, expected);
    EXPECT_EQ(readBack(), expected);
}

/// Whether the older set is older still, from before the cache stored the answers with subsets
/// counted.
class SqlCacheUniquenessOfOlderSets : public SqlCacheUniqueness,
                                      public testing::WithParamInterface<bool> {};

TEST_P(SqlCacheUniquenessOfOlderSets, IsWorkedOutWhereItsFlagCannotBeTrusted) {
    // As an older writer left the set: no table of sets that store the summary's answer, and 1
    // for every match of a query that no protein displays.
    if (GetParam())
        runSql(cacheFile, "DROP TABLE cached_data__q_p_unique_with_subsets");
    std::string notShown;
    for (int query = 1; query <= database.file().getNumQueries(); ++query) {
        if (!shown.contains(query))
            notShown += (notShown.empty() ? "" : ",") + std::to_string(query);
    }
    runSql(cacheFile, "DROP TABLE IF EXISTS cached_data__q_p_unique_as_summary; UPDATE "
                      "cached_data__q_p_info SET is_unique=1 WHERE query_id IN (" +
                          notShown + ")");
    const Answers answers = readBack();
    const zentavo::zv_peptidesummary& reader = database.summary(cached);
    int mended = 0;
    for (const auto& [match, unique] : answers) {
        const auto [query, rank, rules] = match;
        const bool wasForced = !shown.contains(query) && !expected.at(match);
        // The proteins that the cache does not hold could tell subset proteins apart.
        if (wasForced && (rules & zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS) &&
            !knowsEveryProtein(reader, query, rank))
            continue;
        EXPECT_EQ(unique, expected.at(match))
            << "query " << query << " rank " << rank << " rules " << rules;
        mended += wasForced && (rules & zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS);
    }
    EXPECT_GT(mended, 0) << "no stored flag was wrong";
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheUniquenessOfOlderSets, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithoutAnswersWithSubsets" : "WithThem";
                         });

} // namespace
} // namespace kestrix_test
