#pragma once

#include "support/open_search.hpp"
#include "support/search.hpp"

#include <ostream>

namespace kestrix_test {

/// A search and the options of its summary, under a name, for tests that must hold for each of
/// a list of them.
struct SummaryKind {
    const char* name;
    Search (*search)();
    SummaryOptions options;
};

/// Names the kind in the name and messages of a parameterised test.
inline void PrintTo(const SummaryKind& kind, std::ostream* out) {
    *out << kind.name;
}

} // namespace kestrix_test
