#pragma once

// A protein brought back from a cache that stores its scores and counts one by one, as the SQL
// summary cache does.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/summary/protein.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// What a cache keeps of a protein: the values that its getters returned when it was written.
struct StoredProteinFigures {
    std::int64_t proteinId = -1;
    double score = 0;
    double nonMudpitScore = 0;
    double scoreWithET = 0;
    int grouping = zentavo::zv_protein::GROUP_UNKNOWN;
    int proteinSummaryHit = 0;
    int hitNumber = 0;
    int longestPeptideLen = 0;
    bool isPmfMixture = false;
    bool isUnigene = false;
    bool updateScoreFromPepScores = false;
    int numPeptides = 0;
    int numDisplayPeptides = 0;
    int numDisplayPeptidesSignificant = 0;
    int numDistinctPeptides = 0;
    int numDistinctPeptidesSignificant = 0;
    int numDistinctUniquePeptides = 0;
    int numDistinctUniquePeptidesSignificant = 0;
    int frame = 0;
    int longestSigPeptideLen = 0;
    int numObservedForEmPAI = 0;
    long coverage = 0;
};

/// Gives `protein` the stored figures, its database, the engine that loads its matches on demand,
/// and its similar proteins and components as (database, accession). Its getters then answer the
/// stored values rather than counting matches. A count that cannot be right (negative, or more
/// than `countLimit` matches, or more than the protein's matches) is forgotten, and worked out
/// from the matches when asked; false then.
bool restoreStoredProtein(zentavo::zv_protein& protein, const StoredProteinFigures& figures,
                          int database, const zv_vorlexresultsbase& engine,
                          std::vector<std::pair<int, std::string>> similar,
                          std::vector<std::pair<int, std::string>> components,
                          std::int64_t countLimit);

} // namespace kestrix_internal
