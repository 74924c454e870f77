/*
 * Adds matches protein by protein to an AllProteinMatches, calls finish(), then reads them back
 * through forEachOf() to check that each protein gets exactly its own, in the order they were
 * added. The same set is tried alone, with an extra key below the others and with one far above
 * them.
 */
#include "summary/sql_cache/read_caches.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::AllProteinMatches;

using Match = std::tuple<std::int64_t, std::int64_t, bool>;

std::vector<Match> matchesOf(const AllProteinMatches& all, std::int64_t protein) {
    std::vector<Match> matches;
    all.forEachOf(protein, [&](std::int64_t query, std::int64_t rank, bool ignored) {
        matches.emplace_back(query, rank, ignored);
    });
    return matches;
}

TEST(AllProteinMatches, GivesEachProteinItsMatchesWhereverItsKeyLies) {
    // Keys from 0 with gaps, as the writer numbers them; then the same with a key far off and a
    // negative one, as a damaged cache may store.
    const struct {
        std::int64_t protein;
        std::vector<Match> matches;
    } close[] = {
        {0, {{1, 1, false}, {2, 3, true}}},
        {1, {{-4, 2, false}}},
        {5, {{7, 1, true}, {7, 2, false}, {9, -1, false}}},
        {3, {{100000, 10, false}}},
    };
    // 0 means no stray key, since 0 is already a protein of the list; -1 and 2^40 are added after
    // the others.
    for (const std::int64_t stray : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1} << 40}) {
        AllProteinMatches all;
        for (const auto& protein : close) {
            for (const auto& [query, rank, ignored] : protein.matches)
                ASSERT_TRUE(all.add(protein.protein, query, rank, ignored));
        }
        if (stray != 0) {
            ASSERT_TRUE(all.add(stray, 11, 1, true));
        }
        all.finish();
        for (const auto& protein : close)
            EXPECT_EQ(matchesOf(all, protein.protein), protein.matches) << protein.protein;
        if (stray != 0) {
            EXPECT_EQ(matchesOf(all, stray), (std::vector<Match>{{11, 1, true}})) << stray;
        }
        // 2 and 4 fall in the gaps between 0, 1, 3 and 5, 6 is one past the largest near key, and
        // -2 and 2^41 lie beyond the strays.
        for (const std::int64_t none : {std::int64_t{2}, std::int64_t{4}, std::int64_t{6},
                                        std::int64_t{-2}, std::int64_t{1} << 41})
            EXPECT_TRUE(matchesOf(all, none).empty()) << none << " with " << stray;
    }
}

} // namespace
} // namespace kestrix_test
