#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/summary/protein.hpp"

namespace kestrix_internal {

using PEPPOS = zentavo::zv_protein_match_data::PEPPOS;

/// How a match relates to the better matches of its protein.
struct DuplicateState {
    std::uint8_t kind : 3 = zentavo::zv_protein::DUPE_NotDuplicate;
    std::uint8_t relations : 5 = 0; ///< `zv_vorlexresults::dupe_*` bits.

    bool isSameQuery() const { return kind == zentavo::zv_protein::DUPE_DuplicateSameQuery; }
};
static_assert(sizeof(DuplicateState) == 1);

/// Where a match stands in a protein, as the protein keeps it: a `PEPPOS` in a third of its size,
/// since a large search holds millions. The start takes 20 bits and the length beside it 12, the
/// multiplicity a byte, and the part two bits, beside the frame, which is kept as five bits anyway,
/// and the mark that ends the places of an entry. A place whose numbers do not fit is kept whole by
/// the protein (`ProteinRarities::unusual`), and only ProteinState::placeAt() gives its numbers.
struct StoredPlace {
    /// The multiplicity, the part or the length of a place whose protein keeps its numbers.
    static constexpr std::uint8_t kUnusualMultiplicity = 0xff;
    static constexpr std::uint8_t kUnusualPart = 3;
    static constexpr int kStartBits = 20;
    static constexpr int kLengthBits = 12;
    static constexpr std::uint32_t kUnusualLength = (std::uint32_t{1} << kLengthBits) - 1;

    /// The start in the low `kStartBits`, and the end less the start above them.
    std::uint32_t residues = 0;
    char residueBefore = '?';
    char residueAfter = '?';
    std::uint8_t multiplicity = 0;
    std::uint8_t psm : 2 = zentavo::zv_peptide::PSM_COMPLETE;
    std::int8_t frame : 5 = 0; ///< -16 to 15.
    /// The last place of its entry: an entry's places follow one another in
    /// `ProteinRarities::places`.
    bool endsEntry : 1 = false;

    bool isUnusual() const {
        return multiplicity == kUnusualMultiplicity || psm == kUnusualPart || hasUnusualResidues();
    }
    bool hasUnusualResidues() const { return residues >> kStartBits == kUnusualLength; }
    /// The first and last residues, of a place that is not unusual.
    int first() const { return static_cast<int>(residues & kStartMask); }
    int last() const {
        return static_cast<int>((residues & kStartMask) + (residues >> kStartBits));
    }
    void setResidues(std::uint32_t start, std::uint32_t length) {
        residues = start | length << kStartBits;
    }

    /// A place that stands for where an entry's places begin in `ProteinRarities::places`.
    static StoredPlace pointingTo(std::uint32_t index) {
        StoredPlace place;
        place.residues = index;
        return place;
    }
    std::uint32_t pointsTo() const { return residues; }

private:
    static constexpr std::uint32_t kStartMask = (std::uint32_t{1} << kStartBits) - 1;
};
static_assert(sizeof(StoredPlace) == 8);

/// The numbers of a place that do not fit in a `StoredPlace`.
struct UnusualPlace {
    std::uint32_t place = 0; ///< In `ProteinRarities::places`.
    int start = 0;
    int end = 0;
    int multiplicity = 0;
    std::int8_t psm = zentavo::zv_peptide::PSM_COMPLETE;
};

/// A match's ions score as a protein keeps it. A results file writes scores with two decimals, so
/// each is kept as a whole number of hundredths: the double that such a text reads as is exactly
/// that number divided by 100. A score that does not come back so (one that Percolator made, for
/// instance) is kept apart by its protein (`ProteinRarities::rawScores`).
struct StoredScore {
    /// The hundredths of a score that is kept apart.
    static constexpr std::int32_t kApart = INT32_MIN;

