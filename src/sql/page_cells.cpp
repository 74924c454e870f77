#include "sql/page_cells.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>

namespace kestrix_internal::sqlite_pages {

namespace {

#if defined(__x86_64__)
/// The places of cells `cell` to `cell` + 7, whose pointers start at `pointers`.
__attribute__((target("avx2"))) inline __m256i placesOfEight(const unsigned char* pointers,
                                                             std::size_t cell) {
    // The cell places are stored big-endian, two bytes each.
    const __m128i swapBytes = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pointers + 2 * cell));
    return _mm256_cvtepu16_epi32(_mm_shuffle_epi8(stored, swapBytes));
}

/// Whether each of the eight places `at` lies from `first` to `last`.
__attribute__((target("avx2"))) inline bool allWithin(__m256i at, __m256i first, __m256i last) {
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi32(first, at), _mm256_cmpgt_epi32(at, last));
    return _mm256_testz_si256(outside, outside) != 0;
}

/// Of the `cells` cells of a leaf of an index, whose pointers end at `firstCell`, the number of
/// the first of the first eight that do not all fit as the most do: placed from `firstCell` to
/// the last four usable bytes, with a payload size of one byte that the page keeps whole, and
/// ending within the usable bytes. Those from there on are checked one by one. A leaf of an index
/// holds a few hundred cells, and eight at once take a few instructions each, where one alone takes
/// some fifteen.
__attribute__((target("avx2"))) std::size_t plainIndexCells(const unsigned char* page,
                                                            std::size_t firstCell,
                                                            std::size_t cells, std::size_t usable) {
    constexpr std::size_t kAtOnce = 8;
    const __m256i firstPlace = _mm256_set1_epi32(static_cast<std::int32_t>(firstCell));
    const __m256i lastPlace = _mm256_set1_epi32(static_cast<std::int32_t>(usable) - 4);
    const __m256i usableBytes = _mm256_set1_epi32(static_cast<std::int32_t>(usable));
    const __m256i lowByte = _mm256_set1_epi32(0xff);
    // Of a payload kept whole in the page: in pages of less than about 600 usable bytes, that
    // is less than the largest size of one byte.
    const auto maxLocal = static_cast<std::int32_t>((usable - 12) * 64 / 255 - 23);
    const __m256i largestPayload = _mm256_set1_epi32(std::min(0x7f, maxLocal));
    const __m256i smallestCell = _mm256_set1_epi32(4);
    const __m256i one = _mm256_set1_epi32(1);
    const unsigned char* const pointers = page + firstCell - 2 * cells;
    std::size_t cell = 0;
    for (; cell + kAtOnce <= cells; cell += kAtOnce) {
        const __m256i at = placesOfEight(pointers, cell);
        if (!allWithin(at, firstPlace, lastPlace))
            break;
        // The first four bytes of each cell, which the last place keeps within the page.
        const __m256i start = _mm256_i32gather_epi32(reinterpret_cast<const int*>(page), at, 1);
        const __m256i payload = _mm256_and_si256(start, lowByte);
        const __m256i size = _mm256_max_epi32(smallestCell, _mm256_add_epi32(payload, one));
        const __m256i unusual =
            _mm256_or_si256(_mm256_cmpgt_epi32(payload, largestPayload),
                            _mm256_cmpgt_epi32(_mm256_add_epi32(at, size), usableBytes));
        if (_mm256_testz_si256(unusual, unusual) == 0)
            break;
    }
    return cell;
}

/// Whether byte `n` of each word goes on to the next one of its varint, as -1 in its lane.
__attribute__((target("avx2"))) inline __m256i goesOn(__m256i word, int n) {
    const __m256i bit = _mm256_set1_epi32(static_cast<std::int32_t>(0x80U << (8 * n)));
    return _mm256_cmpeq_epi32(_mm256_and_si256(word, bit), bit);
}

