#pragma once

#include "support/search.hpp"

// Searches that are small, yet have families, same-set and subset proteins, repeated peptides,
// tied ranks, modifications, and queries that match badly or not at all.

namespace kestrix_test {

Search plainSearch();
/// With the rarer details of matches and proteins, labels, and enough queries for emPAI.
Search annotatedSearch();
Search decoySearch();
Search errorTolerantSearch();
Search librarySearch();
Search crosslinkSearch();
Search percolatorSearch();
Search nucleicAcidSearch();
/// Its accessions are GI numbers, most of which are in kGeneClusters.
Search geneSearch();

/// A UniGene file.
inline constexpr const char* kGeneClusters =
    "ID Hs.1\nSEQUENCE ACC=A.1; NID=g1;\nSEQUENCE ACC=B.1; NID=g2;\nSEQUENCE ACC=C.1; NID=g7;\n//\n"
    "ID Hs.2\nSEQUENCE ACC=D.1; NID=g3;\nSEQUENCE ACC=E.1; NID=g8;\nSEQUENCE ACC=F.1; NID=g9;\n"
    "SEQUENCE ACC=A.1; NID=g1;\n//\n";

} // namespace kestrix_test
