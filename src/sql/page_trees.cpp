#include "sql/page_trees.hpp"

#include "sql/page_cells.hpp"
#include "sql/page_numbers.hpp"
#include "sql/shared_connection.hpp"

#include <sqlite3.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrix_internal {

namespace {

using namespace sqlite_pages;

/// The leaves are read in runs of pages of about this many bytes: large enough that reading
/// them costs about what copying them does, small enough to be no burden on memory.
constexpr std::int64_t kLeafRunBytes = std::int64_t{1} << 20;
/// Where in memory the buffer of a run starts: on a page of memory.
constexpr std::size_t kRunAlignment = 4096;

/// The header of a B-tree page: its kind, first free block, cell count, where cell content
/// starts, the count of free bytes in fragments too small for a block; then, for an interior
/// page, its rightmost child.
constexpr int kFirstFreeBlockAt = 1;
constexpr int kCellCountAt = 3;
constexpr int kContentStartAt = 5;
constexpr int kFragmentedBytesAt = 7;
constexpr int kRightChildAt = 8;
constexpr int kLeafHeaderSize = 8;
constexpr int kInteriorHeaderSize = 12;
/// The smallest cell that can end a page, and the smallest that SQLite counts a cell as.
constexpr int kSmallestCell = 4;
/// An interior cell starts with its child's page number; a cell that spills over ends with the
/// number of its first overflow page.
constexpr int kPageNumberSize = 4;
/// The largest value of a varint of one byte.
constexpr std::uint64_t kLargestOneBytePayload = 0x7f;

using Page = std::span<const unsigned char>;

/// The bytes that a cell takes in its page, and whether its payload spills onto overflow pages.
struct CellExtent {
    std::int64_t size;
    bool spills;
};

/// The cells of a leaf that are checked eight at a time.
constexpr std::int64_t kCellsAtOnce = 8;

/// What a cell of a leaf must keep to, for the checks done eight cells at a time.
struct PlainCellLimits {
    std::int32_t contentStart;
    std::int32_t lastPlace;
    std::int32_t usable;
    /// The largest payload size of one byte that the page keeps whole.
    std::int32_t largestPayload;
};

#if defined(__x86_64__)
/// Takes the cells of a leaf from `first` on, eight at a time, while all eight are plain ones:
/// placed within the content, with a payload size of one byte that the page keeps whole, on a
/// table's leaf a rowid of at most four bytes, and ending within the page. Their bytes are added
/// to `bytes`, and the number of the first cell not taken comes back: it stops before the first
/// eight that hold another cell, which are then checked one by one. Nearly every cell of the
/// trees is plain, and eight at once take a few instructions each, where one alone takes some
/// thirty: the look at every page then costs little beside reading the file. `pointers` are the
/// cell places of the page, `page` its start.
template <bool IsTable>
__attribute__((target("avx2"))) std::int64_t
countPlainCells(const unsigned char* page, const unsigned char* pointers, std::int64_t first,
                std::int64_t cells, const PlainCellLimits& limits, std::int64_t& bytes) {
    // The cell places are stored big-endian, two bytes each.
    const __m128i swapBytes = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i contentStart = _mm256_set1_epi32(limits.contentStart);
    const __m256i lastPlace = _mm256_set1_epi32(limits.lastPlace);
    const __m256i lastPlaceButOne = _mm256_set1_epi32(limits.lastPlace - 1);
    const __m256i usable = _mm256_set1_epi32(limits.usable);
    const __m256i largestPayload = _mm256_set1_epi32(limits.largestPayload);
    const __m256i lowByte = _mm256_set1_epi32(0xff);
    const __m256i smallestCell = _mm256_set1_epi32(kSmallestCell);
    // The high bits of the second, third and fourth byte of a cell, which say that the varint
    // of the rowid goes on; the last also of the fifth, read from the second byte on.
    const __m256i secondGoesOn = _mm256_set1_epi32(0x8000);
    const __m256i thirdGoesOn = _mm256_set1_epi32(0x800000);
    const __m256i fourthGoesOn = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000U));
    const __m256i shortestHeader = _mm256_set1_epi32(IsTable ? 2 : 1);
    __m256i sum = _mm256_setzero_si256();
    std::int64_t cell = first;
    for (; cell + kCellsAtOnce <= cells; cell += kCellsAtOnce) {
        const __m128i stored =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pointers + 2 * cell));
        const __m256i at = _mm256_cvtepu16_epi32(_mm_shuffle_epi8(stored, swapBytes));
        // Placed within the content, before any byte of the cell is read.
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(contentStart, at),
                                                _mm256_cmpgt_epi32(at, lastPlace));
        if (_mm256_testz_si256(outside, outside) == 0)
            break;
        // The first four bytes of each cell, which lastPlace keeps within the page.
        const __m256i start = _mm256_i32gather_epi32(reinterpret_cast<const int*>(page), at, 1);
        const __m256i payload = _mm256_and_si256(start, lowByte);
        __m256i unusual = _mm256_cmpgt_epi32(payload, largestPayload);
        __m256i header = shortestHeader;
        if constexpr (IsTable) {
            // Each comparison that holds gives -1.
            const __m256i second =
                _mm256_cmpeq_epi32(_mm256_and_si256(start, secondGoesOn), secondGoesOn);
            const __m256i third =
                _mm256_cmpeq_epi32(_mm256_and_si256(start, thirdGoesOn), thirdGoesOn);
            const __m256i fourth =
                _mm256_cmpeq_epi32(_mm256_and_si256(start, fourthGoesOn), fourthGoesOn);
            const __m256i secondAndThird = _mm256_and_si256(second, third);
            const __m256i pastThird = _mm256_and_si256(secondAndThird, fourth);
            // The rowid takes one byte, two, three or, in a table of millions of rows, four.
            header = _mm256_sub_epi32(
                _mm256_sub_epi32(_mm256_sub_epi32(header, second), secondAndThird), pastThird);
            if (_mm256_testz_si256(pastThird, pastThird) == 0) {
                // A cell of five bytes or more does not fit at the last place, and its fifth
                // byte would lie past the page: it is left to be checked alone.
                const __m256i atLastPlace = _mm256_cmpgt_epi32(at, lastPlaceButOne);
                if (_mm256_testz_si256(pastThird, atLastPlace) == 0)
                    break;
                // The four bytes from the second on, of those cells alone: another cell may
                // stand at the last place, where they would run a byte past the page.
                const __m256i next = _mm256_mask_i32gather_epi32(
                    _mm256_setzero_si256(), reinterpret_cast<const int*>(page + 1), at, pastThird,
                    1);
                const __m256i fifth =
                    _mm256_cmpeq_epi32(_mm256_and_si256(next, fourthGoesOn), fourthGoesOn);
                unusual = _mm256_or_si256(unusual, _mm256_and_si256(pastThird, fifth));
            }
        }
        const __m256i size = _mm256_max_epi32(smallestCell, _mm256_add_epi32(header, payload));
        unusual = _mm256_or_si256(unusual, _mm256_cmpgt_epi32(_mm256_add_epi32(at, size), usable));
        if (_mm256_testz_si256(unusual, unusual) == 0)
            break;
        sum = _mm256_add_epi32(sum, size);
    }
    alignas(32) std::array<std::int32_t, kCellsAtOnce> lanes{};
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), sum);
    for (const std::int32_t lane : lanes)
        bytes += lane;
    return cell;
}
#endif

