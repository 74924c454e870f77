#pragma once

// The rows of a table in the order of one of its indexes, read straight from the pages of the
// database file rather than stepped by a statement: for a range of the index's first column, as
// a statement that walks the index and looks up each row in the table gives them, at a small part
// of what SQLite's machine costs a row.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// A value of a record as the file stores it: its storage class and the value. Text and blobs
/// point into the page that holds them, and live as long as the call that hands them out.
struct StoredValue {
    enum class Kind : unsigned char { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;

    bool isInteger() const { return kind == Kind::Integer; }
};

/// A stored value as SqlRows::integer() reads it, for those that need no conversion: an integer,
/// or NULL as 0. None for any other.
inline std::optional<std::int64_t> storedInteger(const StoredValue& value) {
    switch (value.kind) {
    case StoredValue::Kind::Integer:
        return value.integer;
    case StoredValue::Kind::Null:
        return 0;
    default:
        return std::nullopt;
    }
}

/// A stored value as SqlRows::real() reads it, for a number or NULL (as 0). None for a text or a
/// blob, which a statement would convert from its digits.
inline std::optional<double> storedReal(const StoredValue& value) {
    switch (value.kind) {
    case StoredValue::Kind::Null:
        return 0.0;
    case StoredValue::Kind::Integer:
        return static_cast<double>(value.integer);
    case StoredValue::Kind::Real:
        return value.real;
    default:
        return std::nullopt;
    }
}

/// Reads the entries of one index, and the table rows that they name, from the pages of the
/// main database of a connection. The caller holds the connection's read lock throughout, as a
/// connection in exclusive locking mode does once it has read, so that nobody writes the pages
/// meanwhile; which columns the index and the table hold is the caller's to check.
///
/// Only what SQLite itself writes for small rows is read: a payload that spills onto overflow
/// pages, a page of the wrong kind or laid out past its end, a row whose values, read up to the
/// last column of its header, end before it, an index entry whose row the table lacks, or a page
/// reached twice in one read makes read() fail, and the caller reads the rows through SQLite
/// instead, which reports what it makes of them. Not for use on several threads at once.
///
/// The pages read are kept for the reads to come, the upper pages of both trees up to 8 MB: one
/// who gives the read lock back between reads asks stillCurrent() on taking it again.
class IndexedRows {
public:
    /// What to do with an index entry: pass over it, read its row, or fail the read.
    enum class Choice { Skip, Read, Fail };
    /// Called with an index entry's values: its key columns, then the rowid.
    using Select = std::function<Choice(std::span<const StoredValue> entry)>;
    /// Called with an entry chosen to be read and the values of the table row that it names;
    /// false stops the read, which then fails.
    using Take =
        std::function<bool(std::span<const StoredValue> entry, std::span<const StoredValue> row)>;
    /// Called with a row of the table and its rowid; false stops the read, which then fails.
    using TakeTableRow = std::function<bool(std::int64_t rowid, std::span<const StoredValue> row)>;

    /// Null where the pages cannot be read from the file itself: the connection has no file,
    /// the database keeps its changes in a write-ahead log beside the file, its text is not
    /// UTF-8, or `tableRoot` and `indexRoot` are no pages of the file.
    static std::unique_ptr<IndexedRows> open(zv_sqlpp11_connection& connection,
                                             std::int64_t tableRoot, std::int64_t indexRoot);
    /// open() on `table` and the index of its primary key, where the pages can be read on the
    /// terms of a statement that names `columns`: the table's first columns are `columns`, in
    /// their order, none hidden; the primary key is `key`, columns of integer affinity, ascending
    /// in the binary order, its index whole and ending with the rowid. Null where the file is
    /// otherwise, or where open() gives null.
    static std::unique_ptr<IndexedRows> openByKey(zv_sqlpp11_connection& connection,
                                                  std::string_view table,
                                                  std::span<const std::string_view> columns,
                                                  std::span<const std::string_view> key);

    ~IndexedRows();
    IndexedRows(const IndexedRows&) = delete;
    IndexedRows& operator=(const IndexedRows&) = delete;

    /// Hands `select` each entry of the index whose first column is an integer from `first` to
    /// `last`, in the order of the index, and `take` those it chooses, with the first
    /// `rowColumns` columns of their row (fewer where the row has fewer). An entry whose first
    /// column in that stretch of the index is not an integer makes the read fail, as does one
    /// before `first` met past the start of the range, as SQLite's search finds it: a damaged
    /// index holds it out of order, and a statement hands it out as it walks on. False when the
    /// read failed; `take` may have been handed rows before. With `seeksEach`, the read stands
    /// for a statement that seeks the entries of each value of the first column on its own, which
    /// in a damaged index finds others than a walk: an entry of integers that does not come after
    /// the one before it makes the read fail, as does one not past `last` after the entry where
    /// the walk ends: in the rest of its leaf, or next after its page on each page above.
    bool read(std::int64_t first, std::int64_t last, int rowColumns, const Select& select,
              const Take& take, bool seeksEach);

