#pragma once

// Between the clustering routine and the form in which the public classes give a tree.

#include "kestrix/summary/vorlex_results.hpp"
#include "statistics/clustering.hpp"

#include <vector>

namespace kestrix_internal {

inline Linkage linkageOf(zentavo::zv_vorlexresults::TREE_CLUSTER_METHOD method) {
    switch (method) {
    case zentavo::zv_vorlexresults::TCM_PAIRWISE_MAXIMUM:
        return Linkage::kMaximum;
    case zentavo::zv_vorlexresults::TCM_PAIRWISE_AVERAGE:
        return Linkage::kAverage;
    default:
        return Linkage::kSingle;
    }
}

/// Replaces the three lists by the fields of `nodes`.
inline void splitNodes(const std::vector<ClusterNode>& nodes, std::vector<int>& left,
                       std::vector<int>& right, std::vector<double>& distances) {
    left.clear();
    right.clear();
    distances.clear();
    for (const ClusterNode& node : nodes) {
        left.push_back(node.left);
        right.push_back(node.right);
        distances.push_back(node.distance);
    }
}

} // namespace kestrix_internal
