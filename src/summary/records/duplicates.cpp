#include "summary/records/duplicates.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/summary/vorlex_results.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;
using zentavo::zv_protein;
using zentavo::zv_vorlexresults;

namespace {

constexpr std::array kParts = {zv_peptide::PSM_COMPLETE, zv_peptide::PSM_CROSSLINK_ALPHA,
                               zv_peptide::PSM_CROSSLINK_BETA};

/// The first and last residues of the first place of each part of the entry, by part; none for a
/// part that it lacks.
using FirstPlaces = std::array<std::optional<std::pair<int, int>>, kParts.size()>;

FirstPlaces firstPlacesOf(const ProteinState& protein, const PEPINFO& entry) {
    FirstPlaces first{};
    for (const StoredPlace& place : protein.placesOf(entry)) {
        const auto part = static_cast<std::size_t>(place.psm);
        if (part < first.size() && !first[part])
            first[part] = protein.residuesAt(place);
    }
    return first;
}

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
/// A few members are compared by their kind: matches of one sequence mostly come from different
/// queries and share a few modifications and positions, so the members are grouped by those two,
/// and only the rare members of the same query are compared one by one. Thousands (an abundant
/// peptide) are counted instead.
class Predecessors {
public:
    void clear() {
        forgetRecent();
        counts_.clear();
    }

    void add(const Traits& traits) {
        recent_.push_back(traits);
        addKind(traits);
        if (recent_.size() < kMostCompared)
            return;
        for (const Traits& member : recent_) {
            for (unsigned pattern = 0; pattern < kNumPatterns; ++pattern)
                ++counts_[keyOf(member, pattern)];
        }
        forgetRecent();
    }

    Patterns patternsWith(const Traits& traits) const {
        Patterns patterns = counts_.empty() ? Patterns() : countedPatternsWith(traits);
        unsigned seen = 0;
        // A member of another query shares just the modifications and the position, or not:
        // compared as a member whose query (its complement) is surely not this one.
        for (const Kind& kind : kinds_) {
            if (kind.otherQueries || kind.query != traits[kQuery])
                seen |= 1u << patternOf({~traits[kQuery], kind.mods, kind.position}, traits);
        }
        if (queryBits_ & queryBitOf(traits[kQuery])) {
            for (const Traits& member : recent_)
                seen |= member[kQuery] == traits[kQuery] ? 1u << patternOf(member, traits) : 0;
        }
        return patterns | Patterns(seen);
    }

private:
    static constexpr std::size_t kMostCompared = 64;
    static constexpr std::size_t kQuery = 0;
    static constexpr std::size_t kMods = 1;
    static constexpr std::size_t kPosition = 2;

    /// The members with these modifications and this position.
    struct Kind {
        int mods;
        int position;
        int query;                 ///< Of the first of them.
        bool otherQueries = false; ///< Some of them have another.
    };

    static std::uint64_t queryBitOf(int query) {
        return std::uint64_t{1} << (static_cast<unsigned>(query) % 64);
    }

    void addKind(const Traits& traits) {
        queryBits_ |= queryBitOf(traits[kQuery]);
        for (Kind& kind : kinds_) {
            if (kind.mods == traits[kMods] && kind.position == traits[kPosition]) {
                kind.otherQueries = kind.otherQueries || kind.query != traits[kQuery];
                return;
            }
        }
        kinds_.push_back({traits[kMods], traits[kPosition], traits[kQuery]});
    }

    void forgetRecent() {
        recent_.clear();
        kinds_.clear();
        queryBits_ = 0;
    }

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
    std::vector<Kind> kinds_;     ///< Of `recent_`.
    std::uint64_t queryBits_ = 0; ///< A bit for the query of each of `recent_`; several share one.
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::uint64_t hash = key.first;
            for (const int trait : key.second)
                hash = (hash ^ static_cast<std::uint32_t>(trait)) * 0x9E3779B97F4A7C15ull;
            return static_cast<std::size_t>(hash ^ hash >> 29);
        }
    };
    /// How many earlier members have these values of these traits.
    std::unordered_map<Key, int, KeyHash> counts_;
};

