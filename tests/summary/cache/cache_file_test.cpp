// When a summary cache is used, made anew or given up.

#include "answers.hpp"
#include "kestrix/logging/loggers.hpp"
#include "kestrix/server_config/options.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "platform/file.hpp"
#include "platform/little_endian.hpp"
#include "searches.hpp"
#include "storage/cdb_format.hpp"
#include "storage/cdb_writer.hpp"
#include "support/captured_log.hpp"
#include "support/full_disk.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace kestrix_test {
namespace {

namespace fs = std::filesystem;
using namespace zentavo;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using enum zv_vorlexresults::FLAGS;
using enum zv_peptidesummary::ZVPEPSUM;

// The options of most tests here, and the default of the fixture's helpers. Tests that need more
// flags build their own options, and each set may lead to a cache of another name.
const SummaryOptions kCached{.flags2 = ZVPEPSUM_USE_CACHE};

/// What the summary says, apart from the warnings of its results file.
Answers answersOf(zv_peptidesummary& summary) {
    Answers answers = askEverything(summary);
    // Tests that damage or block a cache expect an error in the results file together with right
    // answers. With the errors left in, the comparison would fail on them, so they are checked
    // apart through search.errors().
    answers.erase("file: errors");
    return answers;
}

void touch(const std::string& path) {
    // The new date counts from the file's own date, not from the clock. It therefore differs even
    // where the file was written a moment ago and dates are coarse.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::minutes(5));
}

/// Runs `work` in a new process, whose exit status tells whether it returned true.
pid_t startProcess(const std::function<bool()>& work) {
    const pid_t process = fork();
    // The child leaves by _exit, which runs no destructors and no exit handlers. It would
    // otherwise delete the temporary files that the parent still uses and print the output buffers
    // it copied. An EXPECT that fails in the child is not counted by the parent, so `work` must
    // tell its result by what it returns.
    if (process == 0)
        _exit(work() ? 0 : 1);
    return process;
}

int statusOf(pid_t process) {
    // The status is the raw one of waitpid, not an exit code: 0 means that the process ended by
    // itself and its work returned true, while a death by signal has to be read with WIFSIGNALED
    // and WTERMSIG. It stays -1 if the wait fails.
    int status = -1;
    waitpid(process, &status, 0);
    return status;
}

// Each test gets a search of its own, so that it starts without a cache, and compares a cached
// summary with one made without any. The helpers that judge a cache reopen the results file first,
// so take care with references to an earlier summary or file after calling them.
class SummaryCacheFile : public testing::Test {
protected:
    std::string cacheName(const SummaryOptions& options = kCached) {
        // Works out the name from the open results file and the parameters alone. No summary has
        // to exist, nor the cache itself.
        return zv_peptidesummary::getCacheFilename(search.file(), options.params());
    }

    bool hasValidCache(const SummaryOptions& options = kCached) {
        // True if a summary with these options would find a cache it can use. The results file is
        // reopened first, so the answer is that of a new start and not of a summary already in
        // memory.
        return !zv_peptidesummary::willCreateCache(search.reopen(), options.params());
    }

    unsigned int cacheStatus() {
        std::string name;
        unsigned int status = 0;
        // This overload also gives the reasons, as bits in `status`: an absent file that could be
        // made has two of them set, a usable one just PEPSUMMARY_CACHE_VALID. The name it hands
        // back is not needed here.
        zv_peptidesummary::willCreateCache(search.reopen(), kCached.params(), zv_vorlexoptions(),
                                           name, status);
        return status;
    }

    /// As a later program would.
    void expectRightAnswers() {
        search.reopen();
        // The summary is asked for with the cache switched on, so this call may also make or renew
        // the cache. Several tests count on that and look for a valid cache right afterwards.
        EXPECT_EQ(differences(expected(), answersOf(search.summary(kCached))), "");
    }

    static const Answers& expected() {
        // Worked out once per process, from a search of its own and without a cache, so that no
        // test's damage can reach the standard it is measured by.
        static const Answers answers = answersOf(OpenSearch(decoySearch()).summary());
        return answers;
    }