/// Reads and checks the pages of the trees: the upper levels tree by tree, then every leaf in
/// the order of the file.
class TreeWalk {
public:
    TreeWalk(sqlite3_file& file, std::int64_t pageSize, std::int64_t usableSize,
             std::int64_t numPages)
        : file_(file), pageSize_(pageSize), usableSize_(usableSize), numPages_(numPages),
          maxLocalOfTable_(static_cast<std::uint64_t>(usableSize - 35)),
          maxLocalOfIndex_(static_cast<std::uint64_t>((usableSize - 12) * 64 / 255 - 23)),
          minLocal_(static_cast<std::uint64_t>((usableSize - 12) * 32 / 255 - 23)),
          claimed_(static_cast<std::size_t>(numPages) + 1, false),
          leafKind_(static_cast<std::size_t>(numPages) + 1, 0), page_(pageSize) {}

    std::string damageOfTree(std::int64_t root) {
        if (std::string fault = claim(root, 0); !fault.empty())
            return fault;
        if (std::string fault = readPage(root); !fault.empty())
            return fault;
        // The root tells whether the tree is a table's or an index's: a table without rowids
        // is kept in a tree of the index kind.
        const unsigned char kind = page_[headerAt(root)];
        const bool isIndex = kind == InteriorIndex || kind == LeafIndex;
        const unsigned char interior = isIndex ? InteriorIndex : InteriorTable;
        const unsigned char leaf = isIndex ? LeafIndex : LeafTable;
        // A small tree is its root alone.
        if (kind != interior)
            return damageOfLayout(page_, root, leaf);
        std::vector<std::int64_t> level{root};
        for (std::size_t depth = 1; depth < kDeepestTree; ++depth) {
            std::vector<std::int64_t> children;
            for (const std::int64_t page : level) {
                std::string fault = readPage(page);
                if (fault.empty())
                    fault = damageOfLayout(page_, page, interior);
                if (fault.empty())
                    fault = addChildren(page, children);
                if (!fault.empty())
                    return fault;
            }
            // The leaves of a tree all stand at one depth: the first tells that the level below
            // is theirs, and they are read with the leaves of the other trees.
            if (std::string fault = readPage(children.front()); !fault.empty())
                return fault;
            if (page_[headerAt(children.front())] == leaf) {
                for (const std::int64_t child : children)
                    leafKind_[static_cast<std::size_t>(child)] = leaf;
                return {};
            }
            level = std::move(children);
        }
        return "the tree from page " + std::to_string(root) + " is deeper than " +
               std::to_string(kDeepestTree) + " levels";
    }

