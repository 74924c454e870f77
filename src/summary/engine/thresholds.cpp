// The scores that a match must reach to be significant.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "kestrix/results/input_query.hpp"
#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/engine/score_scales.hpp"

namespace kestrix_internal {
namespace {

/// Fewer candidates are taken as this many.
constexpr double kMinCandidates = 20;
/// Up to this many candidates say too little about the scores of chance matches.
constexpr double kTooFewForHomology = 100;
// Zero cannot be the marker, because zero is a real answer here: the query has no homology
// threshold.
constexpr double kNotKnown = -1.0;
constexpr unsigned int kErrTolFlags = ZVRES_ERR_TOL | ZVRES_INTEGRATED_ERR_TOL;
/// A scoring threshold that is still to be worked out.
constexpr int kNotWorkedOut = std::numeric_limits<int>::min();

// The scale is logarithmic, so ten times the candidates add 10. With oneInX equal to
// kDefaultOneInX, 20 candidates give 10 * log10(20) = 13.01 and 2000 give 33.01; a floor above
// that wins.
double identityThreshold(double candidates, double oneInX, double floor) {
    return std::max(floor,
                    10 * std::log10(candidates * oneInX / zv_vorlexresultsbase::kDefaultOneInX));
}

/// The other pass of the same side of an error-tolerant search.
std::optional<PSM_TYPE> otherPass(PSM_TYPE type) {
    // A type outside these four has no other pass. queryHasSecondPassMatches tests for that, so a
    // caller that has had true from it may dereference the result.
    switch (type) {
    case PSM_STANDARD:
        return PSM_ERRTOL;
    case PSM_ERRTOL:
        return PSM_STANDARD;
    case PSM_DECOY:
        return PSM_ERRTOLDECOY;
    case PSM_ERRTOLDECOY:
        return PSM_DECOY;
    default:
        return std::nullopt;
    }
}

bool isRank(int rank) {
    return rank >= zv_vorlexresults::HOMTHR_RANK1 && rank <= zv_vorlexresults::HOMTHR_RANK20;
}

// A homology threshold of 0 or less means there is none, so it must not win the comparison.
// Homology 25 with identity 30 gives 25, but homology 0 with identity 30 gives 30.
double lowerOf(double homology, double identity) {
    return homology > 0 ? std::min(homology, identity) : identity;
}

} // namespace

// The error-tolerant pass

bool zv_vorlexresultsbase::queryHasSecondPassMatches(PSM_TYPE type, int query) const {
    // Either type of a pair may be asked about and gets the same answer, since what follows looks
    // just at which side, target or decoy, the type is on.
    if (!hasFlag(kErrTolFlags) || !otherPass(type))
        return false;
    const bool decoy = type == PSM_DECOY || type == PSM_ERRTOLDECOY;
    // The second pass counts for a query whose first pass found nothing significant. A significant
    // standard match rules it out on both sides; a significant decoy match rules it out on the
    // decoy side alone.
    return getQmatch(query, decoy ? PSM_ERRTOLDECOY : PSM_ERRTOL) > 0 &&
           !queryHasSignificantFirstPassMatch(PSM_STANDARD, query) &&
           !(decoy && queryHasSignificantFirstPassMatch(PSM_DECOY, query));
}

// When this holds, identityThresholdOfQuery adds the candidates of both passes together and
// homologyThresholdOfQuery gives 0, so the two must go on asking the same question.
bool zv_vorlexresultsbase::poolsSecondPass(PSM_TYPE type, int query) const {
    return fusionThresholds_ && errorTolerantSearch_ && queryHasSecondPassMatches(type, query);
}

// A probability of 0.05 becomes 1 in 20.
double zv_vorlexresultsbase::overrideOneInXprobRnd(bool secondPass) const {
    return 1 / (secondPass ? errTolProbability_ : minProbability_);
}

// In an error-tolerant search the caller's oneInX is dropped, and the query's own state picks
// between the two probabilities. Otherwise it passes through unchanged.
double zv_vorlexresultsbase::oneInXForQuery(PSM_TYPE type, int query, double oneInX) const {
    return errorTolerantSearch_ ? overrideOneInXprobRnd(queryHasSecondPassMatches(type, query))
                                : oneInX;
}

bool zv_vorlexresultsbase::isMinProbabilityHigherThanFirstPassThreshold() const {
    if (!errorTolerantSearch_)
        return false;
    double firstPass = resfile_.getFirstPassThreshold();
    // The test is negated so that a value that is no number also falls back to the default, as do
    // those at or below the lower bound or above 1.
    if (!(firstPass > probability_lower_bound && firstPass <= 1))
        firstPass = kDefaultProbability;
    if (minProbability_ <= firstPass)
        return false;
    // Asking has a side effect: a true answer also records an error on the results file, with both
    // probabilities.
    setResfileError(zv_errs::ERR_KTX_DIFFERENT_1ST_PASS_THR_ET, firstPass, minProbability_);
    return true;
}

double zv_vorlexresultsbase::calculateFirstPassThreshold(PSM_TYPE type, int query, double oneInX,
                                                         THRESHOLD_TYPE thresholdType) const {
    oneInX = getValidOneInXprobRnd(oneInX);
    // With these scores the threshold depends on oneInX alone: 1 in 20 gives 13.01 however many
    // candidates there were, and the floor is not applied.
    if (percolatorScoresInUse_)
        return 10 * std::log10(oneInX);
    // The candidates of the second pass are left out here, unlike in identityThresholdOfQuery,
    // which may pool them.
    const double candidates = std::max(kMinCandidates, firstPassCandidates(type, query));
    const double identity = identityThreshold(candidates, oneInX, thresholdFloor_);
    if (thresholdType != TT_HOMOLOGY)
        return identity;
    return lowerOf(
        calculateHomologyThreshold(query, getQplughole(query, type), oneInX, identity, candidates),
        identity);
}

// Identity

/// Single peptides and crosslinked pairs compete for a spectrum when the summary merges them.
std::optional<PSM_TYPE> zv_vorlexresultsbase::crosslinkPartner(PSM_TYPE type) const {
    // The relation runs both ways, so the two types of a merged summary add up the same candidates
    // and share the higher plughole.
    if (!hasFlag2(ZVPEPSUM_CROSSLINK_INTEGRATED) || (type != PSM_STANDARD && type != PSM_CROSSLINK))
        return std::nullopt;
    return type == PSM_STANDARD ? PSM_CROSSLINK : PSM_STANDARD;
}

/// A double, because the sum of two counts can be too much for an int.
double zv_vorlexresultsbase::firstPassCandidates(PSM_TYPE type, int query) const {
    // kMinCandidates is not applied here but by the callers, because
    // computeAverageIdentityThreshold needs the raw count to leave small queries out.
    const double own = getQmatch(query, type);
    const auto partner = crosslinkPartner(type);
    return partner ? own + getQmatch(query, *partner) : own;
}

double zv_vorlexresultsbase::libraryIdentityThreshold(double oneInX) const {
    const LibraryScoreStats& stats = libraryScoreStats_;
    // A deviation of exactly 0 is handled first and leads to the score at oneInX. After that a
    // negative vorlexStdev leaves nothing but the floor.
    if (hasFlag2(ZVPEPSUM_SL_ONLY) || stats.vorlexStdev == 0 || stats.libraryStdev == 0)
        return std::max(thresholdFloor_, libraryScoreAtOneInX(oneInX));
    return stats.vorlexStdev > 0 ? std::max(thresholdFloor_, libraryScoreAtThreshold(stats))
                                 : thresholdFloor_;
}

double zv_vorlexresultsbase::getPepIdentThreshProtected(int query, double oneInX, PSM_TYPE type,
                                                        DB_MATCH_TYPE matchType,
                                                        double* candidates) const {
    // A negative result tells callers that this kind of match has no identity threshold.
    if (!hasThreshold(matchType))
        return -1.0;
    oneInX = getValidOneInXprobRnd(oneInX);
    if (percolatorScoresInUse_)
        return 10 * std::log10(oneInX);
    if (matchType == DM_SPECTRAL_LIBRARY)
        return libraryIdentityThreshold(oneInX);
    // The table holds thresholds but not the counts behind them, so a caller that wants the count
    // must have it worked out afresh.
    double* remembered =
        candidates ? nullptr : rememberedIdentityThreshold(query, oneInX, type, matchType);
    if (!remembered)
        return identityThresholdOfQuery(query, oneInX, type, matchType, candidates);
    // NaN marks an entry not yet worked out. It is unequal even to itself, so == could not find
    // it.
    if (std::isnan(*remembered))
        *remembered = identityThresholdOfQuery(query, oneInX, type, matchType, nullptr);
    return *remembered;
}

/// Where the threshold is kept once thresholds are settled, or null: only those asked with the
/// first set of arguments are, as nearly all are asked with the summary's own. The table holds a
/// figure for every query, and is made only once they have been asked for a quarter as many times
/// as there are queries: a summary reopened from its cache asks for those of the few queries whose
/// matches it loads, and working each out again costs less than the table's pages.
double* zv_vorlexresultsbase::rememberedIdentityThreshold(int query, double oneInX, PSM_TYPE type,
                                                          DB_MATCH_TYPE matchType) const {
    constexpr int kAskedPerTableEntry = 4;
    // Before thresholds are settled nothing is kept, and a query outside 1 to numQueries_ has no
    // entry in the table.
    if (!thresholdsSettled_ || query < 1 || query > numQueries_)
        return nullptr;
    const IdentityKey key{oneInX, type, matchType};
    // The first arguments asked with fix the key for good. Calls with other arguments leave here,
    // so they neither use the table nor count towards making it.
    if (!identityKey_)
        identityKey_ = key;
    else if (*identityKey_ != key)
        return nullptr;
    // With 1000 queries the first 250 calls get null and the 251st makes the table. With fewer
    // than four queries the limit is 0 and the first call makes it. Counting stops once the table
    // exists.
    if (identityThresholds_.empty() &&
        ++identityThresholdsAsked_ <= numQueries_ / kAskedPerTableEntry)
        return nullptr;
    // Later calls ask for the same size, which changes nothing, so known values and pointers into
    // the table stay good. The extra entry lets a query, counted from 1, be its own index.
    identityThresholds_.resize(static_cast<std::size_t>(numQueries_) + 1,
                               std::numeric_limits<double>::quiet_NaN());
    return &identityThresholds_[static_cast<std::size_t>(query)];
}

double zv_vorlexresultsbase::identityThresholdOfQuery(int query, double oneInX, PSM_TYPE type,
                                                      DB_MATCH_TYPE matchType,
                                                      double* candidates) const {
    double count = firstPassCandidates(type, query);
    // DM_FASTA_FIRST_PASS asks for the first pass by itself. otherPass needs no check, as
    // poolsSecondPass is true just for types that have one.
    if (matchType != DM_FASTA_FIRST_PASS && poolsSecondPass(type, query))
        count += getQmatch(query, *otherPass(type));
    // The caller receives the count after it has been raised to the minimum, the same figure the
    // threshold is made from.
    count = std::max(kMinCandidates, count);
    if (candidates)
        *candidates = count;
    return identityThreshold(count, oneInX, thresholdFloor_);
}

int zv_vorlexresultsbase::getPeptideIdentityThreshold(int query, double oneInX,
                                                      DB_MATCH_TYPE matchType) const {
    oneInX = oneInXForQuery(typeSummary_, query, oneInX);
    return saturatingCast(getPepIdentThreshProtected(query, oneInX, typeSummary_, matchType));
}

int zv_vorlexresultsbase::getMaxPeptideIdentityThreshold(double oneInX,
                                                         DB_MATCH_TYPE matchType) const {
    // The result stays -1 if there are no queries or if this kind of match has no threshold.
    int highest = -1;
    for (int query = 1; query <= numQueries_; ++query)
        highest = std::max(highest, getPeptideIdentityThreshold(query, oneInX, matchType));
    return highest;
}

int zv_vorlexresultsbase::getAvePeptideIdentityThreshold(double oneInX,
                                                         DB_MATCH_TYPE matchType) const {
    if (!hasThreshold(matchType))
        return -1;
    int& average =
        matchType == DM_SPECTRAL_LIBRARY ? averageLibraryThreshold_ : averageIdentityThreshold_;
    // Zero means not yet worked out. The floor is applied on return and not to the kept value,
    // which may therefore lie below it.
    if (average == 0)
        average = computeAverageIdentityThreshold(getValidOneInXprobRnd(oneInX), matchType);
    return std::max(average, static_cast<int>(thresholdFloor_));
}

int zv_vorlexresultsbase::computeAverageIdentityThreshold(double oneInX,
                                                          DB_MATCH_TYPE matchType) const {
    // These thresholds are the same for every query.
    if (percolatorScoresInUse_ || matchType == DM_SPECTRAL_LIBRARY)
        return getPeptideIdentityThreshold(1, oneInX, matchType);

    double sum = 0;
    // Here oneInX differs from query to query, so the thresholds themselves are averaged and not
    // the candidates.
    if (errorTolerantSearch_) {
        for (int query = 1; query <= numQueries_; ++query)
            sum += getPepIdentThreshProtected(query, oneInXForQuery(typeSummary_, query, oneInX),
                                              typeSummary_, matchType);
        return numQueries_ > 0 ? saturatingCast(sum / numQueries_) : -1;
    }

    // Otherwise it is the threshold of the average number of candidates.
    int count = 0;
    for (int query = 1; query <= numQueries_; ++query) {
        const double candidates = firstPassCandidates(typeSummary_, query);
        // Smaller queries are left out of the average, not raised to the minimum as they are for
        // their own threshold.
        if (candidates >= kMinCandidates) {
            sum += candidates;
            ++count;
        }
    }
    // With oneInX equal to kDefaultOneInX and queries of 10, 100 and 1900 candidates, the first is
    // skipped, the mean is 2000 / 2 = 1000 and the result is 30. If every query is too small the
    // result is -1.
    return count > 0 ? saturatingCast(10 * std::log10(oneInX / kDefaultOneInX * sum / count)) : -1;
}

// Homology

double zv_vorlexresultsbase::calculateHomologyThreshold(int query, double qplughole, double oneInX,
                                                        double identityThreshold,
                                                        double candidates) const {
    // Nothing to work from: the value goes back as it is, and callers read 0 or less as no
    // homology threshold.
    if (qplughole <= 0)
        return qplughole;
    // The plughole is shifted by the same term that oneInX adds to the identity threshold: 25
    // becomes 28.01 when oneInX is twice the default.
    const double threshold = qplughole + 10 * std::log10(oneInX / kDefaultOneInX);
    // A homology threshold serves to be lower than the identity one, so a higher one is dropped.
    // Exactly 100 candidates still count as too few; 101 do not.
    if (threshold > identityThreshold || candidates <= kTooFewForHomology)
        return 0;
    // The file is asked once for all queries. If it has no tags, the input query need not be
    // fetched; if it has, a query with a tag of its own gets no homology threshold.
    if (!anyTag_)
        anyTag_ = resfile_.anyTag();
    return *anyTag_ && !resfile_.getInputQuery(query).getTag(1).empty() ? 0 : threshold;
}

/// Where the threshold is kept, or null: only those at the summary's own level are.
double* zv_vorlexresultsbase::rememberedHomologyThreshold(int query, double oneInX,
                                                          PSM_TYPE type) const {
    // The column is chosen below by whether the type is decoy, so any third type would be mixed up
    // with the standard one.
    if (type != PSM_STANDARD && type != PSM_DECOY)
        return nullptr;
    const double own = 1 / minProbability_;
    // A difference from rounding is accepted: for 1 in 20, anything less than 0.00002 away. The
    // equality test comes first because the relative one yields NaN for two infinities, and the
    // negation turns NaN away.
    if (oneInX != own && !(std::abs(own - oneInX) / own < 1e-6)) {
        static std::atomic<bool> reported = false;
        // The message is logged once per process. The plain load spares later calls the costlier
        // exchange, and the exchange lets one thread through if several arrive together.
        if (!reported.load(std::memory_order_relaxed) && !reported.exchange(true))
            KESTRIX_LOG(getLogger(), zv_log::LOGMSG_NON_DEFAULT_HOMOLOGY_THRESHOLD, oneInX,
                        minProbability_, own, query);
        return nullptr;
    }
    std::vector<double>& thresholds = homologyThresholds_[type == PSM_DECOY];
    // This fills the column on first use and does nothing afterwards. The query must already be
    // within range, which getHomologyThreshProtected checks before it calls.
    thresholds.resize(static_cast<std::size_t>(numQueries_) + 1, kNotKnown);
    return &thresholds[static_cast<std::size_t>(query)];
}

double zv_vorlexresultsbase::homologyThresholdOfQuery(int query, double oneInX,
                                                      PSM_TYPE type) const {
    if (poolsSecondPass(type, query))
        return 0;
    double plughole = getQplughole(query, type);
    // Merged types share a spectrum, so the higher plughole of the two holds for both.
    if (const auto partner = crosslinkPartner(type))
        plughole = std::max(plughole, getQplughole(query, *partner));
    if (!(plughole > 0))
        return 0;
    double candidates = 0;
    // Asking for the count bypasses the remembered table, but it makes sure that the homology test
    // sees the very count that the identity threshold was made from.
    const double identity = getPepIdentThreshProtected(query, oneInX, type, DM_FASTA, &candidates);
    return calculateHomologyThreshold(query, plughole, oneInX, identity, candidates);
}

bool zv_vorlexresultsbase::isErrorTolerantMatch(int query, int rank,
                                                ERROR_TOLERANT_PEPTIDE errorTolerant) const {
    // A caller that knows the answer saves the lookup of the match.
    if (errorTolerant != ETPEP_UNKNOWN)
        return errorTolerant == ETPEP_YES;
    if (!isRank(rank) || !isValidQandP(query, rank))
        return false;
    // The table of matches is tried first, and getPeptide is called just for a match that is not
    // in it.
    zv_peptide* match = matches_.find(query, rank);
    if (!match && !getPeptide(query, rank, match))
        return false;
    return match->getIsFromErrorTolerant() && match->getAnyMatch();
}

double
zv_vorlexresultsbase::getHomologyThreshProtected(int query, double oneInX, PSM_TYPE type, int rank,
                                                 ERROR_TOLERANT_PEPTIDE errorTolerant) const {
    if (percolatorScoresInUse_ || hasFlag2(ZVPEPSUM_SL_ONLY) || query < 1 || query > numQueries_)
        return 0;
    oneInX = getValidOneInXprobRnd(oneInX);

    double* remembered = rememberedHomologyThreshold(query, oneInX, type);
    // What is kept is the query's raw threshold, before the floor and the error-tolerant test.
    // That test depends on the rank, so its outcome must not be stored in a column that has one
    // entry a query.
    const double threshold = remembered && *remembered != kNotKnown
                                 ? *remembered
                                 : homologyThresholdOfQuery(query, oneInX, type);
    if (remembered)
        *remembered = threshold;

    if (threshold <= 0 ||
        (errorTolerantSearch_ && isErrorTolerantMatch(query, rank, errorTolerant)))
        return 0;
    // Only a positive threshold gets this far, so the floor cannot turn the 0 that means none into
    // a threshold.
    return std::max(threshold, thresholdFloor_);
}

int zv_vorlexresultsbase::getHomologyThreshold(int query, double oneInX, int rank) const {
    // A match from a library has no homology threshold. A value that is not a rank is accepted
    // only if it is HOMTHR_FASTA, which asks for the query without naming a match.
    if (isRank(rank) ? getSrcPsmTypeProtected(query, rank) == PSM_LIBRARY
                     : rank != zv_vorlexresults::HOMTHR_FASTA)
        return 0;
    oneInX = oneInXForQuery(typeSummary_, query, oneInX);
    return saturatingCast(
        getHomologyThreshProtected(query, oneInX, typeSummary_, rank, ETPEP_UNKNOWN));
}

// Whichever of the two applies

double zv_vorlexresultsbase::getPeptideThresholdProtected(int query, double oneInX, int rank,
                                                          ERROR_TOLERANT_PEPTIDE errorTolerant,
                                                          PSM_TYPE type,
                                                          THRESHOLD_TYPE thresholdType,
                                                          DB_MATCH_TYPE matchType) const {
    if (thresholdType == TT_PEPSUM_DEFAULT)
        thresholdType = defaultThresholdType_;
    const double identity = getPepIdentThreshProtected(query, oneInX, type, matchType);
    if (thresholdType != TT_HOMOLOGY || matchType == DM_SPECTRAL_LIBRARY)
        return identity;
    // The identity threshold is needed even when homology is asked for, since it takes over
    // wherever the homology one is 0.
    return lowerOf(getHomologyThreshProtected(query, oneInX, type, rank, errorTolerant), identity);
}

double zv_vorlexresultsbase::getPeptideThreshold(int query, double oneInX, int rank,
                                                 THRESHOLD_TYPE thresholdType) const {
    const PSM_TYPE source = getSrcPsmTypeProtected(query, rank);
    // Older searches did not count the candidates of their second pass.
    if (isSecondPass(source) && !fusionThresholds_)
        return 0;
    // The source of the match selects just the kind of threshold; candidates are counted for the
    // summary's own type.
    return getPeptideThresholdProtected(query, oneInXForQuery(typeSummary_, query, oneInX), rank,
                                        ETPEP_UNKNOWN, typeSummary_, thresholdType,
                                        matchTypeOf(source));
}

double zv_vorlexresultsbase::significanceThreshold(int query, int rank) const {
    const auto compute = [&] {
        return std::floor(getPeptideThreshold(query, 1 / getProbabilityThreshold(), rank,
                                              zv_vorlexresults::TT_PEPSUM_DEFAULT));
    };
    // A match that is not in the table has no place in the column, so its threshold is worked out
    // each time.
    if (!thresholdsSettled_ || !matches_.contains(query, rank))
        return compute();
    if (significanceThresholds_.empty()) {
        // A match's threshold depends on its rank only through where the match came from.
        significanceByQuery_ = thresholdsAlikeAtEveryRank();
        // The column has an entry a query or an entry a match, as significanceByQuery_ says. The
        // flag is set together with the column's size, and significancePlace must agree with both.
        significanceThresholds_.reset(
            significanceByQuery_ ? static_cast<std::size_t>(numQueries_) + 1 : matches_.size());
    }
    const std::size_t place = significancePlace(query, rank);
    if (const std::optional<double> known = significanceThresholds_.at(place))
        return *known;
    // The computed value is returned and not read back, because the column does not hold every
    // number: an infinite threshold stays unknown in it.
    const double threshold = compute();
    significanceThresholds_.set(place, threshold);
    return threshold;
}

int zv_vorlexresultsbase::scoringThreshold(int query, int rank, bool fromLibrary) const {
    const auto compute = [&] {
        const double oneInX = 1 / getProbabilityThreshold();
        // Any homology threshold other than 0 is taken, without comparing it with the identity
        // one; 0 falls through to identity.
        if (const int homology = getHomologyThreshold(query, oneInX, rank))
            return homology;
        return getPeptideIdentityThreshold(query, oneInX,
                                           fromLibrary ? zv_vorlexresults::DM_SPECTRAL_LIBRARY
                                                       : zv_vorlexresults::DM_FASTA);
    };
    if (!thresholdsSettled_ || !matches_.contains(query, rank))
        return compute();
    // This column is empty until workOutScoringThresholds fills it, so until then the test fails
    // and the column by match is used. Library thresholds go there in either case.
    if (!fromLibrary && static_cast<std::size_t>(query) < scoringThresholdsByQuery_.size()) {
        int& threshold = scoringThresholdsByQuery_[static_cast<std::size_t>(query)];
        if (threshold == kNotWorkedOut)
            threshold = compute();
        return threshold;
    }
    if (scoringThresholds_.empty())
        scoringThresholds_.assign(2 * matches_.size(), kNotWorkedOut);
    // Each match has two neighbouring entries, database first and library second: the match at
    // index 7 uses 14 and 15.
    int& threshold = scoringThresholds_[2 * matches_.indexOf(query, rank) + (fromLibrary ? 1 : 0)];
    if (threshold == kNotWorkedOut)
        threshold = compute();
    return threshold;
}

bool zv_vorlexresultsbase::thresholdsAlikeAtEveryRank() const {
    // The limit on ranks matters because getHomologyThreshold gives 0 beyond HOMTHR_RANK20, so a
    // deeper match would have another threshold than the rest of its query.
    return !errorTolerantSearch_ && !resfile_.anySpectralLibraryMatches(false) &&
           !resfile_.anySpectralLibraryMatches(true) &&
           matches_.maxRank() <= zv_vorlexresults::HOMTHR_RANK20;
}

void zv_vorlexresultsbase::workOutScoringThresholds() const {
    // Asked for protein by protein, the thresholds of a large search are worked out in no order,
    // each one a visit to several tables by query at a place far from the last, and kept in a
    // column by match. Where the threshold of a database match depends on its query alone (no
    // library matches, no error-tolerant pass, and a homology threshold at every rank) one value
    // a query serves, worked out query by query along those tables.
    if (!thresholdsSettled_ || !thresholdsAlikeAtEveryRank())
        return;
    // The column must have its full size before the loop, since that is what makes
    // scoringThreshold store its results here.
    scoringThresholdsByQuery_.assign(static_cast<std::size_t>(numQueries_) + 1, kNotWorkedOut);
    for (int query = 1; query <= numQueries_; ++query) {
        const std::span<MatchTable::Slot> ranks = matches_.ranksOf(query);
        const auto held = std::ranges::find_if(
            ranks, [](const MatchTable::Slot& slot) { return static_cast<bool>(slot); });
        // Any held match will do, as all ranks of the query share the value; slot 0 is rank 1. A
        // query that holds no match keeps its marker.
        if (held != ranks.end())
            scoringThreshold(query, static_cast<int>(held - ranks.begin()) + 1,
                             /*fromLibrary=*/false);
    }
}

} // namespace kestrix_internal