/// Numbers keys in the order they are first seen: equal keys, equal numbers. A sequence has few
/// distinct modifications and positions, which a short list finds quicker than a tree; an abundant
/// one may have many, and then a tree takes over.
template <class Key>
class FirstSeenNumbers {
public:
    int numberOf(const Key& key) {
        if (byKey_.empty()) {
            if (const auto found = std::ranges::find(keys_, key); found != keys_.end())
                return static_cast<int>(found - keys_.begin());
            if (keys_.size() < kMostListed) {
                keys_.push_back(key);
                return static_cast<int>(keys_.size()) - 1;
            }
            for (std::size_t number = 0; number < keys_.size(); ++number)
                byKey_.emplace(keys_[number], static_cast<int>(number));
        }
        return byKey_.try_emplace(key, static_cast<int>(byKey_.size())).first->second;
    }

    void clear() {
        keys_.clear();
        byKey_.clear();
    }

private:
    static constexpr std::size_t kMostListed = 16;

    std::vector<Key> keys_;
    std::map<Key, int> byKey_; ///< Once there are too many for `keys_`.
};

/// Numbers the modifications and positions that occur among the matches of one sequence.
class TraitNumbers {
public:
    /// Starts on the next sequence. With `byModificationsId` the engine's numbers stand for the
    /// modifications, which needs no reloadable part; all the matches of the sequence must have
    /// one.
    void restart(bool byModificationsId) {
        byModificationsId_ = byModificationsId;
        mods_.clear();
        positions_.clear();
        unknownMods_ = 0;
    }

    Traits of(const RankedEntry& entry, const FirstPlaces& places) {
        return {entry.info->query, modsNumber(entry), positionNumber(places)};
    }

private:
    int modsNumber(const RankedEntry& entry) {
        // Equal numbers, equal modifications: the number itself tells them apart.
        if (byModificationsId_)
            return static_cast<int>(entry.modificationsId);
        const zv_peptide_impl_reloadable* loaded =
            zv_peptide_implbase::of(*entry.match).reloadable();
        if (!loaded)
            return --unknownMods_;
        Mods mods;
        for (int part = 0; part <= loaded->getNumberOfLinkedPeptides(); ++part) {
            const linearPeptideData_t& data = loaded->getData(kParts[part]);
            const std::string_view summed = data.text(PeptideText::SummedMods);
            mods.first[part] = {data.text(PeptideText::VarMods),
                                isVarModStrEmpty(summed) ? "" : summed};
        }
        const linearPeptideData_t& whole = loaded->getData(zv_peptide::PSM_COMPLETE);
        if (!isVarModStrEmpty(whole.text(PeptideText::LocalMods)))
            mods.second = whole.text(PeptideText::ParsedLocalMods);
        return mods_.numberOf(mods);
    }

    int positionNumber(const FirstPlaces& places) { return positions_.numberOf(places); }

    /// The variable and summed modifications of each part, and the local ones.
    using Mods = std::pair<std::array<std::pair<std::string_view, std::string_view>, 3>,
                           std::optional<std::string_view>>;
    using Position = FirstPlaces;

    bool byModificationsId_ = false;
    FirstSeenNumbers<Mods> mods_;
    FirstSeenNumbers<Position> positions_;
    int unknownMods_ = 0;
};

/// A number and an index in one integer, which sorts as the pair would and quicker.
struct NumberAndIndex {
    std::uint64_t key;

    NumberAndIndex(std::uint32_t number, std::uint32_t index)
        : key(std::uint64_t{number} << 32 | index) {}
    /// Signed numbers keep their order too.
    static NumberAndIndex ofSigned(int number, std::uint32_t index) {
        return {static_cast<std::uint32_t>(number) ^ 0x80000000u, index};
    }

    std::uint32_t number() const { return static_cast<std::uint32_t>(key >> 32); }
    std::uint32_t index() const { return static_cast<std::uint32_t>(key); }
};

void sortByKey(std::vector<NumberAndIndex>& list) {
    std::ranges::sort(list, {}, &NumberAndIndex::key);
}

