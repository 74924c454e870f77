#pragma once

// The passes over a whole table of the cache read its rows straight from the pages of the file,
// where a statement would cost SQLite's machine for every row. Whatever the pages hold that the
// writer does not write makes such a read fail, and its caller reads the rows through SQLite.

#include "sql/indexed_rows.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace kestrix_internal {

class SqlRows;
class zv_sqlpp11_connection;

/// The reader of the pages of the cache's table `table`, where the table's first columns are
/// `columns` in that order, none of them computed, and it has the index of its key; null where
/// it cannot be read so (see IndexedRows::open()). The caller holds the read lock of the file
/// (holdReadLock()) from before this call to the end of the reads.
std::unique_ptr<IndexedRows> openTablePages(zv_sqlpp11_connection& connection,
                                            std::string_view table,
                                            std::span<const std::string_view> columns);

/// As openTablePages(), for seeks by the key (IndexedRows::seek()): where the index of the key
/// also begins with the first `keyColumns` of `columns`, in that order, each ascending in the
/// binary order; null otherwise.
std::unique_ptr<IndexedRows> openKeyPages(zv_sqlpp11_connection& connection, std::string_view table,
                                          std::span<const std::string_view> columns,
                                          std::size_t keyColumns);

/// As openKeyPages(), through the index named `index` rather than that of the key: where it is
/// an index of the table that holds every row of it and begins with the first `keyColumns` of
/// `columns` so; null otherwise.
std::unique_ptr<IndexedRows> openIndexPages(zv_sqlpp11_connection& connection,
                                            std::string_view table,
                                            std::span<const std::string_view> columns,
                                            std::string_view index, std::size_t keyColumns);

/// A statement stopped at its row, which keeps the connection's read lock of the file until it
/// goes. Empty, and nothing held, where the statement fails.
SqlRows holdReadLock(zv_sqlpp11_connection& connection);

/// A stored value as SqlRows::textView() reads it, for those that the writer stores in a column
/// of text: a text, or NULL as the empty text. None for any other.
inline std::optional<std::string_view> storedText(const StoredValue& value) {
    switch (value.kind) {
    case StoredValue::Kind::Text:
        return value.bytes;
    case StoredValue::Kind::Null:
        return std::string_view();
    default:
        return std::nullopt;
    }
}

} // namespace kestrix_internal
