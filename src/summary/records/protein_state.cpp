/*
 * Keeps a protein's matches in little memory and gives them back whole. An entry holds a short
 * code for its score and, if it has a single ordinary place, that place itself; what does not fit
 * goes to side lists tied to the entry by its index, so entries must keep the order in which they
 * were added. The display lists hold indices of entries, and an order by query is built when first
 * searched. Similar proteins are only appended, then sorted and rid of repeats when next needed.
 */
#include "summary/records/protein_state.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <numeric>
#include <ranges>
#include <tuple>

#include "platform/numbers.hpp"
#include "platform/prefetch.hpp"
#include "summary/engine/results_engine.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;

// An index takes one 16-bit item while all are below the limit. The first that reaches it turns
// the whole array wide, with two items an index, low half first: 70000 is kept as 4464 and 1.
void IndexArray::add(std::uint32_t index) {
    if (!wide_ && index >= kNarrowLimit) {
        std::vector<std::uint16_t> wide;
        // The room asked for is kept: display order is not entry order, so a list may widen
        // with its first entries.
        wide.reserve(2 * std::max(items_.capacity(), items_.size() + 1));
        // What is already here was below the limit, so its high half is 0.
        for (const std::uint16_t narrow : items_) {
            wide.push_back(narrow);
            wide.push_back(0);
        }
        items_ = std::move(wide);
        wide_ = true;
    }
    // The cast keeps the low half, which in a narrow array is the whole index.
    items_.push_back(static_cast<std::uint16_t>(index));
    if (wide_)
        items_.push_back(static_cast<std::uint16_t>(index >> kHalfBits));
}

// The order by query would lack the new entry, so it is dropped and the next search builds it
// again. Adding and searching in turn therefore costs a sort each time.
void EntryList::add(std::uint32_t entry) {
    items_.add(entry);
    byQuery_.reset();
}

// Gives a position in this list, not an index into `entries`: that of the first entry, by query
// and rank, that is not below the one asked for. There is none if the list is empty or all its
// entries are below. `entries` must be the array that the list's indices refer to.
std::optional<std::size_t> EntryList::lowerBound(std::span<const PEPINFO> entries, int query,
                                                 int rank) const {
    // Before `byQuery_` is made: every protein without ignored matches shares one empty list
    // (ProteinState::ignored()), which threads may search at once, so it must never be written.
    if (items_.size() == 0)
        return std::nullopt;
    const auto keyOf = [&](std::uint32_t position) {
        const PEPINFO& entry = entries[(*this)[position]];
        return std::pair(entry.query, static_cast<int>(entry.rank));
    };
    // Made by the first search, although the method is const, and kept until add() drops it.
    if (!byQuery_.get()) {
        // Sorting the keys themselves, with the position last to keep equal ones in order, spares
        // each comparison a look into the list.
        struct Key {
            int query;
            int rank;
            std::uint32_t position;
        };
        std::vector<Key> keys;
        keys.reserve(items_.size());
        for (std::uint32_t position = 0; const std::uint32_t entry : items())
            keys.push_back({entries[entry].query, entries[entry].rank, position++});
        std::ranges::sort(
            keys, {}, [](const Key& key) { return std::tuple(key.query, key.rank, key.position); });
        IndexArray& byQuery = byQuery_.make();
        byQuery.reserve(keys.size());
        for (const Key& key : keys)
            byQuery.add(key.position);
    }
    const auto positions = byQuery_.get()->items();
    // For a list whose entries have queries 9, 4 and 7, all of rank 1, `byQuery_` is 1, 2, 0.
    // Looking for query 7 gives position 2, and so does looking for query 5, so callers must
    // compare what they get with what they asked for.
    const auto found = std::ranges::lower_bound(positions, std::pair(query, rank), {}, keyOf);
    if (found == positions.end())
        return std::nullopt;
    return static_cast<std::size_t>(*found);
}

