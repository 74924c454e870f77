// Which matches of the error-tolerant pass count. With any modification allowed, almost every
// spectrum finds a match, so one must clearly improve on what the first pass found.

#include "kestrix/results/search_params.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "logging/log_macros.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {
namespace {

using zentavo::zv_fileutilities;

constexpr const char* kFirstPassScoreName =
    "kestrix_internal::zv_peptidesummarybase::getFirstPassRank1Score";
constexpr double kNotKnown = -1.0;
/// What a query without a first-pass match has.
constexpr double kNoFirstPassScore = 0;

/// How a found first-pass score is kept. One below zero, which only a damaged file has, is kept as
/// none, which it weighs the same as: kept as it stands, it would read as one still to be found,
/// and finding it may load the query's error-tolerant matches, whose loading asks for it again.
double firstPassScoreToKeep(double score) {
    return score < 0 ? kNoFirstPassScore : score;
}

/// The server names a parent by its place in the data directory, which lies two levels above a
/// results file.
std::string locateParent(const std::string& parentName, const std::string& ownPath) {
    const std::string dataDirectory =
        zv_fileutilities::stripLastFolder(zv_fileutilities::stripLastFolder(ownPath));
    const std::string beside = dataDirectory + '/' + parentName;
    return !dataDirectory.empty() && zv_fileutilities::doesFileExist(beside.c_str()) ? beside
                                                                                     : parentName;
}

} // namespace

struct zv_peptidesummarybase::ParentSearch {
    std::unique_ptr<zv_vorlexresfilebase> resfile;
    /// Null if the file cannot be used.
    std::unique_ptr<zv_peptidesummary> summary;
};

void zv_peptidesummarybase::prepareSecondPass() {
    fusionThresholds_ = getResfile().versionGreaterOrEqual(2, 7, 101);
    const auto size = static_cast<std::size_t>(numQueries()) + 1;
    for (const bool decoy : {false, true}) {
        if (!decoy || getResfile().params().getDECOY() > 0) {
            firstPassSignificant_[decoy].resize(size, false);
            firstPassScores_[decoy].resize(size, kNotKnown);
        }
    }
}

bool zv_peptidesummarybase::queryHasSignificantFirstPassMatch(PSM_TYPE type, int query) const {
    const std::vector<bool>& significant = firstPassSignificant_[type == PSM_DECOY];
    const auto index = static_cast<std::size_t>(query);
    return index < significant.size() && significant[index];
}

bool zv_peptidesummarybase::isSignificantOnLoad(const MatchRequest& request,
                                                double ionsScore) const {
    // A cache lists only matches that have passed. A follow-up search is tested all the same,
    // which is what reports a parent search that has gone missing.
    const bool cached = isCacheOpen();
    if (cached && errTolMode() != ErrTolMode::FollowUp)
        return true;
    return passesPsmThresholdForLoad(request.type, request.query, request.rank, ionsScore,
                                     request.phase == SEARCH_PHASE_ERRTOL) ||
           cached;
}

bool zv_peptidesummarybase::passesPsmThresholdForLoad(PSM_TYPE type, int query, int rank,
                                                      double ionsScore,
                                                      bool fromErrorTolerant) const {
    if (!fromErrorTolerant)
        return true;
    const bool decoy = type == PSM_ERRTOLDECOY;
    if (queryHasSignificantFirstPassMatch(PSM_STANDARD, query) ||
        (decoy && queryHasSignificantFirstPassMatch(PSM_DECOY, query)))
        return false;
    if (hasFlag(ZVRES_SHOW_ALL_FROM_ERR_TOL))
        return true;

    const bool integrated = errTolMode_ == ErrTolMode::Integrated;
    const double firstPass =
        integrated ? getFirstPassRank1Score(query, decoy) : getErrTolParentIonsScore(query);
    const bool improves = integrated ? ionsScore > firstPass + 1 : ionsScore >= firstPass + 1;
    return (firstPass <= 0 || improves) && ionsScore >= secondPassThreshold(query, rank);
}

