#pragma once

#include "summary/engine/vocabulary.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

class zv_peptidesummary_dat;

using enum zv_vorlexresults::FIND_COMPARE_FLAGS;
using enum zv_vorlexresults::FIND_FLAGS;

/// Compares a text with the one that is searched for, as the FIND_COMPARE_FLAGS say.
bool isStringMatch(std::string_view wanted, std::string_view text, unsigned int flags);

/// `FC_COMPLETESTR` asks for equality, and `FC_STARTSTR` for a value that rounds to `wanted`.
bool isNumberMatch(double wanted, double tolerance, double value, unsigned int flags);

/// What a search for peptides asks of a match.
class PeptideCriterion {
public:
    PeptideCriterion(const zv_peptidesummary_dat& summary, std::string text, FIND_FLAGS item,
                     unsigned int flags);

    /// False if the text and the flags make no sense for the item.
    bool isUsable() const;

    /// To be called before the matches of a hit are tested; 0 is the unassigned list.
    void enterHit(int hit);

    bool accepts(int query, int rank) const;

private:
    class Candidate;
    using Matches = std::set<std::pair<int, int>>;

    std::optional<Matches> cachedMatchesByDelta(int hit) const;
    std::optional<Matches> cachedMatchesByName(int hit) const;

    bool hasWantedProperty(Candidate& candidate) const;
    bool isSignificant(Candidate& candidate) const;
    double massOf(Candidate& candidate) const;
    bool hasSequence(Candidate& candidate) const;
    bool hasFixedMod(Candidate& candidate) const;
    bool hasErrTolDelta(Candidate& candidate) const;
    bool hasNamedMod(Candidate& candidate) const;
    bool matches(std::string_view text) const { return isStringMatch(text_, text, flags_); }
    /// The verdict for a property that is either there or not: the flags still have their say.
    bool matchesIf(bool present) const { return matches(present ? text_ : std::string_view()); }

    const zv_peptidesummary_dat& summary_;
    std::string text_;
    FIND_FLAGS item_;
    unsigned int flags_;

    /// For masses, and for the mass shift of an error-tolerant match.
    std::optional<double> number_;
    double tolerance_ = 0;
    bool toleranceGrowsWithMass_ = false;

    /// The only matches of the current hit that can qualify, if the cache knows them.
    std::optional<Matches> cachedMatches_;
};

} // namespace kestrix_internal
