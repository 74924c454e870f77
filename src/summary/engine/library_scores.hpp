#pragma once

#include "summary/engine/side_loader.hpp"

namespace kestrix_internal {

/// Fits the scale of library scores to that of the search engine, over the queries for which both
/// found the same peptide. Both deviations come out 0, meaning "do not map", when there are too
/// few such queries or the fit makes no sense.
LibraryScoreStats fitLibraryScores(const zv_peptidesummarybase& summary, SideLoader& side);

} // namespace kestrix_internal
