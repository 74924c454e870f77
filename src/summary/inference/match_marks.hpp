#pragma once

#include "summary/inference/inference_context.hpp"

namespace kestrix_internal {

/// Claims for `hit` the protein's matches that no earlier hit has, and sets their bold and
/// check-box marks. With `ZVRES_REQUIRE_BOLD_RED`, a protein without a top-ranking match to a query
/// that is still unclaimed is refused instead: the result is then false.
bool setBoldAndCheckBoxItems(InferenceContext& context, zv_protein& protein, int hit);

} // namespace kestrix_internal
