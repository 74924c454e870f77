#include "summary/records/protein_state.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ranges>
#include <tuple>

#include "platform/numbers.hpp"
#include "platform/prefetch.hpp"
#include "summary/engine/results_engine.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;

void EntryList::add(std::uint32_t entry) {
    items_.push_back(entry);
    byQuery_.clear();
}

const std::uint32_t* EntryList::lowerBound(std::span<const PEPINFO> entries, int query,
                                           int rank) const {
    const auto keyOf = [&](int position) {
        const PEPINFO& entry = entries[items_[position]];
        return std::pair(entry.query, static_cast<int>(entry.rank));
    };
    if (byQuery_.empty()) {
        // Sorting the keys themselves, with the position last to keep equal ones in order, spares
        // each comparison a look into the list.
        struct Key {
            int query;
            int rank;
            int position;
        };
        std::vector<Key> keys;
        keys.reserve(items_.size());
        for (int position = 0; const std::uint32_t entry : items_)
            keys.push_back({entries[entry].query, entries[entry].rank, position++});
        std::ranges::sort(
            keys, {}, [](const Key& key) { return std::tuple(key.query, key.rank, key.position); });
        byQuery_.reserve(keys.size());
        for (const Key& key : keys)
            byQuery_.push_back(key.position);
    }
    const auto found = std::ranges::lower_bound(byQuery_, std::pair(query, rank), {}, keyOf);
    return found == byQuery_.end() ? nullptr : &items_[*found];
}

int EntryList::find(std::span<const PEPINFO> entries, int query, int rank) const {
    const std::uint32_t* item = lowerBound(entries, query, rank);
    return item && entries[*item].query == query && entries[*item].rank == rank
               ? static_cast<int>(item - items_.data())
               : -1;
}

bool EntryList::hasQuery(std::span<const PEPINFO> entries, int query) const {
    const std::uint32_t* item = lowerBound(entries, query, INT_MIN);
    return item && entries[*item].query == query;
}

void ProteinReferences::add(const zentavo::zv_protein& protein) {
    keys.emplace_back(protein.getDB(), protein.getAccession());
    ids.emplace_back(protein.getDB(), protein.getProteinId());
}

namespace {

/// Makes room for `more` elements at the end, growing by half rather than doubling: loading fills
/// the lists of every protein at once, so their spare room is part of the summary's peak memory.
template <class T>
void makeRoom(std::vector<T>& list, std::size_t more) {
    if (list.size() + more > list.capacity())
        list.reserve(std::max(list.size() + more, list.size() + list.size() / 2));
}

std::int8_t signedFiveBits(int value) {
    return static_cast<std::int8_t>(((value & 0x1f) ^ 0x10) - 0x10);
}

} // namespace

StoredPlace StoredPlace::of(const PEPPOS& place) {
    return {
        .start = place.start,
        .end = place.end,
        .multiplicity = place.multiplicity,
        .psm = static_cast<std::int8_t>(place.psm),
        .residueBefore = place.residueBefore,
        .residueAfter = place.residueAfter,
        .frame = signedFiveBits(place.frame),
    };
}

PEPPOS StoredPlace::toPlace() const {
    return {
        .start = start,
        .end = end,
        .multiplicity = multiplicity,
        .psm = static_cast<zv_peptide::PSM>(psm),
        .residueBefore = residueBefore,
        .residueAfter = residueAfter,
        .frame = frame,
    };
}

std::optional<PEPPOS> ProteinState::placeOf(const PEPINFO& entry, zv_peptide::PSM part) const {
    const auto all = placesOf(entry);
    const auto found = std::ranges::find(all, part, &StoredPlace::psm);
    return found == all.end() ? std::nullopt : std::optional(found->toPlace());
}

int ProteinState::longestPlaceOf(const PEPINFO& entry) const {
    int longest = 0;
    for (const StoredPlace& place : placesOf(entry))
        longest = std::max(longest, saturatingCast(1.0 + place.end - place.start));
    return longest;
}

void ProteinState::addEntry(const PEPINFO& entry, std::span<const PEPPOS> entryPlaces,
                            int componentId) {
    makeRoom(entries, 1);
    makeRoom(places, entryPlaces.size());
    PEPINFO& added = entries.emplace_back(entry);
    added.firstPlace = static_cast<std::uint32_t>(places.size());
    added.hasPlaces = !entryPlaces.empty();
    for (const PEPPOS& place : entryPlaces)
        places.push_back(StoredPlace::of(place));
    if (added.hasPlaces)
        places.back().endsEntry = true;
    // The list starts with the first entry that has a component, which may be the first entry.
    if (componentId != 0 || !componentIds.empty()) {
        componentIds.resize(entries.size() - 1, 0);
        componentIds.push_back(componentId);
    }
}

int ProteinState::componentIdOf(const PEPINFO& entry) const {
    const auto index = static_cast<std::size_t>(&entry - entries.data());
    return index < componentIds.size() ? componentIds[index] : 0;
}

void ProteinState::readAheadBatchFrom(int n) const {
    if (engine && n >= 1 && n <= display.size())
        engine->prefetchMatches(std::views::transform(
            display.items().subspan(n - 1, std::min(kReadAheadBatch, display.size() - n + 1)),
            [this](std::uint32_t entry) { return itemOf(entry); }));
}

void ProteinState::prefetch() const {
    prefetchMemory(this,
                   reinterpret_cast<const char*>(&display) - reinterpret_cast<const char*>(this));
}

void ProteinState::prefetchListEnds() const {
    prefetchMemory(entries.data() + entries.size(), sizeof(PEPINFO));
    prefetchMemory(places.data() + places.size(), sizeof(StoredPlace));
}

void ProteinState::clearLists() {
    display = {};
    ignored = {};
    bySequence.clear();
}

void ProteinState::clearEntries() {
    clearLists();
    entries.clear();
    places.clear();
    componentIds.clear();
}

void ProteinState::releaseSpareRoom() {
    entries.shrink_to_fit();
    places.shrink_to_fit();
    componentIds.shrink_to_fit();
}

bool ProteinState::isSignificant(const PEPINFO& entry) const {
    const double threshold = engine ? significanceThreshold(*engine, entry.query, entry.rank) : 0;
    return threshold > 0 && entry.rawIonsScore >= threshold;
}

zv_peptide* ProteinState::matchOf(const PEPINFO& entry) const {
    return engine ? findMatch(*engine, entry.query, entry.rank) : nullptr;
}

double significanceThreshold(const zv_vorlexresultsbase& engine, int query, int rank) {
    return engine.significanceThreshold(query, rank);
}

} // namespace kestrix_internal
