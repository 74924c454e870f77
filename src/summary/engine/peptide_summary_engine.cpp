/*
 * Prepares a peptide summary and brings it to the point where its matches are either restored from
 * a cache or created. makeValidParams() settles the parameters for construction, and the
 * constructor derives the error-tolerant mode, the number of ranks and the tolerance.
 * initialiseSummary() then chooses the kinds of match, opens the cache and sizes the tables, in
 * that order, because the table layout depends on whether the cache is open. The remaining methods
 * fix the significance level, start protein grouping, mark the summary complete and count database
 * types.
 */
#include "summary/engine/peptide_summary_engine.hpp"

#include "kestrix/results/search_params.hpp"
#include "kestrix/system/progress_info.hpp"
#include "platform/numbers.hpp"
#include "results/results_file_access.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {
namespace {

constexpr unsigned int kMergingFlags = ZVPEPSUM_SL_INTEGRATED | ZVPEPSUM_CROSSLINK_INTEGRATED;
constexpr unsigned int kRerankingFlags =
    kMergingFlags | ZVPEPSUM_PERCOLATOR | ZVPEPSUM_REMOVE_CHIMERIC_DUPES;

// The order of the tests decides between overlapping cases: a search with a list of accessions is
// a follow-up whatever the flags say, and the integrated flag wins over the one for the second
// pass.
ErrTolMode errTolModeOf(const zv_vorlexresultsbase& engine) {
    if (!engine.isErrorTolerantSearch())
        return ErrTolMode::None;
    if (!engine.getResfile().params().getACCESSION().empty())
        return ErrTolMode::FollowUp;
    if (engine.hasFlag(ZVRES_INTEGRATED_ERR_TOL))
        return ErrTolMode::Integrated;
    return engine.hasFlag(ZVRES_ERR_TOL) ? ErrTolMode::SecondPass : ErrTolMode::FirstPass;
}

// Checks for the warning first, so that several summaries of one results file do not repeat it.
void warnOfObsoleteRetentionTimeModel(const zv_vorlexresfilebase& resfile) {
    constexpr int warning = zv_errs::ERR_KTX_PERCOLATOR_USE_RT_OBSOLETE;
    if (ResultsFileAccess::getPercolatorUseRetentionTimes(resfile) &&
        !ResultsFileAccess::isErrorAlreadyPresent(resfile, warning))
        resfile.setError(warning);
}

} // namespace

zv_vorlexresults_params
zv_peptidesummarybase::makeValidParams(const zv_vorlexresfilebase& resfile,
                                       const zv_vorlexresults_params& params,
                                       double* cacheMinProbability) {
    zv_vorlexresults_params valid = params;
    valid.setFlags(getValidFlags1(resfile, params.getFlags()));
    valid.setIgnoreIonsScoreBelow(getValidIgnoreIonsScoreBelow(params.getIgnoreIonsScoreBelow()));
    valid.setMinNumSigUniqueSequences(
        getValidMinNumSigUniqueSeqs(params.getMinNumSigUniqueSequences()));

    // Plain grouping can do without a significance level; nothing else can.
    const double asked = getValidMinProbability(params.getMinProbability());
    // A level at or below the lower bound counts as not given, and the default replaces it.
    const double usable = asked > probability_lower_bound ? asked : kDefaultProbability;
    valid.setMinProbability(params.getFlags() & ZVRES_GROUP_PROTEINS ? asked : usable);
    // With a target FDR the name of the cache gets 0, so it does not vary with the level asked
    // for.
    if (cacheMinProbability)
        *cacheMinProbability = params.getTargetFDR() > 0 ? 0 : usable;
    return valid;
}

zv_peptidesummarybase::zv_peptidesummarybase(std::shared_ptr<zv_vorlexresults_implbase> access,
                                             zv_vorlexresults& results)
    : zv_vorlexresultsbase(std::move(access), results), errTolMode_(errTolModeOf(*this)) {
    // One shared object per phase stands for empty ranks. Query 0 marks it, which is what
    // isPlaceholder() tests.
    for (const SEARCH_PHASE phase :
         {SEARCH_PHASE_PRIMARY, SEARCH_PHASE_ERRTOL, SEARCH_PHASE_LIBRARY})
        placeholders_[static_cast<std::size_t>(phase)] =
            std::make_shared<zv_peptide>(makeNoMatchPeptide(0, 0, phase));

    // A decoy summary with library or crosslink matches merged in has one section, since
    // chooseSideTypes() gives its decoys no second kind.
    const bool twoSections =
        errTolMode_ == ErrTolMode::Integrated || (!hasFlag(ZVRES_DECOY) && hasFlag2(kMergingFlags));
    maxRank_ = (twoSections ? 2 : 1) * zv_peptidesummary::PEPS_PER_QUERY;

    bool relative = false;
    // At a mass of 1 dalton a relative tolerance comes out in daltons per dalton: 10 ppm gives
    // 0.00001. The member that is not assigned keeps its -1.
    const double unitMass = 1.0;
    const double tolerance = getToleranceInDalton(relative, &unitMass);
    (relative ? relativeTolerance_ : absoluteTolerance_) = tolerance;

    if (hasFlag2(ZVPEPSUM_PERCOLATOR))
        warnOfObsoleteRetentionTimeModel(getResfile());
}

zv_peptidesummarybase::~zv_peptidesummarybase() = default;

