#pragma once

#include "summary/engine/match_table.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zentavo {
class zv_protein;
}

namespace kestrix_internal {

/// Remembers the proteins that each match was added to, which saves reading its line again.
class ProteinsOfMatches {
public:
    using Proteins = std::span<const zentavo::zv_protein* const>;

    ProteinsOfMatches(int numQueries, int maxRank) : numQueries_(numQueries), maxRank_(maxRank) {}

    /// The query and rank must exist.
    void remember(int query, int rank, Proteins proteins) {
        // Past what a run can say, a match is simply not remembered.
        if (proteins_.size() + proteins.size() > kMaxRemembered)
            return;
        runs_.resize(storedSize(numQueries_, maxRank_));
        runs_[storedIndex(query, rank, numQueries_)] = {
            static_cast<std::uint32_t>(proteins_.size()),
            static_cast<std::uint32_t>(proteins.size())};
        proteins_.insert(proteins_.end(), proteins.begin(), proteins.end());
    }

    /// Empty if nothing was remembered. The query and rank must exist.
    Proteins of(int query, int rank) const {
        if (runs_.empty())
            return {};
        const Run run = runs_[storedIndex(query, rank, numQueries_)];
        return Proteins(proteins_).subspan(run.first, run.size);
    }

private:
    /// There is one for every query and rank, so it is kept small.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t kMaxRemembered = UINT32_MAX;

    int numQueries_;
    int maxRank_;
    std::vector<Run> runs_;
    std::vector<const zentavo::zv_protein*> proteins_;
};

} // namespace kestrix_internal
