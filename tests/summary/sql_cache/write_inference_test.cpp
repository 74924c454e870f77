// How the protein inference of a summary is stored: each hit's proteins, matches, flags, family
// and tree, and each protein's figures and relatives.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/vorlex_results.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/sql_cache/inference_rows.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/write_support.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <optional>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr int kParams = 3;

/// C holds queries 1, 3 and 4 and leads hit 1, with B (query 1) as its subset; A holds 1 and 2
/// and leads hit 2, with D (query 2) as its subset. Query 5 scores below the score at which the
/// summary ignores a match, so A keeps it as an ignored match.
const Search kSearch{.queries = {
                         {.matches = {{"AAAK", 60, {{"A"}, {"B"}, {"C"}}}}},
                         {.matches = {{"CCCK", 55, {{"A"}, {"D"}}}}},
                         {.matches = {{"DDDK", 50, {{"C"}}}}},
                         {.matches = {{"EEEK", 45, {{"C"}}}}},
                         {.matches = {{"FFFK", 15, {{"A"}}}}},
                     }};

/// The ids that a results database would give the proteins; text results have none.
const std::map<std::string, std::int64_t> kProteinIds = {
    {"A", 101}, {"B", 102}, {"C", 103}, {"D", 104}};

class WriteInference : public testing::Test {
protected:
    /// Summarises the search, with proteins grouped into families if `clustered`.
    void summarise(bool clustered, unsigned int moreFlags = 0) {
        const unsigned int flags =
            SummaryOptions{}.flags | moreFlags |
            (clustered ? 0u + zentavo::zv_vorlexresults::ZVRES_CLUSTER_PROTEINS : 0u);
        auto& summary = search.summary(
            {.flags = flags, .flags2 = ZVPEPSUM_SL_INTEGRATED, .ignoreIonsScoreBelow = 20});
        engine = &dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine());
        ASSERT_NE(engine->inference(), nullptr);
        for (zentavo::zv_protein* protein : engine->proteins().inOrder())
            protein->setProteinId(kProteinIds.at(protein->getAccession()));
    }

    /// The same, and writes the hits `first` to `last`.
    void write(bool clustered, int first, int last, unsigned int moreFlags = 0) {
        summarise(clustered, moreFlags);
        InferenceRowWriter writer(cache.connection, kParams, search.file(), *engine,
                                  *engine->inference());
        writer.writeHits(first, last, false, engine->getNumberOfHits());
        writer.flush();
        ASSERT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
    }

    std::vector<std::string> rows(const std::string& table, const std::string& columns) {
        return cache.rows("SELECT " + columns + " FROM cached_protein_inference__" + table +
                          " WHERE params_id=3 ORDER BY " + columns);
    }

    const zentavo::zv_protein& protein(const std::string& accession) {
        return *engine->proteins().find(1, accession);
    }

    OpenSearch search{kSearch};
    CacheDatabase cache;
    zv_peptidesummarybase* engine = nullptr;
};

TEST_F(WriteInference, EachHitHasItsProteinsMatchesAndFlags) {
    write(false, 1, 2);
    ASSERT_EQ(engine->getNumberOfHits(), 2);
    EXPECT_THAT(rows("accessions", "hit_id,protein_index,protein_id"),
                ElementsAre("1|0|103", "1|1|102", "2|0|101", "2|1|104"));
    EXPECT_THAT(rows("master_accessions", "db_id,accession_str,hit_id"),
                ElementsAre("1|A|2", "1|C|1"));
    // Query 5 is ignored; no hit row has a score or an intensity.
    EXPECT_THAT(rows("q_p_list", "hit_id,query_shift,local_q,p,ignored,score,intensity"),
                ElementsAre("1|0|1|1|0|NULL|NULL", "1|0|3|1|0|NULL|NULL", "1|0|4|1|0|NULL|NULL",
                            "2|0|1|1|0|NULL|NULL", "2|0|2|1|0|NULL|NULL", "2|0|5|1|1|NULL|NULL"));
    // Query 1 is bold, with its check box, only in the first hit that shows it.
    EXPECT_THAT(rows("br_checkbox", "hit_id,p,is_bold,show_checkbox"),
                ElementsAre("1|1|1|1", "1|2|1|1", "1|3|1|1", "2|1|0|0", "2|2|1|1"));
    // The same marks by protein, a digit a match (1 bold, 2 check box), so that a protein read
    // alone gets them; the subsets have none. Every match of a protein is in its hit's lists.
    EXPECT_THAT(rows("protein_marks", "accession_str,marks,unlisted_matches"),
                ElementsAre("A|03|", "B|0|", "C|333|", "D|0|"));
}

