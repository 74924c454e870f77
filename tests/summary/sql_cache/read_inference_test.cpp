#include "summary/sql_cache/read_fixture.hpp"

#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/results_engine.hpp"
#include "support/counted_statements.hpp"
#include "support/generated_search.hpp"
#include "support/summary_walk.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST_F(SqlCacheReading, SourceRanksAndFirstPassFlagsAreDecodedWithinTheirBlobs) {
    store("INSERT INTO cached_data__misc VALUES ($P, "
          // Four words, the runs (3, 7) and (1, 2).
          "X'04000000000000000300070001000200', "
          // It claims 1000 words but holds three, a run and a word without its partner.
          "X'E803000000000000020009000500', "
          // Ten flags: bits 0 and 2 of the first byte, bit 1 of the second.
          "X'0A000000000000000502', "
          // 2 to the power 40 flags claimed, one byte held.
          "X'0000000000010000FF')");
    const auto cache = reader();
    std::vector<unsigned short> active;
    std::vector<unsigned short> inactive{1};
    cache->getSrcRankAndSection(active, inactive);
    EXPECT_THAT(active, ElementsAre(7, 7, 7, 2));
    EXPECT_THAT(inactive, ElementsAre(9, 9));

    std::vector<bool> target;
    std::vector<bool> decoy;
    cache->getQueryHasSignificant1stPass(target, decoy);
    EXPECT_THAT(target,
                ElementsAre(true, false, true, false, false, false, false, false, false, true));
    EXPECT_EQ(decoy, std::vector<bool>(8, true));
}

TEST_F(SqlCacheReading, LongRunsOfSourceRanksStopAtWhatTheSearchCanHold) {
    // Two queries of up to 20 ranks each are (2 + 1) * (20 + 1) codes. A run of 65535 exceeds
    // that, as does the second; a short blob and a NULL one give nothing.
    store("INSERT INTO cached_data__misc VALUES ($P, X'0400000000000000FFFF0100FFFF0200', "
          "X'04000000000000', NULL, X'')");
    const auto cache = reader();
    std::vector<unsigned short> active;
    std::vector<unsigned short> inactive{1};
    cache->getSrcRankAndSection(active, inactive);
    EXPECT_EQ(active, std::vector<unsigned short>(63, 1));
    EXPECT_THAT(inactive, IsEmpty());
    std::vector<bool> target{true};
    std::vector<bool> decoy{true};
    cache->getQueryHasSignificant1stPass(target, decoy);
    EXPECT_THAT(target, IsEmpty());
    EXPECT_THAT(decoy, IsEmpty());
}

TEST_F(SqlCacheReading, WithoutTheMiscRowTheListsAreEmpty) {
    store("");
    const auto cache = reader();
    std::vector<unsigned short> active{1};
    std::vector<unsigned short> inactive{1};
    cache->getSrcRankAndSection(active, inactive);
    EXPECT_THAT(active, IsEmpty());
    EXPECT_THAT(inactive, IsEmpty());
}

TEST_F(SqlCacheReading, AccessionsOfHitsAreLookedUpInTheResultsDatabase) {
    store("INSERT INTO cached_protein_inference__accessions VALUES "
          "($P, 1, 0, 1001), ($P, 1, 1, 1002), ($P, 2, 1, 1006), ($P, 2, 0, 1005), "
          "($P, 12, 0, 1004)");
    const auto cache = reader();

    std::string first;
    int firstDb = 0;
    EXPECT_THAT(cache->getAccessions(1, first, firstDb),
                ElementsAre(Pair("ALPHA", 1), Pair("BETA", 1)));
    EXPECT_EQ(first, "ALPHA");
    EXPECT_EQ(firstDb, 1);

    // A protein that only the decoy side has is no protein; one of a library's reference
    // database is named by the library.
    EXPECT_THAT(cache->getAccessions(2, first, firstDb),
                ElementsAre(Pair("", -1), Pair("LIBPROT", kLibrary)));
    EXPECT_EQ(first, "");
    EXPECT_EQ(firstDb, -1);

    EXPECT_THAT(cache->getAccessions(12, first, firstDb), ElementsAre(Pair("AB'12", 1)));
    first = "kept";
    firstDb = 9;
    EXPECT_THAT(cache->getAccessions(3, first, firstDb), IsEmpty());
    EXPECT_THAT(cache->getAccessions(0, first, firstDb), IsEmpty());
    EXPECT_EQ(first, "kept");
    EXPECT_EQ(firstDb, 9);
}

