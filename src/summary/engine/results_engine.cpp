/*
 * Sets up the state that peptide and protein summaries share and answers simple questions from it.
 * The constructor passes each parameter through a validator, copies facts about the search out of
 * the results file, and then builds lookup tables for duplicates, residue masses and kinds of
 * match, which later calls only read. A change of significance level goes through
 * setMinProbability(), which drops the thresholds kept for the old level. Creation is tracked by
 * task bits, which guard calls made too early, and by an atomic cancel flag that another thread
 * may set.
 */
#include "summary/engine/results_engine.hpp"

#include <algorithm>
#include <cmath>

#include "kestrix/results/search_params.hpp"
#include "kestrix/system/progress_info.hpp"
#include "platform/text.hpp"
#include "summary/records/peptide_data.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {
namespace {

using enum zv_vorlexresults::DUPLICATE_RELATION;

constexpr int kMaxSigUniqueSequences = 5;

/// What two matches of one protein have in common, and the flags that name that class.
struct DuplicateClass {
    // The exact combination of relation bits, not a mask. initDuplicates() uses it as a bit
    // position in a 32-bit word, so it must stay below 32.
    unsigned int relation;
    unsigned int removeFlag;
    unsigned int scoreFlag;
};

constexpr unsigned int kSameSequence = dupe_protein_same | dupe_seq_same;
// Each combination has one row at most. A combination without a row is neither removed nor scored,
// since only these rows set bits in the two words.
constexpr DuplicateClass kDuplicateClasses[] = {
    {kSameSequence | dupe_query_same | dupe_mods_same, ZVRES_DUPE_REMOVE_A,
     ZVRES_DUPE_INCL_IN_SCORE_A},
    {kSameSequence | dupe_query_same | dupe_pos_same, ZVRES_DUPE_REMOVE_B,
     ZVRES_DUPE_INCL_IN_SCORE_B},
    {kSameSequence | dupe_query_same, ZVRES_DUPE_REMOVE_C, ZVRES_DUPE_INCL_IN_SCORE_C},
    {dupe_protein_same | dupe_query_same, ZVRES_DUPE_REMOVE_D, ZVRES_DUPE_INCL_IN_SCORE_D},
    {kSameSequence | dupe_mods_same | dupe_pos_same, ZVRES_DUPE_REMOVE_E,
     ZVRES_DUPE_INCL_IN_SCORE_E},
    {kSameSequence | dupe_mods_same, ZVRES_DUPE_REMOVE_F, ZVRES_DUPE_INCL_IN_SCORE_F},
    {kSameSequence | dupe_pos_same, ZVRES_DUPE_REMOVE_G, ZVRES_DUPE_INCL_IN_SCORE_G},
    {kSameSequence, ZVRES_DUPE_REMOVE_H, ZVRES_DUPE_INCL_IN_SCORE_H},
    {dupe_protein_same, ZVRES_DUPE_REMOVE_I, ZVRES_DUPE_INCL_IN_SCORE_I},
};

/// `ZVRES_DUPE_REMOVE_NONE` and every flag above it.
constexpr unsigned int kAnyRemoveFlag = ~(ZVRES_DUPE_REMOVE_NONE - 1);

bool holdsRelation(std::uint32_t relations, unsigned short relation) {
    // The range is tested first because shifting a 32-bit value by 32 or more is undefined.
    return relation < 32 && (relations >> relation & 1) != 0;
}

bool isBeforeVersion102(const std::string& version) {
    return version.starts_with("1.00") || version.starts_with("1.01");
}

/// What each tenfold in the places where a match could lie costs; more for a wider tolerance.
double scoreCorrectionFactor(const zentavo::zv_searchparams& search) {
    // A tolerance in mmu is turned into daltons first. The constant keeps the factor from falling
    // below 0.25: a tolerance of 0 gives 0.25, and 0.6 Da gives the root of 0.36 + 0.0625, which
    // is 0.65.
    const double daltons = search.getITOLU() == "mmu" ? search.getITOL() / 1000 : search.getITOL();
    return std::sqrt(daltons * daltons + 0.0625);
}

} // namespace