    /// Called with the place in the list of rowids of a row read and the values of that row;
    /// false stops the read, which then fails.
    using TakeRow = std::function<bool(std::size_t at, std::span<const StoredValue> row)>;

    /// Hands `take` the first `rowColumns` columns of the row of each of `rowids` that the table
    /// holds (fewer where the row has fewer), in the order of the list, as a statement that seeks
    /// each rowid in the table gives them; a rowid that the table lacks gives nothing. Besides what
    /// makes read() fail, a page on the way to a row whose keys do not ascend does, since SQLite's
    /// search of such a page finds other rows than this one's. False when the read failed; `take`
    /// may have been handed rows before.
    bool readRows(std::span<const std::int64_t> rowids, int rowColumns, const TakeRow& take);
    /// Hands `take` every row of the table with its first `rowColumns` columns (fewer where the
    /// row has fewer), in the order of the table's own tree, as a statement that reads the table
    /// alone in the order of its rowids gives them; the index is not read. False when the read
    /// failed; `take` may have been handed rows before.
    bool readTable(int rowColumns, const TakeTableRow& take);

    /// Hands `take` each entry of the index whose first columns are the integers of `key`, in the
    /// order of the index, with the first `rowColumns` columns of its row (fewer where the row has
    /// fewer), as a statement that seeks the key in the index and looks up each entry's row gives
    /// them. The pages are searched as SQLite searches them; an entry met on the way whose key
    /// columns or rowid are not all integers, or that does not come after the entry before it,
    /// makes the read fail, as does a row whose values, read up to the last column of its header,
    /// do not end where it ends. False when the read failed; `take` may have been handed rows
    /// before.
    bool seek(std::span<const std::int64_t> key, int rowColumns, const Take& take);
    /// Hands `take`, for each of `keys` in turn, the entries of the index whose first column is
    /// that integer, with their rows, as seek() of each key alone does; but as one statement that
    /// seeks the keys one after another on the same cursors gives them: SQLite's cursor on the
    /// table stays on the row that the key before found. For a caller that wants the rows of many
    /// keys, which costs it less than a statement stepped for each. False when the read of a key
    /// failed, which ends the read; `take` may have been handed rows before.
    bool seekEach(std::span<const std::int64_t> keys, int rowColumns, const Take& take);
    /// As seek() above, handing `select` each entry of the key first, as read() does: only the
    /// rows of those that it chooses are read and handed to `take`, as a statement that tests the
    /// entry's columns in the index before it looks up the row gives them.
    bool seek(std::span<const std::int64_t> key, int rowColumns, const Select& select,
              const Take& take);

    /// Whether the file stands as it stood at open(): false once a connection has written it
    /// since, as its counter of changes shows, or where its header cannot be read. The pages and
    /// roots known then are no longer the file's, and a new reader must be opened. The caller
    /// holds the read lock.
    bool stillCurrent() const;

private:
    struct File;
    struct IndexPage;
    struct DecodedPages;
    struct DecodedIndexCell;
    enum class Walk { Going, Done, Failed };

    IndexedRows(std::unique_ptr<File> file, std::int64_t tableRoot, std::int64_t indexRoot);

    /// Page `number` at `level`, the depth in the index or kDeepestTree past the depth in the
    /// table: as the buffer of its level holds it, as it is kept, or read into that buffer, and
    /// then kept where it is an upper page and there is room. Empty where it cannot be read.
    std::span<const unsigned char> page(std::int64_t number, std::size_t level);
    /// Empties the store of upper pages where it has no room left for the pages of one more
    /// read; called before a read, since the pages kept stay where they are until then.
    void makeRoomForARead();
    /// False for a page met before in the read under way, which would hand its rows out twice,
    /// or without end; true for one that is no page of the file, whose read then fails.
    bool firstVisit(std::int64_t number);
    /// Starts a read that has met no page.
    void forgetVisits();