TEST_F(WriteInference, AProteinKeepsTheMatchesItIgnores) {
    write(false, 1, 2);
    // Without families only the leads have match rows; A's peptides leave out query 5.
    EXPECT_THAT(
        rows("q_p_proteins", "protein_id,q,p,ignored"),
        ElementsAre("101|1|1|0", "101|2|1|0", "101|5|1|1", "103|1|1|0", "103|3|1|0", "103|4|1|0"));
    EXPECT_THAT(
        rows("family_members", "hit_id,q,p,family_id,dupe_status"),
        ElementsAre("1|1|1|0|0", "1|3|1|0|0", "1|4|1|0|0", "2|1|1|0|0", "2|2|1|0|0", "2|5|1|0|4"));
    EXPECT_THAT(rows("protein_hit_tree", "protein_id"), IsEmpty());
}

TEST_F(WriteInference, EachProteinHasItsFiguresAndRelatives) {
    write(false, 1, 2);
    EXPECT_THAT(
        rows("protein_data", "protein_id,\"group\",protein_summary_hit,hit_number,n_peptides"),
        ElementsAre("101|1|0|2|2", "102|2|0|1|1", "103|1|0|1|3", "104|2|0|2|1"));
    for (const auto& [accession, id] : kProteinIds) {
        SCOPED_TRACE(accession);
        const zentavo::zv_protein& stored = protein(accession);
        EXPECT_THAT(
            cache.rows("SELECT score,non_mud_pit_score,n_display_peptides,"
                       "n_display_peptides_above_threshold,n_distinct_peptides,"
                       "n_distinct_unique_peptides,coverage,score_with_et FROM "
                       "cached_protein_inference__protein_data WHERE protein_id=" +
                       std::to_string(id)),
            ElementsAre(cache.asStored(stored.getScore()) + "|" +
                        cache.asStored(stored.getNonMudpitScore()) + "|" +
                        std::to_string(stored.getNumDisplayPeptides(false)) + "|" +
                        std::to_string(stored.getNumDisplayPeptides(true)) + "|" +
                        std::to_string(stored.getNumDistinctPeptides(false)) + "|" +
                        std::to_string(stored.getNumDistinctPeptides(
                            false, static_cast<zentavo::zv_protein::DISTINCT_PEPTIDE_FLAGS>(9))) +
                        "|" + std::to_string(stored.getCoverage()) + "|" +
                        cache.asStored(stored.getScoreWithET())));
        EXPECT_EQ(cache.count("cached_protein_inference__proteins_superset WHERE protein_id=" +
                              std::to_string(id)),
                  static_cast<int>(stored.getSupersetProteinIds().size()));
    }
    // Each lead has its subset as its only relative, under the id that the inference gives.
    const auto relativeOf = [&](const std::string& accession, auto InferenceIdLists::*list) {
        InferenceIdLists lists;
        EXPECT_TRUE(engine->inference()->getInferenceListsForCache(accession, 1, lists));
        EXPECT_EQ((lists.*list).size(), 1u);
        return std::to_string(kProteinIds.at(accession)) + "|0|" +
               std::to_string((lists.*list).at(0).second);
    };
    EXPECT_THAT(rows("protein_subset", "protein_id,member_id,subset_protein_id"),
                ElementsAre(relativeOf("A", &InferenceIdLists::subset),
                            relativeOf("C", &InferenceIdLists::subset)));
    EXPECT_THAT(rows("protein_all_subset", "protein_id,member_id,all_subset_protein_id"),
                ElementsAre(relativeOf("A", &InferenceIdLists::allsubset),
                            relativeOf("C", &InferenceIdLists::allsubset)));
    EXPECT_THAT(rows("protein_families", "protein_id"), IsEmpty());
    EXPECT_THAT(rows("protein_sameset", "protein_id"), IsEmpty());
}

