#pragma once

#include "summary/engine/narrow_column.hpp"
#include "summary/engine/whole_units.hpp"

namespace kestrix_internal {

/// A results file writes its masses with six decimals, and each of those is held in five bytes
/// as a whole number of micro-daltons. A mass from a results database, for instance, may not come
/// back so.
using MicroDaltons = WholeUnits<5, 1'000'000>;

/// The calculated mass of every match of a summary, in daltons, as loading read it.
///
/// Writing a cache and quantifying precursors want the mass of a great many matches, and a match
/// that has let go of its details would read and parse its lines again for that one number. Where
/// the column is empty (a summary read from its cache, which loads only the matches asked for) no
/// mass is known at all.
using MassColumn = NarrowColumn<MicroDaltons>;

} // namespace kestrix_internal
