#pragma once

// A search whose summary cache has more proteins and matches than a walk reads one at a time.

#include "support/search.hpp"

#include <string>
#include <vector>

namespace kestrix_test {

/// Queries of three matches each: the first in a protein of its own (every seventh also in the
/// shared one), the two others tied, in a protein shared by four queries. More proteins and
/// matches than a walk reads one at a time before it reads whole tables.
inline Search manyProteinsSearch(int queries) {
    Search search;
    for (int q = 1; q <= queries; ++q) {
        const std::string own = "P" + std::to_string(q);
        const std::string shared = "S" + std::to_string(q / 4);
        // Distinct sequences.
        std::string sequence;
        for (int n = q; n > 0; n /= 5)
            sequence += "ACDEF"[n % 5];
        std::vector<Occurrence> first = {{own}};
        if (q % 7 == 0)
            first.push_back({shared});
        search.queries.push_back({.matches = {{sequence + "LK", 62, first},
                                              {sequence + "MK", 45, {{shared}}},
                                              {sequence + "NK", 45, {{own}, {shared}}}}});
    }
    return search;
}

} // namespace kestrix_test
