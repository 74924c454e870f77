// Taking over a summary from its cache. Hits and matches stay there until they are asked for.

#include <cmath>

#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {
namespace {

/// Above identity and above homology, each for targets and for decoys.
struct HitCounts {
    int identity = 0;
    int decoyIdentity = 0;
    int homology = 0;
    int decoyHomology = 0;
};

// One row ties a cache getter to the slot of the decoy table that its four counts belong in. The
// cache must list `since` among its fixes before the getter is called.
struct CachedCounts {
    void (zv_peptidesumcache::*read)(int&, int&, int&, int&) const;
    DECOY_STATS_COUNT_TYPE countType;
    DB_MATCH_TYPE matchType;
    BUGFIX_NUM since;
};

// Counts of database matches per PSM have no row, because restoreDecoyStats() gets them from
// getHitCounts() together with the level that all the counts were made for.
constexpr CachedCounts kCachedCounts[] = {
    {&zv_peptidesumcache::getHitCountsSeqFasta, DS_COUNT_SEQUENCE, DM_FASTA, BUGFIX_12123},
    {&zv_peptidesumcache::getHitCountsPsmSL, DS_COUNT_PSM, DM_SPECTRAL_LIBRARY, BUGFIX_12123},
    {&zv_peptidesumcache::getHitCountsPsmBoth, DS_COUNT_PSM, DM_BOTH, BUGFIX_12123},
    {&zv_peptidesumcache::getHitCountsSeqSL, DS_COUNT_SEQUENCE, DM_SPECTRAL_LIBRARY, BUGFIX_12123},
    {&zv_peptidesumcache::getHitCountsSeqBoth, DS_COUNT_SEQUENCE, DM_BOTH, BUGFIX_12123},
    {&zv_peptidesumcache::getHitCountsPsmEt1st, DS_COUNT_PSM, DM_FASTA_FIRST_PASS, BUGFIX_12447},
    {&zv_peptidesumcache::getHitCountsPsmEt2nd, DS_COUNT_PSM, DM_FASTA_SECOND_PASS, BUGFIX_12447},
    {&zv_peptidesumcache::getHitCountsSeqEt1st, DS_COUNT_SEQUENCE, DM_FASTA_FIRST_PASS,
     BUGFIX_12447},
    {&zv_peptidesumcache::getHitCountsSeqEt2nd, DS_COUNT_SEQUENCE, DM_FASTA_SECOND_PASS,
     BUGFIX_12447},
};

// The engine can be const here because decoyStatsOf() hands out references into a mutable table.
void store(const zv_vorlexresultsbase& engine, DECOY_STATS_COUNT_TYPE countType,
           DB_MATCH_TYPE matchType, const HitCounts& counts) {
    engine.decoyStatsOf(false, countType, DS_IDENTITY, matchType) = counts.identity;
    engine.decoyStatsOf(true, countType, DS_IDENTITY, matchType) = counts.decoyIdentity;
    engine.decoyStatsOf(false, countType, DS_HOMOLOGY, matchType) = counts.homology;
    engine.decoyStatsOf(true, countType, DS_HOMOLOGY, matchType) = counts.decoyHomology;
}

// The four values go into the result by position, in the order in which the cache writes them.
LibraryScoreStats readLibraryScoreStats(const zv_peptidesumcache& cache) {
    std::array<double, 4> stats{};
    cache.getSLScoreStats(stats.data());
    return {stats[0], stats[1], stats[2], stats[3]};
}

} // namespace

