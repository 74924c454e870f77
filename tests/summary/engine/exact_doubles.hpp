#pragma once

// What the tests of the narrow columns ask of the numbers that they give back.

#include <charconv>
#include <cstring>
#include <string>

namespace kestrix_test {

/// The double that a results file's text reads as.
inline double read(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

/// Whether the two are the same double, bit for bit.
inline bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace kestrix_test
