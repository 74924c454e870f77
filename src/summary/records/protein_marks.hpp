#pragma once

// Whether a protein's match is bold or has a check box depends on the better hits, so it cannot be
// worked out again when one hit is read from a cache.

#include <string>
#include <string_view>

#include "kestrix/summary/protein.hpp"

namespace kestrix_internal {

/// One digit for each match.
std::string marksToText(const zentavo::zv_protein& protein);

/// Sets those marks on a protein whose matches are sorted. False, changing nothing, unless the text
/// has a digit for each.
bool setMarksFromText(zentavo::zv_protein& protein, std::string_view text);

} // namespace kestrix_internal
