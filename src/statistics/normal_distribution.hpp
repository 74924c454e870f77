#pragma once

#include <initializer_list>
#include <optional>

namespace kestrix_internal {

/// c[0] + c[1] x + c[2] x² + ...
double poly(std::initializer_list<double> c, double x);

/// The area of the standard normal distribution above `x`, or below it (algorithm AS 66).
double alnorm(double x, bool upper);

/// The standard normal quantile of `p` to seven digits, if 0 < p < 1 (algorithm AS 241).
std::optional<double> ppnd7(double p);

} // namespace kestrix_internal