/// For each entry, the place of its sequence among those of the protein in alphabetical order:
/// equal sequences, equal places. The text is compared once for each distinct sequence.
struct SequencePlaces {
    std::vector<std::uint32_t> places;
    /// The entries by place, and by position within one; empty where it was not worked out.
    std::vector<int> order;
};

SequencePlaces sequencePlaces(std::span<const RankedEntry> ranked) {
    std::vector<std::uint32_t> places(ranked.size());
    if (std::ranges::find(ranked, 0u, &RankedEntry::sequenceId) != ranked.end()) {
        // Without numbers for all of them, the texts themselves are sorted.
        std::vector<std::pair<std::string_view, std::uint32_t>> texts;
        texts.reserve(ranked.size());
        for (std::size_t i = 0; i < ranked.size(); ++i)
            texts.emplace_back(sequenceOf(*ranked[i].match), static_cast<std::uint32_t>(i));
        std::ranges::sort(texts);
        for (std::size_t at = 1; at < texts.size(); ++at)
            places[texts[at].second] =
                places[texts[at - 1].second] + (texts[at].first != texts[at - 1].first);
        return {std::move(places), {}};
    }

    // Entries of one number in a row; then each number's text, once, to put them in order.
    std::vector<NumberAndIndex> byId;
    byId.reserve(ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i)
        byId.emplace_back(ranked[i].sequenceId, static_cast<std::uint32_t>(i));
    sortByKey(byId);
    std::vector<std::pair<std::string_view, std::uint32_t>> runs; ///< Text, first of its run.
    for (std::size_t at = 0; at < byId.size(); ++at) {
        if (at == 0 || byId[at].number() != byId[at - 1].number())
            runs.emplace_back(sequenceOf(*ranked[byId[at].index()].match),
                              static_cast<std::uint32_t>(at));
    }
    std::ranges::sort(runs);
    // Each run holds its entries by position already, so the runs in place order are the
    // entries in the order that a sort by place and position would give.
    std::vector<int> order;
    order.reserve(byId.size());
    for (std::size_t place = 0; place < runs.size(); ++place) {
        for (std::size_t at = runs[place].second;
             at < byId.size() && byId[at].number() == byId[runs[place].second].number(); ++at) {
            places[byId[at].index()] = static_cast<std::uint32_t>(place);
            order.push_back(static_cast<int>(byId[at].index()));
        }
    }
    return {std::move(places), std::move(order)};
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
                    const zv_vorlexresultsbase* removing, const std::function<void()>& stillWorking)
        : protein_(protein), ranked_(ranked), stillWorking_(stillWorking), byQuery_(ranked.size()),
          queryStart_(ranked.size()) {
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
        SequencePlaces sequences = sequencePlaces(ranked);
        sequences_ = std::move(sequences.places);
        order_ = std::move(sequences.order);
        groupByQuery();
    }

    void run() {
        // By sequence, best first within one; the index breaks ties as a stable sort would.
        if (order_.empty()) {
            std::vector<std::pair<std::uint32_t, int>> bySequence;
            bySequence.reserve(ranked_.size());
            for (int i = 0; i < std::ssize(ranked_); ++i)
                bySequence.emplace_back(sequences_[i], i);
            std::ranges::sort(bySequence);
            order_.reserve(bySequence.size());
            for (const auto& [sequence, i] : bySequence)
                order_.push_back(i);
        }
        const std::vector<int>& order = order_;
        for (std::size_t first = 0; first < order.size();) {
            std::size_t last = first + 1;
            while (last < order.size() && sequences_[order[last]] == sequences_[order[first]])
                ++last;
            markSequence(std::span(order).subspan(first, last - first));
            first = last;
        }
    }

