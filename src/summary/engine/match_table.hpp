#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "kestrix/summary/peptide.hpp"
#include "platform/prefetch.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

/// What one place of a MatchTable holds: nothing yet, a match of its own, or a match that someone
/// else owns and that outlives the slot, such as one of a summary's shared placeholders.
///
/// A match of its own lies in the slot itself rather than behind a shared pointer: a summary has
/// millions of them, and each shared one would cost an allocation and a control block.
class MatchSlot {
public:
    MatchSlot() noexcept {}
    /// Owns a match with this implementation, which must not be null.
    explicit MatchSlot(std::unique_ptr<zv_peptide_implbase> implementation)
        : match_(new (&owned_) zentavo::zv_peptide(std::move(implementation))) {}
    /// Refers to `match` without owning it.
    static MatchSlot sharing(zentavo::zv_peptide& match) {
        MatchSlot slot;
        slot.match_ = &match;
        return slot;
    }

    MatchSlot(MatchSlot&& other) noexcept { takeFrom(other); }
    MatchSlot& operator=(MatchSlot&& other) noexcept {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    MatchSlot(const MatchSlot&) = delete;
    MatchSlot& operator=(const MatchSlot&) = delete;
    ~MatchSlot() { reset(); }

    void reset() noexcept {
        if (owns())
            owned_.~zv_peptide();
        match_ = nullptr;
    }

    explicit operator bool() const { return match_ != nullptr; }
    zentavo::zv_peptide* get() const { return match_; }
    zentavo::zv_peptide& operator*() const { return *match_; }
    zentavo::zv_peptide* operator->() const { return match_; }

private:
    bool owns() const { return match_ == &owned_; }
    void takeFrom(MatchSlot& other) noexcept {
        if (other.owns()) {
            match_ = new (&owned_) zentavo::zv_peptide(zv_peptide_implbase::release(other.owned_));
            other.reset();
        } else {
            match_ = std::exchange(other.match_, nullptr);
        }
    }

    union {
        zentavo::zv_peptide owned_;
    };
    /// `&owned_` for a match of its own.
    zentavo::zv_peptide* match_ = nullptr;
};

/// One slot for every query and rank, both counted from 1. An empty slot has not been loaded.
class MatchTable {
public:
    using Slot = MatchSlot;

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
