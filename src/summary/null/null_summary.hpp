#pragma once

#include <memory>

#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {

/// A finished summary without queries or hits, for a file that could not be recognised.
std::shared_ptr<zv_peptidesummarybase> makeNullSummary(const zv_vorlexresfilebase& resfile,
                                                       zv_vorlexresults& results);

} // namespace kestrix_internal
