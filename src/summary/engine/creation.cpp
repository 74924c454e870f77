// Building a peptide summary from its results file.

#include <algorithm>
#include <optional>

#include "kestrix/results/search_params.hpp"
#include "logging/log_macros.hpp"
#include "platform/heap_pages.hpp"
#include "summary/engine/chimeric.hpp"
#include "summary/engine/fdr_extractors.hpp"
#include "summary/engine/library_scores.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/side_loader.hpp"

namespace kestrix_internal {
namespace {

/// The share of the "assign proteins" task that one pass over the queries stands for, in percent.
struct ProgressRange {
    int start;
    int length;
};

/// For the side shown and for its counterpart.
using ProgressRanges = std::array<ProgressRange, 2>;
constexpr ProgressRanges kFirstSectionProgress = {{{0, 5}, {6, 5}}};
constexpr ProgressRanges kSecondSectionProgress = {{{14, 5}, {20, 5}}};
constexpr ProgressRanges kRankingProgress = {{{25, 12}, {38, 12}}};
constexpr int kQueriesBetweenReports = 100;

/// Far above any real score. A damaged file must not decide how long a histogram gets.
constexpr double kHistogramLimit = 10'000;

void addToHistogram(std::vector<int>& histogram, double score) {
    if (!(score > -1 && score < kHistogramLimit))
        return;
    const auto bin = static_cast<std::size_t>(static_cast<int>(score));
    if (bin >= histogram.size())
        histogram.resize(bin + 1);
    ++histogram[bin];
}

} // namespace

/// One run of zv_peptidesummarybase::createSummary(). Each step that returns a bool returns false
/// when the run was cancelled or has failed.
class SummaryCreation {
public:
    explicit SummaryCreation(zv_peptidesummarybase& summary)
        : summary_(summary), resfile_(summary.getResfile()),
          shown_(summary, false, summary.matches_) {}

    bool run();

private:
    bool readPercolatorResults();
    bool loadMatches();
    bool settleFirstPass();
    bool settleSecondPass();
    bool findChimericDupes();
    bool rankMatches();
    void keepCounterpartBestScores();
    void buildHistograms();
    bool writeCache();

    bool wantsTargetFdr() const;
    bool loadSlot(int slot, const ProgressRanges& progress);
    FdrResult searchFdr(bool aboveHomology, int slot, DB_MATCH_TYPE extracted,
                        DB_MATCH_TYPE searched);
    void setFirstPassSignificance(bool decoy);

    /// The side must exist.
    SideLoader& side(bool decoy) {
        return decoy == summary_.hasFlag(ZVRES_DECOY) ? shown_ : *counterpart_;
    }
    bool countsSequences() const { return summary_.targetFdrType_ == DS_COUNT_SEQUENCE; }
    const char* countTypeName() const {
        return countsSequences() ? "DS_COUNT_SEQUENCE" : "DS_COUNT_PSM";
    }
    const char* countedUnit() const { return countsSequences() ? "sequence" : "PSM"; }

    template <typename Work>
    bool forEachQuery(ProgressRange progress, Work work);

    zv_peptidesummarybase& summary_;
    const zv_vorlexresfilebase& resfile_;
    SideLoader shown_;
    MatchTable counterpartTable_;
    std::optional<SideLoader> counterpart_;
    RemovedSlots removed_;
    /// What the queries load and inference adds is read at random by every later walk.
    HeapGrowth heapGrowth_;
};

template <typename Work>
bool SummaryCreation::forEachQuery(ProgressRange progress, Work work) {
    const int numQueries = summary_.numQueries();
    for (int query = 1; query <= numQueries; ++query) {
        if (query % kQueriesBetweenReports == 0) {
            heapGrowth_.backWithLargePages();
            if (summary_.isCancelling())
                return false;
            const auto done = static_cast<int>(std::int64_t{progress.length} * query / numQueries);
            resfile_.outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP,
                                     progress.start + done, "", 0, query);
        }
        work(query);
    }
    return !summary_.isCancelling();
}

