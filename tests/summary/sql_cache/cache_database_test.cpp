/*
 * Checks the life of the SQLite file that caches a peptide summary: how it is named, made, locked,
 * searched for a matching set of parameters, and reported when it is damaged or out of reach.
 * Constructing a zv_peptidesumsql looks for a complete set that fits; if there is none,
 * createDirectoryAndOpenCacheFile() and then prepareToCreate() add a new one, which stays invalid
 * until it is marked complete. The tests play the later steps by hand, changing the stored rows
 * through a second connection. That connection is refused while a writer object is alive, so
 * writers are destroyed first.
 */
#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"
#include "support/results_database_writer.hpp"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using zentavo::zv_errs;

// One query with one match, so a count of the peptides in the results database is 1.
const Search kSearch{.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}}}}};

// The parameters that the tests vary. The cache file's name depends on them, so a test that
// changes one has to pass the same settings to cachePath(), inspect(), markValid() and number(),
// or these look at another file.
struct Settings {
    double minProbability = 0.05;
    unsigned int flags = zv_vorlexresults::ZVRES_GROUP_PROTEINS;
    unsigned int flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE;
    double targetFdr = 0.01;
    double ignoreIonsScoreBelow = 0;
    int maxHits = 100;
    std::string unigene{};
};

// Gives each test its own folder with a results file and a cache directory below it, and the
// helpers to make, find and inspect the cache.
class SqlCacheDatabase : public testing::Test {
protected:
    void SetUp() override {
        writeResultsDatabase(resultsPath, kSearch);
        file = std::make_unique<zentavo::zv_vorlexresfile_vxq>(resultsPath.c_str(), 0, "", 0,
                                                               folder.path("cache").c_str());
        ASSERT_TRUE(file->isValid()) << file->getLastErrorString();
    }

    static zv_vorlexresults_params paramsOf(const Settings& settings) {
        zv_vorlexresults_params params(settings.flags);
        params.setFlags2(settings.flags2);
        params.setMinProbability(settings.minProbability);
        params.setTargetFDR(settings.targetFdr);
        params.setIgnoreIonsScoreBelow(settings.ignoreIonsScoreBelow);
        params.setMaxHitsToReport(settings.maxHits);
        params.setUnigeneIndexFile(settings.unigene.c_str());
        return params;
    }

    // Only constructs the object. With ZVPEPSUM_USE_CACHE it opens a complete set if the file has
    // one and otherwise makes nothing; without the flag the database is in memory.
    std::unique_ptr<zv_peptidesumsql> cache(const Settings& settings = {}) {
        return std::make_unique<zv_peptidesumsql>(
            *file, paramsOf(settings),
            (settings.flags2 & zv_peptidesummary::ZVPEPSUM_USE_CACHE) != 0,
            settings.minProbability);
    }

    /// A cache object that has made its file and added a set, as the engine has it do.
    std::unique_ptr<zv_peptidesumsql> prepared(const Settings& settings = {}) {
        // The file has to be open before a set can be added. A failure is noted with EXPECT
        // because ASSERT needs a function that returns nothing.
        auto made = cache(settings);
        made->createDirectoryAndOpenCacheFile();
        EXPECT_TRUE(made->prepareToCreate()) << file->getLastErrorString();
        return made;
    }

    // Works out the name without making the file, so tests can ask whether it exists.
    std::string cachePath(const Settings& settings = {}) {
        return zv_peptidesumsql::buildCacheFileName(*file, paramsOf(settings),
                                                    settings.minProbability);
    }

    /// A connection of its own to the cache file, as another program would have.
    std::unique_ptr<zv_sqlpp11_connection> inspect(const Settings& settings = {}) {
        // Errors go to inspectErrors, which keeps the results file's error list to what the cache
        // itself reports.
        return std::make_unique<zv_sqlpp11_connection>(
            SqliteConnectionConfig{.path = cachePath(settings), .flags = 6}, &inspectErrors, 0);
    }

    // Stands in for the end of a finished write: a new set is stored with valid_data 0, and a
    // lookup accepts it only with 1. The writer of the set must be gone by then, or its lock makes
    // the update fail.
    void markValid(int paramsId, const Settings& settings = {}) {
        ASSERT_TRUE(inspect(settings)->execute(
            "UPDATE cached_protein_inference__pepsum_params SET valid_data=1 WHERE params_id=" +
            std::to_string(paramsId)));
    }

    std::int64_t number(const std::string& sql, const Settings& settings = {}) {
        return inspect(settings)->selectInteger(sql, {}, -99);
    }

