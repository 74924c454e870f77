#include "summary/records/duplicates.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/summary/vorlex_results.hpp"
#include "summary/inference/match_keys.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;
using zentavo::zv_protein;
using zentavo::zv_vorlexresults;

namespace {

constexpr std::array kParts = {zv_peptide::PSM_COMPLETE, zv_peptide::PSM_CROSSLINK_ALPHA,
                               zv_peptide::PSM_CROSSLINK_BETA};

/// What two matches of one sequence may also have in common, as numbers that are equal when they
/// do: the query, the modifications and the position.
using Traits = std::array<int, 3>;
constexpr std::array<unsigned, 3> kRelationOfTrait = {zv_vorlexresults::dupe_query_same,
                                                      zv_vorlexresults::dupe_mods_same,
                                                      zv_vorlexresults::dupe_pos_same};

/// A pattern has bit i set when trait i is shared.
constexpr unsigned kNumPatterns = 8;
using Patterns = std::bitset<kNumPatterns>;

unsigned patternOf(const Traits& a, const Traits& b) {
    return (a[0] == b[0]) | (a[1] == b[1]) << 1 | (a[2] == b[2]) << 2;
}

constexpr unsigned relationOf(unsigned pattern) {
    unsigned relation = zv_vorlexresults::dupe_seq_same;
    for (std::size_t trait = 0; trait < kRelationOfTrait.size(); ++trait)
        relation |= pattern >> trait & 1 ? kRelationOfTrait[trait] : 0;
    return relation;
}

/// The relations of every set of patterns, by its bits.
constexpr std::array<unsigned, 1u << kNumPatterns> kRelationsOfPatterns = [] {
    std::array<unsigned, 1u << kNumPatterns> relations{};
    for (unsigned patterns = 1; patterns < relations.size(); ++patterns) {
        for (unsigned pattern = 0; pattern < kNumPatterns; ++pattern)
            relations[patterns] |= patterns >> pattern & 1 ? relationOf(pattern) : 0;
    }
    return relations;
}();

/// A growing set of matches that tells which patterns a further match forms with its members.
/// A few members are compared one by one. Thousands (an abundant peptide) are counted instead.
class Predecessors {
public:
    void clear() {
        recent_.clear();
        counts_.clear();
    }

    void add(const Traits& traits) {
        recent_.push_back(traits);
        if (recent_.size() < kMostCompared)
            return;
        for (const Traits& member : recent_) {
            for (unsigned pattern = 0; pattern < kNumPatterns; ++pattern)
                ++counts_[keyOf(member, pattern)];
        }
        recent_.clear();
    }

    Patterns patternsWith(const Traits& traits) const {
        Patterns patterns = counts_.empty() ? Patterns() : countedPatternsWith(traits);
        for (const Traits& member : recent_)
            patterns.set(patternOf(member, traits));
        return patterns;
    }

private:
    static constexpr std::size_t kMostCompared = 64;
    using Key = std::pair<unsigned, Traits>;

    static Key keyOf(Traits traits, unsigned pattern) {
        for (std::size_t trait = 0; trait < traits.size(); ++trait)
            traits[trait] = pattern >> trait & 1 ? traits[trait] : 0;
        return {pattern, traits};
    }

    Patterns countedPatternsWith(const Traits& traits) const {
        // Those that share exactly a pattern are those that share at least it, less those that
        // share exactly a larger one.
        std::array<int, kNumPatterns> exactly{};
        Patterns patterns;
        for (unsigned pattern = kNumPatterns; pattern-- > 0;) {
            const auto found = counts_.find(keyOf(traits, pattern));
            exactly[pattern] = found == counts_.end() ? 0 : found->second;
            for (unsigned larger = pattern + 1; larger < kNumPatterns; ++larger)
                exactly[pattern] -= (larger & pattern) == pattern ? exactly[larger] : 0;
            patterns[pattern] = exactly[pattern] > 0;
        }
        return patterns;
    }

