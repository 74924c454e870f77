#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/read_back_walk.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrix_test {
namespace {

using zentavo::zv_peptidesummary;

constexpr int kQueries = 3000;

TEST(DatabaseCacheReadBack, AWalkOverEveryHitReadsTheResultsDatabaseInFileOrder) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    const ReadBackWalk walks = walkWrittenThenReadBack(open);
    ASSERT_GT(walks.written.matches, 5 * kQueries);
    EXPECT_EQ(walks.reread.matches, walks.written.matches);
    EXPECT_EQ(walks.reread.residues, walks.written.residues);
    EXPECT_DOUBLE_EQ(walks.reread.scores, walks.written.scores);
    // The matches of a hit lie all over the file: reloaded one at a time, in the order of the
    // hits, each takes most of a read of its own. Read ahead in the order of the file, the pages
    // that one needs are mostly those that the matches before it read.
    EXPECT_GT(walks.reads, 0);
    EXPECT_LT(walks.reads, walks.reread.matches / 2);
}

TEST(DatabaseCacheReadBack, SummariesOfOneFileWalkedInTurnOnOneThreadEachReadTheirOwnMatches) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    const Walked written = walkEveryHit(open.summary(kCachedReport));
    open.reopen();
    zv_peptidesummary& first = open.summary(kCachedReport);
    zv_peptidesummary& second = open.summary(kCachedReport);
    // A third summary reads ahead and goes before its hits take what it read.
    {
        zv_peptidesummary gone(open.file(), kCachedReport.params());
        Walked part;
        for (int hit = 1; hit <= gone.getNumberOfHits() / 2; ++hit) {
            walkHit(gone, hit, part);
            gone.freeHit(hit);
        }
        // Hits let go of before their matches were asked for.
        for (int hit = gone.getNumberOfHits() / 2 + 1; hit <= gone.getNumberOfHits(); ++hit) {
            ASSERT_NE(gone.getHit(hit), nullptr);
            gone.freeHit(hit);
        }
    }
    Walked byFirst;
    Walked bySecond;
    const int hits = first.getNumberOfHits();
    ASSERT_EQ(second.getNumberOfHits(), hits);
    for (int hit = 1; hit <= hits; ++hit) {
        walkHit(first, hit, byFirst);
        first.freeHit(hit);
        // The second walks the same hits backwards, then forwards again from the middle.
        const int other = hit <= hits / 2 ? hits / 2 + 1 - hit : hit;
        walkHit(second, other, bySecond);
        second.freeHit(other);
    }
    for (const Walked& walked : {byFirst, bySecond}) {
        EXPECT_EQ(walked.matches, written.matches);
        EXPECT_EQ(walked.residues, written.residues);
        // Summed in another order.
        EXPECT_NEAR(walked.scores, written.scores, 1e-9 * written.scores);
    }
}

} // namespace
} // namespace kestrix_test