    /// Reads the leaves that the trees walked so far name, in runs of neighbouring pages, and
    /// checks each as its tree's kind of leaf.
    std::string damageOfLeaves() {
        const std::int64_t runPages = std::max<std::int64_t>(1, kLeafRunBytes / pageSize_);
        // The kernel copies a file's pages into a buffer that starts on a page of memory
        // several times faster than into one that starts 16 bytes in, as a large allocation does.
        std::vector<unsigned char> storage(static_cast<std::size_t>(runPages * pageSize_) +
                                           kRunAlignment);
        void* aligned = storage.data();
        std::size_t space = storage.size();
        std::align(kRunAlignment, static_cast<std::size_t>(runPages * pageSize_), aligned, space);
        const std::span<unsigned char> buffer(static_cast<unsigned char*>(aligned),
                                              static_cast<std::size_t>(runPages * pageSize_));
        for (std::int64_t first = 1; first <= numPages_;) {
            if (leafKind_[static_cast<std::size_t>(first)] == 0) {
                ++first;
                continue;
            }
            // The run ends at its last leaf, so that a long stretch of other pages is not read.
            std::int64_t end = std::min(first + runPages, numPages_ + 1);
            while (leafKind_[static_cast<std::size_t>(end - 1)] == 0)
                --end;
            const Page run = buffer.first(static_cast<std::size_t>((end - first) * pageSize_));
            if (file_.pMethods->xRead(&file_, buffer.data(), static_cast<int>(run.size()),
                                      (first - 1) * pageSize_) != SQLITE_OK)
                return "pages " + std::to_string(first) + " to " + std::to_string(end - 1) +
                       " cannot be read";
            for (std::int64_t page = first; page < end; ++page) {
                const unsigned char kind = leafKind_[static_cast<std::size_t>(page)];
                if (kind == 0)
                    continue;
                const Page leaf =
                    Page(run).subspan(static_cast<std::size_t>((page - first) * pageSize_),
                                      static_cast<std::size_t>(pageSize_));
                if (std::string fault = damageOfLayout(leaf, page, kind); !fault.empty())
                    return fault;
            }
            first = end;
        }
        return {};
    }

private:
    static std::int64_t headerAt(std::int64_t page) { return page == 1 ? kFileHeaderSize : 0; }

    std::string readPage(std::int64_t page) {
        if (file_.pMethods->xRead(&file_, page_.data(), static_cast<int>(pageSize_),
                                  (page - 1) * pageSize_) != SQLITE_OK)
            return "page " + std::to_string(page) + " cannot be read";
        return {};
    }

    /// A page that a tree names must be one of the file's, and named once.
    std::string claim(std::int64_t child, std::int64_t parent) {
        // Named only for a fault: every page of the file is claimed once.
        const auto by = [parent] {
            return parent == 0 ? std::string("a root") : "page " + std::to_string(parent);
        };
        if (child < 1 || child > numPages_ || (parent != 0 && child == 1))
            return by() + " names page " + std::to_string(child) + ", which the file does not have";
        if (claimed_[static_cast<std::size_t>(child)])
            return by() + " names page " + std::to_string(child) + ", which another names already";
        claimed_[static_cast<std::size_t>(child)] = true;
        return {};
    }

