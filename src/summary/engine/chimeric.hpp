#pragma once

// A chimeric spectrum holds fragments of several precursors and is searched as several queries,
// which tend to find the same peptide more than once.

#include <vector>

#include "summary/engine/side_loader.hpp"

namespace kestrix_internal {

/// The groups of two or more queries, from `first` to `last`, that come from one spectrum.
std::vector<std::vector<int>> queriesSharingSpectra(const zv_vorlexresfilebase& resfile, int first,
                                                    int last);

/// Leaves each peptide to the query of the group that matches its mass best, and marks its matches
/// to the other queries in `removed`.
void removeChimericDupes(const zv_peptidesummarybase& summary, const std::vector<int>& queries,
                         SideLoader& side, RemovedSlots& removed);

} // namespace kestrix_internal
