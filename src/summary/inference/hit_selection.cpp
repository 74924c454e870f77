/*
 * Goes down a sorted list of proteins and decides which become hits, within a minimum score and a
 * maximum number of hits. run() moves the cursor: examine() judges the protein there, gathers
 * others under it and records a hit, then canStartHit() finds the next start by the groupings that
 * now stand on later proteins. Hit numbers are taken from numHits() + 1 throughout an examination,
 * so addHit() has to come last in it. To resume from a cached hit, skipToCachedHit() must be
 * called before run().
 */
#include "summary/inference/hit_selection.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/numbers.hpp"
#include "summary/cache/summary_cache.hpp"
#include "summary/inference/family.hpp"
#include "summary/inference/match_marks.hpp"

namespace kestrix_internal {

namespace {

bool isGroupedUnderAnother(const zv_protein& protein) {
    return protein.getGrouping() == zv_protein::GROUP_SUBSET ||
           protein.getGrouping() == zv_protein::GROUP_COMPLETE;
}

} // namespace

HitSelection::HitSelection(InferenceContext& context, std::vector<zv_protein*> sorted,
                           std::span<double> topScores, const zv_peptidesumcache* cache)
    : context_(context), engine_(context.engine), cache_(cache), sorted_(std::move(sorted)),
      rejected_(sorted_.size()), topScores_(topScores) {
    // Uses the member, as the parameter has been moved from by now.
    context_.figures.readMatchesOf(sorted_);
    setLimits();
}

void HitSelection::setLimits() {
    // A "probability" outside (0, 1) is a score.
    const double probability = engine_.minProbability();
    // A probability of 0.03 gives 33.3, cut to 33, and the cutoff is asked for 33; a value of 40
    // is itself the minimum score.
    minProteinScore_ = probability > 0 && probability < 1
                           ? engine_.getProteinScoreCutoff(std::trunc(1 / probability))
                           : probability;
    hitLimit_ = context_.settings.maxHitsToReport;
    if (!engine_.hasFlag(ZVRES_MAXHITS_OVERRIDES_MINPROB))
        return;
    // With the override flag only one limit counts: a positive number of hits sets the minimum
    // score to 0, while a number below 1 lifts the hit limit and keeps the minimum score.
    if (hitLimit_ < 1)
        hitLimit_ = INT_MAX;
    else
        minProteinScore_ = 0;
}

// Needs a cache. The cursor stops at the first protein that belongs to the cached hit, or at the
// end of the list if there is none; an empty set leaves it in place. The next hit recorded then
// gets the number `hit`.
void HitSelection::skipToCachedHit(int hit) {
    std::string leadAccession;
    int leadDatabase = 0;
    const AccessionSet proteins = cache_->getAccessions(hit, leadAccession, leadDatabase);
    while (!proteins.empty() && cursor_ < sorted_.size() &&
           !proteins.contains({sorted_[cursor_]->getAccession(), sorted_[cursor_]->getDB()}))
        ++cursor_;
    hitsBefore_ = hit - 1;
    position_ = hit;
}

bool HitSelection::run() {
    reportProgress(0, cursor_ < sorted_.size() ? sorted_[cursor_]->getAccessionStr() : "");
    while (cursor_ < sorted_.size()) {
        if (engine_.isCancelling())
            return false;
        // Past the limits, proteins are still examined until the top scores are full. With no room
        // for top scores at all, examination simply goes on.
        const bool nothingLeftToGain =
            limitsReached_ && !topScores_.empty() && numTopScores_ == topScores_.size();
        rejected_[cursor_] = nothingLeftToGain || !examine(*sorted_[cursor_]);
        ++position_;
        // Runs after examine(), which may have grouped later proteins. Those passed over here keep
        // their false in rejected_, so survivors() includes them.
        do
            ++cursor_;
        while (cursor_ < sorted_.size() && !canStartHit(*sorted_[cursor_]));
    }
    KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_DONE);
    return true;
}

zv_protein* HitSelection::leadOf(int hit) const {
    // With hitsBefore_ at 4, hit 5 is leads_[0]; hits up to 4 and those not yet found give null.
    return hit > hitsBefore_ && hit <= numHits() ? leads_[hit - hitsBefore_ - 1] : nullptr;
}

