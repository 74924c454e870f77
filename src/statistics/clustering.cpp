/*
 * Builds a tree of merges from items, or from a triangular matrix of their distances. The
 * treecluster overloads choose the route: single linkage needs just a distance function, maximum
 * and average linkage update a ClusterDistances matrix after each merge, and centroid linkage
 * merges the items themselves and measures again. In the matrix routes a cluster is known by its
 * position, and the lists of numbers, sizes or items run parallel to the matrix. A merge stays at
 * the lower position, and the higher one must be removed from the matrix and from those lists
 * alike, or they fall out of step.
 */
#include "statistics/clustering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kestrix_internal {
namespace {

std::vector<int> numbersBelow(int count) {
    std::vector<int> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

/// The number under which the last node of the list is a member of later ones.
int lastNodeNumber(const std::vector<ClusterNode>& nodes) {
    return -static_cast<int>(nodes.size());
}

/// Sibson's SLINK: each item points to the later item whose cluster it joins, at some height.
/// It needs each distance once and no matrix.
template <typename Distance>
std::vector<ClusterNode> singleLinkage(int count, Distance distance) {
    // An item starts by pointing to itself at the largest height. With distances 5 for items (1,
    // 0), 2 for (2, 0) and 3 for (2, 1), item 0 first joins 1 at 5, then moves to 2 at 2, and item
    // 1 joins 2 at 3. The nodes are {0, 2, 2} and {1, -1, 3}.
    std::vector<int> pointer = numbersBelow(count);
    std::vector<double> height(count, std::numeric_limits<double>::max());
    std::vector<double> toNewItem(count);
    for (int item = 1; item < count; ++item) {
        for (int j = 0; j < item; ++j)
            toNewItem[j] = distance(item, j);
        for (int j = 0; j < item; ++j) {
            // The target is never before j, so a distance lowered here still counts when the loop
            // reaches the target. That is why j must rise.
            double& toTarget = toNewItem[pointer[j]];
            if (height[j] >= toNewItem[j]) {
                toTarget = std::min(toTarget, height[j]);
                height[j] = toNewItem[j];
                pointer[j] = item;
            } else {
                toTarget = std::min(toTarget, toNewItem[j]);
            }
        }
        // An item may not join its target at or above the height at which the target itself joins
        // another. Such an item is pointed to the new one, which keeps heights rising strictly
        // along the pointers.
        for (int j = 0; j < item; ++j) {
            if (height[j] >= height[pointer[j]])
                pointer[j] = item;
        }
    }

    // The last item has no later one to join, so it is left out and count - 1 merges remain. The
    // stable sort puts the lower item first among equal heights.
    std::vector<int> order = numbersBelow(count - 1);
    std::ranges::stable_sort(order, {}, [&](int item) { return height[item]; });
    std::vector<int> clusterOf = numbersBelow(count);
    std::vector<ClusterNode> nodes;
    for (const int item : order) {
        nodes.push_back({clusterOf[item], clusterOf[pointer[item]], height[item]});
        // The target now stands for the merged cluster. The item itself is not looked up again,
        // since those that point to it have smaller heights and were merged before it.
        clusterOf[pointer[item]] = lastNodeNumber(nodes);
    }
    return nodes;
}

/// The distances between the clusters that are left, which sit at positions 0 to size() - 1.
/// Each row remembers its minimum, so that finding the closest pair does not scan the matrix. When
/// that distance grows, the old one stays as a lower bound until the row may be the closest again.
class ClusterDistances {
public:
    struct Pair {
        int later;
        int earlier;
        double distance;

        // An equal distance wins if its row is earlier. This keeps the tie rule although doubtful
        // rows are visited in order of their bounds, not of their positions.
        bool losesTo(double other, int row) const {
            return other < distance || (other == distance && row < later);
        }
    };

    explicit ClusterDistances(DistanceMatrix rows)
        : rows_(std::move(rows)), nearest_(rows_.size()) {}

    int size() const { return static_cast<int>(rows_.size()); }

    double between(int a, int b) const { return rows_[std::max(a, b)][std::min(a, b)]; }

    void set(int a, int b, double distance) {
        const auto [column, row] = std::minmax(a, b);
        // NaN aside, the remembered distance is never above the row's minimum, and a known column
        // is the first that holds it. If the row 4, 7, 9 has its 4 replaced by 8, the column
        // becomes unknown and 4 stays as the bound, though the minimum is now 7. A remembered NaN
        // bounds nothing, so it gives way to minus infinity, which forces a scan.
        Nearest& nearest = nearest_[row];
        if (distance < nearest.distance ||
            (distance == nearest.distance && column <= nearest.column))
            nearest = {column, distance};
        else if (column == nearest.column)
            nearest =
                std::isnan(nearest.distance) ? Nearest() : Nearest{kUnknown, nearest.distance};
        rows_[row][column] = distance;
    }

    /// Ties go to the first row, then to the first column.
    Pair findClosestPair() {
        // Row 1 has a single distance and needs no remembered minimum. At least two clusters must
        // be left.
        Pair best{1, 0, rows_[1][0]};
        std::vector<std::pair<double, int>> doubtful;
        for (int row = 2; row < size(); ++row) {
            const auto [column, distance] = nearest_[row];
            if (distance < best.distance && column == kUnknown)
                doubtful.emplace_back(distance, row);
            else if (distance < best.distance)
                best = {row, column, distance};
        }
        // Sorted by bound and then by row, the order that losesTo applies, so the first bound that
        // cannot beat the best pair ends the search. On the first call the bounds are minus
        // infinity, and each row from 2 on is scanned.
        std::ranges::sort(doubtful);
        for (const auto& [bound, row] : doubtful) {
            if (!best.losesTo(bound, row))
                break;
            if (const auto [column, distance] = scan(row); best.losesTo(distance, row))
                best = {row, column, distance};
        }
        return best;
    }

    /// Drops the cluster at `position`; the last one takes its place.
    void remove(int position) {
        const int last = size() - 1;
        // Going through `set` keeps the remembered minima right for the moved distances. If the
        // last cluster is the one to drop, there is nothing to move, as no other row holds a
        // distance to it.
        for (int other = 0; other < last && position != last; ++other) {
            if (other != position)
                set(position, other, rows_[last][other]);
        }
        // `nearest_` keeps its length; its entries from size() on are not read again.
        rows_.pop_back();
    }

private:
    static constexpr int kUnknown = -1;

    struct Nearest {
        int column = kUnknown;
        double distance = -std::numeric_limits<double>::infinity();
    };

    Nearest scan(int row) {
        // Only the first `row` entries count, and min_element returns the first of equal minima,
        // which gives ties to the first column. The row must not be 0, which has no distances.
        const auto first = rows_[row].begin();
        const auto minimum = std::min_element(first, first + row);
        return nearest_[row] = {static_cast<int>(minimum - first), *minimum};
    }

    // Declared before `nearest_`, which takes its length from it during construction.
    DistanceMatrix rows_;
    std::vector<Nearest> nearest_;
};

/// Keeps a list by position in step with ClusterDistances::remove.
template <typename T>
void removeAt(std::vector<T>& list, int position) {
    std::swap(list[position], list.back());
    list.pop_back();
}

std::vector<ClusterNode> maximumOrAverageLinkage(ClusterDistances distances, Linkage linkage) {
    std::vector<int> numbers = numbersBelow(distances.size());
    std::vector<int> sizes(distances.size(), 1);
    std::vector<ClusterNode> nodes;
    while (distances.size() > 1) {
        // `gone` is the higher position of the two, so `kept` is never the last one and stays
        // where it is when `gone` is removed.
        const auto [gone, kept, distance] = distances.findClosestPair();
        nodes.push_back({numbers[gone], numbers[kept], distance});
        const int mergedSize = sizes[gone] + sizes[kept];
        for (int other = 0; other < distances.size(); ++other) {
            if (other == gone || other == kept)
                continue;
            const double toGone = distances.between(gone, other);
            const double toKept = distances.between(kept, other);
            // For the average, a cluster of 1 at distance 6 and one of 2 at distance 3 give (1 * 6
            // + 2 * 3) / 3 = 4.
            distances.set(kept, other,
                          linkage == Linkage::kMaximum
                              ? std::max(toKept, toGone)
                              : (sizes[gone] * toGone + sizes[kept] * toKept) / mergedSize);
        }
        // Changed only after the loop, which weighs by the sizes before the merge.
        sizes[kept] = mergedSize;
        numbers[kept] = lastNodeNumber(nodes);
        distances.remove(gone);
        removeAt(sizes, gone);
        removeAt(numbers, gone);
    }
    return nodes;
}

/// Makes `kept` the mean of both clusters; its mask then counts the values behind each mean.
void mergeCentroids(ClusterItem& kept, const ClusterItem& gone) {
    for (std::size_t feature = 0; feature < kept.values.size(); ++feature) {
        double& value = kept.values[feature];
        // Uses the count from before the merge, so the mask is added afterwards. A mean of 3 over
        // 2 values and a 6 over 1 value give 12 / 3 = 4, with a mask of 3.
        value = value * kept.mask[feature] + gone.values[feature] * gone.mask[feature];
        kept.mask[feature] += gone.mask[feature];
        if (kept.mask[feature] != 0)
            value /= kept.mask[feature];
    }
}

/// `distance(a, b)` measures between the current entries of `items`.
template <typename Distance>
std::vector<ClusterNode> centroidLinkage(ClusterDistances distances,
                                         std::vector<ClusterItem>& items, Distance distance) {
    std::vector<int> numbers = numbersBelow(distances.size());
    std::vector<ClusterNode> nodes;
    while (distances.size() > 1) {
        const auto [gone, kept, height] = distances.findClosestPair();
        nodes.push_back({numbers[kept], numbers[gone], height});
        mergeCentroids(items[kept], items[gone]);
        numbers[kept] = lastNodeNumber(nodes);
        distances.remove(gone);
        removeAt(items, gone);
        removeAt(numbers, gone);
        // Follows the removals, because `distance` looks up `items` by the positions that the
        // matrix now uses.
        for (int other = 0; other < distances.size(); ++other) {
            if (other != kept)
                distances.set(kept, other, distance(kept, other));
        }
    }
    return nodes;
}

} // namespace

std::vector<ClusterNode> treecluster(std::vector<ClusterItem> items,
                                     std::span<const double> weights, char distanceLetter,
                                     Linkage linkage) {
    const int count = static_cast<int>(items.size());
    if (count < 2)
        return {};
    // Holds `items` by reference, so that it sees the merges made by centroidLinkage. They change
    // this function's own copy, not the caller's list.
    const auto distance = [&, measure = selectDistanceMetric(distanceLetter)](int a, int b) {
        return measure(items[a], items[b], weights);
    };
    if (linkage == Linkage::kSingle)
        return singleLinkage(count, distance);

    DistanceMatrix matrix(count);
    for (int row = 1; row < count; ++row) {
        matrix[row].resize(row);
        for (int column = 0; column < row; ++column)
            matrix[row][column] = distance(row, column);
    }
    if (linkage == Linkage::kCentroid)
        return centroidLinkage(ClusterDistances(std::move(matrix)), items, distance);
    return treecluster(std::move(matrix), linkage);
}

std::vector<ClusterNode> treecluster(const DistanceMatrix& distances, Linkage linkage) {
    if (distances.size() < 2 || linkage == Linkage::kCentroid)
        return {};
    if (linkage == Linkage::kSingle)
        return singleLinkage(static_cast<int>(distances.size()),
                             [&](int row, int column) { return distances[row][column]; });
    return maximumOrAverageLinkage(ClusterDistances(distances), linkage);
}

std::vector<ClusterNode> treecluster(DistanceMatrix&& distances, Linkage linkage) {
    if (linkage == Linkage::kMaximum || linkage == Linkage::kAverage)
        return maximumOrAverageLinkage(ClusterDistances(std::move(distances)), linkage);
    // A named rvalue reference is an lvalue, so this calls the const overload and not itself.
    return treecluster(distances, linkage);
}

} // namespace kestrix_internal
