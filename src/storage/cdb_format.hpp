#pragma once

// The layout of a constant database. All integers are unsigned and little-endian.
//
//     header    for each of 256 hash tables: its position, its number of slots
//     records   key length, value length, key, value
//     tables    slots of: the hash of a key, the position of its record (0 in an empty slot)
//     trailer   the seven widths, "\nCDBFILE", "2.00"
//
// The classic layout, which is only read, has 32-bit positions and no trailer.

#include <cstdint>
#include <string_view>

namespace kestrix_internal {

/// The sizes of the fields in bytes, in the order in which the trailer lists them.
struct CdbWidths {
    std::uint32_t position;
    std::uint32_t count;
    std::uint32_t entry; ///< of a header entry, and of a slot
    std::uint32_t header;
    std::uint32_t hash;
    std::uint32_t keyLength;
    std::uint32_t valueLength;
};

inline constexpr CdbWidths kCdbClassicWidths = {4, 4, 8, 2048, 4, 4, 4};
inline constexpr CdbWidths kCdbWidths = {8, 4, 12, 3072, 4, 4, 4};
inline constexpr std::string_view kCdbSignature = "\nCDBFILE";
inline constexpr std::string_view kCdbVersion = "2.00";
inline constexpr std::size_t kCdbTrailerSize =
    sizeof(CdbWidths) + kCdbSignature.size() + kCdbVersion.size();
inline constexpr std::uint32_t kCdbTables = 256;

constexpr std::uint32_t cdbHash(std::string_view key) {
    std::uint32_t hash = 5381;
    for (const char c : key)
        hash = (hash * 33) ^ static_cast<unsigned char>(c);
    return hash;
}

constexpr std::uint32_t cdbTableOf(std::uint32_t hash) {
    return hash % kCdbTables;
}

/// Where the search for a key starts; it goes on slot by slot, wrapping at the end of the table.
constexpr std::uint32_t cdbFirstSlot(std::uint32_t hash, std::uint32_t numSlots) {
    return hash / kCdbTables % numSlots;
}

} // namespace kestrix_internal
