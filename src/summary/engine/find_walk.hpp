#pragma once

// What the finds of every summary format share: the order in which they visit the hits, and the
// window around a number that a search text stands for.

#include <string_view>
#include <vector>

namespace kestrix_internal {

/// The hits that a find visits, in order. Hit 0 stands for the unassigned matches.
///
/// Upwards from `start` the walk reaches the last hit (`start` itself with FC_RESTRICT_TO_HIT),
/// then, with FC_LOOP_INTO_UNASSIGNED, hit 0 and the hits below `start`. Downwards
/// (FC_REVERSE, which ignores FC_RESTRICT_TO_HIT) it ends at hit 1, or at hit 0 with
/// FC_LOOP_INTO_UNASSIGNED, and never wraps. A walk that starts at hit 0 goes on to hit 1 only
/// with FC_LOOP_FROM_UNASSIGNED. Each hit is visited at most once.
class HitWalk {
public:
    /// A run of hits that are visited one after the other: `first`, then towards `last`.
    struct Run {
        int first;
        int last;
        bool descending() const { return last < first; }
        bool holds(int hit) const {
            return descending() ? last <= hit && hit <= first : first <= hit && hit <= last;
        }
    };

    HitWalk(int start, unsigned int flags, int numberOfHits);

    /// False if the start lies outside the hits that the walk may visit.
    bool visitsAnyHit() const { return start_ >= 0 && start_ <= end_; }
    int first() const { return start_; }
    /// The hit visited after `hit`, or -1 at the end of the walk.
    int after(int hit) const;
    /// The whole walk as runs of consecutive hits, in walk order.
    std::vector<Run> runs() const;

private:
    bool has(unsigned int flag) const { return (flags_ & flag) != 0; }

    const unsigned int flags_;
    const int start_;
    const int numberOfHits_;
    /// The last hit of an upward walk before it turns to the unassigned matches.
    const int end_;
};

/// Half a unit in the last decimal that a number is written with, at most six decimals: 0.5 for
/// "123" and "123.", 0.05 for "123.4".
double roundingTolerance(std::string_view number);

} // namespace kestrix_internal
