#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "summary/records/protein_state.hpp"

namespace zentavo {
class zv_vorlexresults;
}

namespace kestrix_internal {

/// An entry of a protein with its match, while the protein is being sorted.
struct RankedEntry {
    PEPINFO* info;
    const zentavo::zv_peptide* match;
    double sortingScore;
    std::uint32_t modificationsId = 0; ///< The engine's; see zv_peptide_implbase.
    bool removed = false;
};

class MatchKeys;

/// Relates each entry to the better ones that have its sequence or its query, and sets its
/// duplicate states accordingly. `ranked` is best first. An entry is marked as removed when it has
/// a relation (`zv_vorlexresults::dupe_*` bits) that `removing` removes; none does without it.
/// `keys` numbers the sequences and modifications. `stillWorking` is called now and then.
void markDuplicates(const ProteinState& protein, std::span<RankedEntry> ranked,
                    const zentavo::zv_vorlexresults* removing, MatchKeys& keys,
                    const std::function<void()>& stillWorking);

} // namespace kestrix_internal
