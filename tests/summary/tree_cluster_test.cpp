/*
 * Checks clustering on matrices small enough to work out by hand, and that input of the wrong size
 * is refused.
 */
#include "kestrix/summary/tree_cluster.hpp"

#include <gmock/gmock.h>

namespace zentavo {
namespace {

using testing::ElementsAre;

TEST(TreeCluster, ClustersRowsOrColumnsAndSkipsMissingValues) {
    zv_treecluster matrix(2, 3);
    ASSERT_TRUE(matrix.setRow(0, {0, 1, 3}, {}));
    ASSERT_TRUE(matrix.setRow(1, {2, 50, 900}, {1, 0, 0}));
    std::vector<int> left, right;
    std::vector<double> distances;

    // Row 1 has a value only in column 0, so the rows are compared there alone: |0 - 2| = 2.
    ASSERT_TRUE(matrix.cluster(matrix.TCD_CITY_BLOCK, zv_vorlexresults::TCM_PAIRWISE_SINGLE, {},
                               left, right, distances));
    EXPECT_THAT(distances, ElementsAre(2));

    // Between columns only row 0 counts: 0, 1, 3. Distances stay squared, so columns 0 and 1 join
    // at 1, and column 2 joins them, as node -1, at max(9, 4) = 9.
    ASSERT_TRUE(matrix.cluster(matrix.TCD_EUCLIDEAN, zv_vorlexresults::TCM_PAIRWISE_MAXIMUM, {1, 5},
                               left, right, distances, /*transpose=*/true));
    EXPECT_THAT(left, ElementsAre(1, 2));
    EXPECT_THAT(right, ElementsAre(0, -1));
    EXPECT_THAT(distances, ElementsAre(1, 9));

    // Two weights do not fit three columns; the failure must also clear the earlier results.
    EXPECT_FALSE(matrix.cluster(matrix.TCD_EUCLIDEAN, zv_vorlexresults::TCM_PAIRWISE_MAXIMUM,
                                {1, 5}, left, right, distances));
    EXPECT_TRUE(left.empty() && right.empty() && distances.empty());
}

TEST(TreeCluster, RefusesRowsThatDoNotFit) {
    zv_treecluster matrix(2, 2);
    EXPECT_FALSE(matrix.setRow(-1, {1, 2}, {}));
    EXPECT_FALSE(matrix.setRow(2, {1, 2}, {}));
    EXPECT_FALSE(matrix.setRow(0, {1}, {}));
    EXPECT_FALSE(matrix.setRow(0, {1, 2}, {1}));
    EXPECT_FALSE(zv_treecluster(2, 0).setRow(0, {}, {}));
}

} // namespace
} // namespace zentavo