// The position counts from 0, and -1 means not found. If several entries share the query and rank,
// the one that comes first in the list is found.
int EntryList::find(std::span<const PEPINFO> entries, int query, int rank) const {
    const std::optional<std::size_t> position = lowerBound(entries, query, rank);
    if (!position)
        return -1;
    const PEPINFO& entry = entries[(*this)[*position]];
    return entry.query == query && entry.rank == rank ? static_cast<int>(*position) : -1;
}

bool EntryList::hasQuery(std::span<const PEPINFO> entries, int query) const {
    // No rank is below INT_MIN, so this lands on the first entry of the query if it has one.
    const std::optional<std::size_t> position = lowerBound(entries, query, INT_MIN);
    return position && entries[(*this)[*position]].query == query;
}

// Keys and ids are appended together, so the last ids belong to the last keys. settleSimilar()
// relies on this to remove a repeat from both.
void ProteinReferences::add(const zentavo::zv_protein& protein) {
    keys.emplace_back(protein.getDB(), protein.getAccession());
    ids.emplace_back(protein.getDB(), protein.getProteinId());
}

namespace {

// Lets accessions be compared without copying them. The view is good only while the key stays
// where it is.
std::pair<int, std::string_view> viewOf(const ProteinReferences::Key& key) {
    return {key.first, key.second};
}

} // namespace

// Searches only the settled keys, those that `similarByKey_` covers. Added ones are not seen until
// settleSimilar() has run.
std::vector<std::uint32_t>::const_iterator
ProteinRelatives::similarFrom(int database, std::string_view accession) const {
    return std::ranges::lower_bound(
        similarByKey_, std::pair(database, accession), {},
        [this](std::uint32_t position) { return viewOf(similar_.keys[position]); });
}

// A lower bound may be the end or a greater key, so the key found is compared too.
bool ProteinRelatives::holdsAt(std::vector<std::uint32_t>::const_iterator found, int database,
                               std::string_view accession) const {
    return found != similarByKey_.end() &&
           viewOf(similar_.keys[*found]) == std::pair(database, accession);
}

bool ProteinRelatives::isSimilar(int database, std::string_view accession) const {
    settleSimilar();
    return holdsAt(similarFrom(database, accession), database, accession);
}

// Only appends, repeats included. Sorting waits for the next question, so a run of additions costs
// one sort and one merge.
void ProteinRelatives::addSimilar(const zentavo::zv_protein& protein) {
    similar_.add(protein);
}

// Replaces the keys but not the ids. What is pending is settled first, so that its repeats leave
// the ids as well; afterwards `similarByKey_` covers every key and nothing counts as pending. The
// given keys are taken as they are, with any repeats.
void ProteinRelatives::setSimilar(std::vector<ProteinReferences::Key> keys) {
    settleSimilar();
    similar_.keys = std::move(keys);
    similarByKey_.resize(similar_.keys.size());
    std::iota(similarByKey_.begin(), similarByKey_.end(), 0);
    std::ranges::stable_sort(similarByKey_, {}, [this](std::uint32_t position) {
        return viewOf(similar_.keys[position]);
    });
}

// Settling must come before clearing: it finds the ids of the added proteins by counting back from
// the end of `ids`, and with pending keys and no ids that count would fall below zero.
void ProteinRelatives::forgetIds() {
    settleSimilar();
    similar_.ids.clear();
    components.ids.clear();
}

