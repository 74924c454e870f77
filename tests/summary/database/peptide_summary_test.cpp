// The peptide summary of a results database, where it must not do what a stored file or a
// careless reading would have it do.

#include "kestrix/results/results_database.hpp"
#include "kestrix/server_config/options.hpp"
#include "kestrix/summary/linker_site.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "summary/cache/answers.hpp"
#include "summary/cache/searches.hpp"
#include "support/files.hpp"
#include "support/memory.hpp"
#include "support/open_search.hpp"
#include "support/results_database_sql.hpp"
#include "support/search_kinds.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_vorlexresults::FLAGS;
using enum zv_peptidesummary::ZVPEPSUM;
using testing::ElementsAre;
using testing::IsEmpty;

/// Three queries: 1 and 3 match in P1 and P2, 2 in P2 alone.
Search smallSearch() {
    return {.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}, {"P2"}}}, {"PEPTIDER", 20}}},
                        {.matches = {{"SAMPLEK", 55, {{"P2"}}}}},
                        {.matches = {{"LVNELTEK", 70, {{"P1"}, {"P2"}}}}}}};
}

/// The accessions of the proteins that the summary gives for match `p` of `query`.
std::vector<std::string> proteinsOfMatch(const zv_peptidesummary& summary, int query, int p) {
    std::vector<int> start, end, frame, multiplicity, db;
    std::vector<std::string> before, after;
    return summary.getAllProteinsWithThisPepMatch(query, p, start, end, before, after, frame,
                                                  multiplicity, db);
}

struct Written {
    TemporaryDirectory directory;
    std::string path = directory.path("F001234.vxq");
    std::string cacheDirectory = directory.path("cache");

    explicit Written(const Search& search, std::vector<std::string> sql = {}) {
        writeResultsDatabase(path, search, {.sql = std::move(sql)});
    }

    zv_vorlexresfile_vxq open() const {
        return zv_vorlexresfile_vxq(path.c_str(), 0, "", zv_vorlexresfile_vxq::RESFILE_NOFLAG,
                                    cacheDirectory.c_str());
    }
};

TEST(DatabasePeptideSummary, SummariesOfOneFileKeepTheirBlocksApart) {
    Search search = smallSearch();
    search.databases = {{}, {.name = "Lib", .type = "SL", .reference = 1}};
    search.queries[0].library = {{.sequence = "LIBRARYK",
                                  .score = 90,
                                  .proteins = {{"L1", 0, 2}},
                                  .libraryEntries = {{2, 1, "c0ffee"}}}};
    const Written written(search);
    zv_vorlexresfile_vxq file = written.open();
    // A library-only summary leaves the database matches out of the blocks it reads.
    zv_peptidesummary library(file, SummaryOptions{.flags2 = ZVPEPSUM_SL_ONLY}.params());
    zv_peptidesummary plain(file, SummaryOptions{}.params());
    ASSERT_GT(library.getNumberOfHits(), 0);
    EXPECT_THAT(proteinsOfMatch(plain, 1, 1), ElementsAre("P1", "P2"));
    EXPECT_EQ(plain.getIonsScore(1, 1, false), 60);
}

TEST(DatabasePeptideSummary, ASummaryReadsTheFileThatWasOpenedThoughItsNameNowLeadsToAnother) {
    const Written written(smallSearch());
    const Written other(Search{.queries = {{.matches = {{"OTHERK", 99, {{"Q9"}}}}},
                                           {.matches = {{"OTHERR", 98, {{"Q9"}}}}},
                                           {.matches = {{"OTHERS", 97, {{"Q9"}}}}}}});
    zv_vorlexresfile_vxq file = written.open();
    std::filesystem::rename(other.path, written.path);
    zv_peptidesummary summary(file, SummaryOptions{}.params());
    EXPECT_THAT(proteinsOfMatch(summary, 1, 1), ElementsAre("P1", "P2"));
    EXPECT_EQ(summary.getIonsScore(1, 1, false), 60);
    EXPECT_EQ(summary.getIonsScore(2, 1, false), 55);
    EXPECT_EQ(summary.getIonsScore(3, 1, false), 70);
}

