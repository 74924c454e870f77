#pragma once

#include "summary/engine/match_table.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zentavo {
class zv_protein;
}

namespace kestrix_internal {

/// Remembers the proteins that each match was added to, which saves reading its line again.
///
/// A large search adds millions of matches to proteins, and the lists are kept in blocks of a
/// fixed size rather than one array: an array that doubles holds up to twice what it needs, and
/// three times while it moves.
class ProteinsOfMatches {
public:
    using Proteins = std::span<const zentavo::zv_protein* const>;

    ProteinsOfMatches(int numQueries, int maxRank) : numQueries_(numQueries), maxRank_(maxRank) {}

    /// The query and rank must exist.
    void remember(int query, int rank, Proteins proteins) {
        // Past what a block or a run can hold, a match is simply not remembered.
        if (proteins.size() > kBlockSize || blocks_.size() >= kMaxBlocks)
            return;
        if (blocks_.empty() || kBlockSize - used_ < proteins.size()) {
            blocks_.push_back(std::make_unique<const zentavo::zv_protein*[]>(kBlockSize));
            used_ = 0;
        }
        runs_.resize(storedSize(numQueries_, maxRank_));
        runs_[storedIndex(query, rank, numQueries_)] = {
            static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockSize + used_),
            static_cast<std::uint32_t>(proteins.size())};
        std::ranges::copy(proteins, blocks_.back().get() + used_);
        used_ += proteins.size();
    }

    /// Empty if nothing was remembered. The query and rank must exist.
    Proteins of(int query, int rank) const {
        if (runs_.empty())
            return {};
        const Run run = runs_[storedIndex(query, rank, numQueries_)];
        if (run.size == 0)
            return {};
        return Proteins(blocks_[run.first / kBlockSize].get() + run.first % kBlockSize, run.size);
    }

    /// Forgets every match, and gives back the room.
    void clear() {
        std::vector<Run>().swap(runs_);
        decltype(blocks_)().swap(blocks_);
        used_ = 0;
    }

private:
    /// There is one for every query and rank, so it is kept small.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
    static constexpr std::size_t kMaxBlocks = (std::size_t{UINT32_MAX} + 1) / kBlockSize;

    int numQueries_;
    int maxRank_;
    std::vector<Run> runs_;
    std::vector<std::unique_ptr<const zentavo::zv_protein*[]>> blocks_;
    /// In the last block.
    std::size_t used_ = 0;
};

} // namespace kestrix_internal
