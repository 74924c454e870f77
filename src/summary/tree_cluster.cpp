#include "kestrix/summary/tree_cluster.hpp"

#include "summary/tree_linkage.hpp"

#include <algorithm>
#include <new>
#include <string_view>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr double kDefaultWeight = 2.0;

char letterOf(zv_treecluster::TREE_CLUSTER_DISTANCE distance) {
    constexpr std::string_view kLetters = "cauxskeb"; // in the order of the enumeration
    return kLetters[distance >= 0 && distance < std::ssize(kLetters) ? distance : 0];
}

} // namespace

zv_treecluster::zv_treecluster(int numRows, int numColumns)
    : numRows_(std::max(numRows, 0)), numColumns_(std::max(numColumns, 0)) {
    defaultValues();
}

void zv_treecluster::defaultValues() {
    const std::size_t size = static_cast<std::size_t>(numRows_) * numColumns_;
    values_.assign(size, 0.0);
    mask_.assign(size, 1);
}

void zv_treecluster::copyFrom(const zv_treecluster* other) {
    if (other != nullptr)
        *this = *other;
}

bool zv_treecluster::setRow(int row, std::vector<double> values, std::vector<int> mask) {
    if (mask.empty())
        mask.assign(numColumns_, 1);
    if (row < 0 || row >= numRows_ || values_.empty() || std::ssize(values) != numColumns_ ||
        std::ssize(mask) != numColumns_)
        return false;
    const auto start = static_cast<std::ptrdiff_t>(row) * numColumns_;
    std::ranges::copy(values, values_.begin() + start);
    std::ranges::copy(mask, mask_.begin() + start);
    return true;
}

bool zv_treecluster::cluster(TREE_CLUSTER_DISTANCE distance,
                             zv_vorlexresults::TREE_CLUSTER_METHOD method,
                             const std::vector<double>& weights, std::vector<int>& left,
                             std::vector<int>& right, std::vector<double>& distances,
                             bool transpose) const {
    splitNodes({}, left, right, distances);
    const int numFeatures = transpose ? numRows_ : numColumns_;
    if (!weights.empty() && std::ssize(weights) != numFeatures)
        return false;

    std::vector<ClusterItem> items(transpose ? numColumns_ : numRows_);
    for (std::size_t cell = 0; cell < values_.size(); ++cell) {
        ClusterItem& item = items[transpose ? cell % numColumns_ : cell / numColumns_];
        item.values.push_back(values_[cell]);
        item.mask.push_back(mask_[cell]);
    }
    const std::vector<double> evenWeights(numFeatures, kDefaultWeight);
    try {
        splitNodes(treecluster(std::move(items), weights.empty() ? evenWeights : weights,
                               letterOf(distance), linkageOf(method)),
                   left, right, distances);
    } catch (const std::bad_alloc&) {
        // The distance matrix grows with the square of the number of items.
        splitNodes({}, left, right, distances);
    }
    return !distances.empty();
}

} // namespace zentavo