    /// Walks the entries of the page of the index and of the pages below it, from the first
    /// entry of the range, or of the key of a seek, where `seeking`.
    Walk walkIndex(std::int64_t number, std::size_t depth, bool seeking);
    /// The page and its layout; none where it cannot be read, is not a page of the index or was
    /// reached before in the read.
    std::optional<IndexPage> indexPage(std::int64_t number, std::size_t depth);
    /// Whether the entries of an upper page of the index, all of integers, ascend: each page is
    /// looked over once.
    bool upperPageAscends(const IndexPage& page);
    /// The first cell of the page whose entry does not come before the range; of a seek, before
    /// its key.
    std::optional<std::size_t> firstCellOfRange(const IndexPage& page);
    std::optional<std::size_t> firstCellOfKey(const IndexPage& page);
    /// The cells of an upper page of the index decoded, from the store or into it; none where
    /// the store is full.
    const std::vector<DecodedIndexCell>* decodedIndexPage(const IndexPage& page);
    /// Walks the cells of the page from `start`, and the children that they and the rightmost
    /// child lead to.
    Walk walkCells(const IndexPage& page, std::size_t depth, std::size_t start, bool seeking);
    Walk entry(std::span<const unsigned char> cell);
    /// Asks the read's choice of an entry found, and hands the take those chosen, with their row.
    Walk chooseAndTake(std::span<const StoredValue> values);
    /// Whether an entry of integers comes after the last such entry of the read, as in an index
    /// that is not damaged.
    bool followsTheLastEntry(std::span<const StoredValue> values);
    /// Where a read that stands for a seek of each value ends within the cells of a page, before
    /// cell `n`: whether the entries that SQLite's search of a value of the range may still meet
    /// there, those of the cells from `n` on, lie past the range, as in an index that is not
    /// damaged.
    bool restLiesPastTheRange(const IndexPage& page, std::size_t n);
    /// The row of that rowid in the table, as its record's payload; empty where there is none.
    std::span<const unsigned char> row(std::int64_t rowid);
    /// The rowid and payload of cell `n` of tableLeaf_; none where it is laid out past the page,
    /// and an empty payload where it spills onto overflow pages.
    std::optional<std::span<const unsigned char>> leafCell(std::size_t n,
                                                           std::int64_t& rowid) const;
    /// Reads into tableLeaf_ the leaf of the table where SQLite seeks that rowid, and notes the
    /// rowids that lead there; false where the pages on the way are not as SQLite writes them.
    bool seekLeaf(std::int64_t rowid);
    /// Whether a seek of that rowid from the root leads to the leaf in tableLeaf_.
    bool leadsToTheLeafHeld(std::int64_t rowid) const;
    /// Reads into tableLeaf_ the leaf after it in the order of the table, as SQLite's cursor
    /// steps there from its last cell; `atEnd` where it was the last. False where a page on the
    /// way is not as SQLite writes it.
    bool stepToNextLeaf(bool& atEnd);
    /// Goes down the table from page `number`, below the pages of tablePath_, to a leaf, read
    /// into tableLeaf_: on each upper page to the child where SQLite seeks `rowid`, narrowing
    /// seekLow_ and seekHigh_ to the rowids that lead there, or to the first child where there
    /// is none. False where a page on the way is not as SQLite writes it.
    bool descendTable(std::int64_t number, std::optional<std::int64_t> rowid);
    /// Whether the keys of page `number` of the table, of `cells` cells whose pointers start at
    /// `pointers`, are known to ascend, or do: each page is looked over once.
    bool inOrder(std::int64_t number, std::span<const unsigned char> page, std::size_t cells,
                 std::size_t pointers, unsigned char kind);
    bool pageKnownInOrder(std::int64_t number) const {
        return !orderedPages_.empty() && orderedPages_[static_cast<std::size_t>(number)];
    }
    /// Whether the keys of the leaf in tableLeaf_ ascend, once it is looked over; none before.
    std::optional<bool> leafAscends();
    /// Forgets the leaf in tableLeaf_, whose buffer is about to be read into otherwise.
    void leaveTheLeaf();
    /// Whether the table holds a row of that rowid, found as SQLite's cursor on the table finds
    /// it from where it stands; its record's payload in `payload`, empty where it spills onto
    /// overflow pages.
    enum class Found { Row, None, Failed };
    Found findRow(std::int64_t rowid, std::span<const unsigned char>& payload);
    /// Finds that rowid in the leaf in tableLeaf_, as findRow() does.
    Found searchLeaf(std::int64_t rowid, std::span<const unsigned char>& payload);
    /// Puts the cursor on cell `cell` of tableLeaf_, of that rowid, whose payload is `found`.
    Found standOn(std::size_t cell, std::int64_t rowid, std::span<const unsigned char> found,
                  std::span<const unsigned char>& payload);
    /// Hands readTable()'s `take` the rows under page `number` of the table, at `depth`.
    Walk walkTable(std::int64_t number, std::size_t depth, const TakeTableRow& take);
    Walk seekEntry(std::span<const unsigned char> cell);
    /// Whether the descent under way has taken the rightmost child of every upper page above
    /// `depth`.
    bool onRightmostPath(std::size_t depth) const;
    /// Of seekEach(), where lastLeafStop_ holds: SQLite's search of the key of the seek under way
    /// starts where its cursor stands. `none` where it finds nothing there, and the key is not
    /// sought; otherwise notes in expectedLeaf_ the leaf where it searches alone, if it does.
    /// False where that leaf is not as SQLite reads it.
    bool fromTheLastStop(bool& none);