// resfile_ is read through the member access_, as the parameter has been moved from by then. This
// relies on access_ being declared before resfile_ in the class.
zv_vorlexresultsbase::zv_vorlexresultsbase(std::shared_ptr<zv_vorlexresults_implbase> access,
                                           zv_vorlexresults& results)
    : access_(std::move(access)), resfile_(access_->resfile()), results_(results) {
    access_->engine_ = this;

    const zv_vorlexresults_params& params = access_->params();
    flags_ = getValidFlags1(resfile_, params.getFlags());
    flags2_ = params.getFlags2();
    minProbability_ = getValidMinProbability(params.getMinProbability());
    // Both levels start out equal; restoring an error-tolerant search from a cache may replace
    // this one.
    errTolProbability_ = minProbability_;
    maxHitsToReport_ = params.getMaxHitsToReport();
    minPepLen_ = params.getMinPepLenInPeptideSummary();
    singleHit_ = params.getSingleHit();
    ignoreIonsScoreBelow_ = getValidIgnoreIonsScoreBelow(params.getIgnoreIonsScoreBelow());
    minNumSigUniqueSeqs_ = getValidMinNumSigUniqueSeqs(params.getMinNumSigUniqueSequences());
    targetFdr_ = getValidTargetFDR(params.getTargetFDR());
    targetFdrType_ = getValidTargetFDRType(params.getTargetFDRType());
    // Reads targetFdr_ and minProbability_, so both must have been set above.
    warnOfUnlikelyTargetFdr(params);

    // A negative count becomes 0, because table sizes are worked out from this number.
    numQueries_ = std::max(0, resfile_.getNumQueries());
    numDatabases_ = resfile_.params().getNumberOfDatabases();
    tooOld_ = isBeforeVersion102(resfile_.getVorlexVer());
    errorTolerantSearch_ = resfile_.isErrorTolerant();
    scoreCorrectionFactor_ = scoreCorrectionFactor(resfile_.params());

    topProteinScores_.fill(-1.0);
    // -1 marks a count as not made yet, which 0 could not do.
    resetDecoyStats(-1);
    // This and initSrcDataTypes() read the flags, so they must follow the validation of flags_.
    initDuplicates();
    initSeqMassLookup();
    initSrcDataTypes();
}

zv_vorlexresultsbase::~zv_vorlexresultsbase() = default;

// A refused value is reported first, since targetFdr_ no longer shows it. A target of exactly 1 is
// accepted but draws a warning of its own.
void zv_vorlexresultsbase::warnOfUnlikelyTargetFdr(const zv_vorlexresults_params& params) const {
    if (params.refusedTargetFdr_)
        setResfileError(zv_errs::ERR_KTX_TARGET_FDR_OUT_OF_RANGE, *params.refusedTargetFdr_,
                        minProbability_);
    else if (targetFdr_ == 1)
        setResfileError(zv_errs::ERR_KTX_TARGET_FDR_OF_ONE);
}

unsigned int zv_vorlexresultsbase::getValidFlags1(const zv_vorlexresfilebase& resfile,
                                                  unsigned int flags) {
    // The integrated error-tolerant flag is dropped unless the search itself was error tolerant.
    return resfile.isErrorTolerant() ? flags : flags & ~ZVRES_INTEGRATED_ERR_TOL;
}

double zv_vorlexresultsbase::getValidMinProbability(double probability) {
    // Within the range a tiny level is raised, so 1e-20 becomes 1e-18. Exactly 0 is kept as 0,
    // while -1, 2 or NaN gives the default of 0.05.
    if (probability > 0 && probability <= 1)
        return std::max(probability, probability_lower_bound);
    return probability == 0 ? 0 : kDefaultProbability;
}

double zv_vorlexresultsbase::getValidIgnoreIonsScoreBelow(double limit) {
    return limit < 0 ? -1.0 : limit;
}