/// The same for a leaf of a table, whose cells run on to the rowid: placed from `firstCell` to
/// the last eight usable bytes, with a payload size of one or two bytes that the page keeps
/// whole and a rowid of at most four, and ending within the usable bytes.
__attribute__((target("avx2"))) std::size_t plainTableCells(const unsigned char* page,
                                                            std::size_t firstCell,
                                                            std::size_t cells, std::size_t usable) {
    constexpr std::size_t kAtOnce = 8;
    const __m256i firstPlace = _mm256_set1_epi32(static_cast<std::int32_t>(firstCell));
    const __m256i lastPlace = _mm256_set1_epi32(static_cast<std::int32_t>(usable) - 8);
    const __m256i usableBytes = _mm256_set1_epi32(static_cast<std::int32_t>(usable));
    const __m256i maxLocal = _mm256_set1_epi32(static_cast<std::int32_t>(usable) - 35);
    const __m256i lowBits = _mm256_set1_epi32(0x7f);
    const __m256i smallestCell = _mm256_set1_epi32(4);
    const unsigned char* const pointers = page + firstCell - 2 * cells;
    std::size_t cell = 0;
    for (; cell + kAtOnce <= cells; cell += kAtOnce) {
        const __m256i at = placesOfEight(pointers, cell);
        if (!allWithin(at, firstPlace, lastPlace))
            break;
        // The first eight bytes of each cell, which the last place keeps within the page.
        const __m256i low = _mm256_i32gather_epi32(reinterpret_cast<const int*>(page), at, 1);
        const __m256i high = _mm256_i32gather_epi32(reinterpret_cast<const int*>(page + 4), at, 1);
        const __m256i c0 = goesOn(low, 0);
        const __m256i c1 = goesOn(low, 1);
        const __m256i c2 = goesOn(low, 2);
        const __m256i c3 = goesOn(low, 3);
        const __m256i c4 = goesOn(high, 0);
        const __m256i c5 = goesOn(high, 1);
        // A payload size of one byte, or else of two.
        const __m256i b0 = _mm256_and_si256(low, lowBits);
        const __m256i b1 = _mm256_and_si256(_mm256_srli_epi32(low, 8), lowBits);
        const __m256i payload =
            _mm256_blendv_epi8(b0, _mm256_or_si256(_mm256_slli_epi32(b0, 7), b1), c0);
        // The bytes of the rowid that go on, from its first: each comparison that holds is -1.
        const __m256i first = _mm256_blendv_epi8(c1, c2, c0);
        const __m256i second = _mm256_and_si256(first, _mm256_blendv_epi8(c2, c3, c0));
        const __m256i third = _mm256_and_si256(second, _mm256_blendv_epi8(c3, c4, c0));
        const __m256i fourth = _mm256_and_si256(third, _mm256_blendv_epi8(c4, c5, c0));
        // The header: the payload size, one byte or two, and a rowid of one to four bytes.
        const __m256i header = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(2), c0), first),
                             second),
            third);
        const __m256i size = _mm256_max_epi32(smallestCell, _mm256_add_epi32(header, payload));
        __m256i unusual = _mm256_or_si256(_mm256_and_si256(c0, c1), fourth);
        unusual = _mm256_or_si256(unusual, _mm256_cmpgt_epi32(payload, maxLocal));
        unusual =
            _mm256_or_si256(unusual, _mm256_cmpgt_epi32(_mm256_add_epi32(at, size), usableBytes));
        if (_mm256_testz_si256(unusual, unusual) == 0)
            break;
    }
    return cell;
}
#endif

