#pragma once

// What the readers of SQLite's pages share: where the file header keeps the page size and the
// format, the kinds of B-tree page, and the numbers that a page stores, big-endian integers of
// two, four or any size up to eight bytes and varints. The readers check a page's layout first
// and the place of each number before they read it: these take it as within the bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace kestrix_internal::sqlite_pages {

using Bytes = std::span<const unsigned char>;

/// The file header of page 1, and what it holds where.
constexpr std::size_t kFileHeaderSize = 100;
constexpr std::size_t kPageSizeAt = 16;
constexpr std::size_t kFileFormatAt = 18;
constexpr std::size_t kReservedBytesAt = 20;
/// The page size stored as 1 stands for this one, which does not fit in two bytes.
constexpr std::int64_t kLargestPageSize = 65536;
/// The smallest usable page that SQLite opens.
constexpr std::int64_t kSmallestUsableSize = 480;
/// The file format of a database whose changes stand in a write-ahead log beside it.
constexpr unsigned char kWriteAheadLogFormat = 2;
/// SQLite's cursors go no deeper.
constexpr std::size_t kDeepestTree = 20;

enum PageKind : unsigned char {
    InteriorIndex = 2,
    InteriorTable = 5,
    LeafIndex = 10,
    LeafTable = 13,
};

constexpr bool isInterior(unsigned char kind) {
    return kind == InteriorIndex || kind == InteriorTable;
}

/// The bytes of the header of a B-tree page of that kind, which the cell pointers follow: an
/// upper page's ends with the number of its rightmost child.
constexpr std::size_t pageHeaderSize(unsigned char kind) {
    return isInterior(kind) ? 12 : 8;
}
/// The most that a page's header takes.
constexpr std::size_t kLargestPageHeader = 12;

inline std::uint32_t twoBytes(Bytes bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}

inline std::uint32_t fourBytes(Bytes bytes, std::size_t at) {
    return twoBytes(bytes, at) << 16 | twoBytes(bytes, at + 2);
}

/// The signed integer of `size` bytes (1 to 8) at `at`.
inline std::int64_t signedOf(Bytes bytes, std::size_t at, std::size_t size) {
    constexpr std::size_t kWordBytes = 8;
    if constexpr (std::endian::native == std::endian::little) {
        // Records hold numbers of 1, 2, 3, 4, 6 and 8 bytes: where a word can be read, they are
        // read alike, as the top bytes of a word shifted down with their sign.
        if (at + kWordBytes <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, kWordBytes);
            return static_cast<std::int64_t>(__builtin_bswap64(word)) >> (8 * (kWordBytes - size));
        }
    }
    switch (size) {
    case 1:
        return static_cast<std::int8_t>(bytes[at]);
    case 2:
        return static_cast<std::int16_t>(twoBytes(bytes, at));
    case 4:
        return static_cast<std::int32_t>(fourBytes(bytes, at));
    default:
        break;
    }
    std::uint64_t value = bytes[at] & 0x80U ? ~std::uint64_t{0} : 0;
    for (std::size_t n = 0; n < size; ++n)
        value = value << 8 | bytes[at + n];
    return static_cast<std::int64_t>(value);
}

/// A varint read from a page: its value, and where it ends; an end of 0 for one that runs past
/// the bytes, as no varint ends at their start. Two words, so that it comes back in registers:
/// the loops over a page's cells read two a cell.
struct Varint {
    std::uint64_t value;
    std::size_t end;

    explicit operator bool() const { return end != 0; }
};

/// The longest varint.
constexpr std::size_t kLongestVarint = 9;

/// The varint at `at` of any length.
inline Varint longVarint(Bytes bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t length = 1; length <= kLongestVarint; ++length, ++at) {
        if (at >= bytes.size())
            return {0, 0};
        const unsigned char byte = bytes[at];
        // The last byte of the longest form gives all eight of its bits.
        if (length == kLongestVarint)
            return {value << 8 | byte, at + 1};
        value = value << 7 | (byte & 0x7fU);
        if (byte < 0x80U)
            return {value, at + 1};
    }
    return {0, 0};
}

/// The varint at `at`, which must end within `bytes`.
inline Varint varint(Bytes bytes, std::size_t at) {
    // Most are a byte long: serial types, and sizes of cells; the rowids of a large table take
    // two or three.
    const auto byte = [&](std::size_t offset) { return std::uint64_t{bytes[at + offset]}; };
    if (at + 2 < bytes.size()) {
        if (byte(0) < 0x80U)
            return {byte(0), at + 1};
        if (byte(1) < 0x80U)
            return {(byte(0) & 0x7fU) << 7 | byte(1), at + 2};
        if (byte(2) < 0x80U)
            return {(byte(0) & 0x7fU) << 14 | (byte(1) & 0x7fU) << 7 | byte(2), at + 3};
    }
    return longVarint(bytes, at);
}

/// Where the varint at `at` ends, for one whose value is not wanted, such as a rowid; 0 for one
/// that runs past the bytes.
inline std::size_t varintEnd(Bytes bytes, std::size_t at) {
    constexpr std::size_t kWordBytes = 8;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    if constexpr (std::endian::native == std::endian::little) {
        if (at + kWordBytes <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, kWordBytes);
            // A varint ends at its first byte without the high bit; of the eight bytes read,
            // byte k stands at bits 8k to 8k+7.
            const std::uint64_t lastBytes = ~word & kHighBits;
            if (lastBytes != 0)
                return at + static_cast<std::size_t>(std::countr_zero(lastBytes)) / 8 + 1;
        }
    }
    return longVarint(bytes, at).end;
}

} // namespace kestrix_internal::sqlite_pages
