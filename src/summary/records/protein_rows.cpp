#include "summary/records/protein_rows.hpp"

#include <utility>

namespace kestrix_internal {

namespace {

/// The number of places of the entry whose first place is `first`.
std::uint32_t placeCount(std::span<const StoredPlace> places, const PEPINFO& entry,
                         std::size_t first) {
    if (!entry.hasPlaces)
        return 0;
    std::size_t last = first;
    while (!places[last].endsEntry)
        ++last;
    return static_cast<std::uint32_t>(last + 1 - first);
}

} // namespace

void ProteinRows::enrol(ProteinState& protein) {
    if (!collecting_ || !protein.entries.empty() || protein.rows.collector)
        return;
    protein.rows = {this, static_cast<std::uint32_t>(proteins_.size()), 0, 0};
    proteins_.push_back(&protein);
}

void ProteinRows::forget(const ProteinState& protein) {
    if (protein.rows.collector == this)
        proteins_[protein.rows.number] = nullptr;
}

void ProteinRows::add(const ProteinState& protein, const PEPINFO& entry,
                      std::span<const StoredPlace> places) {
    PEPINFO collected = entry;
    collected.firstPlace = protein.rows.number;
    arrays_->entries.push_back(collected);
    for (const StoredPlace& place : places)
        arrays_->places.push_back(place);
}

ProteinRows::Counts ProteinRows::starts() const {
    Counts starts{std::vector<std::uint32_t>(proteins_.size() + 1),
                  std::vector<std::uint32_t>(proteins_.size() + 1)};
    const std::span<const StoredPlace> places(arrays_->places.data(), arrays_->places.size());
    for (std::size_t i = 0, place = 0; i < arrays_->entries.size(); ++i) {
        const PEPINFO& entry = arrays_->entries[i];
        const std::uint32_t count = placeCount(places, entry, place);
        ++starts.entries[entry.firstPlace + 1];
        starts.places[entry.firstPlace + 1] += count;
        place += count;
    }
    for (std::size_t n = 1; n <= proteins_.size(); ++n) {
        starts.entries[n] += starts.entries[n - 1];
        starts.places[n] += starts.places[n - 1];
    }
    return starts;
}

void ProteinRows::group() {
    if (!collecting_)
        return;
    collecting_ = false;
    const Counts begin = starts();
    Counts next = begin;

    // Each row is written where its protein's rows go, in the order the rows came, so that each
    // protein's keep their order. Reading the rows in order and writing each to its place costs
    // one scattered write a row; sorting them in place would cost several.
    Arrays grouped;
    grouped.entries.resizeEmpty(arrays_->entries.size());
    grouped.places.resizeEmpty(arrays_->places.size());
    const std::span<const StoredPlace> places(arrays_->places.data(), arrays_->places.size());
    for (std::size_t i = 0, place = 0; i < arrays_->entries.size(); ++i) {
        PEPINFO entry = arrays_->entries[i];
        const std::uint32_t protein = entry.firstPlace;
        const std::uint32_t count = placeCount(places, entry, place);
        entry.firstPlace = next.places[protein] - begin.places[protein];
        grouped.entries[next.entries[protein]++] = entry;
        for (std::uint32_t k = 0; k < count; ++k)
            grouped.places[next.places[protein]++] = places[place++];
    }
    *arrays_ = std::move(grouped);

    for (std::size_t n = 0; n < proteins_.size(); ++n) {
        ProteinState* protein = proteins_[n];
        // One that a copy was assigned to has rows of its own now.
        if (!protein || protein->rows.collector != this || protein->rows.number != n)
            continue;
        protein->entries.share(arrays_->entries.span().subspan(
                                   begin.entries[n], begin.entries[n + 1] - begin.entries[n]),
                               arrays_);
        protein->places.share(
            arrays_->places.span().subspan(begin.places[n], begin.places[n + 1] - begin.places[n]),
            arrays_);
        protein->rows = CollectedRows();
    }
    proteins_ = {};
}

} // namespace kestrix_internal