    std::vector<Traits> recent_;
    std::map<Key, int> counts_; ///< How many earlier members have these values of these traits.
};

/// Numbers the modifications and positions that occur among the matches of one sequence.
class TraitNumbers {
public:
    /// With `byModificationsId` the engine's numbers stand for the modifications, which needs no
    /// reloadable part; all the matches of the sequence must have one. Otherwise `keys` numbers
    /// them from their texts.
    TraitNumbers(bool byModificationsId, MatchKeys& keys)
        : byModificationsId_(byModificationsId), keys_(keys) {}

    Traits of(const ProteinState& protein, const RankedEntry& entry) {
        return {entry.info->query, modsNumber(entry), positionNumber(protein, *entry.info)};
    }

private:
    int modsNumber(const RankedEntry& ranked) {
        const PEPINFO& entry = *ranked.info;
        const zv_peptide& match = *ranked.match;
        if (byModificationsId_)
            return static_cast<int>(ranked.modificationsId);
        // Unreadable modifications are like no others.
        const std::uint32_t id = keys_.modifications(entry.query, entry.rank, match);
        return id == 0 ? --unknownMods_ : static_cast<int>(id);
    }

    int positionNumber(const ProteinState& protein, const PEPINFO& entry) {
        Position position;
        for (const zv_peptide::PSM part : kParts) {
            if (const PEPPOS* place = protein.placeOf(entry, part))
                position[part] = {place->start, place->end};
        }
        return positions_.try_emplace(position, static_cast<int>(positions_.size())).first->second;
    }

    using Position = std::array<std::optional<std::pair<int, int>>, 3>;

    bool byModificationsId_;
    MatchKeys& keys_;
    std::map<Position, int> positions_;
    int unknownMods_ = 0;
};

/// For each entry, the place of its sequence among those of the protein in alphabetical order:
/// equal sequences, equal places. The text is compared once for each distinct sequence.
std::vector<std::uint32_t> sequencePlaces(std::span<const RankedEntry> ranked, MatchKeys& keys) {
    std::vector<std::uint32_t> ids;
    ids.reserve(ranked.size());
    for (const RankedEntry& entry : ranked)
        ids.push_back(keys.sequence(entry.info->query, entry.info->rank, *entry.match));

    std::vector<std::uint32_t> distinct = ids;
    std::ranges::sort(distinct);
    distinct.erase(std::ranges::unique(distinct).begin(), distinct.end());
    std::vector<std::pair<std::string_view, std::uint32_t>> byText;
    byText.reserve(distinct.size());
    for (const std::uint32_t id : distinct)
        byText.emplace_back(keys.sequenceText(id), id);
    std::ranges::sort(byText);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placeOfId;
    placeOfId.reserve(byText.size());
    for (std::size_t place = 0; place < byText.size(); ++place)
        placeOfId.emplace_back(byText[place].second, static_cast<std::uint32_t>(place));
    std::ranges::sort(placeOfId);
    for (std::uint32_t& id : ids)
        id = std::ranges::lower_bound(placeOfId, id, {}, [](const auto& p) {
                 return p.first;
             })->second;
    return ids;
}

void markAsBest(DuplicateState& state) {
    if (state.kind == zv_protein::DUPE_NotDuplicate)
        state.kind = zv_protein::DUPE_HighestScoringDuplicate;
}

void markFromRelations(DuplicateState& state) {
    if (state.relations & zv_vorlexresults::dupe_query_same)
        state.kind = zv_protein::DUPE_DuplicateSameQuery;
    else if ((state.relations & zv_vorlexresults::dupe_seq_same) && !state.isSameQuery())
        state.kind = zv_protein::DUPE_Duplicate;
}

class DuplicateMarker {
public:
    DuplicateMarker(const ProteinState& protein, std::span<RankedEntry> ranked,
                    const zv_vorlexresults* removing, MatchKeys& keys,
                    const std::function<void()>& stillWorking)
        : protein_(protein), ranked_(ranked), keys_(keys), stillWorking_(stillWorking),
          byQuery_(ranked.size()), queryStart_(ranked.size()) {
        const auto removes = [&](unsigned relation) {
            return removing &&
                   removing->queryRemoveThisPeptide(static_cast<unsigned short>(relation));
        };
        // Whether a relation removes depends on the relation alone: ask once for each.
        for (const bool inProtein : {false, true}) {
            const unsigned own = inProtein ? zv_vorlexresults::dupe_protein_same : 0;
            Removals& removals = removals_[inProtein];
            for (unsigned pattern = 0; pattern < kNumPatterns; ++pattern)
                removals.patterns[pattern] = removes(own | relationOf(pattern));
            removals.sameQuery = removes(own | zv_vorlexresults::dupe_query_same);
        }
        sequences_ = sequencePlaces(ranked, keys);
        groupByQuery();
    }

