#pragma once

#include "kestrix/logging/errors.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace zentavo {

class zv_imputation;

/// One cell of an observation matrix: a known value, or a gap that imputation fills.
///
/// A missing cell holds 0.0 unless it was made with another value, which methods then ignore.
class zv_imputation_missing_val {
public:
    /// A missing cell holding 0.0.
    zv_imputation_missing_val() = default;
    /// Both fields as given: a cell may be missing and still hold a value.
    zv_imputation_missing_val(bool missing, double val) : missing_(missing), val_(val) {}

    bool isMissing() const { return missing_; }
    double getVal() const { return val_; }

    /// Makes the cell missing, holding 0.0.
    void setMissing() {
        missing_ = true;
        val_ = 0.0;
    }

    /// Makes the cell known, holding `val`.
    void setVal(double val) {
        val_ = val;
        missing_ = false;
    }

private:
    bool missing_ = true;
    double val_ = 0.0;
};

/// A way of filling the gaps of an observation matrix: the base of the four methods below.
///
/// An observation matrix is a list of rows (observations, such as proteins or peptides), each a
/// list of cells (variables, such as ratios or sub-projects), numbered from 0. All rows have as
/// many cells as the first; a method reads that many of every row. `impute` returns the matrix as
/// doubles, of the same shape: the known values where they were and estimates in the gaps. Known
/// values never change.
///
/// A method is usually handed its matrix by a `zv_imputation`, which calls `impute` for the
/// caller; `getDataWithMissing` gives the matrix to fill directly. A method refuses a matrix
/// without rows, or one whose rows are all empty, with the warning `ERR_KTX_IMPUTATION_EMPTY_DATA`
/// on its own list, and then holds no matrix. Without a matrix, `impute` returns an empty one.
///
/// Its messages stay on its own error list, never on that of the `zv_imputation` that used it.
/// Progress is logged as `ERR_KTX_IMPUTATION_*_PROGRESS` (information). An object may serve
/// several `zv_imputation` objects in turn, but only one thread at a time.
class zv_imputation_method : public zv_errors {
public:
    virtual ~zv_imputation_method();

    /// The completed matrix, or an empty one when there is no matrix or it cannot be completed.
    virtual std::vector<std::vector<double>> impute() = 0;

    /// The matrix to complete, as the caller may fill or change it.
    std::vector<std::vector<zv_imputation_missing_val>>& getDataWithMissing() {
        return dataWithMissing_;
    }

protected:
    zv_imputation_method() = default;
    zv_imputation_method(const zv_imputation_method&) = default;
    zv_imputation_method& operator=(const zv_imputation_method&) = default;

    /// Takes a copy of the matrix, which may hold empty rows besides others. A matrix without
    /// rows, or with only empty rows, is refused with a warning and leaves this object without a
    /// matrix, so that a reused method never completes the matrix of an earlier caller.
    void setDataWithMissing(const std::vector<std::vector<zv_imputation_missing_val>>& data);

    /// The values of the known cells, in column order.
    static std::vector<double> getKnownValues(std::vector<zv_imputation_missing_val> row);
    /// The columns of the missing cells, ascending.
    static std::vector<int> getMissingIndexes(std::vector<zv_imputation_missing_val> row);
    /// The distinct lists, ordered element by element; a list comes before those it begins.
    static std::vector<std::vector<int>>
    removeDuplicateIndexes(std::vector<std::vector<int>> lists);
    /// Every cell's value, missing or not.
    static std::vector<std::vector<double>> changezv_imputation_missing_valArrayToDoubleArray(
        std::vector<std::vector<zv_imputation_missing_val>> matrix);
    static std::vector<double>
    changezv_imputation_missing_valVecToDoubleVec(std::vector<zv_imputation_missing_val> row);

    /// Sets `averageValues_` to the mean of each column's known values: not-a-number for a column
    /// without any.
    void averageFindAverage();

    std::vector<std::vector<zv_imputation_missing_val>> dataWithMissing_;
    /// The rows without a gap, as the k-nearest-neighbour method collects them.
    std::vector<std::vector<double>> completeObservations_;
    /// One mean a column, as the last imputation that needed them computed them.
    std::vector<double> averageValues_;

private:
    friend class zv_imputation;
};

/// Fills each gap with the mean of its column's known values.
///
/// A column without any known value is filled with not-a-number.
class zv_imputation_average_value : public zv_imputation_method {
public:
    zv_imputation_average_value() = default;
    ~zv_imputation_average_value() override;

    std::vector<std::vector<double>> impute() override;

    /// The means that the last imputation used, one a column.
    std::vector<double> getAverageValues() const { return averageValues_; }
    /// Replaces the stored means; the next imputation computes its own all the same.
    void setAverageValues(std::vector<double> values) { averageValues_ = std::move(values); }
};

/// Fills every gap with one value, 0.0 unless set.
class zv_imputation_fixed_value : public zv_imputation_method {
public:
    zv_imputation_fixed_value() = default;
    ~zv_imputation_fixed_value() override;

