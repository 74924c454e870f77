#include "summary/sql_cache/read_fixture.hpp"
#include "support/counted_statements.hpp"

#include <algorithm>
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

/// The statements that read a table of the set whole, where its pages cannot be read.
constexpr const char* kPass = " NOT INDEXED WHERE (";

/// A match's stored information as getQPinfo() gives it.
struct Stored {
    int prettyRank = -1;
    int firstProtein = -1;
    bool unique = false;
    std::vector<int> hits;

    bool operator==(const Stored&) const = default;
};

Stored storedOf(const zv_peptidesumsql& cache, int query, int rank) {
    Stored stored;
    stored.hits = cache.getQPinfo(query, rank, &stored.prettyRank, &stored.firstProtein,
                                  &stored.unique, nullptr, nullptr);
    return stored;
}

/// 300 proteins of one match each, query 100 + n of protein 2000 + n, every fourth ignored; each
/// match has a row of what is stored of it. Listing them all has the cache read both tables
/// whole, from the pages of the file where it can.
class SqlCacheWholeTables : public SqlCacheReading {
protected:
    static constexpr int kProteins = 300;

    void storeWith(const std::string& change) {
        store("WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers "
              "WHERE n < 299) INSERT INTO cached_protein_inference__q_p_proteins "
              "SELECT $P, 2000 + n, 100 + n, 1, n % 4 = 0 FROM numbers;"
              "WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers "
              "WHERE n < 299) INSERT INTO cached_data__q_p_info "
              "SELECT $P, 100 + n, 1, n % 5 + 1, n % 7, n % 2, (n + 10) || ',', 0, NULL "
              "FROM numbers;" +
              change);
    }

    /// Lists every protein's shown matches, as a walk over the hits does.
    std::vector<std::pair<int, int>> listAll(const zv_peptidesumsql& cache) {
        std::vector<std::pair<int, int>> shown;
        for (int protein = 0; protein < kProteins; ++protein) {
            for (const auto& match : cache.getQPlistForAccession(1, "", false, 2000 + protein))
                shown.push_back(match);
        }
        return shown;
    }

    /// The stored information of match `n` as the rows above have it.
    static Stored asStored(int n) { return {n % 5 + 1, n % 7, n % 2 == 1, {n + 10}}; }
};

TEST_F(SqlCacheWholeTables, SoundTablesAreReadFromTheirPages) {
    storeWith("");
    const auto cache = reader();
    const CountedStatements passes(kPass);
    const auto shown = listAll(*cache);
    std::vector<std::pair<int, int>> expected;
    for (int n = 0; n < kProteins; ++n) {
        if (n % 4 != 0)
            expected.emplace_back(100 + n, 1);
    }
    EXPECT_EQ(shown, expected);
    int wrong = 0;
    for (int n = 0; n < kProteins; ++n)
        wrong += storedOf(*cache, 100 + n, 1) == asStored(n) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_THAT(cache->getQPlistForAccession(1, "", true, 2004), ElementsAre(Pair(104, 1)));
    EXPECT_EQ(passes.runs(), 0);
}

/// A change to the stored rows, the match that shows it, and how many tables are then read whole
/// by a statement.
struct PageCase {
    const char* name;
    std::string change;
    int query;
    Stored stored;
    int passes;
};

std::string manyHits() {
    std::string text;
    for (int hit = 1000; hit < 2000; ++hit)
        text += std::to_string(hit) + ',';
    return text;
}

std::vector<int> manyHitsRead() {
    std::vector<int> hits;
    for (int hit = 1000; hit < 2000; ++hit)
        hits.push_back(hit);
    return hits;
}

const PageCase kPageCases[] = {
    // Texts and fractions in columns of numbers read as the numbers they begin with.
    {"ValuesOfTheWrongType",
     "UPDATE cached_data__q_p_info SET pretty_rank='2nd', prot_first_appeared_in=3.9 "
     "WHERE query_id=150",
     150,
     {2, 3, false, {60}},
     1},
    {"ARowSpillingOntoOverflowPages",
     "UPDATE cached_data__q_p_info SET protein_hit_ids='" + manyHits() + "' WHERE query_id=161",
     161,
     {61 % 5 + 1, 61 % 7, true, manyHitsRead()},
     1},
    // 'yes' reads as 0: the match is shown.
    {"AFlagStoredAsText",
     "UPDATE cached_protein_inference__q_p_proteins SET ignored='yes' WHERE q=172",
     172,
     {72 % 5 + 1, 72 % 7, false, {82}},
     1},
    // Neither way finds a row whose query is no whole number; the pages still serve.
    {"AQueryStoredAsAFraction",
     "UPDATE cached_data__q_p_info SET query_id=183.5 WHERE query_id=183",
     183,
     {1, 0, true, {}},
     0},
};