    // Declared first because resultsPath is built from it, and so destroyed last, after the
    // objects that use files in it.
    TemporaryDirectory folder;
    const std::string resultsPath = folder.path("F1.vxq");
    std::unique_ptr<zentavo::zv_vorlexresfile_vxq> file;
    zv_errs inspectErrors;
};

TEST_F(SqlCacheDatabase, WithoutACacheFileTheDatabaseIsInMemory) {
    auto memory = cache({.flags2 = 0});
    EXPECT_EQ(memory->cacheFileName(), ":memory:");
    EXPECT_TRUE(memory->isMemoryDatabase());
    ASSERT_NE(memory->connection(), nullptr);
    EXPECT_TRUE(memory->connection()->ok());
    EXPECT_FALSE(memory->isOpenForReading());
    EXPECT_EQ(memory->paramsId(), -1);
    // Has no effect on a database in memory: not even the cache directory appears, and there is no
    // set to prepare.
    memory->createDirectoryAndOpenCacheFile();
    EXPECT_FALSE(std::filesystem::exists(file->getCacheDirectory(true)));
    EXPECT_FALSE(memory->prepareToCreate());
    EXPECT_FALSE(memory->isBeingCreated());
}

TEST_F(SqlCacheDatabase, TheFileIsNamedAfterTheResultsAndParametersAndMadeWhenAsked) {
    const std::string path = cachePath();
    EXPECT_THAT(path, StartsWith(file->getCacheDirectory(true) + "/F1.vxq"));
    EXPECT_THAT(path, EndsWith(".sdb"));
    EXPECT_NE(path, cachePath({.minProbability = 0.01}));

    auto first = cache();
    // Looking for a set does not make the file, and with no file there is no connection either.
    EXPECT_EQ(first->connection(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    first->createDirectoryAndOpenCacheFile();
    EXPECT_TRUE(std::filesystem::exists(path));
    // An open file is not yet being written; that begins when prepareToCreate() adds the first
    // set, with number 0.
    EXPECT_FALSE(first->isBeingCreated());
    ASSERT_TRUE(first->prepareToCreate());
    EXPECT_TRUE(first->isBeingCreated());
    EXPECT_EQ(first->paramsId(), 0);
    // Ends the writer and with it the lock that would refuse the queries below.
    first.reset();

    EXPECT_EQ(number("SELECT COUNT(1) FROM sqlite_master WHERE type='table'"), 37);
    // The first set was never completed, so the second object does not read it and adds set 1
    // beside it.
    EXPECT_EQ(number("SELECT valid_data FROM cached_protein_inference__pepsum_params"), 0);
    auto second = prepared();
    EXPECT_FALSE(second->isOpenForReading());
    EXPECT_EQ(second->paramsId(), 1);
    EXPECT_TRUE(file->isValid());
}

TEST_F(SqlCacheDatabase, ASetIsStoredWithTheSettingsThatSeparateSummaries) {
    const Settings settings{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE |
                                      zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE |
                                      zv_peptidesummary::ZVPEPSUM_DEFERRED_CREATE,
                            .unigene = "ug.idx"};
    // The returned object dies at the end of this statement, which frees the file for the
    // inspection.
    prepared(settings);
    const auto connection = inspect(settings);
    const auto row = connection->run(
        "SELECT flags2, resfiles, unigene_idx_file, percolator_params_id, percolator_features, "
        "min_probability, max_hits_to_report, valid_data FROM "
        "cached_protein_inference__pepsum_params");
    ASSERT_TRUE(row) << inspectErrors.getLastErrorString();
    // ZVPEPSUM_DISCARD_RELOADABLE and ZVPEPSUM_DEFERRED_CREATE are left out of the stored flags,
    // so summaries that differ in them alone can share a set.
    EXPECT_EQ(row.integer(0), zv_peptidesummary::ZVPEPSUM_USE_CACHE);
    // File names are stored without their folder, each followed by a comma.
    EXPECT_EQ(row.text(1), "F1.vxq,");
    // The index file is stored as a number, not by its name, and -1 below means that there are no
    // Percolator rows.
    EXPECT_EQ(row.integer(2), 1);
    EXPECT_EQ(row.integer(3), -1);
    EXPECT_EQ(row.text(4), "");
    EXPECT_DOUBLE_EQ(row.real(5), 0.05);
    EXPECT_EQ(row.integer(6), 100);
    EXPECT_EQ(row.integer(7), 0);
}

TEST_F(SqlCacheDatabase, ACompleteSetIsFoundByCloseEnoughSettings) {
    const Settings stored{.ignoreIonsScoreBelow = 0.1, .unigene = "a.idx"};
    // This set 0 stays invalid, so a lookup can find nothing but the copy made as set 1.
    prepared(stored);
    // Each case is a second, complete set that differs from this summary's settings so.
    const struct {
        // An SQL assignment applied to set 1. The three thresholds may be a little off: 0.0491
        // against 0.05 differs by 0.0009 and is found, 0.052 differs by 0.002 and is not. The
        // other settings have to be equal, and a threshold stored as NaN or NULL fits nothing.
        std::string change;
        bool found;
    } cases[] = {
        {"valid_data=1", true},
        {"min_probability=0.0505", true},
        {"min_probability=0.052", false},
        {"min_probability=0.0491", true},
        {"min_probability='NaN'", false},
        {"min_probability=NULL", false},
        {"target_fdr=0.0105", true},
        {"target_fdr=0.012", false},
        {"ignore_ions_score_below=0.1009", true},
        {"ignore_ions_score_below=0.102", false},
        {"flags2=flags2|1", false},
        {"flags=flags|128", false},
        {"resfiles='F1.vxq,F2.vxq,'", false},
        {"unigene_idx_file=0", false},
        {"max_hits_to_report=50", false},
        {"single_hit='P1'", false},
        {"valid_data=0", false},
    };
    for (const auto& c : cases) {
        {
            const auto connection = inspect(stored);
            // Set 1 is copied afresh from set 0 for each case, so no change carries over to the
            // next. The copy gets 1 as its last value, valid_data, and the change comes after it,
            // so that the case of valid_data=0 can undo that.
            ASSERT_TRUE(connection->execute(
                "DELETE FROM cached_protein_inference__pepsum_params WHERE params_id=1;"
                "INSERT INTO cached_protein_inference__pepsum_params SELECT 1, "
                "percolator_params_id, flags, flags2, resfiles, max_hits_to_report, "
                "min_pep_len_in_pep_summary, unigene_idx_file, single_hit, percolator_features, "
                "min_probability, target_fdr, fdr_type, ignore_ions_score_below, "
                "min_num_sig_unique_seq, 1 FROM cached_protein_inference__pepsum_params WHERE "
                "params_id=0;"
                "UPDATE cached_protein_inference__pepsum_params SET " +
                c.change + " WHERE params_id=1"))
                << inspectErrors.getLastErrorString();
        }
        const auto looked = cache(stored);
        EXPECT_EQ(looked->isOpenForReading(), c.found) << c.change;
        // The number is that of the set found, or -1 if there is none.
        EXPECT_EQ(looked->paramsId(), c.found ? 1 : -1) << c.change;
    }
    EXPECT_TRUE(file->isValid());
}

TEST_F(SqlCacheDatabase, ASetOfNonFiniteSettingsIsStoredAsTextAndNeverFound) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                 {kInfinity, "Inf"},
                 {-kInfinity, "-Inf"}};
    for (const auto& c : cases) {
        const Settings odd{.ignoreIonsScoreBelow = c.value};
        prepared(odd);
        // Marked valid so that the failed lookup below is due to the value and not to an
        // unfinished set.
        markValid(0, odd);
        {
            const auto connection = inspect(odd);
            const auto row = connection->run("SELECT typeof(ignore_ions_score_below), "
                                             "ignore_ions_score_below FROM "
                                             "cached_protein_inference__pepsum_params");
            ASSERT_TRUE(row);
            // SQLite stores a NaN bound as a number as NULL; as text the value can still be told
            // apart, and real() turns it back.
            EXPECT_EQ(row.text(0), "text");
            EXPECT_EQ(row.text(1), c.text);
            const double read = row.real(1);
            // NaN is unequal to itself, so it needs isnan() where the infinities can be compared.
            EXPECT_TRUE(std::isnan(c.value) ? std::isnan(read) : read == c.value) << c.text;
        }
        EXPECT_FALSE(cache(odd)->isOpenForReading()) << c.text;
        // The unfound set 0 is still there and the new one follows it. That it is 1 in each round
        // also shows that the three values have separate files, or the numbers would go on rising.
        EXPECT_EQ(prepared(odd)->paramsId(), 1) << c.text;
    }
}

