#pragma once

// A look at the upper pages of the B-trees of an open database, which finds a page that is not
// where the tree says, is of the wrong kind or is laid out past its own end, for a small part of
// what reading every page costs: a tree's interior pages are about one in a few hundred.

#include <cstdint>
#include <span>
#include <string>

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// The first fault found in the trees of the main database of `connection` whose roots are the
/// pages `roots` (numbered from 1, as `sqlite_master` gives them), such as "page 14 holds 65280
/// cells, more than fit before its content at 4000", or the empty text when none is.
///
/// Every interior page is read and checked, and so is each root and the first leaf of each tree:
/// the kind of page (a root's kind says whether the tree is a table's or an index's, and the
/// pages below it must be of that kind), its cell count and cell places against its size, and
/// that each child is a page of the file that no other part of the trees has claimed. Other leaves
/// are not read; SQLite checks each of them when a statement reads it. The pages are read through
/// the connection's own file, so that no lock of the connection is lost: the caller holds the read
/// lock (a transaction that has read from the database) throughout, so that nobody writes them
/// meanwhile. A page that cannot be read is a fault.
std::string damageOfPageTrees(zv_sqlpp11_connection& connection,
                              std::span<const std::int64_t> roots);

} // namespace kestrix_internal