// Brings the keys added since the last call into the sorted order. They are the ones from position
// `similarByKey_.size()` on. A key that is already known is removed along with its id, so the
// first one added stays.
void ProteinRelatives::settleSimilar() const {
    const std::size_t settled = similarByKey_.size();
    const std::size_t numAdded = similar_.keys.size() - settled;
    if (numAdded == 0)
        return;
    const auto keyOf = [this](std::uint32_t position) { return viewOf(similar_.keys[position]); };
    // By key, and the first added of equal keys first.
    std::vector<std::uint32_t> added(numAdded);
    std::iota(added.begin(), added.end(), static_cast<std::uint32_t>(settled));
    std::ranges::stable_sort(added, {}, keyOf);

    // Whether each, in the order of adding, was there already or added before; empty while none.
    std::vector<bool> repeated;
    // Equal keys are neighbours in `added`, so a look at the one before finds repeats among the
    // new, and the search finds those among the settled.
    for (std::size_t i = 0; i < numAdded; ++i) {
        const auto [database, accession] = keyOf(added[i]);
        if ((i > 0 && keyOf(added[i - 1]) == std::pair(database, accession)) ||
            holdsAt(similarFrom(database, accession), database, accession)) {
            // Only the first call changes the size; later ones leave the marks already made.
            repeated.resize(numAdded);
            repeated[added[i] - settled] = true;
        }
    }
    if (!repeated.empty()) {
        // The ids of the added proteins end `ids`, in the same order; before them may be fewer
        // ids than keys, since a cache keeps none.
        const std::size_t firstId = similar_.ids.size() - numAdded;
        std::vector<std::uint32_t> movedTo(numAdded);
        std::size_t kept = 0;
        // Closes the gaps that repeats leave, keeping the order of adding. With A and C settled
        // and A, B, B, D added at 2 to 5, the ones at 2 and 4 are repeats: B moves from 3 to 2, D
        // from 5 to 3, and four keys remain.
        for (std::size_t i = 0; i < numAdded; ++i) {
            if (repeated[i])
                continue;
            movedTo[i] = static_cast<std::uint32_t>(settled + kept);
            // With nothing dropped before it the key is already in place, and moving a string onto
            // itself would leave its value unspecified.
            if (kept != i) {
                similar_.keys[settled + kept] = std::move(similar_.keys[settled + i]);
                similar_.ids[firstId + kept] = similar_.ids[firstId + i];
            }
            ++kept;
        }
        similar_.keys.resize(settled + kept);
        similar_.ids.resize(firstId + kept);
        // This has to precede the renumbering, since `repeated` is looked up by the old positions.
        std::erase_if(added, [&](std::uint32_t position) { return repeated[position - settled]; });
        for (std::uint32_t& position : added)
            position = movedTo[position - settled];
    }
    // Both runs are sorted by key, so a merge is enough to restore the order.
    similarByKey_.insert(similarByKey_.end(), added.begin(), added.end());
    std::ranges::inplace_merge(
        similarByKey_, similarByKey_.begin() + static_cast<std::ptrdiff_t>(settled), {}, keyOf);
}

void ProteinState::restoreRelatives(std::vector<ProteinReferences::Key> similar,
                                    std::vector<ProteinReferences::Key> components, bool keepIds) {
    // A protein without relatives is spared the object that holds them, but one that exists
    // already must still be emptied.
    if (similar.empty() && components.empty() && !relatives_.get())
        return;
    ProteinRelatives& relatives = makeRelatives();
    relatives.setSimilar(std::move(similar));
    relatives.components.keys = std::move(components);
    if (!keepIds)
        relatives.forgetIds();
}

namespace {

/// Makes room for `more` elements at the end, growing by half rather than doubling: loading fills
/// the lists of every protein at once, so their spare room is part of the summary's peak memory.
template <class T>
void makeRoom(std::vector<T>& list, std::size_t more) {
    if (list.size() + more > list.capacity())
        list.reserve(std::max(list.size() + more, list.size() + list.size() / 2));
}

// Keeps the low five bits and reads them as a signed number from -16 to 15. For -3 they are 29; 29
// ^ 16 is 13, and 13 - 16 is -3 again.
std::int8_t signedFiveBits(int value) {
    return static_cast<std::int8_t>(((value & 0x1f) ^ 0x10) - 0x10);
}

} // namespace

