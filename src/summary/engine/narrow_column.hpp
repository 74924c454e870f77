#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/large_tables.hpp"
#include "platform/prefetch.hpp"

namespace kestrix_internal {

/// A number for every place: for every match of a summary, by the match's place in its MatchTable
/// (MatchTable::indexOf()), or for every query. Each is held in a few bytes as long as every
/// number set so far comes back exactly from them. The first number that does not turns the column
/// into one of doubles, with every number set before it kept. A place holds no number until one is
/// set; NaN stands for none.
///
/// `Code` says how a number is held: its `kBytes` bytes, `kNone` for no number, and
///   static std::optional<std::uint64_t> codeOf(double);  // none where it would not come back
///   static double valueOf(std::uint64_t);
///   static void store(std::uint8_t*, std::uint64_t);
///   static std::uint64_t load(const std::uint8_t*);
template <typename Code>
class NarrowColumn {
public:
    /// Room for `size` places, none of them known.
    void reset(std::size_t size) {
        // Assigning {} would keep the memory of the doubles.
        wide_ = LargeTable<double>();
        codes_.assign(size * Code::kBytes, 0);
        for (std::size_t place = 0; place < size; ++place)
            Code::store(&codes_[place * Code::kBytes], Code::kNone);
        size_ = size;
    }
    void clear() { *this = NarrowColumn(); }
    bool empty() const { return size_ == 0; }
    /// The number of places.
    std::size_t size() const { return size_; }

    /// Ignored for a place outside the column.
    void set(std::size_t place, double value) {
        if (place >= size_)
            return;
        if (!wide_.empty()) {
            wide_[place] = value;
            return;
        }
        if (std::isnan(value)) {
            Code::store(&codes_[place * Code::kBytes], Code::kNone);
            return;
        }
        if (const std::optional<std::uint64_t> code = Code::codeOf(value)) {
            Code::store(&codes_[place * Code::kBytes], *code);
            return;
        }
        widen();
        wide_[place] = value;
    }
    void forget(std::size_t place) { set(place, kUnknown); }

    /// None for a place outside the column or not set.
    std::optional<double> at(std::size_t place) const {
        if (place >= size_)
            return std::nullopt;
        if (!wide_.empty()) {
            if (std::isnan(wide_[place]))
                return std::nullopt;
            return wide_[place];
        }
        const std::uint64_t code = Code::load(&codes_[place * Code::kBytes]);
        if (code == Code::kNone)
            return std::nullopt;
        return Code::valueOf(code);
    }

    /// Says that the place is about to be asked for.
    void prefetch(std::size_t place) const {
        if (place >= size_)
            return;
        if (wide_.empty())
            prefetchMemory(&codes_[place * Code::kBytes], Code::kBytes);
        else
            prefetchMemory(&wide_[place], sizeof(double));
    }

private:
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    void widen() {
        LargeTable<double> wide(size_);
        for (std::size_t place = 0; place < size_; ++place)
            wide[place] = at(place).value_or(kUnknown);
        codes_ = LargeTable<std::uint8_t>();
        wide_ = std::move(wide);
    }

    std::size_t size_ = 0;
    // Read at places all over, so a column of a large search is kept in large pages.
    /// `Code::kBytes` bytes a place while every number set so far comes back from them.
    LargeTable<std::uint8_t> codes_;
    /// Otherwise the numbers themselves.
    LargeTable<double> wide_;
};

} // namespace kestrix_internal