TEST_F(SqlCacheReading, ProteinsOfMoreFilesThanCanBeAttachedAtOnceAreAllFound) {
    // Twelve files, and ten attached at a time: the look-ups of one block detach files while
    // they go.
    appendFiles(11);
    ASSERT_EQ(file().getNumberOfResfiles(), 12);
    std::string sql = "INSERT INTO cached_protein_inference__accessions VALUES ";
    for (int index = 0; index < 12; ++index)
        sql += (index ? ", ($P, 1, " : "($P, 1, ") + std::to_string(index) + ", " +
               std::to_string(zv_peptidesumsql::packCacheKey(index, kAlpha)) + ")";
    store(sql);
    const auto cache = reader();
    std::string first;
    int firstDb = 0;
    const auto proteins = cache->getAccessions(1, first, firstDb);
    EXPECT_EQ(proteins.size(), 12);
    EXPECT_TRUE(proteins.contains({"ALPHA", 1}));
    EXPECT_TRUE(proteins.contains({"FILE11", 1}));
    EXPECT_EQ(first, "ALPHA");
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(SqlCacheReading, BoldAndCheckboxMarksComeInPeptideOrder) {
    store("INSERT INTO cached_protein_inference__br_checkbox VALUES "
          "($P, 1, 2, 1, 0), ($P, 1, 1, NULL, 1), ($P, 2, 1, 1, 1)");
    const auto cache = reader();
    EXPECT_THAT(cache->getBoldAndCheckbox(1), ElementsAre(Pair(false, true), Pair(true, false)));
    EXPECT_THAT(cache->getBoldAndCheckbox(2), ElementsAre(Pair(true, true)));
    EXPECT_THAT(cache->getBoldAndCheckbox(3), IsEmpty());
    EXPECT_THAT(cache->getBoldAndCheckbox(0), IsEmpty());
}

TEST_F(SqlCacheReading, MatchesOfAProteinAreSplitByTheirIgnoredFlag) {
    store("INSERT INTO cached_protein_inference__q_p_proteins VALUES "
          "($P, 1001, 5, 1, 1), ($P, 1001, 3, 2, 0), ($P, 1001, 2, 1, 1), ($P, 1002, 4, 1, 0)");
    const auto cache = reader();
    EXPECT_THAT(cache->getQPlistForAccession(1, "ALPHA", true, kAlpha),
                ElementsAre(Pair(5, 1), Pair(2, 1)));
    EXPECT_THAT(cache->getQPlistForAccession(1, "ALPHA", false, kAlpha), ElementsAre(Pair(3, 2)));
    EXPECT_THAT(cache->getQPlistForAccession(1, "BETA", false, kBeta), ElementsAre(Pair(4, 1)));
    EXPECT_THAT(cache->getQPlistForAccession(1, "GAMMA", false, kGamma), IsEmpty());
    EXPECT_THAT(cache->getQPlistForAccession(1, "ALPHA", true, -1), IsEmpty());
}

constexpr std::string_view kGroups =
    "INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 1, 'ALPHA', 1);"
    "INSERT INTO cached_protein_inference__accessions VALUES "
    "($P, 1, 0, 1001), ($P, 1, 1, 1002), ($P, 12, 0, 1003);"
    "INSERT INTO cached_protein_inference__protein_families VALUES ($P, 1001, 0, 1002);"
    "INSERT INTO cached_protein_inference__protein_sameset VALUES "
    "($P, 1001, 0, 1004), ($P, 1003, 0, 1004);"
    "INSERT INTO cached_protein_inference__protein_subset VALUES ($P, 1002, 0, 1003);"
    "INSERT INTO cached_protein_inference__protein_all_subset VALUES ($P, 1001, 0, 1003);";

struct Groups {
    kestrix_internal::ProteinKeyList family{{9, "stale"}};
    kestrix_internal::ProteinKeyList sameSet{{9, "stale"}};
    kestrix_internal::ProteinKeyList subSet{{9, "stale"}};
    kestrix_internal::ProteinKeyList allSubSet{{9, "stale"}};
};

Groups groupsOf(const zv_peptidesumsql& cache, const std::string& accession) {
    Groups groups;
    EXPECT_TRUE(cache.getInferenceGroups(accession, 1, groups.family, groups.sameSet, groups.subSet,
                                         groups.allSubSet));
    return groups;
}

/// What the cache of kGroups answers for each of its proteins, given ALPHA's groups as loaded.
void expectTheGroupsOfKGroups(const zv_peptidesumsql& cache, const Groups& alpha) {
    EXPECT_THAT(alpha.family, ElementsAre(Pair(1, "BETA")));
    EXPECT_THAT(alpha.sameSet, ElementsAre(Pair(1, "AB'12")));
    EXPECT_THAT(alpha.subSet, IsEmpty());
    EXPECT_THAT(alpha.allSubSet, ElementsAre(Pair(1, "GAMMA")));

    const Groups beta = groupsOf(cache, "BETA");
    EXPECT_THAT(beta.family, IsEmpty());
    EXPECT_THAT(beta.subSet, ElementsAre(Pair(1, "GAMMA")));

    // A subset protein's own same-sets are read with the hit; GAMMA, no master accession, is
    // found through its hit 12.
    EXPECT_THAT(groupsOf(cache, "GAMMA").sameSet, ElementsAre(Pair(1, "AB'12")));

    const Groups unknown = groupsOf(cache, "NOPE");
    EXPECT_THAT(unknown.family, IsEmpty());
    EXPECT_THAT(unknown.allSubSet, IsEmpty());
}

TEST_F(SqlCacheReading, InferenceGroupsOfAHitAndOfTheProteinsItNames) {
    store(std::string(kGroups));
    const auto cache = reader();

    expectTheGroupsOfKGroups(*cache, groupsOf(*cache, "ALPHA"));
}

TEST_F(SqlCacheReading, InferenceGroupsOfAProteinThatLeadsNoHitAreFoundThroughItsHit) {
    store(std::string(kGroups));
    const auto cache = reader();
    // GAMMA is no master accession: its hit 12 is found by its protein id.
    EXPECT_THAT(groupsOf(*cache, "GAMMA").sameSet, ElementsAre(Pair(1, "AB'12")));
}

class SqlCacheManyGroups : public SqlCacheReading, public testing::WithParamInterface<bool> {};

TEST_P(SqlCacheManyGroups, AreTheSameOnceAWalkHasLoadedManyOfThem) {
    // A protein number stored as a fraction, in a damaged cache, equals no protein's key.
    const bool damaged = GetParam();
    store(std::string(kGroups) +
          (damaged ? "INSERT INTO cached_protein_inference__protein_sameset VALUES "
                     "($P, 1001.5, 1, 1003);"
                   : ""));
    const auto cache = reader();
    // Each of these loads afresh, as the last load recorded neither: past a few hits' worth the
    // groups come from one read of every group's rows.
    for (int load = 0; load < 200; ++load)
        groupsOf(*cache, load % 2 == 0 ? "ALPHA" : "NOPE");

    const CountedStatements groupRows("cached_protein_inference__");
    const Groups alpha = groupsOf(*cache, "ALPHA");
    // Every row read, or, where a key is no integer, each load's statements as before.
    EXPECT_EQ(groupRows.runs() == 0, !damaged);
    expectTheGroupsOfKGroups(*cache, alpha);
    // GAMMA loaded afresh, after NOPE: through its hit 12.
    EXPECT_THAT(groupsOf(*cache, "GAMMA").sameSet, ElementsAre(Pair(1, "AB'12")));
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheManyGroups, testing::Bool());

bool operator==(const Groups& left, const Groups& right) {
    return std::tie(left.family, left.sameSet, left.subSet, left.allSubSet) ==
           std::tie(right.family, right.sameSet, right.subSet, right.allSubSet);
}

/// The groups of these proteins, in this order: some loaded afresh, some recorded by the load
/// before.
std::vector<Groups> groupsInTurn(const zv_peptidesumsql& cache) {
    std::vector<Groups> groups;
    for (const char* accession : {"ALPHA", "BETA", "NOPE", "GAMMA", "AB'12", "NOPE", "BETA",
                                  "GAMMA", "NOPE", "ALPHA", "NONE"})
        groups.push_back(groupsOf(cache, accession));
    return groups;
}

// Rows added to the groups above: damaged ones in each table, rows that the statements do not
// select, and what the keys allow twice.
const struct {
    std::string_view rows;
    bool readInOnePass;
} kAddedGroupRows[] = {
    {"", true},
    // Of another parameter set.
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P+1, 1, 'BETA', 12);"
     "INSERT INTO cached_protein_inference__accessions VALUES ($P+1, 1, 0, 1002);"
     "INSERT INTO cached_protein_inference__protein_families VALUES ($P+1, 1001, 1, 1003);"
     "INSERT INTO cached_protein_inference__protein_sameset VALUES ($P+1, 1002, 0, 1001);"
     "INSERT INTO cached_protein_inference__protein_subset VALUES ($P+1, 1001, 0, 1002);"
     "INSERT INTO cached_protein_inference__protein_all_subset VALUES ($P+1, 1002, 0, 1001);",
     true},
    // A protein that two hits lead, and related proteins that are NULL or a text.
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 1, 'BETA', 12), "
     "($P, 1, 'BETA', 1);"
     "INSERT INTO cached_protein_inference__protein_families VALUES ($P, 1001, 1, NULL), "
     "($P, 1002, 0, 'x1003');"
     "INSERT INTO cached_protein_inference__protein_subset VALUES ($P, 1001, 3, 1004.5);",
     true},
    // An accession that differs from another in case only, and a first protein as a text.
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 1, 'beta', 12), "
     "($P, 1, 'BETA', 5);"
     "INSERT INTO cached_protein_inference__accessions VALUES ($P, 5, 0, '1003x');",
     true},
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 1, 'BETA', 12.5);",
     false},
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 1, X'42455441', 12);",
     false},
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 'one', 'BETA', 12);",
     false},
    {"INSERT INTO cached_protein_inference__master_accessions VALUES ($P, 1, 'BETA', 2);"
     "INSERT INTO cached_protein_inference__accessions VALUES ($P, 2.5, 0, 1003);",
     false},
    {"INSERT INTO cached_protein_inference__protein_families VALUES ($P, 1001.5, 1, 1003);", false},
    {"INSERT INTO cached_protein_inference__protein_families VALUES ($P, 1001, 'one', 1003);",
     false},
    {"INSERT INTO cached_protein_inference__protein_sameset VALUES ($P, X'01', 0, 1003);", false},
    {"INSERT INTO cached_protein_inference__protein_subset VALUES ($P, 1001, 0.5, 1002);", false},
    {"INSERT INTO cached_protein_inference__protein_all_subset VALUES ($P, 'x', 1, 1002);", false},
    // Tables without rows.
    {"DELETE FROM cached_protein_inference__protein_families;"
     "DELETE FROM cached_protein_inference__protein_subset;"
     "DELETE FROM cached_protein_inference__protein_all_subset;",
     true},
};