    OpenSearch search{decoySearch()};
};

TEST_F(SummaryCacheFile, IsNamedAfterTheParametersThatChangeTheSummary) {
    // These flags steer how a summary is made or its cache is judged, not what it says. The second
    // case adds them all and must still give the digest of the first.
    constexpr unsigned int kWithoutEffect =
        ZVPEPSUM_DISCARD_RELOADABLE | ZVPEPSUM_DEFERRED_CREATE | ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE;
    // The digests were worked out with another program.
    const struct {
        SummaryOptions options;
        const char* digest;
    } cases[] = {
        {kCached, "uy7sxibfb4d34l6vvuxu3spu5u"},
        {{.flags2 = ZVPEPSUM_USE_CACHE | kWithoutEffect, .minProbability = 0},
         "uy7sxibfb4d34l6vvuxu3spu5u"},
        {{.flags2 = ZVPEPSUM_USE_CACHE, .targetFdr = 0.01}, "cu6p7ob5ksqxovu2ecjfzsle2u"},
        {{ZVRES_GROUP_PROTEINS | ZVRES_CLUSTER_PROTEINS | ZVRES_INTEGRATED_ERR_TOL,
          ZVPEPSUM_USE_CACHE | ZVPEPSUM_USE_HOMOLOGY_THRESH, 0.01, 7, 13, 5, 0, "P9", "Hs.data"},
         "cqy5k3ayyjgbek5cxa5caehsfe"},
    };
    const std::string index = search.file().getCacheFileName();
    // The results file's own cache name, less its last three characters, is the stem; the digest
    // and the ending are joined to it. Only names are compared, so no summary is made.
    for (const auto& [options, digest] : cases)
        EXPECT_EQ(cacheName(options), index.substr(0, index.size() - 3) + digest + ".cdb");
}

TEST_F(SummaryCacheFile, IsMadeOnlyWhenAskedFor) {
    // A summary without the flag must leave no file behind, which the two bits of the next check
    // show: nothing is there, and it could be made.
    search.summary();
    EXPECT_EQ(cacheStatus(), zv_peptidesummary::PEPSUMMARY_CACHE_FILE_NOT_PRESENT |
                                 zv_peptidesummary::PEPSUMMARY_CACHE_CAN_CREATE);
    EXPECT_EQ(search.summary(kCached).getCacheFileName(), cacheName());
    EXPECT_THAT(search.errors(), IsEmpty());
    EXPECT_EQ(cacheStatus(), zv_peptidesummary::PEPSUMMARY_CACHE_VALID);
}

TEST_F(SummaryCacheFile, IsNotSharedByLevelsThatShareItsName) {
    // A minProbability of 0 gives the same file name as leaving it out, but not the same summary.
    // The level must therefore be checked against the file's contents: the cache made here is
    // valid for `noLevel` and refused for kCached, whose summary then replaces it.
    const SummaryOptions noLevel{.flags2 = ZVPEPSUM_USE_CACHE, .minProbability = 0};
    search.summary(noLevel);
    EXPECT_TRUE(hasValidCache(noLevel));
    EXPECT_FALSE(hasValidCache());
    expectRightAnswers();
    EXPECT_TRUE(hasValidCache());
}

TEST(SummaryCacheSources, AChangeToAnyOfThemIsReportedOnceAndRenewsTheCache) {
    Search description = percolatorSearch();
    description.databases = {{}};
    for (Query& query : description.queries) {
        for (auto* matches : {&query.matches, &query.decoys}) {
            // Every match and decoy gets the same single protein, so that the summary rests on an
            // accession chosen here and not on those of the ready-made search.
            for (Match& match : *matches)
                match.proteins = {{"gi|1"}};
        }
    }
    OpenSearch search(description);
    const std::string genes = search.directory().write("Hs.data", kGeneClusters);
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE | ZVPEPSUM_PERCOLATOR,
                                 .unigeneIndexFile = genes};
    search.summary(options);

    // The two sources are tried in turn, and the second round starts from the cache that the first
    // one renewed. The summary made before the loop is needed, as a change can be seen only
    // against an existing cache.
    for (const std::string& source : {genes, search.file().getPercolatorFileNames().at(2)}) {
        touch(source);
        search.reopen();
        search.summary(options);
        EXPECT_THAT(search.errors(), Contains(testing::StartsWith(source + " changed. ")));

        search.reopen();
        // No summary is made in this half, so the Percolator output is provided by hand before the
        // question is put. A cache that is valid now must have taken in the new date, and the
        // empty error list shows that the change is not reported a second time.
        search.providePercolatorOutput();
        EXPECT_FALSE(zv_peptidesummary::willCreateCache(search.file(), options.params()));
        EXPECT_THAT(search.errors(), IsEmpty());
    }
}

TEST_F(SummaryCacheFile, WatchesAppendedFilesUnlessDatesAreIgnored) {
    const std::string second = search.directory().write("F001235.dat", readFile(search.path()));
    const auto isStale = [&](unsigned int flags2) {
        // Reopening leaves only the first file, so the second is appended again before each
        // question. A return of 2 means that it was taken as the second file of the search.
        EXPECT_EQ(search.reopen().appendResfile(second.c_str()), 2);
        return zv_peptidesummary::willCreateCache(search.file(),
                                                  SummaryOptions{.flags2 = flags2}.params());
    };
    EXPECT_TRUE(isStale(ZVPEPSUM_USE_CACHE));
    // This summary covers both files, because it works on the results file as the last isStale()
    // call left it. With a reopen in between it would cache the first file alone.
    search.summary(kCached);
    EXPECT_FALSE(isStale(ZVPEPSUM_USE_CACHE));
    touch(second);
    EXPECT_TRUE(isStale(ZVPEPSUM_USE_CACHE));
    // The flag does not alter the cache's name, so this asks about the very file that was stale a
    // line before: only the changed date stood against it.
    EXPECT_FALSE(isStale(ZVPEPSUM_USE_CACHE | ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE));
}

TEST(SummaryCacheWarnings, AreThoseOfTheSummaryThatMadeIt) {
    // The decoy scores 90 and the only target match 40. A threshold that lets the target in lets
    // the decoy in too, one decoy to one target, so a rate of 0.01 is out of reach and the summary
    // has to warn.
    OpenSearch hopeless({.queries = {{.matches = {{"AAAAAK", 40}}, .decoys = {{"KAAAAA", 90}}}}});
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE, .targetFdr = 0.01};
    hopeless.summary(options);
    const std::vector<std::string> warnings = hopeless.errors();
    EXPECT_THAT(warnings, Contains(HasSubstr("could not be reached")));
    hopeless.reopen();
    hopeless.summary(options);
    // The second summary reads the cache and does not repeat the search for a threshold. It must
    // still give the same warnings in the same order, so they have to come from the file.
    EXPECT_EQ(hopeless.errors(), warnings);
}

// Each question about a match's uniqueness is logged where it is asked. An empty rank is unique
// under any rules, and no protein lists it: its record asks once, and nothing else asks.
TEST(SummaryCacheLog, ShowsOneQuestionAboutTheUniquenessOfEachEmptyRank) {
    OpenSearch search({.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}}}}});
    // The capture starts before the summary is made, since the questions are logged while it is
    // being built.
    CapturedLog log;
    const int maxRank = search.summary({.flags2 = ZVPEPSUM_USE_CACHE}).getMaxRankValue();
    const std::vector<std::string> messages = log.take();
    ASSERT_GT(maxRank, 1);
    // The query has one match, at rank 1, so the ranks from 2 up are the empty ones. The assertion
    // before makes sure that there is at least one, or the loop would pass without checking
    // anything.
    for (int rank = 2; rank <= maxRank; ++rank) {
        const std::string question =
            "zv_peptidesummarybase::isPeptideUnique(1, " + std::to_string(rank) + ") entered";
        const auto isQuestion = [&](const std::string& message) {
            // Only the end is compared, because other text may stand before the message. The
            // question includes the function's name and the opening bracket, so rank 2 is not
            // mistaken for rank 12.
            return message.ends_with(question);
        };
        EXPECT_EQ(std::ranges::count_if(messages, isQuestion), 1) << "rank " << rank;
    }
}

