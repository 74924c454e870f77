#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "summary/engine/low_bytes.hpp"

namespace kestrix_internal {

/// A code for a NarrowColumn of numbers that texts give with a fixed count of decimals: each is
/// held in `Bytes` bytes as a whole number of its smallest unit, of which `PerUnit` make one. The
/// double that such a text reads as is exactly that number divided by `PerUnit`, since both are
/// exact doubles and a division is rounded as a reading is. Any other number is told apart, for
/// it does not come back so.
template <std::size_t Bytes, std::uint64_t PerUnit>
struct WholeUnits {
    static constexpr std::size_t kBytes = Bytes;
    /// All bits of the bytes set.
    static constexpr std::uint64_t kNone = (std::uint64_t{1} << (8 * kBytes)) - 1;

    static std::optional<std::uint64_t> codeOf(double number) {
        // Negative zero would come back positive.
        if (std::signbit(number) || !(number * kPerUnit < static_cast<double>(kNone)))
            return std::nullopt;
        // Any rounding will do: the number is tested below.
        const auto units = static_cast<std::uint64_t>(number * kPerUnit + 0.5);
        if (units >= kNone || valueOf(units) != number)
            return std::nullopt;
        return units;
    }
    static double valueOf(std::uint64_t units) { return static_cast<double>(units) / kPerUnit; }
    static void store(std::uint8_t* at, std::uint64_t units) { storeLowBytes<Bytes>(at, units); }
    static std::uint64_t load(const std::uint8_t* at) { return loadLowBytes<Bytes>(at); }

private:
    static constexpr double kPerUnit = static_cast<double>(PerUnit);
};

} // namespace kestrix_internal
