#pragma once

// Compact forms for what the cache writers hold about every match or every hit of a search while
// they write: a million spectra make tens of millions of such numbers, most of them small.

#include "platform/little_endian.hpp"
#include "platform/varint.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrix_internal {

/// A signed number as an unsigned one that is small where the number is near 0, either side.
inline std::uint64_t zigzag(std::int64_t number) {
    return (static_cast<std::uint64_t>(number) << 1) ^ static_cast<std::uint64_t>(number >> 63);
}

inline std::int64_t unzigzag(std::uint64_t code) {
    return static_cast<std::int64_t>(code >> 1) ^ -static_cast<std::int64_t>(code & 1);
}

/// Calls `act` with a zero of the unsigned type that is `width` bytes wide.
template <typename Act>
decltype(auto) byWidth(std::size_t width, Act&& act) {
    switch (width) {
    case 1:
        return act(std::uint8_t{});
    case 2:
        return act(std::uint16_t{});
    case 4:
        return act(std::uint32_t{});
    default:
        return act(std::uint64_t{});
    }
}

/// A column of unsigned numbers, one per place, each in as many bytes as the largest number
/// stored so far needs: 1, 2, 4 or 8. Where the numbers stay small, as they mostly do, the column
/// takes a quarter or an eighth of the room of whole integers.
class NarrowNumbers {
public:
    /// `size` places, each 0.
    explicit NarrowNumbers(std::size_t size = 0) : bytes_(size), size_(size) {}

    std::size_t size() const { return size_; }
    /// Where the place's number lies, for a prefetch; it moves when the column widens.
    const void* addressOf(std::size_t place) const { return &bytes_[place * width_]; }

    std::uint64_t operator[](std::size_t place) const {
        const std::uint8_t* const at = &bytes_[place * width_];
        return byWidth(width_, [at](auto number) -> std::uint64_t {
            return loadLittleEndian<decltype(number)>(at);
        });
    }

    /// Adds a place at the end, holding `number`.
    void push_back(std::uint64_t number) {
        // Most columns stay a byte wide: that case is small enough to be inlined where it is
        // called, the others are not.
        if (width_ == 1 && number <= UINT8_MAX) {
            largest_ = number > largest_ ? number : largest_;
            bytes_.push_back(static_cast<std::uint8_t>(number));
            ++size_;
            return;
        }
        pushWider(number);
    }
    /// Gives back the room that adding places left spare.
    void shrinkToFit() { bytes_.shrink_to_fit(); }

    void set(std::size_t place, std::uint64_t number) {
        if (number > largest_) {
            largest_ = number;
            if (widthFor(number) > width_)
                widen(widthFor(number));
        }
        store(&bytes_[place * width_], width_, number);
    }

    /// The sum of the numbers of places `from` to `to`, not counting `to`: faster than asking for
    /// each, as the width is looked at once.
    std::uint64_t sum(std::size_t from, std::size_t to) const {
        return byWidth(width_, [&](auto number) {
            using Number = decltype(number);
            std::uint64_t total = 0;
            const std::uint8_t* const end = bytes_.data() + to * sizeof(Number);
            for (const std::uint8_t* at = bytes_.data() + from * sizeof(Number); at != end;
                 at += sizeof(Number))
                total += loadLittleEndian<Number>(at);
            return total;
        });
    }

    /// Hands `visit` each place and its number, in order: faster than asking for each, as the
    /// width is looked at once.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        byWidth(width_, [&](auto number) { forEachOf<decltype(number)>(visit); });
    }

private:
    template <typename Number, typename Visit>
    void forEachOf(Visit& visit) const {
        const std::uint8_t* at = bytes_.data();
        for (std::size_t place = 0; place < size_; ++place, at += sizeof(Number))
            visit(place, std::uint64_t{loadLittleEndian<Number>(at)});
    }

    [[gnu::noinline]] void pushWider(std::uint64_t number) {
        if (number > largest_) {
            largest_ = number;
            if (widthFor(number) > width_)
                widen(widthFor(number));
        }
        // Byte by byte: growing the column by a place would clear it with a call of its own.
        for (std::size_t byte = 0; byte < width_; ++byte)
            bytes_.push_back(static_cast<std::uint8_t>(number >> (8 * byte)));
        ++size_;
    }

    static std::size_t widthFor(std::uint64_t number) {
        return number <= UINT8_MAX ? 1 : number <= UINT16_MAX ? 2 : number <= UINT32_MAX ? 4 : 8;
    }

    static void store(std::uint8_t* at, std::size_t width, std::uint64_t number) {
        byWidth(width,
                [&](auto narrow) { storeLittleEndian(at, static_cast<decltype(narrow)>(number)); });
    }

    void widen(std::size_t width) {
        std::vector<std::uint8_t> wider(size_ * width);
        for (std::size_t place = 0; place < size_; ++place)
            store(&wider[place * width], width, (*this)[place]);
        bytes_ = std::move(wider);
        width_ = width;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t size_;
    std::size_t width_ = 1;
    std::uint64_t largest_ = 0;
};

} // namespace kestrix_internal