TEST_F(SqlCacheDatabase, PercolatorRowsAreSharedOnlyWithACompleteSet) {
    const Settings percolator{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE |
                                        zv_peptidesummary::ZVPEPSUM_PERCOLATOR};
    // An interrupted write: its set never became valid, and it wrote no Percolator scores.
    EXPECT_EQ(prepared(percolator)->percolatorParamsId(), 0);
    {
        const auto retry = prepared(percolator);
        EXPECT_EQ(retry->paramsId(), 1);
        // Set 0 is incomplete, so its Percolator rows are not shared and the retry gets a number
        // of its own.
        EXPECT_EQ(retry->percolatorParamsId(), 1);
    }
    markValid(1, percolator);
    // A complete set of other thresholds, the same files and features, lends its rows.
    {
        const auto connection = inspect(percolator);
        // With another limit on hits set 1 no longer fits these settings. Otherwise the next
        // object would open it for reading instead of adding a set.
        ASSERT_TRUE(connection->execute("UPDATE cached_protein_inference__pepsum_params SET "
                                        "max_hits_to_report=7 WHERE params_id=1"));
    }
    const auto third = prepared(percolator);
    EXPECT_EQ(third->paramsId(), 2);
    // Set 2 is new but points to the Percolator rows of set 1, now that this is complete.
    EXPECT_EQ(third->percolatorParamsId(), 1);
}