TEST_F(SummaryCacheFile, IsDoneWithoutWhereItsDirectoryCannotBeMade) {
    // A plain file takes the place of the directory, so that creating the directory fails whatever
    // the rights of the user who runs the test.
    fs::remove_all(search.cacheDirectory());
    search.directory().write("cache", "a file in the way");
    zv_peptidesummary& summary = search.summary(kCached);
    EXPECT_EQ(differences(expected(), answersOf(summary)), "");
    EXPECT_THAT(search.errors(), Contains(HasSubstr("Failed to create a cache directory")));
    // Making the file is still tried, and fails, as it does where only the file cannot be made.
    EXPECT_THAT(search.errors(), Contains("Failed to create cache file " + cacheName()));
}

// Without a directory of its own the cache's name has none either, and a file made under it
// would land in the process's working directory.
TEST_F(SummaryCacheFile, IsNotMadeElsewhereWhereTheResultsFileHasNoCacheDirectory) {
    const TemporaryDirectory workingDirectory;
    // The first case opens a file that exists but names no cache directory. The other two name a
    // directory, but their results file is missing, once without and once with its own cache
    // switched on.
    const struct {
        std::string path;
        unsigned int flags;
        std::string cacheDirectory;
    } cases[] = {
        {search.path(), zv_vorlexresfile_dat::RESFILE_USE_CACHE, ""},
        {"missing.dat", zv_vorlexresfile_dat::RESFILE_NOFLAG, search.cacheDirectory()},
        {"missing.dat", zv_vorlexresfile_dat::RESFILE_USE_CACHE, search.cacheDirectory()},
    };
    const fs::path home = fs::current_path();
    // A file made under a bare name would land in the current directory, so an empty one is made
    // current for the test. It is looked at before going back, and the old one is restored before
    // the check, so that later tests run where they expect to.
    fs::current_path(workingDirectory.path());
    for (const auto& c : cases) {
        zv_vorlexresfile_dat file(c.path.c_str(), 0, "", c.flags, c.cacheDirectory.c_str());
        // Opening a missing file gives errors of its own. They are counted first, so that exactly
        // one more can be expected of the summary.
        const int opened = file.getNumberOfErrors();
        zv_peptidesummary summary(file, kCached.params());
        EXPECT_EQ(summary.getNumberOfHits(), 0) << c.path;
        // The folder that could not be made is the one the results file gives: none.
        EXPECT_EQ(file.getNumberOfErrors(), opened + 1) << file.getLastErrorString();
        EXPECT_EQ(file.getLastErrorString(), "Failed to create a cache directory . Error 2");
    }
    const bool isLeftEmpty = fs::is_empty(workingDirectory.path());
    fs::current_path(home);
    EXPECT_TRUE(isLeftEmpty);
}

/// Sizes at which to stop a write: in the header, among the records, and in the last table.
std::vector<std::size_t> stoppingPoints(std::size_t size) {
    // For a file of 10000 bytes these are 100, 5000 and 9999. The last leaves just one byte
    // unwritten, so a writer that overlooks a failure at the very end would be caught.
    return {100, size / 2, size - 1};
}

TEST_F(SummaryCacheFile, IsRemovedAndReportedWhenTheDiskFills) {
    search.summary(kCached);
    const std::size_t size = fs::file_size(cacheName());
    // The first run only serves to learn the full size. Its file has to go, or the next summary
    // would read it and write nothing.
    fs::remove(cacheName());
    for (const std::size_t room : stoppingPoints(size)) {
        search.reopen();
        // The disk is full only while the summary is being made: `disk` ends with the lambda. The
        // answers are asked for afterwards, and although the discard flag lets the summary drop
        // what it could load again, it must still give them without a cache.
        zv_peptidesummary& summary = [&]() -> zv_peptidesummary& {
            const FullDisk disk(room);
            return search.summary({.flags2 = ZVPEPSUM_USE_CACHE | ZVPEPSUM_DISCARD_RELOADABLE});
        }();
        EXPECT_THAT(search.errors(), ElementsAre(HasSubstr("Failed to write to the cache file")));
        EXPECT_TRUE(fs::is_empty(search.file().getCacheDirectory())) << room;
        EXPECT_EQ(differences(expected(), answersOf(summary)), "");
    }
}

TEST_F(SummaryCacheFile, IsNotTrustedAfterItsWriterWasKilled) {
    search.summary(kCached);
    const std::size_t size = fs::file_size(cacheName());
    for (const std::size_t room : stoppingPoints(size)) {
        fs::remove(cacheName());
        const int status = statusOf(startProcess([&] {
            const FullDisk disk(room);
            // A write beyond the limit raises SIGXFSZ, and the handler turns it into SIGKILL,
            // which cannot be caught. The writer thus dies in the middle of its work without a
            // chance to remove the file. The handler is set once FullDisk is in place, so that it
            // is the one in force.
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            search.summary(kCached);
            return true;
        }));
        // A child that finished would exit with 0 and leave a whole cache, and the checks below
        // would say nothing about a broken one.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Without the bit for an absent file: the remains are there, but count neither as valid
        // nor as still being created, and a new cache may take their place.
        EXPECT_EQ(cacheStatus(), zv_peptidesummary::PEPSUMMARY_CACHE_CAN_CREATE) << room;
        expectRightAnswers();
        EXPECT_TRUE(hasValidCache());
    }
}

