#pragma once

#include <cstdint>

namespace kestrix_internal {

/// One number for a (query, rank) pair, for hashing.
inline std::uint64_t packQueryRank(int query, int rank) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(query)) << 32) |
           static_cast<std::uint32_t>(rank);
}

} // namespace kestrix_internal
