#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace kestrix_internal {

/// The calculated mass of every match of a summary, in daltons, by the match's place in its
/// MatchTable (MatchTable::indexOf()), as loading read it.
///
/// Writing a cache and quantifying precursors want the mass of a great many matches, and a match
/// that has let go of its details would read and parse its lines again for that one number. A
/// place holds no mass until one is set, and where the column is empty (a summary read from its
/// cache, which loads only the matches asked for) none is known at all.
class MassColumn {
public:
    /// Room for `size` places, none of them known.
    void reset(std::size_t size) { masses_.assign(size, kUnknown); }
    void clear() { masses_ = {}; }

    /// Ignored for a place outside the column.
    void set(std::size_t place, double mass) {
        if (place < masses_.size())
            masses_[place] = mass;
    }
    void forget(std::size_t place) { set(place, kUnknown); }

    std::optional<double> at(std::size_t place) const {
        if (place >= masses_.size() || std::isnan(masses_[place]))
            return std::nullopt;
        return masses_[place];
    }

private:
    // A mass read from a file is a number; NaN stands for one that was not read.
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    std::vector<double> masses_;
};

} // namespace kestrix_internal
