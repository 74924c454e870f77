// The SQL summary cache of a results database as several programs, threads and mishaps meet it:
// whatever becomes of the cache file, a summary answers as one made without it.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/results/results_database.hpp"
#include "kestrix/server_config/options.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "kestrix/system/progress_info.hpp"
#include "sql/sound_pages_note.hpp"
#include "summary/cache/answers.hpp"
#include "support/environment.hpp"
#include "support/full_disk.hpp"
#include "support/open_search.hpp"
#include "support/results_database_sql.hpp"
#include "support/spoiled_record.hpp"
#include "support/sqlite_locks.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <latch>
#include <set>
#include <thread>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_peptidesummary::ZVPEPSUM;
using testing::IsEmpty;

constexpr char kResidues[] = "ACDEFGHILMNPQRSTVWY";

/// A peptide of its own for each number below 400 and first residue, ending in K as a tryptic one
/// does.
std::string peptideOf(int number, char first = 'G') {
    std::string sequence(1, first);
    for (int rest = number % 400 + 1; rest > 0; rest /= 19)
        sequence += kResidues[rest % 19];
    return sequence + "EK";
}

/// Proteins, and so hits, of a search of many queries. Each find of a summary made without its
/// cache reads the hits one at a time, so that the hits, more than the queries, set how long the
/// tests take. At least 8, so that a query's two proteins differ.
constexpr int kProteins = 10;

/// `queries` queries, each with a target and a decoy match, spread over kProteins proteins so
/// that the summary has families and shared peptides to cache.
Search manyQueries(int queries) {
    return {
        .decoy = true, .generatedQueries = queries, .generateQuery = [](int number) {
            const std::string first = "P" + std::to_string(number % kProteins);
            const std::string second = "P" + std::to_string((number + 1 + number % 7) % kProteins);
            return Query{
                .matches = {{peptideOf(number), 20.0 + number % 50, {{first}, {second}}},
                            {peptideOf(number, 'W'), 15}},
                .decoys = {{peptideOf(number, 'Y'), 10.0 + number % 37, {{"###REV###" + first}}}}};
        }};
}

const SummaryOptions kCached{.flags2 = ZVPEPSUM_USE_CACHE};
const SummaryOptions kUncached{};

/// The answers that summarise a protein summary: its hits, their scores and matches.
Answers askProteins(zv_proteinsummary& summary) {
    Answers answers;
    answers["hits"] = std::to_string(summary.getNumberOfHits());
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const zv_protein* protein = summary.getHit(hit);
        if (protein == nullptr)
            continue;
        const std::string key = "protein hit " + std::to_string(hit);
        answers[key + " accession"] = protein->getAccession();
        answers[key + " score"] = std::to_string(protein->getScore());
        answers[key + " matches"] = std::to_string(protein->getNumPeptides());
    }
    return answers;
}

/// The answers but for the file's list of errors, where the warning about the cache stands.
Answers withoutErrors(Answers answers) {
    std::erase_if(answers, [](const auto& entry) { return entry.first.starts_with("file: "); });
    return answers;
}

/// A results database written once, beside which its summaries keep their cache.
struct Written {
    TemporaryDirectory directory;
    std::string path = directory.path("F001234.vxq");

    explicit Written(const Search& search) { writeResultsDatabase(path, search); }

    std::unique_ptr<zv_vorlexresfilebase> open(zv_progress_info* progress = nullptr) const {
        return zv_vorlexresfilebase::createResfile(path.c_str(), 0, "",
                                                   zv_vorlexresfilebase::RESFILE_USE_CACHE,
                                                   directory.path().c_str(), nullptr, progress);
    }

    std::string cacheName(const SummaryOptions& options = kCached) const {
        const auto file = open();
        std::string name;
        unsigned int status = 0;
        zv_peptidesummary::willCreateCache(dynamic_cast<const zv_vorlexresfile_vxq&>(*file),
                                           options.params(), zv_vorlexoptions(), name, status);
        return name;
    }

    /// Whether a cached summary would find a complete cache.
    bool cacheIsValid(const SummaryOptions& options = kCached) const {
        const auto file = open();
        std::string name;
        unsigned int status = 0;
        zv_peptidesummary::willCreateCache(dynamic_cast<const zv_vorlexresfile_vxq&>(*file),
                                           options.params(), zv_vorlexoptions(), name, status);
        return (status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID) != 0;
    }

    Answers answers(const SummaryOptions& options) const {
        const auto file = open();
        zv_peptidesummary summary(*file, options.params());
        return withoutErrors(askEverything(summary));
    }

    int hitCount() const {
        const auto file = open();
        return zv_peptidesummary(*file, kUncached.params()).getNumberOfHits();
    }

    /// The files in the results database's folder and below, by relative path.
    std::set<std::string> filesBeside() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory.path()))
            if (!entry.is_directory() || entry.path().extension() == ".sdb")
                names.insert(std::filesystem::relative(entry.path(), directory.path()).string());
        return names;
    }
};

std::vector<int> errorNumbers(const zv_vorlexresfilebase& file) {
    std::vector<int> numbers;
    for (int entry = 1; entry <= file.getErrorHandler()->getNumberOfErrors(); ++entry)
        numbers.push_back(file.getErrorHandler()->getErrorNumber(entry));
    return numbers;
}