    /// The hundredths of `score`, or kApart where they do not give the score back bit for bit.
    static std::int32_t codeOf(double score);
    static double valueOf(std::int32_t hundredths) { return hundredths / kPerUnit; }

private:
    static constexpr double kPerUnit = 100;
};

/// One match in one protein. Proteins hold millions between them, so an entry keeps only what
/// cannot be had otherwise: its one place lies in the entry itself, and only an entry with more
/// places, or with one that `StoredPlace` cannot hold whole, keeps them in
/// `ProteinRarities::places`. The score that counts towards the protein is the match's own
/// (ProteinState::rawScoreOf()), but where one place of the match is counted several times: the
/// protein keeps those few (`ProteinRarities::ownScores`), and the components
/// (`ProteinRarities::componentIds`).
struct PEPINFO {
    int query = 0;
    /// The one place, unless `placesApart`, when `place.pointsTo()` the first of the entry's
    /// places in `ProteinRarities::places`; see `hasPlaces`.
    StoredPlace place = {};
    /// The match's own ions score as `StoredScore` keeps it.
    std::int32_t rawScore = 0;
    std::uint8_t rank = 0;
    DuplicateState duplicate = {};
    DuplicateState duplicateNoErrTol = {}; ///< As if there were no error-tolerant matches.
    /// A `zv_peptide::SEARCH_PHASE`.
    std::uint8_t searchPhase : 2 = zentavo::zv_peptide::SEARCH_PHASE_PRIMARY;
    bool ignored : 1 = false;
    bool isBold : 1 = false;
    bool showCheckbox : 1 = false;
    bool hasPlaces : 1 = false;   ///< Without it `place` means nothing.
    bool placesApart : 1 = false; ///< Its places are in `ProteinRarities::places`.
    bool hasOwnScore : 1 = false; ///< A score of its own in `ProteinRarities::ownScores`.

