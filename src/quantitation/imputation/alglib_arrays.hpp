#pragma once

// Observation matrices as ALGLIB arrays. ALGLIB is handed every array in its text form, with each
// value printed to six decimal places, so the models see the values rounded that way. The text
// uses '.' whatever the process locale.

#include "quantitation/imputation/observation_matrix.hpp"

#include <ap.h>

#include <string>
#include <vector>

namespace kestrix_internal {

/// "[1.500000,-0.250000]"; "[]" for no values.
std::string alglibVectorText(const std::vector<double>& values);
/// One such list a row, inside brackets and separated by commas.
std::string alglibMatrixText(const DoubleMatrix& rows);

alglib::real_1d_array doubleVecToAlglibArray(const std::vector<double>& values);
alglib::real_2d_array doubleArrayToAlglibMatrix(const DoubleMatrix& rows);
std::vector<double> alglibArrayToDoubleVec(const alglib::real_1d_array& values);

/// The training matrix of the k-nearest-neighbour model for one missing pattern: each row's other
/// cells in column order, then those of `targets` from the highest column down.
alglib::real_2d_array arrangeTargetColumnsLast(std::vector<int> targets, const DoubleMatrix& rows);

/// The training matrix of the forest for one column: each row's other cells in column order, then
/// that of `column`.
alglib::real_2d_array moveColumnToEnd(const DoubleMatrix& rows, int column);

} // namespace kestrix_internal
