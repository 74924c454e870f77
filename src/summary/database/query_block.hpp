#pragma once

// A block of queries of one file, as its loaders read it: where it lies, the connection it is read
// on, and the slots of the summary's queries that it fills.

#include "sql/shared_connection.hpp"
#include "summary/database/psm_blocks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrix_internal::vxq_cached_data {

/// Where a block of a query lies, in its own file and in the summary's numbering.
struct Block {
    zv_sqlpp11_connection* connection = nullptr;
    /// Holds `connection` when it is one of the readers'.
    std::optional<BlockReaders::Lease> lease;
    int first = 0; ///< In the file.
    int last = 0;  ///< In the file.
    int shift = 0; ///< Added to a query of the file gives the summary's number.
    int numInFile = 0;
    int file = 1;
    /// Above 0 when only the match of this rank of the one query is read.
    int rank = 0;

    /// The rows of the block's matches of kind `wanted` by one of two statements: for the range
    /// of queries, or for the one match.
    SqlRows run(std::string_view ofRange, std::string_view ofMatch, int wanted) const {
        if (rank > 0)
            return connection->run(ofMatch, {first, rank, wanted});
        return connection->run(ofRange, {first, last, wanted});
    }

    /// The rows of the block's matches of rank 1 of kind `wanted`, by a statement of
    /// ofTopOfEachQuery().
    SqlRows runTop(std::string_view ofEachQuery, int wanted) const {
        std::vector<SqlValue> values;
        values.reserve(kBlockSize + 1);
        for (int n = 0; n < kBlockSize; ++n)
            values.emplace_back(first + n);
        values.emplace_back(wanted);
        return connection->runWith(ofEachQuery, values);
    }
};

/// The summary's queries of the block: up to the end of the file.
inline int lastSummaryQuery(const Block& block) {
    return std::min(block.shift + block.numInFile, block.last + block.shift);
}

inline bool isPsmType(std::int64_t type) {
    return type >= 0 && type < kNumPsmTypes;
}

inline bool isPsmPart(std::int64_t part) {
    return part >= 0 && part < kNumPsmParts;
}

/// The slot of a summary query of the block, if it is one of the block's.
template <typename Slot>
Slot* slotInBlock(std::array<Slot, kBlockSize>& slots, const Block& block, std::int64_t fileQuery) {
    if (fileQuery < block.first || fileQuery > block.last)
        return nullptr;
    const int query = static_cast<int>(fileQuery) + block.shift;
    if (query > lastSummaryQuery(block))
        return nullptr;
    Slot& slot = slots[static_cast<std::size_t>(slotOf(query))];
    return slot.query == query ? &slot : nullptr;
}

} // namespace kestrix_internal::vxq_cached_data