TEST(DatabasePeptideSummary, RanksAreFoundByNumberWhateverComesBefore) {
    // Query 1 has ranks 1 and 3 in the file, and none between.
    const Written written(
        smallSearch(), {"UPDATE psm__peptides SET rank_id = 3 WHERE query_id = 1 AND rank_id = 2;"
                        "UPDATE psm__proteins SET rank_id = 3 WHERE query_id = 1 AND "
                        "rank_id = 2;"});
    zv_vorlexresfile_vxq file = written.open();
    zv_peptidesummary summary(file, SummaryOptions{.minProbability = 1}.params());
    const zv_peptide match = summary.getPeptide(1, 3);
    ASSERT_TRUE(match.getAnyMatch());
    EXPECT_EQ(match.getPeptideStr(), "PEPTIDER");
    EXPECT_EQ(summary.getIonsScore(1, 3, false), 20);
    EXPECT_FALSE(summary.getPeptide(1, 2).getAnyMatch());
}

TEST(DatabasePeptideSummary, CandidateCountsAreThoseOfEachFilesOwnQueries) {
    // The first file also has a row for a query beyond an int, which narrowed would read as query
    // 1; the appended file's queries follow the first's three.
    Search first = smallSearch();
    first.queries[0].candidates = 500;
    const Written written(first,
                          {"INSERT INTO query__summary(query_id, psm_type, qmatch, plughole) "
                           "VALUES(4294967297, 0, 7, 99);"});
    Search second = smallSearch();
    second.queries[0].candidates = 800;
    const Written appended(second);
    for (const bool cached : {false, true}) {
        zv_vorlexresfile_vxq file = written.open();
        ASSERT_EQ(file.appendResfile(appended.path.c_str()), 2);
        const zv_peptidesummary summary(
            file, SummaryOptions{.flags2 = cached ? ZVPEPSUM_USE_CACHE : 0u}.params());
        // Asked more often than there are queries, the summary reads them all at once.
        for (int ask = 0; ask < 10; ++ask) {
            EXPECT_EQ(summary.getQmatch(1), 500) << cached;
            EXPECT_EQ(summary.getQmatch(4), 800) << cached;
            EXPECT_EQ(summary.getQmatch(2), 1000) << cached;
        }
    }
}

TEST(DatabasePeptideSummary, ADecoyMatchHasItsOwnTags) {
    const Written written(
        {.queries = {{.matches = {{"PEPTIDEK", 60}}, .decoys = {{"KEDITPEP", 40}}}}},
        {"INSERT INTO psm__seq_tags VALUES(1, 1, 0, 1, 2, 5, 1), (1, 1, 1, 1, 3, 7, 2);"});
    zv_vorlexresfile_vxq file = written.open();
    for (const auto& [flags, start, end, series] :
         {std::tuple(ZVRES_GROUP_PROTEINS, 2, 5, 1), std::tuple(ZVRES_DECOY, 3, 7, 2)}) {
        zv_peptidesummary summary(file, SummaryOptions{.flags = flags}.params());
        EXPECT_EQ(std::tuple(summary.getTagStart(1, 1, 1), summary.getTagEnd(1, 1, 1),
                             summary.getTagSeries(1, 1, 1)),
                  std::tuple(start, end, series))
            << flags;
        EXPECT_EQ(summary.getTagStart(1, 1, 2), -1);
    }
}

TEST(DatabasePeptideSummary, WalkingTheOtherSidesBestMatchesHoldsNothingOfTheShownSide) {
    // Sequences long enough that each row held costs storage of its own.
    constexpr int kQueries = 4000;
    Search search;
    for (int q = 1; q <= kQueries; ++q) {
        search.queries.push_back(
            {.matches = {{"PEPTIDEKSAMPLERLVNELTEKPEPTIDEKSAMPLER", 40.0 + q % 7, {{"P1"}}}},
             .decoys = {
                 {"REKITPEPRELPMASKETLENVLRELPMASKEDITPEP", 20.0 + q % 5, {{"###REV###P1"}}}}});
    }
    const Written written(search);
    zv_vorlexresfile_vxq file = written.open();
    const zv_peptidesummary summary(file, SummaryOptions{.targetFdr = 0.01}.params());
    ASSERT_GT(summary.getNumberOfHits(), 0);
    // Under the address sanitizer, whose heap the C library's count does not see, the test shows
    // only the scores. SQLite's page cache, which fills up to its bound as the walk reads what
    // the summary read from the file's own pages, is not what the summary holds; the rest of
    // SQLite's memory, its statements among it, is.
    const auto held = [] {
        sqlite3_int64 pageCache = 0;
        sqlite3_int64 most = 0;
        sqlite3_status64(SQLITE_STATUS_PAGECACHE_OVERFLOW, &pageCache, &most, 0);
        return static_cast<std::int64_t>(heapInUse()) - std::int64_t{pageCache};
    };
    const std::int64_t before = held();
    double scores = 0;
    for (int q = 1; q <= kQueries; ++q)
        scores += summary.getIonsScore(q, 1, /*decoy=*/true);
    // 20 + q % 5 summed over the queries: 800 of each of 20 to 24.
    EXPECT_EQ(scores, 800.0 * (20 + 21 + 22 + 23 + 24));
    // The blocks read for the walk are reused; the target rows of 4000 queries would take more
    // than a megabyte.
    EXPECT_LT(held(), before + 256 * 1024);
}

