#pragma once

// Factorials and the Student t distribution for the quantitation statistics.

namespace kestrix_internal {

/// n! for 0 ≤ n ≤ 170, from a table made on first use; 170! is the largest that a double holds.
/// Outside that range: 1 below 0 and infinity above.
double factorial(int n);

/// ln n!, from a table of ln Γ(i + 1) for i below 2000 made on first use, and computed above it.
/// 0 for a negative n.
double logFactorial(int n);

namespace NR {

/// ln |Γ(x)|.
double gammaln(double x);

/// The probability that a Student t variable with `k` degrees of freedom is below `t`. Throws
/// `alglib::ap_error` when `k` is below 1.
double studenttdistribution(int k, double t);

/// The t at which that probability is `p`. Throws `alglib::ap_error` unless `k` ≥ 1 and
/// 0 < p < 1.
double invstudenttdistribution(int k, double p);

/// The probability that a Student t variable with `k` degrees of freedom lies between −t and t:
/// 0 at t = 0, towards 1 as t grows, and negative for a negative t. Throws as
/// `studenttdistribution`.
double students_aa(int k, double t);

} // namespace NR
} // namespace kestrix_internal
