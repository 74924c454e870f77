#include "summary/engine/score_column.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "summary/engine/exact_doubles.hpp"

namespace kestrix_test {
namespace {

using kestrix_internal::ScoreColumn;

// Scores as results files write them, and others that no whole number of hundredths gives back
// or that lie beyond three bytes of them: each must come back as the very double that was set,
// whichever form the column takes, and a negative one too, since some callers keep those. 0.1 + 0.2
// is 30 hundredths once rounded, but not the double that they give.
TEST(ScoreColumn, GivesBackEveryScoreExactly) {
    const double decimal[] = {read("23.16"), read("0"),     read("0.01"),     read("99.99"),
                              read("11.63"), read("100.1"), read("167772.14")};
    const double other[] = {
        1.0 / 3, read("23.165"),    0.1 + 0.2,   std::numeric_limits<double>::denorm_min(), -0.0,
        -1,      read("167772.15"), read("1e9"), std::numeric_limits<double>::infinity()};

    expectEachBackExactly<ScoreColumn>(decimal, other);
}

} // namespace
} // namespace kestrix_test
