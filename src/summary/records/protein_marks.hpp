#pragma once

// Some marks on a protein's matches cannot be worked out again from the matches that a cache lists.
// Bold and check box depend on the better hits, and a match may be the best of duplicates that were
// then removed.

#include <string>
#include <string_view>

#include "kestrix/summary/protein.hpp"

namespace kestrix_internal {

/// One hexadecimal digit for each match.
std::string marksToText(const zentavo::zv_protein& protein);

/// Sets those marks on a protein whose matches are sorted. False, changing nothing, unless the text
/// has a digit for each.
bool setMarksFromText(zentavo::zv_protein& protein, std::string_view text);

} // namespace kestrix_internal