int zv_vorlexresultsbase::getValidMinNumSigUniqueSeqs(int count) {
    // A count outside the range falls back to 1 and is not clamped: 5 stays 5, but 6 becomes 1.
    return count >= 1 && count <= kMaxSigUniqueSequences ? count : 1;
}

double zv_vorlexresultsbase::getValidOneInXprobRnd(double oneInX) {
    // The upper limit is the reciprocal of probability_lower_bound. Infinity and NaN fail the test
    // too and give 20.
    return oneInX >= 1 && oneInX <= 1e18 ? oneInX : kDefaultOneInX;
}

double zv_vorlexresultsbase::getValidTargetFDR(double targetFdr) {
    // 0 stands for no target, so a refused value turns the target off.
    return targetFdr >= 0 && targetFdr <= 1 ? targetFdr : 0;
}

DECOY_STATS_COUNT_TYPE zv_vorlexresultsbase::getValidTargetFDRType(DECOY_STATS_COUNT_TYPE type) {
    return type == DS_COUNT_SEQUENCE ? DS_COUNT_SEQUENCE : DS_COUNT_PSM;
}

// Every threshold remembered by query or by match depends on the level, so all of them go.
// thresholdsSettled_ is cleared as well, so settleSignificanceThresholds() has to be called again
// before thresholds are kept.
void zv_vorlexresultsbase::setMinProbability(double probability) {
    minProbability_ = getValidMinProbability(probability);
    homologyThresholds_ = {};
    identityKey_.reset();
    identityThresholds_ = {};
    identityThresholdsAsked_ = 0;
    significanceThresholds_ = {};
    scoringThresholds_ = {};
    scoringThresholdsByQuery_ = {};
    thresholdsSettled_ = false;
}

void zv_vorlexresultsbase::initDuplicates() {
    unsigned int flags = flags_ | ZVRES_DUPE_INCL_IN_SCORE_I;
    // The defaults apply only when the caller chose no removal at all. ZVRES_DUPE_REMOVE_NONE
    // counts as a choice: it matches no row below, so nothing is removed, yet it keeps the
    // defaults out.
    if (!hasFlag(kAnyRemoveFlag))
        flags |= ZVRES_DUPE_DEFAULT;
    for (const DuplicateClass& duplicates : kDuplicateClasses) {
        if (flags & duplicates.removeFlag)
            removedDuplicates_ |= 1u << duplicates.relation;
        if (flags & duplicates.scoreFlag)
            scoredDuplicates_ |= 1u << duplicates.relation;
    }
}

bool zv_vorlexresultsbase::queryRemoveThisPeptide(unsigned short relation) const {
    return holdsRelation(removedDuplicates_, relation);
}

bool zv_vorlexresultsbase::queryScoreThisPeptide(unsigned short relation) const {
    return holdsRelation(scoredDuplicates_, relation);
}

// The entry for Z keeps its initial 0, so getSequenceMass() adds nothing for that letter.
void zv_vorlexresultsbase::initSeqMassLookup() {
    const auto& search = resfile_.params();
    // Z stands for either of two residues and is given no mass.
    for (char residue = 'A'; residue < 'Z'; ++residue)
        residueMasses_[static_cast<std::size_t>(residue - 'A')] = search.getResidueMass(residue);
    nTermMass_ = search.getNTermMass();
    cTermMass_ = search.getCTermMass();
}

double zv_vorlexresultsbase::getSequenceMass(const char* sequence) const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getSequenceMass", CT_INFERENCING))
        return 0;
    double mass = 0;
    for (const char residue : viewOf(sequence)) {
        if (isAsciiLetter(residue))
            mass += residueMasses_[static_cast<std::size_t>(asciiUpper(residue) - 'A')];
    }
    // The end groups are added only to a sequence that has some mass, so text without letters
    // gives 0 and not the mass of the termini.
    return mass > 0 ? mass + nTermMass_ + cTermMass_ : mass;
}