// Packs a place into its short form, and tells whether all of it fitted. If not, the caller must
// keep the full values aside, as addPlace() does.
std::pair<StoredPlace, bool> ProteinState::storedPlace(const PEPPOS& place) {
    // The part has always been kept in a byte.
    const auto part = static_cast<std::int8_t>(place.psm);
    // The marker value itself counts as unusual, so finding it in a stored place can only mean
    // that the real value is kept elsewhere.
    const bool usualMultiplicity =
        place.multiplicity >= 0 && place.multiplicity < StoredPlace::kUnusualMultiplicity;
    const bool usualPart = part >= 0 && part < StoredPlace::kUnusualPart;
    // Worked out in 64 bits, since the difference of two ints may not fit in one. It is one less
    // than the number of residues: 10 to 20 gives 10.
    const std::int64_t length = std::int64_t{place.end} - place.start;
    const bool usualResidues = place.start >= 0 &&
                               place.start < std::int64_t{1} << StoredPlace::kStartBits &&
                               length >= 0 && length < StoredPlace::kUnusualLength;
    StoredPlace stored{
        .residueBefore = place.residueBefore,
        .residueAfter = place.residueAfter,
        .multiplicity = usualMultiplicity ? static_cast<std::uint8_t>(place.multiplicity)
                                          : StoredPlace::kUnusualMultiplicity,
        .psm = usualPart ? static_cast<std::uint8_t>(part) : StoredPlace::kUnusualPart,
        .frame = signedFiveBits(place.frame),
    };
    if (usualResidues)
        stored.setResidues(static_cast<std::uint32_t>(place.start),
                           static_cast<std::uint32_t>(length));
    else
        stored.setResidues(0, StoredPlace::kUnusualLength);
    return {stored, usualMultiplicity && usualPart && usualResidues};
}

// An unusual place is recorded under its index in `places`. That index only grows as places are
// added, which keeps `unusual` sorted for the search in placeAt().
void ProteinState::addPlace(const PEPPOS& place) {
    const auto [stored, whole] = storedPlace(place);
    ProteinRarities& more = rare();
    more.places.push_back(stored);
    if (!whole)
        more.unusual.push_back({static_cast<std::uint32_t>(more.places.size() - 1), place.start,
                                place.end, place.multiplicity,
                                static_cast<std::int8_t>(place.psm)});
}

PEPPOS ProteinState::placeAt(const StoredPlace& stored) const {
    PEPPOS place{
        .start = stored.first(),
        .end = stored.last(),
        .multiplicity = stored.multiplicity,
        .psm = static_cast<zv_peptide::PSM>(stored.psm),
        .residueBefore = stored.residueBefore,
        .residueAfter = stored.residueAfter,
        .frame = stored.frame,
    };
    // Only the places kept in `places` can be unusual, and they are added in order, as are these.
    if (stored.isUnusual()) {
        const ProteinRarities& more = *rarities.get();
        // The index comes from the address, so an unusual place must be passed as the element of
        // `places` itself; a copy could not be looked up.
        const auto index = static_cast<std::size_t>(&stored - more.places.data());
        const auto found = std::ranges::lower_bound(more.unusual, index, {}, &UnusualPlace::place);
        if (found != more.unusual.end() && found->place == index) {
            place.start = found->start;
            place.end = found->end;
            place.multiplicity = found->multiplicity;
            place.psm = static_cast<zv_peptide::PSM>(found->psm);
        }
    }
    return place;
}

std::optional<PEPPOS> ProteinState::placeOf(const PEPINFO& entry, zv_peptide::PSM part) const {
    for (const StoredPlace& place : placesOf(entry)) {
        // The stored part answers directly unless it is the marker; only then is the full place
        // looked up.
        const bool inPart =
            place.psm != StoredPlace::kUnusualPart ? place.psm == part : placeAt(place).psm == part;
        if (inPart)
            return placeAt(place);
    }
    return std::nullopt;
}