PointerSet<zv_protein> HitSelection::survivors() const {
    PointerSet<zv_protein> survivors;
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        if (!rejected_[i])
            survivors.insert(sorted_[i]);
    }
    return survivors;
}

bool HitSelection::examine(zv_protein& protein) {
    const Verdict verdict = judge(protein);
    const int percent = percentDone(protein);
    reportProgress(percent, protein.getAccessionStr());

    const int hit = numHits() + 1;
    // Starts with the protein as its own lead; only findFamily() can put another lead, or another
    // decision, in its place.
    FamilyOutcome outcome{&protein, verdict == Verdict::Accepted};
    if (engine_.hasFlag(ZVRES_CLUSTER_PROTEINS)) {
        context_.progress = {std::max(percent, 1), protein.getAccession(), position_,
                             std::chrono::steady_clock::now()};
        if (outcome.isHit) {
            KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_CLUSTER_FROM_ACC, hit,
                        protein.getAccession());
            outcome = findFamily(context_, protein, hit, inFamilies_);
        }
    } else if (engine_.hasFlag(ZVRES_GROUP_PROTEINS)) {
        if (outcome.isHit) {
            KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_GROUP_FROM_ACC, hit,
                        protein.getAccession());
            protein.setHitNumber(hit);
        }
        groupFollowers(protein, outcome.isHit);
    } else if (outcome.isHit) {
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SINGLETON_FROM_ACC, hit,
                    protein.getAccession());
        protein.setHitNumber(hit);
    }

    // A settled grouping keeps canStartHit() from choosing this lead again further down the list.
    if (outcome.lead->getGrouping() == zv_protein::GROUP_UNKNOWN)
        outcome.lead->setGrouping(zv_protein::GROUP_NO);
    // Proteins below the limits count here too, but unsuitable ones and those grouped under
    // another do not.
    if (verdict != Verdict::Unsuitable && !isGroupedUnderAnother(protein) &&
        numTopScores_ < topScores_.size())
        topScores_[numTopScores_++] = protein.getScore();
    if (outcome.isHit)
        addHit(protein, *outcome.lead);
    return outcome.isHit;
}

HitSelection::Verdict HitSelection::judge(zv_protein& protein) {
    // The limits come first, so that a protein outside them never reaches the marking in
    // isSuitable().
    if (!isWithinLimits(protein))
        return Verdict::BelowLimits;
    return isSuitable(protein) ? Verdict::Accepted : Verdict::Unsuitable;
}

bool HitSelection::isWithinLimits(const zv_protein& protein) {
    if (protein.getScore() < minProteinScore_) {
        // A protein summary also shows the best protein that is not significant.
        if (!std::exchange(limitsReached_, true) && context_.settings.proteinSummary)
            return true;
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_MINPROTEINSCORE,
                    protein.getAccession(), protein.getScore(), minProteinScore_);
        return false;
    }
    if (numHits() >= hitLimit_) {
        limitsReached_ = true;
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_MAXHITS,
                    protein.getAccession(), numHits(), hitLimit_);
        return false;
    }
    return true;
}

bool HitSelection::isSuitable(zv_protein& protein) {
    const int minLength = context_.settings.minPepLenInPepSummary;
    if (protein.getLongestPeptideLen() < minLength) {
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_LONGESTPEPLEN,
                    protein.getAccession(), protein.getLongestPeptideLen(), minLength);
        return false;
    }
    if (engine_.hasFlag(ZVRES_CLUSTER_PROTEINS) && protein.getLongestSigPeptideLen() < minLength) {
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_LONGESTSIGPEPLEN,
                    protein.getAccession(), protein.getLongestSigPeptideLen(), minLength);
        return false;
    }
    // Comes after the length checks and uses the number that the protein will have if it becomes a
    // hit.
    if (!setBoldAndCheckBoxItems(context_, protein, numHits() + 1)) {
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_CHECKBOLD,
                    protein.getAccession());
        return false;
    }
    return true;
}

