#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/large_tables.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// What inference asks of a match over and over, by query and rank, in one flat array.
///
/// A match is listed by every protein that contains its peptide, and inference visits it once for
/// each of them and again for each family it is looked at in. Reading these figures from the match
/// means following the pointers from its slot to its parts every time; here they take two bytes a
/// match. Each match's figures are read from it the first time they are asked for, and those of a
/// match that is absent each time, since asking for it records an error. None of them
/// changes while inference runs: scores and ranks are settled before, and so are the thresholds.
class MatchFigures {
public:
    /// Queries 1 to `numQueries` and ranks 1 to `maxRank` are kept; others are read on each call.
    MatchFigures(const zv_vorlexresultsbase& engine, int numQueries, int maxRank);

    /// Reads the figures of the matches that the proteins list, in the order of the matches rather
    /// than protein by protein: one walk along memory in place of a jump for each first visit.
    /// Proteins whose matches are still to be loaded from a cache are left to later calls.
    void readMatchesOf(std::span<zentavo::zv_protein* const> proteins);

    /// Says that the figures of the protein's matches, and of the other matches to their queries,
    /// are about to be asked for: those of a large search fill more than a processor's cache, and
    /// a protein's queries lie all over them.
    void prefetchMatchesOf(const zentavo::zv_protein& protein) const;

    /// The summary has a match there.
    bool exists(int query, int rank) { return has(query, rank, kExists); }
    /// The match is a real one: the query has a match at that rank.
    bool anyMatch(int query, int rank) { return has(query, rank, kAnyMatch); }
    bool isErrorTolerant(int query, int rank) { return has(query, rank, kErrorTolerant); }
    bool isFromLibrary(int query, int rank) { return has(query, rank, kFromLibrary); }
    bool isShort(int query, int rank) { return has(query, rank, kShort); }
    /// Its pretty rank is 1.
    bool ranksFirst(int query, int rank) { return has(query, rank, kRanksFirst); }
    /// Its ions score exceeds its significance threshold.
    bool isAboveThreshold(int query, int rank) { return has(query, rank, kAbove); }
    /// Its ions score is less than its significance threshold.
    bool isBelowThreshold(int query, int rank) { return has(query, rank, kBelow); }
    /// `getNumberOfLinkedPeptides()` of the match, which may have to read its reloadable part from
    /// the file: asked once for each match, and not at all in a search without crosslinked matches,
    /// where every match is linear.
    int numberOfLinkedPeptides(int query, int rank, const zentavo::zv_peptide& match);

private:
    enum Bit : std::uint16_t {
        kKnown = 1u << 0, ///< Read from a match that exists.
        kExists = 1u << 1,
        kAnyMatch = 1u << 2,
        kErrorTolerant = 1u << 3,
        kFromLibrary = 1u << 4,
        kShort = 1u << 5,
        kRanksFirst = 1u << 6,
        kAbove = 1u << 7,
        kBelow = 1u << 8,
        kLinksKnown = 1u << 9,
        kLinked = 1u << 10, ///< Two linked peptides.
        kListed = 1u << 11, ///< Only while readMatchesOf() runs.
    };
    /// The only counts of linked peptides that a match has.
    static constexpr int kLinkedPeptides = 2;

    bool has(int query, int rank, std::uint16_t bit) { return (figuresOf(query, rank) & bit) != 0; }
    /// Asked a million times a run, so what is known already is read here.
    std::uint16_t figuresOf(int query, int rank) {
        if (covers(query, rank) && !figures_.empty()) {
            const std::uint16_t figures = figures_[indexOf(query, rank)];
            if (figures & kKnown)
                return figures;
        }
        return readFiguresOf(query, rank);
    }
    std::uint16_t readFiguresOf(int query, int rank);
    std::uint16_t read(int query, int rank) const;
    bool covers(int query, int rank) const {
        return query >= 1 && query <= numQueries_ && rank >= 1 && rank <= maxRank_;
    }
    std::size_t indexOf(int query, int rank) const {
        return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
               static_cast<std::size_t>(rank - 1);
    }

    const zv_vorlexresultsbase& engine_;
    bool anyCrosslinked_;
    int numQueries_;
    int maxRank_;
    LargeTable<std::uint16_t> figures_; ///< By (query, rank); 0 until read.
};

} // namespace kestrix_internal
