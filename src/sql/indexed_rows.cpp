#include "sql/indexed_rows.hpp"

#include "platform/text.hpp"
#include "sql/page_cells.hpp"
#include "sql/page_numbers.hpp"
#include "sql/shared_connection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>

namespace kestrix_internal {

namespace {

using namespace sqlite_pages;

constexpr std::size_t kTextEncodingAt = 56;
/// The number of pages, which holds where the counter of changes equals the one at
/// kPageCountValidFor, as every SQLite since 2010 leaves it.
constexpr std::size_t kPageCountAt = 28;
constexpr std::size_t kChangeCounterAt = 24;
constexpr std::size_t kPageCountValidFor = 92;
constexpr std::uint32_t kUtf8 = 1;
/// The most bytes of upper pages kept, of the index and the table together: a tree has a few for
/// every hundred leaves.
constexpr std::size_t kMostUpperBytes = std::size_t{8} << 20;
/// The levels of the buffers of pages: those of the index, then those of the table, which a read
/// of the index goes down at once.
constexpr std::size_t kLevels = 2 * kDeepestTree;
/// The bytes of the header that SQLite itself compares to learn whether the file has changed:
/// the counter of changes and what follows it.
constexpr std::size_t kFileVersionSize = 16;

/// Decodes the first `count` columns of a record (fewer where it has fewer) into `values`.
template <typename Decoded>
bool decodeRecord(Bytes payload, std::size_t count, Decoded& values) {
    // The bytes of a value of each serial type below 12; 10 and 11 are no record's.
    constexpr unsigned char kNone = 0xff;
    constexpr unsigned char kSizes[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, kNone, kNone};
    values.count = 0;
    values.filled = false;
    values.headerEnded = false;
    const Varint header = varint(payload, 0);
    if (!header || header.value > payload.size() || header.value < header.end)
        return false;
    const auto headerSize = static_cast<std::size_t>(header.value);
    std::size_t at = header.end;
    // Each column takes a byte of the header at least.
    const std::size_t most = std::min(count, headerSize - at);
    if (values.storage.size() < most)
        values.storage.resize(most);
    StoredValue* const out = values.storage.data();
    const unsigned char* const bytes = payload.data();
    const std::size_t size = payload.size();
    std::size_t decoded = 0;
    std::size_t data = headerSize;
    while (at < headerSize && decoded < most) {
        std::uint64_t type = bytes[at];
        // A serial type is mostly one byte: every number, and texts of up to 57 bytes.
        if (type < 0x80U) {
            ++at;
        } else {
            const Varint longer = varint(payload.first(headerSize), at);
            if (!longer)
                return false;
            type = longer.value;
            at = longer.end;
        }
        StoredValue& value = out[decoded++];
        if (type >= 12) {
            const auto length = static_cast<std::size_t>((type - 12) / 2);
            if (length > size - data)
                return false;
            value.kind = type % 2 == 0 ? StoredValue::Kind::Blob : StoredValue::Kind::Text;
            value.bytes = std::string_view(reinterpret_cast<const char*>(bytes + data), length);
            data += length;
            continue;
        }
        const std::size_t length = kSizes[type];
        if (length == kNone || length > size - data)
            return false;
        if (type == 0) {
            value.kind = StoredValue::Kind::Null;
        } else if (type <= 6) {
            value.kind = StoredValue::Kind::Integer;
            value.integer = signedOf(payload, data, length);
        } else if (type == 7) {
            value.real =
                std::bit_cast<double>(static_cast<std::uint64_t>(signedOf(payload, data, 8)));
            // SQLite never writes a NaN, and reads one that a file holds as NULL.
            value.kind = std::isnan(value.real) ? StoredValue::Kind::Null : StoredValue::Kind::Real;
        } else {
            value.kind = StoredValue::Kind::Integer;
            value.integer = static_cast<std::int64_t>(type - 8);
        }
        data += length;
    }
    values.count = decoded;
    values.headerEnded = at == headerSize;
    values.filled = values.headerEnded && data == size;
    return true;
}

/// Decodes the first `count` columns of a table's row (fewer where it has fewer) into `values`, as
/// decodeRecord() does; false as well where those are all the record's columns and their values
/// do not end where the record ends, which SQLite reports as damage once it has read a record's
/// whole header.
template <typename Decoded>
bool decodeRow(Bytes payload, std::size_t count, Decoded& values) {
    return decodeRecord(payload, count, values) && (!values.headerEnded || values.filled);
}

/// The rowid of an index entry as SQLite reads it: of the type that ends the record's header, and
/// from the record's last bytes. None where SQLite finds it damaged.
std::optional<std::int64_t> rowidOfEntry(Bytes payload) {
    constexpr std::uint64_t kZero = 8;
    constexpr std::uint64_t kOne = 9;
    constexpr std::uint64_t kReal = 7;
    constexpr unsigned char kSizes[] = {0, 1, 2, 3, 4, 6, 8};
    const Varint header = varint(payload, 0);
    if (!header || header.value < 1 || header.value > payload.size())
        return std::nullopt;
    const std::uint64_t type = payload[static_cast<std::size_t>(header.value) - 1];
    if (type < 1 || type > kOne || type == kReal)
        return std::nullopt;
    if (type >= kZero)
        return static_cast<std::int64_t>(type - kZero);
    const std::size_t length = kSizes[type];
    if (payload.size() < header.value + length)
        return std::nullopt;
    return signedOf(payload, payload.size() - length, length);
}

/// How the first column of an index entry compares with an integer, as SQLite orders values:
/// NULL first, then numbers by value, then text and blobs.
int compareFirst(const StoredValue& value, std::int64_t bound) {
    switch (value.kind) {
    case StoredValue::Kind::Null:
        return -1;
    case StoredValue::Kind::Integer:
        return value.integer < bound ? -1 : value.integer > bound ? 1 : 0;
    case StoredValue::Kind::Real: {
        const auto asReal = static_cast<double>(bound);
        return value.real < asReal ? -1 : value.real > asReal ? 1 : 0;
    }
    default:
        return 1;
    }
}

/// SQLite compares a key of integers by the first byte of each serial type, and takes the size
/// of the header from its first byte's low six bits: an entry whose header or key types are not
/// so small, which no sound entry of integers is, is one it may order elsewhere. The size of the
/// header of an entry where it is so small and lies within the entry; 0 otherwise.
[[gnu::always_inline]] inline std::size_t shortHeaderSize(Bytes entry) {
    constexpr unsigned char kLargestShortHeader = 0x3f;
    if (entry.empty() || entry[0] > kLargestShortHeader || entry[0] > entry.size())
        return 0;
    return entry[0];
}

/// Reads into `value` the integer of the column whose serial type stands at `at` of the header
/// of an entry, of `headerSize` bytes, and whose value stands at `data`, and moves both past it.
/// False where that column is no integer of a one-byte type, or lies past the entry.
[[gnu::always_inline]] inline bool nextInteger(Bytes entry, std::size_t headerSize, std::size_t& at,
                                               std::size_t& data, std::int64_t& value) {
    constexpr unsigned char kSizes[] = {0, 1, 2, 3, 4, 6, 8};
    constexpr std::uint64_t kZero = 8;
    constexpr std::uint64_t kOne = 9;
    if (at >= headerSize)
        return false;
    const std::uint64_t type = entry[at++];
    if (type == kZero || type == kOne) {
        value = static_cast<std::int64_t>(type - kZero);
        return true;
    }
    if (type < 1 || type > 6)
        return false;
    const std::size_t length = kSizes[type];
    if (length > entry.size() - data)
        return false;
    value = signedOf(entry, data, length);
    data += length;
    return true;
}

/// Decodes every column of an index entry into `values`, as decodeRecord() does. Most entries of
/// an index of integer keys have a short header (shortHeaderSize()) and integers alone, which are
/// read here at a small part of the cost of the general decoding; any other entry is left to it.
template <typename Decoded>
bool decodeWholeEntry(Bytes entry, Decoded& values) {
    constexpr unsigned char kSizes[] = {0, 1, 2, 3, 4, 6, 8};
    constexpr unsigned char kZero = 8;
    constexpr unsigned char kOne = 9;
    const std::size_t headerSize = shortHeaderSize(entry);
    const auto general = [&] {
        return decodeRecord(entry, std::numeric_limits<std::size_t>::max(), values);
    };
    if (headerSize < 2)
        return general();
    // Each type takes a byte.
    const std::size_t columns = headerSize - 1;
    if (values.storage.size() < columns)
        values.storage.resize(columns);
    StoredValue* const out = values.storage.data();
    std::size_t data = headerSize;
    for (std::size_t n = 0; n < columns; ++n) {
        const unsigned char type = entry[1 + n];
        StoredValue& value = out[n];
        value.kind = StoredValue::Kind::Integer;
        if (type == kZero || type == kOne) {
            value.integer = type - kZero;
            continue;
        }
        if (type < 1 || type > 6 || kSizes[type] > entry.size() - data)
            return general();
        value.integer = signedOf(entry, data, kSizes[type]);
        data += kSizes[type];
    }
    values.count = columns;
    values.headerEnded = true;
    values.filled = data == entry.size();
    return true;
}

/// How the first columns of an index entry compare with the integers of `key`, column by column:
/// negative where the entry comes before it, 0 where they equal it, positive after. None where
/// one of those columns is not an integer of a one-byte type, the entry's header is not short
/// (shortHeaderSize()), or the record is laid out past its end.
[[gnu::always_inline]] inline std::optional<int>
integerPrefixOrder(Bytes entry, std::span<const std::int64_t> key) {
    const std::size_t headerSize = shortHeaderSize(entry);
    if (headerSize == 0)
        return std::nullopt;
    std::size_t at = 1;
    std::size_t data = headerSize;
    for (const std::int64_t bound : key) {
        std::int64_t value = 0;
        if (!nextInteger(entry, headerSize, at, data, value))
            return std::nullopt;
        if (value != bound)
            return value < bound ? -1 : 1;
    }
    return 0;
}

/// How the first columns of an index entry compare with the integers of `key`, as
/// integerPrefixOrder() gives it for the entry's cell, from the values of those columns decoded
/// (at least one more than the key has): the same where the cell's header is short and each of
/// those columns' types takes a byte, as decodeRecord() then reads them.
std::optional<int> decodedPrefixOrder(Bytes cell, std::span<const StoredValue> values,
                                      std::span<const std::int64_t> key) {
    constexpr unsigned char kLongType = 0x80;
    if (shortHeaderSize(cell) == 0 ||
        std::any_of(cell.begin() + 1, cell.begin() + 1 + static_cast<std::ptrdiff_t>(key.size()),
                    [](unsigned char type) { return type >= kLongType; }))
        return integerPrefixOrder(cell, key);
    for (std::size_t n = 0; n < key.size(); ++n) {
        if (!values[n].isInteger())
            return std::nullopt;
        if (values[n].integer != key[n])
            return values[n].integer < key[n] ? -1 : 1;
    }
    return 0;
}

/// The integers of the first columns of an index entry that integerPrefixOrder() compares, up to
/// `most` of them, into `values`: their count, which stops where it would find none.
std::size_t leadingIntegers(Bytes entry, std::size_t most, std::int64_t* values) {
    const std::size_t headerSize = shortHeaderSize(entry);
    if (headerSize == 0)
        return 0;
    std::size_t at = 1;
    std::size_t data = headerSize;
    std::size_t count = 0;
    while (count < most && nextInteger(entry, headerSize, at, data, values[count]))
        ++count;
    return count;
}

/// How the `count` integers of an entry's first columns, read by leadingIntegers(), compare with
/// the integers of `key`, as integerPrefixOrder() gives it for the entry.
std::optional<int> orderOfIntegers(const std::int64_t* values, std::size_t count,
                                   std::span<const std::int64_t> key) {
    for (std::size_t n = 0; n < key.size(); ++n) {
        if (n >= count)
            return std::nullopt;
        if (values[n] != key[n])
            return values[n] < key[n] ? -1 : 1;
    }
    return 0;
}

/// The most columns of a key sought that the decoded upper pages of an index hold; a longer key
/// is compared with each entry's cell.
constexpr std::size_t kDecodedKeyColumns = 3;

/// The layout of one B-tree page: where its header is, its kind, and its cells.
struct Layout {
    std::size_t header = 0;
    unsigned char kind = 0;
    std::size_t cells = 0;
    std::size_t pointers = 0; ///< Where the cell pointers start.

