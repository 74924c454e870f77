#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

#include "kestrix/summary/peptide.hpp"
#include "platform/large_tables.hpp"
#include "platform/prefetch.hpp"
#include "summary/engine/low_bytes.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

/// Where the lines of one match stand in its results file: from the start of the first to the end
/// of the last one's value. Reading them there is much cheaper than reading all of the query's
/// lines, above all where each read is a call to the system.
struct MatchLineExtent {
    std::int64_t first = -1;
    std::int64_t end = -1;

    bool empty() const { return first < 0; }
};

/// What one place of a MatchTable holds: nothing yet, a match of its own, or a match that someone
/// else owns and that outlives the slot, such as one of a summary's shared placeholders.
///
/// A match of its own lies in the slot itself rather than behind a shared pointer: a summary has
/// millions of them, and each shared one would cost an allocation and a control block. For the
/// same reason the slot is one word: a match of its own is nothing but the pointer to its
/// implementation, which is aligned and never null, so a pointer to someone else's match is told
/// apart by its lowest bit.
class MatchSlot {
public:
    MatchSlot() noexcept : shared_(0) {}
    /// Owns a match with this implementation, which must not be null.
    explicit MatchSlot(std::unique_ptr<zv_peptide_implbase> implementation) {
        new (&owned_) zentavo::zv_peptide(std::move(implementation));
    }
    /// Refers to `match` without owning it.
    static MatchSlot sharing(zentavo::zv_peptide& match) {
        MatchSlot slot;
        slot.shared_ = reinterpret_cast<std::uintptr_t>(&match) | kSharedTag;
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
        shared_ = 0;
    }

    /// Starts fetching the slot's own match into the processor's cache. Not one that someone else
    /// owns: at a summary's end that may be gone before the slot.
    void prefetchOwned() const {
        if (owns())
            prefetchMemory(&zv_peptide_implbase::of(owned_), sizeof(zv_peptide_implbase));
    }

    explicit operator bool() const { return word() != 0; }
    zentavo::zv_peptide* get() const {
        const std::uintptr_t bits = word();
        if ((bits & kSharedTag) != 0)
            return reinterpret_cast<zentavo::zv_peptide*>(bits & ~kSharedTag);
        // The slot's own match is the caller's to change, as one behind a pointer would be.
        return bits != 0 ? const_cast<zentavo::zv_peptide*>(&owned_) : nullptr;
    }
    zentavo::zv_peptide& operator*() const { return *get(); }
    zentavo::zv_peptide* operator->() const { return get(); }

private:
    static constexpr std::uintptr_t kSharedTag = 1;
    static_assert(sizeof(zentavo::zv_peptide) == sizeof(std::uintptr_t),
                  "a match must be only the pointer to its implementation");
    static_assert(alignof(zv_peptide_implbase) > kSharedTag &&
                  alignof(zentavo::zv_peptide) > kSharedTag);

    /// The slot's one word, whichever member it holds: the implementation's pointer of a match of
    /// its own, or a tagged pointer to another's match, or 0.
    std::uintptr_t word() const {
        std::uintptr_t bits = 0;
        std::memcpy(&bits, static_cast<const void*>(this), sizeof bits);
        return bits;
    }
    bool owns() const {
        const std::uintptr_t bits = word();
        return bits != 0 && (bits & kSharedTag) == 0;
    }
    void takeFrom(MatchSlot& other) noexcept {
        if (other.owns()) {
            new (&owned_) zentavo::zv_peptide(zv_peptide_implbase::release(other.owned_));
            other.owned_.~zv_peptide();
            other.shared_ = 0;
        } else {
            shared_ = std::exchange(other.shared_, 0);
        }
    }

    union {
        zentavo::zv_peptide owned_;
        std::uintptr_t shared_;
    };
};

/// One slot for every query and rank, both counted from 1. An empty slot has not been loaded.
///
/// Beside the slots the table keeps a column for every match: where its lines stand in the file,
/// and which lines those are (the results file's section and rank), so that a match that has let
/// go of its details can read them again without reading the rest of its query. The lines of a
/// query's matches lie close together, so each is kept in five bytes, counted from where the
/// first one set for its query starts; the first place that does not fit turns the column into
/// one of whole places.
///
/// A summary that is built loads every query, and keeps its slots in one array. One that is read
/// from its cache loads only the queries that a caller asks for, a few of a large search: its
/// table keeps the slots of only the queries that have been asked for, and beside them four bytes a
/// query of the search.
class MatchTable {
public:
    using Slot = MatchSlot;