TEST_F(SqlCacheDatabase, AFoundSetAttachesTheResultsReadOnly) {
    prepared();
    markValid(0);
    auto reading = cache();
    ASSERT_TRUE(reading->isOpenForReading());
    auto& connection = *reading->connection();
    // The results database is attached as part of opening the set, before anything asks for its
    // schema.
    EXPECT_EQ(connection.selectInteger("SELECT COUNT(1) FROM pragma_database_list WHERE "
                                       "name='vxq_db_0'",
                                       {}, -1),
              1);
    // A set that was found is read, not made again, and the refusal leaves no error on the
    // connection.
    EXPECT_FALSE(reading->prepareToCreate());
    EXPECT_TRUE(connection.ok());
}

TEST_F(SqlCacheDatabase, NamesWithQuotesAreStoredAndFoundAsTheyAre) {
    const std::string path = folder.path("O'Neil's #1?.vxq");
    writeResultsDatabase(path, kSearch);
    // Replaces the file from SetUp(), so that the helpers below work with the quoted name.
    file = std::make_unique<zentavo::zv_vorlexresfile_vxq>(path.c_str(), 0, "", 0,
                                                           folder.path("cache").c_str());
    prepared();
    {
        const auto connection = inspect();
        // Two quotes in an SQL string stand for one, so this compares with the plain name O'Neil's
        // #1?.vxq.
        EXPECT_EQ(connection->selectInteger("SELECT COUNT(1) FROM "
                                            "cached_protein_inference__pepsum_params WHERE "
                                            "resfiles='O''Neil''s #1?.vxq,'",
                                            {}, -1),
                  1);
    }
    markValid(0);
    auto reading = cache();
    ASSERT_TRUE(reading->isOpenForReading()) << file->getLastErrorString();
    // A count of 1 shows that the attached database is the right one, and that its name survived
    // the attaching.
    EXPECT_EQ(
        reading->connection()->selectInteger("SELECT COUNT(1) FROM vxq_db_0.psm__peptides", {}, -1),
        1);
}

TEST_F(SqlCacheDatabase, AResultsDatabaseThatHasGoneIsNotMadeAgain) {
    prepared();
    markValid(0);
    // The cache still holds a complete set, but it is of no use without the results database, so
    // the lookup has to fail and must not leave an empty database in its place.
    std::filesystem::remove(resultsPath);
    auto reading = cache();
    EXPECT_FALSE(reading->isOpenForReading());
    EXPECT_FALSE(std::filesystem::exists(resultsPath));
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_MISSING_CDB_FILE);
}

TEST_F(SqlCacheDatabase, ADamagedFileIsReportedAndMadeAnew) {
    std::filesystem::create_directories(file->getCacheDirectory(true));
    const std::string damage = "not a database at all, but long enough to be taken for one....";
    // The name is made relative because write() is given paths within the folder.
    folder.write(std::filesystem::relative(cachePath(), folder.path()).string(), damage);
    auto damaged = cache();
    damaged->createDirectoryAndOpenCacheFile();
    EXPECT_FALSE(damaged->isOpenForReading());
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_MISSING_CDB_FILE);
    EXPECT_TRUE(file->isValid());
    // The damage was noted without making the results file invalid, so the cache can still be
    // written.
    EXPECT_TRUE(damaged->isPossibleToCreate() && damaged->prepareToCreate());
    EXPECT_TRUE(damaged->isBeingCreated());
    EXPECT_EQ(damaged->paramsId(), 0);
    damaged.reset();
    // One row, numbered 0 above, shows that the file was started again.
    EXPECT_EQ(number("SELECT COUNT(1) FROM cached_protein_inference__pepsum_params"), 1);
}

