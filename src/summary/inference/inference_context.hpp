#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/results/results_file.hpp"
#include "logging/log_macros.hpp"
#include "platform/large_tables.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/inference/match_figures.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/inference/protein_relations.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

/// Which ranks of each query a hit may have claimed. Finding that out from the matches themselves
/// means visiting ten scattered objects for every match of every protein.
///
/// Where no hit had claimed anything when it was made, and every claim and unclaim since went
/// through it, it knows exactly: a rank is claimed if and only if it holds one.
class ClaimedRanks {
public:
    /// Without a number of queries nothing is known, and every rank may be claimed. With one it
    /// knows exactly when ranks go up to `maxRank`, if each has a bit of its own.
    explicit ClaimedRanks(int numQueries = 0, int maxRank = 0)
        : bits_(static_cast<std::size_t>(numQueries)),
          exact_(numQueries > 0 && maxRank < kRanksApart) {}

    void add(int query, int rank) {
        if (covers(query))
            bits_[query - 1] |= bitOf(rank);
    }
    void remove(int query, int rank) {
        if (covers(query))
            bits_[query - 1] &= ~bitOf(rank);
    }
    bool mayContain(int query, int rank) const {
        return !covers(query) || (bits_[query - 1] & bitOf(rank)) != 0;
    }
    /// mayContain() is then the answer itself.
    bool isExact() const { return exact_; }
    /// Known to be claimed, which spares a visit to the match to find out.
    bool surelyContains(int query, int rank) const {
        return exact_ && covers(query) && (bits_[query - 1] & bitOf(rank)) != 0;
    }

private:
    static constexpr int kRanksApart = 32;

    bool covers(int query) const { return query >= 1 && query <= std::ssize(bits_); }
    static std::uint32_t bitOf(int rank) { return 1u << (rank & (kRanksApart - 1)); }

    LargeTable<std::uint32_t> bits_;
    bool exact_;
};

/// The matches that the search for one family has followed to the proteins that have them. A
/// run makes thousands of families, so one array by query and rank serves them all, each match
/// holding the number of the last family that followed it.
class FollowedMatches {
public:
    /// Queries 1 to `numQueries` and ranks 1 to `maxRank` are kept in the array.
    explicit FollowedMatches(int numQueries = 0, int maxRank = 0)
        : numQueries_(std::max(numQueries, 0)), maxRank_(std::max(maxRank, 0)) {}

    /// Starts on the next family, which has followed nothing yet.
    void startFamily() {
        others_.clear();
        if (++family_ != 0)
            return;
        // The numbers have come round: what earlier families followed is forgotten.
        std::ranges::fill(followedBy_, 0);
        family_ = 1;
    }

    /// Notes that the family follows the match; false if it had already.
    bool follow(int query, int rank) {
        if (query < 1 || query > numQueries_ || rank < 1 || rank > maxRank_)
            return others_.emplace(query, rank).second;
        if (followedBy_.empty())
            followedBy_.assign(static_cast<std::size_t>(numQueries_) * maxRank_, 0);
        std::uint16_t& family = followedBy_[static_cast<std::size_t>(query - 1) * maxRank_ +
                                            static_cast<std::size_t>(rank - 1)];
        return std::exchange(family, family_) != family_;
    }

private:
    int numQueries_;
    int maxRank_;
    std::uint16_t family_ = 0;
    LargeTable<std::uint16_t> followedBy_; ///< By query and rank; 0 for none.
    std::set<std::pair<int, int>> others_; ///< Those that the array does not cover.
};

/// What the steps of one run of protein inference share.
struct InferenceContext {
    /// The keep-alive report that is repeated while one family takes long.
    struct Progress {
        int percent = 0;
        std::string accession;
        int position = 0;
        std::chrono::steady_clock::time_point lastReport;
    };

    zv_vorlexresultsbase& engine;
    const InferenceSettings& settings;
    std::span<const zentavo::DATABASE_TYPE> dbTypes;
    ProteinRelations& relations;
    ClaimedRanks claimed;
    MatchFigures figures;
    FollowedMatches followed;
    Progress progress = {};

    zv_errs& log() const { return *engine.getLogger(); }
    bool hasFlag2(unsigned bits) const { return (settings.flags2 & bits) != 0; }
    proteinOrder order() const { return {settings.sortMode, &engine}; }

    zv_peptide* match(int query, int rank) const { return findMatch(engine, query, rank); }
    /// Match `n` of a protein, or null.
    zv_peptide* match(const zv_protein& protein, int n) const {
        return match(queryOf(protein, n), rankOf(protein, n));
    }

    /// Adds `hit` to the hits that have the match.
    void claim(zv_peptide& match, int hit) {
        match.addProtein(hit);
        if (match.getFirstProtAppearedIn() != 0)
            claimed.add(match.getQuery(), match.getRank());
    }
    /// Takes the match from every hit that has it.
    void unclaim(zv_peptide& match) {
        match.makeUnassigned();
        claimed.remove(match.getQuery(), match.getRank());
    }

    /// Counts as `AA` wherever no spectral library takes part.
    zentavo::DATABASE_TYPE databaseTypeOf(const zv_protein& protein) const {
        const auto database = static_cast<std::size_t>(protein.getDB());
        return database < dbTypes.size() ? dbTypes[database] : zentavo::AA;
    }
};

/// Calls `visit(n, query, rank)` for match `n` (from 1) of the protein, in order, until it returns
/// false. Reads the protein's own list where it has nothing left to load, and asks its accessors
/// otherwise. False if stopped.
template <class Visit>
bool forEachMatchOf(const zv_protein& protein, Visit visit) {
    if (loadedEntry(protein, 1)) {
        int n = 0;
        for (const EntryList::Item item : ProteinState::of(protein).displayItems()) {
            if (!visit(++n, item.query, item.rank))
                return false;
        }
        return true;
    }
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        if (!visit(n, queryOf(protein, n), rankOf(protein, n)))
            return false;
    }
    return true;
}

/// Whether a message will reach anyone; guards work that only the message needs.
template <int number>
bool willLog(const zv_errs& log) {
    return mayBeLogged<number>() && log.willMessageBeLogged(number);
}

} // namespace kestrix_internal
