#include "summary/cache/first_hit_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::FirstHitOrder;

constexpr int kNoHit = FirstHitOrder::kNoHit;

struct Note {
    std::uint32_t slot;
    int firstHit;
};

/// The runs that the order gives for these notes.
std::vector<std::vector<std::uint32_t>> runsOf(std::size_t numSlots, std::uint32_t smallestRun,
                                               const std::vector<Note>& notes) {
    FirstHitOrder order(numSlots, smallestRun);
    for (const Note& note : notes)
        order.note(note.slot, note.firstHit);
    std::vector<std::vector<std::uint32_t>> runs;
    order.visitRuns(
        [&](std::span<const std::uint32_t> run) { runs.emplace_back(run.begin(), run.end()); });
    return runs;
}

TEST(FirstHitOrder, SortsSlotsByFirstHitThenSlotWithThoseInNoHitLast) {
    // Hits on both sides of 0 and far apart; a slot noted twice keeps its latest hit.
    const std::vector<Note> notes = {
        {9, 3}, {2, kNoHit}, {4, 3}, {7, -2}, {1, 70'000}, {5, 0},
        {0, 3}, {8, kNoHit}, {3, 1}, {6, 5},  {6, 1},
    };
    // Worked out by hand: -2: 7; 0: 5; 1: 3 6; 3: 0 4 9; 70000: 1; none: 2 8.
    const std::vector<std::uint32_t> expected = {7, 5, 3, 6, 0, 4, 9, 1, 2, 8};
    const auto runs = runsOf(12, /*smallestRun=*/1'000, notes);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0], expected);
}

TEST(FirstHitOrder, GivesWholeHitsInRunsNoLongerThanTheLimitUnlessAHitIsLonger) {
    // 2000 slots: slot s is in hit s / 10 % 50, and every seventh in none; hit 13 has 100 more.
    std::vector<Note> notes;
    std::map<int, std::vector<std::uint32_t>> byHit;
    for (std::uint32_t slot = 0; slot < 2'000; ++slot) {
        const int hit = slot % 7 == 0 ? kNoHit : static_cast<int>(slot / 10 % 50);
        notes.push_back({slot, hit});
        byHit[hit].push_back(slot);
    }
    for (std::uint32_t slot = 2'000; slot < 2'100; ++slot) {
        notes.push_back({slot, 13});
        byHit[13].push_back(slot);
    }
    constexpr std::uint32_t kSmallestRun = 60;
    const auto runs = runsOf(2'200, kSmallestRun, notes);

    // An eighth of the 2100 slots is longer than the smallest run.
    const std::size_t limit = 2'100 / 8 + 1;
    std::vector<std::uint32_t> all;
    std::vector<std::uint32_t> expected;
    for (const auto& [hit, slots] : byHit)
        expected.insert(expected.end(), slots.begin(), slots.end());
    std::map<std::uint32_t, int> hitOf;
    for (const Note& note : notes)
        hitOf[note.slot] = note.firstHit;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        ASSERT_FALSE(runs[run].empty());
        const bool holdsOneHit = hitOf[runs[run].front()] == hitOf[runs[run].back()];
        EXPECT_TRUE(runs[run].size() <= limit || holdsOneHit) << "run " << run;
        // No hit goes on from one run into the next.
        if (run + 1 < runs.size()) {
            EXPECT_NE(hitOf[runs[run].back()], hitOf[runs[run + 1].front()]) << "run " << run;
        }
        all.insert(all.end(), runs[run].begin(), runs[run].end());
    }
    EXPECT_GT(runs.size(), 4U);
    EXPECT_EQ(all, expected);
}

TEST(FirstHitOrder, VisitsNothingWhereNothingIsNotedOrOnceItIsVisited) {
    EXPECT_TRUE(runsOf(100, 10, {}).empty());
    FirstHitOrder order(10);
    order.note(4, 2);
    int visits = 0;
    for (int pass = 0; pass < 2; ++pass)
        order.visitRuns([&](std::span<const std::uint32_t>) { ++visits; });
    EXPECT_EQ(visits, 1);
}

} // namespace
} // namespace kestrix_test
