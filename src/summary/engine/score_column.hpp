#pragma once

#include "summary/engine/narrow_column.hpp"
#include "summary/engine/whole_units.hpp"

namespace kestrix_internal {

/// A results file writes its scores with two decimals, and each of those is held in three bytes
/// as a whole number of hundredths. A score that Percolator made, for instance, may not come back
/// so.
using Hundredths = WholeUnits<3, 100>;

/// Ions scores, by query or by match, as a results file or a cache gave them.
using ScoreColumn = NarrowColumn<Hundredths>;

} // namespace kestrix_internal
