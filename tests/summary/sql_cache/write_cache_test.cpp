// Writing a whole summary into the SQL cache, with a summary of the same search as text files
// have it standing in for the results database's own.

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/qp_info_writer.hpp"
#include "summary/sql_cache/schema.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::IsEmpty;
using zentavo::zv_errs;

// Fills a SQL cache from the figures of a summary read from text, then compares the stored rows
// with what that summary answers. The path is the same throughout: cache() makes the cache object,
// createDirectoryAndOpenCacheFile() and then prepareToCreate() ready a set, write() hands it the
// engine's figures, and rows() reads them back over a separate connection. The tests of per-match
// rows skip the file and drive QPinfoDB against a database in memory. The cast to the engine's
// base class is by reference, so an engine of another type throws std::bad_cast instead of giving
// a null to follow.
zv_peptidesummarybase& engineOf(zentavo::zv_peptidesummary& summary) {
    return dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine());
}

class WriteSqlCache : public testing::Test {
protected:
    // The members' own initialisers have run before this body, so resultsPath is set by now. The
    // database is written before `file` opens it, and the cache directory lies beside it in the
    // text search's directory.
    explicit WriteSqlCache(const Search& search = searchKind("Decoy")) : text(search) {
        writeResultsDatabase(resultsPath, search);
        file = std::make_unique<zentavo::zv_vorlexresfile_vxq>(
            resultsPath.c_str(), 0, "", 0, text.directory().path("sqlcache").c_str());
    }

    // Built from the same options as the summary, so that cached and computed figures are
    // comparable. inspect() derives the file name from these parameters too: a change made for one
    // caller alone would send the two to different files.
    zentavo::zv_vorlexresults_params params() const {
        auto made = options.params();
        made.setFlags2(zv_peptidesummary::ZVPEPSUM_USE_CACHE);
        return made;
    }

    // A new object on each call, over the one results file. Tests call it again after a write to
    // see what a later user of the cache finds.
    std::unique_ptr<zv_peptidesumsql> cache() {
        return std::make_unique<zv_peptidesumsql>(*file, params(), true, options.minProbability);
    }

    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one. After a failure here the test therefore carries on.
    std::unique_ptr<zv_peptidesumsql> prepared() {
        auto made = cache();
        made->createDirectoryAndOpenCacheFile();
        EXPECT_TRUE(made->prepareToCreate()) << file->getLastErrorString();
        return made;
    }

    // The rank codes and the significance flags go in as pairs, first for `false` and then for
    // `true`. PerQueryTablesAreStoredCompactly relies on that order when it compares the stored
    // columns with the `false` variants.
    void write(zv_peptidesumsql& target) {
        const IonsScoreHistograms& histograms = engine.ionsScoreHistograms();
        target.writeCache(engine, engine.sourceRankCodes(false), engine.sourceRankCodes(true),
                          engine.firstPassSignificance(false), engine.firstPassSignificance(true),
                          {}, histograms.topMatch, histograms.topTen, histograms.topMatchLibrary,
                          histograms.topTenLibrary, {}, *engine.inference(),
                          engine.libraryScoreStats());
    }

    /// A connection of its own to the cache file, as another program would have.
    std::unique_ptr<zv_sqlpp11_connection> inspect() {
        // Errors of this connection go to inspectErrors and not to `file`, so a failed inspection
        // cannot be mistaken for an error of the writer under test.
        return std::make_unique<zv_sqlpp11_connection>(
            SqliteConnectionConfig{.path = zv_peptidesumsql::buildCacheFileName(
                                       *file, params(), options.minProbability),
                                   .flags = 6},
            &inspectErrors, 0);
    }

    // Gives one string a row, with columns joined by a bar and SQL nulls spelt NULL: the values 0
    // and 1 become "0|1". A query that finds nothing gives an empty vector. The connection is
    // closed again on return, so no call leaves one open for the next.
    std::vector<std::string> rows(const std::string& sql) {
        const auto connection = inspect();
        std::vector<std::string> found;
        for (auto row = connection->run(sql); row; row.next()) {
            std::string line;
            for (int column = 0; column < row.columnCount(); ++column)
                line += (column ? "|" : "") + (row.isNull(column) ? "NULL" : row.text(column));
            found.push_back(line);
        }
        return found;
    }

