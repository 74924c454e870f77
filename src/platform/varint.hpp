#pragma once

// Unsigned numbers in as few bytes as they need: seven bits in each byte, least significant
// first, with the high bit set if more follow. A number below 128 takes one byte.

#include <cstddef>
#include <cstdint>

namespace kestrix_internal {

/// The most bytes that putVarint() writes.
inline constexpr std::size_t kMaxVarintBytes = 10;
/// Set in every byte of a number but its last.
inline constexpr std::uint8_t kVarintMoreFollows = 0x80;

/// Gives the end of what it wrote.
inline std::uint8_t* putVarint(std::uint8_t* out, std::uint64_t number) {
    for (; number >= kVarintMoreFollows; number >>= 7)
        *out++ = static_cast<std::uint8_t>(number | kVarintMoreFollows);
    *out++ = static_cast<std::uint8_t>(number);
    return out;
}

/// Reads what putVarint() wrote at `at`, and moves `at` past it. The bytes must hold it whole.
inline std::uint64_t readVarint(const std::uint8_t*& at) {
    std::uint64_t number = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *at++;
        number |= std::uint64_t{byte & (kVarintMoreFollows - 1U)} << shift;
        if (!(byte & kVarintMoreFollows))
            return number;
    }
}

} // namespace kestrix_internal