bool SummaryCreation::run() {
    // An average asked for before creation was worked out before the significance level was
    // settled, and at the caller's level: the summary works out its own.
    summary_.averageIdentityThreshold_ = 0;
    summary_.averageLibraryThreshold_ = 0;
    // Without pooled thresholds, the average is what a second-pass match has to reach.
    if (summary_.errTolMode() == ErrTolMode::Integrated && !summary_.useFusionETthresholds()) {
        summary_.getAvePeptideIdentityThreshold(1 / summary_.minProbability());
        summary_.averageLibraryThreshold_ = 0;
    }
    if (summary_.isCancelling() || !readPercolatorResults())
        return false;
    summary_.markCreated(CT_PERCOLATORRESULTS);

    // Matches that go into no protein, keep their ranks and have no say in the significance level
    // can wait until they are asked for.
    const bool loads = !summary_.hasFlag2(ZVPEPSUM_NO_PROTEIN_GROUPING) ||
                       summary_.rerankingCouldHappen() || wantsTargetFdr();
    if (!loads)
        summary_.settleSignificanceLevel();
    else if (!loadMatches())
        return false;
    summary_.sourceRanksReady_ = true;
    if (loads)
        buildHistograms();
    if (summary_.isCancelling())
        return false;
    summary_.markCreated(CT_LOADQUERIES | CT_SRCRANKINITIALISED);

    summary_.inferProteins();
    heapGrowth_.backWithLargePages();
    if (summary_.isCancelling())
        return false;
    // An average, once worked out, serves every level it is asked at. It is worked out here at the
    // summary's own level, as the summary cache keeps it, so that the first caller's level does
    // not decide what the summary answers.
    const double ownLevel = 1 / summary_.minProbability();
    summary_.getAvePeptideIdentityThreshold(ownLevel, DM_FASTA);
    summary_.getAvePeptideIdentityThreshold(ownLevel, DM_SPECTRAL_LIBRARY);
    // A list that a caller made before there were hits is wrong now, and must not be cached.
    summary_.unassigned_.reset();
    summary_.markCreated(CT_INFERENCING);

    return !summary_.hasFlag2(ZVPEPSUM_USE_CACHE) || summary_.isCacheOpen() || writeCache();
}

bool SummaryCreation::readPercolatorResults() {
    if (!summary_.hasFlag2(ZVPEPSUM_PERCOLATOR))
        return true;
    for (const bool decoy : {false, true}) {
        std::vector<PercolatorScores>& table = summary_.percolator_[decoy];
        table.resize(storedSize(summary_.numQueries(), summary_.getMaxRankValue()));
        if (!summary_.readPercolatorOutputFile(decoy, table))
            return false;
    }
    return true;
}

bool SummaryCreation::loadMatches() {
    if (summary_.counterpartTypes_.first != N_PSM_TYPES) {
        counterpartTable_ = MatchTable(summary_.numQueries(), summary_.getMaxRankValue());
        counterpart_.emplace(summary_, true, counterpartTable_);
    }
    if (!settleFirstPass() || !settleSecondPass() || !findChimericDupes())
        return false;
    if (summary_.hasFlag2(ZVPEPSUM_SL_INTEGRATED))
        summary_.libraryScoreStats_ = fitLibraryScores(summary_, shown_);
    return rankMatches();
}

bool SummaryCreation::wantsTargetFdr() const {
    return summary_.targetFdr_ > 0 && resfile_.params().getDECOY() == 1;
}

bool SummaryCreation::loadSlot(int slot, const ProgressRanges& progress) {
    return forEachQuery(progress[0], [&](int query) { shown_.match(query, slot); }) &&
           (!counterpart_ ||
            forEachQuery(progress[1], [&](int query) { counterpart_->match(query, slot); }));
}

FdrResult SummaryCreation::searchFdr(bool aboveHomology, int slot, DB_MATCH_TYPE extracted,
                                     DB_MATCH_TYPE searched) {
    const zv_peptidesummary_fdr_peptides_vector_extractor extractor(summary_, side(false),
                                                                    side(true), slot, extracted);
    return zv_fdr_query_processor(resfile_, extractor)
        .getThresholdForFDR(aboveHomology, summary_.targetFdr_, summary_.targetFdrType_, searched);
}