TEST_F(SqlCacheDatabase, AFileThatAnotherWriterHoldsIsReportedAndNotWaitedFor) {
    // Kept alive through the test, since the lock lasts as long as the writer does.
    const auto writer = prepared();
    auto other = cache();
    other->createDirectoryAndOpenCacheFile();
    EXPECT_FALSE(other->isOpenForReading());
    EXPECT_FALSE(other->prepareToCreate());
    EXPECT_THAT(file->getLastErrorString(), HasSubstr("locked"));
    EXPECT_TRUE(file->isValid());
    // The failed attempt must not disturb the one that is writing.
    EXPECT_TRUE(writer->connection()->ok());
}

TEST_F(SqlCacheDatabase, AFileThatCannotBeWrittenIsReported) {
    auto full = cache();
    {
        // The block ends the shortage of space before the results are checked.
        const FullDisk disk(4096);
        full->createDirectoryAndOpenCacheFile();
        EXPECT_FALSE(full->prepareToCreate());
    }
    EXPECT_FALSE(full->isBeingCreated());
    EXPECT_FALSE(full->isOpenForReading());
    EXPECT_EQ(file->getLastError(), zv_errs::ERR_FAIL_MK_CDB_FILE);
    // The summary can go on without a cache, so a full disk does not make the results file
    // invalid.
    EXPECT_TRUE(file->isValid());
}

/// The texts of the results file's errors and warnings.
std::vector<std::string> errorTexts(const zentavo::zv_vorlexresfile_vxq& results) {
    std::vector<std::string> texts;
    // Entries are numbered from 1 up to and including the count.
    for (int entry = 1; entry <= results.getNumberOfErrors(); ++entry)
        texts.push_back(results.getErrorString(entry));
    return texts;
}

// The folder is named with the system's reason, and the file that it would hold then fails to be
// made: the summary is searched without it.
TEST_F(SqlCacheDatabase, ACacheFolderThatCannotBeMadeIsFatal) {
    // A file stands where the folder should be.
    folder.write("cache", "x");
    auto blocked = cache();
    blocked->createDirectoryAndOpenCacheFile();
    EXPECT_FALSE(file->isValid());
    EXPECT_FALSE(blocked->prepareToCreate());
    // ENOTDIR, because the cache directory lies below "cache", which is a plain file here. The
    // order matters: the folder fails first and the file after it.
    EXPECT_THAT(errorTexts(*file),
                ElementsAre("Failed to create a cache directory " + file->getCacheDirectory(true) +
                                ". Error " + std::to_string(ENOTDIR),
                            StartsWith("Failed to create cache file Sqlite3 error: ")));
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
}

// Both codes give SQLite's words as their argument.
TEST_F(SqlCacheDatabase, AFileThatCannotBeOpenedIsReportedInSqlitesWords) {
    namespace fs = std::filesystem;
    // A folder in the way is reported as a cache that cannot be opened. The link counts as a file
    // still to be made, which fails because the folder "nowhere" does not exist.
    const struct {
        const char* inTheWay;
        bool isFolder;
        std::string start;
        std::string end;
    } cases[] = {
        {"a folder", true, "Cache file Sqlite3 error: Can't open database",
         " is missing or cannot be opened"},
        {"a link that leads nowhere", false,
         "Failed to create cache file Sqlite3 error: Can't open database", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inTheWay);
        // Clears what the case before put in the way.
        fs::remove_all(folder.path("cache"));
        fs::create_directories(file->getCacheDirectory(true));
        if (c.isFolder)
            fs::create_directory(cachePath());
        else
            fs::create_symlink(folder.path("nowhere/F1.sdb"), cachePath());
        // A new results file starts with an empty error list, so that exactly one entry can be
        // expected.
        file = std::make_unique<zentavo::zv_vorlexresfile_vxq>(resultsPath.c_str(), 0, "", 0,
                                                               folder.path("cache").c_str());
        auto blocked = cache();
        blocked->createDirectoryAndOpenCacheFile();
        EXPECT_FALSE(blocked->prepareToCreate());
        EXPECT_THAT(errorTexts(*file),
                    ElementsAre(testing::AllOf(StartsWith(c.start), EndsWith(c.end))));
    }
}

