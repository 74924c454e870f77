// What the searches of a summary without a cache open for reading find in the cache database:
// the rows of the one hit that they are about to search, in a database of their own.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/vorlex_results.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::IsEmpty;

/// Hit 1 is C (queries 1, 3, 4) with its subset B; hit 2 is A (queries 1 and 2, and 5 ignored);
/// query 6 is in no hit.
const Search kSearch{.queries = {
                         {.matches = {{"AAAK", 60, {{"A"}, {"B"}, {"C"}}}}},
                         {.matches = {{"CCCK", 55, {{"A"}}}}},
                         {.matches = {{"DDDK", 50, {{"C"}}}}},
                         {.matches = {{"EEEK", 45, {{"C"}}}}},
                         {.matches = {{"FFFK", 15, {{"A"}}}}},
                         {.matches = {{"GGGK", 41, {{"E"}}}}, .candidates = 5000},
                     }};

// The fixture looks each protein of the engine up here with at(), which throws for an accession
// without an entry, so a protein added to kSearch needs an id here too.
const std::map<std::string, std::int64_t> kProteinIds = {
    {"A", 101}, {"B", 102}, {"C", 103}, {"E", 105}};

// At most two hits, so that the protein of query 6 makes none.
const SummaryOptions kOptions{
    .flags2 = ZVPEPSUM_SL_INTEGRATED, .maxHits = 2, .ignoreIonsScoreBelow = 20};

// Holds the same search twice: as the summary in `text`, whose engine supplies the hits, and as a
// results database beside it, which the cache object is built on. A test calls cache() first and
// then rewrite(), and reads the tables back as text.
class SearchRows : public testing::Test {
protected:
    SearchRows() {
        writeResultsDatabase(databasePath(), kSearch);
        // The database has to be written before it is opened here. It shares the cache directory
        // of `text`, so cache files land in the test's own directory.
        file.emplace(databasePath().c_str(), 0, "", zentavo::zv_vorlexresfilebase::RESFILE_NOFLAG,
                     text.cacheDirectory().c_str());
        auto& summary = text.summary(kOptions);
        // The cast to a reference throws std::bad_cast if the summary runs on another kind of
        // engine, so no test starts with a wrong pointer.
        engine = &dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine());
        for (zentavo::zv_protein* protein : engine->proteins().inOrder())
            protein->setProteinId(kProteinIds.at(protein->getAccession()));
    }

    std::string databasePath() const { return text.directory().path("F001234.vxq"); }

    // Each call destroys the object of the call before, so a reference kept from an earlier call
    // dangles. The tests keep such a reference in a block of its own for that reason.
    zv_peptidesumsql& cache(bool useCacheFile) {
        return sql.emplace(*file, kOptions.params(), useCacheFile, kOptions.minProbability);
    }

    // A positive number picks one hit, 0 the unassigned matches and -1 both the hits and the
    // unassigned. `sql` is empty until cache() has been called, so that call must come first.
    void rewrite(int hit) { sql->rewriteProteinInference(*engine, *engine->inference(), hit); }

    std::vector<std::string> rows(const std::string& sqlText) {
        std::vector<std::string> texts;
        for (auto rows = sql->connection()->run(sqlText); rows; rows.next()) {
            std::string line;
            for (int column = 0; column < rows.columnCount(); ++column)
                line += (column ? "|" : "") + (rows.isNull(column) ? "NULL" : rows.text(column));
            texts.push_back(line);
        }
        return texts;
    }

    std::vector<std::string> hitRows() {
        return rows("SELECT hit_id,protein_index,protein_id FROM "
                    "cached_protein_inference__accessions ORDER BY hit_id,protein_index");
    }

    // The last column is 1 where no score was stored. "2|0|5|1|1|1" is hit 2, shift 0, query 5, p
    // 1, ignored, without a score.
    std::vector<std::string> matchRows() {
        return rows("SELECT hit_id,query_shift,local_q,p,ignored,score IS NULL FROM "
                    "cached_protein_inference__q_p_list ORDER BY hit_id,local_q,p");
    }

    std::vector<std::string> proteinRows() {
        return rows("SELECT protein_id,\"group\",n_peptides FROM "
                    "cached_protein_inference__protein_data ORDER BY protein_id");
    }

    // Members are destroyed from the last to the first, so the cache goes before the file it was
    // built on, and the file before the directory that holds it.
    OpenSearch text{kSearch};
    std::optional<zentavo::zv_vorlexresfile_vxq> file;
    std::optional<zv_peptidesumsql> sql;
    zv_peptidesummarybase* engine = nullptr;
};

TEST_F(SearchRows, TheTablesHoldTheOneHitAskedFor) {
    auto& memory = cache(false);
    ASSERT_EQ(engine->getNumberOfHits(), 2);
    rewrite(2);
    ASSERT_TRUE(memory.connection()->ok());
    EXPECT_EQ(memory.paramsId(), 0);
    EXPECT_THAT(hitRows(), ElementsAre("2|0|101"));
    // Query 5 scores 15, below the limit of 20 in kOptions, so its row is kept but marked ignored;
    // queries 1 and 2, with 60 and 55, are not.
    EXPECT_THAT(matchRows(), ElementsAre("2|0|1|1|0|1", "2|0|2|1|0|1", "2|0|5|1|1|1"));
    // Only what the searches read: the protein's group, and none of its figures.
    EXPECT_THAT(proteinRows(), ElementsAre("101|1|NULL"));

    // A second rewrite replaces the rows of the first: nothing of hit 2 may be left beside those
    // of hit 1.
    rewrite(1);
    EXPECT_THAT(hitRows(), ElementsAre("1|0|103", "1|1|102"));
    EXPECT_THAT(matchRows(), ElementsAre("1|0|1|1|0|1", "1|0|3|1|0|1", "1|0|4|1|0|1"));
    EXPECT_THAT(proteinRows(), ElementsAre("102|2|NULL", "103|1|NULL"));
    for (const char* table : {"br_checkbox", "q_p_proteins", "family_members", "protein_hit_tree",
                              "master_accessions", "proteins_superset"})
        EXPECT_THAT(rows(std::string("SELECT * FROM cached_protein_inference__") + table),
                    IsEmpty())
            << table;
}

