#pragma once

#include <span>
#include <vector>

namespace kestrix_internal {

/// One thing to be clustered: a value for each feature, which counts only where `mask` is not 0.
struct ClusterItem {
    std::vector<double> values;
    std::vector<int> mask;
};

/// How unlike two items are, over the features that both have; 0 means alike.
/// `weights` holds one weight for each feature.
using DistanceMeasure = double (*)(const ClusterItem& first, const ClusterItem& second,
                                   std::span<const double> weights);

/// The measure for a letter: 'c' Pearson correlation, 'a' its absolute value, 'u' uncentred
/// correlation, 'x' its absolute value, 's' Spearman's rank correlation, 'k' Kendall's tau,
/// 'b' mean absolute difference, and mean squared difference for 'e' or any other letter.
DistanceMeasure selectDistanceMetric(char letter);

} // namespace kestrix_internal
