/*
 * Checks two parts that the searches build on, with no database involved: the mass window read
 * from a typed text, and the order in which a walk visits the hits. Runs are compared as lists of
 * first and last, so both their order and their direction count.
 */
#include "summary/engine/find_walk.hpp"
#include "summary/sql_cache/search_conditions.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;

TEST(SqlFindConditions, AMassTextStandsForHalfAUnitInItsLastDecimalEitherSide) {
    const struct {
        const char* text;
        double inside;
        double outside;
    } cases[] = {
        {"500", 499.5, 500.5},
        {"500.", 499.5, 500.5},
        {"500.00", 499.995, 500.005},
        {"123.4", 123.36, 123.46},
        {"1.0000001", 1.0000004, 1.0000007},
        {"", -0.5, 0.5},
        {"abc", 0.4, 0.5},
    };
    for (const auto& c : cases) {
        const MassWindow window = getMassWindow(c.text);
        // The window is half-open: for 500 the lower edge 499.5 is in it and the upper edge 500.5
        // is not. For 1.0000001 the value 1.0000004 is still inside, so a seventh decimal does not
        // narrow the window to 0.00000005 either side.
        EXPECT_TRUE(window.low <= c.inside && c.inside < window.high) << c.text;
        EXPECT_FALSE(window.low <= c.outside && c.outside < window.high) << c.text;
    }
}

TEST(SqlFindConditions, TheWalkComesInRunsOfNeighbouringHits) {
    using Runs = std::vector<std::pair<int, int>>;
    const auto runsOf = [](int start, unsigned int flags, int hits) {
        Runs runs;
        for (const HitWalk::Run& run : HitWalk(start, flags, hits).runs())
            runs.emplace_back(run.first, run.last);
        return runs;
    };
    const auto loop = zv_vorlexresults::FC_LOOP_INTO_UNASSIGNED;
    const auto restrict = zv_vorlexresults::FC_RESTRICT_TO_HIT;
    const auto reverse = zv_vorlexresults::FC_REVERSE;
    EXPECT_EQ(runsOf(3, 0, 5), (Runs{{3, 5}}));
    EXPECT_EQ(runsOf(3, loop, 5), (Runs{{3, 5}, {0, 2}}));
    EXPECT_EQ(runsOf(3, restrict | loop, 5), (Runs{{3, 3}, {0, 2}}));
    // A start past the last hit keeps its own run here, and the second run then ends at hit 5
    // rather than at 6.
    EXPECT_EQ(runsOf(7, restrict | loop, 5), (Runs{{7, 7}, {0, 5}}));
    // Downwards a run's first is the higher hit: {3, 1} means 3, 2, 1.
    EXPECT_EQ(runsOf(3, reverse, 5), (Runs{{3, 1}}));
    EXPECT_EQ(runsOf(3, reverse | restrict | loop, 5), (Runs{{3, 0}}));
    EXPECT_EQ(runsOf(0, 0, 5), (Runs{{0, 0}}));
    EXPECT_EQ(runsOf(0, zv_vorlexresults::FC_LOOP_FROM_UNASSIGNED, 5), (Runs{{0, 5}}));
    EXPECT_EQ(runsOf(6, loop, 5), (Runs{}));
    EXPECT_EQ(runsOf(1, 0, 0), (Runs{}));
}

} // namespace
} // namespace kestrix_test
