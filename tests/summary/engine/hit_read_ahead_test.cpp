#include "summary/engine/hit_read_ahead.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::HitReadAhead;

constexpr std::size_t kQueries = 5000;
constexpr int kHits = 320;

/// Walks on from `first` to `last`, reloading `matchesEach` matches a hit, and reads ahead where
/// the rule asks, as a format does. Returns the hits that each read ahead served, from the first
/// up to but not including the end.
std::vector<std::pair<int, int>> walk(HitReadAhead& rule, int first, int last, int matchesEach) {
    std::vector<std::pair<int, int>> reads;
    for (int hit = first; hit <= last; ++hit) {
        const bool walksOn = rule.walksOn(hit);
        if (rule.wantsToRead(hit, kQueries, kHits, walksOn)) {
            std::size_t taken = 0;
            const int end = rule.offerHits(
                hit, kHits, [&](int) { taken += static_cast<std::size_t>(matchesEach); },
                [&] { return taken; });
            rule.serves(hit, end);
            reads.emplace_back(hit, end);
        }
        for (int n = 0; n < matchesEach; ++n)
            rule.reloaded();
    }
    return reads;
}

TEST(HitReadAhead, ReadsAheadOnceAWalkHasGoneThroughAShareOfTheHits) {
    HitReadAhead rule{{.atLeast = 65536, .perQuery = 2}};
    // 1250 matches (a quarter of the queries) and 20 hits (a sixteenth) before the first read,
    // which takes as many matches again as were reloaded, 2000.
    const auto reads = walk(rule, 1, kHits, 100);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), std::pair(21, 41));
    EXPECT_EQ(reads.back().second, kHits + 1);
    // A walk over hits that the last read serves reads nothing more for them.
    EXPECT_TRUE(walk(rule, kHits - 10, kHits, 100).empty());
}

TEST(HitReadAhead, AWalkNearsItsFirstReadOnceTwoThirdsOfTheWaitAreBehindIt) {
    // The first read comes at hit 21, after 20 hits (a sixteenth of 320) and 1250 matches (a
    // quarter of the queries): two thirds of the 20 hits are 14, and 1250 matches of 100 a hit
    // are reloaded by hit 14, of 10 a hit only by hit 126.
    const struct {
        int matchesEach;
        int firstNear;
    } cases[] = {{100, 15}, {10, 126}};
    for (const auto& c : cases) {
        HitReadAhead rule{{.atLeast = 65536, .perQuery = 2}};
        int firstNear = 0;
        for (int hit = 1; hit <= kHits && firstNear == 0; ++hit) {
            rule.walksOn(hit);
            if (rule.nearsFirstRead(hit, kQueries, kHits))
                firstNear = hit;
            for (int n = 0; n < c.matchesEach; ++n)
                rule.reloaded();
        }
        EXPECT_EQ(firstNear, c.firstNear) << c.matchesEach;
    }

    // A walk begun anew counts its hits and matches from where it began.
    HitReadAhead rule{{.atLeast = 65536, .perQuery = 2}};
    walk(rule, 1, 18, 100);
    rule.walksOn(200);
    EXPECT_FALSE(rule.nearsFirstRead(200, kQueries, kHits));

    // A Pace that waits for no share of the hits reads ahead soon enough without.
    HitReadAhead soon{{.atLeast = 65536, .perQuery = 2},
                      {.afterAShareOfTheHits = false, .noFurtherThanWalked = true}};
    walk(soon, 1, 5, 1000);
    EXPECT_FALSE(soon.nearsFirstRead(6, kQueries, kHits));
}

TEST(HitReadAhead, ReadsNoFurtherAheadThanTheWalkHasGoneWhereThePaceSaysSo) {
    HitReadAhead rule{{.atLeast = 65536, .perQuery = 2},
                      {.queriesForEachMatchBefore = 8,
                       .afterAShareOfTheHits = false,
                       .noFurtherThanWalked = true}};
    // 1024 matches (the fewest, more than an eighth of the queries) before the first read, after
    // 11 hits of 100: it takes 11 hits, and then each time twice as many, up to the hits walked.
    const auto reads = walk(rule, 1, kHits, 100);
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[0], std::pair(12, 23));
    EXPECT_EQ(reads[1], std::pair(23, 45));
    for (const auto& [from, end] : reads)
        EXPECT_LE(end - from, from - 1) << from;
    EXPECT_EQ(reads.back().second, kHits + 1);

    // Begun anew from the middle, with matches ten times as many a hit: the matches come first.
    const auto again = walk(rule, 100, 130, 1000);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), std::pair(102, 104));
}

} // namespace
} // namespace kestrix_test
