#include "summary/sql_cache/table_pages.hpp"

#include "platform/text.hpp"
#include "sql/shared_connection.hpp"

#include <string>

namespace kestrix_internal {

namespace {

/// The name of the index that keeps the primary key of `table` whole, or nothing if it has none.
std::string primaryKeyIndexOf(zv_sqlpp11_connection& connection, const std::string& table) {
    if (auto rows = connection.run(
            "SELECT name FROM pragma_index_list(?,'main') WHERE origin='pk' AND partial=0",
            {table}))
        return rows.text(0);
    return {};
}

/// Whether the index's first `keyColumns` columns are the table's first ones, in that order, each
/// ascending in the binary order.
bool beginsWithColumns(zv_sqlpp11_connection& connection, const std::string& index,
                       std::size_t keyColumns) {
    std::size_t column = 0;
    for (auto rows = connection.run("SELECT cid,\"desc\",coll,\"key\" FROM "
                                    "pragma_index_xinfo(?,'main') ORDER BY seqno",
                                    {index});
         rows && column < keyColumns; rows.next(), ++column) {
        if (rows.integer(0) != static_cast<std::int64_t>(column) || rows.integer(1) != 0 ||
            !equalsIgnoringCase(rows.textView(2), "BINARY") || rows.integer(3) != 1)
            return false;
    }
    return column == keyColumns && connection.ok();
}

/// The reader of the table's pages through the index `index`, as openTablePages() checks them.
std::unique_ptr<IndexedRows> openPagesThrough(zv_sqlpp11_connection& connection,
                                              const std::string& table,
                                              std::span<const std::string_view> columns,
                                              const std::string& index) {
    // Another build may have laid the table out otherwise: its columns are read by place.
    std::size_t column = 0;
    for (auto rows = connection.run(
             "SELECT name,hidden FROM pragma_table_xinfo(?,'main') ORDER BY cid", {table});
         rows && column < columns.size(); rows.next(), ++column) {
        if (!equalsIgnoringCase(rows.textView(0), columns[column]) || rows.integer(1) != 0)
            return nullptr;
    }
    if (column != columns.size())
        return nullptr;
    const std::int64_t tableRoot = connection.selectInteger(
        "SELECT rootpage FROM main.sqlite_master WHERE type='table' AND name=?", {table}, 0);
    const std::int64_t indexRoot = connection.selectInteger(
        "SELECT rootpage FROM main.sqlite_master WHERE type='index' AND name=?", {index}, 0);
    if (!connection.ok())
        return nullptr;
    return IndexedRows::open(connection, tableRoot, indexRoot);
}

} // namespace

std::unique_ptr<IndexedRows> openIndexPages(zv_sqlpp11_connection& connection,
                                            std::string_view table,
                                            std::span<const std::string_view> columns,
                                            std::string_view index, std::size_t keyColumns) {
    if (keyColumns > columns.size())
        return nullptr;
    const std::string name(table);
    const std::string indexName(index);
    // An index of the table's that holds every row of it.
    if (connection.selectInteger(
            "SELECT count(1) FROM pragma_index_list(?,'main') WHERE name=? AND partial=0",
            {name, indexName}, 0) != 1 ||
        !beginsWithColumns(connection, indexName, keyColumns))
        return nullptr;
    return openPagesThrough(connection, name, columns, indexName);
}

std::unique_ptr<IndexedRows> openTablePages(zv_sqlpp11_connection& connection,
                                            std::string_view table,
                                            std::span<const std::string_view> columns) {
    const std::string name(table);
    const std::string index = primaryKeyIndexOf(connection, name);
    if (index.empty())
        return nullptr;
    return openPagesThrough(connection, name, columns, index);
}

std::unique_ptr<IndexedRows> openKeyPages(zv_sqlpp11_connection& connection, std::string_view table,
                                          std::span<const std::string_view> columns,
                                          std::size_t keyColumns) {
    if (keyColumns > columns.size())
        return nullptr;
    const std::string name(table);
    const std::string index = primaryKeyIndexOf(connection, name);
    if (index.empty() || !beginsWithColumns(connection, index, keyColumns))
        return nullptr;
    return openPagesThrough(connection, name, columns, index);
}

SqlRows holdReadLock(zv_sqlpp11_connection& connection) {
    // An aggregate gives its one row after it has read: the read transaction that it began lasts
    // until the statement is reset. It reads one row of the schema at most, which takes the lock
    // as well as all of them would.
    return connection.run("SELECT count(1) FROM (SELECT 1 FROM main.sqlite_master LIMIT 1)");
}

} // namespace kestrix_internal
