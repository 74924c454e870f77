/*
 * Works out the order in which a find visits hits, and the tolerance that a written number
 * implies. after() holds all the rules of the walk and derives each step from the current hit and
 * the fixed start alone; runs() calls it repeatedly and packs the visited hits into ranges.
 */
#include "summary/engine/find_walk.hpp"

#include "summary/engine/vocabulary.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrix_internal {

namespace {

constexpr int kEndOfWalk = -1;
constexpr int kUnassigned = 0;
constexpr std::size_t kMaxDecimals = 6;

} // namespace

// end_ is computed through has(), which reads flags_, so flags_ must stay declared before end_.
HitWalk::HitWalk(int start, unsigned int flags, int numberOfHits)
    : flags_(flags), start_(start), numberOfHits_(numberOfHits),
      end_(has(zv_vorlexresults::FC_RESTRICT_TO_HIT) ? start : numberOfHits) {}

int HitWalk::after(int hit) const {
    if (hit == kUnassigned && start_ == kUnassigned &&
        !has(zv_vorlexresults::FC_LOOP_FROM_UNASSIGNED))
        return kEndOfWalk;
    int next = kEndOfWalk;
    if (has(zv_vorlexresults::FC_REVERSE))
        // With FC_RESTRICT_TO_HIT the start may lie far beyond the last hit. The gap is not walked.
        next = std::min(hit - 1, numberOfHits_);
    else if (hit == end_)
        next = kUnassigned;
    else
        next = hit < numberOfHits_ ? hit + 1 : end_;
    // Meeting the start again ends a wrapped walk. From 5 of 7 hits with FC_LOOP_INTO_UNASSIGNED
    // it goes 5, 6, 7, 0, 1, 2, 3, 4 and stops as 5 comes up.
    if (next < 0 || next == start_ ||
        (next == kUnassigned && !has(zv_vorlexresults::FC_LOOP_INTO_UNASSIGNED)))
        return kEndOfWalk;
    return next;
}

std::vector<HitWalk::Run> HitWalk::runs() const {
    std::vector<Run> runs;
    if (!visitsAnyHit())
        return runs;
    Run run{start_, start_};
    for (int hit = after(start_); hit != kEndOfWalk; hit = after(hit)) {
        // A run of one hit has no direction yet, so its neighbour on either side may extend it.
        // The walk 5, 6, 7, 0 to 4 gives the runs 5 to 7 and 0 to 4.
        const int step = run.first == run.last ? 0 : (run.last > run.first ? 1 : -1);
        const int stepHere = hit - run.last;
        if ((stepHere == 1 || stepHere == -1) && (step == 0 || step == stepHere)) {
            run.last = hit;
            continue;
        }
        runs.push_back(run);
        run = Run{hit, hit};
    }
    runs.push_back(run);
    return runs;
}

double roundingTolerance(std::string_view number) {
    const std::size_t point = number.rfind('.');
    const std::size_t decimals =
        point == std::string_view::npos ? 0 : std::min(number.size() - point - 1, kMaxDecimals);
    return 0.5 / std::pow(10.0, static_cast<double>(decimals));
}

} // namespace kestrix_internal