    void run() {
        std::vector<int> order(ranked_.size());
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, {}, [&](int i) { return sequences_[i]; });
        for (auto first = order.begin(); first != order.end();) {
            const auto last = std::find_if(
                first, order.end(), [&](int i) { return sequences_[i] != sequences_[*first]; });
            markSequence({first, last});
            first = last;
        }
    }

private:
    /// The matches of the current sequence that were kept so far, ignored ones aside.
    struct Kept {
        Predecessors all;
        PEPINFO* best = nullptr;
        Traits bestTraits{};
        Predecessors notErrorTolerant;
        PEPINFO* bestNotErrorTolerant = nullptr;
        Predecessors untilThat; ///< Up to and including `bestNotErrorTolerant`.

        void clear() {
            all.clear();
            notErrorTolerant.clear();
            untilThat.clear();
            best = bestNotErrorTolerant = nullptr;
        }

        void add(PEPINFO& entry, const Traits& traits) {
            all.add(traits);
            if (!best) {
                best = &entry;
                bestTraits = traits;
            }
            if (!bestNotErrorTolerant)
                untilThat.add(traits);
            if (!entry.isErrorTolerant()) {
                notErrorTolerant.add(traits);
                bestNotErrorTolerant = bestNotErrorTolerant ? bestNotErrorTolerant : &entry;
            }
        }
    };

    void groupByQuery() {
        const auto queryOf = [&](int i) { return ranked_[i].info->query; };
        std::iota(byQuery_.begin(), byQuery_.end(), 0);
        std::ranges::stable_sort(byQuery_, {}, queryOf);
        for (int at = 0, start = 0; at < std::ssize(byQuery_); ++at) {
            start = queryOf(byQuery_[at]) == queryOf(byQuery_[start]) ? start : at;
            queryStart_[byQuery_[at]] = start;
        }
    }

    void markSequence(std::span<const int> group) {
        while (!group.empty() && ranked_[group.front()].info->ignored)
            group = group.subspan(1);

        kept_.clear();
        const bool byModificationsId = group.size() > 1 && std::ranges::all_of(group, [&](int i) {
                                           return ranked_[i].modificationsId != 0;
                                       });
        TraitNumbers numbers(byModificationsId, keys_);
        for (std::size_t done = 0; const int i : group) {
            if (++done % kEntriesPerReport == 0)
                stillWorking_();
            PEPINFO& entry = *ranked_[i].info;
            const unsigned own =
                liesWhollyInProtein(entry) ? zv_vorlexresults::dupe_protein_same : 0;
            entry.duplicate.relations = entry.duplicateNoErrTol.relations = own;

            const Traits traits = group.size() > 1 ? numbers.of(protein_, ranked_[i]) : Traits();
            if (!survivesSameSequence(entry, traits, own) || !survivesSameQuery(i, own)) {
                ranked_[i].removed = true;
                continue;
            }
            markFromRelations(entry.duplicate);
            markFromRelations(entry.duplicateNoErrTol);
            if (!entry.ignored)
                kept_.add(entry, traits);
        }
    }

