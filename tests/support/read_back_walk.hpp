#pragma once

#include "kestrix/summary/peptide_summary.hpp"
#include "support/open_search.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <cstdint>

namespace kestrix_test {

/// The walk over every hit of a summary that writes its caches, the same walk over the summary
/// read back from them, and the reads of the results file that the second made.
struct ReadBackWalk {
    Walked written;
    Walked reread;
    std::int64_t reads = 0;
};

/// For a search opened as `Open` does: OpenSearch for a text results file, OpenDatabase for a
/// results database.
template <typename Open>
ReadBackWalk walkWrittenThenReadBack(Open& open) {
    ReadBackWalk walks{.written = walkEveryHit(open.summary(kCachedReport))};
    open.reopen();
    zentavo::zv_peptidesummary& reread = open.summary(kCachedReport);
    const CountedReads reads(open.path());
    walks.reread = walkEveryHit(reread);
    walks.reads = reads.reads();
    return walks;
}

} // namespace kestrix_test
