#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "kestrix/summary/peptide.hpp"
#include "platform/prefetch.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

/// One slot for every query and rank, both counted from 1. An empty slot has not been loaded.
class MatchTable {
public:
    using Slot = std::shared_ptr<zentavo::zv_peptide>;

    MatchTable() = default;
    MatchTable(int numQueries, int maxRank)
        : numQueries_(numQueries), maxRank_(maxRank),
          slots_(static_cast<std::size_t>(numQueries) * static_cast<std::size_t>(maxRank)) {}

    bool contains(int query, int rank) const {
        return query >= 1 && query <= numQueries_ && rank >= 1 && rank <= maxRank_;
    }

    /// The number of slots, and where a slot that exists stands among them: a column of values
    /// for every match may be indexed like the table.
    std::size_t size() const { return slots_.size(); }
    std::size_t indexOf(int query, int rank) const {
        return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
               static_cast<std::size_t>(rank - 1);
    }

    /// The ranks of one query, best first. The query must exist.
    std::span<Slot> ranksOf(int query) {
        const auto width = static_cast<std::size_t>(maxRank_);
        return std::span(slots_).subspan(static_cast<std::size_t>(query - 1) * width, width);
    }

    /// The slot must exist.
    Slot& at(int query, int rank) { return ranksOf(query)[static_cast<std::size_t>(rank - 1)]; }

    /// Null for a slot that is empty or does not exist.
    zentavo::zv_peptide* find(int query, int rank) {
        return contains(query, rank) ? at(query, rank).get() : nullptr;
    }

    /// Says that the matches of `places`, each with a `query` and a `rank`, are about to be read.
    ///
    /// A protein's matches lie all over memory, each at the end of a chain of pointers. Following
    /// many chains in step lets the processor wait for all of them at once.
    template <typename Places>
    void prefetch(const Places& places) {
        const auto forEachMatch = [&](auto fetchNextLink) {
            for (const auto& place : places) {
                if (const zentavo::zv_peptide* match = find(place.query, place.rank))
                    fetchNextLink(*match);
            }
        };
        forEachMatch([](const auto& match) { prefetchMemory(&match, sizeof(match)); });
        forEachMatch([](const auto& match) {
            prefetchMemory(&zv_peptide_implbase::of(match), sizeof(zv_peptide_implbase));
        });
        forEachMatch(
            [](const auto& match) { zv_peptide_implbase::of(match).prefetchReloadable(); });
    }

private:
    int numQueries_ = 0;
    int maxRank_ = 0;
    std::vector<Slot> slots_;
};

/// Where the tables that caches store (source ranks, Percolator scores) keep a query and rank.
inline std::size_t storedIndex(int query, int rank, int numQueries) {
    return static_cast<std::size_t>(rank) * static_cast<std::size_t>(numQueries) +
           static_cast<std::size_t>(query);
}

/// The length of those tables, which have room for an unused query 0 and rank 0.
inline std::size_t storedSize(int numQueries, int maxRank) {
    return (static_cast<std::size_t>(numQueries) + 1) * (static_cast<std::size_t>(maxRank) + 1);
}

} // namespace kestrix_internal
