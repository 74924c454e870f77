#pragma once

// When a walk over the hits of a summary read back from its cache reads ahead the matches of the
// hits to come, and how many: the rule that every format's read-ahead follows.

#include <algorithm>
#include <cstddef>

namespace kestrix_internal {

/// Matches read ahead cost less than read one at a time only where they lie close enough together
/// for one read to span several, that is where there are a good share as many as there are
/// queries. A caller who reads only the first few hits reads too few for that: the walk reads
/// ahead once it has reloaded so many matches in turn, as many again as it has reloaded, and then
/// each time twice as many as before, up to a most that grows with the queries, so that a walk
/// over all of them takes the file in a few such reads, as many whatever its size. The first hits
/// are the largest, and a few of them can hold that many matches: a walk reads ahead only once it
/// has also gone through a share of the hits, so that a caller who reads the first page or two of
/// a large report does not pay for the matches of hits that they never ask for.
///
/// A format counts each match it reloads, asks wantsToRead() as each hit is about to be
/// reloaded, and reads ahead the matches of the hits that it then offers.
class HitReadAhead {
public:
    /// The most matches that one read ahead takes: `atLeast`, or `perQuery` matches for every
    /// `queries` queries of the file where that is more.
    struct Most {
        std::size_t atLeast;
        std::size_t perQuery = 1;
        std::size_t queries = 1;
    };

    explicit HitReadAhead(Most most) : most_(most) {}

    /// Counts a match reloaded.
    void reloaded() { ++reloaded_; }

    /// Says that `hit` is about to be reloaded. False where the walk went elsewhere than the hit
    /// after the last: what was read ahead may then never be asked for.
    bool walksOn(int hit) {
        const bool walksOn = hit == lastHit_ + 1;
        lastHit_ = hit;
        if (!walksOn) {
            reloaded_ = 0;
            firstWalked_ = hit;
        }
        return walksOn;
    }

    /// After walksOn(), whether the matches of `hit` and of the hits after it are to be read ahead
    /// now, of a summary of `numHits` hits: the walk has gone through enough hits and reloaded
    /// enough matches in turn, and the last read ahead does not serve `hit`. If so, it sets how
    /// many, matches().
    bool wantsToRead(int hit, std::size_t queries, int numHits, bool walkingOn) {
        if ((hit >= firstHit_ && hit < endHit_) || !walkingOn ||
            reloaded_ < matchesBefore(queries) ||
            hit - firstWalked_ < numHits / kHitsForEachHitBefore)
            return false;
        const std::size_t most = mostMatches(queries);
        matches_ = hit == endHit_ ? std::min(matches_ * 2, most) : std::min(reloaded_, most);
        return true;
    }

    /// How many matches the read ahead that wantsToRead() asked for is to take, about.
    std::size_t matches() const { return matches_; }

    /// The hits of a read ahead from `first` on, up to the last hit `numHits`: calls
    /// `addHit(hit)` for each until `taken()` reaches matches(), and returns the hit after the
    /// last added.
    template <typename AddHit, typename Taken>
    int offerHits(int first, int numHits, AddHit&& addHit, Taken&& taken) const {
        int end = first;
        for (; end <= numHits && taken() < matches_; ++end)
            addHit(end);
        return end;
    }

    /// Says that the matches of the hits from `first` up to but not including `end` are read
    /// ahead.
    void serves(int first, int end) {
        firstHit_ = first;
        endHit_ = end;
    }

    /// Says that no hit's matches are held any longer.
    void servesNone() { firstHit_ = endHit_ = 0; }

    /// Says that the walk let go of `hit`, of `numHits` hits. True where the last read ahead
    /// serves the last hit and `hit` is that hit: what was read ahead is then of no more use, and
    /// is let go of, so that it serves no hit any longer and a walk over its hits again reads
    /// them ahead anew. The room of an earlier read ahead is kept for the next, which would
    /// otherwise take it anew in steps.
    bool letsGoOfTheLastHit(int hit, int numHits) {
        if (firstHit_ >= endHit_ || endHit_ <= numHits || hit < numHits)
            return false;
        servesNone();
        return true;
    }

private:
    static constexpr std::size_t kFewestMatchesBefore = 1024;
    static constexpr std::size_t kQueriesForEachMatchBefore = 4;
    static constexpr int kHitsForEachHitBefore = 16;

    static std::size_t matchesBefore(std::size_t queries) {
        return std::max(kFewestMatchesBefore, queries / kQueriesForEachMatchBefore);
    }
    std::size_t mostMatches(std::size_t queries) const {
        return std::max(most_.atLeast, most_.perQuery * queries / most_.queries);
    }

    Most most_;
    /// The hits that the last read ahead serves, from `firstHit_` up to but not including
    /// `endHit_`; the hit last reloaded; and the first of the hits walked in turn up to it.
    int firstHit_ = 0;
    int endHit_ = 0;
    int lastHit_ = 0;
    int firstWalked_ = 1;
    /// The matches reloaded since the walk last began, and how many the last read ahead took.
    std::size_t reloaded_ = 0;
    std::size_t matches_ = 0;
};

} // namespace kestrix_internal