    enum class Layout { EveryQuery, QueriesAskedFor };

    MatchTable() = default;
    MatchTable(int numQueries, int maxRank, Layout layout = Layout::EveryQuery)
        : numQueries_(numQueries), maxRank_(maxRank), layout_(layout),
          slots_(layout == Layout::EveryQuery
                     ? static_cast<std::size_t>(numQueries) * static_cast<std::size_t>(maxRank)
                     : 0) {}
    MatchTable(MatchTable&&) = default;
    MatchTable& operator=(MatchTable&&) = default;
    ~MatchTable() { releaseMatches(); }

    /// Where the lines of a match stand in the file, and which lines those are: rank `srcRank` of
    /// a section of `type`. Packed in one word; 0 for none, also where the numbers do not fit.
    class LinePlace {
    public:
        LinePlace() = default;
        LinePlace(int type, int srcRank, const MatchLineExtent& extent) {
            const std::int64_t span = extent.end - extent.first;
            if (extent.empty() || extent.first >= kMaxOffset || span <= 0 || span > kMaxSpan ||
                type < 0 || type > kMaxType || srcRank < 0 || srcRank > kMaxSourceRank)
                return;
            bits_ = static_cast<std::uint64_t>(extent.first + 1) << kOffsetShift |
                    static_cast<std::uint64_t>(span) << kSpanShift |
                    static_cast<std::uint64_t>(type) << kTypeShift |
                    static_cast<std::uint64_t>(srcRank);
        }

        bool isSet() const { return bits_ != 0; }
        /// Where the lines start, whatever they were set for; -1 if they were not.
        std::int64_t first() const { return static_cast<std::int64_t>(bits_ >> kOffsetShift) - 1; }

        /// The extent, if it was set for the same lines; else an empty one.
        MatchLineExtent extentFor(int type, int srcRank) const {
            if (bits_ == 0 || field(kTypeShift, kMaxType) != type ||
                field(0, kMaxSourceRank) != srcRank)
                return {};
            const auto first = static_cast<std::int64_t>(bits_ >> kOffsetShift) - 1;
            return {first, first + field(kSpanShift, kMaxSpan)};
        }

    private:
        friend class MatchTable;

        static constexpr int kTypeShift = 5;
        static constexpr int kSpanShift = 8;
        static constexpr int kOffsetShift = 24;
        static constexpr int kMaxSourceRank = (1 << kTypeShift) - 1;
        static constexpr int kMaxType = (1 << (kSpanShift - kTypeShift)) - 1;
        static constexpr std::int64_t kMaxSpan = (1 << (kOffsetShift - kSpanShift)) - 1;
        static constexpr std::int64_t kMaxOffset = (std::int64_t{1} << (64 - kOffsetShift)) - 1;

        int field(int shift, std::int64_t max) const {
            return static_cast<int>(bits_ >> shift & static_cast<std::uint64_t>(max));
        }

        std::uint64_t bits_ = 0;
    };

    /// The slot must exist.
    void setLines(int query, int rank, LinePlace place) {
        if (layout_ == Layout::QueriesAskedFor) {
            askedLines(askFor(query))[rank - 1] = place;
            return;
        }
        const std::size_t slot = indexOf(query, rank);
        if (!lines_.empty()) {
            lines_[slot] = place;
            return;
        }
        if (nearLines_.empty()) {
            nearLines_.assign(slots_.size() * kNearBytes, 0);
            lineBases_.assign(static_cast<std::size_t>(numQueries_), kNoBase);
        }
        if (const std::optional<std::uint64_t> near = nearOf(query, place)) {
            storeNear(slot, *near);
            return;
        }
        widenLines();
        lines_[slot] = place;
    }
    /// None for a slot that does not exist.
    LinePlace linesOf(int query, int rank) const {
        if (!contains(query, rank))
            return {};
        if (layout_ == Layout::QueriesAskedFor) {
            const std::size_t asked = askedPlaceOf(query);
            return asked != kNotAsked ? askedLines(asked)[rank - 1] : LinePlace();
        }
        const std::size_t slot = indexOf(query, rank);
        if (!lines_.empty())
            return lines_[slot];
        return !nearLines_.empty() ? placeOf(query, loadNear(slot)) : LinePlace();
    }

