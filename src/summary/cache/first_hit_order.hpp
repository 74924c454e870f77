#pragma once

#include "summary/cache/packed_numbers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace kestrix_internal {

/// Puts the matches of a summary in the order of the first hit that each is in: those of a hit in
/// the order of their slots, and those in no hit last. A slot stands for a query and rank, from 0.
///
/// A large search has tens of millions of slots. Each takes a byte or two here, and the order is
/// given in a few runs, each found by a pass over the slots, rather than all at once.
class FirstHitOrder {
public:
    /// In place of the first hit of a match that is in none.
    static constexpr int kNoHit = std::numeric_limits<int>::max();
    /// The fewest slots in a run: there are about eight runs, unless that makes them smaller.
    static constexpr std::uint32_t kSmallestRun = 1 << 16;

    /// None of the slots is in the order yet. Slots count from 0 and stay below 2^32.
    explicit FirstHitOrder(std::size_t numSlots, std::uint32_t smallestRun = kSmallestRun);

    /// Puts the slot in the order; a slot noted again takes the latest first hit. Inlined, as
    /// it is asked for every match.
    void note(std::size_t slot, int firstHit) {
        codes_.set(slot, codeOf(firstHit));
        if (firstHit != kNoHit) {
            lowestHit_ = std::min(lowestHit_, firstHit);
            highestHit_ = std::max(highestHit_, firstHit);
        }
    }

    /// Hands `visit` the slots noted, in order, a run at a time: each run holds the slots of whole
    /// hits, and is no longer than the smallest run or an eighth of the slots where a hit has no
    /// more. Leaves no slot noted, and the room given back.
    void visitRuns(const std::function<void(std::span<const std::uint32_t>)>& visit);

private:
    // Most first hits take a byte or two: 0 for a slot that is not noted, 1 for a match in no
    // hit, then the first hit, made small either side of 0.
    static constexpr std::uint64_t kNotNoted = 0;
    static constexpr std::uint64_t kNoHitCode = 1;
    static std::uint64_t codeOf(int firstHit) {
        return firstHit == kNoHit ? kNoHitCode : zigzag(firstHit) + 2;
    }
    static int firstHitOf(std::uint64_t code) {
        return code == kNoHitCode ? kNoHit : static_cast<int>(unzigzag(code - 2));
    }

    void numberBuckets();
    std::vector<std::uint32_t> startsOfBuckets() const;
    void placeRun(std::size_t first, std::size_t end, std::uint32_t runStart,
                  std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& run) const;
    std::size_t numBuckets() const;
    std::size_t bucketOf(std::uint64_t code) const;

    /// By slot: 0 where none is noted, else the first hit by codeOf(), and later its bucket + 1.
    NarrowNumbers codes_;
    std::uint32_t smallestRun_;
    int lowestHit_ = std::numeric_limits<int>::max();
    int highestHit_ = std::numeric_limits<int>::min();
};

} // namespace kestrix_internal
