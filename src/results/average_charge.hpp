#pragma once

#include <string_view>

namespace kestrix_internal {

/// The average charge that a query's unescaped title gives after "Average Charge ", rounded to
/// the nearest whole charge, as `zentavo::zv_inputquery::getAverageCharge` reads it: true when the
/// rounded charge is not 0. `charge` (0 without one) and `value` (the unrounded number, left as it
/// was without one) may be null.
bool averageChargeOfTitle(std::string_view title, int* charge, double* value);

} // namespace kestrix_internal
