#include "summary/engine/threshold_column.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kestrix_test {
namespace {

using kestrix_internal::ThresholdColumn;

/// Whether the two are the same double, bit for bit.
bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Thresholds as scores rounded down give, and others that two bytes cannot hold: each must come
// back as the very double that was set, whichever form the column takes, and those set before the
// column changes form must stay.
TEST(ThresholdColumn, GivesBackEveryThresholdExactly) {
    const double small[] = {0, 13, 36, -1, -32767, 32767};
    const double other[] = {-0.0,
                            32768,
                            -32768,
                            1e300,
                            12.5,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double odd : other) {
        ThresholdColumn column;
        column.reset(std::size(small) + 2);
        std::size_t place = 0;
        for (const double threshold : small)
            column.set(place++, threshold);
        column.set(place, odd);
        for (std::size_t n = 0; n < std::size(small); ++n) {
            ASSERT_TRUE(column.at(n).has_value()) << odd << " " << n;
            EXPECT_TRUE(same(*column.at(n), small[n])) << odd << " " << n;
        }
        ASSERT_TRUE(column.at(place).has_value()) << odd;
        EXPECT_TRUE(same(*column.at(place), odd)) << odd;
        EXPECT_FALSE(column.at(place + 1).has_value()) << odd;
    }
}

// A threshold that is no number is worked out again when next asked for, as before it was kept;
// a place outside the column is never known.
TEST(ThresholdColumn, KnowsNeitherNoNumberNorPlacesOutside) {
    for (const bool wide : {false, true}) {
        ThresholdColumn column;
        column.reset(3);
        if (wide)
            column.set(2, 0.5);
        column.set(0, std::numeric_limits<double>::quiet_NaN());
        column.set(3, 20);
        EXPECT_FALSE(column.at(0).has_value()) << wide;
        EXPECT_FALSE(column.at(1).has_value()) << wide;
        EXPECT_FALSE(column.at(3).has_value()) << wide;
        column.set(0, 20);
        EXPECT_EQ(column.at(0), 20) << wide;
    }
    EXPECT_TRUE(ThresholdColumn().empty());
}

// A column for a large search takes its memory in large pages; it must hold every place there as
// in a small one, through a change of form, and again after being emptied.
TEST(ThresholdColumn, HoldsEveryPlaceOfALargeColumn) {
    constexpr std::size_t kPlaces = 3'000'000; // Six megabytes of codes, then 24 of doubles.
    const auto thresholdOf = [](std::size_t place) { return static_cast<double>(place % 2000); };
    ThresholdColumn column;
    column.reset(kPlaces);
    for (std::size_t place = 0; place < kPlaces; place += 3)
        column.set(place, thresholdOf(place));
    column.set(kPlaces - 1, 0.25);
    for (std::size_t place = 0; place + 1 < kPlaces; ++place) {
        if (place % 3 == 0)
            ASSERT_EQ(column.at(place), thresholdOf(place)) << place;
        else
            ASSERT_FALSE(column.at(place).has_value()) << place;
    }
    EXPECT_EQ(column.at(kPlaces - 1), 0.25);
    EXPECT_FALSE(column.at(kPlaces).has_value());

    column.clear();
    EXPECT_TRUE(column.empty());
    column.reset(kPlaces);
    EXPECT_FALSE(column.at(0).has_value());
    column.set(kPlaces - 2, 7);
    EXPECT_EQ(column.at(kPlaces - 2), 7);
}

} // namespace
} // namespace kestrix_test
