#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "summary/engine/narrow_column.hpp"

namespace kestrix_internal {

/// A threshold is a score rounded down, a small whole number, and each such number is held in two
/// bytes. An infinity, a negative zero or a number beyond their range is not.
struct WholeNumberInTwoBytes {
    static constexpr std::size_t kBytes = 2;
    /// The pattern of the smallest two-byte number, which no threshold takes.
    static constexpr std::uint64_t kNone = 0x8000;

    static std::optional<std::uint64_t> codeOf(double threshold) {
        constexpr double kLargest = std::numeric_limits<std::int16_t>::max();
        if (!(threshold >= -kLargest && threshold <= kLargest) ||
            std::trunc(threshold) != threshold || std::signbit(threshold) != (threshold < 0))
            return std::nullopt;
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(threshold));
    }
    static double valueOf(std::uint64_t code) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(code));
    }
    static void store(std::uint8_t* at, std::uint64_t code) {
        const auto bits = static_cast<std::uint16_t>(code);
        std::memcpy(at, &bits, sizeof bits);
    }
    static std::uint64_t load(const std::uint8_t* at) {
        std::uint16_t bits = 0;
        std::memcpy(&bits, at, sizeof bits);
        return bits;
    }
};

/// The significance threshold of every match of a summary, once it has been worked out.
///
/// Proteins ask for the thresholds of their matches, which lie all over the table, many times
/// over: a column of eight bytes a match would be larger than the processor's caches for a large
/// search. A threshold that is no number stays unknown, to be worked out again when next asked
/// for.
using ThresholdColumn = NarrowColumn<WholeNumberInTwoBytes>;

} // namespace kestrix_internal
