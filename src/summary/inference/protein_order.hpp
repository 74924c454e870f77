#pragma once

#include <vector>

#include "kestrix/summary/protein.hpp"

namespace kestrix_internal {

/// How proteins of equal score are ranked as candidates for a hit.
enum class ProteinSortMode {
    PeptideSummary = 0, ///< By score with error-tolerant matches, then naturally by accession.
    ProteinSummary = 1, ///< Mixtures first, then as the results file numbers its hits.
    SingleTagQuery = 2, ///< By the mass error of the first match.
};

/// The order in which proteins become hits and in which a protein's relatives are listed.
struct proteinOrder {
    ProteinSortMode sortMode;
    const zv_vorlexresultsbase* engine;

    bool operator()(const zentavo::zv_protein* a, const zentavo::zv_protein* b) const;
};

/// Sorts the proteins stably by `order` and keeps, of those that rank the same, only the first.
/// What most comparisons ask is read once for each protein: a search has tens of thousands of
/// them, all over memory.
void rankAndDropTies(std::vector<zentavo::zv_protein*>& proteins, proteinOrder order);

/// The order within a family: by score, then database, then accession.
struct scoreOrder {
    bool operator()(const zentavo::zv_protein* a, const zentavo::zv_protein* b) const;
};

} // namespace kestrix_internal
