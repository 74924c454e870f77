#pragma once

// When a walk over the hits of a summary read back from its cache reads ahead the matches of the
// hits to come, and how many: the rule that every format's read-ahead follows.

#include <algorithm>
#include <cstddef>

namespace kestrix_internal {

/// Matches read ahead cost less than read one at a time only where they lie close enough together
/// for one read to span several, that is where there are a good share as many as there are
/// queries. A caller who reads only the first few hits reads too few for that: the walk reads
/// ahead once it has reloaded so many matches in turn. The first hits are the largest, and a few
/// of them can hold that many matches, so that a caller who reads the first page or two of a
/// large report would pay for the matches of hits that they never ask for. A format's Pace says
/// which of two ways it spares them that: reading ahead only once the walk has also gone through
/// a share of the hits, or reading no further ahead than as many hits again as the walk has gone
/// through, which costs a walk in turn no more reads than the first.
///
/// How many matches a read ahead takes is the format's to say. matches() offers a first read as
/// many as the walk has reloaded in turn, and a read that follows on from the one before twice
/// as many as that one was offered, up to mostMatches(): a format whose reads cost about what
/// they take reads ahead so. A format whose every read ahead costs a pass over most of its file,
/// however few matches it takes, takes up to mostMatches() from the first read on, as the results
/// database does.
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

    /// How soon a walk reads ahead, and how far.
    struct Pace {
        /// It reads ahead once it has reloaded in turn a match for every so many queries,
        std::size_t queriesForEachMatchBefore = 4;
        /// and, where this is set, gone through a sixteenth of the hits;
        bool afterAShareOfTheHits = true;
        /// where this is set, no further than as many hits again as it has gone through in turn.
        bool noFurtherThanWalked = false;
    };

    explicit HitReadAhead(Most most) : most_(most) {}
    HitReadAhead(Most most, Pace pace) : most_(most), pace_(pace) {}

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
        const int walked = hit - firstWalked_;
        if ((hit >= firstHit_ && hit < endHit_) || !walkingOn ||
            reloaded_ < matchesBefore(queries) ||
            (pace_.afterAShareOfTheHits && walked < numHits / kHitsForEachHitBefore))
            return false;
        hitsAhead_ = pace_.noFurtherThanWalked ? std::max(1, walked) : numHits;
        const std::size_t most = mostMatches(queries);
        matches_ = hit == endHit_ ? std::min(matches_ * 2, most) : std::min(reloaded_, most);
        return true;
    }

    /// Whether a walk that reads nothing ahead as yet, about to reload `hit`, has gone so far
    /// towards its first read ahead that it is taken to reach it: it has reloaded in turn as many
    /// matches as wantsToRead() waits for, and gone through two thirds of the hits that the Pace
    /// has it wait for. What that read ahead reads once to serve every read after it (the places
    /// of the rows in a results database) then serves the hits read before it too. False under
    /// a Pace that waits for no share of the hits: such a walk reads ahead soon enough.
    bool nearsFirstRead(int hit, std::size_t queries, int numHits) const {
        // Two thirds of the wait.
        constexpr int kPartsWaited = 2;
        constexpr int kPartsOfTheWait = 3;
        const int walked = hit - firstWalked_;
        return pace_.afterAShareOfTheHits && reloaded_ >= matchesBefore(queries) &&
               kPartsOfTheWait * walked >= kPartsWaited * (numHits / kHitsForEachHitBefore);
    }

    /// How many matches the read ahead that wantsToRead() asked for is offered, about: offerHits()
    /// offers hits until they hold so many.
    std::size_t matches() const { return matches_; }
    /// The most matches that one read ahead of a file of `queries` queries takes.
    std::size_t mostMatches(std::size_t queries) const {
        return std::max(most_.atLeast, most_.perQuery * queries / most_.queries);
    }

    /// The hits of a read ahead from `first` on, up to the last hit `numHits` and as far as the
    /// Pace lets it: calls `addHit(hit)` for each until `taken()` reaches matches(), and returns
    /// the hit after the last added.
    template <typename AddHit, typename Taken>
    int offerHits(int first, int numHits, AddHit&& addHit, Taken&& taken) const {
        int end = first;
        for (; end <= numHits && end - first < hitsAhead_ && taken() < matches_; ++end)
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
    /// Whether the last read ahead serves `hit`.
    bool serves(int hit) const { return hit >= firstHit_ && hit < endHit_; }

private:
    static constexpr std::size_t kFewestMatchesBefore = 1024;
    static constexpr int kHitsForEachHitBefore = 16;

    std::size_t matchesBefore(std::size_t queries) const {
        return std::max(kFewestMatchesBefore, queries / pace_.queriesForEachMatchBefore);
    }

    Most most_;
    Pace pace_{};
    /// The hits that the last read ahead serves, from `firstHit_` up to but not including
    /// `endHit_`; the hit last reloaded; and the first of the hits walked in turn up to it.
    int firstHit_ = 0;
    int endHit_ = 0;
    int lastHit_ = 0;
    int firstWalked_ = 1;
    /// The matches reloaded since the walk last began, how many the last read ahead took, and
    /// how many hits it could take.
    std::size_t reloaded_ = 0;
    std::size_t matches_ = 0;
    int hitsAhead_ = 0;
};

} // namespace kestrix_internal
