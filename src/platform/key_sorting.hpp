#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// Sorts `keys` in ascending order and leaves each value once.
///
/// Many keys are sorted a digit at a time, from the lowest, over only the bits that the largest
/// key uses: a few passes that count and place, where comparing them costs several times as
/// much. Few keys are sorted by comparison.
inline void sortKeysLeavingEachOnce(std::vector<std::uint64_t>& keys) {
    constexpr std::size_t kFewKeys = 4096;
    constexpr int kDigitBits = 11;
    constexpr std::size_t kDigitValues = std::size_t{1} << kDigitBits;
    constexpr std::uint64_t kDigitMask = kDigitValues - 1;
    constexpr int kKeyBits = 64;
    if (keys.size() < kFewKeys) {
        std::ranges::sort(keys);
    } else {
        const std::uint64_t largest = std::ranges::max(keys);
        std::vector<std::uint64_t> placed(keys.size());
        for (int shift = 0; shift < kKeyBits && (largest >> shift) != 0; shift += kDigitBits) {
            std::array<std::size_t, kDigitValues> starts{};
            for (const std::uint64_t key : keys)
                ++starts[(key >> shift) & kDigitMask];
            std::size_t start = 0;
            for (std::size_t& count : starts)
                start += std::exchange(count, start);
            for (const std::uint64_t key : keys)
                placed[starts[(key >> shift) & kDigitMask]++] = key;
            keys.swap(placed);
        }
    }
    keys.erase(std::ranges::unique(keys).begin(), keys.end());
}

} // namespace kestrix_internal
