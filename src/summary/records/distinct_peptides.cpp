#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/string_hash.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

using Group = std::vector<const zv_peptide*>;

/// The two counts that are kept, and stored in caches; null for other flags.
ProteinState::Counts* storedCounts(ProteinState& state, int flags) {
    if (flags == zv_protein::DPF_SEQUENCE)
        return &state.numDistinct;
    if (flags == (zv_protein::DPF_SEQUENCE | zv_protein::DPF_UNIQUE))
        return &state.numDistinctUnique;
    return nullptr;
}

void appendModsKey(std::string& key, const zv_peptide& match, const zv_vorlexresultsbase& engine) {
    const auto& impl = zv_peptide_implbase::of(match);
    const std::string_view varMods = impl.text(PeptideText::VarMods);
    const std::string_view summedMods = impl.text(PeptideText::SummedMods);
    key.append(match.getIntactLinks().stringify()).append("-");
    key.append(varMods).append("-");
    key.append(summedMods).append(summedMods.empty() ? varMods.size() : 0, '0').append("-");
    if (!isVarModStrEmpty(impl.text(PeptideText::LocalMods)))
        key.append(engine.lookupParsedLocalModsStr(&match)).append("-");
    key += ':';
}

/// Matches with the same key are one distinct peptide.
std::string keyOf(const zv_peptide& match, int flags, const zv_vorlexresultsbase& engine) {
    std::string key;
    if (flags & zv_protein::DPF_SEQUENCE)
        key.append(sequenceOf(match)).append(":");
    if (flags & zv_protein::DPF_CHARGE)
        key.append(std::to_string(match.getCharge())).append(":");
    if (flags & zv_protein::DPF_MODS)
        appendModsKey(key, match, engine);
    return key;
}

/// A protein's matches are to queries all over the search: every so often this fetches what
/// counting them asks of the next few, its match, its threshold and, for `unique`, whether it is
/// unique, so that the processor waits for all of them at once.
void readAheadForCounting(const ProteinState& state, int n, bool unique) {
    if (n % ProteinState::kReadAheadBatch != 1 || !state.engine)
        return;
    state.readAheadBatchFrom(n);
    const int last = std::min(state.display.size(), n + ProteinState::kReadAheadBatch - 1);
    for (int m = n; m <= last; ++m) {
        const PEPINFO& entry = state.entries[state.display[static_cast<std::size_t>(m - 1)]];
        state.engine->prefetchSignificanceThreshold(entry.query, entry.rank);
        if (unique)
            state.engine->prefetchUniqueness(entry.query, entry.rank,
                                             zv_vorlexresults::UPR_DEFAULT);
    }
}

/// Displayed match `n` (from 1), and its match's ions score. The entry is a copy, since asking
/// about uniqueness may load proteins and so move the entries; its score is read before it is
/// copied, as only the entry in its place finds a score kept apart.
std::pair<PEPINFO, double> displayedWithScore(ProteinState& state, int n) {
    const PEPINFO& shown = *state.displayed(n);
    return {shown, state.rawScoreOf(shown)};
}

/// The entry's match, or null if the flags leave it out.
const zv_peptide* admittedMatch(const ProteinState& state, const PEPINFO& entry, int flags) {
    if ((flags & zv_protein::DPF_NODUPSAMEQUERY) && entry.duplicate.isSameQuery())
        return nullptr;
    const zv_peptide* match = state.matchOf(entry);
    if (match && (flags & zv_protein::DPF_UNIQUE)) {
        state.engine->addQPinfoToCacheFile(entry.query);
        if (!state.engine->isPeptideUnique(entry.query, entry.rank, zv_vorlexresults::UPR_DEFAULT))
            return nullptr;
    }
    return match;
}

/// Displayed matches, each with whether it is significant.
using Admitted = std::vector<std::pair<const zv_peptide*, bool>>;

/// The number of different sequences among the matches, which needs no tree.
ProteinState::Counts countDifferentSequences(const Admitted& matches) {
    const auto countDifferent = [&](const auto& keyOf) {
        using Key = std::remove_cvref_t<decltype(keyOf(*matches.front().first))>;
        std::vector<Key> all;
        std::vector<Key> significant;
        for (const auto& [match, isSignificant] : matches) {
            all.push_back(keyOf(*match));
            if (isSignificant)
                significant.push_back(all.back());
        }
        const auto count = [](std::vector<Key>& keys) {
            std::ranges::sort(keys);
            return static_cast<int>(keys.size() - std::ranges::unique(keys).size());
        };
        return ProteinState::Counts{count(all), count(significant)};
    };
    // Equal sequences have equal numbers, which are quicker to sort; a match without an engine has
    // none.
    const bool numbered = std::ranges::none_of(matches, [](const auto& entry) {
        return zv_peptide_implbase::of(*entry.first).sequenceId() == 0;
    });
    if (matches.empty())
        return {0, 0};
    if (numbered)
        return countDifferent(
            [](const zv_peptide& match) { return zv_peptide_implbase::of(match).sequenceId(); });
    return countDifferent([](const zv_peptide& match) { return sequenceOf(match); });
}