    /// Whether the lines of any match of `query` are placed.
    bool placesLinesOf(int query) const {
        for (int rank = 1; rank <= maxRank_; ++rank) {
            if (linesOf(query, rank).isSet())
                return true;
        }
        return false;
    }

    bool contains(int query, int rank) const {
        return query >= 1 && query <= numQueries_ && rank >= 1 && rank <= maxRank_;
    }

    /// The number of slots, and where a slot that exists stands among them: a column of values
    /// for every match may be indexed like the table.
    std::size_t size() const {
        return static_cast<std::size_t>(numQueries_) * static_cast<std::size_t>(maxRank_);
    }
    int maxRank() const { return maxRank_; }
    std::size_t indexOf(int query, int rank) const {
        return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
               static_cast<std::size_t>(rank - 1);
    }

    /// The ranks of one query, best first. The query must exist.
    std::span<Slot> ranksOf(int query) {
        const auto width = static_cast<std::size_t>(maxRank_);
        if (layout_ == Layout::QueriesAskedFor)
            return {askedSlots(askFor(query)), width};
        return std::span(slots_).subspan(static_cast<std::size_t>(query - 1) * width, width);
    }

    /// The slot must exist.
    Slot& at(int query, int rank) { return ranksOf(query)[static_cast<std::size_t>(rank - 1)]; }

    /// Null for a slot that is empty or does not exist.
    zentavo::zv_peptide* find(int query, int rank) {
        if (!contains(query, rank))
            return nullptr;
        if (layout_ == Layout::QueriesAskedFor) {
            const std::size_t asked = askedPlaceOf(query);
            return asked != kNotAsked ? askedSlots(asked)[rank - 1].get() : nullptr;
        }
        return at(query, rank).get();
    }

    /// Says that the matches of `places`, each with a `query` and a `rank`, are about to be read.
    ///
    /// A protein's matches lie all over memory, each at the end of a chain of pointers that starts
    /// at its slot. Following many chains in step lets the processor wait for all of them at once.
    ///
    /// A long list goes a group at a time, the slots of each group asked for while the matches of
    /// the group before are followed: a slot is then at hand when its match is looked for, and the
    /// processor is not asked for more at once than it can wait for.
    template <typename Places>
    void prefetch(const Places& places) {
        const auto end = std::ranges::end(places);
        const auto groupFrom = [&](auto first) {
            return std::ranges::subrange(first, std::ranges::next(first, kPrefetchGroup, end));
        };
        auto group = groupFrom(std::ranges::begin(places));
        prefetchSlots(group);
        while (!group.empty()) {
            const auto following = groupFrom(group.end());
            prefetchSlots(following);
            prefetchMatchesIn(group);
            group = following;
        }
    }

    /// The first link of prefetch(): the slots of `places`, and the lines of their matches. A
    /// caller that walks a long list in batches asks for the next batch's slots while it reads
    /// this one, so that prefetch() then finds them at hand rather than waiting for them.
    template <typename Places>
    void prefetchSlots(const Places& places) const {
        for (const auto& place : places)
            prefetchQueryPlace(place.query);
        // A match not loaded yet is read again from where its lines stand.
        for (const auto& place : places)
            prefetchPlace(place.query, place.rank);
    }

    /// Says that the slot and the lines of the match at `query` and `rank` are about to be looked
    /// at. A table of the queries asked for finds them through where its query stands among
    /// those, which prefetchQueryPlace() fetches: a caller walking many places asks for that a
    /// few places before this.
    void prefetchPlace(int query, int rank) const {
        if (!contains(query, rank))
            return;
        if (layout_ == Layout::EveryQuery) {
            if (!slots_.empty())
                prefetchMemory(&slots_[indexOf(query, rank)], sizeof(Slot));
            prefetchLinesOf(query, rank);
            return;
        }
        if (const std::size_t asked = askedPlaceOf(query); asked != kNotAsked) {
            prefetchMemory(askedSlots(asked) + (rank - 1), sizeof(Slot));
            prefetchMemory(askedLines(asked) + (rank - 1), sizeof(LinePlace));
        }
    }
    void prefetchQueryPlace(int query) const {
        if (layout_ == Layout::QueriesAskedFor && query >= 1 &&
            static_cast<std::size_t>(query) < askedPlaces_.size())
            prefetchMemory(&askedPlaces_[static_cast<std::size_t>(query)], sizeof(std::uint32_t));
    }

private:
    /// How many places prefetch() takes at a time.
    static constexpr std::ptrdiff_t kPrefetchGroup = 32;

