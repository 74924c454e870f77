#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/prefetch.hpp"

namespace kestrix_internal {

/// The significance threshold of every match of a summary, by the match's place in its MatchTable
/// (MatchTable::indexOf()), once it has been worked out.
///
/// Proteins ask for the thresholds of their matches, which lie all over the table, many times
/// over: a column of eight bytes a match would be larger than the processor's caches for a large
/// search. A threshold is a score rounded down, a small whole number, and each such number is held
/// in two bytes. The first threshold that two bytes do not give back exactly (an infinity, a
/// negative zero or a number beyond their range) turns the column into one of doubles.
class ThresholdColumn {
public:
    /// Room for `size` places, none of them known.
    void reset(std::size_t size) {
        wide_ = {};
        narrow_.assign(size, kUnknown);
        size_ = size;
    }
    bool empty() const { return size_ == 0; }

    /// None for a place outside the column or not set yet.
    std::optional<double> at(std::size_t place) const {
        if (place >= size_)
            return std::nullopt;
        if (!wide_.empty()) {
            if (std::isnan(wide_[place]))
                return std::nullopt;
            return wide_[place];
        }
        if (narrow_[place] == kUnknown)
            return std::nullopt;
        return narrow_[place];
    }

    /// Ignored for a place outside the column. A threshold that is no number stays unknown, to be
    /// worked out again when next asked for.
    void set(std::size_t place, double threshold) {
        if (place >= size_)
            return;
        if (!wide_.empty()) {
            wide_[place] = threshold;
            return;
        }
        if (std::isnan(threshold))
            return;
        if (const std::optional<std::int16_t> narrow = narrowOf(threshold)) {
            narrow_[place] = *narrow;
            return;
        }
        widen();
        wide_[place] = threshold;
    }

    /// Says that the place is about to be asked for.
    void prefetch(std::size_t place) const {
        if (place >= size_)
            return;
        if (wide_.empty())
            prefetchMemory(&narrow_[place], sizeof(std::int16_t));
        else
            prefetchMemory(&wide_[place], sizeof(double));
    }

private:
    /// In place of a threshold not worked out yet.
    static constexpr std::int16_t kUnknown = std::numeric_limits<std::int16_t>::min();

    static std::optional<std::int16_t> narrowOf(double threshold) {
        constexpr double kLargest = std::numeric_limits<std::int16_t>::max();
        if (!(threshold >= -kLargest && threshold <= kLargest) ||
            std::trunc(threshold) != threshold || std::signbit(threshold) != (threshold < 0))
            return std::nullopt;
        return static_cast<std::int16_t>(threshold);
    }

    void widen() {
        wide_.assign(size_, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t place = 0; place < size_; ++place) {
            if (narrow_[place] != kUnknown)
                wide_[place] = narrow_[place];
        }
        narrow_ = {};
    }

    std::vector<std::int16_t> narrow_;
    /// Empty until the first threshold that `narrow_` cannot hold; NaN where none is known.
    std::vector<double> wide_;
    std::size_t size_ = 0;
};

} // namespace kestrix_internal
