#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrix_internal {

/// Lets a hash table of strings be searched with a view, without making a string of it.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

/// A hash of a short text for tables that live in memory only: a few multiplications over eight
/// bytes at a time, where std::hash takes its bytes one by one, which counts for keys of a few
/// bytes looked up millions of times. Never stored, sent or compared between processes: it may
/// change with the library. The low bits are as good as the high ones, so a table may mask them.
inline std::uint64_t quickTextHash(std::string_view text) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15;
    const auto eight = [](const char* at) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at, sizeof bytes);
        return bytes;
    };
    const auto four = [](const char* at) {
        std::uint32_t bytes = 0;
        std::memcpy(&bytes, at, sizeof bytes);
        return std::uint64_t{bytes};
    };
    const char* at = text.data();
    std::size_t left = text.size();
    std::uint64_t hash = (left + 1) * kOdd;
    if (left >= 8) {
        for (; left > 8; at += 8, left -= 8)
            hash = (hash ^ eight(at)) * kOdd;
        // The last eight, which may overlap those before.
        hash = (hash ^ eight(at + left - 8)) * kOdd;
    } else if (left >= 4) {
        hash = (hash ^ (four(at) << 32 | four(at + left - 4))) * kOdd;
    } else if (left > 0) {
        const auto byte = [&](std::size_t index) {
            return std::uint64_t{static_cast<unsigned char>(at[index])};
        };
        hash = (hash ^ (byte(0) << 16 | byte(left / 2) << 8 | byte(left - 1))) * kOdd;
    }
    // A product carries each bit only upwards: the high half is folded into the low one.
    hash ^= hash >> 32;
    hash *= kOdd;
    return hash ^ (hash >> 29);
}

template <typename Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

} // namespace kestrix_internal
