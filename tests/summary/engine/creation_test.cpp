/*
 * Drives a peptide summary through its life: created later by an explicit call, cancelled before
 * or during that call, left without protein grouping, and asked for hits that were freed. Every
 * test opens the same small search and varies the flags, so the expected scores and sequences can
 * be traced back to that one table. Completion is judged by what the progress call returns, and
 * the errors that the search collects show which questions were refused. Where the cache matters,
 * a summary is asked for twice with equal options: the first writes what the second reads.
 */
#include <filesystem>

#include "kestrix/logging/loggers.hpp"
#include "summary/engine/engine_test_support.hpp"

namespace kestrix_test {
namespace {

/// A family of A and B, with C a subset of A; and D on its own.
const Search kFamily{.queries = {
                         {.matches = {{"AAAAAAK", 90, {{"A"}, {"B"}, {"C"}}}}},
                         {.matches = {{"CCCCCCK", 80, {{"A"}}}}},
                         {.matches = {{"DDDDDDK", 70, {{"B"}}}}},
                         {.matches = {{"EEEEEEK", 60, {{"D"}}}}},
                     }};
constexpr unsigned int kClustered = ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS;

// No detail is asked for, since the return value alone tells whether creation has finished.
bool isComplete(const zv_peptidesummary& summary) {
    return summary.getCreateSummaryProgress(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
}

TEST(Creation, ADeferredSummaryAnswersNothingUntilItIsCreatedOnce) {
    OpenSearch search(kFamily);
    auto& summary = search.summary({.flags2 = ZVPEPSUM_DEFERRED_CREATE});
    EXPECT_FALSE(isComplete(summary));
    // Questions asked too early get an empty answer, null or 0, and leave one error apiece that
    // names the function.
    EXPECT_EQ(summary.getHit(1), nullptr);
    EXPECT_EQ(summary.getNumHitsAboveIdentity(20), 0);
    EXPECT_THAT(
        search.errors(),
        ElementsAre(
            "Attempting to call function kestrix_internal::zv_peptidesummarybase::getHit before createSummary() has completed",
            HasSubstr("zv_vorlexresultsbase::getNumHitsAboveIdentity")));

    EXPECT_TRUE(summary.createSummary());
    // The second call returns false although the summary is complete, so false does not by itself
    // mean that creation failed.
    EXPECT_FALSE(summary.createSummary());
    EXPECT_TRUE(isComplete(summary));
    EXPECT_EQ(summary.getHit(1)->getAccession(), "A");
}

TEST(Creation, ProgressCombinesTheTaskWithItsPercentage) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary();
    // The progress goes in through the file after the summary is made, and the summary reports it
    // from there. The task's own 50% comes back unchanged, while the total is a different number,
    // 43.
    search.file().outputKeepAlive(zv_vorlexresfilebase::KA_GROUPPROTEINS_GP, 50, "A", 4, 9);
    int total = 0, percent = 0, hit = 0, query = 0;
    unsigned int task = 0;
    std::string accession, text;
    summary.getCreateSummaryProgress(&total, &task, &percent, accession, &hit, &query, text);
    EXPECT_EQ(std::tuple(total, task, percent, accession, hit, query),
              std::tuple(43, 3u, 50, "A", 4, 9));
}

TEST(Creation, CancellingLeavesNeitherHitsNorACache) {
    OpenSearch search(kFamily);
    auto& summary = search.summary({.flags2 = ZVPEPSUM_DEFERRED_CREATE | ZVPEPSUM_USE_CACHE});
    // Cancelling before creation has begun still counts when createSummary() is called afterwards.
    summary.cancelCreateSummary();
    EXPECT_FALSE(summary.createSummary());
    EXPECT_FALSE(isComplete(summary));
    EXPECT_EQ(summary.getNumberOfHits(), 0);
    EXPECT_FALSE(std::filesystem::exists(summary.getCacheFileName()));
}

/// Cancels a summary when its inference logs that it has made a hit.
class CancelAtFirstHit : public zentavo::zv_logger {
public:
    using Monitor = zentavo::zv_loggingmonitor;

    explicit CancelAtFirstHit(zv_peptidesummary& summary) : summary_(summary) {
        monitor_.setLogMask(0xff);
    }
    // The default monitor outlives this object. A handler left registered would refer to a
    // destroyed object, and a mask left at 0xff would change the logging of later tests.
    ~CancelAtFirstHit() override {
        monitor_.setLogMask(oldMask_);
        monitor_.removeLogEventsHandler(handler_);
    }

