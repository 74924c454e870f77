#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "summary/inference/inference_context.hpp"

namespace kestrix_internal {

/// Finds the few proteins that could be same-sets or subsets of a given one, without comparing all.
///
/// A protein can be grouped only under one that has all its peptides, and so its rarest. It is
/// filed under that peptide alone.
class SubsetIndex {
public:
    /// `proteins` must outlive the index.
    SubsetIndex(const InferenceContext& context, std::span<zv_protein* const> proteins);

    /// The positions after `position`, ascending, whose proteins are not grouped yet and may be
    /// grouped under that one. `position` must not go down from one call to the next.
    std::vector<std::size_t> candidatesAfter(std::size_t position);

private:
    /// The hash of a sequence, or a query where proteins are compared by query.
    using Key = std::size_t;

    std::span<zv_protein* const> proteins_;
    std::vector<std::vector<Key>> keysOfProtein_;
    std::unordered_map<Key, std::vector<std::size_t>> filedUnder_;
};

} // namespace kestrix_internal
