#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// An entry of a protein with its match, while the protein is being sorted.
struct RankedEntry {
    PEPINFO* info;
    const zentavo::zv_peptide* match;
    double sortingScore;
    /// The engine's numbers of the match's sequence and modifications, or 0; see
    /// zv_peptide_implbase.
    std::uint32_t sequenceId = 0;
    std::uint32_t modificationsId = 0;
    bool removed = false;
};

/// Relates each entry to the better ones that have its sequence or its query, and sets its
/// duplicate states accordingly. `ranked` is best first. An entry is marked as removed when it has
/// a relation (`zv_vorlexresults::dupe_*` bits) that the engine `removing` removes; none does
/// without it.
/// `stillWorking` is called now and then.
void markDuplicates(const ProteinState& protein, std::span<RankedEntry> ranked,
                    const zv_vorlexresultsbase* removing,
                    const std::function<void()>& stillWorking);

} // namespace kestrix_internal
