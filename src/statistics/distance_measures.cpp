/*
 * Measures how unlike two items are, by one of several formulas that selectDistanceMetric hands
 * out as plain function pointers. The measures reach the data through forSharedFeatures, which
 * skips a feature that either item lacks. Mean differences and the two kinds of correlation add up
 * weighted sums as they go, while the rank measures first collect the shared values and ignore the
 * weights. The correlations end as 1 minus a coefficient, so they run from 0 to 2, or to 1 where
 * the absolute value is taken, apart from rounding.
 */
#include "statistics/distance_measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace kestrix_internal {
namespace {

using Weights = std::span<const double>;

/// Calls `visit(x, y, weight)` for each feature that both items have.
template <typename Visit>
void forSharedFeatures(const ClusterItem& first, const ClusterItem& second, Weights weights,
                       Visit visit) {
    // The length of `weights` sets the number of features, so the values and masks of both items
    // must be at least as long. A mask may be a count above 1, as merged centroids have; it does
    // not add to the weight.
    for (std::size_t feature = 0; feature < weights.size(); ++feature) {
        if (first.mask[feature] != 0 && second.mask[feature] != 0)
            visit(first.values[feature], second.values[feature], weights[feature]);
    }
}

/// "Euclidean" takes no root here, and stored trees depend on that.
template <bool squared>
double meanDifference(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    double sum = 0;
    double totalWeight = 0;
    forSharedFeatures(first, second, weights, [&](double x, double y, double weight) {
        // Differences of 2 and 4 with weights 1 and 3 give (4 + 48) / 4 = 13 squared, or (2 + 12)
        // / 4 = 3.5 absolute.
        sum += squared ? weight * (x - y) * (x - y) : weight * std::abs(x - y);
        totalWeight += weight;
    });
    // Items without a shared feature count as alike, and the division by zero is avoided.
    return totalWeight == 0 ? 0 : sum / totalWeight;
}

struct WeightedSums {
    // Tells items that share nothing from items whose shared features have weights that add up to
    // zero.
    bool anyShared = false;
    double weight = 0, x = 0, y = 0, xy = 0, xx = 0, yy = 0;
};

WeightedSums weightedSums(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    WeightedSums sums;
    forSharedFeatures(first, second, weights, [&](double x, double y, double weight) {
        sums.anyShared = true;
        sums.weight += weight;
        sums.x += weight * x;
        sums.y += weight * y;
        sums.xy += weight * x * y;
        sums.xx += weight * x * x;
        sums.yy += weight * y * y;
    });
    return sums;
}

/// 1 minus a correlation coefficient; 1 if either item has no spread.
double correlationDistance(double covariance, double spreadX, double spreadY) {
    // Rounding can push a spread that should be zero slightly below it, and the root would then be
    // NaN.
    if (spreadX <= 0 || spreadY <= 0)
        return 1;
    return 1 - covariance / std::sqrt(spreadX * spreadY);
}

template <bool absolute>
double pearson(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    const WeightedSums sums = weightedSums(first, second, weights);
    if (sums.weight == 0)
        return 0;
    // Covariance and spreads are all left multiplied by the total weight, which cancels in the
    // quotient. For x = 1, 2, 3 and y = 2, 4, 6 with weights of 1 they are 28 - 24 = 4, 14 - 12 =
    // 2 and 56 - 48 = 8, so the distance is 1 - 4 / 4 = 0.
    const double covariance = sums.xy - sums.x * sums.y / sums.weight;
    return correlationDistance(absolute ? std::abs(covariance) : covariance,
                               sums.xx - sums.x * sums.x / sums.weight,
                               sums.yy - sums.y * sums.y / sums.weight);
}

template <bool absolute>
double uncentred(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    const WeightedSums sums = weightedSums(first, second, weights);
    if (!sums.anyShared)
        return 0;
    // An item of zeros has no direction to compare. This also catches shared features whose
    // weights are all zero, for which `pearson` returns 0.
    if (sums.xx == 0 || sums.yy == 0)
        return 1;
    return 1 - (absolute ? std::abs(sums.xy) : sums.xy) / std::sqrt(sums.xx * sums.yy);
}

struct SharedValues {
    std::vector<double> x, y;
};

SharedValues sharedValues(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    SharedValues shared;
    forSharedFeatures(first, second, weights, [&](double x, double y, double) {
        shared.x.push_back(x);
        shared.y.push_back(y);
    });
    return shared;
}

/// The rank of each value, from 0; equal values share the mean of their ranks.
std::vector<double> ranksOf(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](std::size_t position) { return values[position]; });

    std::vector<double> ranks(values.size());
    for (std::size_t first = 0, end = 0; first < order.size(); first = end) {
        end = first + 1;
        while (end < order.size() && values[order[end]] == values[order[first]])
            ++end;
        // The values 5, 2, 5 sort as 2, 5, 5. The two fives fill places 1 and 2, so first = 1, end
        // = 3 and both get rank 1.5.
        for (std::size_t place = first; place < end; ++place)
            ranks[order[place]] = static_cast<double>(first + end - 1) / 2;
    }
    return ranks;
}

