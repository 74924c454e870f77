#include "sql/indexed_rows.hpp"

#include "sql/page_numbers.hpp"
#include "sql/shared_connection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace kestrix_internal {

namespace {

using namespace sqlite_pages;

/// Reads the varint at `at`, which must end before `end`, into `value` and moves `at` past it;
/// false where it runs past `end`.
bool readVarint(Bytes bytes, std::size_t end, std::size_t& at, std::uint64_t& value) {
    const Varint read = varint(bytes.first(end), at);
    if (!read)
        return false;
    value = read.value;
    at = read.end;
    return true;
}

constexpr std::size_t kTextEncodingAt = 56;
/// The number of pages, which holds where the counter of changes equals the one at
/// kPageCountValidFor, as every SQLite since 2010 leaves it.
constexpr std::size_t kPageCountAt = 28;
constexpr std::size_t kChangeCounterAt = 24;
constexpr std::size_t kPageCountValidFor = 92;
constexpr std::uint32_t kUtf8 = 1;
/// The most bytes of upper pages of the table kept; a table has a few for every hundred leaves.
constexpr std::size_t kMostUpperBytes = std::size_t{8} << 20;
/// The most bytes of upper pages that seeks hold: those of a large index and its table.
constexpr std::size_t kMostHeldBytes = std::size_t{1} << 20;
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
        const Bytes cells = page.first(usable);
        std::size_t from = *at;
        if (layout.interior()) {
            if (from + 4 > usable)
                return false;
            from += 4;
        } else if (const Varint size = varint(cells, from)) {
            from = size.end;
        } else {
            return false;
        }
        const Varint rowid = varint(cells, from);
        if (!rowid)
            return false;
        const auto key = static_cast<std::int64_t>(rowid.value);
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
    cursorCell_.reset();
    const Walk walked = first <= last ? walkIndex(indexRoot_, 0, true) : Walk::Done;
    select_ = nullptr;
    take_ = nullptr;
    return walked != Walk::Failed;
}

/// A page of the index, read and laid out.
struct IndexedRows::IndexPage {
    Bytes bytes;
    Layout layout;
    /// Of the file: the usable bytes of a page, and the most of an entry that a cell holds.
    std::size_t usable;
    std::size_t maxLocal;