/// Cancels a summary at the first log message after its task has reached some percentage.
class Canceller : public zv_logger {
public:
    Canceller(zv_peptidesummary& summary, zv_vorlexresfilebase::KA_TASK task, int percent)
        : summary_(summary), task_(task), percent_(percent) {
        // With the debug levels on, messages come often while the summary is made, and each one is
        // a chance to look at its progress. A sparser log could pass over the chosen moment.
        monitor_.setLogMask(zv_loggingmonitor::LVL_DEBUG1 | zv_loggingmonitor::LVL_DEBUG2 |
                            zv_loggingmonitor::LVL_DEBUG3);
    }

    ~Canceller() override {
        // The handler goes first, so that no message reaches an object that is being destroyed;
        // then the monitor, which is shared, gets back the mask it had before.
        monitor_.removeLogEventsHandler(id_);
        monitor_.setLogMask(oldMask_);
    }

    void onLogMessage(zv_loggingmonitor::Level_e, zv_loggingmonitor::Source_e, int,
                      const std::string&, const char*, int, int) override {
        zv_vorlexresfilebase::KA_TASK task{};
        int percent = 0, hit = 0, query = 0;
        std::string accession, text;
        // The message itself does not matter, only that one came: the progress is read from the
        // results file of the summary. The comparison is "at least", since the percentage may jump
        // over the exact value. Later messages may cancel again.
        summary_.getResfile().getKeepAlive(task, percent, accession, hit, query, text);
        if (task == task_ && percent >= percent_)
            summary_.cancelCreateSummary();
    }

private:
    zv_peptidesummary& summary_;
    zv_vorlexresfilebase::KA_TASK task_;
    int percent_;
    zv_loggingmonitor& monitor_ = zv_loggingmonitor::getDefaultMonitor();
    // Members are initialised in the order of their declaration, so the mask is read before the
    // constructor's body changes it, and the handler is added last, when the fields that
    // onLogMessage() reads are set. Keep this order.
    int oldMask_ = monitor_.getLogMask();
    int id_ = monitor_.addLogEventsHandler(*this);
};

TEST_F(SummaryCacheFile, IsRemovedWhenTheSummaryIsCancelled) {
    // From the work before any cache is written, through its writing, to the point where it is all
    // but done. Even at 100 percent a cancelled summary must not leave its cache.
    const std::pair<zv_vorlexresfilebase::KA_TASK, int> moments[] = {
        {zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP, 0},
        {zv_vorlexresfilebase::KA_CREATECACHE_CC, 20},
        {zv_vorlexresfilebase::KA_CREATECACHE_CC, 70},
        {zv_vorlexresfilebase::KA_CREATECACHE_CC, 100}};
    for (const auto& [task, percent] : moments) {
        search.reopen();
        // With deferred creation the object exists before the work starts. The canceller needs it
        // then, to be listening when createSummary() begins.
        zv_peptidesummary& summary =
            search.summary({.flags2 = ZVPEPSUM_USE_CACHE | ZVPEPSUM_DEFERRED_CREATE |
                                      ZVPEPSUM_DISCARD_RELOADABLE});
        const Canceller canceller(summary, task, percent);
        summary.createSummary();
        EXPECT_TRUE(fs::is_empty(search.file().getCacheDirectory())) << task << " at " << percent;
    }
    expectRightAnswers();
}

TEST_F(SummaryCacheFile, IsLeftToWhoeverIsBuildingIt) {
    // No summary has been made yet, so the directory may not exist, and the rival writer needs it
    // for its file.
    fs::create_directories(search.file().getCacheDirectory());
    // Stands for another program in the middle of its work: once prepared, it keeps the file
    // unfinished until the end of the test, when it is destroyed.
    zv_tinycdb other(cacheName().c_str(), "0.9.91", nullptr);
    ASSERT_TRUE(other.prepareToCreate());
    EXPECT_EQ(cacheStatus(), zv_peptidesummary::PEPSUMMARY_CACHE_BEING_CREATED);

    expectRightAnswers();
    EXPECT_THAT(search.errors(), ElementsAre(HasSubstr("being created by another task")));

    zv_peptidesummary& cancelled =
        search.summary({.flags2 = ZVPEPSUM_USE_CACHE | ZVPEPSUM_DEFERRED_CREATE});
    // Cancelled before it starts, this summary gives up, and a cancelled summary removes the cache
    // it was making. Here the file belongs to the other writer, so it must still exist.
    cancelled.cancelCreateSummary();
    EXPECT_FALSE(cancelled.createSummary());
    EXPECT_TRUE(fs::exists(cacheName()));
}

TEST_F(SummaryCacheFile, MayBeBuiltBySeveralProcessesAtOnce) {
    // Worked out before the processes start, so that the children inherit the finished answers and
    // do not each make them again.
    const Answers& right = expected();
    std::vector<pid_t> processes;
    for (const unsigned int flag :
         {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE, ZVPEPSUM_DISCARD_RELOADABLE}) {
        processes.push_back(startProcess([&] {
            // Which of the three builds the cache is left to chance. Each must answer rightly,
            // whether it writes the file, reads it or finds another one busy with it.
            return answersOf(search.summary({.flags2 = ZVPEPSUM_USE_CACHE | flag})) == right;
        }));
    }
    for (const pid_t process : processes)
        EXPECT_EQ(statusOf(process), 0);
    expectRightAnswers();
    EXPECT_TRUE(hasValidCache());
}

