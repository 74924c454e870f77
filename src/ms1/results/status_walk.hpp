#pragma once

#include "kestrix/quantitation/ms1_records.hpp"

#include <cstddef>
#include <vector>

namespace kestrix_internal {

/// Calls `visit` with the body of each status in turn, while the memory of those a little further
/// on is fetched. The bodies lie scattered over the heap, and a large search has hundreds of
/// thousands: waiting for each in turn costs more than writing it.
template <typename Visit>
void forEachStatusBody(const std::vector<const zentavo::zv_ms1quant_peptide_status*>& statuses,
                       Visit&& visit) {
    constexpr std::size_t kHandlesAhead = 16;
    constexpr std::size_t kBodiesAhead = 8;
    // A body may straddle two cache lines.
    constexpr std::size_t kCacheLine = 64;
    const std::size_t count = statuses.size();
    for (std::size_t n = 0; n < count; ++n) {
        if (n + kHandlesAhead < count)
            __builtin_prefetch(statuses[n + kHandlesAhead]);
        if (n + kBodiesAhead < count) {
            const auto* body =
                reinterpret_cast<const char*>(&statuses[n + kBodiesAhead]->getBody());
            __builtin_prefetch(body);
            __builtin_prefetch(body + kCacheLine);
        }
        visit(statuses[n]->getBody());
    }
}

} // namespace kestrix_internal