    /// Whether page `number`, held in `page`, is of the kind wanted and its cells and free space
    /// stand within it, as SQLite checks a page when it first reads it and, with its cell size
    /// check on, each cell's size.
    std::string damageOfLayout(Page page, std::int64_t number, unsigned char wanted) const {
        const std::int64_t header = headerAt(number);
        const unsigned char kind = page[static_cast<std::size_t>(header)];
        const auto name = [number] { return "page " + std::to_string(number); };
        if (kind != wanted)
            return name() + " is of kind " + std::to_string(kind) + " where its tree has " +
                   std::to_string(wanted);
        const std::int64_t cells = twoBytes(page, header + kCellCountAt);
        std::int64_t contentStart = twoBytes(page, header + kContentStartAt);
        if (contentStart == 0)
            contentStart = kLargestPageSize;
        const std::int64_t firstCell =
            header + (isInterior(kind) ? kInteriorHeaderSize : kLeafHeaderSize) + 2 * cells;
        if (firstCell > contentStart || contentStart > usableSize_)
            return name() + " holds " + std::to_string(cells) +
                   " cells, more than fit before its content at " + std::to_string(contentStart);
        // Each kind has a loop of its own, for the loop runs over millions of cells.
        std::string fault;
        std::int64_t cellBytes = 0;
        switch (kind) {
        case InteriorIndex:
            fault = damageOfCells<InteriorIndex>(page, firstCell, cells, contentStart, cellBytes);
            break;
        case InteriorTable:
            fault = damageOfCells<InteriorTable>(page, firstCell, cells, contentStart, cellBytes);
            break;
        case LeafIndex:
            fault = damageOfCells<LeafIndex>(page, firstCell, cells, contentStart, cellBytes);
            break;
        default:
            fault = damageOfCells<LeafTable>(page, firstCell, cells, contentStart, cellBytes);
            break;
        }
        if (!fault.empty())
            return name() + fault;
        return damageOfFreeSpace(page, header, firstCell, contentStart, cellBytes, name);
    }

    /// Whether each of the `cells` cells, whose places stand before `firstCell`, stands within
    /// the content of the page and ends within it, and names an overflow page of the file if it
    /// spills; what is wrong follows the page's name. Adds the bytes the cells take to
    /// `cellBytes`.
    template <unsigned char Kind>
    std::string damageOfCells(Page page, std::int64_t firstCell, std::int64_t cells,
                              std::int64_t contentStart, std::int64_t& cellBytes) const {
        // The loop runs over millions of cells: what it reads of the walk is held in locals, and
        // the sum kept in one, which no read of the page can be taken to change.
        const CellLimits limits = cellLimits<Kind>();
        const std::int64_t lastPlace = limits.usable - kSmallestCell;
        std::int64_t bytes = 0;
        constexpr bool kLeaf = Kind == LeafIndex || Kind == LeafTable;
        [[maybe_unused]] const PlainCellLimits plain{
            static_cast<std::int32_t>(contentStart), static_cast<std::int32_t>(lastPlace),
            static_cast<std::int32_t>(limits.usable),
            static_cast<std::int32_t>(
                std::min<std::uint64_t>(kLargestOneBytePayload, limits.maxLocal))};
        [[maybe_unused]] const bool atOnce = kLeaf && sqlite_pages::checksCellsAtOnce();
        for (std::int64_t cell = 0; cell < cells;) {
#if defined(__x86_64__)
            if constexpr (kLeaf) {
                if (atOnce)
                    cell = countPlainCells<Kind == LeafTable>(page.data(),
                                                              page.data() + firstCell - 2 * cells,
                                                              cell, cells, plain, bytes);
            }
#endif
            const std::int64_t oneByOne = kLeaf ? std::min(cells, cell + kCellsAtOnce) : cells;
            for (; cell < oneByOne; ++cell) {
                const std::int64_t at = twoBytes(page, firstCell - 2 * (cells - cell));
                if (at < contentStart || at > lastPlace)
                    return " places cell " + std::to_string(cell) + " at " + std::to_string(at) +
                           ", outside its content";
                const CellExtent extent = cellExtent<Kind>(page, at, limits);
                if (extent.size == 0 || at + extent.size > limits.usable)
                    return "'s cell " + std::to_string(cell) + " runs past its page";
                bytes += extent.size;
                if (extent.spills) {
                    const std::int64_t overflow =
                        fourBytes(page, at + extent.size - kPageNumberSize);
                    if (overflow < 2 || overflow > numPages_)
                        return "'s cell " + std::to_string(cell) + " names overflow page " +
                               std::to_string(overflow) + ", which the file does not have";
                }
            }
        }
        cellBytes += bytes;
        return {};
    }