// A results file that is not there, or whose cache-directory setting makes a name too long, has
// no cache directory, and a name without one would stand in the root directory.
TEST_F(SqlCacheDatabase, AResultsFileWithoutACacheDirectoryGivesTheCacheNoFile) {
    // The first results file does not exist; the second exists, but its directory name of 300
    // characters is over the 255 that common file systems allow.
    const struct {
        std::string path;
        std::string setting;
    } cases[] = {
        {folder.path("F2.vxq"), folder.path("cache")},
        {resultsPath, folder.path(std::string(300, 'c'))},
    };
    for (const auto& c : cases) {
        file = std::make_unique<zentavo::zv_vorlexresfile_vxq>(c.path.c_str(), 0, "", 0,
                                                               c.setting.c_str());
        ASSERT_EQ(file->getCacheDirectory(true), "");
        auto homeless = cache();
        homeless->createDirectoryAndOpenCacheFile();
        const bool prepared = homeless->prepareToCreate();
        const bool made = std::filesystem::exists(cachePath());
        // Both answers are taken and a stray file is removed before the checks, so that a failing
        // run leaves nothing outside the temporary folder.
        if (made)
            std::filesystem::remove(cachePath());
        EXPECT_FALSE(prepared);
        EXPECT_FALSE(made) << cachePath();
        // Without a directory the object falls back to a database in memory.
        EXPECT_TRUE(homeless->isMemoryDatabase());
        // The folder that could not be made is the one the results file gives: none.
        EXPECT_EQ(errorTexts(*file).back(), "Failed to create a cache directory . Error 2");
    }
}

TEST_F(SqlCacheDatabase, WritabilityIsTestedWithoutTouchingTheFile) {
    auto probe = cache();
    EXPECT_TRUE(probe->isPossibleToCreate());
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
    const auto writer = prepared();
    // Where SQLite locks with POSIX locks, a process loses its locks on a file as soon as it
    // closes any descriptor of it. A test that opened and closed the file here would therefore
    // free the writer's lock.
    EXPECT_TRUE(probe->isPossibleToCreate());
    // The writer's lock survives the test: another connection is still shut out.
    EXPECT_FALSE(
        inspect()->execute("SELECT COUNT(1) FROM cached_protein_inference__pepsum_params"));
}

TEST_F(SqlCacheDatabase, AKilledWriteLeavesNoSetThatReadsAsValid) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test program. SIGKILL also runs no destructors, so the
    // writer gets no chance to finish or clean up, and the shared folder is not removed under the
    // parent.
    if (child == 0) {
        auto dying = prepared();
        dying->connection()->execute("INSERT INTO cached_data__query_list VALUES (0, 1, '1,2,')");
        std::raise(SIGKILL);
    }
    int status = 0;
    // Waiting makes sure that the child and its locks are gone before the file is read, and the
    // status shows that it died by the signal and did not exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(number("SELECT COUNT(1) FROM cached_protein_inference__pepsum_params WHERE "
                     "valid_data=1"),
              0);
    auto next = cache();
    EXPECT_FALSE(next->isOpenForReading());
    next->createDirectoryAndOpenCacheFile();
    ASSERT_TRUE(next->prepareToCreate());
    // The killed writer's set 0 is still in the file as an invalid row, so the next one is 1.
    EXPECT_EQ(next->paramsId(), 1);
}

TEST_F(SqlCacheDatabase, AWrittenCacheLeavesNoJournalForItsReadersToCheck) {
    {
        // The block destroys the summary and its results file, which closes the database before
        // the folder is listed.
        zentavo::zv_vorlexresfile_vxq cached(resultsPath.c_str(), 0, "",
                                             zentavo::zv_vorlexresfilebase::RESFILE_USE_CACHE,
                                             folder.path("cache").c_str());
        // Here the summary itself writes the cache from start to end, instead of the single steps
        // used in the other tests.
        const zv_peptidesummary summary(cached, paramsOf({}));
        ASSERT_TRUE(cached.isValid()) << cached.getLastErrorString();
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("cache")))
        if (entry.is_regular_file())
            written.push_back(entry.path().filename().string());
    // SQLite keeps a journal as a second file beside the database, so a single file means that
    // none was left.
    ASSERT_EQ(written.size(), 1U) << testing::PrintToString(written);
    EXPECT_THAT(written[0], EndsWith(".sdb"));
}

} // namespace
} // namespace kestrix_test
