/*
 * Checks the reading of Percolator scores and of component intensities from the cache. Each test
 * stores rows, takes a reader and passes in containers that already hold entries, which the call
 * must replace or empty. Scores are placed by their stored offset, while an intensity is kept only
 * if its component exists in the same parameter set.
 */
#include "summary/sql_cache/read_fixture.hpp"

#include <cmath>
#include <limits>

namespace kestrix_test {
namespace {

using kestrix_internal::PercolatorScores;
using kestrix_internal::zv_component_intensity_key;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST_F(SqlCacheReading, PercolatorScoresComeInTheOrderOfTheirOffsets) {
    // Without Percolator the summary's set has no Percolator set of its own (-1), so these rows
    // are stored under that number.
    store("INSERT INTO cached_data__percolator_scores VALUES "
          "(-1, 2, 3.5, 0.02, 0.03, 41, 5), (-1, 0, 'Inf', 0.0, 'NaN', 60, 1), "
          "(-1, 1, -1.25, 1, 1, 12, 0), (7, 0, 9, 9, 9, 9, 1)");
    const auto cache = reader();
    ASSERT_EQ(cache->percolatorParamsId(), -1);

    std::vector<PercolatorScores> scores(3);
    cache->getPercolatorScores(scores, 0);
    // The row stored under set 7 also has offset 0; it must neither add a fourth entry nor replace
    // the first.
    ASSERT_EQ(scores.size(), 3);
    EXPECT_EQ(scores[0].score, std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so an equality check could not pass here. The text 'NaN' in
    // the cache has to arrive as a real NaN, as 'Inf' does as infinity.
    EXPECT_TRUE(std::isnan(scores[0].pep));
    EXPECT_EQ(scores[0].vorlex_score, 60);
    EXPECT_TRUE(scores[0].found_in_pop_file);
    EXPECT_EQ(scores[1].score, -1.25);
    EXPECT_FALSE(scores[1].found_in_pop_file);
    EXPECT_EQ(scores[2].q_value, 0.02);
    EXPECT_EQ(scores[2].pep, 0.03);
    EXPECT_TRUE(scores[2].found_in_pop_file); // 5 is true as well
}

TEST_F(SqlCacheReading, ComponentIntensitiesNeedTheirComponent) {
    store("INSERT INTO cached_data__components VALUES ($P, 1, 'light'), ($P, 2, 'heavy'), "
          "($P, 3, 'light'), ($P + 1, 4, 'other');"
          "INSERT INTO cached_data__component_intensities VALUES "
          "($P, 5, 1, 1, 100.5, NULL), ($P, 5, 1, 2, 'Inf', 7), ($P, 6, 2, 3, 3, 4), "
          // No component 4 in this set, and none 9 at all.
          "($P, 6, 2, 4, 1, 1), ($P, 7, 1, 9, 1, 1)");
    const auto cache = reader();

    std::map<std::string, short> components{{"stale", 1}};
    std::map<zv_component_intensity_key, std::pair<double, double>> intensities;
    EXPECT_TRUE(cache->getComponentIntensities(components, intensities));
    // Of two components named alike, the first read keeps the name.
    EXPECT_THAT(components, ElementsAre(Pair("heavy", 2), Pair("light", 1)));
    const double inf = std::numeric_limits<double>::infinity();
    // Component 3 lost the name 'light' to component 1, yet its intensity stays under its own
    // number. A NULL second value reads as 0, and the rows for components 4 and 9 are missing from
    // the result.
    EXPECT_THAT(intensities,
                ElementsAre(Pair(zv_component_intensity_key{5, 1, 1}, Pair(100.5, 0.0)),
                            Pair(zv_component_intensity_key{5, 1, 2}, Pair(inf, 7.0)),
                            Pair(zv_component_intensity_key{6, 2, 3}, Pair(3.0, 4.0))));
}

TEST_F(SqlCacheReading, WithoutPercolatorOrComponentRowsTheListsAreEmptied) {
    store("");
    const auto cache = reader();
    // Two default entries are passed in and no rows are stored, so the list must shrink to nothing
    // rather than keep its size.
    std::vector<PercolatorScores> scores(2);
    cache->getPercolatorScores(scores, 0);
    EXPECT_THAT(scores, IsEmpty());
    std::map<std::string, short> components{{"stale", 1}};
    std::map<zv_component_intensity_key, std::pair<double, double>> intensities{{{1, 1, 1}, {}}};
    // False reports that nothing was found, and both maps must still lose their old entries.
    EXPECT_FALSE(cache->getComponentIntensities(components, intensities));
    EXPECT_THAT(components, IsEmpty());
    EXPECT_THAT(intensities, IsEmpty());
}

} // namespace
} // namespace kestrix_test