    /// What the size of a cell of a page of kind `Kind` depends on.
    struct CellLimits {
        std::int64_t usable;
        /// The most of a payload that the cell keeps in its page, and the least that one
        /// spilling over keeps there.
        std::uint64_t maxLocal;
        std::uint64_t minLocal;
    };

    template <unsigned char Kind>
    CellLimits cellLimits() const {
        return {usableSize_, Kind == LeafTable ? maxLocalOfTable_ : maxLocalOfIndex_, minLocal_};
    }

    /// How many bytes of its page the cell at `at` of a page of kind `Kind` takes, and whether
    /// its last four of them name the first page that its payload spills onto; a size of 0 if
    /// its header runs past the page, as no cell takes less than kSmallestCell.
    template <unsigned char Kind>
    static CellExtent cellExtent(Page page, std::int64_t at, const CellLimits& limits) {
        std::int64_t end = at + (isInterior(Kind) ? kPageNumberSize : 0);
        // An interior cell of a table holds a child and a key, and no payload.
        std::uint64_t payload = 0;
        if constexpr (Kind != InteriorTable) {
            const auto size = varint(page, end);
            if (!size)
                return {0, false};
            payload = size.value;
            end = size.end;
        }
        if constexpr (Kind == LeafTable || Kind == InteriorTable) {
            end = varintEnd(page, end);
            if (end == 0)
                return {0, false};
        }
        if (Kind == InteriorTable || payload <= limits.maxLocal)
            return CellExtent{
                std::max<std::int64_t>(
                    kSmallestCell, end - at +
                                       static_cast<std::int64_t>(std::min<std::uint64_t>(
                                           payload, static_cast<std::uint64_t>(limits.usable)))),
                false};
        // What stays in the page is chosen so that the rest fills whole overflow pages, unless
        // that leaves too much in the page.
        const std::uint64_t surplus =
            limits.minLocal +
            (payload - limits.minLocal) % static_cast<std::uint64_t>(limits.usable - 4);
        const std::uint64_t local = surplus <= limits.maxLocal ? surplus : limits.minLocal;
        return CellExtent{end - at + static_cast<std::int64_t>(local) + kPageNumberSize, true};
    }

    /// Whether the chain of free blocks runs in order within the content, the free bytes they
    /// and the fragments count fit between the cell pointers and the end of the page, and with
    /// the `cellBytes` of the cells they fill the content exactly: a cell place that points into
    /// another cell or into free space seldom keeps that sum.
    template <typename Name>
    std::string damageOfFreeSpace(Page page, std::int64_t header, std::int64_t firstCell,
                                  std::int64_t contentStart, std::int64_t cellBytes,
                                  const Name& name) const {
        std::int64_t free =
            page[static_cast<std::size_t>(header + kFragmentedBytesAt)] + contentStart;
        std::int64_t block = twoBytes(page, header + kFirstFreeBlockAt);
        if (block != 0 && block < contentStart)
            return name() + " has a free block at " + std::to_string(block) +
                   ", before its content";
        while (block != 0) {
            if (block > usableSize_ - kSmallestCell)
                return name() + " has a free block at " + std::to_string(block) + ", past its end";
            const std::int64_t next = twoBytes(page, block);
            const std::int64_t size = twoBytes(page, block + 2);
            free += size;
            // Each block stands after the end of the one before, so the chain ends.
            if (next != 0 && next <= block + size + 3)
                return name() + " has free blocks out of order at " + std::to_string(block);
            if (next == 0 && block + size > usableSize_)
                return name() + " has a free block at " + std::to_string(block) + " of " +
                       std::to_string(size) + " bytes, past its end";
            block = next;
        }
        if (free > usableSize_ || free < firstCell)
            return name() + " counts " + std::to_string(free - firstCell) +
                   " bytes free, more than it has";
        if (free + cellBytes != usableSize_)
            return name() + "'s cells, free blocks and fragments take " +
                   std::to_string(free + cellBytes - contentStart) + " bytes of the " +
                   std::to_string(usableSize_ - contentStart) + " of its content";
        return {};
    }

