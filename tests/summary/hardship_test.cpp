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

class Hardship : public testing::Test {
protected:
    Hardship() {
        Search search = decoySearch();
        search.queries.resize(8);
        text = textResults(search);
        expected = answersOf(*zv_vorlexresfilebase::createResfile(write(text).c_str()), 0);
    }

    virtual bool usesCaches() const { return true; }

    /// Also empties the caches.
    std::string write(std::string_view content) const {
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

    static Answers answersOf(const zv_vorlexresfilebase& file, unsigned int flags2) {
        const SummaryOptions options{.flags = ZVRES_CLUSTER_PROTEINS, .flags2 = flags2};
        zv_peptidesummary summary(file, options.params());
        Answers answers = askEverything(summary);
        answers.erase("file: errors");
        return answers;
    }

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

INSTANTIATE_TEST_SUITE_P(, HardshipBothWays, testing::Bool(),
                         [](const auto& way) { return way.param ? "WithCaches" : "InMemory"; });

TEST_P(HardshipBothWays, AFileCutAnywhereGivesAnErrorOrTheRightSummary) {
    for (std::size_t length = 0; length < text.size(); length += 37) {
        write(text.substr(0, length));
        const auto file = open();
        if (file->isValid()) {
            ASSERT_EQ(wrongAnswers(*file), "") << "cut at " << length;
        } else {
            EXPECT_NO_THROW(zv_peptidesummary{*file}) << "cut at " << length;
        }
    }
}

TEST_P(HardshipBothWays, EightThreadsSummariseOneFile) {
    const auto file = open();
    std::vector<std::future<std::string>> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.push_back(std::async(std::launch::async, [&] { return wrongAnswers(*file); }));
    for (auto& thread : threads)
        EXPECT_EQ(thread.get(), "");
    EXPECT_TRUE(file->isValid()) << file->getLastErrorString();
}

TEST_F(Hardship, AProcessKilledWhileIndexingMisleadsNobody) {
    const std::size_t size = std::filesystem::file_size(open()->getCacheFileName());
    for (const std::size_t written : {std::size_t{0}, size / 2, size - 1}) {
        write(text);
        const pid_t process = fork();
        if (process == 0) {
            const FullDisk disk(written);
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            open();
            _exit(0);
        }
        int status = 0;
        waitpid(process, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto file = open();
        EXPECT_EQ(wrongAnswers(*file), "") << "killed at " << written;
        EXPECT_EQ(std::filesystem::file_size(file->getCacheFileName()), size);
    }
}

} // namespace
} // namespace kestrix_test