ProteinState::Counts countSequences(ProteinState& state, int flags) {
    Admitted matches;
    for (int n = 1; n <= state.display.size(); ++n) {
        readAheadForCounting(state, n, (flags & zv_protein::DPF_UNIQUE) != 0);
        const auto [entry, score] = displayedWithScore(state, n);
        if (const zv_peptide* match = admittedMatch(state, entry, flags))
            matches.emplace_back(match, state.isSignificant(entry.query, entry.rank, score));
    }
    return countDifferentSequences(matches);
}

/// Both kept counts of sequences, of all matches and of those unique to the protein, from one walk
/// over the displayed matches: the same as `countSequences` for each.
void countSequencesAndUnique(ProteinState& state) {
    Admitted all;
    Admitted unique;
    for (int n = 1; n <= state.display.size(); ++n) {
        readAheadForCounting(state, n, /*unique=*/true);
        const auto [entry, score] = displayedWithScore(state, n);
        const zv_peptide* match = state.matchOf(entry);
        if (!match)
            continue;
        const bool isSignificant = state.isSignificant(entry.query, entry.rank, score);
        all.emplace_back(match, isSignificant);
        state.engine->addQPinfoToCacheFile(entry.query);
        if (state.engine->isPeptideUnique(entry.query, entry.rank, zv_vorlexresults::UPR_DEFAULT))
            unique.emplace_back(match, isSignificant);
    }
    state.numDistinct = countDifferentSequences(all);
    state.numDistinctUnique = countDifferentSequences(unique);
}

void sortGroups(std::vector<Group>& groups, const zv_vorlexresultsbase& engine) {
    std::ranges::stable_sort(groups, {}, [](const Group& group) { return group[0]->getMrCalc(); });
    // Library scores are on another scale; only the sorting score compares them with the rest.
    const bool bySortingScore = engine.getResfile().anySpectralLibraryMatches(false);
    for (Group& group : groups) {
        if (group.size() > 1)
            std::ranges::stable_sort(group, {}, [&](const zv_peptide* match) {
                return bySortingScore ? match->getInternalSortingScore() : -match->getIonsScore();
            });
    }
}

} // namespace

void zv_protein::initialiseDistinctPeptideTree(bool significantOnly,
                                               DISTINCT_PEPTIDE_FLAGS flags) const {
    ProteinState& state = *state_;
    const ProteinRarities* more = state.rarities.get();
    if (more && more->distinctTree && more->distinctTree->significantOnly == significantOnly &&
        more->distinctTree->flags == flags)
        return;
    checkFromCache("initialiseDistinctPeptideTree");

    StringMap<std::size_t> groupOfKey;
    std::vector<Group> groups;
    for (int n = 1; n <= state.display.size(); ++n) {
        const auto [entry, score] = displayedWithScore(state, n);
        const zv_peptide* match = admittedMatch(state, entry, flags);
        if (!match || (significantOnly && !state.isSignificant(entry.query, entry.rank, score)))
            continue;
        const auto [found, isNew] =
            groupOfKey.emplace(keyOf(*match, flags, *state.engine), groups.size());
        (isNew ? groups.emplace_back() : groups[found->second]).push_back(match);
    }
    if (!groups.empty())
        sortGroups(groups, *state.engine);
    state.rare().distinctTree = DistinctPeptideTree{significantOnly, flags, std::move(groups)};
}

int zv_protein::getNumDistinctPeptides(bool significantOnly, DISTINCT_PEPTIDE_FLAGS flags) const {
    if (ProteinState::Counts* counts = storedCounts(*state_, flags)) {
        if (counts->get(significantOnly) == ProteinState::kNotComputed) {
            checkFromCache("getNumDistinctPeptides");
            // Counting the unique sequences walks the matches that counting them all does.
            const bool both = counts == &state_->numDistinctUnique &&
                              state_->numDistinct.all == ProteinState::kNotComputed &&
                              state_->numDistinct.significant == ProteinState::kNotComputed;
            if (both)
                countSequencesAndUnique(*state_);
            else
                *counts = countSequences(*state_, flags);
        }
        return counts->get(significantOnly);
    }
    initialiseDistinctPeptideTree(significantOnly, flags);
    return static_cast<int>(state_->rarities.get()->distinctTree->groups.size());
}

int zv_protein::getNumDistinctPeptideRepeats(int n, bool significantOnly,
                                             DISTINCT_PEPTIDE_FLAGS flags) const {
    initialiseDistinctPeptideTree(significantOnly, flags);
    const std::vector<Group>& groups = state_->rarities.get()->distinctTree->groups;
    return n >= 1 && n <= std::ssize(groups) ? static_cast<int>(groups[n - 1].size()) : 0;
}

zv_peptide zv_protein::getDistinctPeptide(int n, int m, bool significantOnly,
                                          DISTINCT_PEPTIDE_FLAGS flags) const {
    if (m > getNumDistinctPeptideRepeats(n, significantOnly, flags) || m < 1)
        return {};
    return *state_->rarities.get()->distinctTree->groups[n - 1][m - 1];
}

} // namespace zentavo
