#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "summary/engine/narrow_column.hpp"

namespace kestrix_internal {

/// A results file writes its scores with two decimals, and each of those is held in three bytes
/// as a whole number of hundredths: the double that the text reads as is exactly that number
/// divided by a hundred, since both are exact doubles and a division is rounded as a reading is.
/// A score that Percolator made, for instance, may not come back so.
struct Hundredths {
    static constexpr std::size_t kBytes = 3;
    /// All bits of the three bytes set.
    static constexpr std::uint64_t kNone = (std::uint64_t{1} << (8 * kBytes)) - 1;

    static std::optional<std::uint64_t> codeOf(double score) {
        // Negative zero would come back positive.
        if (std::signbit(score) || !(score * kPerUnit < static_cast<double>(kNone)))
            return std::nullopt;
        // Any rounding will do: the number is tested below.
        const auto hundredths = static_cast<std::uint64_t>(score * kPerUnit + 0.5);
        if (hundredths >= kNone || valueOf(hundredths) != score)
            return std::nullopt;
        return hundredths;
    }
    static double valueOf(std::uint64_t hundredths) {
        return static_cast<double>(hundredths) / kPerUnit;
    }
    static void store(std::uint8_t* at, std::uint64_t hundredths) {
        const auto low = static_cast<std::uint16_t>(hundredths);
        std::memcpy(at, &low, sizeof low);
        at[sizeof low] = static_cast<std::uint8_t>(hundredths >> 16);
    }
    static std::uint64_t load(const std::uint8_t* at) {
        std::uint16_t low = 0;
        std::memcpy(&low, at, sizeof low);
        return low | std::uint64_t{at[sizeof low]} << 16;
    }

private:
    static constexpr double kPerUnit = 100;
};

/// Ions scores, by query or by match, as a results file or a cache gave them.
using ScoreColumn = NarrowColumn<Hundredths>;

} // namespace kestrix_internal
