/*
 * Keeps proteins in an open-addressing hash table keyed by accession, each owned through its slot
 * while callers work with plain pointers. Lookups probe from the accession's hash to the first
 * free slot, so insertion keeps at least half the slots free and erasure closes the gap it leaves.
 * New proteins also wait in a list until a hit is first erased, when they are filed by hit number.
 * Pointers survive growth of the table but not the erasure of their protein.
 */
#include "summary/engine/protein_set.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/prefetch.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

using zentavo::zv_protein;

namespace {

constexpr std::size_t kHashesKeptInPlace = 256;

/// Without the database: an accession is in a few at most.
std::size_t hashOf(std::string_view accession) {
    return std::hash<std::string_view>()(accession);
}

/// The first bytes of an accession as one number, the first the highest, with zeros past its end:
/// where two differ, the accessions compare as they do.
std::uint64_t leadingBytesOf(std::string_view accession) {
    // "AB" gives 0x4142000000000000. The unsigned cast keeps bytes above 127 from spreading their
    // sign over the higher ones.
    std::uint64_t bytes = 0;
    for (std::size_t at = 0; at < sizeof(bytes); ++at) {
        const auto byte = at < accession.size() ? static_cast<unsigned char>(accession[at]) : 0U;
        bytes = bytes << 8 | byte;
    }
    return bytes;
}

} // namespace

// Several proteins can share a database and accession, so the walk goes on after a match until it
// meets a free slot. The stored hash is compared first to spare most reads of the proteins
// themselves.
template <typename Visit>
void ProteinSet::forEachFrame(int database, std::string_view accession, Visit visit) const {
    const std::size_t hash = hashOf(accession);
    for (std::size_t at = wrap(hash); slots_[at].protein; at = wrap(at + 1)) {
        zv_protein& protein = *slots_[at].protein;
        if (slots_[at].hash == hash && protein.getDB() == database &&
            protein.getAccession() == accession)
            visit(protein);
    }
}

// Of the proteins that share the accession, the lowest by their own order; null if there is none.
zv_protein* ProteinSet::find(int database, std::string_view accession) const {
    zv_protein* lowest = nullptr;
    forEachFrame(database, accession, [&](zv_protein& protein) {
        if (!lowest || protein < *lowest)
            lowest = &protein;
    });
    return lowest;
}

// Equivalent means that neither protein orders before the other, which is stricter than sharing a
// database and accession.
zv_protein* ProteinSet::findEquivalent(const zv_protein& wanted) const {
    zv_protein* found = nullptr;
    forEachFrame(wanted.getDB(), wanted.getAccession(), [&](zv_protein& protein) {
        if (!found && !(wanted < protein) && !(protein < wanted))
            found = &protein;
    });
    return found;
}

void ProteinSet::prefetch(std::span<const std::string_view> accessions) const {
    // Asked once for every query, so a query's hashes are kept on the stack unless it has more
    // proteins than most.
    boost::container::small_vector<std::size_t, kHashesKeptInPlace> hashes(accessions.size());
    std::ranges::transform(accessions, hashes.begin(), hashOf);
    const auto forEachProtein = [&](auto fetchNextLink) {
        for (const std::size_t hash : hashes) {
            for (std::size_t at = wrap(hash); slots_[at].protein; at = wrap(at + 1)) {
                if (slots_[at].hash == hash)
                    fetchNextLink(*slots_[at].protein);
            }
        }
    };
    for (const std::size_t hash : hashes)
        prefetchMemory(&slots_[wrap(hash)], sizeof(Slot));
    // Each pass reads what the one before it requested: slots, then proteins, then their states,
    // then the ends of the lists. Merging the passes would make each read wait for memory.
    forEachProtein([](const zv_protein& protein) { prefetchMemory(&protein, sizeof(protein)); });
    forEachProtein([](const zv_protein& protein) { ProteinState::of(protein).prefetch(); });
    forEachProtein([](const zv_protein& protein) { ProteinState::of(protein).prefetchListEnds(); });
}

// If an equivalent protein is present, it is returned and the argument is dropped.
zv_protein* ProteinSet::insert(zv_protein protein) {
    if (zv_protein* present = findEquivalent(protein))
        return present;
    // With 8 slots, the fifth protein doubles the table to 16. The new table is in place before
    // the old slots are moved, so they are placed by its size.
    if (2 * ++size_ > slots_.size()) {
        for (Slot& slot : std::exchange(slots_, LargeTable<Slot>(2 * slots_.size()))) {
            if (slot.protein)
                place(std::move(slot));
        }
    }

    auto owned = std::make_unique<zv_protein>(std::move(protein));
    zv_protein* stored = owned.get();
    place({hashOf(stored->getAccession()), std::move(owned)});
    notFiledByHit_.push_back(stored);
    return stored;
}

void ProteinSet::place(Slot slot) {
    std::size_t at = wrap(slot.hash);
    while (slots_[at].protein)
        at = wrap(at + 1);
    slots_[at] = std::move(slot);
}

// Filing waits until here and uses the hit number a protein has at this moment; a later change of
// number would not move it.
void ProteinSet::eraseHit(int hit) {
    for (const zv_protein* protein : notFiledByHit_)
        byHit_[protein->getHitNumber()].push_back(protein);
    notFiledByHit_.clear();

    // Extracting the entry also removes the list, whose pointers dangle once the proteins are
    // erased.
    if (const auto filed = byHit_.extract(hit)) {
        for (const zv_protein* protein : filed.mapped())
            erase(protein);
    }
}

// The protein must be in the set, as the search stops only at its address.
void ProteinSet::erase(const zv_protein* protein) {
    std::size_t at = wrap(hashOf(protein->getAccession()));
    while (slots_[at].protein.get() != protein)
        at = wrap(at + 1);
    slots_[at] = {};
    // If hashes 5, 5 and 6 fill slots 5 to 7, erasing the first moves the others to 5 and 6.
    --size_;
    // A search ends at the first free slot, so those behind the gap must find their place anew.
    for (at = wrap(at + 1); slots_[at].protein; at = wrap(at + 1))
        place(std::move(slots_[at]));
}

void ProteinSet::releaseSpareRoom() {
    for (const Slot& slot : slots_) {
        if (slot.protein)
            ProteinState::of(*slot.protein).releaseSpareRoom();
    }
}

std::vector<zv_protein*> ProteinSet::inOrder() const {
    // What decides most comparisons lies beside each protein rather than behind it: a search has
    // tens of thousands of them, all over memory.
    struct Keyed {
        int database;
        std::uint64_t leadingBytes;
        zv_protein* protein;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_);
    for (const Slot& slot : slots_) {
        if (slot.protein)
            keyed.push_back({slot.protein->getDB(), leadingBytesOf(slot.protein->getAccession()),
                             slot.protein.get()});
    }
    // The full comparison runs only where the database and the first eight bytes tie.
    std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
        if (a.database != b.database)
            return a.database < b.database;
        if (a.leadingBytes != b.leadingBytes)
            return a.leadingBytes < b.leadingBytes;
        return *a.protein < *b.protein;
    });
    std::vector<zv_protein*> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& each : keyed)
        ordered.push_back(each.protein);
    return ordered;
}

} // namespace kestrix_internal