TEST_F(WriteInference, AProteinShownUnderTwoHitsHasItsOwnRowsOnce) {
    // Subsets are hits of their own as well: B is shown under C and leads hit 3, D under A and
    // leads hit 4.
    write(false, 1, 4, zentavo::zv_vorlexresults::ZVRES_SUBSETS_DIFF_PROT);
    ASSERT_EQ(engine->getNumberOfHits(), 4);
    EXPECT_THAT(rows("accessions", "hit_id,protein_index,protein_id"),
                ElementsAre("1|0|103", "1|1|102", "2|0|101", "2|1|104", "3|0|102", "4|0|104"));
    EXPECT_THAT(rows("protein_data", "protein_id"), ElementsAre("101", "102", "103", "104"));
    EXPECT_THAT(rows("protein_marks", "accession_str"), ElementsAre("A", "B", "C", "D"));
    EXPECT_THAT(
        rows("q_p_proteins", "protein_id,q"),
        ElementsAre("101|1", "101|2", "101|5", "102|1", "103|1", "103|3", "103|4", "104|2"));
}

TEST_F(WriteInference, AFamilyNumbersItsMembersAndHasATree) {
    write(true, 1, 1);
    ASSERT_EQ(engine->getNumberOfHits(), 1);
    EXPECT_THAT(rows("accessions", "protein_index,protein_id"),
                ElementsAre("0|103", "1|101", "2|102", "3|104"));
    // A is member 1 of C's family, and has its own match rows.
    EXPECT_THAT(rows("family_members", "q,p,family_id,dupe_status"),
                ElementsAre("1|1|0|0", "1|1|1|0", "2|1|1|0", "3|1|0|0", "4|1|0|0", "5|1|1|4"));
    EXPECT_THAT(rows("q_p_proteins", "protein_id,q"),
                ElementsAre("101|1", "101|2", "101|5", "103|1", "103|3", "103|4"));
    InferenceIdLists lists;
    ASSERT_TRUE(engine->inference()->getInferenceListsForCache("C", 1, lists));
    ASSERT_EQ(lists.family.size(), 1u);
    EXPECT_THAT(rows("protein_families", "protein_id,member_id,family_protein_id"),
                ElementsAre("103|0|" + std::to_string(lists.family[0].second)));

    std::vector<std::string> trees;
    for (const auto method : {zentavo::zv_vorlexresults::TCM_PAIRWISE_SINGLE,
                              zentavo::zv_vorlexresults::TCM_PAIRWISE_MAXIMUM,
                              zentavo::zv_vorlexresults::TCM_PAIRWISE_AVERAGE}) {
        std::vector<int> left, right;
        std::vector<double> distance;
        ASSERT_TRUE(engine->getTreeClusterNodes(1, left, right, distance, method));
        ASSERT_EQ(left.size(), 1u);
        trees.push_back("103|" + std::to_string(method) + "|" + std::to_string(left[0]) + "|" +
                        std::to_string(right[0]) + "|" + cache.asStored(distance[0]));
    }
    EXPECT_EQ(
        rows("protein_hit_tree", "protein_id,tree_cluster_method,\"left\",\"right\",distance"),
        trees);
}

TEST_F(WriteInference, OnlyTheHitsAskedForAndNoneBeyondTheLast) {
    write(false, 2, 2);
    EXPECT_THAT(rows("master_accessions", "accession_str,hit_id"), ElementsAre("A|2"));
    EXPECT_THAT(rows("protein_data", "protein_id"), ElementsAre("101", "104"));

    CacheDatabase beyond;
    InferenceRowWriter writer(beyond.connection, kParams, search.file(), *engine,
                              *engine->inference());
    writer.writeHits(3, 3, false, 2);
    writer.writeHits(0, 0, false, 2);
    writer.flush();
    EXPECT_EQ(beyond.count("cached_protein_inference__accessions"), 0);
    EXPECT_EQ(beyond.count("cached_protein_inference__q_p_list"), 0);
}

