#pragma once

#include <cstdint>
#include <fstream>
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

} // namespace kestrix_test
