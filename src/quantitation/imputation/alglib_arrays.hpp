#pragma once

// Observation matrices as ALGLIB arrays. The models see every value as its text printed to six
// decimal places reads back, so rounded that way; the text uses '.' whatever the process locale.
// Finite values are read back here and stored one by one, since ALGLIB's own reader refuses a
// number of more than about sixty characters, which a finite value of 1e60 already prints. An
// array holding a value that is not finite still goes to ALGLIB as text, which it refuses with
// its own exception.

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

/// Models sum squares of values, which overflow once values pass about 1e154: distances then tie
/// at infinity and variances lose every split. Matrices whose values reach beyond 2^500 therefore
/// go to a model multiplied by one power of two that brings the largest down to 2^500, and what
/// the model gives back is multiplied by its inverse. For values rounded to six decimals both
/// products are exact, and so are the model's sums, means and comparisons, which scale with them;
/// smaller matrices reach the model unchanged. This is the exponent of that power, 0 or below, for
/// the known cells of `rows`; values not finite are left to the model to refuse.
int modelScaleExponent(const ObservationMatrix& rows);
/// The same for values.
int modelScaleExponent(const DoubleMatrix& rows);

/// Multiplies every element by 2 to the power `exponent`.
void scaleBy(alglib::real_2d_array& matrix, int exponent);
void scaleBy(alglib::real_1d_array& values, int exponent);

} // namespace kestrix_internal