    /// The links of prefetch() after the slots, which must be on their way.
    template <typename Places>
    void prefetchMatchesIn(const Places& places) {
        const auto forEachMatch = [&](auto fetchNextLink) {
            for (const auto& place : places) {
                if (const zentavo::zv_peptide* match = find(place.query, place.rank))
                    fetchNextLink(*match);
            }
        };
        forEachMatch([](const auto& match) {
            prefetchMemory(&zv_peptide_implbase::of(match), sizeof(zv_peptide_implbase));
        });
        forEachMatch(
            [](const auto& match) { zv_peptide_implbase::of(match).prefetchReloadable(); });
    }

    // A place near its query's first: the low byte of its LinePlace (its section and rank), its
    // span, and how far it starts from the query's first, shifted to be positive. 0 for none,
    // since a place that is set spans at least a byte.
    static constexpr std::size_t kNearBytes = 5;
    static constexpr int kNearSpanBits = 14;
    static constexpr int kNearDistanceBits = 8 * kNearBytes - LinePlace::kSpanShift - kNearSpanBits;
    static constexpr std::int64_t kNearDistanceBias = std::int64_t{1} << (kNearDistanceBits - 1);
    static constexpr std::uint64_t kLowByte = (1U << LinePlace::kSpanShift) - 1;
    static constexpr std::int64_t kNoBase = -1;
    static constexpr std::size_t kNotAsked = static_cast<std::size_t>(-1);
    static constexpr std::size_t kAskedQueriesPerChunk = 256;

    /// Where the ranks of `query`, which exists, stand among those of the queries asked for;
    /// kNotAsked where it was not.
    std::size_t askedPlaceOf(int query) const {
        const auto at = static_cast<std::size_t>(query);
        return at < askedPlaces_.size() && askedPlaces_[at] != 0 ? askedPlaces_[at] - 1 : kNotAsked;
    }
    /// The same, making room for its ranks if it was not asked for before.
    std::size_t askFor(int query) {
        if (const std::size_t asked = askedPlaceOf(query); asked != kNotAsked)
            return asked;
        if (askedPlaces_.empty())
            askedPlaces_.resize(static_cast<std::size_t>(numQueries_) + 1);
        const std::size_t asked = numAsked_++;
        if (asked % kAskedQueriesPerChunk == 0) {
            const std::size_t width = kAskedQueriesPerChunk * static_cast<std::size_t>(maxRank_);
            askedSlotChunks_.push_back(std::make_unique<Slot[]>(width));
            askedLineChunks_.push_back(std::make_unique<LinePlace[]>(width));
        }
        askedPlaces_[static_cast<std::size_t>(query)] = static_cast<std::uint32_t>(asked + 1);
        return asked;
    }
    /// The ranks of the queries asked for, by rank from 0.
    Slot* askedSlots(std::size_t asked) const {
        return askedSlotChunks_[asked / kAskedQueriesPerChunk].get() + askedOffsetOf(asked);
    }
    LinePlace* askedLines(std::size_t asked) const {
        return askedLineChunks_[asked / kAskedQueriesPerChunk].get() + askedOffsetOf(asked);
    }
    std::size_t askedOffsetOf(std::size_t asked) const {
        return asked % kAskedQueriesPerChunk * static_cast<std::size_t>(maxRank_);
    }

