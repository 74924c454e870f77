#include "sql/indexed_rows.hpp"

#include "sql/shared_connection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace kestrix_internal {

namespace {

/// The file header of page 1, and what it holds where.
constexpr std::size_t kFileHeaderSize = 100;
constexpr std::size_t kPageSizeAt = 16;
constexpr std::size_t kFileFormatAt = 18;
constexpr std::size_t kReservedBytesAt = 20;
constexpr std::size_t kTextEncodingAt = 56;
/// The number of pages, which holds where the counter of changes equals the one at
/// kPageCountValidFor, as every SQLite since 2010 leaves it.
constexpr std::size_t kPageCountAt = 28;
constexpr std::size_t kChangeCounterAt = 24;
constexpr std::size_t kPageCountValidFor = 92;
/// The page size stored as 1 stands for this one, which does not fit in two bytes.
constexpr std::int64_t kLargestPageSize = 65536;
/// The smallest usable page that SQLite opens.
constexpr std::int64_t kSmallestUsableSize = 480;
/// The file format of a database whose changes stand in a write-ahead log beside it.
constexpr unsigned char kWriteAheadLogFormat = 2;
constexpr std::uint32_t kUtf8 = 1;
/// SQLite's cursors go no deeper.
constexpr std::size_t kDeepestTree = 20;
/// The most bytes of upper pages of the table kept; a table has a few for every hundred leaves.
constexpr std::size_t kMostUpperBytes = std::size_t{8} << 20;
/// The most bytes of upper pages that seeks hold: those of a large index and its table.
constexpr std::size_t kMostHeldBytes = std::size_t{1} << 20;
/// The bytes of the header that SQLite itself compares to learn whether the file has changed:
/// the counter of changes and what follows it.
constexpr std::size_t kFileVersionSize = 16;

enum PageKind : unsigned char {
    InteriorIndex = 2,
    InteriorTable = 5,
    LeafIndex = 10,
    LeafTable = 13,
};

using Bytes = std::span<const unsigned char>;

std::uint32_t twoBytes(Bytes bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

std::uint32_t fourBytes(Bytes bytes, std::size_t at) {
    return (twoBytes(bytes, at) << 16) | twoBytes(bytes, at + 2);
}

/// Reads the varint at `at`, which must end before `end`, and moves `at` past it.
inline bool readVarint(Bytes bytes, std::size_t end, std::size_t& at, std::uint64_t& value) {
    constexpr std::size_t kLongest = 9;
    // Most are one byte: serial types, and sizes and rowids below 128.
    if (at < end && bytes[at] < 0x80U) {
        value = bytes[at++];
        return true;
    }
    value = 0;
    for (std::size_t n = 0; n < kLongest; ++n) {
        if (at >= end)
            return false;
        const unsigned char byte = bytes[at++];
        if (n == kLongest - 1) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7fU);
        if ((byte & 0x80U) == 0)
            return true;
    }
    return true;
}

/// The big-endian signed integer of `size` bytes at `at`.
inline std::int64_t signedOf(Bytes bytes, std::size_t at, std::size_t size) {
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
        value = (value << 8) | bytes[at + n];
    return static_cast<std::int64_t>(value);
}

/// Decodes the first `count` columns of a record (fewer where it has fewer) into `values`.
template <typename Decoded>
bool decodeRecord(Bytes payload, std::size_t count, Decoded& values) {
    // The bytes of a value of each serial type below 12; 10 and 11 are no record's.
    constexpr unsigned char kNone = 0xff;
    constexpr unsigned char kSizes[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, kNone, kNone};
    values.count = 0;
    values.filled = false;
    values.headerEnded = false;
    std::size_t at = 0;
    std::uint64_t header = 0;
    if (!readVarint(payload, payload.size(), at, header) || header > payload.size() || header < at)
        return false;
    const auto headerSize = static_cast<std::size_t>(header);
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
        if (type < 0x80U)
            ++at;
        else if (!readVarint(payload, headerSize, at, type))
            return false;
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

/// The rowid of an index entry as SQLite reads it: of the type that ends the record's header, and
/// from the record's last bytes. None where SQLite finds it damaged.
std::optional<std::int64_t> rowidOfEntry(Bytes payload) {
    constexpr std::uint64_t kZero = 8;
    constexpr std::uint64_t kOne = 9;
    constexpr std::uint64_t kReal = 7;
    constexpr unsigned char kSizes[] = {0, 1, 2, 3, 4, 6, 8};
    std::size_t at = 0;
    std::uint64_t header = 0;
    if (!readVarint(payload, payload.size(), at, header) || header < 1 || header > payload.size())
        return std::nullopt;
    const std::uint64_t type = payload[static_cast<std::size_t>(header) - 1];
    if (type < 1 || type > kOne || type == kReal)
        return std::nullopt;
    if (type >= kZero)
        return static_cast<std::int64_t>(type - kZero);
    const std::size_t length = kSizes[type];
    if (payload.size() < header + length)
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

/// How the first columns of an index entry compare with the integers of `key`, column by column:
/// negative where the entry comes before it, 0 where they equal it, positive after. None where
/// one of those columns is not an integer, or the record is laid out past its end.
///
/// SQLite compares a key of integers by the first byte of each serial type, and takes the size
/// of the header from its first byte's low six bits: an entry whose header or key types are not
/// so small, which no sound entry of integers is, is one it may order elsewhere, and gives none.
std::optional<int> integerPrefixOrder(Bytes entry, std::span<const std::int64_t> key) {
    constexpr unsigned char kSizes[] = {0, 1, 2, 3, 4, 6, 8};
    constexpr std::uint64_t kZero = 8;
    constexpr std::uint64_t kOne = 9;
    constexpr unsigned char kLargestShortHeader = 0x3f;
    if (entry.empty() || entry[0] > kLargestShortHeader)
        return std::nullopt;
    const std::size_t headerSize = entry[0];
    if (headerSize > entry.size() || headerSize < 1)
        return std::nullopt;
    std::size_t at = 1;
    std::size_t data = headerSize;
    for (const std::int64_t bound : key) {
        if (at >= headerSize)
            return std::nullopt;
        const std::uint64_t type = entry[at++];
        std::int64_t value = 0;
        if (type == kZero || type == kOne) {
            value = static_cast<std::int64_t>(type - kZero);
        } else if (type >= 1 && type <= 6) {
            const std::size_t length = kSizes[type];
            if (length > entry.size() - data)
                return std::nullopt;
            value = signedOf(entry, data, length);
            data += length;
        } else {
            return std::nullopt;
        }
        if (value != bound)
            return value < bound ? -1 : 1;
    }
    return 0;
}

/// The layout of one B-tree page: where its header is, its kind, and its cells.
struct Layout {
    std::size_t header = 0;
    unsigned char kind = 0;
    std::size_t cells = 0;
    std::size_t pointers = 0; ///< Where the cell pointers start.

    bool interior() const { return kind == InteriorIndex || kind == InteriorTable; }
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
    if (page.size() < layout.header + 12)
        return std::nullopt;
    layout.kind = page[layout.header];
    if (layout.kind != leaf && layout.kind != interior)
        return std::nullopt;
    layout.cells = twoBytes(page, layout.header + 3);
    layout.pointers = layout.header + (layout.interior() ? 12 : 8);
    if (layout.pointers + 2 * layout.cells > usable ||
        layout.cells > (page.size() - kPageHeaderSize) / kSmallestCell ||
        (layout.cells == 0 && (depth > 0 || layout.interior())))
        return std::nullopt;
    return layout;
}

/// Where cell `n` of the page starts; none where it lies outside the page's cell area.
std::optional<std::size_t> cellAt(Bytes page, const Layout& layout, std::size_t n,
                                  std::size_t usable) {
    const std::size_t at = twoBytes(page, layout.pointers + 2 * n);
    if (at < layout.pointers + 2 * layout.cells || at >= usable)
        return std::nullopt;
    return at;
}

} // namespace

struct IndexedRows::File {
    sqlite3_file* file = nullptr;
    std::size_t pageSize = 0;
    std::size_t usable = 0;
    std::int64_t numPages = 0;

    bool read(std::int64_t number, std::vector<unsigned char>& into) const {
        if (number < 1 || number > numPages)
            return false;
        into.resize(pageSize);
        return readInto(number, into.data());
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
    : file_(std::move(file)), tableRoot_(tableRoot), indexRoot_(indexRoot), levels_(kDeepestTree),
      levelPages_(kDeepestTree, 0) {}

IndexedRows::~IndexedRows() = default;

bool IndexedRows::read(std::int64_t first, std::int64_t last, int rowColumns, const Select& select,
                       const Take& take, bool seeksEach) {
    seeksEach_ = seeksEach;
    first_ = first;
    last_ = last;
    rowColumns_ = std::max(rowColumns, 0);
    select_ = &select;
    take_ = &take;
    visited_.clear();
    lastCount_ = 0;
    const Walk walked = first <= last ? walkIndex(indexRoot_, 0, true) : Walk::Done;
    select_ = nullptr;
    take_ = nullptr;
    return walked != Walk::Failed;
}

IndexedRows::Walk IndexedRows::walkIndex(std::int64_t number, std::size_t depth, bool seeking) {
    // A page reached twice would hand its entries out twice, or without end.
    if (depth >= kDeepestTree || !visited_.insert(number).second)
        return Walk::Failed;
    // One read after another starts at the root and mostly goes down the same upper pages to the
    // leaf where the last one ended: a page still held at its level is not read again.
    std::vector<unsigned char>& buffer = levels_[depth];
    if (levelPages_[depth] != number) {
        levelPages_[depth] = 0;
        if (!file_->read(number, buffer))
            return Walk::Failed;
        levelPages_[depth] = number;
    }
    const Bytes page(buffer);
    const std::size_t usable = file_->usable;
    const std::optional<Layout> layout =
        layoutOf(page, number, depth, usable, LeafIndex, InteriorIndex);
    if (!layout)
        return Walk::Failed;
    const bool interior = layout->interior();
    // The entry of cell n, and for an upper page the child before it.
    const auto cell = [&](std::size_t n, Bytes& entry, std::int64_t& child) {
        const std::optional<std::size_t> at = cellAt(page, *layout, n, usable);
        if (!at)
            return false;
        std::size_t from = *at;
        if (interior) {
            if (from + 4 > usable)
                return false;
            child = fourBytes(page, from);
            from += 4;
        }
        std::uint64_t size = 0;
        if (!readVarint(page, usable, from, size) || size > file_->maxLocalOfIndex() ||
            size > usable - from)
            return false;
        entry = page.subspan(from, static_cast<std::size_t>(size));
        return true;
    };
    std::size_t start = 0;
    if (seeking) {
        // The first cell whose entry is not before the range: those before it, and the children
        // before theirs, hold only entries before it.
        std::size_t low = 0;
        std::size_t high = layout->cells;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            Bytes entry;
            std::int64_t child = 0;
            if (!cell(middle, entry, child) || !decodeRecord(entry, 1, entryValues_) ||
                entryValues_.count == 0)
                return Walk::Failed;
            if (compareFirst(entryValues_.storage.front(), first_) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        start = low;
    }
    bool seekChild = seeking;
    for (std::size_t n = start; n < layout->cells; ++n) {
        Bytes entry;
        std::int64_t child = 0;
        if (!cell(n, entry, child))
            return Walk::Failed;
        if (interior) {
            if (const Walk walked = walkIndex(child, depth + 1, seekChild); walked != Walk::Going)
                return walked;
            seekChild = false;
        }
        if (const Walk taken = this->entry(entry); taken != Walk::Going)
            return taken;
    }
    if (interior)
        return walkIndex(fourBytes(page, layout->header + 8), depth + 1, seekChild);
    return Walk::Going;
}

IndexedRows::Walk IndexedRows::entry(std::span<const unsigned char> cell) {
    if (!decodeRecord(cell, std::numeric_limits<std::size_t>::max(), entryValues_) ||
        entryValues_.count < 2)
        return Walk::Failed;
    const std::span<const StoredValue> values = entryValues_.view();
    if (seeksEach_ && !followsTheLastEntry(values))
        return Walk::Failed;
    const StoredValue& key = values.front();
    if (compareFirst(key, first_) < 0)
        return Walk::Going;
    if (compareFirst(key, last_) > 0)
        return Walk::Done;
    // The rowid ends the entry, where SQLite reads it from the end of the record: a damaged
    // entry whose values do not fill it may hold it elsewhere.
    if (!key.isInteger() || !values.back().isInteger() ||
        (!entryValues_.filled && rowidOfEntry(cell) != values.back().integer))
        return Walk::Failed;
    switch ((*select_)(values)) {
    case Choice::Skip:
        return Walk::Going;
    case Choice::Fail:
        return Walk::Failed;
    case Choice::Read:
        break;
    }
    // A statement that reads the row's last column parses its whole header, and reports the
    // row damaged where its values do not end where it ends.
    const Bytes payload = row(values.back().integer);
    if (payload.empty() ||
        !decodeRecord(payload, static_cast<std::size_t>(rowColumns_), rowValues_) ||
        (rowValues_.headerEnded && !rowValues_.filled))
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

std::optional<std::span<const unsigned char>> IndexedRows::leafCell(std::size_t n,
                                                                    std::int64_t& rowid) const {
    const std::size_t usable = file_->usable;
    const Bytes page(tableLeaf_);
    const std::size_t at = twoBytes(page, tableLeafPointers_ + 2 * n);
    if (at < tableLeafPointers_ + 2 * tableLeafCells_ || at >= usable)
        return std::nullopt;
    std::size_t from = at;
    std::uint64_t size = 0;
    std::uint64_t stored = 0;
    if (!readVarint(page, usable, from, size) || !readVarint(page, usable, from, stored))
        return std::nullopt;
    rowid = static_cast<std::int64_t>(stored);
    // A payload that spills onto overflow pages is not read.
    if (size > file_->maxLocalOfTable() || size > usable - from)
        return Bytes();
    return page.subspan(from, static_cast<std::size_t>(size));
}

bool IndexedRows::findLeaf(std::int64_t rowid) {
    const std::size_t usable = file_->usable;
    tableLeafNumber_ = 0;
    std::int64_t number = tableRoot_;
    for (std::size_t depth = 0; depth < kDeepestTree; ++depth) {
        const auto kept = tableUpper_.find(number);
        const std::vector<unsigned char>* held =
            kept != tableUpper_.end() ? &kept->second : nullptr;
        if (!held) {
            if (!file_->read(number, tableLeaf_))
                return false;
            held = &tableLeaf_;
        }
        const Bytes page(*held);
        const std::optional<Layout> layout =
            layoutOf(page, number, depth, usable, LeafTable, InteriorTable);
        if (!layout)
            return false;
        if (!layout->interior()) {
            tableLeafCells_ = layout->cells;
            tableLeafPointers_ = layout->pointers;
            tableLeafNumber_ = number;
            tableLeafHint_ = 0;
            if (tableLeafCells_ == 0 || !leafCell(0, tableLeafFirst_) ||
                !leafCell(tableLeafCells_ - 1, tableLeafLast_)) {
                tableLeafNumber_ = 0;
                return false;
            }
            return true;
        }
        // The first cell whose key, the last rowid of its child, is not below the rowid.
        std::size_t low = 0;
        std::size_t high = layout->cells;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const std::optional<std::size_t> at = cellAt(page, *layout, middle, usable);
            if (!at || *at + 4 > usable)
                return false;
            std::size_t from = *at + 4;
            std::uint64_t key = 0;
            if (!readVarint(page, usable, from, key))
                return false;
            if (static_cast<std::int64_t>(key) < rowid)
                low = middle + 1;
            else
                high = middle;
        }
        std::int64_t child = 0;
        if (low < layout->cells) {
            const std::optional<std::size_t> at = cellAt(page, *layout, low, usable);
            if (!at || *at + 4 > usable)
                return false;
            child = fourBytes(page, *at);
        } else {
            child = fourBytes(page, layout->header + 8);
        }
        if (held == &tableLeaf_) {
            if (tableUpper_.size() >= kMostUpperBytes / file_->pageSize)
                tableUpper_.clear();
            tableUpper_.emplace(number, tableLeaf_);
        }
        number = child;
    }
    return false;
}

std::span<const unsigned char> IndexedRows::row(std::int64_t rowid) {
    if ((tableLeafNumber_ == 0 || rowid < tableLeafFirst_ || rowid > tableLeafLast_) &&
        !findLeaf(rowid))
        return {};
    // The rows of an index's stretch mostly follow each other in the table: the cells just after
    // the last one found are tried first.
    constexpr std::size_t kCellsTriedAhead = 4;
    std::int64_t key = 0;
    for (std::size_t n = tableLeafHint_;
         n < std::min(tableLeafCells_, tableLeafHint_ + kCellsTriedAhead); ++n) {
        const std::optional<Bytes> payload = leafCell(n, key);
        if (!payload || key > rowid)
            break;
        if (key == rowid) {
            tableLeafHint_ = n + 1;
            return *payload;
        }
    }
    std::size_t low = 0;
    std::size_t high = tableLeafCells_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::optional<Bytes> payload = leafCell(middle, key);
        if (!payload)
            return {};
        if (key == rowid) {
            tableLeafHint_ = middle + 1;
            return *payload;
        }
        if (key < rowid)
            low = middle + 1;
        else
            high = middle;
    }
    return {};
}

bool IndexedRows::readTable(int rowColumns, const TakeRow& take) {
    rowColumns_ = std::max(rowColumns, 0);
    visited_.clear();
    if (tableLevels_.size() < kDeepestTree)
        tableLevels_.resize(kDeepestTree);
    return walkTable(tableRoot_, 0, take) != Walk::Failed;
}

IndexedRows::Walk IndexedRows::walkTable(std::int64_t number, std::size_t depth,
                                         const TakeRow& take) {
    // A page reached twice would hand its rows out twice, or without end.
    if (depth >= kDeepestTree || !visited_.insert(number).second)
        return Walk::Failed;
    std::vector<unsigned char>& buffer = tableLevels_[depth];
    if (!file_->read(number, buffer))
        return Walk::Failed;
    const Bytes page(buffer);
    const std::size_t usable = file_->usable;
    const std::optional<Layout> layout =
        layoutOf(page, number, depth, usable, LeafTable, InteriorTable);
    if (!layout)
        return Walk::Failed;
    if (layout->interior()) {
        // Each cell names the child before its key; the last child stands in the header.
        for (std::size_t n = 0; n < layout->cells; ++n) {
            const std::optional<std::size_t> at = cellAt(page, *layout, n, usable);
            if (!at || *at + 4 > usable)
                return Walk::Failed;
            if (const Walk walked = walkTable(fourBytes(page, *at), depth + 1, take);
                walked != Walk::Going)
                return walked;
        }
        return walkTable(fourBytes(page, layout->header + 8), depth + 1, take);
    }
    for (std::size_t n = 0; n < layout->cells; ++n) {
        const std::optional<std::size_t> at = cellAt(page, *layout, n, usable);
        if (!at)
            return Walk::Failed;
        std::size_t from = *at;
        std::uint64_t size = 0;
        std::uint64_t rowid = 0;
        // A payload that spills onto overflow pages is not read.
        if (!readVarint(page, usable, from, size) || !readVarint(page, usable, from, rowid) ||
            size > file_->maxLocalOfTable() || size > usable - from)
            return Walk::Failed;
        const Bytes payload = page.subspan(from, static_cast<std::size_t>(size));
        if (!decodeRecord(payload, static_cast<std::size_t>(rowColumns_), rowValues_) ||
            (rowValues_.headerEnded && !rowValues_.filled) ||
            !take(static_cast<std::int64_t>(rowid), rowValues_.view()))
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

std::span<const unsigned char> IndexedRows::heldPage(std::int64_t number, std::size_t depth) {
    const std::size_t pageSize = file_->pageSize;
    if (const auto found = held_.find(number); found != held_.end())
        return {heldBytes_.get() + found->second * pageSize, pageSize};
    std::vector<unsigned char>& buffer = seekLevels_[depth];
    if (seekLevelPages_[depth] == number)
        return buffer;
    seekLevelPages_[depth] = 0;
    if (!file_->read(number, buffer))
        return {};
    seekLevelPages_[depth] = number;
    // Seeks go down the same few upper pages again and again, and mostly end on leaves of their
    // own: the upper pages are held, the leaves are read into a buffer that stays warm.
    const unsigned char kind = buffer[number == 1 ? kFileHeaderSize : 0];
    const std::size_t most = std::max<std::size_t>(kMostHeldBytes / pageSize, 1);
    if ((kind != InteriorIndex && kind != InteriorTable) || held_.size() >= most)
        return buffer;
    if (!heldBytes_)
        heldBytes_ = std::make_unique_for_overwrite<unsigned char[]>(most * pageSize);
    unsigned char* const into = heldBytes_.get() + held_.size() * pageSize;
    std::copy(buffer.begin(), buffer.end(), into);
    held_.emplace(number, held_.size());
    return {into, pageSize};
}

bool IndexedRows::seek(std::span<const std::int64_t> key, int rowColumns, const Take& take) {
    if (key.empty())
        return false;
    // The pages held stay where they are while a seek goes down and along them: room is made
    // before it starts, for more pages than the deepest tree's two paths.
    if (held_.size() + 2 * kDeepestTree > kMostHeldBytes / file_->pageSize)
        held_.clear();
    if (seekLevels_.size() < 2 * kDeepestTree) {
        seekLevels_.resize(2 * kDeepestTree);
        seekLevelPages_.resize(2 * kDeepestTree, 0);
    }
    seekKey_ = key;
    seekTake_ = &take;
    rowColumns_ = std::max(rowColumns, 0);
    visited_.clear();
    lastCount_ = 0;
    const Walk walked = seekIndex(indexRoot_, 0, true);
    seekTake_ = nullptr;
    seekKey_ = {};
    return walked != Walk::Failed;
}

IndexedRows::Walk IndexedRows::seekIndex(std::int64_t number, std::size_t depth, bool seeking) {
    // A page reached twice would hand its entries out twice, or without end.
    if (depth >= kDeepestTree || !visited_.insert(number).second)
        return Walk::Failed;
    const Bytes page = heldPage(number, depth);
    const std::size_t usable = file_->usable;
    const std::optional<Layout> layout =
        layoutOf(page, number, depth, usable, LeafIndex, InteriorIndex);
    if (!layout)
        return Walk::Failed;
    const bool interior = layout->interior();
    const auto cell = [&](std::size_t n, Bytes& entry, std::int64_t& child) {
        const std::optional<std::size_t> at = cellAt(page, *layout, n, usable);
        if (!at)
            return false;
        std::size_t from = *at;
        if (interior) {
            if (from + 4 > usable)
                return false;
            child = fourBytes(page, from);
            from += 4;
        }
        std::uint64_t size = 0;
        if (!readVarint(page, usable, from, size) || size > file_->maxLocalOfIndex() ||
            size > usable - from)
            return false;
        entry = page.subspan(from, static_cast<std::size_t>(size));
        return true;
    };
    std::size_t start = 0;
    if (seeking && layout->cells > 0) {
        // The first cell whose entry is not before the key, found by the steps that SQLite takes,
        // so that a page out of order leads where it leads SQLite. An entry whose key columns
        // are not integers makes the read fail, where SQLite would order it among the others.
        std::ptrdiff_t low = 0;
        std::ptrdiff_t high = static_cast<std::ptrdiff_t>(layout->cells) - 1;
        std::ptrdiff_t middle = high / 2;
        for (;;) {
            Bytes entry;
            std::int64_t child = 0;
            if (!cell(static_cast<std::size_t>(middle), entry, child))
                return Walk::Failed;
            const std::optional<int> order = integerPrefixOrder(entry, seekKey_);
            if (!order)
                return Walk::Failed;
            if (*order < 0)
                low = middle + 1;
            else
                high = middle - 1;
            if (low > high)
                break;
            middle = (low + high) / 2;
        }
        start = static_cast<std::size_t>(low);
    }
    bool seekChild = seeking;
    for (std::size_t n = start; n < layout->cells; ++n) {
        Bytes entry;
        std::int64_t child = 0;
        if (!cell(n, entry, child))
            return Walk::Failed;
        if (interior) {
            if (const Walk walked = seekIndex(child, depth + 1, seekChild); walked != Walk::Going)
                return walked;
            seekChild = false;
        }
        if (const Walk taken = seekEntry(entry); taken != Walk::Going)
            return taken;
    }
    if (interior)
        return seekIndex(fourBytes(page, layout->header + 8), depth + 1, seekChild);
    return Walk::Going;
}

IndexedRows::Walk IndexedRows::seekEntry(std::span<const unsigned char> cell) {
    if (!decodeRecord(cell, std::numeric_limits<std::size_t>::max(), entryValues_) ||
        entryValues_.count < seekKey_.size() + 1)
        return Walk::Failed;
    const std::span<const StoredValue> values = entryValues_.view();
    // An entry of integers that does not come after the one before it stands in a damaged index,
    // where SQLite's steps may find others.
    if (!followsTheLastEntry(values) || lastCount_ == 0)
        return Walk::Failed;
    // Compared with the key as SQLite compares them, which the values decoded agree with.
    const std::optional<int> order = integerPrefixOrder(cell, seekKey_);
    if (!order || *order < 0)
        return Walk::Failed;
    if (*order > 0)
        return Walk::Done;
    if (!entryValues_.filled && rowidOfEntry(cell) != values.back().integer)
        return Walk::Failed;
    // A statement that reads the row's last column parses its whole header, and reports the
    // row damaged where its values do not end where it ends.
    const Bytes payload = heldRow(values.back().integer);
    if (payload.empty() ||
        !decodeRecord(payload, static_cast<std::size_t>(rowColumns_), rowValues_) ||
        (rowValues_.headerEnded && !rowValues_.filled))
        return Walk::Failed;
    return (*seekTake_)(values, rowValues_.view()) ? Walk::Going : Walk::Failed;
}

std::span<const unsigned char> IndexedRows::heldRow(std::int64_t rowid) {
    const std::size_t usable = file_->usable;
    std::int64_t number = tableRoot_;
    // Below the levels of the index's seek.
    for (std::size_t depth = 0; depth < kDeepestTree; ++depth) {
        const Bytes page = heldPage(number, kDeepestTree + depth);
        const std::optional<Layout> layout =
            layoutOf(page, number, depth, usable, LeafTable, InteriorTable);
        if (!layout)
            return {};
        // The cells are probed in the order that SQLite probes them, so that a page whose rowids
        // are out of order leads where it leads SQLite: on a leaf to the rowid's cell, or none;
        // on an upper page to the first child whose key, its last rowid, is not below the rowid.
        const bool interior = layout->interior();
        std::ptrdiff_t low = 0;
        std::ptrdiff_t high = static_cast<std::ptrdiff_t>(layout->cells) - 1;
        while (low <= high) {
            const std::ptrdiff_t middle = (low + high) / 2;
            const std::optional<std::size_t> at =
                cellAt(page, *layout, static_cast<std::size_t>(middle), usable);
            if (!at || (interior && *at + 4 > usable))
                return {};
            std::size_t from = interior ? *at + 4 : *at;
            std::uint64_t size = 0;
            std::uint64_t stored = 0;
            if ((!interior && !readVarint(page, usable, from, size)) ||
                !readVarint(page, usable, from, stored))
                return {};
            const auto key = static_cast<std::int64_t>(stored);
            if (key < rowid) {
                low = middle + 1;
            } else if (key > rowid) {
                high = middle - 1;
            } else if (interior) {
                low = middle;
                break;
            } else {
                // A payload that spills onto overflow pages is not read.
                if (size > file_->maxLocalOfTable() || size > usable - from)
                    return {};
                return page.subspan(from, static_cast<std::size_t>(size));
            }
        }
        if (!interior)
            return {};
        if (static_cast<std::size_t>(low) < layout->cells) {
            const std::optional<std::size_t> at =
                cellAt(page, *layout, static_cast<std::size_t>(low), usable);
            if (!at || *at + 4 > usable)
                return {};
            number = fourBytes(page, *at);
        } else {
            number = fourBytes(page, layout->header + 8);
        }
    }
    return {};
}

} // namespace kestrix_internal
