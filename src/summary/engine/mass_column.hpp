#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "summary/engine/five_bytes.hpp"

namespace kestrix_internal {

/// The calculated mass of every match of a summary, in daltons, by the match's place in its
/// MatchTable (MatchTable::indexOf()), as loading read it.
///
/// Writing a cache and quantifying precursors want the mass of a great many matches, and a match
/// that has let go of its details would read and parse its lines again for that one number. A
/// place holds no mass until one is set, and where the column is empty (a summary read from its
/// cache, which loads only the matches asked for) none is known at all.
///
/// A results file writes its masses with six decimals, and each of those is held in five bytes
/// as a whole number of micro-daltons: the double that the text reads as is exactly that number
/// divided by a million, since both are exact doubles and a division is rounded as a reading is.
/// The first mass that such a number does not give back exactly, from a results database for
/// instance, turns the column into one of doubles.
class MassColumn {
public:
    /// Room for `size` places, none of them known.
    void reset(std::size_t size) {
        wide_ = {};
        micro_.assign(size * kBytes, kFilled);
        size_ = size;
    }
    void clear() { *this = MassColumn(); }

    /// Ignored for a place outside the column.
    void set(std::size_t place, double mass) {
        if (place >= size_)
            return;
        if (!wide_.empty()) {
            wide_[place] = mass;
            return;
        }
        if (const std::optional<std::uint64_t> micro = microOf(mass)) {
            store(place, *micro);
            return;
        }
        widen();
        wide_[place] = mass;
    }
    void forget(std::size_t place) { set(place, kUnknown); }

    std::optional<double> at(std::size_t place) const {
        if (place >= size_)
            return std::nullopt;
        if (!wide_.empty()) {
            if (std::isnan(wide_[place]))
                return std::nullopt;
            return wide_[place];
        }
        const std::uint64_t micro = load(place);
        if (micro == kNone)
            return std::nullopt;
        return static_cast<double>(micro) / kPerDalton;
    }

private:
    // A mass read from a file is a number; NaN stands for one that was not read.
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    static constexpr double kPerDalton = 1e6;
    static constexpr std::size_t kBytes = 5;
    static constexpr std::uint8_t kFilled = 0xff;
    /// All bits of the five bytes set: no mass.
    static constexpr std::uint64_t kNone = (std::uint64_t{1} << (8 * kBytes)) - 1;

    /// The micro-daltons that give `mass` back exactly, if there are such and they fit; for NaN,
    /// kNone.
    static std::optional<std::uint64_t> microOf(double mass) {
        if (std::isnan(mass))
            return kNone;
        // Negative zero would come back positive.
        if (std::signbit(mass) || !(mass * kPerDalton < static_cast<double>(kNone)))
            return std::nullopt;
        // Any rounding will do: the number is tested below.
        const auto micro = static_cast<std::uint64_t>(mass * kPerDalton + 0.5);
        if (micro >= kNone || static_cast<double>(micro) / kPerDalton != mass)
            return std::nullopt;
        return micro;
    }

    void store(std::size_t place, std::uint64_t micro) {
        storeFiveBytes(&micro_[place * kBytes], micro);
    }
    std::uint64_t load(std::size_t place) const { return loadFiveBytes(&micro_[place * kBytes]); }

    void widen() {
        std::vector<double> wide(size_);
        for (std::size_t place = 0; place < size_; ++place)
            wide[place] = at(place).value_or(kUnknown);
        micro_ = {};
        wide_ = std::move(wide);
    }

    std::size_t size_ = 0;
    /// Five bytes a place while every mass set so far fits there.
    std::vector<std::uint8_t> micro_;
    /// Otherwise the masses themselves.
    std::vector<double> wide_;
};

} // namespace kestrix_internal