TEST(SummaryCacheDamage, AProteinsRecordCannotMoveItToAnotherDatabaseOrHit) {
    OpenSearch search({.queries = {{.matches = {{"AAAAAK", 64, {{"P1"}}}}},
                                   {.matches = {{"DDDDDK", 32, {{"P2"}}}}}}});
    const std::string name = search.summary(kCached).getCacheFileName();
    std::string bytes = readFile(name);
    // A record begins: accession, database, two scores, grouping, protein summary hit, hit.
    bytes.replace(bytes.find("P1 1 0000000000005040"), 4, "P1 7");
    bytes.replace(bytes.find("0000000000004040 1 0 2 "), 22, "0000000000004040 1 0 1");
    // The file is removed and written as a new one, not changed in place: the earlier summary may
    // still have the old one open.
    fs::remove(name);
    writeFile(name, bytes);

    search.reopen();
    zv_peptidesummary& summary = search.summary(kCached);
    ASSERT_NE(summary.getHit(1), nullptr);
    EXPECT_EQ(summary.getHit(1)->getDB(), 1);
    // The record of P2 now claims hit 1, so it does not fit the hit it was looked up for, and hit
    // 2 is refused. For P1 the database of the lookup wins over the 7 in its record.
    EXPECT_EQ(summary.getHit(2), nullptr);
}

/// Gives fields of a protein's record other values. The file keeps its size: the last field, a
/// score that readers take only at its full length, gives way to the longer numbers.
void replaceRecordFields(std::string& bytes, std::string_view start,
                         const std::map<int, std::string>& fields) {
    // Fields are counted from 0, the accession being field 0, and each is followed by one blank.
    // The accession must contain no blank itself, or all later numbers would be shifted.
    constexpr int kNumFields = 23;
    const std::size_t begin = bytes.find(start);
    ASSERT_NE(begin, std::string::npos);
    std::vector<std::string> tokens;
    std::size_t end = begin;
    for (int n = 0; n < kNumFields; ++n) {
        const std::size_t blank = bytes.find(' ', end);
        tokens.push_back(bytes.substr(end, blank - end));
        end = blank + 1;
    }
    for (const auto& [field, value] : fields)
        tokens[field] = value;
    std::string record;
    for (const std::string& token : tokens)
        record += token + ' ';
    ASSERT_GE(end - begin, record.size() - tokens.back().size());
    // If "2" becomes "2147483647", the record grows by nine characters and the last field loses
    // its last nine. The assertion before makes sure that the last field is long enough to give
    // way.
    tokens.back().resize(tokens.back().size() - (record.size() - (end - begin)));
    record.clear();
    for (const std::string& token : tokens)
        record += token + ' ';
    bytes.replace(begin, end - begin, record);
}

TEST(SummaryCacheDamage, ImpossibleCountsOfAProteinAreWorkedOutAndTheCacheIsBuiltAgain) {
    constexpr auto kUnique = zv_protein::DPF_SEQUENCE | zv_protein::DPF_UNIQUE;
    // Fields 11 and 20: the number of matches, and of distinct unique significant peptides.
    const std::map<int, std::string> damages[] = {
        {{20, "2147483647"}}, {{11, "2147483647"}}, {{11, "-5"}, {20, "3"}}};
    for (const auto& damage : damages) {
        // Two different peptides, both of P1 alone, so the right value of either count is 2,
        // whatever the damaged record says.
        OpenSearch search({.queries = {{.matches = {{"AAAAAK", 64, {{"P1"}}}}},
                                       {.matches = {{"CCCCCK", 62, {{"P1"}}}}}}});
        const std::string name = search.summary(kCached).getCacheFileName();
        std::string bytes = readFile(name);
        replaceRecordFields(bytes, "P1 1 ", damage);
        fs::remove(name);
        writeFile(name, bytes);

        search.reopen();
        zv_peptidesummary& summary = search.summary(kCached);
        ASSERT_NE(summary.getHit(1), nullptr);
        EXPECT_EQ(summary.getHit(1)->getNumPeptides(), 2);
        EXPECT_EQ(summary.getHit(1)->getNumDistinctPeptides(true, kUnique), 2);
        EXPECT_THAT(search.errors(), Contains(HasSubstr("is corrupt: Protein_1:\"P1\"")));

        search.reopen();
        // By now the cache should have been built again by the summary above. Asking for the hit
        // reads the protein's record once more, and it must raise no error.
        search.summary(kCached).getHit(1);
        EXPECT_THAT(search.errors(), IsEmpty());
        EXPECT_EQ(readFile(name).find("2147483647"), std::string::npos);
    }
}

using CdbRecords = std::vector<std::pair<std::string, std::string>>;

/// The records of a constant database in the order of writing, read off its bytes.
CdbRecords recordsOf(const std::string& bytes) {
    using namespace kestrix_internal;
    // The second argument only gives the type to read, its value is not used: std::uint32_t{}
    // reads four bytes, std::uint64_t{} eight.
    const auto at = [&](std::size_t offset, auto number) {
        return loadLittleEndian<decltype(number)>(bytes.data() + offset);
    };
    // The tables follow the records.
    std::uint64_t end = bytes.size();
    // Each header entry begins with the position of its table, so the lowest of the 256 or however
    // many kCdbTables gives is where the records end.
    for (std::uint32_t table = 0; table < kCdbTables; ++table)
        end = std::min(end, at(table * kCdbWidths.entry, std::uint64_t{}));
    CdbRecords records;
    for (std::uint64_t position = kCdbWidths.header; position < end;) {
        // A record is two lengths of four bytes, then the key, then the value. With the key
        // "Acc_1" and a value of 20 bytes it takes 8 + 5 + 20 = 33 bytes, and the next one starts
        // right after it.
        const std::uint32_t keyLength = at(position, std::uint32_t{});
        const std::uint32_t valueLength = at(position + 4, std::uint32_t{});
        position += 8;
        records.emplace_back(bytes.substr(position, keyLength),
                             bytes.substr(position + keyLength, valueLength));
        position += keyLength + valueLength;
    }
    return records;
}

