#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrix/summary/protein.hpp"
#include "platform/large_tables.hpp"

namespace kestrix_internal {

class ObservedMasses;

/// Owns the proteins of a summary: one for each database and accession, or, in a protein summary,
/// one for each reading frame of these. A protein keeps its address until it is erased.
class ProteinSet {
public:
    /// Null if absent. Of several frames, the lowest.
    zentavo::zv_protein* find(int database, std::string_view accession) const;

    /// The protein that is neither before nor after `protein` by `operator<`, or null.
    zentavo::zv_protein* findEquivalent(const zentavo::zv_protein& protein) const;

    /// Takes `protein` in, unless the set has an equivalent one; returns the set's own.
    zentavo::zv_protein* insert(zentavo::zv_protein protein);

    /// Says that proteins of these names are about to get a match. See MatchTable::prefetch().
    void prefetch(std::span<const std::string_view> accessions) const;

    /// Destroys the proteins of one hit. Hit numbers must not change after the first call.
    void eraseHit(int hit);

    /// Gives back the room that the proteins' lists of matches grew beyond their length while
    /// matches were added: a large search holds millions, and they are not added to once loaded.
    void releaseSpareRoom();

    /// All proteins by database, accession and frame. Sorts on every call.
    std::vector<zentavo::zv_protein*> inOrder() const;

    /// The queries' observed masses while a run of inference sorts the proteins, or null.
    ObservedMasses* observedMasses() const { return observedMasses_; }
    void setObservedMasses(ObservedMasses* masses) { observedMasses_ = masses; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::unique_ptr<zentavo::zv_protein> protein;
    };

    /// Calls `visit` with each protein that has this database and accession.
    template <typename Visit>
    void forEachFrame(int database, std::string_view accession, Visit visit) const;
    std::size_t wrap(std::size_t index) const { return index & (slots_.size() - 1); }
    void place(Slot slot);
    void erase(const zentavo::zv_protein* protein);

    // Searched once for every protein of every match, hence a flat hash table: a power of two long
    // and at most half full, with each protein in the first free slot from its hash on.
    LargeTable<Slot> slots_ = LargeTable<Slot>(16);
    std::size_t size_ = 0;

    // Proteins get their hit number after they are inserted, so they are filed by it on demand.
    std::vector<const zentavo::zv_protein*> notFiledByHit_;
    std::unordered_map<int, std::vector<const zentavo::zv_protein*>> byHit_;
    ObservedMasses* observedMasses_ = nullptr;
};

} // namespace kestrix_internal