// Gives 0 for an entry without places.
int ProteinState::longestPlaceOf(const PEPINFO& entry) const {
    int longest = 0;
    for (const StoredPlace& place : placesOf(entry)) {
        const auto [first, last] = residuesAt(place);
        longest = std::max(longest, placeLength(first, last));
    }
    return longest;
}

std::int32_t StoredScore::codeOf(double score) {
    // Beyond this the hundredths may not fit, and negative zero would come back positive.
    constexpr double kLimit = 2e7;
    // Written as a negation so that a NaN, for which every comparison is false, is kept apart too.
    if (!(std::fabs(score) < kLimit) || (score == 0 && std::signbit(score)))
        return kApart;
    const auto hundredths = static_cast<std::int32_t>(std::lround(score * kPerUnit));
    // The code is used only if it gives back exactly the same score: 12.5 becomes 1250 and returns
    // as 12.5, but 12.345 would return rounded and is kept apart.
    return valueOf(hundredths) == score ? hundredths : kApart;
}

// The entry is appended first, so its index is `entries.size() - 1` in every side list below.
// Those lists are made only when an entry needs them, and most are padded or keyed by that index.
void ProteinState::addEntry(const PEPINFO& entry, std::span<const PEPPOS> entryPlaces,
                            double rawIonsScore, double ionsScore, int componentId) {
    makeRoom(entries, 1);
    PEPINFO& added = entries.emplace_back(entry);
    added.rawScore = StoredScore::codeOf(rawIonsScore);
    // The list ends with the last entry whose score is kept apart; those between have 0.
    if (added.rawScore == StoredScore::kApart) {
        std::vector<double>& rawScores = rare().rawScores;
        makeRoom(rawScores, entries.size() - rawScores.size());
        // Pads the entries in between. If only entries 0 and 3 have their score apart, the list is
        // s0, 0, 0, s3, and an entry's index is also its index here.
        rawScores.resize(entries.size() - 1, 0);
        rawScores.push_back(rawIonsScore);
    }
    added.hasPlaces = !entryPlaces.empty();
    // A single place that fits is kept in the entry itself. Several places, or one that does not
    // fit, go to the shared list.
    if (entryPlaces.size() == 1) {
        const auto [stored, whole] = storedPlace(entryPlaces.front());
        added.place = stored;
        added.placesApart = !whole;
    } else {
        added.placesApart = added.hasPlaces;
    }
    if (added.placesApart) {
        std::vector<StoredPlace>& places = rare().places;
        makeRoom(places, entryPlaces.size());
        // Taken before the places are added, so that it is the index of the first of them.
        added.place = StoredPlace::pointingTo(static_cast<std::uint32_t>(places.size()));
        for (const PEPPOS& place : entryPlaces)
            addPlace(place);
        // The entry records only where its places start, so the last one has to be marked.
        places.back().endsEntry = true;
    }
    // Compared bit for bit, so that the score given back is the very one given.
    added.hasOwnScore =
        std::bit_cast<std::uint64_t>(ionsScore) != std::bit_cast<std::uint64_t>(rawIonsScore);
    if (added.hasOwnScore)
        rare().ownScores.emplace_back(static_cast<std::uint32_t>(entries.size() - 1), ionsScore);
    // The list starts with the first entry that has a component, which may be the first entry.
    if (componentId != 0 || (rarities.get() && !rarities.get()->componentIds.empty())) {
        std::vector<int>& componentIds = rare().componentIds;
        // Entries before the first with a component get 0. From then on each entry adds its own,
        // so the list stays as long as `entries`.
        componentIds.resize(entries.size() - 1, 0);
        componentIds.push_back(componentId);
    }
}