    /// The entry of cell `n`, and for an upper page the child before it; none where the cell
    /// lies outside the page or its entry spills onto overflow pages.
    std::optional<Bytes> cell(std::size_t n, std::int64_t& child) const {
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
    std::size_t start = 0;
    if (seeking) {
        const std::optional<std::size_t> found = firstCellOfRange(*page);
        if (!found)
            return Walk::Failed;
        start = *found;
    }
    return walkCells(*page, depth, start, seeking);
}

std::optional<IndexedRows::IndexPage> IndexedRows::indexPage(std::int64_t number,
                                                             std::size_t depth) {
    // A page reached twice would hand its entries out twice, or without end.
    if (depth >= kDeepestTree || !visited_.insert(number).second)
        return std::nullopt;
    // One read after another starts at the root and mostly goes down the same upper pages to the
    // leaf where the last one ended: a page still held at its level is not read again.
    std::vector<unsigned char>& buffer = levels_[depth];
    if (levelPages_[depth] != number) {
        levelPages_[depth] = 0;
        if (!file_->read(number, buffer))
            return std::nullopt;
        levelPages_[depth] = number;
    }
    const std::optional<Layout> layout =
        layoutOf(buffer, number, depth, file_->usable, LeafIndex, InteriorIndex);
    if (!layout)
        return std::nullopt;
    return IndexPage{buffer, *layout, file_->usable, file_->maxLocalOfIndex()};
}

std::optional<std::size_t> IndexedRows::firstCellOfRange(const IndexPage& page) {
    // The first cell whose entry is not before the range: those before it, and the children
    // before theirs, hold only entries before it.
    std::size_t low = 0;
    std::size_t high = page.layout.cells;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::int64_t child = 0;
        const std::optional<Bytes> entry = page.cell(middle, child);
        if (!entry || !decodeRecord(*entry, 1, entryValues_) || entryValues_.count == 0)
            return std::nullopt;
        if (compareFirst(entryValues_.storage.front(), first_) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

IndexedRows::Walk IndexedRows::walkCells(const IndexPage& page, std::size_t depth,
                                         std::size_t start, bool seeking) {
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
            if (const Walk walked = walkIndex(child, depth + 1, seekChild); walked != Walk::Going)
                return walked;
            seekChild = false;
        }
        if (const Walk taken = this->entry(*entry); taken != Walk::Going)
            return taken;
    }
    if (interior)
        return walkIndex(page.rightChild(), depth + 1, seekChild);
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
    // An integer, as the first column is but in a damaged index, is compared as it stands.
    if (key.isInteger() ? key.integer < first_ : compareFirst(key, first_) < 0)
        return Walk::Going;
    if (key.isInteger() ? key.integer > last_ : compareFirst(key, last_) > 0)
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

std::optional<std::span<const unsigned char>> IndexedRows::leafCell(std::size_t n,
                                                                    std::int64_t& rowid) const {
    const std::size_t usable = file_->usable;
    const Bytes page(tableLeaf_);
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
    // The keys of a leaf that seekLeaf() reads ascend, so that any search finds the cell that
    // SQLite's does. The rows sought mostly lie a little after each other in the table, and its
    // rowids mostly run without gaps: the cell as many cells past the one found last (or the
    // leaf's first) as the rowid is past its rowid is tried first, and the search goes on on the
    // side of it where the row lies.
    const std::size_t known = tableLeafHint_ > 0 ? tableLeafHint_ - 1 : 0;
    const std::int64_t knownRowid = tableLeafHint_ > 0 ? tableLeafHintRowid_ : tableLeafFirst_;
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

const std::vector<unsigned char>* IndexedRows::tablePage(std::int64_t number) {
    if (const auto kept = tableUpper_.find(number); kept != tableUpper_.end())
        return &kept->second;
    return file_->read(number, tableLeaf_) ? &tableLeaf_ : nullptr;
}

void IndexedRows::keepUpperPage(std::int64_t number, const std::vector<unsigned char>* held) {
    if (held != &tableLeaf_)
        return;
    if (tableUpper_.size() >= kMostUpperBytes / file_->pageSize)
        tableUpper_.clear();
    tableUpper_.emplace(number, tableLeaf_);
}

bool IndexedRows::leadsToTheLeafHeld(std::int64_t rowid) const {
    return seekLeafNumber_ != 0 && tableLeafNumber_ == seekLeafNumber_ && rowid >= seekLow_ &&
           rowid <= seekHigh_;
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
        const Varint value = varint(page.first(usable), *at + 4);
        if (!value)
            return false;
        key = static_cast<std::int64_t>(value.value);
        return true;
    };
    for (std::size_t depth = 0; depth < kDeepestTree; ++depth) {
        const std::vector<unsigned char>* held = tablePage(number);
        if (!held)
            return false;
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
        keepUpperPage(number, held);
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
    // Up to the nearest upper page with a child after the one taken.
    std::int64_t number = 0;
    while (number == 0) {
        if (tablePath_.empty()) {
            atEnd = true;
            return true;
        }
        auto& [upper, taken] = tablePath_.back();
        const std::vector<unsigned char>* held = tablePage(upper);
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
        const std::vector<unsigned char>* held = tablePage(number);
        if (!held)
            return false;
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
        keepUpperPage(number, held);
        tablePath_.emplace_back(number, 0);
        number = child;
    }
    return false;
}

bool IndexedRows::readRows(std::span<const std::int64_t> rowids, int rowColumns,
                           const TakeRow& take) {
    const auto columns = static_cast<std::size_t>(std::max(rowColumns, 0));
    // As a statement's own cursor, which starts on no row.
    cursorCell_.reset();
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
    visited_.clear();
    if (tableLevels_.size() < kDeepestTree)
        tableLevels_.resize(kDeepestTree);
    return walkTable(tableRoot_, 0, take) != Walk::Failed;
}

IndexedRows::Walk IndexedRows::walkTable(std::int64_t number, std::size_t depth,
                                         const TakeTableRow& take) {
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
    const Bytes payload = heldRow(values.back().integer);
    if (payload.empty() || !decodeRow(payload, static_cast<std::size_t>(rowColumns_), rowValues_))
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