double zv_peptidesummarybase::secondPassThreshold(int query, int rank) const {
    if (showsSecondPass())
        return fusionThresholds_ ? 0 : averageIdentityThreshold_;
    if (parent_ && !parent_->summary)
        return 0;
    if (ignoreIonsScoreBelow_ >= 1)
        return ignoreIonsScoreBelow_;
    const double oneInX = ignoreIonsScoreBelow_ > 0 ? 1 / ignoreIonsScoreBelow_ : kDefaultOneInX;
    return getPeptideThresholdProtected(query, oneInX, rank, ETPEP_YES, typeSummary(),
                                        TT_PEPSUM_DEFAULT, DM_FASTA);
}

double zv_peptidesummarybase::getFirstPassRank1Score(int query, bool decoy) const {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2, kFirstPassScoreName,
                query, decoy);
    std::vector<double>& known = firstPassScores_[decoy];
    const auto index = static_cast<std::size_t>(query);
    if (index >= known.size())
        return firstPassScoreToKeep(findFirstPassRank1Score(query, decoy));
    if (known[index] < 0)
        known[index] = firstPassScoreToKeep(findFirstPassRank1Score(query, decoy));
    return known[index];
}

double zv_peptidesummarybase::findFirstPassRank1Score(int query, bool decoy) const {
    const PSM_TYPE firstPass = decoy ? PSM_DECOY : PSM_STANDARD;
    const bool counterpart = decoy != hasFlag(ZVRES_DECOY);
    const char* failure = nullptr;

    if (createdTasks() == CT_ALLDONE) {
        for (int rank = 1; rank <= maxRank_; ++rank) {
            PSM_TYPE type = N_PSM_TYPES;
            bool noMatch = false;
            getSrcRankProtected(query, rank, &type, &noMatch, counterpart);
            if (type == firstPass && !noMatch)
                return getIonsScore(query, rank, decoy);
        }
        failure = "getSrcSection() found no SEC_PEPTIDES or SEC_DECOYPEPTIDES";
    } else if (!counterpart) {
        for (int rank = 1; rank <= maxRank_; ++rank) {
            const zv_peptide* match = matches_.find(query, rank);
            if (match && !match->getIsFromErrorTolerant())
                return match->getIonsScore();
        }
        failure = "peptides_[] had no source rank 1 match in this query";
    } else {
        const auto match = loadPeptideFromFile(firstPass, query, 1, 1);
        if (!isPlaceholder(*match))
            return match->getIonsScore();
        failure = "loadPepRes returned null";
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kFirstPassScoreName,
                failure);
    return 0;
}

double zv_peptidesummarybase::getErrTolParentIonsScore(int query) const {
    if (errTolMode_ != ErrTolMode::FollowUp)
        return 0;
    if (!parent_)
        openParentSearch();
    zv_peptide* best = nullptr;
    return parent_->summary && parent_->summary->getPeptide(query, 1, best) ? best->getIonsScore()
                                                                            : 0;
}

void zv_peptidesummarybase::openParentSearch() const {
    const std::string name = getResfile().params().getErrTolParentFilename();
    parent_ = std::make_shared<ParentSearch>();
    parent_->resfile = zv_vorlexresfilebase::createResfile(
        locateParent(name, getResfile().getFileName(1)).c_str());
    if (!parent_->resfile->isValid()) {
        setResfileError(zv_errs::ERR_NO_ERR_TOL_PARENT, name);
        return;
    }
    // Only scores are wanted, so the summary is restricted to a protein that does not exist. And
    // as it shows all its error-tolerant matches, it never looks for a parent of its own.
    zv_vorlexresults_params params(ZVRES_SHOW_ALL_FROM_ERR_TOL, /*minProbability=*/0,
                                   /*maxHitsToReport=*/1);
    params.setSingleHit("you_wont_find_me");
    parent_->summary = std::make_unique<zv_peptidesummary>(*parent_->resfile, params);
}

} // namespace kestrix_internal
