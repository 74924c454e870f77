// From a results file to its summary, when files are cut short, processes die and threads compete.

#include "cache/answers.hpp"
#include "cache/searches.hpp"
#include "support/full_disk.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_vorlexresults::FLAGS;
using enum zv_peptidesummary::ZVPEPSUM;

// Holds a results file of eight queries in a temporary directory, with the answers its undamaged
// summary gives. A test damages or disturbs the file or its caches, opens it again and expects
// either an error or those same answers.
class Hardship : public testing::Test {
protected:
    // Runs before any derived class exists, so a call to usesCaches() from here would reach the
    // version below and not an override. The expected answers are therefore taken without going
    // through open() or wrongAnswers().
    Hardship() {
        Search search = decoySearch();
        search.queries.resize(8);
        text = textResults(search);
        expected = answersOf(*zv_vorlexresfilebase::createResfile(write(text).c_str()), 0);
    }

    virtual bool usesCaches() const { return true; }

    /// Also empties the caches.
    std::string write(std::string_view content) const {
        // Without this, a cache made from the previous content could answer for the new one.
        std::filesystem::remove_all(directory.path("cache"));
        return directory.write("F001234.dat", content);
    }

    std::unique_ptr<zv_vorlexresfilebase> open() const {
        return zv_vorlexresfilebase::createResfile(directory.path("F001234.dat").c_str(), 0, "",
                                                   usesCaches()
                                                       ? zv_vorlexresfilebase::RESFILE_USE_CACHE
                                                       : zv_vorlexresfilebase::RESFILE_NOFLAG,
                                                   directory.path("cache").c_str());
    }

    // Leaves out the recorded errors, since a damaged file may report some and still give the
    // right summary.
    static Answers answersOf(const zv_vorlexresfilebase& file, unsigned int flags2) {
        const SummaryOptions options{.flags = ZVRES_CLUSTER_PROTEINS, .flags2 = flags2};
        zv_peptidesummary summary(file, options.params());
        Answers answers = askEverything(summary);
        answers.erase("file: errors");
        return answers;
    }

    // Gives an empty text when nothing differs from the expected answers.
    std::string wrongAnswers(const zv_vorlexresfilebase& file) const {
        return differences(expected,
                           answersOf(file, usesCaches() ? ZVPEPSUM_USE_CACHE : ZVPEPSUM_NONE));
    }

    TemporaryDirectory directory;
    std::string text;
    Answers expected;
};

class HardshipBothWays : public Hardship, public testing::WithParamInterface<bool> {
    bool usesCaches() const override { return GetParam(); }
};

// Bool() runs the tests with false and true, which the lambda names InMemory and WithCaches.
INSTANTIATE_TEST_SUITE_P(, HardshipBothWays, testing::Bool(),
                         [](const auto& way) { return way.param ? "WithCaches" : "InMemory"; });

TEST_P(HardshipBothWays, AFileCutAnywhereGivesAnErrorOrTheRightSummary) {
    // Starts with an empty file and cuts 37 bytes later each time, which lands at varied points
    // within lines and sections without trying every length.
    for (std::size_t length = 0; length < text.size(); length += 37) {
        write(text.substr(0, length));
        const auto file = open();
        if (file->isValid()) {
            ASSERT_EQ(wrongAnswers(*file), "") << "cut at " << length;
        } else {
            // An invalid file must still be fit to build a summary from, without an exception.
            EXPECT_NO_THROW(zv_peptidesummary{*file}) << "cut at " << length;
        }
    }
}

// The threads share one file object, while each builds a summary of its own. With caches they also
// compete to write and read the same cache files.
TEST_P(HardshipBothWays, EightThreadsSummariseOneFile) {
    const auto file = open();
    std::vector<std::future<std::string>> threads;
    // The async policy forces real threads; the default might run the calls one after another
    // inside get().
    for (int thread = 0; thread < 8; ++thread)
        threads.push_back(std::async(std::launch::async, [&] { return wrongAnswers(*file); }));
    for (auto& thread : threads)
        EXPECT_EQ(thread.get(), "");
    EXPECT_TRUE(file->isValid()) << file->getLastErrorString();
}

