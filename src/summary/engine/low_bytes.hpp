#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrix_internal {

// A column of a large search that needs a little more than 16 or 32 bits a row but far fewer than
// 64 keeps each row in three or five bytes: the low 16 or 32 bits as the processor holds them,
// then the next 8. Only this process reads them back.

template <std::size_t Bytes>
using LowBytesWord = std::conditional_t<(Bytes > 4), std::uint32_t, std::uint16_t>;

template <std::size_t Bytes>
inline void storeLowBytes(std::uint8_t* at, std::uint64_t value) {
    using Low = LowBytesWord<Bytes>;
    static_assert(Bytes == sizeof(Low) + 1);
    const auto low = static_cast<Low>(value);
    std::memcpy(at, &low, sizeof low);
    at[sizeof low] = static_cast<std::uint8_t>(value >> (8 * sizeof low));
}

template <std::size_t Bytes>
inline std::uint64_t loadLowBytes(const std::uint8_t* at) {
    using Low = LowBytesWord<Bytes>;
    static_assert(Bytes == sizeof(Low) + 1);
    Low low = 0;
    std::memcpy(&low, at, sizeof low);
    return std::uint64_t{low} | std::uint64_t{at[sizeof low]} << (8 * sizeof low);
}

inline void storeFiveBytes(std::uint8_t* at, std::uint64_t value) {
    storeLowBytes<5>(at, value);
}

inline std::uint64_t loadFiveBytes(const std::uint8_t* at) {
    return loadLowBytes<5>(at);
}

} // namespace kestrix_internal