    // The order of these members matters, as they are initialised in the order of declaration:
    // `summary` needs `text` and `options`, `engine` needs `summary`, and resultsPath needs the
    // directory of `text`. Destruction runs the other way, so `file` goes before the directory
    // that holds it.
    OpenSearch text;
    const SummaryOptions options{};
    zentavo::zv_peptidesummary& summary = text.summary(options);
    zv_peptidesummarybase& engine = engineOf(summary);
    const std::string resultsPath = text.directory().path("F001234.vxq");
    std::unique_ptr<zentavo::zv_vorlexresfile_vxq> file;
    zv_errs inspectErrors;
};

TEST_F(WriteSqlCache, AWrittenSetIsCompleteReadableAndUnlocked) {
    auto writer = prepared();
    write(*writer);
    EXPECT_TRUE(writer->isOpenForReading());
    EXPECT_FALSE(writer->isBeingCreated());
    EXPECT_FALSE(writer->isMemoryDatabase());
    // Another connection may read the file at once: the writer holds no lock any more.
    EXPECT_THAT(rows("SELECT params_id, valid_data FROM cached_protein_inference__pepsum_params"),
                ElementsAre("0|1"));
    EXPECT_TRUE(inspectErrors.isValid()) << inspectErrors.getLastErrorString();
    // An underscore in LIKE matches any one character, so both are escaped to find only names that
    // contain a literal "_by_". The doubled backslashes reach SQLite as single ones.
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE "
                   "'%\\_by\\_%' ESCAPE '\\'")
                  .size(),
              4u);

    // The first writer is still alive here: a second object must find the finished set while the
    // first has it open. Only afterwards is the writer dropped, which must leave the results file
    // valid.
    auto reader = cache();
    EXPECT_TRUE(reader->isOpenForReading());
    EXPECT_EQ(reader->paramsId(), 0);
    writer.reset();
    EXPECT_TRUE(file->isValid());
}

TEST_F(WriteSqlCache, HitCountsAreStoredForTheLevelTheSummaryCountedAt) {
    // The temporary cache object lives until the end of this statement, so it is already gone when
    // the rows are read.
    write(*prepared());
    using Summary = zentavo::zv_peptidesummary;
    using Count = long (Summary::*)(double, DECOY_STATS_COUNT_TYPE, DB_MATCH_TYPE) const;
    // Pairs the first two columns of a row, is_decoy and threshold_type, with the count that
    // belongs there: "1|0|" is decoy hits above homology. The order of the entries counts as well,
    // because the query sorts by rowid and so checks the order of insertion.
    const struct {
        const char* key;
        Count count;
    } kinds[] = {
        {"0|0|", &Summary::getNumHitsAboveHomology},
        {"0|1|", &Summary::getNumHitsAboveIdentity},
        {"1|0|", &Summary::getNumDecoyHitsAboveHomology},
        {"1|1|", &Summary::getNumDecoyHitsAboveIdentity},
    };
    // The counting methods take the threshold as one in X, the inverse of the probability: 0.05
    // becomes 20.
    const double oneInX = 1 / options.minProbability;
    std::vector<std::string> expected;
    for (const auto& kind : kinds)
        expected.push_back(
            kind.key + std::to_string((summary.*kind.count)(oneInX, DS_COUNT_PSM, DM_FASTA)) + "|" +
            std::to_string((summary.*kind.count)(oneInX, DS_COUNT_SEQUENCE, DM_FASTA)));
    EXPECT_EQ(rows("SELECT is_decoy, threshold_type, total, seq_fasta FROM "
                   "cached_stats__hit_counts_above_threshold ORDER BY rowid"),
              expected);
    // The search has target matches above the threshold: not a table of zeros.
    EXPECT_NE(expected[1], "0|1|0|0");
}