private:
    /// The matches of the current sequence that were kept so far, ignored ones aside.
    struct Kept {
        Predecessors all;
        PEPINFO* best = nullptr;
        Traits bestTraits{};
        /// Until the first error-tolerant one, the same as `all`, which stands in for it.
        Predecessors notErrorTolerant;
        bool anyErrorTolerant = false;
        PEPINFO* bestNotErrorTolerant = nullptr;
        Predecessors untilThat; ///< Up to and including `bestNotErrorTolerant`.

        void clear() {
            all.clear();
            notErrorTolerant.clear();
            untilThat.clear();
            anyErrorTolerant = false;
            best = bestNotErrorTolerant = nullptr;
        }

        void add(PEPINFO& entry, const Traits& traits) {
            if (entry.isErrorTolerant() && !std::exchange(anyErrorTolerant, true))
                notErrorTolerant = all;
            all.add(traits);
            if (!best) {
                best = &entry;
                bestTraits = traits;
            }
            if (!bestNotErrorTolerant)
                untilThat.add(traits);
            if (!entry.isErrorTolerant()) {
                if (anyErrorTolerant)
                    notErrorTolerant.add(traits);
                bestNotErrorTolerant = bestNotErrorTolerant ? bestNotErrorTolerant : &entry;
            }
        }
    };

    void groupByQuery() {
        std::vector<NumberAndIndex> byQuery;
        byQuery.reserve(ranked_.size());
        for (std::uint32_t i = 0; i < ranked_.size(); ++i)
            byQuery.push_back(NumberAndIndex::ofSigned(ranked_[i].info->query, i));
        sortByKey(byQuery);
        for (int at = 0, start = 0; at < std::ssize(byQuery); ++at) {
            start = byQuery[at].number() == byQuery[start].number() ? start : at;
            const auto i = static_cast<int>(byQuery[at].index());
            byQuery_[at] = i;
            queryStart_[i] = start;
        }
    }

    void markSequence(std::span<const int> group) {
        while (!group.empty() && ranked_[group.front()].info->ignored)
            group = group.subspan(1);

        kept_.clear();
        const bool byModificationsId = group.size() > 1 && std::ranges::all_of(group, [&](int i) {
                                           return ranked_[i].modificationsId != 0;
                                       });
        numbers_.restart(byModificationsId);
        for (std::size_t done = 0; const int i : group) {
            if (++done % kEntriesPerReport == 0)
                stillWorking_();
            PEPINFO& entry = *ranked_[i].info;
            const FirstPlaces places = firstPlacesOf(protein_, entry);
            const unsigned own =
                liesWhollyInProtein(places) ? zv_vorlexresults::dupe_protein_same : 0;
            entry.duplicate.relations = entry.duplicateNoErrTol.relations = own;

            const Traits traits = group.size() > 1 ? numbers_.of(ranked_[i], places) : Traits();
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

    static bool liesWhollyInProtein(const FirstPlaces& places) {
        return places[zv_peptide::PSM_COMPLETE] ||
               (places[zv_peptide::PSM_CROSSLINK_ALPHA] && places[zv_peptide::PSM_CROSSLINK_BETA]);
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
        const Patterns patterns = kept_.all.patternsWith(traits);
        if (!entry.isErrorTolerant() && kept_.bestNotErrorTolerant) {
            if (!anyRemoves(kept_.untilThat.patternsWith(traits), own))
                markAsBest(kept_.bestNotErrorTolerant->duplicateNoErrTol);
            relate(entry.duplicateNoErrTol,
                   kept_.anyErrorTolerant ? kept_.notErrorTolerant.patternsWith(traits) : patterns);
        }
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
    /// Which relations remove an entry, for one that lies wholly in the protein and one that
    /// does not.
    struct Removals {
        Patterns patterns;
        bool sameQuery = false;
    };
    std::array<Removals, 2> removals_;
    const std::function<void()>& stillWorking_;
    std::vector<std::uint32_t> sequences_; ///< See sequencePlaces().
    std::vector<int> order_;               ///< The entries by sequence, best first within one.
    std::vector<int> byQuery_;    ///< The entries, grouped by query and best first within one.
    std::vector<int> queryStart_; ///< For each entry, where its query starts in `byQuery_`.
    Kept kept_;
    TraitNumbers numbers_; ///< Of the current sequence.
};

} // namespace

void markDuplicates(const ProteinState& protein, std::span<RankedEntry> ranked,
                    const zv_vorlexresultsbase* removing,
                    const std::function<void()>& stillWorking) {
    DuplicateMarker(protein, ranked, removing, stillWorking).run();
}

} // namespace kestrix_internal