void zv_vorlexresultsbase::initSrcDataTypes() {
    // A library-only summary shows library matches, but typeSummary_ stays PSM_STANDARD, so the
    // two kinds differ here alone.
    if (hasFlag2(ZVPEPSUM_SL_ONLY)) {
        typePeptides_ = PSM_LIBRARY;
        return;
    }
    // The first test that holds wins: crosslinks come before error tolerance, and only error
    // tolerance is combined with the decoy side.
    if (hasFlag2(ZVPEPSUM_CROSSLINK_ONLY))
        typeSummary_ = PSM_CROSSLINK;
    else if (hasFlag(ZVRES_ERR_TOL))
        typeSummary_ = hasFlag(ZVRES_DECOY) ? PSM_ERRTOLDECOY : PSM_ERRTOL;
    else if (hasFlag(ZVRES_DECOY))
        typeSummary_ = PSM_DECOY;
    typePeptides_ = typeSummary_;
}

std::optional<double> zv_vorlexresultsbase::keptCalculatedMass(const zv_peptide& match) const {
    if (zv_peptide_implbase::of(match).holdsReloadable())
        return std::nullopt;
    return calculatedMass(match.getQuery(), match.getRank());
}

// At a mass of 1500, 10 ppm gives 0.015 and 1 % gives 15; 50 mmu gives 0.05 whatever the mass. A
// relative tolerance without a mass returns 0 with `relative` set, and an unknown unit returns 0
// with it clear.
double zv_vorlexresultsbase::getToleranceInDalton(bool& relative, const double* mass) const {
    const double tolerance = resfile_.params().getTOL();
    const std::string unit = resfile_.params().getTOLU();
    relative = unit == "%" || unit == "ppm";
    if (relative)
        return mass ? tolerance * *mass / (unit == "%" ? 100 : 1e6) : 0;
    if (unit == "mmu")
        return tolerance / 1000;
    return unit == "Da" ? tolerance : 0;
}

// Returns false so that checkCreated() can use the call as its own result.
bool zv_vorlexresultsbase::reportNotCreated(const char* function) const {
    setResfileError(zv_errs::ERR_RESULTS_NOT_CREATED, function);
    return false;
}

void zv_vorlexresultsbase::cancelCreateSummary(bool cancel) {
    cancelled_ = cancel;
    if (const auto* progress = resfile_.getProgressInfo(false))
        progress->setBreak();
}

bool zv_vorlexresultsbase::isCancelling() const {
    const auto* progress = resfile_.getProgressInfo(true);
    // A break seen in the progress object is copied into cancelled_, so later calls report it even
    // if that object no longer does.
    if (progress && progress->isBreaking())
        cancelled_ = true;
    return cancelled_;
}

bool zv_vorlexresultsbase::getCreateSummaryProgress(int* totalPercent, unsigned int* task,
                                                    int* taskPercent, std::string* accession,
                                                    int* hit, int* query, std::string* text) const {
    constexpr int kNumTasks = zv_vorlexresfilebase::KA_LAST;
    struct {
        zv_vorlexresfilebase::KA_TASK task{};
        int percent = 0;
        std::string accession;
        int hit = 0;
        int query = 0;
        std::string text;
    } now;
    resfile_.getKeepAlive(now.task, now.percent, now.accession, now.hit, now.query, now.text);

    // Each task has an equal share of the total. If KA_LAST were 10, task 3 at 50 percent would
    // give 30 + 5 = 35. Both divisions round down.
    storeIfWanted(totalPercent, now.task * 100 / kNumTasks + now.percent / kNumTasks);
    storeIfWanted(task, static_cast<unsigned int>(now.task));
    storeIfWanted(taskPercent, now.percent);
    storeIfWanted(accession, now.accession);
    storeIfWanted(hit, now.hit);
    storeIfWanted(query, now.query);
    storeIfWanted(text, now.text);
    // True only once the created tasks equal CT_ALLDONE, whatever the percentages say.
    return createdTasks() == CT_ALLDONE;
}

// An engine that can read matches again overrides this. The variants for copies call it by
// default, so without an override they return null too.
std::unique_ptr<zv_peptide_impl_reloadable>
zv_vorlexresultsbase::loadReloadablePart(PSM_TYPE, int, int, int) const {
    return nullptr;
}

} // namespace kestrix_internal
