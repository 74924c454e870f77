#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

/// An entry of a protein with its match, while the protein is being sorted.
struct RankedEntry {
    PEPINFO* info;
    const zentavo::zv_peptide* match;
    double sortingScore;
    bool removed = false;
};

/// Relates each entry to the better ones that have its sequence or its query, and sets its
/// duplicate states accordingly. `ranked` is best first. An entry is marked as removed when it has
/// a relation (`zv_vorlexresults::dupe_*` bits) that `removes` is true of. `stillWorking` is called
/// now and then.
void markDuplicates(const ProteinState& protein, std::span<RankedEntry> ranked,
                    const std::function<bool(unsigned relation)>& removes,
                    const std::function<void()>& stillWorking);

} // namespace kestrix_internal
