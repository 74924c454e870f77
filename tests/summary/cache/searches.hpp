#pragma once

#include "support/search.hpp"

// Searches that are small, yet have families, same-set and subset proteins, repeated peptides,
// tied ranks, modifications, and queries that match badly or not at all.

namespace kestrix_test {

Search plainSearch();
Search decoySearch();
Search errorTolerantSearch();
Search librarySearch();
Search crosslinkSearch();
Search percolatorSearch();
Search nucleicAcidSearch();

} // namespace kestrix_test
