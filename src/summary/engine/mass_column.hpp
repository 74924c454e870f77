#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "summary/engine/five_bytes.hpp"
#include "summary/engine/narrow_column.hpp"

namespace kestrix_internal {

/// A results file writes its masses with six decimals, and each of those is held in five bytes
/// as a whole number of micro-daltons: the double that the text reads as is exactly that number
/// divided by a million, since both are exact doubles and a division is rounded as a reading is.
/// A mass from a results database, for instance, may not come back so.
struct MicroDaltons {
    static constexpr std::size_t kBytes = 5;
    /// All bits of the five bytes set.
    static constexpr std::uint64_t kNone = (std::uint64_t{1} << (8 * kBytes)) - 1;

    static std::optional<std::uint64_t> codeOf(double mass) {
        // Negative zero would come back positive.
        if (std::signbit(mass) || !(mass * kPerDalton < static_cast<double>(kNone)))
            return std::nullopt;
        // Any rounding will do: the number is tested below.
        const auto micro = static_cast<std::uint64_t>(mass * kPerDalton + 0.5);
        if (micro >= kNone || valueOf(micro) != mass)
            return std::nullopt;
        return micro;
    }
    static double valueOf(std::uint64_t micro) { return static_cast<double>(micro) / kPerDalton; }
    static void store(std::uint8_t* at, std::uint64_t micro) { storeFiveBytes(at, micro); }
    static std::uint64_t load(const std::uint8_t* at) { return loadFiveBytes(at); }

private:
    static constexpr double kPerDalton = 1e6;
};

/// The calculated mass of every match of a summary, in daltons, as loading read it.
///
/// Writing a cache and quantifying precursors want the mass of a great many matches, and a match
/// that has let go of its details would read and parse its lines again for that one number. Where
/// the column is empty (a summary read from its cache, which loads only the matches asked for) no
/// mass is known at all.
using MassColumn = NarrowColumn<MicroDaltons>;

} // namespace kestrix_internal