TEST(DatabasePeptideSummary, QueriesBelowOneHaveNoProteins) {
    const Written written(smallSearch());
    zv_vorlexresfile_vxq file = written.open();
    zv_peptidesummary summary(file, SummaryOptions{}.params());
    for (const int query : {0, -1, -11, 4}) {
        std::vector<int> start, end, frame, multiplicity, db;
        std::vector<std::string> before, after;
        EXPECT_THAT(summary.getAllProteinsWithThisPepMatch(query, 1, start, end, before, after,
                                                           frame, multiplicity, db),
                    IsEmpty())
            << query;
        EXPECT_THAT(start, IsEmpty());
        EXPECT_EQ(summary.getTerminalResiduesString(query, 1), "");
        EXPECT_EQ(summary.getIonsScore(query, 1, false), 0);
    }
}

TEST(DatabasePeptideSummary, NoComponentProteinIsMadeUp) {
    const Written written(smallSearch());
    zv_vorlexresfile_vxq file = written.open();
    for (const unsigned int flags2 : {0u, unsigned{ZVPEPSUM_USE_CACHE}}) {
        zv_peptidesummary summary(file, SummaryOptions{.flags2 = flags2}.params());
        EXPECT_EQ(summary.getComponentProtein("P1", 1), nullptr);
        EXPECT_EQ(summary.getComponentProtein("NOSUCH", 1), nullptr);
        EXPECT_EQ(summary.getComponentProtein("", 1), nullptr);
    }
}

TEST(DatabasePeptideSummary, SitesBeyondThePeptideAreLeftOut) {
    Search search = smallSearch();
    search.libraryMods = {{"Carbamidomethyl (C)", 57.021464}};
    search.queries[1].matches[0].libraryMods = {{2, 1}};
    const Written written(search, {"INSERT INTO psm__monolinks VALUES(2, 1, 0, 1, 99, 0, 1, 3),"
                                   "(2, 1, 0, 2, 1, 0, 1, 2);"
                                   "INSERT INTO psm__sl_mods VALUES(2, 1, 0, 99, 1), "
                                   "(2, 1, 0, -3, 1);"});
    zv_vorlexresfile_vxq file = written.open();
    zv_peptidesummary summary(file, SummaryOptions{}.params());
    // SAMPLEK: a place for each residue and each end; the monolink of site 1 has loss 2.
    EXPECT_EQ(summary.getPeptide(2, 1).getMonoLinkStr(), "020000000");
    std::vector<int> dbs, offsets;
    std::vector<std::string> checksums, mods;
    summary.getLibraryEntryId(2, 1, dbs, offsets, checksums, mods);
    for (const std::string& text : mods)
        EXPECT_EQ(text, "1/1,A,Carbamidomethyl (C)");
}

// The C-terminus of LIBRARYK is site 9, after its last residue: no residue names it.
TEST(DatabasePeptideSummary, ALibraryModificationAtTheCTerminusNamesNoResidueAsInTheTextTwin) {
    Search search = searchKind("Library");
    search.queries[0].library[0].libraryMods = {{1, 1}, {9, 1}};
    const SummaryOptions options{.flags2 = ZVPEPSUM_SL_INTEGRATED};
    OpenSearch text(search);
    OpenDatabase database(search);
    const auto entryMods = [&](zv_peptidesummary& summary) {
        std::vector<int> dbs, offsets;
        std::vector<std::string> checksums, mods;
        summary.getLibraryEntryId(1, 1, dbs, offsets, checksums, mods);
        return mods;
    };
    const std::vector<std::string> expected = {"2/0,L,Carbamidomethyl (C)/8,-,Carbamidomethyl (C)"};
    EXPECT_EQ(entryMods(text.summary(options)), expected);
    EXPECT_EQ(entryMods(database.summary(options)), expected);
}