    void onLogMessage(Monitor::Level_e, Monitor::Source_e, int number, const std::string&,
                      const char*, int, int) override {
        // Other messages pass without effect, so the cancel arrives while createSummary() is
        // already at work.
        if (number == zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_CREATED)
            summary_.cancelCreateSummary();
    }

private:
    zv_peptidesummary& summary_;
    Monitor& monitor_ = Monitor::getDefaultMonitor();
    // Read before the constructor's body widens the mask, so this is the value to put back. It
    // must stay below monitor_, because members are initialised in the order of their declaration.
    int oldMask_ = monitor_.getLogMask();
    int handler_ = monitor_.addLogEventsHandler(*this);
};

TEST(Creation, CancellingDuringInferenceIsNotASuccess) {
    OpenSearch search(kFamily);
    auto& summary = search.summary({.flags = kClustered, .flags2 = ZVPEPSUM_DEFERRED_CREATE});
    // It has to exist before createSummary() runs in order to hear its messages, and being
    // declared last it is destroyed before the summary it refers to.
    const CancelAtFirstHit canceller(summary);
    EXPECT_FALSE(summary.createSummary());
    EXPECT_FALSE(isComplete(summary));
}

TEST(Creation, WithoutGroupingMatchesAreReadOnDemand) {
    OpenSearch search(kFamily);
    auto& summary = search.summary({.flags2 = ZVPEPSUM_NO_PROTEIN_GROUPING});
    EXPECT_TRUE(isComplete(summary));
    EXPECT_EQ(summary.getNumberOfHits(), 0);
    EXPECT_THAT(summary.getIonsScoreHistogram(), IsEmpty());
    // No hits were built, yet the match of query 3 can still be read.
    EXPECT_THAT(rankedSequences(summary, 3), ElementsAre("DDDDDDK"));
}

TEST(Hits, AreFreedOnlyWhenTheyCanBeReadAgain) {
    OpenSearch search(kFamily);
    auto& uncached = search.summary({.flags = kClustered});
    const zv_protein* kept = uncached.getHit(1);
    uncached.freeHit(1);
    // Without a cache there is nothing to reload from, so freeHit() leaves the very same protein
    // in place.
    EXPECT_EQ(uncached.getHit(1, 1), kept);
    EXPECT_EQ(uncached.getHit(0), nullptr);
    EXPECT_EQ(uncached.getHit(3), nullptr);

    const SummaryOptions options{.flags = kClustered,
                                 .flags2 = ZVPEPSUM_USE_CACHE | ZVPEPSUM_DISCARD_RELOADABLE};
    // The second round frees again what the first has reloaded.
    for (zv_peptidesummary* summary : {&search.summary(options), &search.summary(options)}) {
        for (int round = 0; round < 2; ++round) {
            summary->freeHit(1);
            // Each loads its matches in turn, and none may get them twice.
            EXPECT_EQ(summary->getHit(1)->getPeptideIonsScore(2), 80);
            EXPECT_EQ(summary->getNextSubsetProtein(1, 1)->getPeptideIonsScore(1), 90);
            EXPECT_EQ(summary->getHit(1, 2)->getPeptideIonsScore(2), 70);
            // A has two matches, 90 and 80. Had they been loaded twice, a third would be found
            // here instead of -1.
            EXPECT_EQ(summary->getHit(1)->getPeptideQuery(3), -1);
            EXPECT_EQ(summary->getPeptide(2, 1).getPeptideStr(), "CCCCCCK");
        }
    }
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(Hits, CountsStoredForALevelOfZeroDoNotPassForOtherLevels) {
    OpenSearch search(kFamily);
    const SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE, .minProbability = 0};
    search.summary(options);
    const auto& cached = search.summary(options);
    // Going from 1 in 20 to 1 in 1e6 raises the score needed by 10 * log10(50000), about 47, so 90
    // and 80 still pass but 70 and 60 do not.
    EXPECT_EQ(cached.getNumHitsAboveIdentity(1e6), 2);
    EXPECT_EQ(cached.getNumHitsAboveIdentity(20), 4);
}

} // namespace
} // namespace kestrix_test