void writeRecords(const std::string& path, const CdbRecords& records) {
    using namespace kestrix_internal;
    // The file is opened without O_TRUNC, so the end of a longer old one would remain behind the
    // new bytes.
    fs::remove(path);
    File file = File::open(path, O_RDWR | O_CREAT);
    CdbWriter writer(file);
    // The order is kept and a key may come twice. The tests of doubled records rely on both.
    for (const auto& [key, value] : records)
        ASSERT_EQ(writer.add(key, value), 0);
    ASSERT_EQ(writer.finish(), 0);
}

TEST_F(SummaryCacheFile, FindsAMissingHitRecordWhereverTheHitsRecordsStand) {
    search.summary(kCached);
    const std::string name = cacheName();
    const CdbRecords sound = recordsOf(readFile(name));
    const auto isHitRecord = [](const auto& record) { return record.first.starts_with("Acc_"); };
    // They stand one after the other, where one read finds them all.
    const auto firstHit = std::ranges::find_if(sound, isHitRecord);
    const auto numHits = std::ranges::count_if(sound, isHitRecord);
    ASSERT_GE(numHits, 2);
    ASSERT_TRUE(std::all_of(firstHit, firstHit + numHits, isHitRecord));

    // Apart, as where other records stand between them, they are looked up one by one.
    const struct {
        bool apart;
        bool missing;
    } cases[] = {{false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        CdbRecords records;
        for (const auto& record : sound) {
            // Every case starts from the sound records, because a damaged cache has been built
            // again by the end of its round. The padding follows Acc_1 directly and so parts it
            // from the other hits' records.
            if (!(c.missing && record.first == "Acc_2"))
                records.push_back(record);
            if (c.apart && record.first == "Acc_1")
                records.emplace_back("Padding", std::string(1024 * numHits, ' '));
        }
        writeRecords(name, records);
        search.reopen();
        const Answers answers = answersOf(search.summary(kCached));
        EXPECT_EQ(differences(expected(), answers), "") << c.apart << c.missing;
        if (c.missing) {
            EXPECT_THAT(search.errors(), Contains(HasSubstr("is corrupt: NumHits"))) << c.apart;
        } else {
            EXPECT_THAT(search.errors(), IsEmpty());
        }
    }
}

/// The query and rank of a match's own record, such as "q12_p3"; nothing for other records.
std::optional<std::pair<int, int>> matchOfRecord(const std::string& key) {
    int query = 0;
    int rank = 0;
    int length = 0;
    // %n stores how much was read and does not count as a conversion. "q2_p1_prot" gives two
    // numbers but a length of 5 out of 10, so it is not taken for the record of a match.
    if (std::sscanf(key.c_str(), "q%d_p%d%n", &query, &rank, &length) != 2 ||
        length != std::ssize(key))
        return std::nullopt;
    return std::pair(query, rank);
}

/// The lowest hit that a match's record lists, after its pretty rank, first hit, uniqueness and
/// number of hits; INT_MAX for none.
int lowestHitOf(const std::string& value) {
    // From "1 1 0 2 4 3;" three numbers are skipped, the count is 2, and of the hits 4 and 3 the
    // result is 3. With a count of 0 the loop reads nothing and INT_MAX remains, which sorts such
    // matches last.
    std::istringstream facts(value.substr(0, value.find(';')));
    int ignored = 0;
    int numHits = 0;
    facts >> ignored >> ignored >> ignored >> numHits;
    int lowest = std::numeric_limits<int>::max();
    for (int hit = 0; numHits-- > 0 && facts >> hit;)
        lowest = std::min(lowest, hit);
    return lowest;
}

// A writer may store a protein's records again with each hit that the protein belongs to, and a
// reader takes the value stored first, also where it reads the records beside those of a hit.
TEST_F(SummaryCacheFile, AProteinRecordStoredTwiceReadsAsTheOneStoredFirst) {
    search.summary(kCached);
    const std::string name = cacheName();
    CdbRecords sound = recordsOf(readFile(name));
    // A writer that stores them again says nothing of storing each once.
    std::erase_if(sound, [](const auto& record) { return record.first == "ProteinRecordsOnce"; });
    const auto isProteinMatchList = [](const std::string& key) {
        // The digit after the Q tells these keys from those that begin with "QIgnored".
        return key.size() > 1 && key[0] == 'Q' && key[1] >= '0' && key[1] <= '9';
    };
    // The first pair of each list of two or more, stored first, and the same stored alone.
    CdbRecords storedFirst;
    CdbRecords storedOnce = sound;
    for (auto& [key, value] : storedOnce) {
        // Cuts at the second comma: "1,1,2,1" becomes "1,1". A list of one pair has no second
        // comma and stays whole, so it is left out below.
        const std::string firstPair = value.substr(0, value.find(',', value.find(',') + 1));
        if (isProteinMatchList(key) && firstPair != value) {
            storedFirst.emplace_back(key, firstPair);
            value = firstPair;
        }
    }
    ASSERT_FALSE(storedFirst.empty());
    CdbRecords storedTwice = storedFirst;
    storedTwice.insert(storedTwice.end(), sound.begin(), sound.end());

    writeRecords(name, storedOnce);
    search.reopen();
    const Answers once = answersOf(search.summary(kCached));
    const auto errorsOnce = search.errors();
    // If the shortened lists did not change the answers, the comparison below would hold whichever
    // of the two records was read.
    ASSERT_NE(differences(expected(), once), "");
    writeRecords(name, storedTwice);
    search.reopen();
    EXPECT_EQ(differences(once, answersOf(search.summary(kCached))), "");
    EXPECT_EQ(search.errors(), errorsOnce);
}

// A damaged cache may store a match's record twice. The value stored first counts, as it does for
// a match looked up alone, also where the other stands among the records of a hit that are read
// together; and also in a cache of an older writer, which does not say how many records it stored.
TEST_F(SummaryCacheFile, AMatchRecordStoredTwiceReadsAsTheOneStoredFirst) {
    search.summary(kCached);
    const std::string name = cacheName();
    const CdbRecords written = recordsOf(readFile(name));
    for (const bool olderWriter : {false, true}) {
        CdbRecords sound = written;
        if (olderWriter)
            std::erase_if(sound,
                          [](const auto& record) { return record.first == "RecordsStored"; });
        // Every other match's record with another pretty rank, stored first, before all others; and
        // the same stored once in its place.
        CdbRecords storedFirst;
        CdbRecords storedOnce = sound;
        bool change = false;
        for (auto& [key, value] : storedOnce) {
            const auto match = matchOfRecord(key);
            // `change` flips only at records of matches, so the first, third, fifth and so on are
            // altered. Altered and unaltered matches thus stand side by side, and a reader that
            // takes several together meets both kinds.
            if (!match || !(change = !change))
                continue;
            const std::size_t prettyRankEnd = value.find(' ');
            ASSERT_NE(prettyRankEnd, std::string::npos) << key;
            // Raises the first number by one and keeps the rest: "1 1 0 2" becomes "2 1 0 2".
            value = std::to_string(std::stoi(value.substr(0, prettyRankEnd)) + 1) +
                    value.substr(prettyRankEnd);
            storedFirst.emplace_back(key, value);
        }
        ASSERT_GE(storedFirst.size(), 2u);
        CdbRecords storedTwice = storedFirst;
        storedTwice.insert(storedTwice.end(), sound.begin(), sound.end());

        writeRecords(name, storedOnce);
        search.reopen();
        const Answers once = answersOf(search.summary(kCached));
        ASSERT_NE(differences(expected(), once), "");
        writeRecords(name, storedTwice);
        search.reopen();
        EXPECT_EQ(differences(once, answersOf(search.summary(kCached))), "") << olderWriter;
    }
}

TEST_F(SummaryCacheFile, KeepsAHitsMatchesTogetherAndReadsThemInAnyOrder) {
    search.summary(kCached);
    const std::string name = cacheName();
    const CdbRecords sound = recordsOf(readFile(name));
    // By the lowest hit that holds them, then by query and rank; those of no hit last.
    std::vector<std::tuple<int, int, int>> written;
    for (const auto& [key, value] : sound) {
        if (const auto match = matchOfRecord(key))
            written.emplace_back(lowestHitOf(value), match->first, match->second);
    }
    ASSERT_GE(written.size(), 4u);
    // With all matches under one hit, the order by hit could not be told from that by query and
    // rank.
    ASSERT_NE(std::get<0>(written.front()), std::get<0>(written.back()));
    EXPECT_TRUE(std::ranges::is_sorted(written));

    // As older writers put them, by query and rank.
    CdbRecords byQuery = sound;
    // Records that are not of a match count as (0, 0) and come first. The sort is stable, so they
    // keep their order among themselves.
    std::ranges::stable_sort(byQuery, {}, [](const auto& record) {
        return matchOfRecord(record.first).value_or(std::pair(0, 0));
    });
    ASSERT_NE(byQuery, sound);
    writeRecords(name, byQuery);
    search.reopen();
    const Answers answers = answersOf(search.summary(kCached));
    EXPECT_EQ(differences(expected(), answers), "");
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST_F(SummaryCacheFile, ACacheCutShortUnderItsReaderGivesAnErrorAndNoCrash) {
    search.summary(kCached);
    const std::string name = cacheName();
    const auto size = static_cast<std::int64_t>(fs::file_size(name));
    // Opening alone looks up more records than the file has pages. The cuts leave a part of the
    // records, none of them, and nothing at all.
    for (const std::int64_t end : {size / 2, std::int64_t{4096}, std::int64_t{0}}) {
        // The first call makes the cache, which the round before has removed. After the reopening
        // the second call reads it, so the summary under test depends on the file.
        search.summary(kCached);
        search.reopen();
        zv_peptidesummary& summary = search.summary(kCached);
        ASSERT_THAT(search.errors(), IsEmpty());
        // Shortens the very file that the reader has open; removing and writing it anew would
        // leave the reader its old bytes. Where a file is mapped into memory, touching a page
        // beyond its new end raises SIGBUS.
        ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(end)), 0);
        const Answers answers = answersOf(summary);
        EXPECT_NE(differences(expected(), answers), "") << end;
        EXPECT_THAT(search.errors(), Contains(HasSubstr("is corrupt"))) << end;
        fs::remove(name);
    }
}