/// C holds three queries; the first scores below the score at which the summary ignores a match,
/// so that C has it last, after its peptides.
const Search kIgnoredFirstSearch{.queries = {
                                     {.matches = {{"AAAK", 15, {{"C"}}}}},
                                     {.matches = {{"CCCK", 60, {{"C"}}}}},
                                     {.matches = {{"DDDK", 50, {{"C"}}}}},
                                 }};

/// Writes the first hit of the summary that `engine` makes of `search` into `cache`.
void writeFirstHit(OpenSearch& search, zv_peptidesummarybase& engine, CacheDatabase& cache) {
    {
        InferenceRowWriter writer(cache.connection, kParams, search.file(), engine,
                                  *engine.inference());
        writer.writeHits(1, 1, false, engine.getNumberOfHits());
    }
    ASSERT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
}

/// `columns` of the protein match rows that were written, in the order of their rowids.
std::vector<std::string> matchRowsInOrder(CacheDatabase& cache, const std::string& columns) {
    return cache.rows("SELECT " + columns +
                      " FROM cached_protein_inference__q_p_proteins WHERE params_id=3 ORDER BY "
                      "rowid");
}

TEST(WriteProteinMatches, KeepTheProteinsOrderInTheirRowidsAfterThoseOfOtherSets) {
    OpenSearch search{kIgnoredFirstSearch};
    auto& summary = search.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED, .ignoreIonsScoreBelow = 20});
    auto& engine = dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine());
    ASSERT_NE(engine.inference(), nullptr);
    const zentavo::zv_protein& protein = *engine.proteins().find(1, "C");
    // The protein's peptides, then the matches it ignores.
    std::vector<std::string> inProteinOrder;
    for (int n = 1; n <= protein.getNumPeptides(); ++n)
        inProteinOrder.push_back(std::to_string(protein.getPeptideQuery(n)) + "|" +
                                 std::to_string(protein.getPeptideP(n)));
    for (const auto& [query, rank] : protein.getIgnoredQPs())
        inProteinOrder.push_back(std::to_string(query) + "|" + std::to_string(rank));
    ASSERT_EQ(inProteinOrder.size(), 3u);
    ASSERT_FALSE(std::ranges::is_sorted(inProteinOrder));

    CacheDatabase cache;
    // A row of another set, with a rowid of its own choosing.
    ASSERT_TRUE(cache.connection.execute("INSERT INTO cached_protein_inference__q_p_proteins "
                                         "(rowid,params_id,protein_id,q,p,ignored) VALUES "
                                         "(41,9,1,1,1,0)"));
    ASSERT_NO_FATAL_FAILURE(writeFirstHit(search, engine, cache));
    EXPECT_EQ(matchRowsInOrder(cache, "q||'|'||p"), inProteinOrder);
    EXPECT_THAT(matchRowsInOrder(cache, "q||'|'||ignored"), ElementsAre("2|0", "3|0", "1|1"));
    EXPECT_THAT(matchRowsInOrder(cache, "rowid"), ElementsAre("42", "43", "44"));
}

/// Each match of C stands at two places of it, and the summary keeps every place of a match: C
/// lists queries 2 and 3 twice among its peptides, and query 1, which scores below the score at
/// which the summary ignores a match, twice after them.
const Search kRepeatsSearch{.queries = {
                                {.matches = {{"AAAK", 15, {{"C", 5}, {"C", 40}}}}},
                                {.matches = {{"CCCK", 55, {{"C", 20}, {"C", 70}}}}},
                                {.matches = {{"DDDK", 50, {{"C", 30}, {"C", 60}}}}},
                            }};

