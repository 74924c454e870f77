#pragma once

#include "kestrix/summary/peptide_summary.hpp"

namespace kestrix_test {

/// Every match of every member of `hit`, by pointer and by copy, as the usual report and the
/// guides read them, and whether each is unique.
void walkMatchesOfHit(const zentavo::zv_peptidesummary& summary, int hit);

} // namespace kestrix_test
