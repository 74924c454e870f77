// The numbers in this file are the fitted coefficients of the published algorithms.

#include "statistics/normal_distribution.hpp"

#include <cmath>
#include <iterator>

namespace kestrix_internal {
namespace {

/// The area above z, for 0 <= z <= 1.28.
double centralTailArea(double z) {
    const double y = z * z / 2;
    // The continued fraction is worked out from its innermost term outwards, so the order of these
    // lines matters. At z = 0 the result is exactly 0.5.
    double fraction = y + 5.92885724438;
    fraction = y + 2.62433121679 + 48.6959930692 / fraction;
    fraction = y + 5.75885480458 - 29.8213557808 / fraction;
    return 0.5 - z * (0.398942280444 - 0.399903438504 * y / fraction);
}

/// The area above z, for z > 1.28.
double outerTailArea(double z) {
    double fraction = z + 3.99019417011;
    fraction = z + 0.742380924027 + 30.789933034 / fraction;
    fraction = z + 4.8385912808 - 15.1508972451 / fraction;
    fraction = z - 0.151679116635 + 5.29330324926 / fraction;
    fraction = z + 3.98064794e-4 + 1.98615381364 / fraction;
    fraction = z - 3.8052e-8 + 1.00000615302 / fraction;
    // The density at z divided by the continued fraction, which is close to z itself when z is
    // large.
    return 0.398942280385 * std::exp(-z * z / 2) / fraction;
}

} // namespace

double poly(std::initializer_list<double> c, double x) {
    // Horner's scheme from the last coefficient: {1, 2, 3} at x = 2 goes 3, 8, 17. An empty list
    // gives 0.
    double value = 0;
    for (auto coefficient = std::rbegin(c); coefficient != std::rend(c); ++coefficient)
        value = value * x + *coefficient;
    return value;
}

double alnorm(double x, bool upper) {
    const double z = std::abs(x);
    // True if the wanted area lies beyond |x|, away from the centre. For x = -2 the upper area is
    // the large side, 1 - tail.
    const bool wantsTail = upper != (x < 0);
    // A tail far out still matters as a result of its own, but hardly changes 1 - tail, so that
    // side stops sooner.
    const double negligibleBeyond = wantsTail ? 18.66 : 7.0;
    double tail = 0;
    // The negation lets NaN through, so the result is NaN and not 0 or 1.
    if (!(z > negligibleBeyond))
        tail = z <= 1.28 ? centralTailArea(z) : outerTailArea(z);
    return wantsTail ? tail : 1 - tail;
}

std::optional<double> ppnd7(double p) {
    const double q = p - 0.5;
    if (std::abs(q) <= 0.425) {
        // 0.180625 is 0.425 squared, so r falls from there to 0 at the edges of the central range.
        const double r = 0.180625 - q * q;
        return q * poly({3.3871327179, 50.434271938, 159.29113202, 59.109374720}, r) /
               poly({1, 17.895169469, 78.757757664, 67.187563600}, r);
    }
    // The smaller tail is used on both sides, and the sign is restored at the end.
    const double tail = q < 0 ? p : 1 - p;
    if (tail <= 0)
        return std::nullopt;
    const double r = std::sqrt(-std::log(tail));
    const double quantile =
        r <= 5 ? poly({1.4234372777, 2.7568153900, 1.3067284816, 0.17023821103}, r - 1.6) /
                     poly({1, 0.73700164250, 0.12021132975}, r - 1.6)
               : poly({6.6579051150, 3.0812263860, 0.42868294337, 0.017337203997}, r - 5) /
                     poly({1, 0.24197894225, 0.012258202635}, r - 5);
    return q < 0 ? -quantile : quantile;
}

} // namespace kestrix_internal
