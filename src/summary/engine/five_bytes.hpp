#pragma once

#include <cstdint>
#include <cstring>

namespace kestrix_internal {

// A column of a large search that needs more than 32 bits a row but far fewer than 64 keeps each
// row in five bytes: the low 32 bits as the processor holds them, then the next 8. Only this
// process reads them back.

inline void storeFiveBytes(std::uint8_t* at, std::uint64_t value) {
    const auto low = static_cast<std::uint32_t>(value);
    std::memcpy(at, &low, sizeof low);
    at[sizeof low] = static_cast<std::uint8_t>(value >> 32);
}

inline std::uint64_t loadFiveBytes(const std::uint8_t* at) {
    std::uint32_t low = 0;
    std::memcpy(&low, at, sizeof low);
    return low | std::uint64_t{at[sizeof low]} << 32;
}

} // namespace kestrix_internal
