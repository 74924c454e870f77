#pragma once

#include "summary/engine/match_table.hpp"

#include <cstddef>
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
        runs_.resize(storedSize(numQueries_, maxRank_));
        runs_[storedIndex(query, rank, numQueries_)] = {proteins_.size(), proteins.size()};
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
    struct Run {
        std::size_t first = 0;
        std::size_t size = 0;
    };

    int numQueries_;
    int maxRank_;
    std::vector<Run> runs_;
    std::vector<const zentavo::zv_protein*> proteins_;
};

} // namespace kestrix_internal
