#include "summary/engine/hit_read_ahead.hpp"

#include <gtest/gtest.h>

namespace kestrix_test {
namespace {

using kestrix_internal::HitReadAhead;

constexpr std::size_t kQueries = 5000;
constexpr int kHits = 320;

/// Walks on from `first` to `last`, reloading `matchesEach` matches a hit, and reads ahead where
/// the rule asks, as a format does. Returns the first hit read ahead from, or 0.
int walk(HitReadAhead& rule, int first, int last, int matchesEach) {
    int readFrom = 0;
    for (int hit = first; hit <= last; ++hit) {
        const bool walksOn = rule.walksOn(hit);
        if (rule.wantsToRead(hit, kQueries, kHits, walksOn)) {
            if (readFrom == 0)
                readFrom = hit;
            std::size_t taken = 0;
            const int end = rule.offerHits(
                hit, kHits, [&](int) { taken += static_cast<std::size_t>(matchesEach); },
                [&] { return taken; });
            rule.serves(hit, end);
        }
        for (int n = 0; n < matchesEach; ++n)
            rule.reloaded();
    }
    return readFrom;
}

TEST(HitReadAhead, AWalkOverHitsReadAheadBeforeReadsThemAheadAgainOnceTheLastHitIsLetGo) {
    HitReadAhead rule{{.atLeast = 65536, .perQuery = 2}};
    // 1250 matches (a quarter of the queries) and 20 hits (a sixteenth) before the first read.
    ASSERT_EQ(walk(rule, 1, kHits, 100), 21);
    EXPECT_FALSE(rule.letsGoOfTheLastHit(kHits - 1, kHits));
    EXPECT_TRUE(rule.letsGoOfTheLastHit(kHits, kHits));
    // Walked again from the middle: nothing is held for these hits any longer.
    EXPECT_EQ(walk(rule, kHits / 2, kHits, 100), kHits / 2 + 20);
}

TEST(HitReadAhead, KeepsWhatItReadAheadWhileTheLastHitIsNotLetGo) {
    HitReadAhead rule{{.atLeast = 65536, .perQuery = 2}};
    ASSERT_EQ(walk(rule, 1, kHits / 2, 100), 21);
    EXPECT_FALSE(rule.letsGoOfTheLastHit(kHits, kHits));
    // A walk over hits that the read ahead serves reads nothing more for them.
    EXPECT_EQ(walk(rule, kHits / 4, kHits / 2, 100), 0);
}

} // namespace
} // namespace kestrix_test
