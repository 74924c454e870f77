/*
 * Checks distance measures and hierarchical clustering against values worked out by hand, then
 * compares maximum linkage with a slow reference that rescans the clusters before every merge.
 * Both get the same random matrices, full of equal distances, and must return equal node lists. So
 * the way ties are broken is tested along with the distances.
 */
#include "statistics/clustering.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kestrix_internal {
namespace {

using Nodes = std::vector<ClusterNode>;

ClusterItem item(std::vector<double> values) {
    return {values, std::vector<int>(values.size(), 1)};
}

TEST(DistanceMeasures, GiveHandCalculatedValues) {
    const ClusterItem rising = item({1, 2, 3}), falling = item({3, 2, 1}), tied = item({1, 1, 2});
    const ClusterItem flat = item({2, 2, 2}), absent = {{1, 2, 3}, {0, 0, 0}};
    const struct {
        char letter;
        double toFalling, toTied, toFlat;
    } cases[] = {
        {'e', 8.0 / 3, 2.0 / 3, 2.0 / 3},
        {'z', 8.0 / 3, 2.0 / 3, 2.0 / 3},
        {'b', 4.0 / 3, 2.0 / 3, 2.0 / 3},
        {'c', 2, 1 - std::sqrt(0.75), 1},
        {'a', 0, 1 - std::sqrt(0.75), 1},
        {'u', 4.0 / 14, 1 - 9 / std::sqrt(84), 1 - 12 / std::sqrt(168)},
        {'x', 4.0 / 14, 1 - 9 / std::sqrt(84), 1 - 12 / std::sqrt(168)},
        {'s', 2, 1 - std::sqrt(0.75), 1},
        {'k', 2, 1 - 2 / std::sqrt(6), 1},
    };
    // Equal weights cancel out: for 'e', rising to falling is (2·4 + 2·0 + 2·4) / 6 = 8/3, as it
    // would be with weights of 1.
    const std::vector<double> weights = {2, 2, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const DistanceMeasure measure = selectDistanceMetric(c.letter);
        EXPECT_NEAR(measure(rising, falling, weights), c.toFalling, 1e-12);
        EXPECT_NEAR(measure(rising, tied, weights), c.toTied, 1e-12);
        EXPECT_NEAR(measure(rising, flat, weights), c.toFlat, 1e-12);
        // With every value masked out there is nothing to compare, and each measure must give
        // exactly 0.
        EXPECT_EQ(measure(rising, absent, weights), 0);
    }
}

TEST(Clustering, JoinsPointsOnALineByEachLinkage) {
    const std::vector<ClusterItem> points = {item({0}), item({1}), item({3})};
    const double weights[] = {1};
    const auto tree = [&](Linkage linkage) { return treecluster(points, weights, 'e', linkage); };
    // The squared distances are 1, 4 and 9, so 0 and 1 join first and become node -1. Point 2 then
    // joins at the nearest 4, the farthest 9, their mean 6.5, or 2.5² = 6.25 from the centre 0.5.
    EXPECT_EQ(tree(Linkage::kSingle), (Nodes{{0, 1, 1}, {-1, 2, 4}}));
    EXPECT_EQ(tree(Linkage::kMaximum), (Nodes{{1, 0, 1}, {2, -1, 9}}));
    EXPECT_EQ(tree(Linkage::kAverage), (Nodes{{1, 0, 1}, {2, -1, 6.5}}));
    EXPECT_EQ(tree(Linkage::kCentroid), (Nodes{{0, 1, 1}, {-1, 2, 6.25}}));
    EXPECT_TRUE(treecluster({item({0})}, weights, 'e', Linkage::kSingle).empty());
}

/// Maximum linkage from its definition, scanning all pairs of clusters for every merge.
Nodes naiveMaximumLinkage(const DistanceMatrix& distances) {
    struct Cluster {
        int number;
        std::vector<int> items;
    };
    std::vector<Cluster> clusters;
    for (int i = 0; i < std::ssize(distances); ++i)
        clusters.push_back({i, {i}});
    const auto between = [&](std::size_t a, std::size_t b) {
        double farthest = 0;
        for (const int i : clusters[a].items) {
            for (const int j : clusters[b].items)
                farthest = std::max(farthest, distances[std::max(i, j)][std::min(i, j)]);
        }
        return farthest;
    };

    Nodes nodes;
    while (clusters.size() > 1) {
        // This is the first pair that the loops visit, and the strict comparison below keeps the
        // earliest of equally close pairs.
        std::size_t gone = 1, kept = 0;
        for (std::size_t a = 1; a < clusters.size(); ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                if (between(a, b) < between(gone, kept))
                    std::tie(gone, kept) = std::pair(a, b);
            }
        }
        nodes.push_back({clusters[gone].number, clusters[kept].number, between(gone, kept)});
        // The merged cluster takes the number of its node, -1 for the first, so the node must be
        // pushed before this.
        clusters[kept].number = -static_cast<int>(nodes.size());
        std::ranges::copy(clusters[gone].items, std::back_inserter(clusters[kept].items));
        // Filling the gap with the last cluster changes the order of later scans, and so which
        // tied pair wins. As kept is below gone, the merged cluster is neither moved nor dropped.
        clusters[gone] = clusters.back();
        clusters.pop_back();
    }
    return nodes;
}

TEST(Clustering, BreaksTiesAsAFullScanWould) {
    std::mt19937 random(1);
    for (int round = 0; round < 200; ++round) {
        // Between 2 and 13 items, with distances only from 0 to 3, make ties frequent.
        DistanceMatrix distances(2 + random() % 12);
        for (std::size_t row = 0; row < distances.size(); ++row) {
            for (std::size_t column = 0; column < row; ++column)
                distances[row].push_back(static_cast<double>(random() % 4));
        }
        ASSERT_EQ(treecluster(distances, Linkage::kMaximum), naiveMaximumLinkage(distances));
    }
}

} // namespace
} // namespace kestrix_internal