TEST_F(WriteSqlCache, GeneralStatisticsHoldTheSummarysFigures) {
    write(*prepared());
    const auto stats =
        rows("SELECT decoy_one_in_x_prob_rnd, num_hits, unassigned_count, is_na, "
             "avg_identity_threshold, target_fdr_min_probability, err_tol_min_probability, "
             "typeof(sl_score_stats_vorlex_mean) FROM cached_stats__general_stats");
    // std::to_string writes a floating-point value with six decimals, so the comparison also fixes
    // the text form of such a column. The two NULL entries are SQL nulls as rows() spells them,
    // not zeros.
    EXPECT_THAT(stats, ElementsAre("20.0|" + std::to_string(summary.getNumberOfHits()) + "|" +
                                   std::to_string(summary.getNumberOfUnassigned()) + "|0|" +
                                   std::to_string(summary.getAvePeptideIdentityThreshold(20)) +
                                   "|NULL|NULL|real"));
    const auto top50 = rows("SELECT top_50_scores FROM cached_stats__general_stats");
    // Fatal, since the lines below index the first row.
    ASSERT_EQ(top50.size(), 1u);
    // Fifty scores with six decimals, also when there are fewer hits.
    EXPECT_TRUE(std::regex_match(top50[0], std::regex("(-?[0-9]+\\.[0-9]{6},){50}"))) << top50[0];
    // Builds the first list entry as it should be stored: a score of 60 gives "60.000000,". The
    // substring runs up to and including the first comma, hence the + 1. Hits are numbered from 1.
    char first[64];
    std::snprintf(first, sizeof first, "%f,", summary.getHit(1)->getScore());
    EXPECT_EQ(top50[0].substr(0, top50[0].find(',') + 1), first);
}

TEST_F(WriteSqlCache, PerQueryTablesAreStoredCompactly) {
    write(*prepared());
    // Read over a connection held here instead of through rows(), because the columns are blobs
    // that need decoding and not text to join.
    const auto connection = inspect();
    auto row = connection->run("SELECT src_ranks_active_sec, query_has_significant_1st_pass_target "
                               "FROM cached_data__misc");
    ASSERT_TRUE(row);
    std::vector<unsigned short> codes;
    EXPECT_TRUE(zv_peptidesumsql::decodeSourceRanks(row.blob(0), codes));
    EXPECT_EQ(codes, engine.sourceRankCodes(false));
    std::vector<bool> flags;
    EXPECT_TRUE(zv_peptidesumsql::decodeFlags(row.blob(1), flags));
    EXPECT_EQ(flags, engine.firstPassSignificance(false));
}

TEST_F(WriteSqlCache, AWriteThatFailsPartWayIsNeverValidAndTheSummaryIsSearchedInMemory) {
    auto writer = prepared();
    // A row in the way of the writer's own: its INSERT fails, and so do all after it.
    ASSERT_TRUE(
        writer->connection()->execute("INSERT INTO cached_data__misc (params_id) VALUES (0)"));
    // The set being written has params_id 0, the id of the row just put in its way. The failure
    // must leave the object usable: it moves to a database in memory with a working connection,
    // and the error is recorded on `file` while the file itself stays valid.
    write(*writer);
    EXPECT_FALSE(writer->isOpenForReading());
    EXPECT_TRUE(writer->isMemoryDatabase());
    ASSERT_NE(writer->connection(), nullptr);
    EXPECT_TRUE(writer->connection()->ok());
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_FAIL_MK_CDB_FILE);
    EXPECT_TRUE(file->isValid());
    writer.reset();

    EXPECT_THAT(rows("SELECT valid_data FROM cached_protein_inference__pepsum_params"),
                ElementsAre("0"));
    // The row of the failed set remains with valid_data 0, so a new object does not open it for
    // reading. The next set takes id 1 and cannot collide with the leftovers under 0.
    auto retry = cache();
    EXPECT_FALSE(retry->isOpenForReading());
    retry->createDirectoryAndOpenCacheFile();
    ASSERT_TRUE(retry->prepareToCreate());
    EXPECT_EQ(retry->paramsId(), 1);
    write(*retry);
    EXPECT_TRUE(retry->isOpenForReading());
}