    bool interior() const { return isInterior(kind); }
};

/// The layout of page `number` at `depth` of its tree, where SQLite reads it as a page of that
/// kind: a page of more cells than a page can hold, or an upper page or a page below the root
/// without cells, is one that SQLite reports damaged.
std::optional<Layout> layoutOf(Bytes page, std::int64_t number, std::size_t depth,
                               std::size_t usable, unsigned char leaf, unsigned char interior) {
    // Each cell takes its pointer and four bytes at least.
    constexpr std::size_t kPageHeaderSize = 8;
    constexpr std::size_t kSmallestCell = 6;
    Layout layout;
    layout.header = number == 1 ? kFileHeaderSize : 0;
    if (page.size() < layout.header + kLargestPageHeader)
        return std::nullopt;
    layout.kind = page[layout.header];
    if (layout.kind != leaf && layout.kind != interior)
        return std::nullopt;
    layout.cells = twoBytes(page, layout.header + 3);
    layout.pointers = layout.header + pageHeaderSize(layout.kind);
    if (layout.pointers + 2 * layout.cells > usable ||
        layout.cells > (page.size() - kPageHeaderSize) / kSmallestCell ||
        (layout.cells == 0 && (depth > 0 || layout.interior())))
        return std::nullopt;
    return layout;
}

/// Where cell `n` of the page starts; none where it lies outside the page's cell area.
[[gnu::always_inline]] inline std::optional<std::size_t> cellAt(Bytes page, const Layout& layout,
                                                                std::size_t n, std::size_t usable) {
    const std::size_t at = twoBytes(page, layout.pointers + 2 * n);
    if (at < layout.pointers + 2 * layout.cells || at >= usable)
        return std::nullopt;
    return at;
}

/// The key of cell `n` of a page of a table's tree: its rowid on a leaf, the last rowid of its
/// child on an upper page. None where the cell lies outside the page.
[[gnu::always_inline]] inline std::optional<std::int64_t>
tableKey(Bytes page, const Layout& layout, std::size_t n, std::size_t usable) {
    const std::optional<std::size_t> at = cellAt(page, layout, n, usable);
    if (!at)
        return std::nullopt;
    const Bytes cells = page.first(usable);
    std::size_t from = *at;
    if (layout.interior()) {
        if (from + 4 > usable)
            return std::nullopt;
        from += 4;
    } else if (const Varint size = varint(cells, from)) {
        // The size of the payload comes first.
        from = size.end;
    } else {
        return std::nullopt;
    }
    const Varint rowid = varint(cells, from);
    if (!rowid)
        return std::nullopt;
    return static_cast<std::int64_t>(rowid.value);
}

/// Whether the keys of the cells of a page of a table's tree ascend. False as well where a cell
/// lies outside the page.
bool keysAscend(Bytes page, const Layout& layout, std::size_t usable) {
    // Every cell of the page is read, and no more of each than its key.
    const Bytes cells = page.first(usable);
    const std::size_t firstCell = layout.pointers + 2 * layout.cells;
    const bool interior = layout.interior();
    std::int64_t before = 0;
    for (std::size_t n = 0; n < layout.cells; ++n) {
        std::size_t at = twoBytes(page, layout.pointers + 2 * n);
        if (at < firstCell || at >= usable)
            return false;
        if (interior) {
            at += 4;
            if (at > usable)
                return false;
        } else if (cells[at] < 0x80U) {
            // The size of the payload, mostly a byte long.
            ++at;
        } else {
            at = varintEnd(cells, at);
            if (at == 0)
                return false;
        }
        const Varint stored = varint(cells, at);
        const auto key = static_cast<std::int64_t>(stored.value);
        if (!stored || (n > 0 && key <= before))
            return false;
        before = key;
    }
    return true;
}

/// Where SQLite's search of a leaf of a table for a rowid ends: the cell of the rowid, or none.
struct Probed {
    std::size_t cell = 0;
    bool found = false;
};

/// Searches a leaf of a table for a rowid by the steps that SQLite takes, halving the cells from
/// cell (n - 1) / 2, so that a leaf whose keys are out of order leads where it leads SQLite. None
/// where a cell probed lies outside the page.
std::optional<Probed> probeLeaf(Bytes page, const Layout& layout, std::int64_t rowid,
                                std::size_t usable) {
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(layout.cells) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = (low + high) / 2;
        const std::optional<std::int64_t> key =
            tableKey(page, layout, static_cast<std::size_t>(middle), usable);
        if (!key)
            return std::nullopt;
        if (*key < rowid)
            low = middle + 1;
        else if (*key > rowid)
            high = middle - 1;
        else
            return Probed{static_cast<std::size_t>(middle), true};
    }
    return Probed{static_cast<std::size_t>(low), false};
}

/// Narrows `low` and `high` to the rowids that an upper page whose keys ascend leads to its child
/// before cell `taken`: those above the key before that cell and up to its own. False where a cell
/// lies outside the page.
bool narrowToChild(Bytes page, const Layout& layout, std::size_t taken, std::size_t usable,
                   std::int64_t& low, std::int64_t& high) {
    if (taken < layout.cells) {
        const std::optional<std::int64_t> above = tableKey(page, layout, taken, usable);
        if (!above)
            return false;
        high = std::min(high, *above);
    }
    if (taken > 0) {
        // Below the rowid sought, so one more stays within the range of rowids.
        const std::optional<std::int64_t> below = tableKey(page, layout, taken - 1, usable);
        if (!below)
            return false;
        low = std::max(low, *below + 1);
    }
    return true;
}

/// The child before cell `n` of an upper page, or its rightmost child for `n` past the cells;
/// none where the cell lies outside the page.
[[gnu::always_inline]] inline std::optional<std::int64_t>
childAt(Bytes page, const Layout& layout, std::size_t n, std::size_t usable) {
    if (n >= layout.cells)
        return fourBytes(page, layout.header + 8);
    const std::optional<std::size_t> at = cellAt(page, layout, n, usable);
    if (!at || *at + 4 > usable)
        return std::nullopt;
    return fourBytes(page, *at);
}

} // namespace