class SqlCacheWholeTablesChanged : public SqlCacheWholeTables,
                                   public testing::WithParamInterface<PageCase> {};

TEST_P(SqlCacheWholeTablesChanged, WhatThePagesCannotGiveIsReadAsSqliteReadsIt) {
    const PageCase& c = GetParam();
    storeWith(c.change);
    const auto cache = reader();
    const CountedStatements passes(kPass);
    const auto shown = listAll(*cache);
    EXPECT_EQ(std::ranges::count(shown, std::pair(c.query, 1)), 1);
    EXPECT_EQ(storedOf(*cache, c.query, 1), c.stored);
    // The rows around it are read as sound ones.
    EXPECT_EQ(storedOf(*cache, 101, 1), asStored(1));
    EXPECT_EQ(storedOf(*cache, 399, 1), asStored(299));
    EXPECT_EQ(passes.runs(), c.passes);
    EXPECT_THAT(errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheWholeTablesChanged, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase>& info) {
                             return std::string(info.param.name);
                         });

/// Lists the shown matches of the first `count` proteins, too few for a pass over the tables, and
/// gives what is stored of the matches of those proteins that are not `unlike`, beside that of
/// `unlike`.
struct FewProteins {
    int wrong = 0;
    Stored unlike;
};

FewProteins listFew(const zv_peptidesumsql& cache, int count, int unlike) {
    FewProteins few;
    for (int protein = 0; protein < count; ++protein)
        cache.getQPlistForAccession(1, "", false, 2000 + protein);
    for (int n = 0; n < count; ++n) {
        const Stored stored = storedOf(cache, 100 + n, 1);
        if (100 + n == unlike)
            few.unlike = stored;
        else
            few.wrong += stored == Stored{n % 5 + 1, n % 7, n % 2 == 1, {n + 10}} ? 0 : 1;
    }
    return few;
}

/// A change to the stored rows, the match that shows it, what is stored of it, and whether
/// statements read the table.
struct SeekCase {
    const char* name;
    std::string change;
    int query;
    Stored stored;
    bool byStatements;
};

const SeekCase kSeekCases[] = {
    {"Sound", "", 105, {5 % 5 + 1, 5 % 7, true, {15}}, false},
    // Texts and fractions in columns of numbers read as the numbers they begin with.
    {"ValuesOfTheWrongType",
     "UPDATE cached_data__q_p_info SET pretty_rank='2nd', prot_first_appeared_in=3.9 "
     "WHERE query_id=105",
     105,
     {2, 3, true, {15}},
     true},
    {"ARowSpillingOntoOverflowPages",
     "UPDATE cached_data__q_p_info SET protein_hit_ids='" + manyHits() + "' WHERE query_id=106",
     106,
     {6 % 5 + 1, 6 % 7, false, manyHitsRead()},
     true},
    // No seek finds a row whose query is no whole number.
    {"AQueryStoredAsAFraction",
     "UPDATE cached_data__q_p_info SET query_id=107.5 WHERE query_id=107",
     107,
     {1, 0, true, {}},
     true},
};

class SqlCacheSeeks : public SqlCacheWholeTables, public testing::WithParamInterface<SeekCase> {};

