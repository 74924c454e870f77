#pragma once

#include "platform/pointer_set.hpp"
#include "summary/inference/inference_context.hpp"
#include "summary/inference/lead_choice.hpp"

namespace kestrix_internal {

struct FamilyOutcome {
    zv_protein* lead; ///< Need not be the protein that the search started from.
    bool isHit;       ///< False when no member has enough evidence of its own.
};

/// Gathers the proteins that are linked to `start` by shared significant matches, groups them and
/// assigns their matches to `hit`. Proteins in `placed` belong to earlier families and are left
/// alone; the members of this one are added to it.
FamilyOutcome findFamily(InferenceContext& context, zv_protein& start, int hit,
                         PointerSet<zv_protein>& placed);

/// Gives each protein of a family its grouping and records its relations. Row 0 is the start.
FamilyOutcome groupFamily(InferenceContext& context, const FamilyMatrices& matrices);

} // namespace kestrix_internal