// The entry must be an element of `entries`, not a copy, because its index is worked out from its
// address.
double ProteinState::ionsScoreOf(const PEPINFO& entry) const {
    if (!entry.hasOwnScore)
        return rawScoreOf(entry);
    // Entries are added in order, and so are their scores.
    const auto index = static_cast<std::uint32_t>(&entry - entries.data());
    const auto& ownScores = rarities.get()->ownScores;
    const auto found =
        std::ranges::lower_bound(ownScores, index, {}, &std::pair<std::uint32_t, double>::first);
    return found != ownScores.end() && found->first == index ? found->second : rawScoreOf(entry);
}

// Needs an element of `entries` as well. Without a list, or beyond its end, the answer is 0, which
// is what addEntry() leaves out.
int ProteinState::componentIdOf(const PEPINFO& entry) const {
    const auto index = static_cast<std::size_t>(&entry - entries.data());
    const ProteinRarities* more = rarities.get();
    return more && index < more->componentIds.size() ? more->componentIds[index] : 0;
}

// `n` counts the displayed matches from 1. Outside the list, or without an engine, nothing is
// done.
void ProteinState::readAheadBatchFrom(int n) const {
    if (!engine || n < 1 || n > display.size())
        return;
    const auto batchFrom = [this](int first) {
        // The last batch may be short: from 8 of 10 matches, 10 - 8 + 1 = 3 are left, at positions
        // 7 to 9 of the list.
        const int size = std::min(kReadAheadBatch, display.size() - first + 1);
        return std::views::transform(display.range(static_cast<std::size_t>(first - 1),
                                                   static_cast<std::size_t>(first - 1 + size)),
                                     [this](std::uint32_t entry) { return itemOf(entry); });
    };
    engine->prefetchMatches(batchFrom(n));
    // A match is found through its slot, which would otherwise be fetched only when the batch
    // comes: the next batch's slots arrive while this one is read.
    if (const int next = n + kReadAheadBatch; next <= display.size())
        engine->prefetchMatchSlots(batchFrom(next));
}

void ProteinState::prefetch() const {
    // Covers the object from its start up to `display`, so the order in which the members are
    // declared decides what is fetched.
    prefetchMemory(this,
                   reinterpret_cast<const char*>(&display) - reinterpret_cast<const char*>(this));
}

void ProteinState::prefetchListEnds() const {
    // The address just past the last entry is where the next one is written if there is room.
    prefetchMemory(entries.data() + entries.size(), sizeof(PEPINFO));
}

// Drops the lists made over the entries and leaves the entries. The rarities are checked first, so
// that none are created just to be cleared.
void ProteinState::clearLists() {
    display = {};
    ignored_.reset();
    if (rarities.get())
        rare().bySequence.clear();
}

// The side lists are tied to entries by index, so they have to be emptied along with them.
void ProteinState::clearEntries() {
    clearLists();
    entries.clear();
    forEachListBesideEntries([](auto& list) { list.clear(); });
}

// Shrinking may move the elements, so pointers to entries or places taken before do not hold
// afterwards.
void ProteinState::releaseSpareRoom() {
    entries.shrink_to_fit();
    forEachListBesideEntries([](auto& list) { list.shrink_to_fit(); });
}

// Without an engine, or with a threshold of 0 or less, nothing is significant. A score equal to
// the threshold is.
bool ProteinState::isSignificant(int query, int rank, double rawIonsScore) const {
    const double threshold = engine ? significanceThreshold(*engine, query, rank) : 0;
    return threshold > 0 && rawIonsScore >= threshold;
}

zv_peptide* ProteinState::matchOf(const PEPINFO& entry) const {
    return engine ? findMatch(*engine, entry.query, entry.rank) : nullptr;
}

// Both ends count, so 10 to 20 is 11 residues. The sum is done in double, where extreme ends
// cannot overflow, before it is brought back to an int.
int placeLength(int first, int last) {
    return saturatingCast(1.0 + last - first);
}

double significanceThreshold(const zv_vorlexresultsbase& engine, int query, int rank) {
    return engine.significanceThreshold(query, rank);
}

} // namespace kestrix_internal