    std::unique_ptr<File> file_;
    /// The keys of the upper pages of the index, read from their cells once.
    std::unique_ptr<DecodedPages> decoded_;
    std::int64_t tableRoot_;
    std::int64_t indexRoot_;
    /// Of the read under way.
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
    int rowColumns_ = 0;
    const Select* select_ = nullptr;
    const Take* take_ = nullptr;
    /// By page number, the pages met in the read under way, which are listed in visitedPages_.
    std::vector<bool> visited_;
    std::vector<std::int64_t> visitedPages_;
    /// The values of the entry met last in the read, the first `lastCount_`, where they are all
    /// integers (0 otherwise).
    std::vector<std::int64_t> lastEntry_;
    std::size_t lastCount_ = 0;
    bool seeksEach_ = false;
    /// The values of a record decoded last: the first `count` of `storage`, which only grows.
    struct Decoded {
        std::vector<StoredValue> storage;
        std::size_t count = 0;
        /// Whether they are all the record's, and their bytes end where it ends.
        bool filled = false;
        /// Whether the types of the columns decoded end the record's header.
        bool headerEnded = false;

        std::span<const StoredValue> view() const { return {storage.data(), count}; }
    };
    Decoded entryValues_;
    Decoded rowValues_;
    /// The upper pages of both trees kept, by page number; each stays where it is until the store
    /// is emptied.
    std::unordered_map<std::int64_t, std::vector<unsigned char>> upperPages_;
    /// A buffer for each level of the index, then of the table, and the page that it holds (0
    /// for none).
    std::vector<std::vector<unsigned char>> levels_;
    std::vector<std::int64_t> levelPages_;
    /// The leaf of the table read last, in the buffer of its level, and whether its keys ascend
    /// (none until it is looked over).
    std::span<const unsigned char> tableLeaf_;
    std::int64_t tableLeafNumber_ = 0;
    std::optional<bool> tableLeafAscends_;
    std::size_t tableLeafCells_ = 0;
    std::size_t tableLeafPointers_ = 0;
    /// The cell after the one found last in the leaf, and that one's rowid.
    std::size_t tableLeafHint_ = 0;
    std::int64_t tableLeafHintRowid_ = 0;
    /// By page number, the pages of the table whose keys were found in order, and the upper pages
    /// of the index whose entries were.
    std::vector<bool> orderedPages_;
    std::vector<bool> orderedIndexPages_;
    /// The leaf that seekLeaf() read last, and the rowids from `seekLow_` to `seekHigh_` that a
    /// seek from the root leads to it.
    std::int64_t seekLeafNumber_ = 0;
    std::int64_t seekLow_ = 0;
    std::int64_t seekHigh_ = -1;
    /// The upper pages of the table on the way from its root to the leaf in tableLeaf_, each with
    /// the child taken (its count of cells for the rightmost).
    std::vector<std::pair<std::int64_t, std::size_t>> tablePath_;
    /// Whether the read under way seeks many rows in each leaf of the table, which is then looked
    /// over once for a quicker search of each; a seek finds one row in a leaf, or a few.
    bool manyRowsALeaf_ = false;
    /// Where the cursor of the read under way stands: a cell of tableLeaf_, and its rowid.
    std::optional<std::size_t> cursorCell_;
    std::int64_t cursorRowid_ = 0;
    /// The counter of changes and the versions that follow it in the file's header, at open().
    std::array<unsigned char, 16> fileVersion_{};
    /// The key of the seek under way; empty for other reads.
    std::span<const std::int64_t> seekKey_;
    /// Whether a read of seekEach() is under way.
    bool seekingEach_ = false;
    /// By depth, whether the descent under way took the rightmost child of its upper page there.
    std::vector<bool> rightmostChild_;
    /// Where the key before in seekEach() left SQLite's cursor on the index, where that is a cell
    /// of its last leaf, reached down the rightmost child of every upper page: SQLite searches the
    /// next key from there rather than from the root where that key comes after the leaf's first
    /// entry.
    struct LeafStop {
        std::int64_t page = 0;
        std::size_t depth = 0;
        std::size_t cell = 0;
    };
    std::optional<LeafStop> lastLeafStop_;
    /// The leaf that the seek under way must reach down the rightmost children, the one SQLite
    /// searches alone; 0 for none.
    std::int64_t expectedLeaf_ = 0;
};

} // namespace kestrix_internal
