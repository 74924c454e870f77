#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrix_internal {

/// Asks the processor to start fetching an object into its cache. The address need not be valid.
inline void prefetchMemory(const void* object, std::size_t size) {
    constexpr std::size_t kCacheLine = 64;
    // The addresses are worked out as numbers: a caller may ask for the room just past the end
    // of an array, where it is about to write, and arithmetic on a pointer may not go there.
    const auto start = reinterpret_cast<std::uintptr_t>(object);
    for (std::size_t at = 0; at < size; at += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(start + at));
    __builtin_prefetch(reinterpret_cast<const void*>(start + size - 1));
    // GCC takes a loop that only prefetches for one without effect, and removes it.
    asm volatile("");
}

} // namespace kestrix_internal
