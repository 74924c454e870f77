#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/summary/vorlex_results.hpp"

#include <vector>

namespace zentavo {

/// A matrix of values whose rows, or columns, can be clustered into a tree.
///
/// The things clustered are the items and the other dimension holds their features: proteins and
/// their ratios in several samples, say. A value may be missing; two items are compared over the
/// features that both have. Rows and columns are counted from 0.
class zv_treecluster : public zv_errors {
public:
    /// How unlike two items are. For the correlations this is 1 minus the coefficient.
    enum TREE_CLUSTER_DISTANCE : int {
        TCD_CORRELATION = 0, ///< Pearson's
        TCD_ABS_CORRELATION = 1,
        TCD_UNCENTERED_CORRELATION = 2,
        TCD_ABS_UNCENTERED_CORRELATION = 3,
        TCD_SPEARMANS_RANK_CORRELATION = 4,
        TCD_KENDALLS_TAU_CORRELATION = 5,
        TCD_EUCLIDEAN = 6,  ///< the mean squared difference, without a root
        TCD_CITY_BLOCK = 7, ///< the mean absolute difference
    };

    zv_treecluster(int numRows, int numColumns);

    /// Makes every value 0 and present.
    void defaultValues();

    /// Does nothing for null.
    void copyFrom(const zv_treecluster* other);

    /// A 0 in `mask` marks a value as missing; an empty mask means that none is. False, with no
    /// change, for a row that does not exist or lists of the wrong length.
    bool setRow(int row, std::vector<double> values, std::vector<int> mask);

    /// Clusters the rows, or with `transpose` the columns. `weights` is empty or has one weight for
    /// each feature. False, with empty lists, if it has not or there are fewer than two items.
    ///
    /// Node k of the tree joins `left[k]` and `right[k]` at `distances[k]`. A member from 0 up is
    /// an item, and -(j + 1) is the earlier node j. The last node is the root.
    bool cluster(TREE_CLUSTER_DISTANCE distance, zv_vorlexresults::TREE_CLUSTER_METHOD method,
                 const std::vector<double>& weights, std::vector<int>& left,
                 std::vector<int>& right, std::vector<double>& distances,
                 bool transpose = false) const;

private:
    int numRows_;
    int numColumns_;
    std::vector<double> values_; ///< row after row
    std::vector<int> mask_;
};

} // namespace zentavo