    bool isErrorTolerant() const { return searchPhase == zentavo::zv_peptide::SEARCH_PHASE_ERRTOL; }
    /// Each spectrum counts once for a protein.
    bool isCountable() const { return query != -1 && !duplicate.isSameQuery(); }
};
static_assert(sizeof(PEPINFO) == 20);

/// A value that is made on first need, and copied with its owner.
template <class T>
class Rare {
public:
    Rare() = default;
    Rare(const Rare& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    /// Copies into the value already made, if there is one, so that it stays where it is.
    Rare& operator=(const Rare& other) {
        if (this == &other)
            return *this;
        if (value_ && other.value_)
            *value_ = *other.value_;
        else
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Rare(Rare&&) noexcept = default;
    Rare& operator=(Rare&&) noexcept = default;
    ~Rare() = default;

    /// Null until made.
    const T* get() const { return value_.get(); }
    T& make() {
        if (!value_)
            value_ = std::make_unique<T>();
        return *value_;
    }
    void reset() { value_.reset(); }

private:
    std::unique_ptr<T> value_;
};

/// Indices in order, in two bytes each while every one fits in 16 bits, as in all but the largest
/// proteins; the first that does not turns the array into one of 32-bit indices, each kept as two
/// halves.
class IndexArray {
public:
    /// Position `position` (from 0), which must exist.
    std::uint32_t operator[](std::size_t position) const {
        if (!wide_)
            return items_[position];
        return items_[2 * position] | std::uint32_t{items_[2 * position + 1]} << kHalfBits;
    }
    /// The indices at positions `first` to before `last`, in order.
    auto range(std::size_t first, std::size_t last) const {
        return std::views::iota(first, last) |
               std::views::transform([this](std::size_t position) { return (*this)[position]; });
    }
    auto items() const { return range(0, size()); }
    std::size_t size() const { return items_.size() >> (wide_ ? 1 : 0); }
    void reserve(std::size_t size) { items_.reserve(wide_ ? 2 * size : size); }
    void add(std::uint32_t index);

private:
    static constexpr int kHalfBits = 16;
    static constexpr std::uint32_t kNarrowLimit = std::uint32_t{1} << kHalfBits;

    /// By position; in wide arrays, the low half and then the high half of each.
    std::vector<std::uint16_t> items_;
    bool wide_ = false;
};

/// Some of a protein's entries in the order that callers see them, each as its index in
/// `ProteinState::entries`: the entry itself has the query and rank. The lookups are given those
/// entries.
class EntryList {
public:
    /// An entry as the list gives it.
    struct Item {
        int query;
        int rank;
        int entry; ///< In `ProteinState::entries`.
    };

    /// Position `position` (from 0), which must exist.
    std::uint32_t operator[](std::size_t position) const { return items_[position]; }
    /// The entries at positions `first` to before `last`, in order.
    auto range(std::size_t first, std::size_t last) const { return items_.range(first, last); }
    auto items() const { return items_.items(); }
    int size() const { return static_cast<int>(items_.size()); }
    void reserve(std::size_t size) { items_.reserve(size); }
    void add(std::uint32_t entry);

    /// The first position (from 0) with this query and rank, or -1.
    int find(std::span<const PEPINFO> entries, int query, int rank) const;
    bool hasQuery(std::span<const PEPINFO> entries, int query) const;

private:
    /// The first position of `byQuery_` that is not before (query, rank), if any.
    std::optional<std::size_t> lowerBound(std::span<const PEPINFO> entries, int query,
                                          int rank) const;

    IndexArray items_;
    /// Positions by query and rank; made on the first search.
    mutable Rare<IndexArray> byQuery_;
};

/// Other proteins, each once, in the order they were added.
struct ProteinReferences {
    using Key = std::pair<int, std::string>; ///< Database and accession.

    std::vector<Key> keys;
    std::vector<std::pair<int, std::int64_t>> ids; ///< Empty when restored from a cache.

    void add(const zentavo::zv_protein& protein);
};

/// The other proteins that a protein names, which most proteins have none of.
struct ProteinRelatives {
    /// Of a mixture or a UniGene entry.
    ProteinReferences components;

    /// Those that it is a same set or a subset of.
    const ProteinReferences& similar() const {
        if (similarByKey_.size() != similar_.keys.size())
            settleSimilar();
        return similar_;
    }
    bool isSimilar(int database, std::string_view accession) const;
    /// Adds the protein to similar() unless it is there already.
    void addSimilar(const zentavo::zv_protein& protein);
    /// Puts similar() in place of what it held, as it stands.
    void setSimilar(std::vector<ProteinReferences::Key> keys);
    /// Forgets the ids of both lists, which a cache does not keep.
    void forgetIds();

private:
    /// similar(), followed by the proteins added since it was last read, which may be there
    /// already: a protein may be a subset of tens of thousands, added one by one, and sorting
    /// each in as it comes would take time that grows with the square of their number.
    mutable ProteinReferences similar_;
    /// Positions in `similar_.keys`, in order of database and accession, of all but the proteins
    /// added since.
    mutable std::vector<std::uint32_t> similarByKey_;

    /// Sorts in the proteins added since similar() was last read, leaving out those that were
    /// there already, and all but the first of any added twice.
    void settleSimilar() const;

    /// The first position of `similarByKey_` whose key is not before this one.
    std::vector<std::uint32_t>::const_iterator similarFrom(int database,
                                                           std::string_view accession) const;
    /// Whether `found`, from similarFrom(), is the position of that very key.
    bool holdsAt(std::vector<std::uint32_t>::const_iterator found, int database,
                 std::string_view accession) const;
};

/// The matches of a protein grouped into distinct peptides.
struct DistinctPeptideTree {
    bool significantOnly = false;
    int flags = 0;
    std::vector<std::vector<const zentavo::zv_peptide*>> groups;
};

/// What a protein holds that few proteins have, so that the rest do not give it room.
struct ProteinRarities {
    /// The places of the entries that do not keep theirs in themselves, those of each in a row.
    std::vector<StoredPlace> places;
    /// By place, for the few places whose numbers `StoredPlace` cannot hold.
    std::vector<UnusualPlace> unusual;
    /// (entry, ions score) of the entries whose score is not their match's, by entry.
    std::vector<std::pair<std::uint32_t, double>> ownScores;
    /// By entry, up to the last whose match's score `StoredScore` cannot hold; 0 for the others,
    /// whose scores are in the entries.
    std::vector<double> rawScores;
    /// By entry; empty while every entry's is 0, as it is but in mixtures and UniGene entries.
    std::vector<int> componentIds;
    std::optional<DistinctPeptideTree> distinctTree;
    /// (hash of the sequence, entry) of the displayed matches, sorted.
    std::vector<std::pair<std::size_t, int>> bySequence;
};

/// Everything that a `zv_protein` holds.
struct ProteinState {
    /// A derived value that is yet to be computed.
    static constexpr int kNotComputed = -1;
    static constexpr int kNoFrame = -2;

    /// A count over all matches, and over the significant ones.
    struct Counts {
        int all = kNotComputed;
        int significant = kNotComputed;

        int get(bool significantOnly) const { return significantOnly ? significant : all; }
    };

    static ProteinState& of(const zentavo::zv_protein& protein) { return *protein.state_; }
    /// How many matches readAheadFrom() prefetches at a time.
    static constexpr int kReadAheadBatch = 32;

    std::span<const StoredPlace> placesOf(const PEPINFO& entry) const {
        if (!entry.hasPlaces)
            return {};
        if (!entry.placesApart)
            return {&entry.place, 1};
        const std::vector<StoredPlace>& places = rarities.get()->places;
        const std::size_t first = entry.place.pointsTo();
        std::size_t last = first;
        while (!places[last].endsEntry)
            ++last;
        return std::span(places).subspan(first, last + 1 - first);
    }
    /// The ions score of the entry, one of `entries`, which the protein counts towards its own.
    double ionsScoreOf(const PEPINFO& entry) const;
    /// The ions score of the entry's match, of one of `entries`.
    double rawScoreOf(const PEPINFO& entry) const {
        // The entry's place in `entries` is what finds a score kept apart.
        assert(!std::less<>()(&entry, entries.data()) &&
               std::less<>()(&entry, entries.data() + entries.size()));
        if (entry.rawScore != StoredScore::kApart)
            return StoredScore::valueOf(entry.rawScore);
        return rarities.get()->rawScores[static_cast<std::size_t>(&entry - entries.data())];
    }
    /// A place of placesOf(), as it was added but for the frame, of which the low five bits are
    /// kept.
    PEPPOS placeAt(const StoredPlace& stored) const;
    /// The first and last residues of a place of placesOf().
    std::pair<int, int> residuesAt(const StoredPlace& stored) const {
        if (!stored.hasUnusualResidues())
            return {stored.first(), stored.last()};
        const PEPPOS place = placeAt(stored);
        return {place.start, place.end};
    }
    /// Adds an entry with its places, its match's score and its own at the end.
    void addEntry(const PEPINFO& entry, std::span<const PEPPOS> entryPlaces, double rawIonsScore,
                  double ionsScore, int componentId);
    /// The `componentId` of the entry, from 1; 0 for none.
    int componentIdOf(const PEPINFO& entry) const;
    /// The first place of that part of the match, if it has one.
    std::optional<PEPPOS> placeOf(const PEPINFO& entry, zentavo::zv_peptide::PSM part) const;
    int longestPlaceOf(const PEPINFO& entry) const;

    /// Match `n` (from 1), or null.
    PEPINFO* displayed(int n) {
        return n >= 1 && n <= display.size() ? &entries[display[n - 1]] : nullptr;
    }
    EntryList::Item itemOf(std::uint32_t entry) const {
        return {entries[entry].query, entries[entry].rank, static_cast<int>(entry)};
    }
    /// The items of a list of this protein's, in order.
    auto itemsOf(const EntryList& list) const {
        return std::views::transform(list.items(),
                                     [this](std::uint32_t entry) { return itemOf(entry); });
    }
    auto displayItems() const { return itemsOf(display); }
    template <class Visit>
    void forEachDisplayed(Visit visit) const {
        for (const std::uint32_t entry : display.items())
            visit(entries[entry]);
    }
    /// Callers walk the matches in order, so every so often this prefetches the next few.
    void readAheadFrom(int n) const {
        if (n % kReadAheadBatch == 1)
            readAheadBatchFrom(n);
    }
    /// Prefetches the batch of matches that starts at match `n`.
    void readAheadBatchFrom(int n) const;
    /// Prefetches the members before `display`, which are those that work on single matches needs.
    void prefetch() const;
    /// Prefetches the memory that the next entry will go to.
    void prefetchListEnds() const;
    void clearLists();
    void clearEntries();
    /// Shrinks `entries` and the lists beside them to their lengths.
    void releaseSpareRoom();

    /// Of one of `entries`.
    bool isSignificant(const PEPINFO& entry) const {
        return isSignificant(entry.query, entry.rank, rawScoreOf(entry));
    }
    bool isSignificant(int query, int rank, double rawIonsScore) const;
    /// The engine's match for the entry, or null.
    zentavo::zv_peptide* matchOf(const PEPINFO& entry) const;

    std::string accession;
    int database = 1;
    zentavo::zv_protein::GROUP grouping = zentavo::zv_protein::GROUP_UNKNOWN;
    std::int64_t proteinId = -1;
    double score = 0;
    double nonMudpitScore = 0;
    double scoreWithET = 0;
    int proteinSummaryHit = 0;
    int hitNumber = 0;
    int placeInFamily = 0; ///< In the family list of its lead, from 1; 0 until looked up.
    int longestPeptideLen = 0;
    zv_vorlexresultsbase* engine = nullptr;
    /// Its number, from 1, among the proteins that the summary remembers for loaded matches; 0
    /// for none. See ProteinsOfMatches.
    std::uint32_t numberAmongLoaded = 0;
    int numPepsFromCache = 0;
    /// The table that gave `numberAmongLoaded`, and the protein it was given to: a protein copied
    /// or moved from a numbered one has the same state, and no number of its own yet.
    const void* numberedBy = nullptr;
    const void* numberedAs = nullptr;
    bool isPmfMixture = false;
    bool isUnigene = false;
    bool scoreFromPeptides = false;
    bool fromCache = false;        ///< Restored from a cache record; matches come on demand.
    bool queriesFromCache = false; ///< `entries` has queries and ranks only.
    bool sorted = false;

    /// What few proteins have; null until rare() makes it. Every match added to the protein asks
    /// whether it is there, so it lies among what prefetch() fetches.
    Rare<ProteinRarities> rarities;
    ProteinRarities& rare() { return rarities.make(); }
    std::vector<PEPINFO> entries; ///< In order of arrival, removed duplicates included.
    EntryList display;
    /// The ignored matches, in display order; empty unless made. The empty list is shared by
    /// every protein, and searching it writes nothing.
    const EntryList& ignored() const {
        static const EntryList none;
        return ignored_.get() ? *ignored_.get() : none;
    }
    EntryList& makeIgnored() { return ignored_.make(); }

    /// Empty unless made.
    const ProteinRelatives& relatives() const {
        static const ProteinRelatives none;
        return relatives_.get() ? *relatives_.get() : none;
    }
    ProteinRelatives& makeRelatives() { return relatives_.make(); }
    /// Gives the protein the similar proteins and components that a cache names, which has no ids.
    void restoreRelatives(std::vector<ProteinReferences::Key> similar,
                          std::vector<ProteinReferences::Key> components, bool keepIds);

    // Computed on first use.
    Counts numDisplayed;
    Counts numDistinct;
    Counts numDistinctUnique;
    int longestSigPeptideLen = kNotComputed;
    int numObservedForEmPAI = kNotComputed;
    long coverage = kNotComputed;
    int frame = kNoFrame;
    std::optional<int> memberNumber;
    /// The first two different (hit, family member) pairs that the protein stands for, which is
    /// all that the uniqueness of its matches asks; with subset proteins counted, and ignored.
    /// Kept for a protein that stands for others, which are found by name, since each of its
    /// matches asks; few proteins do, so the pairs are made for those alone.
    struct FirstUnits {
        std::array<std::pair<int, int>, 2> units{};
        std::int8_t size = kNotComputed;
    };
    Rare<std::array<FirstUnits, 2>> firstUnits;

private:
    Rare<ProteinRelatives> relatives_;
    /// Few proteins have ignored matches.
    Rare<EntryList> ignored_;

    /// Calls `visit` with each list that is kept by entry or by place, if the protein has them.
    template <class Visit>
    void forEachListBesideEntries(Visit visit) {
        if (!rarities.get())
            return;
        ProteinRarities& more = rare();
        visit(more.places);
        visit(more.unusual);
        visit(more.ownScores);
        visit(more.rawScores);
        visit(more.componentIds);
    }
    /// `place` as a `StoredPlace`, and whether it holds all of it.
    static std::pair<StoredPlace, bool> storedPlace(const PEPPOS& place);
    void addPlace(const PEPPOS& place);
};

/// The number of residues from `first` to `last`, as a protein counts the length of a place.
int placeLength(int first, int last);

/// The figures of a protein that its cache record holds, each worked out at most once and then
/// kept by the protein. -1 stands for a figure that cannot be worked out, as in the record.
struct ProteinFigures {
    int numPeptides = 0;
    ProteinState::Counts displayed;      ///< Displayed matches that count, all and significant.
    ProteinState::Counts distinct;       ///< Distinct sequences, all and significant.
    ProteinState::Counts distinctUnique; ///< The same of sequences unique to the protein.
    int frame = ProteinState::kNoFrame;
    int longestSigPeptideLen = 0;
    int numObservedForEmPAI = 0;
    long coverage = 0;
};

/// Works out what is missing, in the order that the protein's cache record lists the figures, and
/// returns them all. May load the protein's matches from a cache.
ProteinFigures figuresOf(const zentavo::zv_protein& protein);

/// Forgets the counts of a protein restored from a cache if any is impossible: negative, a count of
/// matches above `limit`, or another count above that. They are then worked out from the matches.
/// False if they were forgotten.
bool forgetImpossibleCounts(ProteinState& state, std::int64_t limit);

/// The summary's threshold for a match, as a whole score.
double significanceThreshold(const zv_vorlexresultsbase& engine, int query, int rank);

// zv_protein::addOnePeptide() and sortPeptides() with the engine itself, which the engine's own
// loads use: a caller may keep the engine past the summary that they name (see getResultsPtr()).
void addMatchToProtein(zentavo::zv_protein& protein, zv_vorlexresultsbase* engine, int query,
                       int rank, const zentavo::zv_protein_match_data& places, double ionsScore,
                       double rawIonsScore, const zentavo::zv_protein* component,
                       zentavo::zv_peptide::SEARCH_PHASE phase, bool ignored);
void sortMatchesOfProtein(zentavo::zv_protein& protein, const zv_vorlexresultsbase& engine,
                          bool keepAlive = false, int percent = 0, const char* accession = "",
                          int hit = 0);

/// The entry of match `n` (from 1) of the protein, once its accessors have nothing left to load
/// from a cache; null before that, and for a match that does not exist. Walks over many proteins
/// read their entries so, and ask the accessors only where this is null: they then give the same.
inline const PEPINFO* loadedEntry(const zentavo::zv_protein& protein, int n) {
    ProteinState& state = ProteinState::of(protein);
    const bool loaded = !state.engine || !state.fromCache || state.sorted;
    return loaded ? state.displayed(n) : nullptr;
}

/// `getPeptideQuery(n)`, `getPeptideP(n)` and `getPeptideDuplicate(n, withErrTol)` of a protein.
inline int queryOf(const zentavo::zv_protein& protein, int n) {
    const PEPINFO* entry = loadedEntry(protein, n);
    if (!entry)
        return protein.getPeptideQuery(n);
    ProteinState::of(protein).readAheadFrom(n);
    return entry->query;
}
inline int rankOf(const zentavo::zv_protein& protein, int n) {
    const PEPINFO* entry = loadedEntry(protein, n);
    return entry ? entry->rank : protein.getPeptideP(n);
}
inline zentavo::zv_protein::DUPLICATE duplicateOf(const zentavo::zv_protein& protein, int n,
                                                  bool withErrTol) {
    const PEPINFO* entry = loadedEntry(protein, n);
    if (!entry)
        return protein.getPeptideDuplicate(n, withErrTol);
    return static_cast<zentavo::zv_protein::DUPLICATE>(
        (withErrTol ? entry->duplicate : entry->duplicateNoErrTol).kind);
}

/// The summary's match, or null.
template <class Summary>
zentavo::zv_peptide* findMatch(Summary& summary, int query, int rank) {
    zentavo::zv_peptide* match = nullptr;
    return summary.getPeptide(query, rank, match) ? match : nullptr;
}

} // namespace kestrix_internal