// The order matters: restoreThresholds() may replace the significance level, and
// restoreDecoyStats() then compares the stored level with the one now in force. Both are told
// which fixes the cache lists, so that each reads only what a cache of that age holds.
void zv_peptidesummarybase::restoreFromCache() {
    const std::string fixes = cache_->getBugsFixed();
    restoreThresholds(fixes);
    restoreDecoyStats(fixes);
    setNucleicAcid(cache_->isNucleicAcid());

    if (reranks_)
        cache_->getSrcRankAndSection(sourceRankCodes_[false], sourceRankCodes_[true]);
    sourceRanksReady_ = true;
    markCreated(CT_SRCRANKINITIALISED);

    cache_->getIonsScoreHistograms(histograms_.topMatch, histograms_.topTen,
                                   histograms_.topMatchLibrary, histograms_.topTenLibrary);
    if (hasFlag2(ZVPEPSUM_PERCOLATOR)) {
        const bool shown = hasFlag(ZVRES_DECOY);
        cache_->getPercolatorScores(percolator_[shown], numQueries());
        // A cache keeps the scores of the side shown only; the other side's come from its file.
        std::vector<PercolatorScores>& other = percolator_[!shown];
        // The table gets its full size before the file is read into it, and is emptied again if
        // reading fails.
        other.assign(storedSize(numQueries(), getMaxRankValue()), PercolatorScores());
        if (readPercolatorOutputFile(!shown, other))
            percolatorBestLoaded_[!shown].assign(static_cast<std::size_t>(numQueries()) + 1, false);
        else
            other.clear();
    }

    inferProteins();
    markComplete();
}

/// The stored hits were made with the rules of their time, so an old cache brings those back.
void zv_peptidesummarybase::restoreThresholds(const std::string& fixes) {
    // An older cache was made without a lower limit on thresholds, so the default floor of 13 must
    // not be applied to its matches.
    if (!listsFix(fixes, BUGFIX_10995))
        thresholdFloor_ = 0;
    // With a target FDR the level in use is the one stored in the cache, not the one in the
    // parameters. It has to be set before anything below works with minProbability().
    if (targetFdr_ > 0 && listsFix(fixes, BUGFIX_13759))
        setMinProbability(cache_->getTargetFdrMinProbability());
    settleSignificanceLevel();

    // An older cache has neither pooled thresholds nor first-pass data, so the getters in the
    // other branch are called only when the fix is listed.
    if (!listsFix(fixes, BUGFIX_12447)) {
        fusionThresholds_ = false;
    } else if (isErrorTolerantSearch()) {
        errTolProbability_ = cache_->getErrTolMinProbability();
        cache_->getQueryHasSignificant1stPass(firstPassSignificant_[false],
                                              firstPassSignificant_[true]);
    }
    if (hasFlag2(ZVPEPSUM_SL_INTEGRATED | ZVPEPSUM_SL_ONLY))
        libraryScoreStats_ = readLibraryScoreStats(*cache_);

    if (listsFix(fixes, BUGFIX_12317)) {
        cache_->getAvePepIdentThresh(averageIdentityThreshold_, averageLibraryThreshold_);
    } else {
        // Thresholds are asked for as "one in x", so a level of 0.05 becomes 20. The results are
        // not used here.
        getAvePeptideIdentityThreshold(1 / minProbability(), DM_FASTA);
        getAvePeptideIdentityThreshold(1 / minProbability(), DM_SPECTRAL_LIBRARY);
    }
}

// Either early return leaves every count at the -1 that means "not counted" and decoyStatsOneInX_
// without a value.
void zv_peptidesummarybase::restoreDecoyStats(const std::string& fixes) {
    double oneInX = 0;
    HitCounts counts;
    if (!cache_->getHitCounts(oneInX, counts.identity, counts.decoyIdentity, counts.homology,
                              counts.decoyHomology))
        return;
    // A level of infinity would pass for every level that is asked about.
    if (oneInX != getValidOneInXprobRnd(oneInX))
        return;
    // The level is stored with six digits, too few to be recognised as the summary's own.
    const double own = 1 / minProbability();
    // For a level of 0.03 the summary's own value is 33.33333... and the cache may hold 33.3333.
    // They differ by about 0.00003, within the allowed 0.0003, so the exact value is kept and
    // later comparisons with it succeed.
    decoyStatsOneInX_ = std::abs(own - oneInX) <= oneInX * 1e-5 ? own : oneInX;
    store(*this, DS_COUNT_PSM, DM_FASTA, counts);

    for (const CachedCounts& cached : kCachedCounts) {
        // A slot whose fix is not listed keeps its -1, so it is not mistaken for a count of zero.
        if (listsFix(fixes, cached.since)) {
            (cache().*cached.read)(counts.identity, counts.decoyIdentity, counts.homology,
                                   counts.decoyHomology);
            store(*this, cached.countType, cached.matchType, counts);
        }
    }
}

} // namespace kestrix_internal