TEST_P(SqlCacheSeeks, MatchesOfAFewProteinsAreSoughtInThePagesOrAsSqliteReadsThem) {
    const SeekCase& c = GetParam();
    storeWith(c.change);
    const auto cache = reader();
    // Statements that read the table, and not those that ask for its layout.
    const CountedStatements statements(" cached_data__q_p_info ");
    const FewProteins few = listFew(*cache, 20, c.query);
    EXPECT_EQ(few.wrong, 0);
    EXPECT_EQ(few.unlike, c.stored);
    EXPECT_EQ(statements.runs() > 0, c.byStatements);
    EXPECT_THAT(errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheSeeks, testing::ValuesIn(kSeekCases),
                         [](const testing::TestParamInfo<SeekCase>& info) {
                             return std::string(info.param.name);
                         });

/// A change to the rows of the proteins' matches, the protein that shows it, its matches shown
/// and ignored, and whether statements read the table; not looked at where either way may serve.
struct ProteinSeekCase {
    const char* name;
    std::string change;
    int protein;
    std::vector<std::pair<int, int>> shown;
    std::vector<std::pair<int, int>> ignored;
    std::optional<bool> byStatements;
};

const ProteinSeekCase kProteinSeekCases[] = {
    {"Sound", "", 2004, {}, {{104, 1}}, false},
    // 'yes' reads as 0: the match is shown.
    {"AFlagStoredAsText",
     "UPDATE cached_protein_inference__q_p_proteins SET ignored='yes' WHERE q=104",
     2004,
     {{104, 1}},
     {},
     true},
    // A text in a column of numbers reads as the number it begins with, here none.
    {"AQueryStoredAsText",
     "UPDATE cached_protein_inference__q_p_proteins SET q='x' WHERE q=106",
     2006,
     {{0, 1}},
     {},
     true},
    // The table's pages are swapped for those of a copy whose row of query 104 says 1040, while
    // the key's index still names query 104: the statement reads the key's columns from the
    // index.
    {"ARowUnlikeItsIndexEntry",
     "CREATE TABLE other_rows AS SELECT * FROM cached_protein_inference__q_p_proteins WHERE 0;"
     "INSERT INTO other_rows SELECT * FROM cached_protein_inference__q_p_proteins ORDER BY "
     "rowid;"
     "UPDATE other_rows SET q=1040, ignored=0 WHERE q=104;"
     "PRAGMA writable_schema=ON;"
     "UPDATE sqlite_master SET rootpage=CASE name WHEN 'other_rows' THEN (SELECT rootpage FROM "
     "sqlite_master WHERE name='cached_protein_inference__q_p_proteins') ELSE (SELECT rootpage "
     "FROM sqlite_master WHERE name='other_rows') END WHERE name IN "
     "('cached_protein_inference__q_p_proteins', 'other_rows');"
     "PRAGMA writable_schema=OFF",
     2004,
     {{104, 1}},
     {},
     true},
    // No seek of the protein finds a row whose protein is no whole number.
    {"AProteinStoredAsAFraction",
     "UPDATE cached_protein_inference__q_p_proteins SET protein_id=2007.5 WHERE q=107",
     2007,
     {},
     {},
     std::nullopt},
};

class SqlCacheProteinSeeks : public SqlCacheWholeTables,
                             public testing::WithParamInterface<ProteinSeekCase> {};

TEST_P(SqlCacheProteinSeeks, MatchesOfAFewProteinsAreSoughtInThePagesOrAsSqliteReadsThem) {
    const ProteinSeekCase& c = GetParam();
    storeWith(c.change);
    const auto cache = reader();
    const CountedStatements statements(" cached_protein_inference__q_p_proteins ");
    // Too few proteins for a pass over the table; the others read as sound ones.
    int wrong = 0;
    for (int n = 0; n < 20; ++n) {
        if (2000 + n == c.protein)
            continue;
        const std::vector<std::pair<int, int>> own = {{100 + n, 1}};
        const auto none = std::vector<std::pair<int, int>>();
        wrong += cache->getQPlistForAccession(1, "", false, 2000 + n) == (n % 4 == 0 ? none : own)
                     ? 0
                     : 1;
        wrong += cache->getQPlistForAccession(1, "", true, 2000 + n) == (n % 4 == 0 ? own : none)
                     ? 0
                     : 1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache->getQPlistForAccession(1, "", false, c.protein), c.shown);
    EXPECT_EQ(cache->getQPlistForAccession(1, "", true, c.protein), c.ignored);
    if (c.byStatements) {
        EXPECT_EQ(statements.runs() > 0, *c.byStatements);
    }
    EXPECT_THAT(errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheProteinSeeks, testing::ValuesIn(kProteinSeekCases),
                         [](const testing::TestParamInfo<ProteinSeekCase>& info) {
                             return std::string(info.param.name);
                         });

/// Swaps the pages of the table of the proteins' matches for those of a copy, rowids kept, that
/// lacks the rows that `dropped` selects, which the key's index still names.
std::string withoutRowsOf(const std::string& dropped) {
    return "CREATE TABLE other_rows AS SELECT * FROM cached_protein_inference__q_p_proteins "
           "WHERE 0;"
           "INSERT INTO other_rows(rowid, params_id, protein_id, q, p, ignored) SELECT rowid, "
           "params_id, protein_id, q, p, ignored FROM cached_protein_inference__q_p_proteins "
           "WHERE NOT (" +
           dropped +
           ") ORDER BY rowid;"
           "PRAGMA writable_schema=ON;"
           "UPDATE sqlite_master SET rootpage=CASE name WHEN 'other_rows' THEN (SELECT rootpage "
           "FROM sqlite_master WHERE name='cached_protein_inference__q_p_proteins') ELSE (SELECT "
           "rootpage FROM sqlite_master WHERE name='other_rows') END WHERE name IN "
           "('cached_protein_inference__q_p_proteins', 'other_rows');"
           "PRAGMA writable_schema=OFF";
}

TEST_F(SqlCacheWholeTables, AnIndexEntryWhoseRowTheTableLacksIsLeftToSqlite) {
    // The table's pages are swapped for those of a copy, rowids kept, that lacks the row of
    // query 104, which the key's index still names: the statement finds no row for the entry
    // and reports the file damaged, where the pages alone would show the protein without it.
    storeWith(withoutRowsOf("q=104"));
    const auto cache = reader();
    const CountedStatements statements(" cached_protein_inference__q_p_proteins ");
    EXPECT_THAT(cache->getQPlistForAccession(1, "", true, 2004), IsEmpty());
    EXPECT_GT(statements.runs(), 0);
    EXPECT_THAT(errors(), testing::Not(IsEmpty()));
}

TEST_F(SqlCacheWholeTables, ADamagedRowUnderTheProteinsLockSparesWhatIsStoredOfItsOtherMatches) {
    // Protein 2004 gains a second match, query 399, whose row the swapped table lacks: the
    // statement gives query 104 and then reports the file damaged. Damage spoils that row alone
    // and leaves the read of the file, and its lock, as they were, so what is stored of query 104
    // is still read whole. (A failure that ends the read, as an error of the disk does, closes
    // the connection, and then no page is read under the lock taken before it.)
    storeWith("INSERT INTO cached_protein_inference__q_p_proteins VALUES ($P, 2004, 399, 1, 0);" +
              withoutRowsOf("protein_id=2004 AND q=399"));
    const auto cache = reader();
    // The pages of both tables are open once a sound protein has been read.
    EXPECT_THAT(cache->getQPlistForAccession(1, "", false, 2001), ElementsAre(Pair(101, 1)));
    EXPECT_THAT(cache->getQPlistForAccession(1, "", true, 2004), ElementsAre(Pair(104, 1)));
    EXPECT_THAT(errors(), testing::Not(IsEmpty()));
    EXPECT_THAT(storedOf(*cache, 104, 1).hits, ElementsAre(14));
}

TEST_F(SqlCacheWholeTables, AProteinsMatchesOverSeveralLeavesComeInTheirStoredOrder) {
    // Stored from the highest query down, over more leaves of the table than one: the key's
    // index lists them the other way round.
    constexpr int kMatches = 1000;
    storeWith("WITH RECURSIVE numbers(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM numbers "
              "WHERE n < 999) INSERT INTO cached_protein_inference__q_p_proteins "
              "SELECT $P, 1999, 5000 - n, 1 + n % 2, n % 3 = 0 FROM numbers");
    std::vector<std::pair<int, int>> shown;
    std::vector<std::pair<int, int>> ignored;
    for (int n = 0; n < kMatches; ++n)
        (n % 3 == 0 ? ignored : shown).emplace_back(5000 - n, 1 + n % 2);
    const auto cache = reader();
    const CountedStatements statements(" cached_protein_inference__q_p_proteins ");
    EXPECT_EQ(cache->getQPlistForAccession(1, "", false, 1999), shown);
    EXPECT_EQ(cache->getQPlistForAccession(1, "", true, 1999), ignored);
    EXPECT_EQ(statements.runs(), 0);
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(SqlCacheWholeTables, PagesHeldForProteinSeeksAreNotUsedOnceAnotherConnectionWrites) {
    storeWith("");
    const auto cache = reader();
    cache->getQPlistForAccession(1, "", false, 2000);
    {
        zentavo::zv_errs errors;
        kestrix_internal::zv_sqlpp11_connection other(
            {.path = cache->cacheFileName(),
             .flags = kestrix_internal::SqliteConnectionConfig::kReadWriteCreate},
            &errors, 0);
        ASSERT_TRUE(other.execute("UPDATE cached_protein_inference__q_p_proteins SET ignored=1 "
                                  "WHERE q=101"))
            << errors.getLastErrorString();
    }
    EXPECT_THAT(cache->getQPlistForAccession(1, "", false, 2001), IsEmpty());
    EXPECT_THAT(cache->getQPlistForAccession(1, "", true, 2001), ElementsAre(Pair(101, 1)));
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(SqlCacheWholeTables, PagesHeldForSeeksAreNotUsedOnceAnotherConnectionWrites) {
    storeWith("");
    const auto cache = reader();
    // The first protein's seek holds the leaf of the second protein's row too.
    cache->getQPlistForAccession(1, "", false, 2000);
    {
        zentavo::zv_errs errors;
        kestrix_internal::zv_sqlpp11_connection other(
            {.path = cache->cacheFileName(),
             .flags = kestrix_internal::SqliteConnectionConfig::kReadWriteCreate},
            &errors, 0);
        ASSERT_TRUE(other.execute("UPDATE cached_data__q_p_info SET pretty_rank=99, "
                                  "protein_hit_ids='7,8,' WHERE query_id=101"))
            << errors.getLastErrorString();
    }
    cache->getQPlistForAccession(1, "", false, 2001);
    EXPECT_EQ(storedOf(*cache, 101, 1), (Stored{99, 1, true, {7, 8}}));
    EXPECT_EQ(storedOf(*cache, 100, 1), asStored(0));
    EXPECT_THAT(errors(), IsEmpty());
}

} // namespace
} // namespace kestrix_test