TEST(WriteProteinMatches, WriteEachMatchOnceWhereItFirstStands) {
    OpenSearch search{kRepeatsSearch};
    auto& summary = search.summary({.flags = zentavo::zv_vorlexresults::ZVRES_DUPE_REMOVE_NONE,
                                    .flags2 = ZVPEPSUM_SL_INTEGRATED,
                                    .ignoreIonsScoreBelow = 20});
    auto& engine = dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine());
    ASSERT_NE(engine.inference(), nullptr);
    const zentavo::zv_protein& protein = *engine.proteins().find(1, "C");
    // The protein's peptides, then the matches it ignores, each first where it first stands.
    std::vector<std::string> inProteinOrder;
    const auto add = [&](int query, int rank) {
        const std::string match = std::to_string(query) + "|" + std::to_string(rank);
        if (std::ranges::find(inProteinOrder, match) == inProteinOrder.end())
            inProteinOrder.push_back(match);
    };
    for (int n = 1; n <= protein.getNumPeptides(); ++n)
        add(protein.getPeptideQuery(n), protein.getPeptideP(n));
    for (const auto& [query, rank] : protein.getIgnoredQPs())
        add(query, rank);
    ASSERT_EQ(protein.getNumPeptides(), 4);
    ASSERT_EQ(protein.getIgnoredQPs().size(), 2u);
    ASSERT_EQ(inProteinOrder.size(), 3u);
    ASSERT_FALSE(std::ranges::is_sorted(inProteinOrder));

    CacheDatabase cache;
    ASSERT_NO_FATAL_FAILURE(writeFirstHit(search, engine, cache));
    EXPECT_EQ(matchRowsInOrder(cache, "q||'|'||p"), inProteinOrder);
    EXPECT_THAT(matchRowsInOrder(cache, "q||'|'||ignored"), ElementsAre("2|0", "3|0", "1|1"));
}

/// The same search as a results database, whose cache file is made for writing.
class WriteInferenceToCacheFile : public WriteInference {
protected:
    zv_peptidesumsql& preparedCache() {
        return *prepared.emplace(search, kSearch, SummaryOptions{.flags2 = ZVPEPSUM_USE_CACHE})
                    .cache;
    }

    std::vector<std::string> cacheRows(const std::string& sql) { return prepared->column(sql); }

    std::optional<PreparedCacheFile> prepared;
};

TEST_F(WriteInferenceToCacheFile, TheFullPassRecordsTheInformationOfEveryMatch) {
    summarise(false);
    zv_peptidesumsql& sql = preparedCache();
    sql.writeProteinInference(*engine, *engine->inference(), -1);
    ASSERT_TRUE(sql.connection()->ok()) << prepared->file->getLastErrorString();
    EXPECT_THAT(cacheRows("SELECT hit_id||'|'||protein_index FROM "
                          "cached_protein_inference__accessions WHERE params_id=0 ORDER BY 1"),
                ElementsAre("1|0", "1|1", "2|0", "2|1"));
    // Every query has its match recorded, by the pass that completes the table, and whether it is
    // unique is what the summary says, also for these: query 1 is in both hits, queries 3 and 4
    // only in C.
    EXPECT_THAT(cacheRows("SELECT query_id||'|'||rank_id||'|'||is_unique FROM "
                          "cached_data__q_p_info WHERE params_id=0 AND rank_id=1 ORDER BY "
                          "query_id"),
                ElementsAre("1|1|0", "2|1|1", "3|1|1", "4|1|1", "5|1|1"));
    // So with subsets counting.
    EXPECT_THAT(cacheRows("SELECT query_id||'|'||is_unique FROM "
                          "cached_data__q_p_unique_with_subsets WHERE params_id=0 AND rank_id=1 "
                          "AND query_id IN (1, 3, 4) ORDER BY query_id"),
                ElementsAre("1|0", "3|1", "4|1"));
    EXPECT_FALSE(sql.connection()->isInTransaction());
}

TEST_F(WriteInferenceToCacheFile, OneHitRecordsNoMatchInformation) {
    summarise(false);
    zv_peptidesumsql& sql = preparedCache();
    sql.writeProteinInference(*engine, *engine->inference(), 2);
    EXPECT_THAT(cacheRows("SELECT DISTINCT hit_id FROM cached_protein_inference__accessions"),
                ElementsAre("2"));
    EXPECT_THAT(cacheRows("SELECT query_id FROM cached_data__q_p_info"), IsEmpty());
    for (const int hit : {0, -2, 3}) {
        sql.writeProteinInference(*engine, *engine->inference(), hit);
        EXPECT_THAT(cacheRows("SELECT DISTINCT hit_id FROM cached_protein_inference__accessions"),
                    ElementsAre("2"))
            << hit;
    }
    EXPECT_TRUE(sql.connection()->ok()) << prepared->file->getLastErrorString();
}

} // namespace
} // namespace kestrix_test
