/*
 * Holds the data handling shared by the imputation methods, and the two simplest of them, which
 * fill gaps with a column average or with one fixed value. setDataWithMissing() must come first,
 * as impute() reads the matrix stored there. Both methods return a new matrix built by
 * fillMissing, which asks a function for the value to use in a given column. Several other members
 * just pass their arguments to the shared matrix helpers.
 */
#include "kestrix/quantitation/imputation_methods.hpp"

#include "quantitation/imputation/observation_matrix.hpp"
#include "quantitation/imputation/progress_log.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

zv_imputation_method::~zv_imputation_method() = default;

// Stores a copy of the data. On either error the stored matrix is cleared, so that a later
// impute() cannot work on data from an earlier call.
void zv_imputation_method::setDataWithMissing(const ObservationMatrix& data) {
    if (data.empty()) {
        dataWithMissing_.clear();
        getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_EMPTY_DATA,
                                    "Data is completely empty");
        return;
    }
    // One row with cells is enough to go on: {{}, {a}} is accepted and {{}, {}} is refused.
    const bool anyCells =
        std::any_of(data.begin(), data.end(), [](const auto& row) { return !row.empty(); });
    if (!anyCells) {
        dataWithMissing_.clear();
        getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_EMPTY_DATA,
                                    "Data contains empty row");
        return;
    }
    dataWithMissing_ = data;
}

std::vector<double> zv_imputation_method::getKnownValues(ObservationRow row) {
    return knownValues(row);
}

std::vector<int> zv_imputation_method::getMissingIndexes(ObservationRow row) {
    return missingPattern(row);
}

std::vector<std::vector<int>>
zv_imputation_method::removeDuplicateIndexes(std::vector<std::vector<int>> lists) {
    return distinctPatterns(std::move(lists));
}

DoubleMatrix
zv_imputation_method::changezv_imputation_missing_valArrayToDoubleArray(ObservationMatrix matrix) {
    return cellValues(matrix);
}

std::vector<double>
zv_imputation_method::changezv_imputation_missing_valVecToDoubleVec(ObservationRow row) {
    return cellValues(row);
}

// Overwrites the leading entries of averageValues_ and never shrinks it. With five entries and
// three means, entries 3 and 4 keep their old values, so callers first reset the vector to the
// width of their data.
void zv_imputation_method::averageFindAverage() {
    const std::vector<double> means = columnMeans(dataWithMissing_);
    if (averageValues_.size() < means.size())
        averageValues_.resize(means.size(), 0.0);
    std::copy(means.begin(), means.end(), averageValues_.begin());
}

zv_imputation_average_value::~zv_imputation_average_value() = default;

DoubleMatrix zv_imputation_average_value::impute() {
    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_AVERAGE_PROGRESS, "Average Start");
    if (dataWithMissing_.empty())
        return {};
    // Gives the vector one entry for each column, which the lookup in fillMissing needs, and drops
    // averages left by an earlier run.
    averageValues_.assign(columnCount(dataWithMissing_), 0.0);
    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_AVERAGE_PROGRESS, "Average find averages");
    averageFindAverage();
    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_AVERAGE_PROGRESS, "Average write averages");
    return fillMissing(dataWithMissing_,
                       [this](std::size_t column) { return averageValues_[column]; });
}

zv_imputation_fixed_value::~zv_imputation_fixed_value() = default;

// The column plays no part here: the same value goes into whichever cell is missing.
DoubleMatrix zv_imputation_fixed_value::impute() {
    getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_FIXED_PROGRESS, __FILE__, __LINE__,
                                "Fixed Value Start");
    return fillMissing(dataWithMissing_, [this](std::size_t) { return fixedValue_; });
}

} // namespace zentavo
