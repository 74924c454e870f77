#include "platform/key_sorting.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using kestrix_internal::sortKeysLeavingEachOnce;

// Keys of every width, from those that fit in one digit to those that use the top bit, both
// below and above the count from which they are sorted by digits, many of them repeated.
TEST(KeySorting, SortsAndLeavesEachKeyOnceAsComparingWould) {
    const struct {
        std::size_t count;
        std::uint64_t largest;
    } cases[] = {
        {0, 0},
        {1, 5},
        {100, 10},
        {5000, 0},
        {5000, 1000},
        {20'000, 1 << 11},
        {20'000, 1 << 22},
        {50'000, UINT32_MAX},
        {50'000, UINT64_MAX},
    };
    std::mt19937_64 random(37);
    for (const auto& c : cases) {
        std::uniform_int_distribution<std::uint64_t> value(0, c.largest);
        std::vector<std::uint64_t> keys(c.count);
        for (std::uint64_t& key : keys)
            key = value(random);
        // Repeats, as a walk hands over a match once for every hit it is in.
        keys.insert(keys.end(), keys.begin(),
                    keys.begin() + static_cast<std::ptrdiff_t>(c.count / 3));
        std::vector<std::uint64_t> expected = keys;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

        sortKeysLeavingEachOnce(keys);
        EXPECT_EQ(keys, expected) << c.count << " keys up to " << c.largest;
    }
}

} // namespace
