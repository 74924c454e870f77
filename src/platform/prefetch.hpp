#pragma once

#include <cstddef>

namespace kestrix_internal {

/// Asks the processor to start fetching an object into its cache. The address need not be valid.
inline void prefetchMemory(const void* object, std::size_t size) {
    constexpr std::size_t kCacheLine = 64;
    const auto* bytes = static_cast<const char*>(object);
    for (std::size_t at = 0; at < size; at += kCacheLine)
        __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + size - 1);
    // GCC takes a loop that only prefetches for one without effect, and removes it.
    asm volatile("");
}

} // namespace kestrix_internal