TEST_F(Hardship, AProcessKilledWhileIndexingMisleadsNobody) {
    // The size of a complete cache file. The limits tried below all fall short of it, the last by
    // a single byte, so indexing cannot finish.
    const std::size_t size = std::filesystem::file_size(open()->getCacheFileName());
    for (const std::size_t written : {std::size_t{0}, size / 2, size - 1}) {
        // Empties the caches, so that the child has to index the file anew.
        write(text);
        const pid_t process = fork();
        if (process == 0) {
            const FullDisk disk(written);
            // A write past the file size limit raises SIGXFSZ. Turning that into SIGKILL ends the
            // child in the middle of writing, with no chance to tidy up.
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            open();
            // Reached just when the child was not killed. Unlike exit, it skips the cleanup
            // inherited from the parent process.
            _exit(0);
        }
        int status = 0;
        waitpid(process, &status, 0);
        // Confirms that the child died by a signal; had it finished, the round would prove
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto file = open();
        EXPECT_EQ(wrongAnswers(*file), "") << "killed at " << written;
        // A cache of full size shows that the remains of the broken one were replaced, and not
        // merely passed over.
        EXPECT_EQ(std::filesystem::file_size(file->getCacheFileName()), size);
    }
}

// A query whose best first-pass matches, target and decoy, score below zero, as only damage makes
// them. Weighing its error-tolerant matches asks for that best score, which reads as unknown.
TEST(DamagedScores, AnErrorTolerantMatchIsWeighedAgainstNoFirstPassScoreWhereThatIsBelowZero) {
    Search search = errorTolerantSearch();
    search.queries.resize(1);
    Query& query = search.queries.front();
    query.matches = {{.sequence = "AMCKNSSSR", .score = -5}};
    query.decoys = {{.sequence = "RSSSNKCMA", .score = -5}};
    // The target's 90 lies above the identity threshold and the decoy's 20 below it.
    query.errorTolerant = {
        {.sequence = "FMCKGR", .score = 90, .unsuspectedMod = UnsuspectedMod{.position = 4}}};
    query.errorTolerantDecoys = {
        {.sequence = "RGKCMF", .score = 20, .unsuspectedMod = UnsuspectedMod{.position = 2}}};
    const TemporaryDirectory directory;
    const auto file =
        zv_vorlexresfilebase::createResfile(directory.write("F1.dat", textResults(search)).c_str());
    const SummaryOptions options{.flags = ZVRES_CLUSTER_PROTEINS | ZVRES_INTEGRATED_ERR_TOL,
                                 .targetFdr = 0.2};
    zv_peptidesummary summary(*file, options.params());

    // Nothing is known to beat, so the error-tolerant match counts, being above the identity
    // threshold of 30.
    zv_peptide* best = nullptr;
    ASSERT_TRUE(summary.getPeptide(1, 1, best));
    EXPECT_EQ(best->getPeptideStr(), "FMCKGR");
    EXPECT_TRUE(best->getIsFromErrorTolerant());
    EXPECT_FALSE(askEverything(summary).empty());
}

TEST(DamagedSections, AFileWithoutItsPeptidesSectionSummarisesThroughItsIndexAsInMemory) {
    Search search = decoySearch();
    search.queries.resize(4);
    std::string text = textResults(search);
    const std::size_t title = text.find("name=\"peptides\"");
    ASSERT_NE(title, std::string::npos);
    // Cuts from the boundary line before the section's title up to the next boundary line, which
    // stays to open the section after it. Both ends are moved one past the newline, so the line
    // before the gap keeps its ending.
    const std::size_t begin = text.rfind("\n--", title) + 1;
    text.erase(begin, text.find("\n--", title) + 1 - begin);
    ASSERT_EQ(text.find("name=\"peptides\""), std::string::npos);

    const TemporaryDirectory directory;
    const std::string path = directory.write("F001234.dat", text);
    const auto answersOf = [&](unsigned int flags) {
        const auto file = zv_vorlexresfilebase::createResfile(path.c_str(), 0, "", flags,
                                                              directory.path("cache").c_str());
        zv_peptidesummary summary(*file, SummaryOptions{.flags = ZVRES_CLUSTER_PROTEINS}.params());
        // The errors are among the answers: reading through the index must find the file no
        // worse, and no better, than reading it whole.
        return askEverything(summary);
    };
    // The summary read whole comes first and makes no cache, so the second call has to build the
    // index from the damaged file itself.
    const Answers inMemory = answersOf(zv_vorlexresfilebase::RESFILE_NOFLAG);
    EXPECT_EQ(differences(inMemory, answersOf(zv_vorlexresfilebase::RESFILE_USE_CACHE)), "");
}

} // namespace
} // namespace kestrix_test