// A linear match's loop links are those of its one peptide, as the alpha peptide of a crosslinked
// match: its linker sites are counted as a loop link, not as modified residues.
TEST(DatabasePeptideSummary, ALinearMatchsLoopLinkLiesInItsAlphaPeptide) {
    Search search{.queries = {{.matches = {{.sequence = "PEPKTIDEK",
                                            .score = 60,
                                            .mods = {{4, 1}, {9, 1}},
                                            .details = {{"looplinked_sites", "4:9"}}}}}}};
    search.variableMods = {{"Xlink:DSS (K)", 138.06808}};
    search.embeddedFiles = {{"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}};
    const Written written(search);
    zv_vorlexresfile_vxq file = written.open();
    zv_peptidesummary summary(file, SummaryOptions{}.params());
    const zv_peptide match = summary.getPeptide(1, 1);
    ASSERT_TRUE(match.getAnyMatch());
    EXPECT_EQ(match.getLoopLinks(zv_peptide::PSM_COMPLETE).stringify(), "1:1:4:9:1:1:138.068");

    std::vector<int> modsA, modsB, kinds;
    std::vector<std::string> classesA, sitesA, classesB, sitesB;
    EXPECT_THAT(summary.getNumDiscoveredIntactLinks(modsA, classesA, sitesA, modsB, classesB,
                                                    sitesB, kinds),
                ElementsAre(1));
    EXPECT_THAT(modsA, ElementsAre(1));
    EXPECT_THAT(sitesA, ElementsAre("K"));
    EXPECT_THAT(modsB, ElementsAre(1));
    EXPECT_THAT(sitesB, ElementsAre("K"));
    const int kLoopLink = 1;
    EXPECT_THAT(kinds, ElementsAre(kLoopLink));
    std::vector<std::string> classes, sites;
    EXPECT_THAT(summary.getNumDiscoveredVariableMods(1, classes, sites), IsEmpty());
}

TEST(DatabasePeptideSummary, ALinearMatchPullsInOnlyTheProteinsThatHoldItWhole) {
    // P2's row of the match of query 1 says that it holds only the alpha peptide, so the match
    // does not draw P2 into the family of P1, the better hit, though P2 is given the match.
    const Search search{.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}, {"P2"}}}}},
                                    {.matches = {{"SAMPLEK", 80, {{"P1"}}}}},
                                    {.matches = {{"LVNELTEK", 30, {{"P2"}}}}}}};
    const Written written(search, {"UPDATE psm__proteins SET sequence_idx = 1 WHERE query_id = 1 "
                                   "AND protein_id = (SELECT protein_id FROM protein__data "
                                   "WHERE accession_str = 'P2');"});
    zv_vorlexresfile_vxq file = written.open();
    zv_peptidesummary summary(file, SummaryOptions{.flags = ZVRES_CLUSTER_PROTEINS}.params());
    std::vector<std::string> members;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member)
            members.push_back(std::to_string(hit) + ":" + protein->getAccession());
    }
    EXPECT_THAT(members, ElementsAre("1:P1", "2:P2"));
}

TEST(DatabasePeptideSummary,
     AColumnRenamedByAFlippedBitFailsTheStatementThatNamesItAsAFailureToRead) {
    // Thirty queries, one of them crosslinked, so that the table of links holds a row.
    Search search;
    for (int q = 1; q <= 30; ++q)
        search.queries.push_back({.matches = {{"PEPTIDEK", 40.0 + q, {{"P1"}}}}});
    search.queries[24].crosslinks = {{.score = 60}};
    const Written written(search);
    {
        zv_vorlexresfile_vxq file = written.open();
        const zv_peptidesummary summary(file, SummaryOptions{}.params());
        ASSERT_GT(summary.getNumberOfHits(), 0);
        EXPECT_EQ(file.getNumberOfErrors(), 0);
    }
    // "site_from" becomes "site_grom" in the text of the table's schema.
    std::string bytes = readFile(written.path);
    const std::size_t table = bytes.find("CREATE TABLE psm__linked_sites");
    ASSERT_NE(table, std::string::npos);
    const std::size_t column = bytes.find("site_from", table);
    ASSERT_NE(column, std::string::npos);
    bytes[column + std::string_view("site_").size()] ^= 1;
    writeFile(written.path, bytes);

    // The summary reads the links of the first block of queries, and from then on nothing: the
    // failure is a warning in the file's list, in SQLite's words.
    zv_vorlexresfile_vxq file = written.open();
    const zv_peptidesummary summary(file, SummaryOptions{}.params());
    EXPECT_TRUE(file.isValid());
    ASSERT_EQ(file.getNumberOfErrors(), 1);
    EXPECT_EQ(file.getErrorNumber(1), zv_errs::ERR_KTX_VXQ_READING_FILE);
    EXPECT_THAT(file.getErrorString(1),
                testing::AllOf(testing::StartsWith("Failed to read the VXQ file: "),
                               testing::HasSubstr("no such column: psm__linked_sites.site_from")));
}

