#include "summary/engine/score_column.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "summary/engine/exact_doubles.hpp"

namespace kestrix_test {
namespace {

using kestrix_internal::ScoreColumn;

// Scores as results files write them, and others that no whole number of hundredths gives back
// or that lie beyond three bytes of them: each must come back as the very double that was set,
// whichever form the column takes, and a negative one too, since some callers keep those.
TEST(ScoreColumn, GivesBackEveryScoreExactly) {
    const double decimal[] = {read("23.16"), read("0"),     read("0.01"),     read("99.99"),
                              read("11.63"), read("100.1"), read("167772.14")};
    const double other[] = {1.0 / 3,
                            read("23.165"),
                            -0.0,
                            -1,
                            read("167772.15"),
                            read("1e9"),
                            std::numeric_limits<double>::infinity()};

    ScoreColumn column;
    column.reset(std::size(decimal) + std::size(other) + 1);
    std::size_t place = 0;
    for (const double score : decimal)
        column.set(place++, score);
    const auto expectDecimals = [&] {
        for (std::size_t n = 0; n < std::size(decimal); ++n) {
            ASSERT_TRUE(column.at(n).has_value()) << n;
            EXPECT_TRUE(same(*column.at(n), decimal[n])) << n;
        }
    };
    expectDecimals();
    for (const double score : other)
        column.set(place++, score);
    expectDecimals();
    for (std::size_t n = 0; n < std::size(other); ++n)
        EXPECT_TRUE(same(*column.at(std::size(decimal) + n), other[n])) << n;
    EXPECT_FALSE(column.at(place).has_value());
    EXPECT_EQ(column.size(), place + 1);
}

} // namespace
} // namespace kestrix_test
