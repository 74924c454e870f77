/*
 * Fills gaps with estimates from the nearest complete rows, using ALGLIB's k-nearest-neighbour
 * regression. Rows are grouped by their pattern, the list of their missing columns, because a
 * model has a fixed set of inputs and outputs. The complete rows train one model for each distinct
 * pattern, and a row with gaps is then sent to the model of its own pattern. missingCombinations_
 * and the list of models run in parallel, so a pattern's position in the first finds its model in
 * the second.
 */
#include "kestrix/quantitation/imputation_methods.hpp"

#include "quantitation/imputation/alglib_arrays.hpp"
#include "quantitation/imputation/observation_matrix.hpp"
#include "quantitation/imputation/progress_log.hpp"

#include <dataanalysis.h>

#include <algorithm>
#include <string>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr double kExactSearch = 0.0; // no approximation in the neighbour search

// For a width of 5 and the pattern {1, 3}, the training columns are 0, 2, 4, 3, 1: three inputs
// followed by two outputs. The two counts passed to ALGLIB must match this split.
alglib::knnmodel buildModel(const MissingPattern& pattern, const DoubleMatrix& completeRows,
                            std::size_t width, int neighbours, int scaleExponent) {
    alglib::real_2d_array training = arrangeTargetColumnsLast(pattern, completeRows);
    scaleBy(training, scaleExponent);
    alglib::knnbuilder builder;
    alglib::knnbuildercreate(builder);
    alglib::knnbuildersetdatasetreg(builder, training,
                                    static_cast<alglib::ae_int_t>(completeRows.size()),
                                    static_cast<alglib::ae_int_t>(width - pattern.size()),
                                    static_cast<alglib::ae_int_t>(pattern.size()));
    alglib::knnmodel model;
    alglib::knnreport report;
    alglib::knnbuilderbuildknnmodel(builder, neighbours, kExactSearch, model, report);
    return model;
}

/// The model's estimates for the row's missing columns, in ascending column order.
std::vector<double> predictMissing(const alglib::knnmodel& model, const ObservationRow& row,
                                   int scaleExponent) {
    // The known values have to stand in the same column order as the inputs in training, and be
    // scaled by the same exponent, or the distances mean nothing.
    alglib::real_1d_array query = doubleVecToAlglibArray(knownValues(row));
    scaleBy(query, scaleExponent);
    alglib::real_1d_array outputs;
    alglib::knnprocess(model, query, outputs);
    scaleBy(outputs, -scaleExponent);
    // The training matrix holds the targets from the highest column down.
    std::vector<double> estimates = alglibArrayToDoubleVec(outputs);
    // For missing columns {1, 3} the model answers for 3 and then 1; reversed, the estimates line
    // up with the pattern.
    std::reverse(estimates.begin(), estimates.end());
    return estimates;
}

} // namespace

zv_imputation_knn::~zv_imputation_knn() = default;

// Sorts the rows into complete ones, which become training data, and the patterns of the partly
// known ones. A row with no known cell adds to neither, as it offers nothing to measure a distance
// by.
void zv_imputation_knn::getCompleteObsAndMissingIndexes() {
    completeObservations_.clear();
    std::vector<MissingPattern> patterns;
    for (const auto& row : rectangular(dataWithMissing_)) {
        MissingPattern pattern = missingPattern(row);
        if (pattern.empty())
            completeObservations_.push_back(cellValues(row));
        else if (pattern.size() < row.size())
            patterns.push_back(std::move(pattern));
    }
    // impute() finds patterns by binary search, so this list has to stay sorted as well as free of
    // duplicates.
    missingCombinations_ = distinctPatterns(std::move(patterns));
}

DoubleMatrix zv_imputation_knn::impute() {
    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_KNN_PROGRESS, "KNN Start");
    // Estimates are written into this local matrix, so the stored data keeps its gaps.
    ObservationMatrix working = rectangular(dataWithMissing_);
    const std::size_t width = columnCount(working);
    getCompleteObsAndMissingIndexes();
    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_KNN_PROGRESS, [&] {
        return "KNN Counts: Total: " + std::to_string(dataWithMissing_.size()) +
               ", Complete: " + std::to_string(completeObservations_.size()) +
               ", Missing Combinations: " + std::to_string(missingCombinations_.size());
    });

    // A number of neighbours below 1 is the model builder's to refuse: it throws.
    const bool canLearn = !completeObservations_.empty();

    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_KNN_PROGRESS, "KNN create alglib models");
    std::vector<alglib::knnmodel> models;
    // Taken over all known cells, not just the complete rows, because a row with gaps may hold the
    // largest value and its query goes through the same scaling.
    const int scaleExponent = modelScaleExponent(working);
    if (canLearn) {
        models.reserve(missingCombinations_.size());
        for (const auto& pattern : missingCombinations_)
            models.push_back(buildModel(pattern, completeObservations_, width, knnNumNeighbours_,
                                        scaleExponent));
    }

    logProgress(*this, zv_errs::ERR_KTX_IMPUTATION_KNN_PROGRESS, "KNN find and write predictions");
    for (std::size_t i = 0; i < working.size(); ++i) {
        const MissingPattern pattern = missingPattern(working[i]);
        if (pattern.empty())
            continue;
        // Tested before the lookup below, since a blank row's pattern was never collected and has
        // no model. The row number in the message counts from 0.
        if (pattern.size() == width) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_KNN_BLANK_ROW,
                                        "KNN imputation. Row number: " + std::to_string(i) +
                                            " is completely empty. No values will be imputed");
            continue;
        }
        // Without complete rows no models were built, so indexing the list would run past its end.
        // The row keeps its gaps and the others are still visited.
        if (!canLearn) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_WARNING,
                                        "KNN imputation. Row number: " + std::to_string(i) +
                                            " cannot be imputed: there is no complete row");
            continue;
        }
        // The search finds an exact match, because the pattern of each partly known row was
        // collected before the models were built.
        const auto found =
            std::lower_bound(missingCombinations_.begin(), missingCombinations_.end(), pattern);
        const auto& model = models[static_cast<std::size_t>(found - missingCombinations_.begin())];
        const std::vector<double> estimates = predictMissing(model, working[i], scaleExponent);
        // Estimate j belongs to the column pattern[j]. Training used the complete rows alone, so
        // values written here do not influence the rows that follow.
        for (std::size_t j = 0; j < pattern.size() && j < estimates.size(); ++j)
            working[i][static_cast<std::size_t>(pattern[j])].setVal(estimates[j]);
    }
    return cellValues(working);
}

} // namespace zentavo
