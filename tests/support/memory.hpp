#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>

namespace kestrix_test {

/// A block that nothing reads may be left out by the compiler, with its allocation: this one is
/// taken to be read.
inline char* kept(void* block) {
    asm volatile("" : : "r"(block) : "memory");
    return static_cast<char*>(block);
}

/// The name of the mapping of this process that holds `address`, such as "[heap]"; empty for
/// anonymous memory, and for an address that none holds.
inline std::string mappingNameOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range;
        std::string ignored;
        std::string name;
        fields >> range >> ignored >> ignored >> ignored >> ignored >> name;
        const auto dash = range.find('-');
        if (std::stoull(range.substr(0, dash), nullptr, 16) <= at &&
            at < std::stoull(range.substr(dash + 1), nullptr, 16))
            return name;
    }
    return {};
}

/// The bytes that the C library's heap holds for the program, the large blocks that it maps on
/// their own among them. The address sanitizer keeps a heap of its own, which this does not see.
inline std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace kestrix_test
