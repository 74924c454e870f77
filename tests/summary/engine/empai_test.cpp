/*
 * Checks emPAI, 10^(observed / observable) - 1, on generated searches in which one protein has two
 * significant peptides. The enzyme and the protein length vary the observable count, and the
 * number of queries decides whether there is a value at all.
 */
#include "support/open_search.hpp"

#include <gtest/gtest.h>

namespace zentavo {
namespace {

using namespace kestrix_test;

/// Masses from 500 to 2500 Da, so lengths from 5 to 23; protein P1 has two significant peptides.
Search searchOf(int numQueries, const std::string& enzyme) {
    Search search{.proteins = {{"P1", "", 11100}}};
    // Both ends are included: i = 0 gives 500 and the last query 2500. The matches set below need
    // at least 21 queries.
    for (int i = 0; i < numQueries; ++i)
        search.queries.push_back({.mass = 500 + 2000.0 * i / (numQueries - 1)});
    search.queries[10].matches = {{"AAAAAAAK", 60}};
    search.queries[20].matches = {{"DDDDDDDK", 60}};
    search.embeddedFiles["enzyme"] = enzyme;
    return search;
}

const std::string kTrypsin = "Title:Trypsin\nCleavage:KR\nRestrict:P\nCterm\n*\n";

// With two peptides observed, 1.0702987 means about 6.33 observable ones. Length -1 gives the same
// as 100, while 0 gives no value, which is reported as -1.
TEST(EmPai, FollowsFromTheEnzymeAndTheProteinLength) {
    const struct {
        std::string enzyme;
        int length;
        double expected;
    } cases[] = {
        {kTrypsin, 100, 1.0702987},
        {kTrypsin, -1, 1.0702987},
        {kTrypsin, 10, 109.4483223},
        {kTrypsin, 4, 610.9539063},
        {kTrypsin, 0, -1},
        {"Title:Greedy\nCleavage:ADEGIKLSTV\nCterm\n*\n", 100, 1.0651611},
        {"Title:Semi\nCleavage:KR\nCterm\nSemiSpecific:1\n*\n", 100, 1.0651611},
    };
    for (const auto& c : cases) {
        OpenSearch search(searchOf(100, c.enzyme));
        EXPECT_NEAR(search.summary().getProteinEmPAI("P1", 1, c.length), c.expected, 1e-6)
            << c.enzyme << c.length;
    }
}

// The limit is inclusive: 99 queries give -1 even for P1, and 100 are enough.
TEST(EmPai, NeedsAHundredQueriesAndAKnownProtein) {
    OpenSearch small(searchOf(99, kTrypsin)), enough(searchOf(100, kTrypsin));
    EXPECT_FALSE(small.summary().anyEmPAI());
    EXPECT_EQ(small.summary().getProteinEmPAI("P1", 1, 100), -1);
    EXPECT_TRUE(enough.summary().anyEmPAI());
    EXPECT_EQ(enough.summary().getProteinEmPAI("absent", 1, 100), -1);
}

} // namespace
} // namespace zentavo