class SqlCacheGroupsInOnePass : public SqlCacheReading, public testing::WithParamInterface<int> {};

TEST_P(SqlCacheGroupsInOnePass, AreThoseOfEachLoadsStatements) {
    const auto& c = kAddedGroupRows[GetParam()];
    SCOPED_TRACE(c.rows);
    store(std::string(kGroups) + std::string(c.rows));
    const std::vector<Groups> expected = groupsInTurn(*reader());
    const auto cache = reader();
    for (int load = 0; load < 200; ++load)
        groupsOf(*cache, load % 2 == 0 ? "NOPE" : "NONE");
    const CountedStatements groupRows("cached_protein_inference__");
    EXPECT_TRUE(groupsInTurn(*cache) == expected);
    EXPECT_EQ(groupRows.runs() == 0, c.readInOnePass);
    EXPECT_THAT(errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheGroupsInOnePass,
                         testing::Range(0, static_cast<int>(std::size(kAddedGroupRows))));

/// The groups of ALPHA, whose family is `unknown` proteins that the results database lacks, then
/// BETA, and of the proteins that they name.
void expectLargeFamily(const zv_peptidesumsql& cache, int unknown) {
    const Groups alpha = groupsOf(cache, "ALPHA");
    ASSERT_EQ(alpha.family.size(), unknown + 1u);
    EXPECT_THAT(alpha.family.back(), Pair(1, "BETA"));
    EXPECT_THAT(alpha.sameSet, ElementsAre(Pair(1, "AB'12")));
    const Groups beta = groupsOf(cache, "BETA");
    EXPECT_THAT(beta.sameSet, ElementsAre(Pair(1, "GAMMA")));
    EXPECT_THAT(beta.subSet, ElementsAre(Pair(1, "GAMMA")));
    EXPECT_THAT(groupsOf(cache, "GAMMA").sameSet, ElementsAre(Pair(1, "AB'12")));
}

/// ALPHA's family: this many proteins that the results database lacks, then BETA.
class SqlCacheLargeFamilies : public SqlCacheReading, public testing::WithParamInterface<int> {};

TEST_P(SqlCacheLargeFamilies, RelationsOfEveryMemberAreReadOnce) {
    const int unknown = GetParam();
    std::string sql = "INSERT INTO cached_protein_inference__master_accessions VALUES "
                      "($P, 1, 'ALPHA', 1);"
                      "INSERT INTO cached_protein_inference__accessions VALUES ($P, 1, 0, 1001);"
                      "INSERT INTO cached_protein_inference__protein_families VALUES ";
    for (int member = 0; member < unknown; ++member)
        sql += "($P, 1001, " + std::to_string(member) + ", " + std::to_string(5000 + member) + "),";
    sql += "($P, 1001, " + std::to_string(unknown) +
           ", 1002);"
           "INSERT INTO cached_protein_inference__protein_sameset VALUES "
           "($P, 1001, 0, 1004), ($P, 1002, 0, 1003), ($P, 1003, 0, 1004);"
           "INSERT INTO cached_protein_inference__protein_subset VALUES ($P, 1002, 0, 1003);";
    store(sql);
    const auto cache = reader();
    // Loaded alone, then, after many other loads, from one read of every group's rows.
    for (const bool manyLoadedBefore : {false, true}) {
        SCOPED_TRACE(manyLoadedBefore);
        for (int load = 0; manyLoadedBefore && load < 200; ++load)
            groupsOf(*cache, load % 2 == 0 ? "NOPE" : "NONE");
        expectLargeFamily(*cache, unknown);
    }
}

// With ALPHA and BETA, from fewer keys than the smallest list of bound keys to more than the
// largest.
INSTANTIATE_TEST_SUITE_P(, SqlCacheLargeFamilies,
                         testing::Values(0, 1, 2, 3, 14, 15, 62, 63, 254, 255, 400));

TEST_F(SqlCacheReading, ProteinsOfAMatchAreNamedWithTheirHits) {
    store("INSERT INTO cached_protein_inference__q_p_list VALUES "
          "($P, 3, 0, 8, 1, 0, NULL, NULL), ($P, 4, 0, 8, 1, 0, NULL, NULL), "
          "($P, 4, 0, 8, 2, 0, NULL, NULL)");
    const auto cache = reader();
    EXPECT_EQ(cache->getProteinsForQP(8, 1, true), "3:\"ALPHA\" 4:\"BETA\" ");
    EXPECT_EQ(cache->getProteinsForQP(8, 1, false), "3:ALPHA  4:BETA  ");
    EXPECT_EQ(cache->getProteinsForQP(9, 1, true), "");
}

TEST_F(SqlCacheReading, ProteinsOfAMatchOfAnAppendedFileAreThoseOfItsOwnFile) {
    // Each file holds two queries, so query 3 is query 1 of file 1; hit 3 of file 1 holds its
    // protein 1001, FILE1, and hit 5 of file 1 holds nothing of file 0.
    appendFiles(1, false,
                "INSERT INTO pmf_hit__proteins (hit_id, psm_type, protein_id) "
                "VALUES (3, 0, 1001), (5, 0, 1001)");
    store("INSERT INTO cached_protein_inference__q_p_list VALUES "
          "($P, 3, 0, 1, 1, 0, NULL, NULL), ($P, 3, 2, 1, 1, 0, NULL, NULL), "
          "($P, 5, 2, 1, 1, 0, NULL, NULL), ($P, 4, 2, 2, 1, 0, NULL, NULL)");
    const auto cache = reader();
    EXPECT_EQ(cache->getProteinsForQP(1, 1, false), "3:ALPHA  ");
    EXPECT_EQ(cache->getProteinsForQP(3, 1, false), "3:FILE1  5:FILE1  ");
    // File 1 has no hit 4 of its own.
    EXPECT_EQ(cache->getProteinsForQP(4, 1, false), "");
    EXPECT_EQ(cache->getProteinsForQP(2, 1, false), "");
}

TEST_F(SqlCacheReading, TheHitTreeIsThatOfTheHitsOwnProtein) {
    store("INSERT INTO cached_protein_inference__accessions VALUES ($P, 1, 0, 1001), "
          "($P, 1, 1, 1002);"
          "INSERT INTO cached_protein_inference__protein_hit_tree VALUES "
          "($P, 1001, 1, 3, 4, 0.5), ($P, 1001, 1, -1, 2, NULL), ($P, 1001, 2, 9, 9, 9), "
          "($P, 1002, 1, 8, 8, 8)");
    const auto cache = reader();
    std::vector<int> left{5};
    std::vector<int> right;
    std::vector<double> distance;
    EXPECT_TRUE(cache->getProteinHitTree(1, "ALPHA", 1, left, right, distance, 1));
    EXPECT_THAT(left, ElementsAre(3, -1));
    EXPECT_THAT(right, ElementsAre(4, 2));
    EXPECT_THAT(distance, ElementsAre(0.5, 0.0));
    EXPECT_TRUE(cache->getProteinHitTree(2, "BETA", 1, left, right, distance, 1));
    EXPECT_THAT(left, IsEmpty());
    EXPECT_THAT(distance, IsEmpty());
}

TEST_F(SqlCacheReading, FamilyDataNamesTheMembersThatTheSummaryHas) {
    // The members come from the summary: here one of a text search whose hit 1 is ALPHA.
    OpenSearch text({.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALPHA"}}}}}}});
    const kestrix_internal::zv_vorlexresultsbase* engine = text.summary().getEngine();
    store("INSERT INTO cached_protein_inference__family_members VALUES "
          "($P, 1, 3, 1, 0, 2), ($P, 1, 3, 1, 0, 4), ($P, 1, 4, 1, 0, 0), ($P, 2, 3, 1, 0, 1)");
    const auto cache = reader();

    std::vector<int> dbs{9};
    std::vector<std::string> accessions;
    std::vector<std::int64_t> ids;
    std::vector<int> dupes;
    EXPECT_EQ(cache->getFamilyData(engine, 1, 3, 1, dbs, accessions, ids, dupes), 2);
    EXPECT_THAT(dbs, ElementsAre(1, 1));
    EXPECT_THAT(accessions, ElementsAre("ALPHA", "ALPHA"));
    EXPECT_THAT(ids, ElementsAre(-1, -1));
    EXPECT_THAT(dupes, ElementsAre(2, 4));

    EXPECT_EQ(cache->getFamilyData(engine, 1, 9, 1, dbs, accessions, ids, dupes), 0);
    EXPECT_THAT(dbs, IsEmpty());
    // The text search has no hit 2, so its row names nobody.
    EXPECT_EQ(cache->getFamilyData(engine, 2, 3, 1, dbs, accessions, ids, dupes), 0);

    dbs = {9};
    EXPECT_EQ(cache->getFamilyData(engine, 0, 3, 1, dbs, accessions, ids, dupes), 0);
    EXPECT_THAT(dbs, ElementsAre(9));
}

TEST_F(SqlCacheReading, FamilyDataNamesFamilyMembersByTheirNumber) {
    // A, B and C share a peptide, and each has one of its own: one family, led by A.
    OpenSearch text({.queries = {{.matches = {{"SHAREDAK", 90, {{"A"}, {"B"}, {"C"}}}}},
                                 {.matches = {{"FIRSTAAAK", 70, {{"A"}}}}},
                                 {.matches = {{"SECNDAAAAK", 50, {{"B"}}}}},
                                 {.matches = {{"THIRDAAAAAK", 35, {{"C"}}}}}}});
    const kestrix_internal::zv_vorlexresultsbase* engine =
        text.summary({.flags = zentavo::zv_vorlexresults::ZVRES_CLUSTER_PROTEINS}).getEngine();
    const zentavo::zv_protein* second = engine->getNextFamilyProtein(1, 2);
    ASSERT_NE(second, nullptr);
    store("INSERT INTO cached_protein_inference__family_members VALUES "
          "($P, 1, 1, 1, 2, 0), ($P, 1, 1, 1, 0, 3), ($P, 1, 1, 1, 99, 1)");
    const auto cache = reader();
    std::vector<int> dbs;
    std::vector<std::string> accessions;
    std::vector<std::int64_t> ids;
    std::vector<int> dupes;
    // The member that the engine does not have (99) is left out.
    EXPECT_EQ(cache->getFamilyData(engine, 1, 1, 1, dbs, accessions, ids, dupes), 2);
    EXPECT_THAT(accessions, ElementsAre(second->getAccession(), "A"));
    EXPECT_THAT(dupes, ElementsAre(0, 3));
}

TEST_F(SqlCacheReading, MemberMatchesOfHitsComeByHitOnceForEachMemberThatHoldsThem) {
    // Stored out of the order of the hits; hit 4 lies past the hits asked for, and a row of an
    // earlier parameter set names hit 2 as well.
    store("INSERT INTO cached_protein_inference__family_members VALUES "
          "($P, 3, 8, 2, 0, 0), ($P, 2, 5, 1, 0, 0), ($P, 2, 5, 1, 1, 2), ($P, 4, 9, 1, 0, 0), "
          "($P, 2, 7, 3, 1, 0), ($P, 1, 6, 1, 0, 0), ($P - 1, 2, 11, 1, 0, 0)");
    const auto cache = reader();
    using Match = zv_peptidesumsql::MemberMatch;
    const auto asTuples = [](const std::vector<Match>& matches) {
        std::vector<std::tuple<int, int, int>> tuples;
        for (const Match& match : matches)
            tuples.emplace_back(match.hit, match.query, match.rank);
        return tuples;
    };
    EXPECT_THAT(asTuples(cache->getMemberMatches(2, 3)),
                ElementsAre(std::tuple(2, 5, 1), std::tuple(2, 5, 1), std::tuple(2, 7, 3),
                            std::tuple(3, 8, 2)));
    EXPECT_THAT(asTuples(cache->getMemberMatches(1, 1)), ElementsAre(std::tuple(1, 6, 1)));
    EXPECT_THAT(cache->getMemberMatches(5, 9), IsEmpty());
    EXPECT_THAT(cache->getMemberMatches(3, 2), IsEmpty());
}

/// The index by hit that the writer makes for the rows of the families' matches.
const std::string kFamilyMembersByHit =
    "CREATE INDEX cached_protein_inference__family_members_by_hit ON "
    "cached_protein_inference__family_members (params_id, hit_id);";

/// A change to the rows of the families' matches, the matches of hits 1 to 3 then, and whether
/// statements read the table; not looked at where either way may serve.
struct MemberCase {
    const char* name;
    std::string change;
    std::vector<std::tuple<int, int, int>> matches;
    std::optional<bool> byStatements;
};

const MemberCase kMemberCases[] = {
    {"Sound", "", {{1, 6, 1}, {2, 5, 1}, {2, 7, 3}, {3, 8, 2}}, false},
    // A text in a column of numbers reads as the number it begins with, here none.
    {"AQueryStoredAsText",
     "UPDATE cached_protein_inference__family_members SET q='x' WHERE q=7",
     {{1, 6, 1}, {2, 5, 1}, {2, 0, 3}, {3, 8, 2}},
     true},
    // NULL reads as 0 both ways.
    {"ARankStoredAsNull",
     "UPDATE cached_protein_inference__family_members SET p=NULL WHERE q=8",
     {{1, 6, 1}, {2, 5, 1}, {2, 7, 3}, {3, 8, 0}},
     false},
    {"ARowSpillingOntoOverflowPages",
     "UPDATE cached_protein_inference__family_members SET dupe_status='x' || "
     "hex(zeroblob(2500)) WHERE q=5",
     {{1, 6, 1}, {2, 5, 1}, {2, 7, 3}, {3, 8, 2}},
     true},
    // A hit stored as a fraction names no hit.
    {"AHitStoredAsAFraction",
     "UPDATE cached_protein_inference__family_members SET hit_id=2.5 WHERE q=7",
     {{1, 6, 1}, {2, 5, 1}, {3, 8, 2}},
     std::nullopt},
};

class SqlCacheMemberPages : public SqlCacheReading,
                            public testing::WithParamInterface<MemberCase> {};

TEST_P(SqlCacheMemberPages, MemberMatchesAreReadFromThePagesOrAsSqliteReadsThem) {
    const MemberCase& c = GetParam();
    // Hit 4 lies past the hits asked for, and a row of another parameter set names hit 2.
    store(kFamilyMembersByHit +
          "INSERT INTO cached_protein_inference__family_members VALUES "
          "($P - 1, 2, 11, 1, 0, 0), ($P, 1, 6, 1, 0, 0), ($P, 2, 5, 1, 0, 0), "
          "($P, 2, 7, 3, 1, 0), ($P, 3, 8, 2, 0, 0), ($P, 4, 9, 1, 0, 0);" +
          c.change);
    const auto cache = reader();
    // Statements that read the table, and not those that ask for its layout.
    const CountedStatements familyRows(" cached_protein_inference__family_members ");
    std::vector<std::tuple<int, int, int>> matches;
    for (const auto& [hit, query, rank] : cache->getMemberMatches(1, 3))
        matches.emplace_back(hit, query, rank);
    EXPECT_EQ(matches, c.matches);
    if (c.byStatements) {
        EXPECT_EQ(familyRows.runs() > 0, *c.byStatements);
    }
    EXPECT_TRUE(cache->connection()->ok());
}

INSTANTIATE_TEST_SUITE_P(, SqlCacheMemberPages, testing::ValuesIn(kMemberCases),
                         [](const testing::TestParamInfo<MemberCase>& info) {
                             return std::string(info.param.name);
                         });

/// A hit's member matches as (hit, query, rank).
using MemberMatch = std::tuple<int, int, int>;

/// The member matches that `cache` gives for the hits from `first` to `last`.
template <typename Cache>
std::vector<MemberMatch> memberMatchesOf(Cache& cache, int first, int last) {
    std::vector<MemberMatch> matches;
    for (const auto& [hit, query, rank] : cache.getMemberMatches(first, last))
        matches.emplace_back(hit, query, rank);
    return matches;
}

TEST_F(SqlCacheReading, MemberMatchesOfHitsStoredApartAreReadByStatementsAfterTheFirstRead) {
    // Hit 1's rows lie apart, with hit 2's between them.
    store(kFamilyMembersByHit + "INSERT INTO cached_protein_inference__family_members VALUES "
                                "($P, 1, 6, 1, 0, 0), ($P, 2, 5, 1, 0, 0), ($P, 1, 7, 2, 0, 0)");
    const auto cache = reader();
    const CountedStatements familyRows(" cached_protein_inference__family_members ");
    using Match = MemberMatch;
    const auto read = [&](int first, int last) { return memberMatchesOf(*cache, first, last); };
    EXPECT_THAT(read(1, 2), ElementsAre(Match(1, 6, 1), Match(1, 7, 2), Match(2, 5, 1)));
    EXPECT_EQ(familyRows.runs(), 0);
    EXPECT_THAT(read(1, 1), ElementsAre(Match(1, 6, 1), Match(1, 7, 2)));
    EXPECT_EQ(familyRows.runs(), 1);
}

TEST_F(SqlCacheReading, MemberMatchesReadFromThePagesFollowAnotherConnectionsChanges) {
    store(kFamilyMembersByHit + "INSERT INTO cached_protein_inference__family_members VALUES "
                                "($P, 1, 6, 1, 0, 0), ($P, 2, 5, 1, 0, 0), ($P, 3, 8, 2, 0, 0)");
    const auto cache = reader();
    using Match = MemberMatch;
    const auto read = [&](int first, int last) { return memberMatchesOf(*cache, first, last); };
    EXPECT_THAT(read(1, 3), ElementsAre(Match(1, 6, 1), Match(2, 5, 1), Match(3, 8, 2)));
    {
        zentavo::zv_errs errors;
        kestrix_internal::zv_sqlpp11_connection other(
            {.path = cache->cacheFileName(),
             .flags = kestrix_internal::SqliteConnectionConfig::kReadWriteCreate},
            &errors, 0);
        // Hit 2 loses its match and hit 3 gains one, and the file is laid out anew.
        ASSERT_TRUE(other.execute("DELETE FROM cached_protein_inference__family_members WHERE "
                                  "hit_id=2; INSERT INTO cached_protein_inference__family_members "
                                  "SELECT params_id, 3, 9, 3, 0, 0 FROM "
                                  "cached_protein_inference__family_members WHERE hit_id=1; "
                                  "VACUUM"))
            << errors.getLastErrorString();
    }
    EXPECT_THAT(read(1, 3), ElementsAre(Match(1, 6, 1), Match(3, 8, 2), Match(3, 9, 3)));
    EXPECT_TRUE(cache->connection()->ok());
}

TEST_F(SqlCacheReading, MemberMatchesComeFromTheProteinsMatchesOnceTheyAreAllHeld) {
    // 300 hits, more than are kept one at a time, each with a protein of its own (1000 + hit)
    // holding queries 10 * hit + 1 and + 2, and a family member (5000 + hit) holding + 3. Hit 7's
    // family also names hit 8's protein; hit 9 has no row of its own protein, and hit 300 lies
    // past the hits asked for.
    constexpr int kHits = 300;
    const std::string numbers =
        "WITH RECURSIVE numbers(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM numbers WHERE n < " +
        std::to_string(kHits) + ") ";
    store(numbers +
          "INSERT INTO cached_protein_inference__accessions "
          "SELECT $P, n, 0, 1000 + n FROM numbers WHERE n <> 9;" +
          numbers +
          "INSERT INTO cached_protein_inference__protein_families "
          "SELECT $P, 1000 + n, 0, 5000 + n FROM numbers;"
          "INSERT INTO cached_protein_inference__protein_families VALUES ($P, 1007, 1, 1008);" +
          numbers +
          "INSERT INTO cached_protein_inference__q_p_proteins "
          "SELECT $P, 1000 + n, 10 * n + 1, 1, 0 FROM numbers UNION ALL "
          "SELECT $P, 1000 + n, 10 * n + 2, 2, 1 FROM numbers UNION ALL "
          "SELECT $P, 5000 + n, 10 * n + 3, 1, 0 FROM numbers ORDER BY 2, 3;");
    const auto cache = reader();
    for (int hit = 1; hit <= kHits; ++hit)
        cache->getQPlistForAccession(1, "", false, 1000 + hit);
    const CountedStatements familyRows("family_members");
    std::vector<std::tuple<int, int, int>> matches;
    for (const auto& [hit, query, rank] : cache->getMemberMatches(6, 9))
        matches.emplace_back(hit, query, rank);
    EXPECT_THAT(matches,
                ElementsAre(std::tuple(6, 61, 1), std::tuple(6, 62, 2), std::tuple(6, 63, 1),
                            std::tuple(7, 71, 1), std::tuple(7, 72, 2), std::tuple(7, 73, 1),
                            std::tuple(7, 81, 1), std::tuple(7, 82, 2), std::tuple(8, 81, 1),
                            std::tuple(8, 82, 2), std::tuple(8, 83, 1)));
    EXPECT_EQ(familyRows.runs(), 0);
    EXPECT_THAT(cache->getMemberMatches(kHits + 1, kHits + 5), IsEmpty());
    EXPECT_TRUE(cache->connection()->ok());
}

/// The matches of the families of every hit, as (hit, query, rank), sorted: the read ahead takes
/// each once, whatever order or repeats a hit gives them in.
std::vector<std::tuple<int, int, int>> familyMatchesOfEveryHit(const zv_peptidesumsql& cache) {
    std::vector<std::tuple<int, int, int>> matches;
    // One hit beyond the last, which has none.
    for (const auto& [hit, query, rank] : cache.getMemberMatches(1, cache.getNumHits() + 1))
        matches.emplace_back(hit, query, rank);
    std::ranges::sort(matches);
    return matches;
}

TEST(SqlCacheFamilyMatches, ComeTheSameFromEveryProteinsMatchesAsFromTheTableOfTheFamilies) {
    using enum zentavo::zv_vorlexresults::FLAGS;
    SummaryOptions unclustered = kCachedReport;
    unclustered.flags &= ~ZVRES_CLUSTER_PROTEINS;
    SummaryOptions firstHits = kCachedReport;
    firstHits.maxHits = 120;
    const struct {
        const char* name;
        SummaryOptions options;
        bool appended;
    } cases[] = {
        {"families", kCachedReport, false},
        {"no families", unclustered, false},
        // Families of the hits kept may name proteins that would have led the hits left out.
        {"first hits", firstHits, false},
        // Protein ids count in each file alone; the proteins' keys tell the files apart.
        {"two files", kCachedReport, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Enough proteins that a walk reads every protein's matches at once.
        OpenDatabase open(generatedSearch("typical", 3000).value());
        if (c.appended) {
            const std::string appended = open.directory().path("appended.vxq");
            writeResultsDatabase(appended, generatedSearch("typical", 2000).value());
            ASSERT_EQ(open.file().appendResfile(appended.c_str()), 2);
        }
        walkEveryHit(open.summary(c.options));
        double minProbability = 0;
        const auto params = kestrix_internal::zv_peptidesummarybase::makeValidParams(
            open.file(), c.options.params(), &minProbability);
        const zv_peptidesumsql cache(open.file(), params, true, minProbability);
        ASSERT_TRUE(cache.isOpenForReading());
        const auto fromTable = familyMatchesOfEveryHit(cache);
        ASSERT_GT(fromTable.size(), 1000U);
        for (auto keys = cache.connection()->run(
                 "SELECT DISTINCT protein_id FROM cached_protein_inference__q_p_proteins");
             keys; keys.next())
            cache.getQPlistForAccession(1, "", false, keys.integer(0));
        const CountedStatements familyRows("family_members");
        const auto fromProteins = familyMatchesOfEveryHit(cache);
        EXPECT_EQ(familyRows.runs(), 0);
        EXPECT_EQ(fromProteins, fromTable);
    }
}

} // namespace
} // namespace kestrix_test