/// Whether each of the `cells` cells of a B-tree page of kind `Kind`, whose pointers end at
/// `firstCell`, starts after them and ends within the `usable` bytes of `page`, by the size that
/// its header gives. A cell whose size this does not work out as SQLite does, one of a payload of
/// more than 2^28 bytes, counts as one that does not fit.
template <unsigned char Kind>
bool cellsFitIn(Bytes page, std::size_t firstCell, std::size_t cells, std::size_t usable,
                std::size_t from = 0) {
    constexpr std::size_t kPageNumberSize = 4;
    constexpr std::size_t kSmallestCell = 4;
    constexpr std::size_t kLongestPayloadVarint = 4;
    constexpr std::size_t kChild = isInterior(Kind) ? kPageNumberSize : 0;
    const std::size_t maxLocal = Kind == LeafTable ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const std::size_t minLocal = (usable - 12) * 32 / 255 - 23;
    const std::size_t lastPlace = usable - kSmallestCell;
    const unsigned char* const pointers = page.data() + firstCell - 2 * cells;
    for (std::size_t n = from; n < cells; ++n) {
        const std::size_t at = std::size_t{pointers[2 * n]} << 8 | pointers[2 * n + 1];
        if (at < firstCell || at > lastPlace)
            return false;
        std::size_t end = at + kChild;
        std::size_t payload = 0;
        if constexpr (Kind != InteriorTable) {
            // Mostly a byte long, and kept whole in the page.
            if (end < usable && page[end] < 0x80U) {
                payload = page[end++];
            } else {
                const Varint size = varint(page, end);
                if (!size || size.end - end > kLongestPayloadVarint)
                    return false;
                payload = static_cast<std::size_t>(size.value);
                end = size.end;
            }
        }
        if constexpr (Kind == LeafTable || Kind == InteriorTable) {
            end = varintEnd(page, end);
            if (end == 0)
                return false;
        }
        // An upper page of a table holds a child and a key, and no payload.
        std::size_t size = end - at;
        if (Kind != InteriorTable && payload <= maxLocal) {
            size = std::max(kSmallestCell, size + payload);
        } else if (Kind != InteriorTable) {
            // What stays in the page is chosen so that the rest fills whole overflow pages,
            // unless that leaves too much in the page.
            const std::size_t surplus = minLocal + (payload - minLocal) % (usable - 4);
            size += (surplus <= maxLocal ? surplus : minLocal) + kPageNumberSize;
        }
        if (at + size > usable)
            return false;
    }
    return true;
}

} // namespace

bool checksCellsAtOnce() {
#if defined(__x86_64__)
    // Asked once; the processor's features are looked up first, for a caller that opens a
    // cache while the program's static objects are still being made.
    static const bool kAvailable = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return kAvailable;
#else
    return false;
#endif
}

bool cellsStandInPage(Bytes page, std::int64_t number, std::size_t usable,
                      [[maybe_unused]] CellPass pass) {
    const std::size_t header = number == 1 ? kFileHeaderSize : 0;
    if (page.size() < header + kLargestPageHeader || usable > page.size())
        return true;
    const unsigned char kind = page[header];
    const std::size_t cells = twoBytes(page, header + 3);
    const std::size_t firstCell = header + pageHeaderSize(kind) + 2 * cells;
    if (firstCell > usable)
        return true;
    const Bytes bytes = page.first(usable);
    switch (kind) {
    case LeafIndex: {
        std::size_t plain = 0;
#if defined(__x86_64__)
        if (pass == CellPass::fastest && checksCellsAtOnce())
            plain = plainIndexCells(bytes.data(), firstCell, cells, usable);
#endif
        return cellsFitIn<LeafIndex>(bytes, firstCell, cells, usable, plain);
    }
    case InteriorIndex:
        return cellsFitIn<InteriorIndex>(bytes, firstCell, cells, usable);
    case LeafTable: {
        std::size_t plain = 0;
#if defined(__x86_64__)
        if (pass == CellPass::fastest && checksCellsAtOnce())
            plain = plainTableCells(bytes.data(), firstCell, cells, usable);
#endif
        return cellsFitIn<LeafTable>(bytes, firstCell, cells, usable, plain);
    }
    case InteriorTable:
        return cellsFitIn<InteriorTable>(bytes, firstCell, cells, usable);
    default:
        return true;
    }
}

} // namespace kestrix_internal::sqlite_pages