    bool liesWhollyInProtein(const PEPINFO& entry) const {
        return protein_.placeOf(entry, zv_peptide::PSM_COMPLETE) ||
               (protein_.placeOf(entry, zv_peptide::PSM_CROSSLINK_ALPHA) &&
                protein_.placeOf(entry, zv_peptide::PSM_CROSSLINK_BETA));
    }

    const Patterns& removingPatterns(unsigned own) const { return removals_[own != 0].patterns; }

    bool anyRemoves(Patterns patterns, unsigned own) const {
        return (patterns & removingPatterns(own)).any();
    }

    static void relate(DuplicateState& state, Patterns patterns) {
        state.relations |= kRelationsOfPatterns[patterns.to_ulong()];
    }

    /// As if the entry met the better matches of its sequence in turn, marking each as the best of
    /// its duplicates until one removes it. Only the first can still be unmarked.
    bool survivesSameSequence(PEPINFO& entry, const Traits& traits, unsigned own) {
        if (!kept_.best)
            return true;
        if (!removingPatterns(own)[patternOf(traits, kept_.bestTraits)])
            markAsBest(kept_.best->duplicate);
        if (!entry.isErrorTolerant() && kept_.bestNotErrorTolerant) {
            if (!anyRemoves(kept_.untilThat.patternsWith(traits), own))
                markAsBest(kept_.bestNotErrorTolerant->duplicateNoErrTol);
            relate(entry.duplicateNoErrTol, kept_.notErrorTolerant.patternsWith(traits));
        }
        const Patterns patterns = kept_.all.patternsWith(traits);
        relate(entry.duplicate, patterns);
        return !anyRemoves(patterns, own);
    }

    /// Meets the matches of the entry's query that are better than any with its sequence.
    bool survivesSameQuery(int i, unsigned own) {
        PEPINFO& entry = *ranked_[i].info;
        const unsigned relation = own | zv_vorlexresults::dupe_query_same;
        for (int at = queryStart_[i]; byQuery_[at] != i; ++at) {
            const RankedEntry& better = ranked_[byQuery_[at]];
            if (better.removed)
                continue;
            if (sequences_[byQuery_[at]] == sequences_[i])
                break;
            if (better.info->ignored)
                continue;
            if (removals_[own != 0].sameQuery)
                return false;
            entry.duplicate.relations |= relation;
            markAsBest(better.info->duplicate);
            if (!entry.isErrorTolerant() && !better.info->isErrorTolerant()) {
                entry.duplicateNoErrTol.relations |= relation;
                markAsBest(better.info->duplicateNoErrTol);
            }
        }
        return true;
    }

    static constexpr std::size_t kEntriesPerReport = 256;

    const ProteinState& protein_;
    std::span<RankedEntry> ranked_;
    MatchKeys& keys_;
    /// Which relations remove an entry, for one that lies wholly in the protein and one that
    /// does not.
    struct Removals {
        Patterns patterns;
        bool sameQuery = false;
    };
    std::array<Removals, 2> removals_;
    const std::function<void()>& stillWorking_;
    std::vector<std::uint32_t> sequences_; ///< See sequencePlaces().
    std::vector<int> byQuery_;    ///< The entries, grouped by query and best first within one.
    std::vector<int> queryStart_; ///< For each entry, where its query starts in `byQuery_`.
    Kept kept_;
};

} // namespace

void markDuplicates(const ProteinState& protein, std::span<RankedEntry> ranked,
                    const zv_vorlexresults* removing, MatchKeys& keys,
                    const std::function<void()>& stillWorking) {
    DuplicateMarker(protein, ranked, removing, keys, stillWorking).run();
}

} // namespace kestrix_internal
