#pragma once

// The check that SQLite makes of each B-tree page that it reads where it is told to check the
// cells: that each cell lies past the cell pointers and ends within the usable bytes.

#include "sql/page_numbers.hpp"

#include <cstddef>
#include <cstdint>

namespace kestrix_internal::sqlite_pages {

/// How cellsStandInPage() goes over the cells of a leaf: eight at a time where the processor
/// can, or one by one, as it does elsewhere.
enum class CellPass { fastest, oneByOne };

/// Whether the processor runs the check of a leaf eight cells at a time.
bool checksCellsAtOnce();

/// Whether each cell of B-tree page `number` starts after the cell pointers and ends within the
/// usable bytes: SQLite checks so every page of a results database that it reads, and finds the
/// file damaged where one does not. A page of no B-tree kind, or one whose pointers run past its
/// usable bytes, is left to the reader's check of its layout. Where this finds a cell that does
/// not fit, the read is left to SQLite, which tells; so it is for a cell whose payload size takes
/// more than four bytes, which SQLite reads cut to 32 bits.
bool cellsStandInPage(Bytes page, std::int64_t number, std::size_t usable,
                      CellPass pass = CellPass::fastest);

} // namespace kestrix_internal::sqlite_pages