TEST(DatabasePeptideSummary, ASummaryWithUnreadRowsIsNotStored) {
    // The protein rows of the later queries cannot be read.
    const Written written(smallSearch(), {"ALTER TABLE psm__proteins RENAME TO gone;"});
    zv_vorlexresfile_vxq file = written.open();
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE};
    { zv_peptidesummary summary(file, options.params()); }
    EXPECT_GT(file.getNumberOfErrors(), 0);
    zv_vorlexresfile_vxq again = written.open();
    std::string name;
    unsigned int status = 0;
    EXPECT_TRUE(zv_peptidesummary::willCreateCache(again, options.params(), zv_vorlexoptions(),
                                                   name, status));
    EXPECT_EQ(status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID, 0u);
}

// The set that such a summary began stays invalid, and the summary lets go of the file: its lock
// and the journal that SQLite keeps beside a file that it holds exclusively.
TEST(DatabasePeptideSummary, ASummaryThatIsNotStoredLeavesTheCacheFileFree) {
    const Written written(smallSearch(), {"ALTER TABLE psm__proteins RENAME TO gone;"});
    zv_vorlexresfile_vxq file = written.open();
    const zv_peptidesummary summary(file, SummaryOptions{.flags2 = ZVPEPSUM_USE_CACHE}.params());
    const std::string cache = summary.getCacheFileName();
    ASSERT_TRUE(std::filesystem::exists(cache));
    EXPECT_FALSE(std::filesystem::exists(cache + "-journal"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(cache.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
}

TEST(DatabasePeptideSummary, AnUnassignedCountOfADamagedCacheSizesNothing) {
    Search search = smallSearch();
    // Query 4 matches no protein.
    search.queries.push_back({.matches = {{.sequence = "LONELYK", .score = 50, .proteins = {}}}});
    const Written written(search);
    zv_vorlexresfile_vxq file = written.open();
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE};
    { zv_peptidesummary summary(file, options.params()); }
    std::string name;
    unsigned int status = 0;
    zv_peptidesummary::willCreateCache(file, options.params(), zv_vorlexoptions(), name, status);
    ASSERT_NE(status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID, 0u) << "no cache was written";
    runSql(name, "UPDATE cached_stats__general_stats SET unassigned_count = 2000000000;");

    zv_vorlexresfile_vxq again = written.open();
    zv_peptidesummary summary(again, options.params());
    EXPECT_LE(summary.getNumberOfUnassigned(), 4);
    EXPECT_EQ(summary.getUnassigned(1).getPeptideStr(), "LONELYK");
    EXPECT_EQ(summary.getNumberOfUnassigned(), 1);
}

TEST(DatabasePeptideSummary, ACacheWhoseCountsDoNotFitItsRowsIsGivenUpForTheSummaryItself) {
    const Written written(plainSearch());
    // Subsets become hits of their own, with the family of the first.
    const SummaryOptions options{.flags = ZVRES_CLUSTER_PROTEINS | ZVRES_SUBSETS_DIFF_PROT,
                                 .flags2 = ZVPEPSUM_USE_CACHE,
                                 .maxHits = 2};
    // A damaged set is given up and the summary made as if there were no cache, so making and
    // asking it takes about as long as uncached; a believed count of billions takes minutes. The
    // bound is relative, so that a slow or busy machine does not fail the test.
    constexpr int kTimesUncachedAtMost = 10;
    const auto startedUncached = std::chrono::steady_clock::now();
    const Answers expected = [&] {
        zv_vorlexresfile_vxq file = written.open();
        SummaryOptions uncached = options;
        uncached.flags2 = 0;
        zv_peptidesummary summary(file, uncached.params());
        Answers answers = askEverything(summary);
        // The warnings are compared below.
        answers.erase("file: errors");
        return answers;
    }();
    const auto uncachedTime = std::chrono::steady_clock::now() - startedUncached;
    {
        zv_vorlexresfile_vxq file = written.open();
        zv_peptidesummary summary(file, options.params());
        ASSERT_GT(summary.getNumberOfHits(), 1) << "the search has too few hits for the test";
        ASSERT_GT(summary.getNumberOfFamilyMembers(), summary.getNumberOfHits());
        ASSERT_GT(summary.getNumberOfUnassigned(), 0);
    }
    std::string name;
    {
        zv_vorlexresfile_vxq file = written.open();
        unsigned int status = 0;
        zv_peptidesummary::willCreateCache(file, options.params(), zv_vorlexoptions(), name,
                                           status);
        ASSERT_NE(status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID, 0u) << "no cache was written";
    }
    const std::string sound = readFile(name);

    const auto damageWarnings = [](const zv_vorlexresfile_vxq& file) {
        std::vector<std::string> found;
        for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
            if (file.getErrorNumber(entry) == zv_errs::ERR_INVALID_CDB_FILE)
                found.push_back(file.getErrorString(entry));
        return found;
    };
    const struct {
        const char* damage;
        const char* sql;
        const char* named;
    } kDamages[] = {
        {"", "", ""},
        {"far too many hits", "UPDATE cached_stats__general_stats SET num_hits = 2000000000",
         "num_hits"},
        {"too few hits", "UPDATE cached_stats__general_stats SET num_hits = 1", "num_hits"},
        {"a negative count of hits", "UPDATE cached_stats__general_stats SET num_hits = -3",
         "num_hits"},
        {"a count of hits beyond 32 bits",
         "UPDATE cached_stats__general_stats SET num_hits = num_hits + 4294967296", "num_hits"},
        {"far too many family members",
         "UPDATE cached_stats__general_stats SET num_family_members = 2000000000",
         "num_family_members"},
        {"no family members", "UPDATE cached_stats__general_stats SET num_family_members = 0",
         "num_family_members"},
        {"too few unassigned matches",
         "UPDATE cached_stats__general_stats SET unassigned_count = 0", "unassigned_count"},
        {"no statistics", "DELETE FROM cached_stats__general_stats", "no statistics"},
    };
    for (const auto& [damage, sql, named] : kDamages) {
        SCOPED_TRACE(*damage ? damage : "undamaged");
        writeFile(name, sound);
        if (*sql)
            runSql(name, sql);
        const std::string damaged = readFile(name);
        zv_vorlexresfile_vxq file = written.open();
        const auto started = std::chrono::steady_clock::now();
        {
            zv_peptidesummary summary(file, options.params());
            Answers answers = askEverything(summary);
            answers.erase("file: errors");
            EXPECT_EQ(differences(expected, answers), "");
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_LT(elapsed, kTimesUncachedAtMost * uncachedTime)
            << std::chrono::duration<double>(elapsed).count() << " s, against "
            << std::chrono::duration<double>(uncachedTime).count() << " s uncached";
        if (*named) {
            EXPECT_THAT(damageWarnings(file), ElementsAre(testing::HasSubstr(named)));
            // Written anew in its place, and read by the next summary.
            zv_vorlexresfile_vxq next = written.open();
            zv_peptidesummary summary(next, options.params());
            Answers answers = askEverything(summary);
            answers.erase("file: errors");
            EXPECT_EQ(differences(expected, answers), "");
            EXPECT_EQ(next.getNumberOfErrors(), 0);
            std::string sameName;
            unsigned int status = 0;
            zv_peptidesummary::willCreateCache(next, options.params(), zv_vorlexoptions(), sameName,
                                               status);
            EXPECT_NE(status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID, 0u);
        } else {
            EXPECT_THAT(damageWarnings(file), IsEmpty());
            // Neither rebuilt nor given a second set.
            EXPECT_TRUE(readFile(name) == damaged);
        }
    }
}

TEST(DatabasePeptideSummary, SaysWhetherItsCacheWouldBeCreated) {
    const Written written(smallSearch());
    zv_vorlexresfile_vxq file = written.open();
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE};
    std::string name = "unchanged";
    unsigned int status = 0x2;
    zv_vorlexresults_params proteins = options.params();
    proteins.setUsePeptideSummary(false);
    EXPECT_FALSE(
        zv_peptidesummary::willCreateCache(file, proteins, zv_vorlexoptions(), name, status));
    EXPECT_EQ(std::tuple(name, status), std::tuple("", 0x4002u));

    status = 0;
    EXPECT_TRUE(zv_peptidesummary::willCreateCache(file, options.params(), zv_vorlexoptions(), name,
                                                   status));
    EXPECT_EQ(status, 0x1100u);
    EXPECT_TRUE(name.ends_with(".sdb")) << name;
    EXPECT_TRUE(zv_peptidesummary::willCreateCache(file, options.params()));
    EXPECT_FALSE(zv_peptidesummary::willCreateCache(file, SummaryOptions{}.params()));

    { zv_peptidesummary summary(file, options.params()); }
    status = 0;
    EXPECT_FALSE(zv_peptidesummary::willCreateCache(file, options.params(), zv_vorlexoptions(),
                                                    name, status));
    EXPECT_EQ(status, 0x800u);
    EXPECT_FALSE(zv_peptidesummary::willCreateCache(file, options.params()));
}

TEST(DatabasePeptideSummary, ACacheThatAnotherProcessWritesIsBeingCreated) {
    const Written written(smallSearch());
    zv_vorlexresfile_vxq file = written.open();
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE};
    std::string name;
    unsigned int status = 0;
    zv_peptidesummary::willCreateCache(file, options.params(), zv_vorlexoptions(), name, status);
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(name.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; CREATE TABLE unfinished(a);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    status = 0;
    auto probe = std::async(std::launch::async, [&] {
        std::string again;
        return zv_peptidesummary::willCreateCache(file, options.params(), zv_vorlexoptions(), again,
                                                  status);
    });
    // The probe does not wait for the lock.
    ASSERT_EQ(probe.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(probe.get());
    EXPECT_EQ(status, 0x200u);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST(DatabasePeptideSummary, AFindFromOutsideTheHitsEnds) {
    const Written written(smallSearch());
    zv_vorlexresfile_vxq file = written.open();
    zv_peptidesummary summary(file, SummaryOptions{}.params());
    ASSERT_GT(summary.getNumberOfHits(), 0);
    for (const int start : {50, -3, 0}) {
        auto find = std::async(std::launch::async, [&] {
            std::vector<int> queries, ranks;
            return summary.findPeptides(
                start, "NOSUCHPEPTIDE", zv_vorlexresults::FT_PEPTIDE_STRING,
                zv_vorlexresults::FIND_COMPARE_FLAGS(zv_vorlexresults::FC_LOOP_INTO_UNASSIGNED |
                                                     zv_vorlexresults::FC_LOOP_FROM_UNASSIGNED),
                queries, ranks);
        });
        ASSERT_EQ(find.wait_for(std::chrono::seconds(20)), std::future_status::ready) << start;
        find.get();
    }
}

void findsFromBeyondTheHits(const zv_peptidesummary& summary, bool cached) {
    ASSERT_EQ(summary.getNumberOfHits(), 2);
    const struct {
        unsigned int flags;
        int found;
        std::vector<std::string> accessions;
    } cases[] = {
        {zv_vorlexresults::FC_STARTSTR | zv_vorlexresults::FC_REVERSE, 2, {"P2"}},
        {zv_vorlexresults::FC_STARTSTR | zv_vorlexresults::FC_REVERSE |
             zv_vorlexresults::FC_RESTRICT_TO_HIT,
         2,
         {"P2"}},
        // Upwards nothing lies beyond the last hit.
        {zv_vorlexresults::FC_STARTSTR, -1, {}},
    };
    for (const auto& each : cases) {
        std::vector<std::string> accessions;
        std::vector<int> dbs;
        EXPECT_EQ(summary.findProteinsByAccession(50, "P", -1,
                                                  zv_vorlexresults::FIND_COMPARE_FLAGS(each.flags),
                                                  accessions, dbs),
                  each.found)
            << each.flags << (cached ? " cached" : "");
        EXPECT_EQ(accessions, each.accessions) << each.flags << (cached ? " cached" : "");
    }
}

// Uncached, the find walks the hits itself; with a cache file it searches them all at once.
TEST(DatabasePeptideSummary, AProteinFindDownwardsFromBeyondTheHitsReachesTheLastHit) {
    // Two hits: P1 (score 60) first, P2 (55) second.
    const Search search{.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}}}}},
                                    {.matches = {{"SAMPLEK", 55, {{"P2"}}}}}}};
    const Written written(search);
    zv_vorlexresfile_vxq file = written.open();
    findsFromBeyondTheHits(zv_peptidesummary(file, SummaryOptions{}.params()), false);
    const zv_vorlexresults_params withCache = SummaryOptions{.flags2 = ZVPEPSUM_USE_CACHE}.params();
    { const zv_peptidesummary writing(file, withCache); }
    std::string name;
    unsigned int status = 0;
    zv_peptidesummary::willCreateCache(file, withCache, zv_vorlexoptions(), name, status);
    ASSERT_NE(status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID, 0u) << "no cache was written";
    const zv_peptidesummary reading(file, withCache);
    findsFromBeyondTheHits(reading, true);
}