/// Where the record of `key` begins in the bytes of a constant database.
std::size_t recordPosition(const std::string& bytes, std::string_view key) {
    std::size_t position = kestrix_internal::kCdbWidths.header;
    for (const auto& [stored, value] : recordsOf(bytes)) {
        if (stored == key)
            return position;
        // The same step as in recordsOf(): two lengths of four bytes, the key and the value. Of
        // records with the same key the first is found.
        position += 8 + stored.size() + value.size();
    }
    return std::string::npos;
}

// A lookup that meets a record or a table running past the end of its part of the file finds
// nothing there, as for a key that is absent: the cache is reported and made again.
TEST_F(SummaryCacheFile, ARecordOrTableThatRunsPastItsEndIsReportedAndTheCacheMadeAgain) {
    using namespace kestrix_internal;
    search.summary(kCached);
    const std::string name = cacheName();
    const std::string sound = readFile(name);
    const std::string_view match = "q1_p1";
    const std::size_t record = recordPosition(sound, match);
    ASSERT_NE(record, std::string::npos);
    // The hash of the key chooses the table, and this is where its entry stands in the header,
    // with the table's position first and its number of slots after that.
    const std::size_t tableEntry = cdbTableOf(cdbHash(match)) * kCdbWidths.entry;
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t number;
    } damages[] = {
        {"value length of a match", record + 4, 0x7fffffff},
        {"key length of a match", record, 0x7fffffff},
        {"number of slots of its table", tableEntry + kCdbWidths.position, 0x7fffffff},
        {"position of its table", tableEntry + 4, 0x7fffffff},
    };
    for (const auto& damage : damages) {
        std::string bytes = sound;
        std::string number;
        appendLittleEndian(number, damage.number);
        bytes.replace(damage.at, number.size(), number);
        fs::remove(name);
        writeFile(name, bytes);

        search.reopen();
        // The damage shows in this summary's answers, as the lost match is not worked out in
        // place. The cache is made again all the same, so the next summary is right and has
        // nothing to report.
        const Answers damaged = answersOf(search.summary(kCached));
        EXPECT_NE(differences(expected(), damaged), "") << damage.what;
        EXPECT_THAT(search.errors(), Contains(HasSubstr("is corrupt"))) << damage.what;
        expectRightAnswers();
        EXPECT_THAT(search.errors(), IsEmpty()) << damage.what;
        EXPECT_TRUE(hasValidCache()) << damage.what;
    }
}

