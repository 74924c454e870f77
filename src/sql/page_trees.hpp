#pragma once

// A look at every page of the B-trees of an open database, which finds a page that is not where
// the tree says, is of the wrong kind or is laid out past its own end, for about what reading the
// file once costs: the upper pages name the leaves, which are then read in file order in large
// runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// The first fault found in the trees of the main database of `connection` whose roots are the
/// pages `roots` (numbered from 1, as `sqlite_master` gives them), such as "page 14 holds 65280
/// cells, more than fit before its content at 4000", or the empty text when none is.
///
/// Every page of the trees is read and checked: the kind of page (a root's kind says whether the
/// tree is a table's or an index's, and the pages below it must be of that kind), its cell count
/// and cell places against its size, the size of each cell and the overflow page it names, the
/// chain of free blocks and the count of free bytes, and that each child is a page of the file
/// that no other part of the trees has claimed. The upper pages are read one by one, tree by
/// tree; the leaves they name are read afterwards in the order of the file, a few MiB at a time.
/// What the records hold is not looked at; SQLite checks that when a statement reads them. The
/// pages are read through the connection's own file, so that no lock of the connection is lost:
/// the caller holds the read lock (a transaction that has read from the database) throughout, so
/// that nobody writes them meanwhile. A page that cannot be read is a fault.
///
/// Nothing when the pages cannot be read from the file itself: the connection has no file, or
/// SQLite reads the database through a write-ahead log beside the file, where a page may be newer
/// than the file's and a page of the file's may be one that no tree holds any more.
std::optional<std::string> damageOfPageTrees(zv_sqlpp11_connection& connection,
                                             std::span<const std::int64_t> roots);

/// Whether SQLite reads the main database of `connection` through a write-ahead log. It does
/// wherever it finds a log beside the file as it begins a read, whatever the file's header says
/// of its journal: a log copied there by hand is read too. For a connection that has begun a read
/// transaction and read from the database; true also when it cannot tell. Nothing is recorded.
bool readsThroughWriteAheadLog(zv_sqlpp11_connection& connection);

/// Writes the main database of `connection` out to the disk through the connection's own file,
/// so that no lock of the process on the file is lost; false where that failed or there is no
/// file.
bool syncDatabaseFile(zv_sqlpp11_connection& connection);

} // namespace kestrix_internal