// A protein find has no unassigned hit 0 to start from: below hit 1 it starts at hit 1, with or
// without a cache file to search.
TEST(DatabasePeptideSummary, AProteinFindFromHitZeroStartsAtTheFirstHit) {
    const Written written(Search{.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}}}}},
                                             {.matches = {{"SAMPLEK", 55, {{"P2"}}}}}}});
    zv_vorlexresfile_vxq file = written.open();
    for (const bool cached : {false, true}) {
        const zv_peptidesummary summary(
            file, SummaryOptions{.flags2 = cached ? ZVPEPSUM_USE_CACHE : ZVPEPSUM_NONE}.params());
        ASSERT_EQ(summary.getNumberOfHits(), 2);
        for (int hit = 1; hit <= 2; ++hit) {
            const std::string accession = summary.getHit(hit)->getAccession();
            for (const int start : {-1, 0, 1}) {
                std::vector<std::string> accessions;
                std::vector<int> databases;
                EXPECT_EQ(summary.findProteinsByAccession(start, accession, -1,
                                                          zv_vorlexresults::FC_COMPLETESTR,
                                                          accessions, databases),
                          hit)
                    << accession << " from " << start << (cached ? " cached" : "");
                EXPECT_THAT(accessions, ElementsAre(accession));
            }
        }
    }
}

