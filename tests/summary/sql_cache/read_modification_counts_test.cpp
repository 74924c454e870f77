/*
 * Checks how getModificationCounts() turns rows of the cached statistics tables into the
 * containers of a Counts. Both tests store rows first, then take a reader and make one call on a
 * struct that already holds other content, so leftovers would show up as well as misread rows. The
 * first test covers duplicates, a NULL and indexes out of range; the second covers the false
 * result when no row holds a count.
 */
#include "summary/sql_cache/read_fixture.hpp"

namespace kestrix_test {
namespace {

using Counts = kestrix_internal::zv_mod_instances_count;
using Sites = Counts::SiteCounts;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST_F(SqlCacheReading, ModificationCountsFillEveryContainer) {
    store(
        // Fixed: indexes 2 and 5; of two residues beginning with C the first row read wins; a
        // NULL count is 0. Rows of impossible indexes are dropped.
        "INSERT INTO cached_stats__fixed_mod_count VALUES ($P, 5, 'M', NULL), "
        "($P, 2, 'C', 7), ($P, 2, 'Cx', 9), ($P, -1, 'K', 1), ($P, 2000000000, 'K', 1);"
        "INSERT INTO cached_stats__var_mod_count VALUES ($P, 1, 'M', 3), ($P, 32, 'N', 4), "
        "($P, 33, 'Q', 5);"
        "INSERT INTO cached_stats__library_mod_count VALUES ($P, 1, 'S', 2);"
        "INSERT INTO cached_stats__monolink_count VALUES ($P, 3, 0, 'K', 6), ($P, 3, 1, 'K', 8);"
        "INSERT INTO cached_stats__looplink_count VALUES ($P, 3, 3, 'K', 'K', 2);"
        "INSERT INTO cached_stats__intact_link_count VALUES ($P, 3, 4, 'K', 'S', 5), "
        "($P, 3, 4, 'Kx', 'Sx', 9);"
        "INSERT INTO cached_stats__var_mod_position_types VALUES ($P, 1, 'Anywhere'), "
        "($P, 99, 'Lost');"
        // Local and error-tolerant counts: the last row read for a site wins.
        "INSERT INTO cached_stats__local_mod_count VALUES ($P, 'Phospho', 'Anywhere', 'S', 1), "
        "($P, 'Phospho', 'Anywhere', 'Sx', 2);"
        "INSERT INTO cached_stats__local_mod_deltas VALUES ($P, 1, 'second'), ($P, 0, 'first');"
        "INSERT INTO cached_stats__et_mod_count VALUES ($P, 'Methyl', 'N-term', '', 4);"
        "INSERT INTO cached_stats__et_mod_deltas VALUES ($P, 0, '14.01565');"
        "INSERT INTO cached_stats__general_stats (params_id, non_specific_cleavage_count) "
        "VALUES ($P, 17)");
    const auto cache = reader();

    Counts counts;
    // Forty filled entries stand in for an earlier use of the struct. The highest usable stored
    // index is 5, so the vector must come back with 6 entries, not 40, and without any 'Z'.
    counts.fixedModCounts.resize(40, {{'Z', 1}});
    EXPECT_TRUE(cache->getModificationCounts(counts, 0));

    // A site is keyed by the first character of its text, so 'C' and 'Cx' compete for one key and
    // 7 stays, not 9. Index 2000000000 must not decide the size of the vector.
    EXPECT_THAT(counts.fixedModCounts, ElementsAre(IsEmpty(), IsEmpty(), Sites{{'C', 7}}, IsEmpty(),
                                                   IsEmpty(), Sites{{'M', 0}}));
    // Unlike the fixed counts, this vector has 33 entries whatever is stored: index 32 is the last
    // that fits and the row for 33 is dropped. The size is asserted because the next lines index
    // without a bounds check.
    ASSERT_EQ(counts.varModCounts.size(), 33);
    EXPECT_EQ(counts.varModCounts[1], (Sites{{'M', 3}}));
    EXPECT_EQ(counts.varModCounts[32], (Sites{{'N', 4}}));
    EXPECT_THAT(counts.libraryModCounts, ElementsAre(IsEmpty(), Sites{{'S', 2}}));
    EXPECT_THAT(counts.monoLinkCounts, ElementsAre(Pair(std::pair(3, 0), Sites{{'K', 6}}),
                                                   Pair(std::pair(3, 1), Sites{{'K', 8}})));
    EXPECT_EQ(counts.loopLinkCounts, (Counts::LinkCounts{{{3, 3}, {{{'K', 'K'}, 2}}}}));
    // Both rows reduce to the key K and S, and the first one read keeps its 5.
    EXPECT_EQ(counts.intactLinkCounts, (Counts::LinkCounts{{{3, 4}, {{{'K', 'S'}, 5}}}}));
    ASSERT_EQ(counts.varModSiteTexts.size(), 33);
    EXPECT_EQ(counts.varModSiteTexts[1], "Anywhere");
    EXPECT_EQ(counts.localModCounts,
              (Counts::NamedCounts{{"Phospho", {{"Anywhere", {{'S', 2}}}}}}));
    // Deltas follow their stored number, not the order of the rows: 'second' was inserted first
    // with number 1.
    EXPECT_THAT(counts.localModDeltas, ElementsAre("first", "second"));
    // An empty site text gives the key '\0' and its count is kept.
    EXPECT_EQ(counts.errTolModCounts, (Counts::NamedCounts{{"Methyl", {{"N-term", {{'\0', 4}}}}}}));
    EXPECT_THAT(counts.errTolModDeltas, ElementsAre("14.01565"));
    EXPECT_EQ(counts.numNonSpecCleavage, 17);
}

TEST_F(SqlCacheReading, ModificationCountsWithoutRowsLeaveEmptyContainers) {
    // Position types and deltas alone count for nothing.
    store("INSERT INTO cached_stats__var_mod_position_types VALUES ($P, 2, 'N-term');"
          "INSERT INTO cached_stats__et_mod_deltas VALUES ($P, 0, '1.0');");
    const auto cache = reader();
    Counts counts;
    counts.monoLinkCounts[{1, 1}] = {{'K', 1}};
    counts.localModDeltas = {"stale"};
    EXPECT_FALSE(cache->getModificationCounts(counts, 25));
    // With no rows, the fixed and library lists still have one empty entry, for index 0.
    EXPECT_THAT(counts.fixedModCounts, ElementsAre(IsEmpty()));
    EXPECT_THAT(counts.libraryModCounts, ElementsAre(IsEmpty()));
    EXPECT_EQ(counts.varModCounts.size(), 33);
    EXPECT_THAT(counts.monoLinkCounts, IsEmpty());
    EXPECT_THAT(counts.localModDeltas, IsEmpty());
    EXPECT_EQ(counts.varModSiteTexts.at(2), "N-term");
    EXPECT_THAT(counts.errTolModDeltas, ElementsAre("1.0"));
    EXPECT_EQ(counts.numNonSpecCleavage, 0);
}

} // namespace
} // namespace kestrix_test
