#pragma once

// Textbook statistics of small samples, written out plainly as the independent side of tests
// of ratios and their spread.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>
#include <vector>

namespace kestrix_test {

/// Natural logarithms.
inline std::vector<double> logsOf(const std::vector<double>& values) {
    std::vector<double> logs;
    for (const double value : values)
        logs.push_back(std::log(value));
    return logs;
}

inline double meanOf(const std::vector<double>& x) {
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

/// The standard deviation with n - 1 in the denominator.
inline double sampleSd(const std::vector<double>& x) {
    const double mean = meanOf(x);
    double sum = 0;
    for (const double value : x)
        sum += (value - mean) * (value - mean);
    return std::sqrt(sum / static_cast<double>(x.size() - 1));
}

/// The middle value, or the mean of the two middle values.
inline double medianOf(std::vector<double> x) {
    std::ranges::sort(x);
    const std::size_t n = x.size();
    return n % 2 == 1 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
}

/// The two-sided p-value of Student's t with 3 degrees of freedom, whose distribution function
/// has a closed form.
inline double twoSidedPWithThreeDf(double t) {
    const double u = std::abs(t) / std::sqrt(3.0);
    const double cdf = 0.5 + (u / (1 + u * u) + std::atan(u)) / std::numbers::pi;
    return 2 * (1 - cdf);
}

} // namespace kestrix_test