double spearman(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    const SharedValues shared = sharedValues(first, second, weights);
    if (shared.x.empty())
        return 0;
    const std::vector<double> x = ranksOf(shared.x);
    const std::vector<double> y = ranksOf(shared.y);
    const auto count = static_cast<double>(x.size());
    // Holds with ties too, since sharing a mean rank leaves the sum of the ranks unchanged.
    const double meanRank = (count - 1) / 2;
    const auto covariance = [&](const std::vector<double>& a, const std::vector<double>& b) {
        return std::inner_product(a.begin(), a.end(), b.begin(), 0.0) / count - meanRank * meanRank;
    };
    return correlationDistance(covariance(x, y), covariance(x, x), covariance(y, y));
}

double kendall(const ClusterItem& first, const ClusterItem& second, Weights weights) {
    const auto [x, y] = sharedValues(first, second, weights);
    // One value makes no pair, so the distance is 0. In `spearman` a single shared value has no
    // spread and gives 1.
    if (x.size() < 2)
        return 0;
    const auto direction = [](double from, double to) { return (to > from) - (to < from); };
    // Counts of pairs grow with the square of the features: 100,000 of them make about 5 billion
    // pairs, too many for 32 bits.
    std::int64_t agreement = 0; // concordant pairs less discordant pairs
    std::int64_t untiedInX = 0;
    std::int64_t untiedInY = 0;
    for (std::size_t f = 1; f < x.size(); ++f) {
        for (std::size_t g = 0; g < f; ++g) {
            const int inX = direction(x[g], x[f]);
            const int inY = direction(y[g], y[f]);
            // A pair tied in either item adds 0. For x = 1, 2, 3 and y = 1, 3, 2, two pairs agree
            // and one does not, so the distance is 1 - 1 / 3.
            agreement += inX * inY;
            untiedInX += std::abs(inX);
            untiedInY += std::abs(inY);
        }
    }
    return correlationDistance(static_cast<double>(agreement), static_cast<double>(untiedInX),
                               static_cast<double>(untiedInY));
}

} // namespace

DistanceMeasure selectDistanceMetric(char letter) {
    switch (letter) {
    case 'c':
        return pearson</*absolute=*/false>;
    case 'a':
        return pearson</*absolute=*/true>;
    case 'u':
        return uncentred</*absolute=*/false>;
    case 'x':
        return uncentred</*absolute=*/true>;
    case 's':
        return spearman;
    case 'k':
        return kendall;
    case 'b':
        return meanDifference</*squared=*/false>;
    default:
        return meanDifference</*squared=*/true>;
    }
}

} // namespace kestrix_internal