// With a minimum score, progress is the fall from the top score: 150 under a top of 200 is 25.
// Otherwise it is the share of the hit limit: position 30 of 120 is also 25. Where neither gives a
// scale, it is 1. The list must not be empty.
int HitSelection::percentDone(const zv_protein& protein) const {
    const double topScore = sorted_.front()->getScore();
    if (minProteinScore_ > 0)
        return topScore > 0 ? saturatingCast((topScore - protein.getScore()) / topScore * 100) : 1;
    return hitLimit_ > 0 ? saturatingCast(100.0 * position_ / hitLimit_) : 1;
}

void HitSelection::reportProgress(int percent, const char* accession) const {
    engine_.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_GROUPPROTEINS_GP, percent,
                                         accession, position_, 0);
}

/// Proteins are grouped under a rejected one too, so that they cannot become hits in its place.
void HitSelection::groupFollowers(zv_protein& protein, bool isHit) {
    // Built at the first grouping and kept, so a run that clusters does without it.
    if (!subsetIndex_)
        subsetIndex_.emplace(context_, sorted_);
    const int hit = numHits() + 1;
    for (const std::size_t position : subsetIndex_->candidatesAfter(cursor_)) {
        zv_protein& follower = *sorted_[position];
        // The comparison must be made before isHit is looked at: the grouping read below depends
        // on it, and followers of a rejected protein need it as well. Only the relations, marks
        // and hit number are reserved for hits.
        if (!follower.isASimilarProtein(&protein, &engine_.getResults(),
                                        context_.settings.pmfOnly) ||
            !isHit)
            continue;
        // A follower with a complete grouping goes into the same set; any other is entered under
        // both subset relations.
        if (follower.getGrouping() == zv_protein::GROUP_COMPLETE) {
            context_.relations.addRelation(Relation::SameSet, protein, follower);
        } else {
            context_.relations.addRelation(Relation::Subset, protein, follower);
            context_.relations.addRelation(Relation::AllSubset, protein, follower);
        }
        if (!cache_ || !cache_->isOpenForReading())
            setBoldAndCheckBoxItems(context_, follower, hit);
        follower.setHitNumber(hit);
    }
}

void HitSelection::addHit(const zv_protein& start, zv_protein& lead) {
    leads_.push_back(&lead);
    // Matches are claimed only when there is a cache that is not being read. They are those of the
    // protein that started the hit, which need not be the lead, and it must have its hit number by
    // now.
    if (!cache_ || cache_->isOpenForReading())
        return;
    for (int n = 1; n <= start.getNumPeptides(); ++n) {
        if (zv_peptide* match = context_.match(start, n))
            context_.claim(*match, start.getHitNumber());
    }
}

bool HitSelection::canStartHit(zv_protein& protein) const {
    if (protein.getGrouping() == zv_protein::GROUP_SUBSET &&
        engine_.hasFlag(ZVRES_SUBSETS_DIFF_PROT)) {
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SUBSET_STARTS_NEW_HIT,
                    protein.getAccession(), numHits(), numHits() + 1);
        // Set back to unknown, so that examine() treats it like a protein that was never grouped.
        // It also skips the significance test below.
        protein.setGrouping(zv_protein::GROUP_UNKNOWN);
        return true;
    }
    if (protein.getGrouping() != zv_protein::GROUP_UNKNOWN)
        return false;
    // Without Percolator or clustering, any ungrouped protein may start a hit; with either, it
    // needs a significant top match.
    if (!context_.hasFlag2(ZVPEPSUM_PERCOLATOR) && !engine_.hasFlag(ZVRES_CLUSTER_PROTEINS))
        return true;
    if (!hasSignificantTopMatch(protein))
        return false;
    KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_NEXT_PROTEIN,
                protein.getAccession());
    return true;
}

bool HitSelection::hasSignificantTopMatch(const zv_protein& protein) const {
    // The callback returns false at a match that both ranks first and lies above its threshold.
    // The negation turns that into true, so one such match is enough.
    return !forEachMatchOf(protein, [&](int /*n*/, int query, int rank) {
        return !context_.figures.ranksFirst(query, rank) ||
               !context_.figures.isAboveThreshold(query, rank);
    });
}

} // namespace kestrix_internal