/// Fixes the significance level, and with it which queries the first pass has explained.
bool SummaryCreation::settleFirstPass() {
    const ErrTolMode mode = summary_.errTolMode();
    const bool seeksFdr =
        wantsTargetFdr() && mode != ErrTolMode::FollowUp && mode != ErrTolMode::SecondPass;
    const bool judgesQueries = mode == ErrTolMode::Integrated && summary_.useFusionETthresholds();
    if ((seeksFdr || judgesQueries) && !loadSlot(1, kFirstSectionProgress))
        return false;

    if (seeksFdr) {
        const FdrResult found = searchFdr(summary_.defaultThresholdType() == TT_HOMOLOGY, 1,
                                          DM_FASTA_FIRST_PASS, DM_FASTA_FIRST_PASS);
        KESTRIX_LOG(resfile_, zv_log::LOGMSG_GET_THRESHOLD_FOR_FIRST_PASS_FDR, summary_.targetFdr_,
                    countTypeName(), found.success, found.closestFdr, found.minProbability,
                    found.numTargets, found.numDecoys);
        if (found.success)
            summary_.setMinProbability(
                std::max(found.minProbability, zv_vorlexresultsbase::probability_lower_bound));
        else
            summary_.setResfileError(zv_errs::ERR_KTX_TARGET_FDR_FAILED_FOR_FIRST_PASS,
                                     countedUnit(), 100 * summary_.targetFdr_,
                                     summary_.minProbability());
    }
    summary_.settleSignificanceLevel();

    if (judgesQueries) {
        setFirstPassSignificance(/*decoy=*/false);
        if (counterpart_)
            setFirstPassSignificance(/*decoy=*/true);
    }
    return true;
}

void SummaryCreation::setFirstPassSignificance(bool decoy) {
    std::vector<bool>& significant = summary_.firstPassSignificant_[decoy];
    for (std::size_t index = 1; index < significant.size(); ++index) {
        const auto query = static_cast<int>(index);
        const double score = side(decoy).match(query, 1).getIonsScore();
        significant[index] =
            score >= summary_.calculateFirstPassThreshold(decoy ? PSM_DECOY : PSM_STANDARD, query,
                                                          1 / summary_.minProbability(),
                                                          summary_.defaultThresholdType());
        summary_.firstPassScores_[decoy][index] = score;
    }
}

/// Fixes the significance level of the queries that were left to the error-tolerant pass.
bool SummaryCreation::settleSecondPass() {
    if (!summary_.useFusionETthresholds())
        return true;

    if (wantsTargetFdr()) {
        const bool integrated = summary_.errTolMode() == ErrTolMode::Integrated;
        const int slot = integrated ? SideLoader::kSecondSectionSlot : 1;
        if (!loadSlot(slot, integrated ? kSecondSectionProgress : kFirstSectionProgress))
            return false;
        const FdrResult found = searchFdr(/*aboveHomology=*/true, slot,
                                          integrated ? DM_FASTA_SECOND_PASS : DM_FASTA_FIRST_PASS,
                                          DM_FASTA_SECOND_PASS);
        KESTRIX_LOG(resfile_, zv_log::LOGMSG_GET_THRESHOLD_FOR_FDR_FOR_ET, summary_.targetFdr_,
                    countTypeName(), found.success, found.closestFdr, found.minProbability,
                    found.numTargets, found.numDecoys);

        constexpr double strictest = zv_vorlexresultsbase::probability_lower_bound;
        summary_.errTolProbability_ =
            found.success ? std::max(found.minProbability, strictest) : strictest;
        if (!found.success)
            summary_.setResfileError(zv_errs::ERR_KTX_TARGET_FDR_FAILED_FOR_ET, countedUnit(),
                                     100 * summary_.targetFdr_, strictest);
    }

    summary_.averageIdentityThreshold_ = 0;
    summary_.getAvePeptideIdentityThreshold(1 / summary_.minProbability());
    return true;
}

bool SummaryCreation::findChimericDupes() {
    if (!summary_.hasFlag2(ZVPEPSUM_REMOVE_CHIMERIC_DUPES))
        return true;
    // Each file of a merged search numbers its spectra anew.
    int last = 0;
    for (int file = 1; file <= resfile_.getNumberOfResfiles(); ++file) {
        const int first = last + 1;
        last = std::min(last + resfile_.getNumQueries(file), summary_.numQueries());
        for (const std::vector<int>& queries : queriesSharingSpectra(resfile_, first, last)) {
            // Both sides lose the slots that either gives up, so that their counts stay comparable.
            removeChimericDupes(summary_, queries, shown_, removed_);
            if (counterpart_)
                removeChimericDupes(summary_, queries, *counterpart_, removed_);
        }
        if (summary_.isCancelling())
            return false;
    }
    return true;
}

