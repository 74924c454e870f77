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
    values.filled = at == headerSize && data == size;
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

/// Whether the keys of the cells of a page of a table's tree ascend: rowids on a leaf, the last
/// rowid of each child on an upper page. False as well where a cell lies outside the page.
bool keysAscend(Bytes page, const Layout& layout, std::size_t usable) {
    std::int64_t before = std::numeric_limits<std::int64_t>::min();
    for (std::size_t n = 0; n < layout.cells; ++n) {
        const std::optional<std::size_t> at = cellAt(page, layout, n, usable);
        if (!at)
            return false;
        std::size_t from = *at;
        std::uint64_t value = 0;
        if (layout.interior()) {
            if (from + 4 > usable)
                return false;
            from += 4;
        } else if (!readVarint(page, usable, from, value)) {
            return false;
        }
        if (!readVarint(page, usable, from, value))
            return false;
        const auto key = static_cast<std::int64_t>(value);
        if (n > 0 && key <= before)
            return false;
        before = key;
    }
    return true;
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
        return file->pMethods->xRead(file, into.data(), static_cast<int>(pageSize),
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
    return std::unique_ptr<IndexedRows>(new IndexedRows(std::move(opened), tableRoot, indexRoot));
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
    const Bytes payload = row(values.back().integer);
    if (payload.empty() ||
        !decodeRecord(payload, static_cast<std::size_t>(rowColumns_), rowValues_))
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

bool IndexedRows::seekLeaf(std::int64_t rowid) {
    const std::size_t usable = file_->usable;
    tableLeafNumber_ = 0;
    seekLeafNumber_ = 0;
    tablePath_.clear();
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    std::int64_t number = tableRoot_;
    // In pages whose keys ascend, SQLite's search and this one find the same cell, and every
    // rowid between the keys on either side of the path leads to the same leaf.
    const auto keyAt = [&](Bytes page, const Layout& layout, std::size_t n, std::int64_t& key) {
        const std::optional<std::size_t> at = cellAt(page, layout, n, usable);
        if (!at || *at + 4 > usable)
            return false;
        std::size_t from = *at + 4;
        std::uint64_t value = 0;
        if (!readVarint(page, usable, from, value))
            return false;
        key = static_cast<std::int64_t>(value);
        return true;
    };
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
        // Each page is looked over once: seeks come to a leaf again and again.
        if (orderedPages_.empty())
            orderedPages_.resize(static_cast<std::size_t>(file_->numPages) + 1);
        const auto at = static_cast<std::size_t>(number);
        if (!orderedPages_[at]) {
            if (!keysAscend(page, *layout, usable))
                return false;
            orderedPages_[at] = true;
        }
        if (!layout->interior()) {
            if (layout->cells == 0)
                return false;
            tableLeafCells_ = layout->cells;
            tableLeafPointers_ = layout->pointers;
            tableLeafNumber_ = number;
            tableLeafHint_ = 0;
            if (!leafCell(0, tableLeafFirst_) || !leafCell(tableLeafCells_ - 1, tableLeafLast_)) {
                tableLeafNumber_ = 0;
                return false;
            }
            seekLeafNumber_ = number;
            seekLow_ = low;
            seekHigh_ = high;
            return true;
        }
        // The first cell whose key, the last rowid of its child, is not below the rowid.
        std::size_t lowCell = 0;
        std::size_t highCell = layout->cells;
        while (lowCell < highCell) {
            const std::size_t middle = lowCell + (highCell - lowCell) / 2;
            std::int64_t key = 0;
            if (!keyAt(page, *layout, middle, key))
                return false;
            if (key < rowid)
                lowCell = middle + 1;
            else
                highCell = middle;
        }
        std::int64_t child = 0;
        if (lowCell < layout->cells) {
            std::int64_t key = 0;
            if (!keyAt(page, *layout, lowCell, key))
                return false;
            high = std::min(high, key);
            child = fourBytes(page, *cellAt(page, *layout, lowCell, usable));
        } else {
            child = fourBytes(page, layout->header + 8);
        }
        if (lowCell > 0) {
            // Below the rowid, so one more stays within the range of rowids.
            std::int64_t key = 0;
            if (!keyAt(page, *layout, lowCell - 1, key))
                return false;
            low = std::max(low, key + 1);
        }
        if (held == &tableLeaf_) {
            if (tableUpper_.size() >= kMostUpperBytes / file_->pageSize)
                tableUpper_.clear();
            tableUpper_.emplace(number, tableLeaf_);
        }
        tablePath_.emplace_back(number, lowCell);
        number = child;
    }
    return false;
}

bool IndexedRows::stepToNextLeaf(bool& atEnd) {
    const std::size_t usable = file_->usable;
    tableLeafNumber_ = 0;
    seekLeafNumber_ = 0;
    atEnd = false;
    // An upper page of the path, kept or read into tableLeaf_.
    const auto upperPage = [&](std::int64_t number) -> const std::vector<unsigned char>* {
        if (const auto kept = tableUpper_.find(number); kept != tableUpper_.end())
            return &kept->second;
        return file_->read(number, tableLeaf_) ? &tableLeaf_ : nullptr;
    };
    // Up to the nearest upper page with a child after the one taken.
    std::int64_t number = 0;
    while (number == 0) {
        if (tablePath_.empty()) {
            atEnd = true;
            return true;
        }
        auto& [upper, taken] = tablePath_.back();
        const std::vector<unsigned char>* held = upperPage(upper);
        if (!held)
            return false;
        const Bytes page(*held);
        const std::optional<Layout> layout =
            layoutOf(page, upper, tablePath_.size() - 1, usable, LeafTable, InteriorTable);
        if (!layout || !layout->interior())
            return false;
        if (taken >= layout->cells) {
            tablePath_.pop_back();
            continue;
        }
        ++taken;
        if (taken < layout->cells) {
            const std::optional<std::size_t> at = cellAt(page, *layout, taken, usable);
            if (!at || *at + 4 > usable)
                return false;
            number = fourBytes(page, *at);
        } else {
            number = fourBytes(page, layout->header + 8);
        }
        // A child that is no page leaves the number 0: SQLite finds it damaged.
        if (number == 0)
            return false;
    }
    // Down the first child of each page to a leaf.
    for (std::size_t depth = tablePath_.size(); depth < kDeepestTree; depth = tablePath_.size()) {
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
            if (held != &tableLeaf_)
                return false;
            tableLeafCells_ = layout->cells;
            tableLeafPointers_ = layout->pointers;
            tableLeafNumber_ = number;
            tableLeafHint_ = 0;
            // No search from the root is known to lead here.
            tableLeafFirst_ = 0;
            tableLeafLast_ = -1;
            return true;
        }
        const std::optional<std::size_t> at = cellAt(page, *layout, 0, usable);
        if (!at || *at + 4 > usable)
            return false;
        const std::int64_t child = fourBytes(page, *at);
        if (held == &tableLeaf_) {
            if (tableUpper_.size() >= kMostUpperBytes / file_->pageSize)
                tableUpper_.clear();
            tableUpper_.emplace(number, tableLeaf_);
        }
        tablePath_.emplace_back(number, 0);
        number = child;
    }
    return false;
}

