#pragma once

#include <functional>
#include <vector>

#include "kestrix/logging/error_list.hpp"
#include "summary/inference/peptide_matrix.hpp"

namespace kestrix_internal {

/// The two views of one family; they have the same rows.
struct FamilyMatrices {
    /// The sequences to which each protein has a significant match of its own.
    PeptideMatrix precise;
    /// Also those that explain the same spectra equally well.
    PeptideMatrix smeared;
};

/// All lists are in `scoreOrder`.
struct LeadsAndSubsets {
    struct Subset {
        zentavo::zv_protein* protein;
        std::vector<zentavo::zv_protein*> parents; ///< The leads that account for its sequences.
    };

    std::vector<zentavo::zv_protein*> leads;
    std::vector<Subset> subsets;
};

/// Decides which same-set leads of `smeared` are needed to explain the family's sequences.
///
/// Again and again the protein that explains most of what is still unexplained becomes a lead, and
/// any lead that is left with fewer than `minOwnSequences` sequences to itself becomes a subset.
/// `stillWorking` is called once for each such round.
LeadsAndSubsets eliminate_intersections(const FamilyMatrices& matrices, int minOwnSequences,
                                        zentavo::zv_errs& log,
                                        const std::function<void()>& stillWorking);

} // namespace kestrix_internal
