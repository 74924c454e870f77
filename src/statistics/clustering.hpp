#pragma once

#include "statistics/distance_measures.hpp"

#include <span>
#include <vector>

namespace kestrix_internal {

/// How the distance between two clusters follows from their items.
enum class Linkage : char {
    kSingle = 's',   ///< the closest two items
    kMaximum = 'm',  ///< the farthest two items
    kAverage = 'a',  ///< the mean over all pairs of items
    kCentroid = 'c', ///< the distance between the clusters' mean values
};

/// One merge of a tree. A member is an item (from 0) or an earlier node: node k of the list is
/// numbered -(k + 1). The last node is the root.
struct ClusterNode {
    int left = 0;
    int right = 0;
    double distance = 0;

    bool operator==(const ClusterNode&) const = default;
};

/// Row i holds the distances from item i to the items 0 to i - 1; anything beyond is ignored.
using DistanceMatrix = std::vector<std::vector<double>>;

/// Clusters n items into a binary tree of n - 1 nodes, by merging the closest two clusters until
/// one is left. `distanceLetter` is that of selectDistanceMetric. Empty for fewer than two items.
std::vector<ClusterNode> treecluster(std::vector<ClusterItem> items,
                                     std::span<const double> weights, char distanceLetter,
                                     Linkage linkage);

/// The same for distances that are known already. Empty for centroid linkage, which needs values.
std::vector<ClusterNode> treecluster(const DistanceMatrix& distances, Linkage linkage);
/// Saves a copy of the matrix, which maximum and average linkage overwrite.
std::vector<ClusterNode> treecluster(DistanceMatrix&& distances, Linkage linkage);

} // namespace kestrix_internal