bool IndexedRows::readRows(std::span<const std::int64_t> rowids, int rowColumns,
                           const TakeRow& take) {
    const auto columns = static_cast<std::size_t>(std::max(rowColumns, 0));
    // Where a row was found last, SQLite's cursor stands on its cell of tableLeaf_: it finds that
    // rowid there again, and the next one by stepping to the next cell, before it searches.
    std::optional<std::size_t> standsOn;
    std::int64_t stoodOn = 0;
    for (std::size_t n = 0; n < rowids.size(); ++n) {
        const std::int64_t rowid = rowids[n];
        std::int64_t key = 0;
        std::optional<Bytes> payload;
        if (standsOn && stoodOn == rowid) {
            payload = leafCell(*standsOn, key);
            if (!payload)
                return false;
        } else if (standsOn && stoodOn < rowid && stoodOn + 1 == rowid) {
            std::size_t next = *standsOn + 1;
            bool atEnd = false;
            if (next >= tableLeafCells_) {
                if (!stepToNextLeaf(atEnd))
                    return false;
                next = 0;
            }
            if (!atEnd) {
                payload = leafCell(next, key);
                if (!payload)
                    return false;
                if (key == rowid) {
                    standsOn = next;
                    tableLeafHint_ = next + 1;
                } else {
                    payload.reset();
                }
            }
        }
        if (!payload) {
            standsOn.reset();
            const bool onLeaf = seekLeafNumber_ != 0 && tableLeafNumber_ == seekLeafNumber_ &&
                                rowid >= seekLow_ && rowid <= seekHigh_;
            if (!onLeaf && !seekLeaf(rowid))
                return false;
            // The keys of the leaf ascend: the rowid is in the cell just after the one found
            // last, as it mostly is for rowids in order, or where a search finds it, or nowhere.
            if (tableLeafHint_ < tableLeafCells_) {
                payload = leafCell(tableLeafHint_, key);
                if (!payload)
                    return false;
                if (key == rowid)
                    standsOn = tableLeafHint_;
            }
            if (!standsOn) {
                payload.reset();
                std::size_t low = 0;
                std::size_t high = tableLeafCells_;
                while (low < high) {
                    const std::size_t middle = low + (high - low) / 2;
                    std::optional<Bytes> cell = leafCell(middle, key);
                    if (!cell)
                        return false;
                    if (key == rowid) {
                        payload = cell;
                        standsOn = middle;
                        break;
                    }
                    if (key < rowid)
                        low = middle + 1;
                    else
                        high = middle;
                }
                if (!payload)
                    continue;
            }
            tableLeafHint_ = *standsOn + 1;
        }
        stoodOn = rowid;
        // An empty payload spills onto overflow pages, or is no record.
        if (payload->empty() || !decodeRecord(*payload, columns, rowValues_) ||
            !take(n, rowValues_.view()))
            return false;
    }
    return true;
}

} // namespace kestrix_internal