    std::vector<std::vector<double>> impute() override;

    double getFixedValue() const { return fixedValue_; }
    void setFixedValue(double value) { fixedValue_ = value; }

private:
    double fixedValue_ = 0.0;
};

/// Fills the gaps of a row from the rows most like it.
///
/// The complete rows (those without a gap) are the reference. A row's missing pattern is the list
/// of its gaps' columns. For each pattern, a regression on the k complete rows nearest in the
/// columns that the pattern's rows do have (Euclidean distance) predicts the columns they lack:
/// the mean of the neighbours' values there. When there are fewer than k complete rows, all of
/// them are the neighbours. Every column counts as a continuous variable.
///
/// Values are compared as rounded to six decimal places; the estimates are written unrounded.
///
/// A row with no known value is left as it is, its gaps holding their own values (0.0 as a rule),
/// with the warning `ERR_KTX_IMPUTATION_KNN_BLANK_ROW`. So are the gaps of every row when there
/// is no complete row, with the warning `ERR_KTX_IMPUTATION_WARNING`. Every finite value, however
/// large, is imputed. A number of neighbours below 1, when there is a gap to fill, or a value that
/// is not finite (infinite or not a number) makes the regression throw its own exception,
/// `alglib::ap_error`, which reaches the caller. That class is declared in ALGLIB's header ap.h
/// (`#include <libalglib/ap.h>` where Debian installs it) and derives from no standard exception:
/// `catch (const std::exception&)` misses it. Catch it by its type, with that header included (its
/// text is the member `msg`), or with `catch (...)`.
class zv_imputation_knn : public zv_imputation_method {
public:
    zv_imputation_knn() = default;
    ~zv_imputation_knn() override;

    std::vector<std::vector<double>> impute() override;

    /// k, 5 unless set.
    int getKnnNumNeighbours() const { return knnNumNeighbours_; }
    void setKnnNumNeighbours(int neighbours) { knnNumNeighbours_ = neighbours; }

    /// Kept for callers; the neighbours' values are always averaged unweighted.
    bool getKnnUseWeightedAverage() const { return knnUseWeightedAverage_; }
    void setKnnUseWeightedAverage(bool weighted) { knnUseWeightedAverage_ = weighted; }

private:
    /// Collects the complete rows and the distinct patterns of the rows that are neither complete
    /// nor without any known value.
    void getCompleteObsAndMissingIndexes();

    std::int32_t knnNumNeighbours_ = 5;
    bool knnUseWeightedAverage_ = true;
    /// The distinct patterns of the last imputation, in the order of removeDuplicateIndexes.
    std::vector<std::vector<std::int32_t>> missingCombinations_;
};

/// Fills the gaps by repeated random-forest regression (MissForest).
///
/// The first guess fills each gap with its column's mean. A sweep then visits the columns from the
/// one with the fewest gaps to the one with the most (ties in column order). For each column with
/// gaps, a forest of 100 regression trees is grown on the rows that know the column, with all other
/// columns, as they stand, as predictors; it predicts the column's gaps, and later columns of the
/// sweep see those predictions. After each sweep the change is the sum of squared differences from
/// the matrix before, over the sum of squares of the new one. Sweeps go on while the change keeps
/// falling; the result is the matrix before the first sweep whose change did not fall, so always at
/// least one sweep's work.
///
/// Forests are grown with a fixed seed: the same matrix always gives the same result. Values reach
/// the forests rounded to six decimal places; the predictions are written unrounded.
///
/// A column without any known value cannot be learnt: its gaps keep their own values (0.0 as a
/// rule) and it predicts nothing, with the warning `ERR_KTX_IMPUTATION_WARNING`. Every finite
/// value, however large, is imputed. A matrix with gaps
/// but a single column leaves no predictor, and a value that is not finite cannot be learnt: the
/// forest then throws its own exception, `alglib::ap_error`, which reaches the caller and is
/// caught as the k-nearest-neighbour method's is (it is no `std::exception`).
class zv_imputation_missforest : public zv_imputation_method {
public:
    zv_imputation_missforest() = default;
    ~zv_imputation_missforest() override;

    std::vector<std::vector<double>> impute() override;

private:
    /// Appends, for each column, the number of rows that miss it and their indexes, ascending.
    void IdentifyMissing(std::vector<std::int32_t>& missingCounts,
                         std::vector<std::vector<std::int32_t>>& missingRows) const;
    /// The change from `oldMatrix` to `newMatrix`, as described above.
    static double GetDoubleDifferences(const std::vector<std::vector<double>>& newMatrix,
                                       const std::vector<std::vector<double>>& oldMatrix);
    static double GetDifferences(const std::vector<std::vector<double>>& newMatrix,
                                 const std::vector<std::vector<double>>& oldMatrix);
    /// Whether to sweep again after the changes so far.
    static bool CompareDiffs(std::vector<double> differences);
};

} // namespace zentavo
