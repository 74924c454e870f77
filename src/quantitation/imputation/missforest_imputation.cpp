/*
 * Fills gaps by repeated random-forest regression, one column at a time. A first guess puts column
 * means into the gaps; each sweep then trains a forest for a column on the rows that know it, and
 * predicts the other rows from their current values. Sweeps go on while the relative change
 * between successive matrices keeps falling, and the matrix before the first sweep that breaks the
 * fall is returned. The helpers in the first namespace do the work on plain matrices, and the
 * class supplies the stored data, the progress messages and the loop.
 */
#include "kestrix/quantitation/imputation_methods.hpp"

#include "quantitation/imputation/alglib_arrays.hpp"
#include "quantitation/imputation/missforest_steps.hpp"
#include "quantitation/imputation/observation_matrix.hpp"
#include "quantitation/imputation/progress_log.hpp"

#include <dataanalysis.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace kestrix_internal {

namespace {

constexpr alglib::ae_int_t kRegression = 1; // the class count that asks for regression trees
constexpr double kAllVariables = 1.0;       // every predictor is a split candidate
constexpr alglib::ae_int_t kSeed = 42;      // a fixed seed makes the forests repeatable
constexpr alglib::ae_int_t kTrees = 100;

// The target column goes last, behind width - 1 predictors, as ALGLIB expects. The rows passed in
// must know the target, since its cells are what the trees learn.
alglib::decisionforest growForest(const DoubleMatrix& trainingRows, std::size_t column,
                                  std::size_t width, int scaleExponent) {
    alglib::real_2d_array training = moveColumnToEnd(trainingRows, static_cast<int>(column));
    scaleBy(training, scaleExponent);
    alglib::decisionforestbuilder builder;
    alglib::dfbuildercreate(builder);
    alglib::dfbuildersetdataset(builder, training,
                                static_cast<alglib::ae_int_t>(trainingRows.size()),
                                static_cast<alglib::ae_int_t>(width - 1), kRegression);
    alglib::dfbuildersetrndvarsratio(builder, kAllVariables);
    alglib::dfbuildersetseed(builder, kSeed);
    alglib::decisionforest forest;
    alglib::dfreport report;
    alglib::dfbuilderbuildrandomforest(builder, kTrees, forest, report);
    return forest;
}

/// Predicts the missing cells of one column from the current values of all others.
void imputeColumn(DoubleMatrix& current, std::size_t column,
                  const std::vector<std::int32_t>& missingRows, std::size_t width,
                  int scaleExponent) {
    // A flag for each row makes the split below a single pass, without searching the list of
    // missing rows each time.
    std::vector<bool> missing(current.size(), false);
    for (const std::int32_t row : missingRows)
        missing[static_cast<std::size_t>(row)] = true;

    DoubleMatrix training;
    training.reserve(current.size() - missingRows.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!missing[i])
            training.push_back(current[i]);
    }
    // Training holds copies of the rows that know this column, so the predictions written below
    // cannot affect this forest. They do serve as predictors for columns handled later in the same
    // sweep.
    const alglib::decisionforest forest = growForest(training, column, width, scaleExponent);

    for (const std::int32_t row : missingRows) {
        // Erasing the target from a copy of the row leaves the predictors in the order that
        // moveColumnToEnd gave them in training.
        std::vector<double> predictors = current[static_cast<std::size_t>(row)];
        predictors.erase(predictors.begin() + static_cast<std::ptrdiff_t>(column));
        alglib::real_1d_array query = doubleVecToAlglibArray(predictors);
        scaleBy(query, scaleExponent);
        current[static_cast<std::size_t>(row)][column] =
            std::ldexp(alglib::dfprocess0(forest, query), -scaleExponent);
    }
}

} // namespace

// Row numbers come out ascending for each column. A row too short to reach a column counts as
// missing there: with rows {a, b} and {c}, column 1 lists row 1.
std::vector<std::vector<std::int32_t>> missingRowsByColumn(const ObservationMatrix& matrix) {
    const std::size_t width = columnCount(matrix);
    std::vector<std::vector<std::int32_t>> rows(width);
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        for (std::size_t j = 0; j < width; ++j) {
            if (j >= matrix[i].size() || matrix[i][j].isMissing())
                rows[j].push_back(static_cast<std::int32_t>(i));
        }
    }
    return rows;
}

// Counts of {3, 0, 3, 1} give the order 1, 3, 0, 2. The stable sort keeps columns with equal
// counts in their original order, so the result is repeatable.
std::vector<std::size_t> columnsByMissingCount(const std::vector<std::int32_t>& missingCounts) {
    std::vector<std::size_t> columns(missingCounts.size());
    std::iota(columns.begin(), columns.end(), std::size_t{0});
    std::stable_sort(columns.begin(), columns.end(), [&](std::size_t a, std::size_t b) {
        return missingCounts[a] < missingCounts[b];
    });
    return columns;
}

// Divides the sum of squared changes by the sum of squared new values. Going from {3, 3} to {3, 4}
// gives 1 / 25 = 0.04. If all new values are zero the result is not finite; for two zero matrices
// it is NaN, which changeKeepsFalling does not take for a fall.
double relativeChange(const DoubleMatrix& newMatrix, const DoubleMatrix& oldMatrix) {
    // The quotient does not change when both matrices are scaled by one power of two, which keeps
    // the squares of large values finite.
    const int exponent = std::min(modelScaleExponent(newMatrix), modelScaleExponent(oldMatrix));
    double squaredChange = 0;
    double squaredSize = 0;
    for (std::size_t i = 0; i < newMatrix.size(); ++i) {
        for (std::size_t j = 0; j < newMatrix[i].size(); ++j) {
            const double now = std::ldexp(newMatrix[i][j], exponent);
            // A cell that the old matrix lacks counts as 0, so its whole new value is change.
            const double before = i < oldMatrix.size() && j < oldMatrix[i].size()
                                      ? std::ldexp(oldMatrix[i][j], exponent)
                                      : 0.0;
            squaredChange += (now - before) * (now - before);
            squaredSize += now * now;
        }
    }
    return squaredChange / squaredSize;
}