/// Runs `work` in a child process and gives its wait status. The child ends with `work`'s answer
/// as its exit code, and never returns into the tests.
int inChild(const std::function<int()>& work, pid_t* started = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        int code = 2;
        try {
            code = work();
        } catch (...) {
        }
        _exit(code);
    }
    if (started != nullptr) {
        *started = child;
        return 0;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

int waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

bool exitedWell(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Spoiler {
    const char* name;
    /// Spoils the cache file at `path`; what it returns lives until the summary has answered.
    std::function<std::shared_ptr<void>(const std::string& path)> spoil;
};

std::shared_ptr<void> holdExclusiveLock(const std::string& path) {
    sqlite3* locker = nullptr;
    sqlite3_open(path.c_str(), &locker);
    sqlite3_exec(locker, "BEGIN EXCLUSIVE; CREATE TABLE unfinished(a);", nullptr, nullptr, nullptr);
    return std::shared_ptr<sqlite3>(locker, [](sqlite3* db) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}

/// The cache of `written` holds nothing valid; a new summary writes it afresh with the uncached
/// answers, and the next one reads them from it.
void expectWrittenAnewAndReadBack(const Written& written, const Answers& expected) {
    EXPECT_FALSE(written.cacheIsValid());
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    EXPECT_TRUE(written.cacheIsValid());
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
}

const Spoiler kSpoilers[] = {
    {"locked by another writer", holdExclusiveLock},
    {"a folder in its place",
     [](const std::string& path) {
         std::filesystem::create_directory(path);
         return std::shared_ptr<void>();
     }},
    {"on a full disk",
     [](const std::string&) -> std::shared_ptr<void> {
         // Room for the first pages of the schema.
         return std::make_shared<FullDisk>(200 * 1024);
     }},
};

TEST(DatabaseSummaryCache, ASpoiledCacheGivesAWarningAndTheAnswersWithoutIt) {
    const Written written(manyQueries(150));
    const Answers expected = written.answers(kUncached);
    Answers expectedProteins;
    {
        const auto file = written.open();
        zv_proteinsummary summary(*file, kUncached.params());
        expectedProteins = askProteins(summary);
    }
    ASSERT_GT(written.hitCount(), 5);
    const std::string cache = written.cacheName();
    const std::string vxqBytes = readFile(written.path);
    const auto vxqTime = std::filesystem::last_write_time(written.path);

    for (const Spoiler& spoiler : kSpoilers) {
        SCOPED_TRACE(spoiler.name);
        std::filesystem::remove_all(cache);
        std::filesystem::create_directories(std::filesystem::path(cache).parent_path());
        {
            const auto held = spoiler.spoil(cache);
            for (const bool again : {false, true}) {
                const auto file = written.open();
                zv_peptidesummary summary(*file, kCached.params());
                EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "")
                    << again;
                zv_proteinsummary proteins(*file, kCached.params());
                EXPECT_EQ(differences(expectedProteins, askProteins(proteins)), "");
                EXPECT_TRUE(file->isValid());
                EXPECT_THAT(errorNumbers(*file), testing::Contains(testing::AnyOf(
                                                     zv_error_numbers::ERR_MISSING_CDB_FILE,
                                                     zv_error_numbers::ERR_FAIL_MK_CDB_FILE)))
                    << again;
            }
        }
        EXPECT_FALSE(written.cacheIsValid());
        EXPECT_EQ(readFile(written.path), vxqBytes);
        EXPECT_EQ(std::filesystem::last_write_time(written.path), vxqTime);
        EXPECT_EQ(written.filesBeside(),
                  (std::set<std::string>{
                      "F001234.vxq",
                      std::filesystem::relative(cache, written.directory.path()).string()}));
    }
    // Once nothing stands in its way, the cache is written, and read, with the same answers.
    std::filesystem::remove_all(cache);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    EXPECT_TRUE(written.cacheIsValid());
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    EXPECT_EQ(readFile(written.path), vxqBytes);
    EXPECT_EQ(std::filesystem::last_write_time(written.path), vxqTime);
}

/// Makes a cached summary in a child that kills itself as soon as the summary starts writing its
/// cache, and gives the child's wait status.
int killedWhileWriting(const Written& written, std::chrono::milliseconds delay) {
    return inChild([&] {
        const auto file = written.open();
        std::thread watcher([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < until) {
                zv_vorlexresfilebase::KA_TASK task{};
                int percent = 0, hit = 0, query = 0;
                std::string accession, text;
                file->getKeepAlive(task, percent, accession, hit, query, text);
                if (task == zv_vorlexresfilebase::KA_CREATECACHE_CC) {
                    std::this_thread::sleep_for(delay);
                    kill(getpid(), SIGKILL);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        watcher.detach();
        zv_peptidesummary summary(*file, kCached.params());
        return 0;
    });
}

TEST(DatabaseSummaryCache, AKilledOrCancelledWriteLeavesNothingThatReadsAsValid) {
    const Written written(manyQueries(390));
    const Answers expected = written.answers(kUncached);

    // Killed at once, and a little later, while the rows go in. On a busy machine the child may
    // finish before its watcher sees it writing: its cache is then complete, and it is tried again.
    constexpr int kAttempts = 5;
    for (const auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(3)}) {
        bool killed = false;
        for (int attempt = 0; attempt < kAttempts && !killed; ++attempt) {
            const int status = killedWhileWriting(written, delay);
            killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            EXPECT_EQ(written.cacheIsValid(), !killed) << delay.count() << ' ' << status;
            if (!killed)
                std::filesystem::remove_all(written.cacheName());
        }
        EXPECT_TRUE(killed) << delay.count();
    }
    // Killed from outside at times that fall anywhere in the summary's making.
    for (const int delay : {5, 20, 60, 150}) {
        pid_t child = 0;
        inChild(
            [&] {
                const auto file = written.open();
                zv_peptidesummary summary(*file, kCached.params());
                return 0;
            },
            &child);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(child, SIGKILL);
        const int status = waitFor(child);
        // A child that finished first has written a complete cache; that is fine too.
        if (!WIFSIGNALED(status))
            continue;
        const Answers answers = written.answers(kCached);
        EXPECT_EQ(differences(expected, answers), "") << delay;
    }

    // Cancelled through the progress object before the summary could write.
    std::filesystem::remove_all(written.cacheName());
    {
        zv_progress_info progress("Opening", 100);
        const auto file = written.open(&progress);
        progress.setBreak();
        zv_peptidesummary summary(*file, kCached.params());
    }
    expectWrittenAnewAndReadBack(written, expected);
}

// A cancelled summary that lives on gives the cache file back: another summary makes the cache
// meanwhile, and another process reads it back.
TEST(DatabaseSummaryCache, ACancelledSummaryKeepsNoOtherMakerOrReaderOfItsCacheWaiting) {
    const Written written(manyQueries(40));
    const Answers expected = written.answers(kUncached);
    zv_progress_info progress("Opening", 100);
    const auto file = written.open(&progress);
    progress.setBreak();
    const zv_peptidesummary cancelled(*file, kCached.params());
    expectWrittenAnewAndReadBack(written, expected);
    pid_t child = 0;
    inChild([&] { return differences(expected, written.answers(kCached)) == "" ? 0 : 1; }, &child);
    EXPECT_TRUE(exitedWell(waitFor(child)));
}

TEST(DatabaseSummaryCache, TwoProcessesMakeAndReadOneCache) {
    const Written written(manyQueries(400));
    const Answers expected = written.answers(kUncached);
    const int rounds = kAddressesAreSanitized ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::remove_all(written.cacheName());
        std::vector<pid_t> children(2);
        for (pid_t& child : children)
            inChild(
                [&] {
                    // Each makes the summary twice: the second may read what either wrote.
                    for (int pass = 0; pass < 2; ++pass) {
                        if (differences(expected, written.answers(kCached)) != "")
                            return 1;
                    }
                    return 0;
                },
                &child);
        for (const pid_t child : children)
            EXPECT_TRUE(exitedWell(waitFor(child))) << round;
        // Whichever wrote the cache, or a summary made afterwards, leaves one that reads right.
        EXPECT_EQ(differences(expected, written.answers(kCached)), "") << round;
    }
}

constexpr int kThreads = 8;

TEST(DatabaseSummaryCache, EightThreadsMakeSummariesOfOneFileWithItsCache) {
    const Written written(manyQueries(120));
    const Answers expected = written.answers(kUncached);
    const auto shared = written.open();
    // Twice: first while the cache is written, then while it is read.
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.emplace_back([&, thread] {
                // Half open the file themselves; the others share one object.
                const auto own = thread % 2 ? written.open() : nullptr;
                zv_peptidesummary summary(own ? *own : *shared, kCached.params());
                wrong += differences(expected, withoutErrors(askEverything(summary))) != "";
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong, 0) << round;
    }
    // Whether any of them could write the cache, one summary more still answers alike.
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
}

TEST(DatabaseSummaryCache, EightThreadsReadTheHitsOfSummariesSharingOneCache) {
    const Written written(manyQueries(200));
    const Answers expected = written.answers(kUncached);
    const int expectedHits = written.hitCount();
    ASSERT_GT(expectedHits, 5);
    ASSERT_EQ(differences(expected, written.answers(kCached)), "");
    ASSERT_TRUE(written.cacheIsValid());
    const auto file = written.open();
    std::deque<zv_peptidesummary> summaries;
    for (int thread = 0; thread < kThreads; ++thread)
        summaries.emplace_back(*file, kCached.params());
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            zv_peptidesummary& summary = summaries[static_cast<std::size_t>(thread)];
            const int hits = summary.getNumberOfHits();
            wrong += hits != expectedHits;
            for (int step = 0; step < hits; ++step) {
                // Each starts elsewhere, so that different hits are read at once.
                const int hit = (step + thread * 3) % hits + 1;
                const zv_protein* protein = summary.getHit(hit);
                wrong += protein == nullptr;
            }
            wrong += differences(expected, withoutErrors(askEverything(summary))) != "";
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_THAT(errorNumbers(*file), IsEmpty());
}

// A summary that walks its hits back from the cache, freeing each so that it is read again, holds
// the file a short while at a time: a maker of the same cache file, which waits as long as the
// cache's connections do, still takes it meanwhile, as it could when each statement read alone.
TEST(DatabaseSummaryCache, AWalkReadingTheCacheLetsAnotherConnectionTakeTheFile) {
    // As long as the cache's connections wait for one another.
    constexpr int kMakerWaitMs = 100;
    constexpr int kAttempts = 20;
    const Written written(manyQueries(400));
    const Answers expected = written.answers(kUncached);
    ASSERT_EQ(differences(expected, written.answers(kCached)), "");
    ASSERT_TRUE(written.cacheIsValid());
    const auto file = written.open();
    zv_peptidesummary summary(*file, kCached.params());
    const int hits = summary.getNumberOfHits();
    ASSERT_GT(hits, 5);
    std::atomic<bool> done = false;
    std::atomic<int> refused = 0;
    std::thread maker([&] {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            refused += !mayTakeToWrite(written.cacheName(), kMakerWaitMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });
    int walked = 0;
    while (!done) {
        for (int hit = 1; hit <= hits; ++hit) {
            for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member)
                walked += protein->getNumPeptides() > 0;
            summary.freeHit(hit);
        }
    }
    maker.join();
    EXPECT_EQ(refused, 0);
    EXPECT_GT(walked, hits);
    EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "");
    EXPECT_THAT(errorNumbers(*file), IsEmpty());
}

/// The accessions of the members of each hit's family, the lead first, one list a hit.
std::vector<std::vector<std::string>> familiesOf(zv_peptidesummary& summary) {
    std::vector<std::vector<std::string>> families;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        auto& family = families.emplace_back();
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member)
            family.push_back(protein->getAccession());
    }
    return families;
}