    std::string addChildren(std::int64_t page, std::vector<std::int64_t>& children) {
        const std::int64_t header = headerAt(page);
        const std::int64_t cells = twoBytes(page_, header + kCellCountAt);
        const std::int64_t pointers = header + kInteriorHeaderSize;
        for (std::int64_t cell = 0; cell <= cells; ++cell) {
            const std::int64_t child = cell < cells
                                           ? fourBytes(page_, twoBytes(page_, pointers + 2 * cell))
                                           : fourBytes(page_, header + kRightChildAt);
            if (std::string fault = claim(child, page); !fault.empty())
                return fault;
            children.push_back(child);
        }
        return {};
    }

    sqlite3_file& file_;
    const std::int64_t pageSize_;
    const std::int64_t usableSize_;
    const std::int64_t numPages_;
    /// The most of a payload that a cell keeps in its page, and the least that one spilling
    /// over keeps there.
    const std::uint64_t maxLocalOfTable_;
    const std::uint64_t maxLocalOfIndex_;
    const std::uint64_t minLocal_;
    std::vector<bool> claimed_;
    /// The kind of leaf that each page must be, or 0 for a page that is not a leaf of the trees.
    std::vector<unsigned char> leafKind_;
    std::vector<unsigned char> page_;
};

} // namespace

std::optional<std::string> damageOfPageTrees(zv_sqlpp11_connection& connection,
                                             std::span<const std::int64_t> roots) {
    sqlite3_file* file = nullptr;
    if (connection.handle() == nullptr ||
        sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return std::nullopt;
    std::vector<unsigned char> header(kFileHeaderSize);
    if (file->pMethods->xRead(file, header.data(), static_cast<int>(kFileHeaderSize), 0) !=
        SQLITE_OK)
        return "the file header cannot be read";
    if (header[kFileFormatAt] == kWriteAheadLogFormat || readsThroughWriteAheadLog(connection))
        return std::nullopt;
    std::int64_t pageSize = twoBytes(header, kPageSizeAt);
    if (pageSize == 1)
        pageSize = kLargestPageSize;
    const std::int64_t usableSize = pageSize - header[kReservedBytesAt];
    sqlite3_int64 fileSize = 0;
    if (file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK)
        return "the size of the file cannot be read";
    if (pageSize < static_cast<std::int64_t>(kFileHeaderSize) || (pageSize & (pageSize - 1)) != 0 ||
        usableSize < kSmallestUsableSize)
        return "the file has pages of " + std::to_string(pageSize) + " bytes, " +
               std::to_string(usableSize) + " of them usable";
    TreeWalk walk(*file, pageSize, usableSize, fileSize / pageSize);
    for (const std::int64_t root : roots) {
        if (std::string fault = walk.damageOfTree(root); !fault.empty())
            return fault;
    }
    return walk.damageOfLeaves();
}

bool readsThroughWriteAheadLog(zv_sqlpp11_connection& connection) {
    // The journal mode that SQLite gives is "wal" once it has opened a log, which it does for a
    // log it finds beside a file whose header names the rollback journal as well.
    constexpr std::string_view kQuery = "PRAGMA main.journal_mode";
    sqlite3_stmt* statement = nullptr;
    if (connection.handle() == nullptr ||
        sqlite3_prepare_v2(connection.handle(), kQuery.data(), static_cast<int>(kQuery.size()),
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return true;
    }
    bool throughLog = true;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        throughLog = mode == nullptr || sqlite3_stricmp(mode, "wal") == 0;
    }
    sqlite3_finalize(statement);
    return throughLog;
}

bool syncDatabaseFile(zv_sqlpp11_connection& connection) {
    sqlite3_file* file = nullptr;
    return connection.handle() != nullptr &&
           sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) ==
               SQLITE_OK &&
           file != nullptr && file->pMethods != nullptr &&
           file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

} // namespace kestrix_internal