TEST_F(SearchRows, HitZeroHoldsTheUnassignedMatches) {
    cache(false);
    // The summary makes its unassigned list when it is first asked for.
    rewrite(0);
    // With no unassigned match both lists would be empty, and the comparison at the end would
    // prove nothing.
    ASSERT_GT(engine->getNumberOfUnassigned(), 0);
    EXPECT_THAT(hitRows(), IsEmpty());
    std::vector<std::string> expected;
    for (int number = 1; number <= engine->getNumberOfUnassigned(); ++number) {
        const zentavo::zv_peptide match = engine->getUnassigned(number);
        // Unlike the matches of a hit, these are stored with their scores, hence the 0 in the last
        // column.
        expected.push_back("0|0|" + std::to_string(match.getQuery()) + "|" +
                           std::to_string(match.getRank()) + "|0|0");
    }
    EXPECT_EQ(matchRows(), expected);
}

TEST_F(SearchRows, EveryHitOrNone) {
    cache(false);
    rewrite(-1);
    EXPECT_THAT(hitRows(), ElementsAre("1|0|103", "1|1|102", "2|0|101"));
    EXPECT_EQ(rows("SELECT DISTINCT hit_id FROM cached_protein_inference__q_p_list ORDER BY 1"),
              (std::vector<std::string>{"0", "1", "2"}));
    // One past the last hit, and one below the -1 that asks for everything. Both must clear the
    // rows that rewrite(-1) left, not keep them.
    for (const int hit : {3, -2}) {
        rewrite(hit);
        EXPECT_THAT(hitRows(), IsEmpty()) << hit;
        EXPECT_THAT(matchRows(), IsEmpty()) << hit;
    }
}

TEST_F(SearchRows, ADamagedCacheFileIsGivenUpForOneInMemoryAndRemoved) {
    std::string fileName;
    {
        // Made just to learn the file's name. The next cache(true) builds a new object, which then
        // meets the damaged file.
        auto& probe = cache(true);
        fileName = probe.cacheFileName();
    }
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
    const std::string damaged(4096, 'x');
    writeFile(fileName, damaged);

    auto& onFile = cache(true);
    ASSERT_FALSE(onFile.isOpenForReading());
    rewrite(2);
    EXPECT_TRUE(onFile.isMemoryDatabase());
    EXPECT_THAT(hitRows(), ElementsAre("2|0|101"));
    // For the next summary to make anew.
    EXPECT_FALSE(std::filesystem::exists(fileName));
}

TEST_F(SearchRows, OtherThreadsMayAskTheStateWhileASearchGivesUpTheFile) {
    std::string fileName;
    {
        auto& probe = cache(true);
        fileName = probe.cacheFileName();
    }
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
    writeFile(fileName, std::string(4096, 'x'));

    auto& onFile = cache(true);
    ASSERT_FALSE(onFile.isOpenForReading());
    // The summary's readers ask whether the cache is open for reading, or being created, at
    // any time, from any thread.
    std::atomic<bool> searched = false;
    // Gains one for each time the reader sees the cache open or being created, so a single wrong
    // answer during the switch to memory leaves it above zero.
    std::atomic<int> openSeen = 0;
    std::jthread reader([&] {
        while (!searched) {
            openSeen += onFile.isOpenForReading() || onFile.isBeingCreated();
            std::this_thread::yield();
        }
    });
    rewrite(2);
    // Set after the rewrite has returned, so that the reader can keep asking during the whole
    // switch; the join then makes the count final before it is checked.
    searched = true;
    reader.join();
    EXPECT_EQ(openSeen, 0);
    EXPECT_TRUE(onFile.isMemoryDatabase());
    EXPECT_THAT(hitRows(), ElementsAre("2|0|101"));
}

TEST_F(SearchRows, AnUnfinishedCacheFileKeepsItsRows) {
    SummaryOptions options = kOptions;
    options.flags2 |= ZVPEPSUM_USE_CACHE;
    auto& onFile = sql.emplace(*file, options.params(), true, options.minProbability);
    onFile.createDirectoryAndOpenCacheFile();
    ASSERT_TRUE(onFile.prepareToCreate()) << file->getLastErrorString();
    const std::string fileName = onFile.cacheFileName();
    // A marker: no rewrite in this test makes hit 7, so the row shows whether the search wrote to
    // the file or to a database of its own.
    onFile.connection()->execute("INSERT INTO cached_protein_inference__accessions "
                                 "(params_id,hit_id,protein_index,protein_id) VALUES (0,7,0,1)");
    rewrite(2);
    EXPECT_THAT(hitRows(), ElementsAre("2|0|101"));

    zentavo::zv_errs errors;
    // The file is opened again by its name, because the connection in `sql` now shows the rows of
    // the search. This local `file` hides the fixture's member.
    zv_sqlpp11_connection file({.path = fileName}, &errors, zentavo::zv_errs::ERR_MISSING_CDB_FILE);
    EXPECT_EQ(
        file.selectInteger("SELECT COUNT(*) FROM cached_protein_inference__accessions", {}, -1), 1);
}

} // namespace
} // namespace kestrix_test