// Each hit that the walk visits is searched from the caller's start hit, as the cache file's one
// search over all hits is: a protein find looks upwards from there, so the hits below the start,
// which the walk reaches after the unassigned matches, are not among its answers.
TEST(DatabasePeptideSummary, AProteinFindSearchesFromTheCallersStartHitAtEachHitOfItsWalk) {
    const Written written(Search{.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}}}}},
                                             {.matches = {{"SAMPLEK", 55, {{"P2"}}}}}}});
    zv_vorlexresfile_vxq file = written.open();
    const auto flags = zv_vorlexresults::FIND_COMPARE_FLAGS(
        zv_vorlexresults::FC_COMPLETESTR | zv_vorlexresults::FC_LOOP_INTO_UNASSIGNED);
    // Without a cache file, while writing one, and reading it.
    for (const auto& [flags2, way] :
         {std::pair(ZVPEPSUM_NONE, "uncached"), std::pair(ZVPEPSUM_USE_CACHE, "writing"),
          std::pair(ZVPEPSUM_USE_CACHE, "reading")}) {
        const zv_peptidesummary summary(file, SummaryOptions{.flags2 = flags2}.params());
        ASSERT_EQ(summary.getNumberOfHits(), 2);
        ASSERT_EQ(summary.getHit(1)->getAccession(), "P1");
        std::vector<std::string> accessions{"kept"};
        std::vector<int> databases{7};
        EXPECT_EQ(summary.findProteinsByAccession(2, "P1", -1, flags, accessions, databases), -1)
            << way;
        EXPECT_EQ(summary.findProteinsByAccession(2, "P2", -1, flags, accessions, databases), 2)
            << way;
        EXPECT_THAT(accessions, ElementsAre("kept", "P2"));
        EXPECT_THAT(databases, ElementsAre(7, 1));
    }
}

} // namespace
} // namespace kestrix_test

