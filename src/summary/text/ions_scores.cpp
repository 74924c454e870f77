// The score of any match of either side. Decoy counting wants those of every query, so they are
// taken from the cache a rank at a time, and those that cost a parse are remembered.

#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

namespace {

constexpr double kUnknownScore = -1;

} // namespace

double zv_peptidesummary_dat::getIonsScore(int query, int rank, bool decoy) const {
    if (!isValidQandP(query, rank))
        return 0;
    const bool shown = decoy == hasFlag(ZVRES_DECOY);
    if (!shown || isCacheOpen()) {
        if (const double known = scoresOfRank(rank, decoy)[query]; known >= 0)
            return known;
    }
    if (shown) {
        zv_peptide* match = nullptr;
        return getPeptide(query, rank, match) ? match->getIonsScore() : 0;
    }

    // Whoever looks past the best match wants them all, and their lines are at hand only now.
    const int lastRank = rank == 1 ? 1 : getMaxRankValue();
    for (int each = 1; each <= lastRank; ++each) {
        if (double& score = scoresOfRank(each, decoy)[query]; !(score >= 0))
            score = loadCounterpartScore(query, each);
    }
    return scoresOfRank(rank, decoy)[query];
}

std::vector<double>& zv_peptidesummary_dat::scoresOfRank(int rank, bool decoy) const {
    auto& ranks = ionsScores_[decoy];
    ranks.resize(getMaxRankValue() + 1);
    std::vector<double>& scores = ranks[rank];
    if (scores.empty()) {
        scores.assign(numQueries() + 1, kUnknownScore);
        const bool trustworthy =
            cacheHasFix(BUGFIX_11425) || (rank == 1 && cacheHasFix(BUGFIX_11018));
        if (trustworthy && !cache().getRankIonsScores(decoy, rank, scores, numQueries()))
            scores.assign(numQueries() + 1, kUnknownScore);
    }
    return scores;
}

double zv_peptidesummary_dat::loadCounterpartScore(int query, int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch, /*counterpart=*/true);
    if (noMatch || type == N_PSM_TYPES)
        return 0;
    return loadPeptideFromFile(type, query, srcRank, rank)->getIonsScore();
}

} // namespace kestrix_internal