struct IndexedRows::File {
    sqlite3_file* file = nullptr;
    std::size_t pageSize = 0;
    std::size_t usable = 0;
    std::int64_t numPages = 0;
    /// The most upper pages kept.
    std::size_t mostUpperPages = 0;

    /// By page number, the pages whose cells were found within them, each looked over once.
    std::vector<bool> cellsChecked;

    bool read(std::int64_t number, std::vector<unsigned char>& into) const {
        if (number < 1 || number > numPages)
            return false;
        into.resize(pageSize);
        return readInto(number, into.data());
    }

    /// Whether the cells of page `number`, read into `bytes`, stand within it, as SQLite requires
    /// of every page that it reads.
    bool cellsFit(std::int64_t number, Bytes bytes) {
        if (cellsChecked.empty())
            cellsChecked.resize(static_cast<std::size_t>(numPages) + 1);
        const auto at = static_cast<std::size_t>(number);
        if (cellsChecked[at])
            return true;
        if (!cellsStandInPage(bytes, number, usable))
            return false;
        cellsChecked[at] = true;
        return true;
    }

    /// Reads page `number`, which exists, into the `pageSize` bytes at `into`.
    bool readInto(std::int64_t number, unsigned char* into) const {
        return file->pMethods->xRead(file, into, static_cast<int>(pageSize),
                                     (number - 1) * static_cast<sqlite3_int64>(pageSize)) ==
               SQLITE_OK;
    }

    /// The most of a payload that a cell keeps in its page.
    std::size_t maxLocalOfTable() const { return usable - 35; }
    std::size_t maxLocalOfIndex() const { return (usable - 12) * 64 / 255 - 23; }
};

/// A cell of an upper page of the index, decoded: the integers of its entry's first columns, as
/// leadingIntegers() reads them, or none where the cell cannot be read.
struct IndexedRows::DecodedIndexCell {
    std::array<std::int64_t, kDecodedKeyColumns> values{};
    unsigned char integers = 0;
    bool readable = false;
};

/// The keys of upper pages of the index, read from their cells once. Most seeks go down the same
/// few upper pages, and a search of their keys as plain integers costs a small part of one that
/// reads each key probed from its cell. They hold as long as the pages kept do: while the file
/// stands as it stood at open().
///
/// Once the store is full it keeps what it holds, and the other pages are searched in their
/// cells: decoding a whole page costs as much as a few dozen searches of it, so a store emptied
/// and filled again under seeks spread over more pages than it holds would cost more than it
/// saves. The pages decoded first, the root and those just below it, are the ones that every
/// seek goes down.
struct IndexedRows::DecodedPages {
    /// The most cells decoded, about 4 MB: the upper pages are a few for every hundred leaves.
    static constexpr std::size_t kMostCells = std::size_t{1} << 17;

    /// Page numbers to their places in a list, by open addressing: a lookup, made on every upper
    /// page of every seek, costs a multiplication and mostly one probe, where a map of nodes costs
    /// a division and a chain of pointers.
    class Places {
    public:
        std::optional<std::uint32_t> find(std::int64_t number) const {
            if (numbers_.empty())
                return std::nullopt;
            for (std::size_t slot = slotOf(number);; slot = (slot + 1) & (numbers_.size() - 1)) {
                if (numbers_[slot] == number)
                    return places_[slot];
                if (numbers_[slot] == kNoPage)
                    return std::nullopt;
            }
        }

        /// Page `number`, which is none of those held and is a page of the file, is at `place`.
        void insert(std::int64_t number, std::uint32_t place) {
            if (2 * (size_ + 1) > numbers_.size())
                grow();
            std::size_t slot = slotOf(number);
            while (numbers_[slot] != kNoPage)
                slot = (slot + 1) & (numbers_.size() - 1);
            numbers_[slot] = number;
            places_[slot] = place;
            ++size_;
        }

    private:
        /// No page has the number 0.
        static constexpr std::int64_t kNoPage = 0;
        static constexpr std::size_t kFirstSlots = 64;

        std::size_t slotOf(std::int64_t number) const {
            // Fibonacci hashing: the top bits of the product spread numbers that lie close.
            constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ULL;
            const auto bits = static_cast<unsigned>(std::countr_zero(numbers_.size()));
            return static_cast<std::size_t>((static_cast<std::uint64_t>(number) * kGoldenRatio) >>
                                            (64 - bits));
        }

        void grow() {
            std::vector<std::int64_t> numbers = std::move(numbers_);
            std::vector<std::uint32_t> places = std::move(places_);
            numbers_.assign(std::max(kFirstSlots, 2 * numbers.size()), kNoPage);
            places_.assign(numbers_.size(), 0);
            size_ = 0;
            for (std::size_t slot = 0; slot < numbers.size(); ++slot) {
                if (numbers[slot] != kNoPage)
                    insert(numbers[slot], places[slot]);
            }
        }

        std::vector<std::int64_t> numbers_;
        std::vector<std::uint32_t> places_;
        std::size_t size_ = 0;
    };

    /// The pages decoded, each where it stays.
    std::deque<std::vector<DecodedIndexCell>> indexPages;
    Places indexPlaces;
    std::size_t cells = 0;