TEST_F(WriteSqlCache, NothingIsWrittenWithoutAPreparedSet) {
    // Opens the cache file but leaves out prepareToCreate(), so there is no set to write into. The
    // counts of 0 below show that the tables exist and stayed empty, while the object itself fell
    // back to memory.
    auto unprepared = cache();
    unprepared->createDirectoryAndOpenCacheFile();
    write(*unprepared);
    EXPECT_FALSE(unprepared->isOpenForReading());
    EXPECT_TRUE(unprepared->isMemoryDatabase());
    unprepared.reset();
    EXPECT_THAT(rows("SELECT COUNT(1) FROM cached_protein_inference__pepsum_params"),
                ElementsAre("0"));
    EXPECT_THAT(rows("SELECT COUNT(1) FROM cached_stats__general_stats"), ElementsAre("0"));
}

TEST_F(WriteSqlCache, EightThreadsReadOneCacheAlike) {
    write(*prepared());
    // One object shared by all the threads, so its connection and statements are used
    // concurrently.
    const auto reader = cache();
    ASSERT_TRUE(reader->isOpenForReading());
    const double oneInX = 1 / options.minProbability;
    const int aboveIdentity =
        static_cast<int>(summary.getNumHitsAboveIdentity(oneInX, DS_COUNT_PSM, DM_FASTA));
    const int prettyRank = summary.getPeptide(1, 1).getPrettyRank();
    // The threads only count mismatches, 400 rounds in all, and the assertion comes once they have
    // finished. The counter is atomic because several threads may raise it at the same time.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                // Declared afresh in each round, so a call that fills in nothing leaves zeros and
                // not the values of the round before.
                double level = 0;
                int identity = 0;
                int decoyIdentity = 0;
                int homology = 0;
                int decoyHomology = 0;
                reader->getHitCounts(level, identity, decoyIdentity, homology, decoyHomology);
                int pretty = 0;
                int first = 0;
                bool unique = false;
                int group = 0;
                reader->getQPinfo(1, 1, &pretty, &first, &unique, &group, nullptr);
                if (reader->getNumHits() != summary.getNumberOfHits() || level != oneInX ||
                    identity != aboveIdentity || pretty != prettyRank)
                    ++wrong;
            }
        });
    }
    // Joining comes before the counter is read, and also before the vector goes: destroying a
    // thread that is still joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(reader->connection()->ok()) << file->getLastErrorString();
}

/// The rows of cached_data__q_p_info, as "query|rank|pretty rank|first protein|unique|hits|
/// group|siblings".
class QueryRankInformation : public WriteSqlCache {
protected:
    // Creates the cache tables directly in the memory database, without a cache file. A statement
    // that fails throws, so no test runs on half a schema.
    QueryRankInformation() : WriteSqlCache(searchKind("Plain")) {
        for (const std::string& statement : cacheSchemaStatements())
            memory->executeOrThrow(statement);
    }

    // Reads over the same connection that the writer uses, because a ":memory:" database in SQLite
    // belongs to its connection and a second one would see nothing. The params_id of 3 is the one
    // given to QPinfoDB in the test.
    std::vector<std::string> stored() {
        std::vector<std::string> found;
        for (auto row = memory->run("SELECT query_id, rank_id, pretty_rank, "
                                    "prot_first_appeared_in, is_unique, protein_hit_ids, "
                                    "ambiguity_group_id, ambiguity_siblings FROM "
                                    "cached_data__q_p_info WHERE params_id=3 ORDER BY query_id, "
                                    "rank_id");
             row; row.next()) {
            std::string line;
            for (int column = 0; column < 8; ++column)
                line += (column ? "|" : "") + row.text(column);
            found.push_back(line);
        }
        return found;
    }