bool SummaryCreation::rankMatches() {
    // Counting and reloading look up the source ranks of a query as soon as it has been ranked.
    summary_.sourceRanksReady_ = true;
    DecoyStatsAccumulators accumulators = summary_.createDecoyStatsAccumulators();
    const bool withDecoys = summary_.hasDecoys();
    const bool addProteins = !summary_.hasFlag2(ZVPEPSUM_NO_PROTEIN_GROUPING);

    // Source ranks are all that is kept of the counterpart side. Without them it is done with.
    if (counterpart_ && summary_.rerankingCouldHappen()) {
        summary_.sourceRankCodes_[true].resize(summary_.sourceRankCodes_[false].size());
    } else {
        keepCounterpartBestScores();
        counterpart_.reset();
        counterpartTable_ = {};
    }

    const auto rankShown = [&](int query) {
        shown_.loadQueryPeptides(query, removed_, addProteins);
        if (!counterpart_)
            summary_.accumulateDecoyStats(accumulators, withDecoys, query);
    };
    const auto rankCounterpart = [&](int query) {
        counterpart_->loadQueryPeptides(query, removed_, /*addProteins=*/false);
        summary_.accumulateDecoyStats(accumulators, withDecoys, query);
    };
    if (!forEachQuery(kRankingProgress[0], rankShown) ||
        (counterpart_ && !forEachQuery(kRankingProgress[1], rankCounterpart)))
        return false;

    summary_.applyDecoyStats(accumulators, withDecoys);
    counterpart_.reset();
    counterpartTable_ = {};
    return true;
}

/// Without reranking the best match of the counterpart is the one in its first slot, which the
/// search for a significance level has loaded: its score saves reading its lines again.
void SummaryCreation::keepCounterpartBestScores() {
    // Where the passes are merged, what loads depends on the level, which was settled since.
    if (!counterpart_ || summary_.errTolMode() == ErrTolMode::Integrated)
        return;
    std::vector<double>& scores = summary_.counterpartBestScores_;
    scores.assign(static_cast<std::size_t>(summary_.numQueries()) + 1, -1);
    for (int query = 1; query <= summary_.numQueries(); ++query) {
        if (const zv_peptide* best = counterpartTable_.find(query, 1))
            scores[static_cast<std::size_t>(query)] = best->getIonsScore();
    }
}

void SummaryCreation::buildHistograms() {
    IonsScoreHistograms& histograms = summary_.histograms_;
    // Library and database matches each have a best match of their own.
    const bool bySourceRank = summary_.hasFlag2(ZVPEPSUM_SL_INTEGRATED);
    for (int query = 1; query <= summary_.numQueries(); ++query) {
        for (int rank = 1; rank <= summary_.getMaxRankValue(); ++rank) {
            const zv_peptide& match = *summary_.matches_.at(query, rank);
            if (!match.getAnyMatch())
                continue;
            PSM_TYPE type = N_PSM_TYPES;
            const int srcRank = summary_.getSrcRankProtected(query, rank, &type);
            const bool library = type == PSM_LIBRARY;
            if ((bySourceRank ? srcRank : rank) == 1)
                addToHistogram(library ? histograms.topMatchLibrary : histograms.topMatch,
                               match.getIonsScore());
            addToHistogram(library ? histograms.topTenLibrary : histograms.topTen,
                           match.getIonsScore());
        }
    }
}

bool SummaryCreation::writeCache() {
    summary_.createUnassignedList(zv_vorlexresults::QUERY);
    bool intensitiesBuilt = true;
    summary_.buildComponentIntensities(&intensitiesBuilt);
    if (intensitiesBuilt)
        summary_.markCreated(CT_COMPONENTINTENSITIES);
    if (summary_.isCancelling())
        return false;
    summary_.finishPepSumCache(intensitiesBuilt);
    return true;
}

bool zv_peptidesummarybase::createSummary() {
    if (hasCreated(CT_ALLDONE))
        return false;
    const bool cacheBegun = hasFlag2(ZVPEPSUM_USE_CACHE) && !isCacheOpen() &&
                            cache_->isPossibleToCreate() && cache_->prepareToCreate();
    if (!SummaryCreation(*this).run()) {
        if (cacheBegun)
            finishPepSumCache(false);
        return false;
    }
    markComplete();
    return true;
}

} // namespace kestrix_internal
