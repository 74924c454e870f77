/*
 * Checks the packed number helpers against plain 64-bit values: the zigzag code in both
 * directions, and a column of unsigned numbers that widens its storage when a larger number
 * arrives. The column tests keep a std::vector of what was stored and compare the column with it,
 * through indexing, forEach and range sums. Numbers are put in both by set on a column of fixed
 * size and by push_back on one that starts empty.
 */
#include "summary/cache/packed_numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::NarrowNumbers;

TEST(PackedNumbers, ZigzagMakesNumbersNearZeroSmall) {
    const struct {
        std::int64_t number;
        std::uint64_t code;
    } cases[] = {
        {0, 0},
        {-1, 1},
        {1, 2},
        {-2, 3},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max() - 1},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()},
    };
    // Both directions are checked, so the code must lose nothing even at the lowest int64, whose
    // magnitude has no positive counterpart.
    for (const auto& c : cases) {
        EXPECT_EQ(kestrix_internal::zigzag(c.number), c.code) << c.number;
        EXPECT_EQ(kestrix_internal::unzigzag(c.code), c.number) << c.code;
    }
}

TEST(PackedNumbers, NarrowNumbersKeepEveryValueAsTheyWiden) {
    constexpr std::size_t kSize = 1000;
    NarrowNumbers column(kSize);
    std::vector<std::uint64_t> expected(kSize, 0);
    // Each step needs a wider column than the last, and the values set before must survive it.
    const std::uint64_t steps[] = {200, 60'000, 4'000'000'000, std::uint64_t{1} << 40,
                                   std::numeric_limits<std::uint64_t>::max()};
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        for (std::size_t place = step; place < kSize; place += std::size(steps)) {
            // Neighbouring writes differ, so a value that lands in the wrong place shows: in step
            // 1, place 6 gets 60,000 - 6 = 59,994. The smallest step, 200, exceeds the largest
            // remainder, 6, so nothing wraps below zero.
            const std::uint64_t value = steps[step] - place % 7;
            column.set(place, value);
            expected[place] = value;
        }
        // The whole column is read after each step: places that belong to later steps must still
        // be 0.
        for (std::size_t place = 0; place < kSize; ++place)
            ASSERT_EQ(column[place], expected[place]) << "step " << step << ", place " << place;
    }
    // A smaller number goes into a wide column as it stands.
    column.set(3, 1);
    // Place 3 held 2^40 - 3 from step 3, so its upper bytes must be cleared too.
    EXPECT_EQ(column[3], 1U);
    EXPECT_EQ(column.size(), kSize);
    EXPECT_EQ(NarrowNumbers(5)[4], 0U);
}

TEST(PackedNumbers, NumbersAddedAtTheEndKeepTheirValuesAsTheColumnWidens) {
    // Small numbers first, then each a wider one, then small ones again in the widest column.
    const std::vector<std::uint64_t> added = {0,
                                              7,
                                              255,
                                              256,
                                              65'535,
                                              65'536,
                                              70'000,
                                              4'294'967'295,
                                              4'294'967'296,
                                              3,
                                              std::numeric_limits<std::uint64_t>::max(),
                                              1,
                                              0x0102'0304'0506'0708};
    NarrowNumbers column;
    for (const std::uint64_t number : added)
        column.push_back(number);
    ASSERT_EQ(column.size(), added.size());
    std::vector<std::uint64_t> visited;
    column.forEach([&](std::size_t place, std::uint64_t number) {
        EXPECT_EQ(column[place], number);
        visited.push_back(number);
    });
    // Equality with the list also catches a number skipped, repeated or visited out of order.
    EXPECT_EQ(visited, added);
}

TEST(PackedNumbers, SumsOfEveryRangeAtEveryWidth) {
    // Each prefix of these numbers is a column of another width, up to the widest.
    const std::vector<std::uint64_t> added = {3, 200, 255,        4, 60'000,     1, 4'000'000'000,
                                              9, 2,   1ULL << 40, 5, 1ULL << 62, 7};
    for (std::size_t length = 0; length <= added.size(); ++length) {
        NarrowNumbers column;
        for (std::size_t place = 0; place < length; ++place)
            column.push_back(added[place]);
        // Starting at the length itself gives the empty range at the end, whose sum is 0.
        for (std::size_t from = 0; from <= length; ++from) {
            std::uint64_t expected = 0;
            for (std::size_t to = from; to <= length; ++to) {
                // The range excludes `to`, so the sum is compared before that number is added:
                // from 1 to 3 is 200 + 255 = 455.
                EXPECT_EQ(column.sum(from, to), expected)
                    << "length " << length << ", " << from << " to " << to;
                if (to < length)
                    expected += added[to];
            }
        }
    }
}

} // namespace
} // namespace kestrix_test