void zv_peptidesummarybase::initialiseSummary(const zv_vorlexresults_params& params,
                                              double cacheMinProbability) {
    formatAccess().initialise();
    chooseSideTypes();
    splitSingleHit();

    if (hasFlag2(ZVPEPSUM_USE_HOMOLOGY_THRESH))
        defaultThresholdType_ = TT_HOMOLOGY;
    if (hasFlag2(ZVPEPSUM_PERCOLATOR)) {
        // Indexed by whether decoys are shown: 0 for targets, 1 for decoys.
        percolator_[hasFlag(ZVRES_DECOY)].resize(storedSize(numQueries(), maxRank_));
        percolatorScoresInUse_ = true;
        thresholdFloor_ = 0;
    }
    if (showsSecondPass())
        prepareSecondPass();

    // Must come before the match table is made, as isCacheOpen() is false until then.
    openPepSumCache(params, cacheMinProbability);
    // A summary that its cache holds loads only the queries whose matches are asked for.
    matches_ = MatchTable(numQueries(), maxRank_,
                          isCacheOpen() ? MatchTable::Layout::QueriesAskedFor
                                        : MatchTable::Layout::EveryQuery);
    if (isCacheOpen())
        calculatedMasses_.clear();
    else
        calculatedMasses_.reset(matches_.size());
    const bool mergesPasses =
        errTolMode_ == ErrTolMode::FollowUp || errTolMode_ == ErrTolMode::Integrated;
    reranks_ = (mergesPasses || hasFlag2(kRerankingFlags)) && isDataCached(BUGFIX_12123);
    // Index false is the shown side; the table of the counterpart is not sized here.
    if (reranks_)
        sourceRankCodes_[false].resize(storedSize(numQueries(), maxRank_));

    // With creation deferred and no open cache, the summary stays empty until createSummary() is
    // called.
    if (isCacheOpen())
        restoreFromCache();
    else if (!hasFlag2(ZVPEPSUM_DEFERRED_CREATE))
        createSummary();
}

void zv_peptidesummarybase::chooseSideTypes() {
    // Only the error-tolerant pass has decoys to merge in.
    PSM_TYPE targetSecond = N_PSM_TYPES;
    // N_PSM_TYPES stands for no second kind. The tests below run in order, so library matches take
    // precedence over the error-tolerant pass, and that over crosslinks.
    PSM_TYPE decoySecond = N_PSM_TYPES;
    if (hasFlag2(ZVPEPSUM_SL_INTEGRATED)) {
        targetSecond = PSM_LIBRARY;
    } else if (hasFlag(ZVRES_INTEGRATED_ERR_TOL)) {
        targetSecond = PSM_ERRTOL;
        decoySecond = PSM_ERRTOLDECOY;
    } else if (hasFlag2(ZVPEPSUM_CROSSLINK_INTEGRATED)) {
        targetSecond = PSM_CROSSLINK;
    }

    // Showing decoys swaps the sides. For an integrated error-tolerant search the shown second
    // kind is then PSM_ERRTOLDECOY and the counterpart's is PSM_ERRTOL. Without decoys in the
    // search, a target summary has no counterpart.
    if (hasFlag(ZVRES_DECOY)) {
        shownTypes_ = {typePeptides(), decoySecond};
        counterpartTypes_ = {hasFlag(ZVRES_ERR_TOL) ? PSM_ERRTOL : PSM_STANDARD, targetSecond};
    } else {
        shownTypes_ = {typePeptides(), targetSecond};
        if (hasDecoys())
            counterpartTypes_ = {hasFlag(ZVRES_ERR_TOL) ? PSM_ERRTOLDECOY : PSM_DECOY, decoySecond};
    }
}

void zv_peptidesummarybase::splitSingleHit() {
    // Splits at the first colon, so later ones stay in the accession: "2:AB:C" gives database 2
    // and "AB:C". Without the flag or a colon, the database stays 1.
    const std::size_t colon = singleHit_.find(':');
    if (hasFlag2(ZVPEPSUM_SINGLE_HIT_DBIDX) && colon != std::string::npos) {
        singleHitDb_ = toInt(std::string_view(singleHit_).substr(0, colon));
        singleHit_.erase(0, colon + 1);
    }
}

/// For when the significance level can no longer change.
void zv_peptidesummarybase::settleSignificanceLevel() {
    isMinProbabilityHigherThanFirstPassThreshold();
    // A negative cutoff means none was set, and the significance level takes its place. Run before
    // that level is final, this would keep an outdated value.
    if (ignoreIonsScoreBelow_ < 0)
        ignoreIonsScoreBelow_ = minProbability();
}

void zv_peptidesummarybase::inferProteins() {
    const bool singleTagQuery = numQueries() == 1 && getResfile().anyTag();
    const InferenceSettings settings{
        .maxHitsToReport = maxHitsToReport(),
        .minPepLenInPepSummary = getMinPepLenInPepSummary(),
        .minNumSigUniqueSeqs = minNumSigUniqueSeqs(),
        .sortMode =
            singleTagQuery ? ProteinSortMode::SingleTagQuery : ProteinSortMode::PeptideSummary,
        .flags2 = getFlags2(),
    };
    proteins_.releaseSpareRoom();
    // Passes on the cache as well, so openPepSumCache() must have set it by now.
    inference_ = std::make_shared<zv_proteininference>(*this, settings, topProteinScores_, cache_);
}

void zv_peptidesummarybase::markComplete() {
    markCreated(CT_ALLDONE);
    if (auto* progress = getResfile().getProgressInfo(true))
        progress->updateComplete();
}

void zv_peptidesummarybase::countAccessionDbTypes(const std::vector<int>& databases,
                                                  std::vector<int>& counts) const {
    for (const int db : databases) {
        // The cast turns a negative type into a huge number, so the single comparison drops it
        // along with types past the end. Counts are added to what the caller already has there.
        const auto type = static_cast<std::size_t>(getResfile().getDatabaseType(db));
        if (type < counts.size())
            ++counts[type];
    }
}

} // namespace kestrix_internal