    /// What the summary says of a match, in the form of stored().
    std::string expected(int query, int rank, bool unique) {
        // A pretty rank of 0 is expected to be stored as the plain rank, so rank 2 without one
        // gives 2. Protein hits 1 and 4 become "1,4,", the form that joinInts() makes. The string
        // ends in a bar because the siblings column is expected to be empty.
        const zentavo::zv_peptide match = summary.getPeptide(query, rank);
        std::string hits;
        for (const int hit : match.getProteins())
            hits += std::to_string(hit) + ",";
        const int pretty = match.getPrettyRank() ? match.getPrettyRank() : rank;
        return std::to_string(query) + "|" + std::to_string(rank) + "|" + std::to_string(pretty) +
               "|" + std::to_string(match.getFirstProtAppearedIn()) + "|" + (unique ? "1" : "0") +
               "|" + hits + "|" + std::to_string(match.getAmbiguityGroupId()) + "|";
    }

    // Declared before the connection, which is given its address, so it exists first and is
    // destroyed last.
    zv_errs memoryErrors;
    std::shared_ptr<zv_sqlpp11_connection> memory = std::make_shared<zv_sqlpp11_connection>(
        SqliteConnectionConfig{.path = ":memory:", .flags = 6}, &memoryErrors,
        zv_errs::ERR_FAIL_MK_CDB_FILE);
};

TEST_F(QueryRankInformation, EachQueryIsRecordedOnceAndTheRestAtTheEnd) {
    QPinfoDB writer(3, memory, *file, engine);
    writer.saveQuery(1, false);
    // Repeats the query on purpose: a second row for it would show as a difference from the list
    // built below.
    writer.saveQuery(1, false);
    // Out of range: nothing, and no failure.
    writer.saveQuery(0, false);
    writer.saveQuery(99, false);
    // The rows go in together, at the end.
    EXPECT_TRUE(stored().empty());
    // Covers queries 2 and 3, which were not saved by name, and writes the rows held back so far.
    writer.saveRemainingQueries();
    std::vector<std::string> all;
    for (int query = 1; query <= 3; ++query) {
        for (int rank = 1; rank <= engine.getMaxRankValue(); ++rank) {
            // Ranks that the summary holds, empty ones too, as the text cache has them.
            if (zv_peptide* match = nullptr; engine.getPeptide(query, rank, match))
                all.push_back(expected(query, rank, summary.isPeptideUnique(query, rank)));
        }
    }
    // Keeps the comparison from passing on two empty lists.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(stored(), all);
    // Once written, the rows stay as they are.
    writer.saveQuery(2, false);
    writer.saveRemainingQueries();
    EXPECT_EQ(stored(), all);
    EXPECT_TRUE(memory->ok()) << memoryErrors.getLastErrorString();
}

TEST_F(QueryRankInformation, NothingIsRecordedWhileNoWriterIsHeld) {
    // Calls saveQPinfo() with no set prepared. The call must do nothing, not even create the
    // table: the query counts tables of that name and expects 0, which the fallback of -1 would
    // not match.
    auto memoryCache = std::make_unique<zv_peptidesumsql>(*file, params(), false, 0.05);
    memoryCache->saveQPinfo(1);
    EXPECT_TRUE(memoryCache->connection()->ok());
    EXPECT_EQ(memoryCache->connection()->selectInteger(
                  "SELECT COUNT(1) FROM sqlite_master WHERE name='cached_data__q_p_info'", {}, -1),
              0);
}

TEST_F(QueryRankInformation, ListsEndInASeparator) {
    // The separator follows each number, the last included, so 3 and 7 give "3,7," and an empty
    // list gives an empty string without a comma.
    EXPECT_EQ(QPinfoDB::joinInts({3, 7}), "3,7,");
    EXPECT_EQ(QPinfoDB::joinInts({-2}), "-2,");
    EXPECT_EQ(QPinfoDB::joinInts({}), "");
}

} // namespace
} // namespace kestrix_test