namespace kestrix_test {
namespace {

TEST(DatabasePeptideSummary, CountsMatchesWhileItsCacheIsWrittenAsTheTextTwinDoes) {
    const Search search{.queries = {{.matches = {{"PEPTIDEK", 60}}, .decoys = {{"KEDITPEP", 45}}},
                                    {.matches = {{"SAMPLEK", 35}}, .decoys = {{"KELPMAS", 50}}},
                                    {.matches = {{"LVNELTEK", 70}}, .decoys = {{"KETLENVL", 5}}}}};
    OpenSearch text(search);
    OpenDatabase database(search);
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE};
    zv_peptidesummary& expected = text.summary(options);
    zv_peptidesummary& counted = database.summary(options);
    for (const auto unit : {zv_vorlexresults::DS_COUNT_PSM, zv_vorlexresults::DS_COUNT_SEQUENCE}) {
        EXPECT_EQ(counted.getNumHitsAboveIdentity(20, unit),
                  expected.getNumHitsAboveIdentity(20, unit));
        EXPECT_EQ(counted.getNumDecoyHitsAboveIdentity(20, unit),
                  expected.getNumDecoyHitsAboveIdentity(20, unit));
    }
    // The identity threshold of these queries is 30.
    EXPECT_EQ(counted.getNumHitsAboveIdentity(20), 3);
    EXPECT_EQ(counted.getNumDecoyHitsAboveIdentity(20), 2);
}

} // namespace
} // namespace kestrix_test
