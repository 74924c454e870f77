/*
 * Looks up factorials and their logarithms in tables that are filled once, and leaves the gamma
 * function and the Student t distribution to ALGLIB. Arguments outside a table are answered by a
 * fixed value or, for large logarithms, by a direct call.
 */
#include "statistics/special_functions.hpp"

#include <specialfunctions.h>

#include <array>
#include <limits>

namespace kestrix_internal {

namespace {

constexpr int kFactorials = 171;     // 171! overflows a double
constexpr int kLogFactorials = 2000; // larger arguments are computed at the call

double lnGamma(double x) {
    double sign = 0;
    return alglib::lngamma(x, sign);
}

// The local static is filled by the first call, even if several threads make it at once, and is
// then shared by reference.
const std::array<double, kFactorials>& factorialTable() {
    static const auto table = [] {
        std::array<double, kFactorials> entries{};
        entries[0] = 1.0;
        for (int i = 1; i < kFactorials; ++i)
            entries[i] = i * entries[i - 1];
        return entries;
    }();
    return table;
}

const std::array<double, kLogFactorials>& logFactorialTable() {
    static const auto table = [] {
        std::array<double, kLogFactorials> entries{};
        for (int i = 0; i < kLogFactorials; ++i)
            entries[i] = lnGamma(i + 1.0);
        return entries;
    }();
    return table;
}

} // namespace

double factorial(int n) {
    if (n < 0)
        return 1.0;
    if (n >= kFactorials)
        return std::numeric_limits<double>::infinity();
    return factorialTable()[n];
}

double logFactorial(int n) {
    if (n < 0)
        return 0.0;
    if (n >= kLogFactorials)
        return lnGamma(n + 1.0);
    return logFactorialTable()[n];
}

namespace NR {

double gammaln(double x) {
    return lnGamma(x);
}

double studenttdistribution(int k, double t) {
    return alglib::studenttdistribution(k, t);
}

double invstudenttdistribution(int k, double p) {
    return alglib::invstudenttdistribution(k, p);
}

// Subtracts the probability below -t from that below t, which leaves the part between them.
double students_aa(int k, double t) {
    const double below = alglib::studenttdistribution(k, -t);
    return alglib::studenttdistribution(k, t) - below;
}

} // namespace NR
} // namespace kestrix_internal