// The members of a hit read back from the cache come with its lead, in one read of the file:
// asked for while another connection holds the file to write it, they are there at once, and
// nothing waits for that connection or fails.
TEST(DatabaseSummaryCache, TheMembersOfAHitComeFromTheCacheWithItsLead) {
    const SummaryOptions clustered{.flags = kReport.flags};
    const SummaryOptions cachedClustered{.flags = kReport.flags, .flags2 = ZVPEPSUM_USE_CACHE};
    const Written written(manyQueries(200));
    std::vector<std::vector<std::string>> expected;
    {
        const auto file = written.open();
        zv_peptidesummary summary(*file, clustered.params());
        expected = familiesOf(summary);
    }
    ASSERT_TRUE(
        std::ranges::any_of(expected, [](const auto& family) { return family.size() > 1; }));
    ASSERT_EQ(differences(written.answers(clustered), written.answers(cachedClustered)), "");
    ASSERT_TRUE(written.cacheIsValid(cachedClustered));
    const auto file = written.open();
    zv_peptidesummary summary(*file, cachedClustered.params());
    ASSERT_EQ(summary.getNumberOfHits(), std::ssize(expected));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(written.cacheName(cachedClustered).c_str(), &writer,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(writer, 2'000);
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const zv_protein* lead = summary.getHit(hit);
        ASSERT_NE(lead, nullptr) << hit;
        std::vector<std::string> family{lead->getAccession()};
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
            << hit;
        for (int member = 2; const zv_protein* protein = summary.getHit(hit, member); ++member)
            family.push_back(protein->getAccession());
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        EXPECT_EQ(family, expected[static_cast<std::size_t>(hit - 1)]) << hit;
        summary.freeHit(hit);
    }
    sqlite3_close(writer);
    EXPECT_THAT(errorNumbers(*file), IsEmpty());
    // Read anew after each was freed, the hits answer as before.
    EXPECT_EQ(familiesOf(summary), expected);
}

/// The accession of a protein, and the query, rank and peptide of each of its matches.
std::string matchesOf(zv_peptidesummary& summary, const zv_protein& protein) {
    std::string line = protein.getAccession() + ":";
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        const int query = protein.getPeptideQuery(n);
        const int rank = protein.getPeptideP(n);
        zv_peptide* match = nullptr;
        line += " " + std::to_string(query) + "." + std::to_string(rank) + "=" +
                (summary.getPeptide(query, rank, match) ? match->getPeptideStr() : "-");
    }
    return line;
}