    /// Lets every match of the table go, as a summary's end does with millions of them.
    void releaseMatches() noexcept {
        releaseMatchesOf(slots_);
        for (std::size_t chunk = 0; chunk < askedSlotChunks_.size(); ++chunk) {
            const std::size_t width = kAskedQueriesPerChunk * static_cast<std::size_t>(maxRank_);
            const std::size_t asked =
                std::min(kAskedQueriesPerChunk, numAsked_ - chunk * kAskedQueriesPerChunk);
            releaseMatchesOf(std::span(askedSlotChunks_[chunk].get(), width)
                                 .first(asked * static_cast<std::size_t>(maxRank_)));
        }
    }
    /// The matches lie all over memory, and freeing one reads it first: each is fetched some
    /// slots before its turn, so that the processor waits for many of them at once.
    static void releaseMatchesOf(std::span<Slot> slots) noexcept {
        constexpr std::size_t kFetchedAhead = 16;
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            if (slot + kFetchedAhead < slots.size())
                slots[slot + kFetchedAhead].prefetchOwned();
            slots[slot].reset();
        }
    }

    void prefetchLinesOf(int query, int rank) const {
        if (layout_ == Layout::QueriesAskedFor || !contains(query, rank))
            return;
        const std::size_t slot = indexOf(query, rank);
        if (!lines_.empty()) {
            prefetchMemory(&lines_[slot], sizeof(LinePlace));
        } else if (!nearLines_.empty()) {
            prefetchMemory(&nearLines_[slot * kNearBytes], kNearBytes);
            prefetchMemory(&lineBases_[static_cast<std::size_t>(query - 1)], sizeof(std::int64_t));
        }
    }
    /// `place` as kept near its query's first place, which it becomes if the query has none yet;
    /// none if it lies too far or spans too much.
    std::optional<std::uint64_t> nearOf(int query, const LinePlace& place) {
        if (place.bits_ == 0)
            return 0;
        const auto first = static_cast<std::int64_t>(place.bits_ >> LinePlace::kOffsetShift) - 1;
        const std::uint64_t span =
            place.bits_ >> LinePlace::kSpanShift & static_cast<std::uint64_t>(LinePlace::kMaxSpan);
        std::int64_t& base = lineBases_[static_cast<std::size_t>(query - 1)];
        if (base == kNoBase)
            base = first;
        const std::int64_t distance = first - base;
        if (span >= std::uint64_t{1} << kNearSpanBits || distance < -kNearDistanceBias ||
            distance >= kNearDistanceBias)
            return std::nullopt;
        return (place.bits_ & kLowByte) | span << LinePlace::kSpanShift |
               static_cast<std::uint64_t>(distance + kNearDistanceBias)
                   << (LinePlace::kSpanShift + kNearSpanBits);
    }
    LinePlace placeOf(int query, std::uint64_t near) const {
        LinePlace place;
        if (near == 0)
            return place;
        const std::int64_t distance =
            static_cast<std::int64_t>(near >> (LinePlace::kSpanShift + kNearSpanBits)) -
            kNearDistanceBias;
        const std::uint64_t span =
            near >> LinePlace::kSpanShift & ((std::uint64_t{1} << kNearSpanBits) - 1);
        const std::int64_t first = lineBases_[static_cast<std::size_t>(query - 1)] + distance;
        place.bits_ = static_cast<std::uint64_t>(first + 1) << LinePlace::kOffsetShift |
                      span << LinePlace::kSpanShift | (near & kLowByte);
        return place;
    }
    void storeNear(std::size_t slot, std::uint64_t near) {
        storeFiveBytes(&nearLines_[slot * kNearBytes], near);
    }
    std::uint64_t loadNear(std::size_t slot) const {
        return loadFiveBytes(&nearLines_[slot * kNearBytes]);
    }
    void widenLines() {
        std::vector<LinePlace> lines(slots_.size());
        for (std::size_t slot = 0; slot < lines.size(); ++slot)
            lines[slot] = placeOf(static_cast<int>(slot / static_cast<std::size_t>(maxRank_)) + 1,
                                  loadNear(slot));
        nearLines_ = {};
        lineBases_ = {};
        lines_ = std::move(lines);
    }

    int numQueries_ = 0;
    int maxRank_ = 0;
    Layout layout_ = Layout::EveryQuery;
    LargeTable<Slot> slots_;
    /// By slot, kNearBytes each; empty until an extent is first set.
    std::vector<std::uint8_t> nearLines_;
    /// By query from 0: where the first place set for it starts, or kNoBase.
    std::vector<std::int64_t> lineBases_;
    /// By slot, in place of those once a place lies too far from its query's first.
    std::vector<LinePlace> lines_;
    /// The same for a table of the queries asked for. By query: 0 for one not asked for, else
    /// where it stands among those asked for, counted from 1; made when the first is asked for.
    /// A walk over many hits asks for most queries, and a table of four bytes a query finds each
    /// with one read where a hash table of queries took three reads that missed the processor's
    /// caches once it outgrew them.
    std::vector<std::uint32_t> askedPlaces_;
    /// The slots and places of the queries asked for, in the order asked, in chunks of
    /// kAskedQueriesPerChunk queries that never move: the matches of one hit lie close together.
    std::vector<std::unique_ptr<Slot[]>> askedSlotChunks_;
    std::vector<std::unique_ptr<LinePlace[]>> askedLineChunks_;
    std::size_t numAsked_ = 0;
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