    const std::vector<DecodedIndexCell>* indexPage(std::int64_t number) const {
        const std::optional<std::uint32_t> place = indexPlaces.find(number);
        return place ? &indexPages[*place] : nullptr;
    }

    /// Whether a page of that many cells can still be kept.
    bool hasRoomFor(std::size_t more) const { return more <= kMostCells - cells; }

    /// Page `number`, none of those held, decoded, where hasRoomFor() its cells.
    const std::vector<DecodedIndexCell>& keep(std::int64_t number,
                                              std::vector<DecodedIndexCell> page) {
        cells += page.size();
        indexPlaces.insert(number, static_cast<std::uint32_t>(indexPages.size()));
        return indexPages.emplace_back(std::move(page));
    }
};

std::unique_ptr<IndexedRows> IndexedRows::openByKey(zv_sqlpp11_connection& connection,
                                                    std::string_view table,
                                                    std::span<const std::string_view> columns,
                                                    std::span<const std::string_view> key) {
    const std::string name(table);
    const auto inKey = [&](std::string_view column) {
        return std::ranges::any_of(
            key, [&](std::string_view k) { return equalsIgnoringCase(k, column); });
    };
    std::size_t column = 0;
    for (auto rows = connection.run("SELECT name,hidden,upper(type) LIKE '%INT%' FROM "
                                    "pragma_table_xinfo(?) ORDER BY cid",
                                    {name});
         rows && column < columns.size(); rows.next(), ++column) {
        if (!equalsIgnoringCase(rows.textView(0), columns[column]) || rows.integer(1) != 0 ||
            (inKey(columns[column]) && rows.integer(2) == 0))
            return nullptr;
    }
    if (column != columns.size())
        return nullptr;
    std::string index;
    if (auto rows = connection.run(
            "SELECT name FROM pragma_index_list(?) WHERE origin='pk' AND partial=0", {name}))
        index = rows.text(0);
    if (index.empty())
        return nullptr;
    std::size_t keyColumn = 0;
    bool endsWithRowid = false;
    for (auto rows = connection.run(
             "SELECT name,desc,coll,key,cid FROM pragma_index_xinfo(?) ORDER BY seqno", {index});
         rows; rows.next()) {
        if (rows.integer(3) == 0) {
            endsWithRowid = !endsWithRowid && rows.integer(4) == -1;
            if (!endsWithRowid)
                return nullptr;
            continue;
        }
        if (endsWithRowid || keyColumn == key.size() ||
            !equalsIgnoringCase(rows.textView(0), key[keyColumn]) || rows.integer(1) != 0 ||
            !equalsIgnoringCase(rows.textView(2), "BINARY"))
            return nullptr;
        ++keyColumn;
    }
    if (keyColumn != key.size() || !endsWithRowid)
        return nullptr;
    const std::int64_t tableRoot = connection.selectInteger(
        "SELECT rootpage FROM sqlite_master WHERE type='table' AND name=?", {name}, 0);
    const std::int64_t indexRoot = connection.selectInteger(
        "SELECT rootpage FROM sqlite_master WHERE type='index' AND name=?", {index}, 0);
    if (!connection.ok())
        return nullptr;
    return open(connection, tableRoot, indexRoot);
}

