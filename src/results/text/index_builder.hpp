#pragma once

#include "results/text/offset_index.hpp"
#include "results/text/source_file.hpp"

namespace kestrix_internal {

/// Writes the index of `source` in one pass, reporting progress and errors to `owner`.
///
/// False if the file is unreadable or no results file. Otherwise the index is open for reading,
/// unless it could not be written, or the file is cut short or has its queries out of order; then
/// none is left behind and the file is to be read into memory.
bool createCDBFile(const SourceFile& source, zv_cdb& index, const TextFile& owner);

} // namespace kestrix_internal