TEST_F(SummaryCacheFile, AHitCountThatItsRecordsDoNotBearOutIsWorkedOutAndReported) {
    const int numHits = OpenSearch(decoySearch()).summary().getNumberOfHits();
    ASSERT_GE(numHits, 2);
    search.summary(kCached);
    const std::string name = cacheName();
    const CdbRecords sound = recordsOf(readFile(name));
    ASSERT_TRUE(std::ranges::any_of(sound, [](const auto& r) { return r.first == "NumHits"; }));

    // The count, and records of a hit that the count makes look like its last one.
    const auto damage = [&](std::int32_t count, std::optional<std::int32_t> extraHit) {
        CdbRecords records = sound;
        for (auto& [key, value] : records) {
            if (key == "NumHits") {
                value.clear();
                kestrix_internal::appendLittleEndian(value, count);
            }
        }
        if (extraHit) {
            for (const std::string prefix : {"Acc_", "qp_", "qp_ignored_"}) {
                const auto first =
                    std::ranges::find(sound, prefix + "1", &CdbRecords::value_type::first);
                ASSERT_NE(first, sound.end()) << prefix;
                records.emplace_back(prefix + std::to_string(*extraHit), first->second);
            }
        }
        writeRecords(name, records);

        search.reopen();
        const auto start = std::chrono::steady_clock::now();
        const Answers answers = answersOf(search.summary(kCached));
        // A generous bound: it is there to catch a reader that goes through every hit a false
        // count promises.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(differences(expected(), answers), "") << "count " << count;
        EXPECT_THAT(search.errors(), Contains(HasSubstr("is corrupt: NumHits"))) << count;
    };
    // With 5 hits the count becomes 7 and hit 7 has records, but hit 6 has none. The next call
    // goes the other way: the count is 4, and the records of hit 5 are left over.
    damage(numHits + 2, numHits + 2);
    damage(numHits - 1, std::nullopt);
    // Were the mend missing, this would allocate gigabytes for the hits.
    if (!HasFailure())
        damage(2000000000, 2000000000);
    // Made again as it was.
    EXPECT_TRUE(hasValidCache());
    // Compares order and bytes, not just answers: the repaired cache must equal the one first
    // written.
    EXPECT_EQ(recordsOf(readFile(name)), sound);
}

TEST(SummaryCacheDump, ListsTheStoredValues) {
    OpenSearch search(
        {.queries = {{.matches = {{"AAAAAK", 60, {{"P1"}, {"P2"}}}}},
                     {.matches = {{.sequence = "MDTK", .score = 40, .mods = {{1, 1}}}},
                      .decoys = {{"KTDM", 35}}}}});
    const zv_peptidesummary& summary = search.summary(kCached);
    const std::string path = search.directory().path("dump.txt");
    ASSERT_TRUE(summary.dumpCDB(path));
    const std::string dump = readFile(path);
    EXPECT_THAT(dump, testing::StartsWith("Version, Key==0.2: 0.9.91\n=0.1: \n=0.3: \n=0.4: "));
    for (const char* lines :
         {"\nDecoyOneInXprobRnd: 20\nNumAboveIdentity: 2\nNumDecoyAboveIdentity: 1\n",
          "\nNumHits: 1\nSLScoreStats: 0, 0, 0, 0\nAcc_1: 1:\"P1\",1:\"P2\",\nqp_1: 1,1,2,1,\n"
          "brChkBox_1: 1 1 1 1\nFD_1:1:1: 0,0,\nFD_1:2:1: 0,0,\nProteinHitTree_1_1:\"P1\": \n",
          "\nInferenceSubSet_1:\"P1\": 1:\"P2\",\n", "\nProtSuperset_1:\"P2\": 1:\"P1\",\n",
          "\nQ1:\"P1\": 1,1,2,1\nQIgnored1:\"P1\": \n", "\nq2_p1_prot: 1:\"P1\" \n",
          "\nTop50scores: 100 ", "\nNumFamilyMembers: 0\n"})
        EXPECT_THAT(dump, HasSubstr(lines));
    EXPECT_FALSE(summary.dumpCDB(search.directory().path("missing/dump.txt")));

    // Without a cache there are no stored values to list. The dump still succeeds and writes its
    // lines with zeros and blanks, so NumHits is 0 here whatever the summary itself holds.
    ASSERT_TRUE(search.summary().dumpCDB(path));
    EXPECT_THAT(readFile(path),
                HasSubstr("\nNumHits: 0\nSLScoreStats: 0, 0, 0, 0\nTop50scores: \n"));
}

} // namespace
} // namespace kestrix_test
