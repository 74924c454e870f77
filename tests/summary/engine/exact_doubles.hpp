#pragma once

// What the tests of the narrow columns ask of the numbers that they give back.

#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <span>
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

/// Sets the numbers of `decimal` and then those of `other` in a column with room for one more,
/// and expects each to come back as the very double that was set: the decimal ones both before and
/// after the others, which may change the column's form. The last place must stay unknown.
template <typename Column>
void expectEachBackExactly(std::span<const double> decimal, std::span<const double> other) {
    Column column;
    column.reset(decimal.size() + other.size() + 1);
    std::size_t place = 0;
    for (const double number : decimal)
        column.set(place++, number);
    const auto expectDecimals = [&] {
        for (std::size_t n = 0; n < decimal.size(); ++n) {
            ASSERT_TRUE(column.at(n).has_value()) << n;
            EXPECT_TRUE(same(*column.at(n), decimal[n])) << n;
        }
    };
    expectDecimals();
    for (const double number : other)
        column.set(place++, number);
    expectDecimals();
    for (std::size_t n = 0; n < other.size(); ++n)
        EXPECT_TRUE(same(*column.at(decimal.size() + n), other[n])) << n;
    EXPECT_FALSE(column.at(place).has_value());
    EXPECT_EQ(column.size(), place + 1);
}

} // namespace kestrix_test