// The first change has nothing to be compared with and counts as falling. After that the last must
// be strictly below the one before: {0.4, 0.1} goes on, while {0.4, 0.1, 0.1} stops. An empty list
// gives false.
bool changeKeepsFalling(const std::vector<double>& changes) {
    if (changes.size() == 1)
        return true;
    return changes.size() > 1 && changes[changes.size() - 1] < changes[changes.size() - 2];
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

zv_imputation_missforest::~zv_imputation_missforest() = default;

// Appends to both lists, so they must be empty on entry for index j to mean column j.
void zv_imputation_missforest::IdentifyMissing(
    std::vector<std::int32_t>& missingCounts,
    std::vector<std::vector<std::int32_t>>& missingRows) const {
    for (auto& rows : missingRowsByColumn(dataWithMissing_)) {
        // The size has to be read before the next statement moves the list away.
        missingCounts.push_back(static_cast<std::int32_t>(rows.size()));
        missingRows.push_back(std::move(rows));
    }
}

double zv_imputation_missforest::GetDoubleDifferences(const DoubleMatrix& newMatrix,
                                                      const DoubleMatrix& oldMatrix) {
    return relativeChange(newMatrix, oldMatrix);
}

double zv_imputation_missforest::GetDifferences(const DoubleMatrix& newMatrix,
                                                const DoubleMatrix& oldMatrix) {
    return GetDoubleDifferences(newMatrix, oldMatrix);
}

bool zv_imputation_missforest::CompareDiffs(std::vector<double> differences) {
    return changeKeepsFalling(differences);
}

DoubleMatrix zv_imputation_missforest::impute() {
    constexpr int kProgress = zv_errs::ERR_KTX_IMPUTATION_MISSFOR_PROGRESS;
    logProgress(*this, kProgress, "MissForest start");
    // Padded to full width so that cells can be reached by row and column. IdentifyMissing reads
    // the stored rows instead, and agrees because it counts the cells a short row lacks as
    // missing.
    const ObservationMatrix data = rectangular(dataWithMissing_);
    if (data.empty())
        return {};
    const std::size_t width = columnCount(data);

    std::vector<std::int32_t> missingCounts;
    std::vector<std::vector<std::int32_t>> missingRows;
    IdentifyMissing(missingCounts, missingRows);
    const std::vector<std::size_t> columnOrder = columnsByMissingCount(missingCounts);

    // A column that no row knows has nothing to learn from: it keeps its cells and predicts
    // nothing, but still serves, unchanged, as a predictor of the others.
    std::vector<bool> learnable(width, true);
    // Missing in as many rows as there are means known in none. Such a column would leave its
    // forest without training rows, so it is kept out of the sweeps.
    for (std::size_t j = 0; j < width; ++j) {
        if (static_cast<std::size_t>(missingCounts[j]) == data.size()) {
            learnable[j] = false;
            getErrorHandler()->setError(
                zv_errs::ERR_KTX_IMPUTATION_WARNING,
                "MissForest imputation. Column number: " + std::to_string(j) +
                    " has no known values. No values will be imputed");
        }
    }

    logProgress(*this, kProgress, "MissForest first guess");
    // The reset comes first because averageFindAverage() overwrites just the entries it has means
    // for.
    averageValues_.assign(width, 0.0);
    averageFindAverage();
    DoubleMatrix previous =
        fillMissing(data, [&](std::size_t column) { return averageValues_[column]; });
    // The first guess also filled the columns without known values; this puts their own cell
    // values back.
    for (std::size_t j = 0; j < width; ++j) {
        if (!learnable[j]) {
            for (std::size_t i = 0; i < data.size(); ++i)
                previous[i][j] = data[i][j].getVal();
        }
    }

    logProgress(*this, kProgress, "MissForest start iterating");
    // Taken once from the known cells, so that the forests of all sweeps work on the same scale.
    const int scaleExponent = modelScaleExponent(data);
    std::vector<double> differences;
    for (int sweep = 1;; ++sweep) {
        // Sweeps work on a copy, because the matrix before the sweep is needed for the comparison
        // and may be the result.
        DoubleMatrix current = previous;
        // Columns with the fewest gaps go first, so those with more gaps are predicted from values
        // already improved in this sweep.
        for (const std::size_t column : columnOrder) {
            // A complete column would grow a forest that predicts nothing.
            if (learnable[column] && !missingRows[column].empty())
                imputeColumn(current, column, missingRows[column], width, scaleExponent);
        }
        logProgress(*this, kProgress, [&] {
            return "MissForest assess differences of iteration: " + std::to_string(sweep);
        });
        // The whole history is kept, though the test looks at the last two entries. As the first
        // sweep always passes, at least two are run; with no gaps at all both changes are 0 and
        // the second ends the loop.
        differences.push_back(GetDoubleDifferences(current, previous));
        const bool goOn = CompareDiffs(differences);
        logProgress(*this, kProgress, goOn ? "MissForest continue: 1" : "MissForest continue: 0");
        // Gives back the matrix from before this sweep. With changes of 0.4, 0.1 and 0.2, the
        // third sweep is discarded and the result of the second is returned.
        if (!goOn)
            return previous;
        previous = std::move(current);
    }
}

} // namespace zentavo