/// Calls `visit` with matchesOf() each member of each hit, in order.
template <typename Visit>
void walkMembers(zv_peptidesummary& summary, Visit visit) {
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member)
            visit(matchesOf(summary, *protein));
    }
}

// Another maker may write the cache file while a walk reads it back, between two proteins, as a
// second set of the same tables: the rows of the walk's own set stay as they are, but their pages
// may not. The walk reads the file anew, and answers as a summary without the cache.
TEST(DatabaseSummaryCache, AWalkReadsTheCacheAnewOnceAnotherMakerHasWrittenIt) {
    const SummaryOptions clustered{.flags = kReport.flags};
    const SummaryOptions cachedClustered{.flags = kReport.flags, .flags2 = ZVPEPSUM_USE_CACHE};
    const Written written(manyQueries(400));
    std::vector<std::string> expected;
    {
        const auto file = written.open();
        zv_peptidesummary summary(*file, clustered.params());
        walkMembers(summary, [&](std::string line) { expected.push_back(std::move(line)); });
    }
    ASSERT_GT(expected.size(), 3U);
    ASSERT_EQ(differences(written.answers(clustered), written.answers(cachedClustered)), "");
    ASSERT_TRUE(written.cacheIsValid(cachedClustered));
    constexpr const char* kTablesWalked[] = {
        "cached_data__q_p_info",
        "cached_protein_inference__accessions",
        "cached_protein_inference__family_members",
        "cached_protein_inference__q_p_list",
        "cached_protein_inference__q_p_proteins",
        "cached_protein_inference__protein_data",
        "cached_protein_inference__proteins_superset",
        "cached_protein_inference__protein_components",
    };
    sqlite3* maker = nullptr;
    ASSERT_EQ(sqlite3_open_v2(written.cacheName(cachedClustered).c_str(), &maker,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(maker, 2'000);
    int sets = 0;
    const auto writeSet = [&] {
        // A set of its own, with the rows of the first, numbered below it: its rows go in among
        // the pages of the first set's, which they move.
        std::string sql = "BEGIN EXCLUSIVE;";
        for (const char* table : kTablesWalked)
            sql += std::string("CREATE TEMP TABLE copied AS SELECT * FROM ") + table +
                   " WHERE params_id = (SELECT min(params_id) FROM " + table +
                   "); UPDATE copied SET params_id = params_id - " + std::to_string(100 + ++sets) +
                   "; INSERT INTO " + table + " SELECT * FROM copied; DROP TABLE copied;";
        return sqlite3_exec(maker, (sql + "COMMIT").c_str(), nullptr, nullptr, nullptr) ==
               SQLITE_OK;
    };
    // Twice: the second time the hits are read again, through what the first walk kept.
    for (int walk = 0; walk < 2; ++walk) {
        const auto file = written.open();
        zv_peptidesummary summary(*file, cachedClustered.params());
        std::vector<std::string> walked;
        walkMembers(summary, [&](std::string line) {
            walked.push_back(std::move(line));
            EXPECT_TRUE(writeSet()) << sqlite3_errmsg(maker);
        });
        EXPECT_EQ(walked, expected) << walk;
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
            summary.freeHit(hit);
        walked.clear();
        walkMembers(summary, [&](std::string line) {
            walked.push_back(std::move(line));
            EXPECT_TRUE(writeSet()) << sqlite3_errmsg(maker);
        });
        EXPECT_EQ(walked, expected) << walk;
        EXPECT_THAT(errorNumbers(*file), IsEmpty());
    }
    sqlite3_close(maker);
}

/// The names of the tables, indexes and views of the SQLite database at `path`.
std::set<std::string> objectsOf(const std::string& path) {
    sqlite3* database = nullptr;
    sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    std::set<std::string> names;
    sqlite3_exec(
        database, "SELECT name FROM sqlite_master",
        [](void* found, int, char** values, char**) {
            static_cast<std::set<std::string>*>(found)->insert(values[0]);
            return 0;
        },
        &names, nullptr);
    sqlite3_close(database);
    return names;
}

/// Makes an SQLite database at `path` by running `sql` in it.
void makeDatabase(const std::string& path, const char* sql) {
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

TEST(DatabaseSummaryCache, AFileWithoutTablesBecomesACacheAndOneWithOtherTablesIsLeftAlone) {
    const Written written(manyQueries(100));
    const Answers expected = written.answers(kUncached);
    const std::string cache = written.cacheName();
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        bool becomesCache;
    } cases[] = {
        {"an empty file", [](const std::string& path) { writeFile(path, ""); }, true},
        // A database of one page, whose schema has no object.
        {"a database without tables",
         [](const std::string& path) { makeDatabase(path, "PRAGMA user_version = 7"); }, true},
        {"a database with a table of its own",
         [](const std::string& path) { makeDatabase(path, "CREATE TABLE notes (text)"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(cache);
        std::filesystem::create_directories(std::filesystem::path(cache).parent_path());
        c.make(cache);
        for (int pass = 0; pass < 2; ++pass) {
            const auto file = written.open();
            zv_peptidesummary summary(*file, kCached.params());
            EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "") << pass;
            EXPECT_TRUE(file->isValid()) << pass;
        }
        EXPECT_EQ(written.cacheIsValid(), c.becomesCache);
        if (!c.becomesCache) {
            EXPECT_EQ(objectsOf(cache), std::set<std::string>{"notes"});
        }
    }
}

/// Gives the page size of the database at `path` and the first page of `table` in it.
std::pair<std::int64_t, std::int64_t> pageOf(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto integer = [&](const std::string& sql) { return firstInteger(db, sql); };
    const std::int64_t size = integer("PRAGMA page_size");
    const std::int64_t root =
        integer("SELECT rootpage FROM sqlite_master WHERE name='" + table + "'");
    sqlite3_close(db);
    return {size, root};
}

/// Overwrites `bytes.size()` bytes of the file from `offset` on.
void overwrite(const std::string& path, std::int64_t offset, std::string_view bytes) {
    std::string content = readFile(path);
    ASSERT_LE(offset + std::ssize(bytes), std::ssize(content));
    content.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    writeFile(path, content);
}

/// Flips every bit of four bytes of the header of the first page of `table`: its count of cells
/// and where their content starts.
void flipPageHeader(const std::string& path, const std::string& table) {
    const auto [size, root] = pageOf(path, table);
    ASSERT_GT(root, 1);
    std::string content = readFile(path);
    for (std::int64_t at = (root - 1) * size + 3; at < (root - 1) * size + 7; ++at)
        content[static_cast<std::size_t>(at)] =
            static_cast<char>(~content[static_cast<std::size_t>(at)]);
    writeFile(path, content);
}

/// Makes the first record of `table` claim, for its first column, a text longer than the record:
/// the pages stay well formed, and only reading the record shows the damage.
void damageFirstRecord(const std::string& path, const std::string& table) {
    const auto [size, root] = pageOf(path, table);
    std::string content = readFile(path);
    const auto byte = [&](std::int64_t at) {
        return static_cast<unsigned char>(content[static_cast<std::size_t>(at)]);
    };
    const auto twoBytes = [&](std::int64_t at) { return byte(at) << 8 | byte(at + 1); };
    constexpr unsigned char kLeafTablePage = 13;
    std::int64_t page = root;
    // Down the leftmost children of the tree to its first leaf.
    while (byte((page - 1) * size) != kLeafTablePage) {
        const std::int64_t cell = (page - 1) * size + twoBytes((page - 1) * size + 12);
        page = std::int64_t{twoBytes(cell)} << 16 | twoBytes(cell + 2);
    }
    std::int64_t at = (page - 1) * size + twoBytes((page - 1) * size + 8);
    // Past the payload size and the rowid, each a varint, and the record's header size.
    for (int varint = 0; varint < 3; ++varint)
        while (byte(at++) >= 0x80) {
        }
    content[static_cast<std::size_t>(at)] = '\x7f';
    writeFile(path, content);
}

/// The last leaf of the tree of `table`, as SQLite accounts for its pages.
std::int64_t lastLeafOf(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT pageno FROM dbstat WHERE name=? AND pagetype='leaf' ORDER BY path "
                       "DESC LIMIT 1",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    const std::int64_t page =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return page;
}

// A record is not looked at when the cache is opened: SQLite finds it malformed when the walk
// reads it, and a read that fails then leaves the summary without what it had not read yet,
// which makes the file invalid.
TEST(DatabaseSummaryCache, ACacheWhoseRecordsFailOnlyWhenReadIsMadeAnewByTheNextSummary) {
    const Written written(manyQueries(300));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    const std::string cache = written.cacheName();
    const std::string sound = readFile(cache);
    const struct {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } damages[] = {
        {"a record longer than its page",
         [](const std::string& path) {
             damageFirstRecord(path, "cached_protein_inference__accessions");
         }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        writeFile(cache, sound);
        damage.spoil(cache);
        ASSERT_TRUE(written.cacheIsValid());
        {
            const auto file = written.open();
            zv_peptidesummary summary(*file, kCached.params());
            ASSERT_GE(summary.getNumberOfHits(), 1);
            askEverything(summary);
            EXPECT_THAT(errorNumbers(*file),
                        testing::Contains(zv_error_numbers::ERR_KTX_CACHE_READFAILED));
            EXPECT_FALSE(file->isValid());
        }
        expectWrittenAnewAndReadBack(written, expected);
    }
}

TEST(DatabaseSummaryCache, ADamagedCacheIsNotReadButWrittenAnew) {
    const Written written(manyQueries(300));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    ASSERT_TRUE(written.cacheIsValid());
    const std::string cache = written.cacheName();
    const std::string sound = readFile(cache);
    const std::string garbage(4096, '\x5a');
    const struct {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } damages[] = {
        {"a table dropped",
         [](const std::string& path) {
             makeDatabase(path, "DROP TABLE cached_protein_inference__accessions");
         }},
        {"four bytes flipped in a page",
         [](const std::string& path) {
             flipPageHeader(path, "cached_protein_inference__accessions");
         }},
        {"a page of garbage",
         [&](const std::string& path) {
             const auto [size, root] = pageOf(path, "cached_data__q_p_info");
             overwrite(path, (root - 1) * size, garbage);
         }},
        // Found on opening though no statement reads that leaf before the walk does.
        {"a last leaf of garbage",
         [&](const std::string& path) {
             const auto [size, root] = pageOf(path, "cached_data__q_p_info");
             const std::int64_t leaf = lastLeafOf(path, "cached_data__q_p_info");
             ASSERT_NE(leaf, root);
             overwrite(path, (leaf - 1) * size, garbage);
         }},
        // SQLite reads a page from the log where it is newer there than in the file.
        {"a last leaf of garbage in a file that keeps a write-ahead log",
         [&](const std::string& path) {
             makeDatabase(path, "PRAGMA journal_mode = WAL");
             const auto [size, root] = pageOf(path, "cached_data__q_p_info");
             const std::int64_t leaf = lastLeafOf(path, "cached_data__q_p_info");
             ASSERT_NE(leaf, root);
             overwrite(path, (leaf - 1) * size, garbage);
         }},
        {"a first page of garbage", [&](const std::string& path) { overwrite(path, 0, garbage); }},
        {"nothing but garbage",
         [](const std::string& path) { writeFile(path, std::string(8192, '\x5a')); }},
        // As a write that was killed leaves it, with the journal off: the set is not marked
        // complete, and pages that it wrote are missing or half-written.
        {"a write cut short",
         [&](const std::string& path) {
             makeDatabase(path, "UPDATE cached_protein_inference__pepsum_params SET valid_data=0");
             const auto [size, root] = pageOf(path, "cached_protein_inference__accessions");
             overwrite(path, (root - 1) * size, garbage);
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        writeFile(cache, sound);
        damage.spoil(cache);
        // First from the damaged file, then from the one written in its place.
        for (const bool anew : {false, true}) {
            const auto file = written.open();
            zv_peptidesummary summary(*file, kCached.params());
            for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
                EXPECT_NE(summary.getHit(hit), nullptr) << anew << ' ' << hit;
            EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "") << anew;
            EXPECT_TRUE(file->isValid()) << anew;
            if (anew)
                EXPECT_THAT(errorNumbers(*file), IsEmpty());
            else
                EXPECT_FALSE(errorNumbers(*file).empty());
            EXPECT_TRUE(written.cacheIsValid()) << anew;
        }
        // A log left beside the new file would be played into it once it keeps one too.
        EXPECT_FALSE(std::filesystem::exists(cache + "-wal"));
    }
}

/// Waits until the last change of the file at `path` lies a few seconds back, as it does for a
/// cache that a reader opens a while after its maker wrote it.
void waitUntilSettled(const std::string& path) {
    // A stamp settles once the clock has passed the second of the change by a few more.
    constexpr std::time_t kSettledAfter = 4;
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    std::this_thread::sleep_until(
        std::chrono::system_clock::from_time_t(status.st_ctim.tv_sec + kSettledAfter));
}

/// How the answers of a summary of `written` read from its cache differ from `expected`, and the
/// numbers of the errors of its file, which stays valid.
std::pair<std::string, std::vector<int>> cachedAnswersAndErrors(const Written& written,
                                                                const Answers& expected) {
    const auto file = written.open();
    zv_peptidesummary summary(*file, kCached.params());
    const std::string differing = differences(expected, withoutErrors(askEverything(summary)));
    EXPECT_TRUE(file->isValid());
    return std::pair(differing, errorNumbers(*file));
}

// The counts of the hits above the thresholds are read as a set is opened, also on a cache whose
// pages were found sound and that was read before: a record of them spoiled since, the file's
// modification time set back, has the summary made without the cache rather than losing its hits.
TEST(DatabaseSummaryCache, ASettledCacheWhoseCountsOfHitsAreSpoiledSinceIsMadeAnew) {
    const Written written(manyQueries(300));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    const std::string cache = written.cacheName();
    waitUntilSettled(cache);
    const auto answersAndErrors = [&] { return cachedAnswersAndErrors(written, expected); };
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(answersAndErrors(), std::pair(std::string(), std::vector<int>{})) << pass;
    const auto writtenAt = std::filesystem::last_write_time(cache);
    sqlite3* database = nullptr;
    sqlite3_open_v2(cache.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    const std::int64_t row =
        firstInteger(database, "SELECT rowid FROM cached_stats__hit_counts_above_threshold "
                               "WHERE is_decoy=0 AND threshold_type=1");
    sqlite3_close(database);
    spoilRecord(cache, "cached_stats__hit_counts_above_threshold", row);
    std::filesystem::last_write_time(cache, writtenAt);

    const auto [differing, errors] = answersAndErrors();
    EXPECT_EQ(differing, "");
    EXPECT_THAT(errors, testing::ElementsAre(zv_error_numbers::ERR_INVALID_CDB_FILE));
    EXPECT_TRUE(written.cacheIsValid());
    EXPECT_EQ(answersAndErrors(), std::pair(std::string(), std::vector<int>{}));
}

/// Two summaries of `written` read from its cache answer as `expected`, without an error, and
/// `note` stands beside the cache after each.
void expectNotedByTwoSoundSummaries(const Written& written, const Answers& expected,
                                    const std::string& note) {
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(cachedAnswersAndErrors(written, expected),
                  std::pair(std::string(), std::vector<int>{}))
            << pass;
        EXPECT_TRUE(std::filesystem::exists(note)) << pass;
    }
}

/// A summary of `written`, whose cache changed since `note` was made, answers as `expected` with
/// the cache reported invalid; the note went with the file, and the file made in its place is
/// read as sound.
void expectMadeAnewWithoutItsNote(const Written& written, const Answers& expected,
                                  const std::string& note) {
    const auto [differing, errors] = cachedAnswersAndErrors(written, expected);
    EXPECT_EQ(differing, "");
    EXPECT_THAT(errors, testing::Contains(zv_error_numbers::ERR_INVALID_CDB_FILE));
    EXPECT_FALSE(std::filesystem::exists(note));
    EXPECT_TRUE(written.cacheIsValid());
    EXPECT_EQ(cachedAnswersAndErrors(written, expected),
              std::pair(std::string(), std::vector<int>{}));
}

// A cache whose pages were all found sound is not read whole again while it stays as it was; a
// change shows in its stamp, even one that sets its modification time back.
TEST(DatabaseSummaryCache, ACacheNotedSoundIsLookedAtAgainOnceChanged) {
    const Written written(manyQueries(300));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    const std::string cache = written.cacheName();
    const std::string note = kestrix_internal::soundPagesNoteName(cache);
    // Only a file last written or changed a while before its pages are looked at is noted: a
    // modification time set back would not do, for it moves the change time.
    const auto anHourAgo = std::filesystem::last_write_time(cache) - std::chrono::hours(1);
    EXPECT_FALSE(std::filesystem::exists(note));
    waitUntilSettled(cache);
    expectNotedByTwoSoundSummaries(written, expected, note);
    const auto [size, root] = pageOf(cache, "cached_data__q_p_info");
    const std::int64_t leaf = lastLeafOf(cache, "cached_data__q_p_info");
    ASSERT_NE(leaf, root);
    overwrite(cache, (leaf - 1) * size, std::string(4096, '\x5a'));
    std::filesystem::last_write_time(cache, anHourAgo);

    expectMadeAnewWithoutItsNote(written, expected, note);
}

// The counts of a set that agreed with its rows are not counted again while the cache stays as
// it was; a cache changed since is counted again, and one whose counts no longer agree is made
// anew, whatever was noted of it before.
TEST(DatabaseSummaryCache, ACacheWhoseCountsAgreedIsCountedAgainOnceChanged) {
    const Written written(manyQueries(300));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    const std::string cache = written.cacheName();
    const std::string note = kestrix_internal::agreeingCountsNoteName(cache);
    EXPECT_FALSE(std::filesystem::exists(note));
    waitUntilSettled(cache);
    expectNotedByTwoSoundSummaries(written, expected, note);
    // One hit more than the set holds, with the file's modification time set back as it was.
    const auto writtenAt = std::filesystem::last_write_time(cache);
    runSql(cache, "UPDATE cached_stats__general_stats SET num_hits=num_hits+1");
    std::filesystem::last_write_time(cache, writtenAt);

    expectMadeAnewWithoutItsNote(written, expected, note);
}

/// The kind of lock that some connection of this process holds, as the file system sees it, on
/// the bytes that SQLite's readers lock together (F_UNLCK for none), asked through `probe`, a
/// descriptor of the file kept open: closing one would give up this process's locks on the file.
short lockOnSharedBytes(int probe) {
    constexpr off_t kSharedFirst = 0x40000000 + 2;
    constexpr off_t kSharedSize = 510;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSharedFirst;
    lock.l_len = kSharedSize;
    return ::fcntl(probe, F_OFD_GETLK, &lock) == 0 ? lock.l_type : short{-1};
}

// The notes beside a cache are made while other connections of the process read it: a reader's
// lock must hold on, or a maker in another process could write the pages under it.
TEST(DatabaseSummaryCache, NotingACacheKeepsTheLocksOfItsReaders) {
    const Written written(manyQueries(300));
    EXPECT_EQ(differences(written.answers(kUncached), written.answers(kCached)), "");
    const std::string cache = written.cacheName();
    waitUntilSettled(cache);
    const int probe = ::open(cache.c_str(), O_RDONLY);
    ASSERT_GE(probe, 0);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(cache.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(lockOnSharedBytes(probe), F_RDLCK);
    {
        const auto file = written.open();
        zv_peptidesummary summary(*file, kCached.params());
        EXPECT_TRUE(std::filesystem::exists(kestrix_internal::soundPagesNoteName(cache)));
        EXPECT_TRUE(std::filesystem::exists(kestrix_internal::agreeingCountsNoteName(cache)));
        EXPECT_EQ(lockOnSharedBytes(probe), F_RDLCK);
    }
    EXPECT_EQ(lockOnSharedBytes(probe), F_RDLCK);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(lockOnSharedBytes(probe), F_UNLCK);
    ::close(probe);
}

/// The bytes of a write-ahead log that SQLite writes for the database at `path` when every row of
/// `table` is written again, pages and all, with no checkpoint. The database itself is left as it
/// was.
std::string logOfRewrittenTable(const std::string& path, const std::string& table) {
    const TemporaryDirectory directory;
    const std::string copy = directory.path("copy.sdb");
    writeFile(copy, readFile(path));
    sqlite3* database = nullptr;
    sqlite3_open(copy.c_str(), &database);
    const std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; UPDATE " +
                            table + " SET rowid=rowid";
    sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
    // Read while the connection is open, which would play the log into the copy as it closes.
    std::string log = readFile(copy + "-wal");
    sqlite3_close(database);
    return log;
}

/// `log` with every frame of page `page` filled with `fill`, and the checksums of the frames made
/// anew as SQLite makes them, so that SQLite takes the log as one that it wrote.
std::string withLoggedPageFilled(std::string log, std::uint32_t page, char fill) {
    constexpr std::size_t kLogHeader = 32;
    constexpr std::size_t kFrameHeader = 24;
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t n = 0; n < 4; ++n)
            value = value << 8 | static_cast<unsigned char>(log[at + n]);
        return value;
    };
    const auto putWord = [&](std::size_t at, std::uint32_t value) {
        for (std::size_t n = 0; n < 4; ++n)
            log[at + n] = static_cast<char>(value >> (24 - 8 * n));
    };
    // The checksums add 32-bit words, big-endian when the magic number is odd.
    const bool bigEndian = (word(0) & 1) != 0;
    const auto wordOfSum = [&](std::size_t at) {
        const std::uint32_t stored = word(at);
        return bigEndian ? stored : __builtin_bswap32(stored);
    };
    const std::size_t pageSize = word(8);
    std::uint32_t first = word(24);
    std::uint32_t second = word(28);
    const auto addToSum = [&](std::size_t from, std::size_t length) {
        for (std::size_t at = from; at < from + length; at += 8) {
            first += wordOfSum(at) + second;
            second += wordOfSum(at + 4) + first;
        }
    };
    for (std::size_t frame = kLogHeader; frame + kFrameHeader + pageSize <= log.size();
         frame += kFrameHeader + pageSize) {
        if (word(frame) == page)
            std::fill_n(log.begin() + static_cast<std::ptrdiff_t>(frame + kFrameHeader), pageSize,
                        fill);
        addToSum(frame, 8);
        addToSum(frame + kFrameHeader, pageSize);
        putWord(frame + 16, first);
        putWord(frame + 20, second);
    }
    return log;
}

// SQLite reads a write-ahead log that it finds beside a cache in the rollback journal's mode, and
// a log copied there by hand is checked as SQLite reads it, not passed by the look at the file's
// own pages or by its note.
TEST(DatabaseSummaryCache, ALogBesideACacheIsCheckedWithTheCache) {
    const Written written(manyQueries(300));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    const std::string cache = written.cacheName();
    const std::string log = cache + "-wal";
    const std::int64_t leaf = lastLeafOf(cache, "cached_data__q_p_info");
    ASSERT_GT(leaf, 1);
    const std::string damagedLog =
        withLoggedPageFilled(logOfRewrittenTable(cache, "cached_data__q_p_info"),
                             static_cast<std::uint32_t>(leaf), '\x5a');
    // Noted sound first, as it is once a summary has read it a while after it was written.
    waitUntilSettled(cache);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    ASSERT_TRUE(std::filesystem::exists(kestrix_internal::soundPagesNoteName(cache)));

    writeFile(log, damagedLog);
    {
        const auto file = written.open();
        zv_peptidesummary summary(*file, kCached.params());
        EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "");
        EXPECT_TRUE(file->isValid());
        EXPECT_THAT(errorNumbers(*file), testing::Contains(zv_error_numbers::ERR_MISSING_CDB_FILE));
    }
    // Written anew, without the log, and read back as sound.
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(written.cacheIsValid());
    const auto file = written.open();
    zv_peptidesummary summary(*file, kCached.params());
    EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "");
    EXPECT_THAT(errorNumbers(*file), IsEmpty());
}

TEST(DatabaseSummaryCache, ASetThatCannotBeMarkedCompleteIsNeitherReadNorFoundAgain) {
    const Written written(manyQueries(100));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "");
    // The cache file now refuses the last statement of every write: the one that marks the
    // set complete. The set written already no longer counts.
    makeDatabase(written.cacheName(),
                 "UPDATE cached_protein_inference__pepsum_params SET valid_data=0; "
                 "CREATE TRIGGER refuse_completion BEFORE UPDATE OF valid_data ON "
                 "cached_protein_inference__pepsum_params BEGIN SELECT RAISE(ABORT, "
                 "'refused'); END");
    ASSERT_FALSE(written.cacheIsValid());
    for (int pass = 0; pass < 2; ++pass) {
        const auto file = written.open();
        zv_peptidesummary summary(*file, kCached.params());
        EXPECT_EQ(differences(expected, withoutErrors(askEverything(summary))), "") << pass;
        EXPECT_TRUE(file->isValid()) << pass;
        EXPECT_THAT(errorNumbers(*file), testing::Contains(zv_error_numbers::ERR_FAIL_MK_CDB_FILE))
            << pass;
        EXPECT_FALSE(written.cacheIsValid()) << pass;
    }
}

/// Whether `errors` holds no error but the warnings that a cache may give.
bool onlyCacheWarnings(const std::vector<int>& errors) {
    return std::ranges::all_of(errors, [](int number) {
        return number == zv_error_numbers::ERR_MISSING_CDB_FILE ||
               number == zv_error_numbers::ERR_FAIL_MK_CDB_FILE;
    });
}

TEST(DatabaseSummaryCache, MakersOfOneNewCacheLeaveOneThatTheNextSummaryCompletes) {
    const Written written(manyQueries(150));
    const Answers expected = written.answers(kUncached);
    const int rounds = kAddressesAreSanitized ? 1 : 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(written.cacheName());
        // Two processes start at once on a cache file that is not there yet.
        std::vector<pid_t> children(2);
        for (pid_t& child : children)
            inChild(
                [&] {
                    const auto file = written.open();
                    zv_peptidesummary summary(*file, kCached.params());
                    if (differences(expected, withoutErrors(askEverything(summary))) != "")
                        return 1;
                    return file->isValid() && onlyCacheWarnings(errorNumbers(*file)) ? 0 : 3;
                },
                &child);
        for (const pid_t child : children)
            EXPECT_TRUE(exitedWell(waitFor(child)));
        EXPECT_EQ(differences(expected, written.answers(kCached)), "");
        EXPECT_TRUE(written.cacheIsValid());

        // Eight threads on one file object do the same.
        std::filesystem::remove_all(written.cacheName());
        const auto shared = written.open();
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.emplace_back([&] {
                zv_peptidesummary summary(*shared, kCached.params());
                wrong += differences(expected, withoutErrors(askEverything(summary))) != "";
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(shared->isValid());
        EXPECT_TRUE(onlyCacheWarnings(errorNumbers(*shared)));
        EXPECT_EQ(differences(expected, written.answers(kCached)), "");
        EXPECT_TRUE(written.cacheIsValid());
    }
}

/// The parameter sets of the cache file at `path`: how many there are, and how many of them read
/// as complete.
std::pair<int, int> parameterSets(const std::string& path) {
    sqlite3* database = nullptr;
    std::pair<int, int> sets{-1, -1};
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            database,
            "SELECT count(1), total(valid_data=1) FROM cached_protein_inference__pepsum_params",
            [](void* found, int, char** values, char**) {
                *static_cast<std::pair<int, int>*>(found) = {std::stoi(values[0]),
                                                             std::stoi(values[1])};
                return 0;
            },
            &sets, nullptr);
    sqlite3_close(database);
    return sets;
}

/// How a maker of a summary fared.
enum Made { kRightWithoutWarning = 0, kWrong = 1, kOtherErrors = 3, kRightWithWarning = 10 };

/// Makes one cached summary of `written` and tells how it fared.
Made makeOne(const Written& written, const Answers& expected) {
    const auto file = written.open();
    zv_peptidesummary summary(*file, kCached.params());
    if (differences(expected, withoutErrors(askEverything(summary))) != "")
        return kWrong;
    const std::vector<int> errors = errorNumbers(*file);
    if (!file->isValid() || !onlyCacheWarnings(errors))
        return kOtherErrors;
    return errors.empty() ? kRightWithoutWarning : kRightWithWarning;
}

// Two makers that start together on a cache that is not there: both answer right, one of them
// writes the cache, and the other either goes without it, with a warning, or finds it finished
// and reads it. No other parameter set is left in the file.
TEST(DatabaseSummaryCache, OfTwoMakersStartedTogetherOneWritesTheCache) {
    const Written written(manyQueries(150));
    const Answers expected = written.answers(kUncached);
    const std::string cache = written.cacheName();
    const auto checkRound = [&](const std::vector<Made>& made) {
        EXPECT_THAT(made, testing::Each(testing::AnyOf(kRightWithoutWarning, kRightWithWarning)));
        // Both clean means that the second read what the first wrote: there is one set either way.
        EXPECT_THAT(made, testing::Contains(kRightWithoutWarning));
        EXPECT_EQ(parameterSets(cache), std::make_pair(1, 1));
        EXPECT_TRUE(written.cacheIsValid());
    };
    const int rounds = kAddressesAreSanitized ? 2 : 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(cache);
        // Two processes, held at a pipe until both are there.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children(2);
        for (pid_t& child : children)
            inChild(
                [&] {
                    close(gate[1]);
                    char byte = 0;
                    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                    }
                    return static_cast<int>(makeOne(written, expected));
                },
                &child);
        close(gate[0]);
        close(gate[1]);
        std::vector<Made> made;
        for (const pid_t child : children) {
            const int status = waitFor(child);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            made.push_back(static_cast<Made>(WEXITSTATUS(status)));
        }
        {
            SCOPED_TRACE("processes");
            checkRound(made);
        }

        // Two threads, each with its own results file object, released together.
        std::filesystem::remove_all(cache);
        std::vector<Made> madeByThreads(2);
        std::latch start(2);
        std::vector<std::thread> threads;
        for (Made& outcome : madeByThreads)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                outcome = makeOne(written, expected);
            });
        for (std::thread& thread : threads)
            thread.join();
        {
            SCOPED_TRACE("threads");
            checkRound(madeByThreads);
        }
    }
}

} // namespace
} // namespace kestrix_test

namespace kestrix_test {
namespace {

TEST(DatabaseSummaryCache, DuplicateMatchesAreKeptInTheCache) {
    // Queries 1 and 2 match the same peptide of P1, as two spectra of one peptide do.
    const Written written({.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}}}}},
                                       {.matches = {{"PEPTIDEK", 40, {{"P1"}}}}},
                                       {.matches = {{"SAMPLEK", 50, {{"P1"}}}}}}});
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "") << "writing";
    EXPECT_EQ(differences(expected, written.answers(kCached)), "") << "reading";
}

// In a search of 600 queries, queries q and q + 400 match one peptide: read back from the cache,
// P1's two matches of it keep their duplicate class (3) and their bold marks.
TEST(DatabaseSummaryCache, DuplicatesAmongManyQueriesAreKeptInTheCache) {
    const Written written(manyQueries(600));
    const Answers expected = written.answers(kUncached);
    EXPECT_EQ(differences(expected, written.answers(kCached)), "") << "writing";
    EXPECT_EQ(differences(expected, written.answers(kCached)), "") << "reading";
}

} // namespace
} // namespace kestrix_test