std::unique_ptr<IndexedRows> IndexedRows::open(zv_sqlpp11_connection& connection,
                                               std::int64_t tableRoot, std::int64_t indexRoot) {
    sqlite3_file* file = nullptr;
    if (connection.handle() == nullptr ||
        sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return nullptr;
    std::vector<unsigned char> header(kFileHeaderSize);
    if (file->pMethods->xRead(file, header.data(), static_cast<int>(kFileHeaderSize), 0) !=
        SQLITE_OK)
        return nullptr;
    if (header[kFileFormatAt] == kWriteAheadLogFormat ||
        header[kFileFormatAt + 1] == kWriteAheadLogFormat ||
        fourBytes(header, kTextEncodingAt) != kUtf8)
        return nullptr;
    std::int64_t pageSize = twoBytes(header, kPageSizeAt);
    if (pageSize == 1)
        pageSize = kLargestPageSize;
    const std::int64_t usable = pageSize - header[kReservedBytesAt];
    sqlite3_int64 fileSize = 0;
    if (file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK ||
        pageSize < static_cast<std::int64_t>(kFileHeaderSize) || (pageSize & (pageSize - 1)) != 0 ||
        usable < kSmallestUsableSize)
        return nullptr;
    auto opened = std::make_unique<File>();
    opened->file = file;
    opened->pageSize = static_cast<std::size_t>(pageSize);
    opened->usable = static_cast<std::size_t>(usable);
    opened->mostUpperPages = std::max(kMostUpperBytes / opened->pageSize, kLevels);
    // SQLite reads no page past the count: it reports a tree that leads there damaged.
    opened->numPages = fileSize / pageSize;
    if (const std::uint32_t counted = fourBytes(header, kPageCountAt);
        counted != 0 &&
        fourBytes(header, kChangeCounterAt) == fourBytes(header, kPageCountValidFor))
        opened->numPages = std::min<std::int64_t>(opened->numPages, counted);
    // Page 1 is the schema's.
    if (tableRoot < 2 || tableRoot > opened->numPages || indexRoot < 2 ||
        indexRoot > opened->numPages)
        return nullptr;
    std::unique_ptr<IndexedRows> rows(new IndexedRows(std::move(opened), tableRoot, indexRoot));
    std::copy_n(header.begin() + kChangeCounterAt, kFileVersionSize, rows->fileVersion_.begin());
    return rows;
}

IndexedRows::IndexedRows(std::unique_ptr<File> file, std::int64_t tableRoot, std::int64_t indexRoot)
    : file_(std::move(file)), decoded_(std::make_unique<DecodedPages>()), tableRoot_(tableRoot),
      indexRoot_(indexRoot), levels_(kLevels), levelPages_(kLevels, 0),
      rightmostChild_(kDeepestTree, false) {}

IndexedRows::~IndexedRows() = default;

Bytes IndexedRows::page(std::int64_t number, std::size_t level) {
    // Most reads go down through the pages that the last one went down through, which the
    // buffers of their levels still hold.
    std::vector<unsigned char>& buffer = levels_[level];
    // A buffer that holds no page, 0, still holds the bytes of the page read last into it.
    if (number < 1)
        return {};
    if (levelPages_[level] == number)
        return buffer;
    if (const auto kept = upperPages_.find(number); kept != upperPages_.end())
        return kept->second;
    levelPages_[level] = 0;
    if (!file_->read(number, buffer) || !file_->cellsFit(number, buffer))
        return {};
    levelPages_[level] = number;
    // Reads go down the same few upper pages again and again, and mostly end on leaves of their
    // own: the upper pages are kept, the leaves are read into a buffer that stays warm.
    if (!isInterior(buffer[number == 1 ? kFileHeaderSize : 0]) ||
        upperPages_.size() >= file_->mostUpperPages)
        return buffer;
    return upperPages_.emplace(number, buffer).first->second;
}

bool IndexedRows::firstVisit(std::int64_t number) {
    // A number that is no page's fails the read as it is read.
    if (number < 1 || number > file_->numPages)
        return true;
    if (visited_.empty())
        visited_.resize(static_cast<std::size_t>(file_->numPages) + 1);
    const auto at = static_cast<std::size_t>(number);
    if (visited_[at])
        return false;
    visited_[at] = true;
    visitedPages_.push_back(number);
    return true;
}

void IndexedRows::forgetVisits() {
    for (const std::int64_t number : visitedPages_)
        visited_[static_cast<std::size_t>(number)] = false;
    visitedPages_.clear();
}

void IndexedRows::makeRoomForARead() {
    // A read goes down and along the pages kept, which stay where they are meanwhile: room is
    // made before it starts, for more pages than the deepest trees' two paths.
    if (upperPages_.size() + kLevels > file_->mostUpperPages)
        upperPages_.clear();
}

bool IndexedRows::read(std::int64_t first, std::int64_t last, int rowColumns, const Select& select,
                       const Take& take, bool seeksEach) {
    seeksEach_ = seeksEach;
    // A seek that its caller's exception ended leaves its key behind.
    seekKey_ = {};
    seekingEach_ = false;
    expectedLeaf_ = 0;
    first_ = first;
    last_ = last;
    rowColumns_ = std::max(rowColumns, 0);
    select_ = &select;
    take_ = &take;
    forgetVisits();
    lastCount_ = 0;
    cursorCell_.reset();
    manyRowsALeaf_ = true;
    makeRoomForARead();
    const Walk walked = first <= last ? walkIndex(indexRoot_, 0, true) : Walk::Done;
    select_ = nullptr;
    take_ = nullptr;
    return walked != Walk::Failed;
}

/// A page of the index, read and laid out.
struct IndexedRows::IndexPage {
    std::int64_t number;
    Bytes bytes;
    Layout layout;
    /// Of the file: the usable bytes of a page, and the most of an entry that a cell holds.
    std::size_t usable;
    std::size_t maxLocal;

    /// The entry of cell `n`, and for an upper page the child before it; none where the cell
    /// lies outside the page or its entry spills onto overflow pages.
    [[gnu::always_inline]] std::optional<Bytes> cell(std::size_t n, std::int64_t& child) const {
        const std::optional<std::size_t> at = cellAt(bytes, layout, n, usable);
        if (!at)
            return std::nullopt;
        std::size_t from = *at;
        if (layout.interior()) {
            if (from + 4 > usable)
                return std::nullopt;
            child = fourBytes(bytes, from);
            from += 4;
        }
        const Varint size = varint(bytes.first(usable), from);
        if (!size || size.value > maxLocal || size.value > usable - size.end)
            return std::nullopt;
        return bytes.subspan(size.end, static_cast<std::size_t>(size.value));
    }

    std::int64_t rightChild() const { return fourBytes(bytes, layout.header + 8); }
};

IndexedRows::Walk IndexedRows::walkIndex(std::int64_t number, std::size_t depth, bool seeking) {
    const std::optional<IndexPage> page = indexPage(number, depth);
    if (!page)
        return Walk::Failed;
    // A read that stands for a seek of each value searches every upper page on the way for each
    // value anew: in one whose keys do not ascend, SQLite's search of a value may lead to another
    // child than the one the walk steps into.
    if (seeksEach_ && seekKey_.empty() && page->layout.interior() && !upperPageAscends(*page))
        return Walk::Failed;
    std::size_t start = 0;
    if (seeking) {
        const std::optional<std::size_t> found =
            seekKey_.empty() ? firstCellOfRange(*page) : firstCellOfKey(*page);
        if (!found)
            return Walk::Failed;
        start = *found;
    }
    return walkCells(*page, depth, start, seeking);
}

[[gnu::always_inline]] inline std::optional<IndexedRows::IndexPage>
IndexedRows::indexPage(std::int64_t number, std::size_t depth) {
    // A page reached twice would hand its entries out twice, or without end.
    if (depth >= kDeepestTree || !firstVisit(number))
        return std::nullopt;
    const Bytes bytes = page(number, depth);
    const std::optional<Layout> layout =
        layoutOf(bytes, number, depth, file_->usable, LeafIndex, InteriorIndex);
    if (!layout)
        return std::nullopt;
    // Where SQLite searches one leaf alone, a descent that leads elsewhere finds other entries.
    if (expectedLeaf_ != 0 && !layout->interior()) {
        if (number != expectedLeaf_ || !onRightmostPath(depth))
            return std::nullopt;
        expectedLeaf_ = 0;
    }
    return IndexPage{number, bytes, *layout, file_->usable, file_->maxLocalOfIndex()};
}

bool IndexedRows::upperPageAscends(const IndexPage& page) {
    const auto at = static_cast<std::size_t>(page.number);
    if (!orderedIndexPages_.empty() && orderedIndexPages_[at])
        return true;
    // Each entry whole, rowid and all, after the one before it: those of integers alone are read.
    std::vector<std::int64_t> before;
    for (std::size_t n = 0; n < page.layout.cells; ++n) {
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page.cell(n, child);
        if (!entry ||
            !decodeRecord(*entry, std::numeric_limits<std::size_t>::max(), entryValues_) ||
            entryValues_.count == 0)
            return false;
        const std::span<const StoredValue> values = entryValues_.view();
        if (!std::ranges::all_of(values, &StoredValue::isInteger))
            return false;
        std::vector<std::int64_t> key(values.size());
        std::ranges::transform(values, key.begin(), &StoredValue::integer);
        if (n > 0 && !std::ranges::lexicographical_compare(before, key))
            return false;
        before = std::move(key);
    }
    if (orderedIndexPages_.empty())
        orderedIndexPages_.resize(static_cast<std::size_t>(file_->numPages) + 1);
    orderedIndexPages_[at] = true;
    return true;
}

std::optional<std::size_t> IndexedRows::firstCellOfRange(const IndexPage& page) {
    // The first cell whose entry is not before the range: those before it, and the children
    // before theirs, hold only entries before it. Found by the steps that SQLite takes, halving
    // the cells from cell (n - 1) / 2, so that a page out of order leads where it leads SQLite's
    // search for the start of the range, which a walk then goes on from.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(page.layout.cells) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = (low + high) / 2;
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page.cell(static_cast<std::size_t>(middle), child);
        if (!entry || !decodeRecord(*entry, 1, entryValues_) || entryValues_.count == 0)
            return std::nullopt;
        if (compareFirst(entryValues_.storage.front(), first_) < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return static_cast<std::size_t>(low);
}

[[gnu::always_inline]] inline std::optional<std::size_t>
IndexedRows::firstCellOfKey(const IndexPage& page) {
    if (page.layout.cells == 0)
        return 0;
    // Found by the steps that SQLite takes, so that a page out of order leads where it leads
    // SQLite. An entry whose key columns are not integers makes the read fail, where SQLite would
    // order it among the others.
    // The entries of an upper page are decoded once, where there is room, and probed as
    // integers.
    const std::vector<DecodedIndexCell>* decoded = nullptr;
    if (page.layout.interior() && seekKey_.size() <= kDecodedKeyColumns)
        decoded = decodedIndexPage(page);
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(page.layout.cells) - 1;
    std::ptrdiff_t middle = high / 2;
    for (;;) {
        std::optional<int> order;
        if (decoded) {
            const DecodedIndexCell& cell = (*decoded)[static_cast<std::size_t>(middle)];
            if (!cell.readable)
                return std::nullopt;
            order = orderOfIntegers(cell.values.data(), cell.integers, seekKey_);
        } else {
            std::int64_t child = 0;
            const std::optional<Bytes> entry = page.cell(static_cast<std::size_t>(middle), child);
            if (!entry)
                return std::nullopt;
            order = integerPrefixOrder(*entry, seekKey_);
        }
        if (!order)
            return std::nullopt;
        if (*order < 0)
            low = middle + 1;
        else
            high = middle - 1;
        if (low > high)
            return static_cast<std::size_t>(low);
        middle = (low + high) / 2;
    }
}

const std::vector<IndexedRows::DecodedIndexCell>*
IndexedRows::decodedIndexPage(const IndexPage& page) {
    if (const std::vector<DecodedIndexCell>* kept = decoded_->indexPage(page.number))
        return kept;
    if (!decoded_->hasRoomFor(page.layout.cells))
        return nullptr;
    std::vector<DecodedIndexCell> cells(page.layout.cells);
    for (std::size_t n = 0; n < cells.size(); ++n) {
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page.cell(n, child);
        if (!entry)
            continue;
        DecodedIndexCell& cell = cells[n];
        cell.readable = true;
        cell.integers = static_cast<unsigned char>(
            leadingIntegers(*entry, kDecodedKeyColumns, cell.values.data()));
    }
    return &decoded_->keep(page.number, std::move(cells));
}

[[gnu::always_inline]] inline IndexedRows::Walk
IndexedRows::walkCells(const IndexPage& page, std::size_t depth, std::size_t start, bool seeking) {
    const bool interior = page.layout.interior();
    // Below the first cell taken the range is sought again; the children after it lie wholly
    // past its start.
    bool seekChild = seeking;
    for (std::size_t n = start; n < page.layout.cells; ++n) {
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page.cell(n, child);
        if (!entry)
            return Walk::Failed;
        if (interior) {
            rightmostChild_[depth] = false;
            if (const Walk walked = walkIndex(child, depth + 1, seekChild); walked != Walk::Going)
                return walked == Walk::Done && !restLiesPastTheRange(page, n) ? Walk::Failed
                                                                              : walked;
            seekChild = false;
        }
        if (const Walk taken = seekKey_.empty() ? this->entry(*entry) : seekEntry(*entry);
            taken != Walk::Going) {
            if (taken == Walk::Done && seekingEach_ && !interior && onRightmostPath(depth))
                lastLeafStop_ = LeafStop{page.number, depth, n};
            if (taken == Walk::Done && !interior && !restLiesPastTheRange(page, n + 1))
                return Walk::Failed;
            return taken;
        }
    }
    if (interior) {
        rightmostChild_[depth] = true;
        return walkIndex(page.rightChild(), depth + 1, seekChild);
    }
    return Walk::Going;
}

IndexedRows::Walk IndexedRows::entry(std::span<const unsigned char> cell) {
    if (!decodeWholeEntry(cell, entryValues_) || entryValues_.count < 2)
        return Walk::Failed;
    const std::span<const StoredValue> values = entryValues_.view();
    if (seeksEach_ && !followsTheLastEntry(values))
        return Walk::Failed;
    const StoredValue& key = values.front();
    // An integer, as the first column is but in a damaged index, is compared as it stands. The
    // walk starts where the search for the range's start leads, past every entry before it in
    // an index whose entries are in order: one before it met on the way stands out of order, and
    // a statement hands it out as it walks on where a seek of each value does not.
    if (key.isInteger() ? key.integer < first_ : compareFirst(key, first_) < 0)
        return Walk::Failed;
    if (key.isInteger() ? key.integer > last_ : compareFirst(key, last_) > 0)
        return Walk::Done;
    // The rowid ends the entry, where SQLite reads it from the end of the record: a damaged
    // entry whose values do not fill it may hold it elsewhere.
    if (!key.isInteger() || !values.back().isInteger() ||
        (!entryValues_.filled && rowidOfEntry(cell) != values.back().integer))
        return Walk::Failed;
    return chooseAndTake(values);
}

IndexedRows::Walk IndexedRows::chooseAndTake(std::span<const StoredValue> values) {
    switch ((*select_)(values)) {
    case Choice::Skip:
        return Walk::Going;
    case Choice::Fail:
        return Walk::Failed;
    case Choice::Read:
        break;
    }
    const Bytes payload = row(values.back().integer);
    if (payload.empty() || !decodeRow(payload, static_cast<std::size_t>(rowColumns_), rowValues_))
        return Walk::Failed;
    return (*take_)(values, rowValues_.view()) ? Walk::Going : Walk::Failed;
}

bool IndexedRows::followsTheLastEntry(std::span<const StoredValue> values) {
    const std::size_t count = values.size();
    const bool firstMet = lastCount_ != count;
    if (lastEntry_.size() < count)
        lastEntry_.resize(count);
    // Before, the same, or after the last entry, column by column, while the last is replaced.
    int order = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if (!values[n].isInteger()) {
            lastCount_ = 0;
            return true;
        }
        const std::int64_t value = values[n].integer;
        if (order == 0)
            order = lastEntry_[n] < value ? 1 : lastEntry_[n] > value ? -1 : 0;
        lastEntry_[n] = value;
    }
    lastCount_ = count;
    return firstMet || order > 0;
}

bool IndexedRows::restLiesPastTheRange(const IndexPage& page, std::size_t n) {
    // A walk that stands for a seek of each value stops at the first entry past the range, where
    // SQLite's search of each value in the range goes on halving the cells of the leaf past it,
    // and compares the value with the entries that bound the pages that the walk ended in. Each
    // of them must come after every value sought, as in an index that is not damaged, or the
    // search may turn towards it and find other entries than the walk. Of an upper page, whose
    // cells ascend, the cell after the child that the walk ended in is compared.
    if (!seeksEach_ || !seekKey_.empty())
        return true;
    const std::size_t end = page.layout.interior() ? std::min(n + 1, page.layout.cells)
                                                   : std::size_t{page.layout.cells};
    const std::array<std::int64_t, 1> last{last_};
    for (; n < end; ++n) {
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page.cell(n, child);
        if (!entry)
            return false;
        const std::optional<int> order = integerPrefixOrder(*entry, last);
        if (!order || *order <= 0)
            return false;
    }
    return true;
}

std::optional<std::span<const unsigned char>> IndexedRows::leafCell(std::size_t n,
                                                                    std::int64_t& rowid) const {
    const std::size_t usable = file_->usable;
    const Bytes page = tableLeaf_;
    const std::size_t at = twoBytes(page, tableLeafPointers_ + 2 * n);
    if (at < tableLeafPointers_ + 2 * tableLeafCells_ || at >= usable)
        return std::nullopt;
    const Bytes cells = page.first(usable);
    const Varint size = varint(cells, at);
    const Varint stored = size ? varint(cells, size.end) : Varint{0, 0};
    if (!stored)
        return std::nullopt;
    rowid = static_cast<std::int64_t>(stored.value);
    // A payload that spills onto overflow pages is not read.
    if (size.value > file_->maxLocalOfTable() || size.value > usable - stored.end)
        return Bytes();
    return page.subspan(stored.end, static_cast<std::size_t>(size.value));
}

std::span<const unsigned char> IndexedRows::row(std::int64_t rowid) {
    Bytes payload;
    return findRow(rowid, payload) == Found::Row ? payload : Bytes();
}

IndexedRows::Found IndexedRows::findRow(std::int64_t rowid, Bytes& payload) {
    // SQLite's cursor on the table stands on the cell of the row that it found last: it finds
    // that rowid there again, and the next one by stepping to the next cell, before it searches
    // from the root. Where a damaged upper page bounds a leaf wrongly, a search from the root
    // finds other rows than the step.
    std::int64_t key = 0;
    if (cursorCell_ && rowid == cursorRowid_) {
        const std::optional<Bytes> cell = leafCell(*cursorCell_, key);
        if (!cell)
            return Found::Failed;
        payload = *cell;
        return Found::Row;
    }
    if (cursorCell_ && rowid > cursorRowid_ && rowid - 1 == cursorRowid_) {
        std::size_t next = *cursorCell_ + 1;
        bool atEnd = false;
        if (next >= tableLeafCells_) {
            if (!stepToNextLeaf(atEnd))
                return Found::Failed;
            next = 0;
        }
        if (!atEnd) {
            const std::optional<Bytes> cell = leafCell(next, key);
            if (!cell)
                return Found::Failed;
            if (key == rowid)
                return standOn(next, rowid, *cell, payload);
        }
    }
    cursorCell_.reset();
    if (!leadsToTheLeafHeld(rowid) && !seekLeaf(rowid))
        return Found::Failed;
    return searchLeaf(rowid, payload);
}

std::optional<bool> IndexedRows::leafAscends() {
    // Looking a leaf over costs a look at each of its cells, more than SQLite's own search where
    // a seek finds one row in it: a leaf is looked over for reads of many rows, or once a second
    // row is sought in it.
    if (!tableLeafAscends_ && (manyRowsALeaf_ || tableLeafHint_ > 0))
        tableLeafAscends_ =
            inOrder(tableLeafNumber_, tableLeaf_, tableLeafCells_, tableLeafPointers_, LeafTable);
    return tableLeafAscends_;
}

IndexedRows::Found IndexedRows::searchLeaf(std::int64_t rowid, Bytes& payload) {
    std::int64_t key = 0;
    const std::optional<bool> ascends = leafAscends();
    // A leaf whose keys do not ascend is damaged: its rows are left to SQLite, which reports what
    // it makes of them.
    if (ascends == false)
        return Found::Failed;
    if (!ascends) {
        // Not looked over: searched by SQLite's own steps, which find what its search finds
        // whatever the order of the keys.
        const Layout layout{tableLeafNumber_ == 1 ? kFileHeaderSize : 0, LeafTable, tableLeafCells_,
                            tableLeafPointers_};
        const std::optional<Probed> probed = probeLeaf(tableLeaf_, layout, rowid, file_->usable);
        if (!probed)
            return Found::Failed;
        if (!probed->found)
            return Found::None;
        const std::optional<Bytes> cell = leafCell(probed->cell, key);
        if (!cell)
            return Found::Failed;
        return standOn(probed->cell, rowid, *cell, payload);
    }
    // In a leaf whose keys ascend any search finds the cell that SQLite's does. The rows sought
    // mostly lie a little after each other in the table, and its rowids mostly run without gaps:
    // the cell as many cells past the one found last (or the leaf's first) as the rowid is past
    // its rowid is tried first, and the search goes on on the side of it where the row lies.
    const std::size_t known = tableLeafHint_ > 0 ? tableLeafHint_ - 1 : 0;
    std::int64_t knownRowid = tableLeafHintRowid_;
    if (tableLeafHint_ == 0 && !leafCell(0, knownRowid))
        return Found::Failed;
    std::size_t low = 0;
    std::size_t high = tableLeafCells_;
    // Counted unsigned: a damaged leaf may hold rowids whose difference overflows.
    if (const std::uint64_t ahead =
            static_cast<std::uint64_t>(rowid) - static_cast<std::uint64_t>(knownRowid);
        rowid >= knownRowid && ahead < tableLeafCells_ - known) {
        const std::size_t guess = known + static_cast<std::size_t>(ahead);
        const std::optional<Bytes> cell = leafCell(guess, key);
        if (!cell)
            return Found::Failed;
        if (key == rowid)
            return standOn(guess, rowid, *cell, payload);
        if (key < rowid) {
            low = guess + 1;
        } else {
            low = known;
            high = guess;
        }
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::optional<Bytes> cell = leafCell(middle, key);
        if (!cell)
            return Found::Failed;
        if (key == rowid)
            return standOn(middle, rowid, *cell, payload);
        if (key < rowid)
            low = middle + 1;
        else
            high = middle;
    }
    return Found::None;
}

IndexedRows::Found IndexedRows::standOn(std::size_t cell, std::int64_t rowid, Bytes found,
                                        Bytes& payload) {
    cursorCell_ = cell;
    cursorRowid_ = rowid;
    tableLeafHint_ = cell + 1;
    tableLeafHintRowid_ = rowid;
    payload = found;
    return Found::Row;
}

bool IndexedRows::leadsToTheLeafHeld(std::int64_t rowid) const {
    return seekLeafNumber_ != 0 && tableLeafNumber_ == seekLeafNumber_ && rowid >= seekLow_ &&
           rowid <= seekHigh_;
}

bool IndexedRows::seekLeaf(std::int64_t rowid) {
    leaveTheLeaf();
    seekLow_ = std::numeric_limits<std::int64_t>::min();
    seekHigh_ = std::numeric_limits<std::int64_t>::max();
    if (!descendTable(tableRoot_, rowid))
        return false;
    seekLeafNumber_ = tableLeafNumber_;
    return true;
}

bool IndexedRows::stepToNextLeaf(bool& atEnd) {
    const std::size_t usable = file_->usable;
    tableLeafNumber_ = 0;
    seekLeafNumber_ = 0;
    atEnd = false;
    // Up to the nearest upper page with a child after the one taken.
    std::int64_t number = 0;
    while (number == 0) {
        if (tablePath_.empty()) {
            atEnd = true;
            return true;
        }
        auto& [upper, taken] = tablePath_.back();
        const std::size_t depth = tablePath_.size() - 1;
        const Bytes page = this->page(upper, kDeepestTree + depth);
        const std::optional<Layout> layout =
            layoutOf(page, upper, depth, usable, LeafTable, InteriorTable);
        if (!layout || !layout->interior())
            return false;
        if (taken >= layout->cells) {
            tablePath_.pop_back();
            continue;
        }
        ++taken;
        const std::optional<std::int64_t> child = childAt(page, *layout, taken, usable);
        // A child that is no page leaves the number 0: SQLite finds it damaged.
        if (!child || *child == 0)
            return false;
        number = *child;
    }
    return descendTable(number, std::nullopt);
}

bool IndexedRows::descendTable(std::int64_t number, std::optional<std::int64_t> rowid) {
    const std::size_t usable = file_->usable;
    for (std::size_t depth = tablePath_.size(); depth < kDeepestTree; ++depth) {
        const Bytes page = this->page(number, kDeepestTree + depth);
        const std::optional<Layout> layout =
            layoutOf(page, number, depth, usable, LeafTable, InteriorTable);
        if (!layout)
            return false;
        if (!layout->interior()) {
            if (layout->cells == 0)
                return false;
            tableLeaf_ = page;
            tableLeafCells_ = layout->cells;
            tableLeafPointers_ = layout->pointers;
            tableLeafNumber_ = number;
            tableLeafHint_ = 0;
            tableLeafAscends_.reset();
            if (pageKnownInOrder(number))
                tableLeafAscends_ = true;
            return true;
        }
        // In pages whose keys ascend, every rowid between the keys on either side of the path
        // leads to the same leaf. The upper pages are few and kept: each is looked over once.
        if (!pageKnownInOrder(number) &&
            !inOrder(number, page, layout->cells, layout->pointers, layout->kind))
            return false;
        std::size_t taken = 0;
        if (rowid) {
            // The first cell whose key is not below the rowid, where SQLite's search leads in a
            // page whose keys ascend.
            std::size_t high = layout->cells;
            while (taken < high) {
                const std::size_t middle = taken + (high - taken) / 2;
                const std::optional<std::int64_t> key = tableKey(page, *layout, middle, usable);
                if (!key)
                    return false;
                if (*key < *rowid)
                    taken = middle + 1;
                else
                    high = middle;
            }
            if (!narrowToChild(page, *layout, taken, usable, seekLow_, seekHigh_))
                return false;
        }
        const std::optional<std::int64_t> child = childAt(page, *layout, taken, usable);
        if (!child)
            return false;
        tablePath_.emplace_back(number, taken);
        number = *child;
    }
    return false;
}

bool IndexedRows::inOrder(std::int64_t number, std::span<const unsigned char> page,
                          std::size_t cells, std::size_t pointers, unsigned char kind) {
    if (pageKnownInOrder(number))
        return true;
    const Layout layout{number == 1 ? kFileHeaderSize : 0, kind, cells, pointers};
    if (!keysAscend(page, layout, file_->usable))
        return false;
    if (orderedPages_.empty())
        orderedPages_.resize(static_cast<std::size_t>(file_->numPages) + 1);
    orderedPages_[static_cast<std::size_t>(number)] = true;
    return true;
}

void IndexedRows::leaveTheLeaf() {
    cursorCell_.reset();
    tableLeafNumber_ = 0;
    seekLeafNumber_ = 0;
    tablePath_.clear();
}

bool IndexedRows::readRows(std::span<const std::int64_t> rowids, int rowColumns,
                           const TakeRow& take) {
    const auto columns = static_cast<std::size_t>(std::max(rowColumns, 0));
    // As a statement's own cursor, which starts on no row.
    cursorCell_.reset();
    manyRowsALeaf_ = true;
    makeRoomForARead();
    for (std::size_t n = 0; n < rowids.size(); ++n) {
        Bytes payload;
        switch (findRow(rowids[n], payload)) {
        case Found::Failed:
            return false;
        case Found::None:
            continue;
        case Found::Row:
            break;
        }
        // An empty payload spills onto overflow pages, or is no record.
        if (payload.empty() || !decodeRow(payload, columns, rowValues_) ||
            !take(n, rowValues_.view()))
            return false;
    }
    return true;
}

bool IndexedRows::readTable(int rowColumns, const TakeTableRow& take) {
    rowColumns_ = std::max(rowColumns, 0);
    forgetVisits();
    // The walk reads into the buffers of the table's levels.
    leaveTheLeaf();
    makeRoomForARead();
    return walkTable(tableRoot_, 0, take) != Walk::Failed;
}

IndexedRows::Walk IndexedRows::walkTable(std::int64_t number, std::size_t depth,
                                         const TakeTableRow& take) {
    // A page reached twice would hand its rows out twice, or without end.
    if (depth >= kDeepestTree || !firstVisit(number))
        return Walk::Failed;
    const Bytes page = this->page(number, kDeepestTree + depth);
    const std::size_t usable = file_->usable;
    const std::optional<Layout> layout =
        layoutOf(page, number, depth, usable, LeafTable, InteriorTable);
    if (!layout)
        return Walk::Failed;
    if (layout->interior()) {
        // Each cell names the child before its key; the last child stands in the header.
        for (std::size_t n = 0; n <= layout->cells; ++n) {
            const std::optional<std::int64_t> child = childAt(page, *layout, n, usable);
            if (!child)
                return Walk::Failed;
            if (const Walk walked = walkTable(*child, depth + 1, take); walked != Walk::Going)
                return walked;
        }
        return Walk::Going;
    }
    for (std::size_t n = 0; n < layout->cells; ++n) {
        const std::optional<std::size_t> at = cellAt(page, *layout, n, usable);
        if (!at)
            return Walk::Failed;
        const Bytes cells = page.first(usable);
        const Varint size = varint(cells, *at);
        const Varint rowid = size ? varint(cells, size.end) : Varint{0, 0};
        // A payload that spills onto overflow pages is not read.
        if (!rowid || size.value > file_->maxLocalOfTable() || size.value > usable - rowid.end)
            return Walk::Failed;
        const Bytes payload = page.subspan(rowid.end, static_cast<std::size_t>(size.value));
        if (!decodeRow(payload, static_cast<std::size_t>(rowColumns_), rowValues_) ||
            !take(static_cast<std::int64_t>(rowid.value), rowValues_.view()))
            return Walk::Failed;
    }
    return Walk::Going;
}

bool IndexedRows::stillCurrent() const {
    std::array<unsigned char, kFileVersionSize> version{};
    return file_->file->pMethods->xRead(file_->file, version.data(),
                                        static_cast<int>(kFileVersionSize),
                                        kChangeCounterAt) == SQLITE_OK &&
           version == fileVersion_;
}

namespace {

/// The choice of a seek that reads the row of every entry of its key.
const IndexedRows::Select& everyEntry() {
    static const IndexedRows::Select every = [](std::span<const StoredValue>) {
        return IndexedRows::Choice::Read;
    };
    return every;
}

} // namespace

bool IndexedRows::seek(std::span<const std::int64_t> key, int rowColumns, const Take& take) {
    return seek(key, rowColumns, everyEntry(), take);
}

bool IndexedRows::seek(std::span<const std::int64_t> key, int rowColumns, const Select& select,
                       const Take& take) {
    if (key.empty())
        return false;
    seekKey_ = key;
    select_ = &select;
    take_ = &take;
    rowColumns_ = std::max(rowColumns, 0);
    seekingEach_ = false;
    expectedLeaf_ = 0;
    forgetVisits();
    lastCount_ = 0;
    // As the cursors of a statement run for the key alone.
    cursorCell_.reset();
    manyRowsALeaf_ = false;
    makeRoomForARead();
    const Walk walked = walkIndex(indexRoot_, 0, true);
    select_ = nullptr;
    take_ = nullptr;
    seekKey_ = {};
    return walked != Walk::Failed;
}

bool IndexedRows::seekEach(std::span<const std::int64_t> keys, int rowColumns, const Take& take) {
    select_ = &everyEntry();
    take_ = &take;
    rowColumns_ = std::max(rowColumns, 0);
    // As the cursors of a statement, which start on no row and stay where each key leaves them.
    cursorCell_.reset();
    manyRowsALeaf_ = false;
    seekingEach_ = true;
    lastLeafStop_.reset();
    makeRoomForARead();
    Walk walked = Walk::Done;
    for (std::size_t n = 0; n < keys.size() && walked != Walk::Failed; ++n) {
        seekKey_ = keys.subspan(n, 1);
        forgetVisits();
        lastCount_ = 0;
        expectedLeaf_ = 0;
        bool none = false;
        if (lastLeafStop_ && !fromTheLastStop(none)) {
            walked = Walk::Failed;
            break;
        }
        if (none)
            continue;
        forgetVisits();
        lastLeafStop_.reset();
        walked = walkIndex(indexRoot_, 0, true);
    }
    select_ = nullptr;
    take_ = nullptr;
    seekKey_ = {};
    seekingEach_ = false;
    expectedLeaf_ = 0;
    return walked != Walk::Failed;
}

bool IndexedRows::onRightmostPath(std::size_t depth) const {
    return std::all_of(rightmostChild_.begin(),
                       rightmostChild_.begin() + static_cast<std::ptrdiff_t>(depth),
                       [](bool rightmost) { return rightmost; });
}

bool IndexedRows::fromTheLastStop(bool& none) {
    // SQLite skips the search from the root where its cursor stands on the last leaf: on its very
    // last entry, which comes before the key, it stays there and finds nothing; on a leaf below
    // the root whose first entry comes before the key, it searches that leaf alone.
    const LeafStop stop = *lastLeafStop_;
    const std::optional<IndexPage> page = indexPage(stop.page, stop.depth);
    if (!page || page->layout.interior() || stop.cell >= page->layout.cells)
        return false;
    const auto orderOf = [&](std::size_t n) -> std::optional<int> {
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page->cell(n, child);
        return entry ? integerPrefixOrder(*entry, seekKey_) : std::nullopt;
    };
    if (stop.cell + 1 == page->layout.cells) {
        const std::optional<int> order = orderOf(stop.cell);
        if (!order)
            return false;
        if (*order < 0) {
            none = true;
            return true;
        }
    }
    if (stop.depth > 0) {
        const std::optional<int> order = orderOf(0);
        if (!order)
            return false;
        if (*order < 0)
            expectedLeaf_ = stop.page;
    }
    return true;
}

IndexedRows::Walk IndexedRows::seekEntry(std::span<const unsigned char> cell) {
    if (!decodeWholeEntry(cell, entryValues_) || entryValues_.count < seekKey_.size() + 1)
        return Walk::Failed;
    const std::span<const StoredValue> values = entryValues_.view();
    // An entry of integers that does not come after the one before it stands in a damaged index,
    // where SQLite's steps may find others.
    if (!followsTheLastEntry(values) || lastCount_ == 0)
        return Walk::Failed;
    // Compared with the key as SQLite compares them, which the values decoded agree with.
    const std::optional<int> order = decodedPrefixOrder(cell, values, seekKey_);
    if (!order || *order < 0)
        return Walk::Failed;
    if (*order > 0)
        return Walk::Done;
    if (!entryValues_.filled && rowidOfEntry(cell) != values.back().integer)
        return Walk::Failed;
    return chooseAndTake(values);
}

} // namespace kestrix_internal
