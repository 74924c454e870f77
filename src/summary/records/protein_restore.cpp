/*
 * Copies the figures a cache stored for a protein into that protein's state, one field at a time,
 * so that they can be answered without reading its matches. The similar proteins and components
 * follow, known by database and accession only. A last pass over the counts decides the result.
 */
#include "summary/records/protein_restore.hpp"

#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

bool restoreStoredProtein(zentavo::zv_protein& protein, const StoredProteinFigures& figures,
                          int database, const zv_vorlexresultsbase& engine,
                          std::vector<std::pair<int, std::string>> similar,
                          std::vector<std::pair<int, std::string>> components,
                          std::int64_t countLimit) {
    ProteinState& state = ProteinState::of(protein);
    state.database = database;
    // The protein loads its matches through the engine when first asked, as the proteins that
    // the engine restores itself do.
    state.engine = const_cast<zv_vorlexresultsbase*>(&engine);
    state.fromCache = true;
    state.proteinId = figures.proteinId;
    state.score = figures.score;
    state.nonMudpitScore = figures.nonMudpitScore;
    state.scoreWithET = figures.scoreWithET;
    state.grouping = static_cast<zentavo::zv_protein::GROUP>(figures.grouping);
    state.proteinSummaryHit = figures.proteinSummaryHit;
    state.hitNumber = figures.hitNumber;
    state.longestPeptideLen = figures.longestPeptideLen;
    state.isPmfMixture = figures.isPmfMixture;
    state.isUnigene = figures.isUnigene;
    state.scoreFromPeptides = figures.updateScoreFromPepScores;
    state.numPepsFromCache = figures.numPeptides;
    // In each of these three pairs the count of all comes first and the count of the significant
    // ones second.
    state.numDisplayed = {figures.numDisplayPeptides, figures.numDisplayPeptidesSignificant};
    state.numDistinct = {figures.numDistinctPeptides, figures.numDistinctPeptidesSignificant};
    state.numDistinctUnique = {figures.numDistinctUniquePeptides,
                               figures.numDistinctUniquePeptidesSignificant};
    state.frame = figures.frame;
    state.longestSigPeptideLen = figures.longestSigPeptideLen;
    state.numObservedForEmPAI = figures.numObservedForEmPAI;
    state.coverage = figures.coverage;

    // The cache gives no protein ids, so ids held from before are dropped; they would not line up
    // with the new keys.
    state.restoreRelatives(std::move(similar), std::move(components), /*keepIds=*/false);
    // This comes last because it judges the counts set above.
    return forgetImpossibleCounts(state, countLimit);
}

} // namespace kestrix_internal
