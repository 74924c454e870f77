/*
 * Turns the protein hits that a results file lists into a summary and answers questions about
 * them. loadSummary() sizes the match table by the number of hits, lets the format load each hit's
 * column, adds mixtures and only then hands the proteins to inference, so each step relies on the
 * one before. Two numberings live side by side afterwards: the match table keeps the file's hit
 * numbers, while getHit() follows the order that inference gave. Decoy statistics come from
 * further summaries, built on the same file just to be counted.
 */
#include "summary/engine/protein_summary_engine.hpp"

#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "platform/numbers.hpp"
#include "results/results_file_access.hpp"
#include "summary/engine/hit_label.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/protein_state.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

constexpr int kMaxHitsCountedForDecoys = 200;
// With 1500 queries a hit reports progress twice, at query 600 (40 percent) and query 1200 (80
// percent); with fewer than 600 it reports none.
constexpr int kQueriesPerKeepAlive = 600;

/// The number under which a protein's match to a query is filed; 0 if it has none. Grouping and
/// mixtures renumber the hits, so this need not be the protein's hit number in the summary.
int hitInFile(const zv_protein& protein, int query) {
    // A protein's matches count from 1, and so do the file's hits, which is why 0 is free to mean
    // that there is no match.
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        if (protein.getPeptideQuery(n) == query)
            return protein.getPeptideP(n);
    }
    return 0;
}

} // namespace

zv_vorlexresults_params
zv_proteinsummarybase::getProteinSummaryParams(const zv_vorlexresfilebase& resfile,
                                               const zv_vorlexresults_params& params) {
    zv_vorlexresults_params used = params;
    unsigned int flags = params.getFlags() | ZVRES_SHOW_SUBSETS;
    // This has to come before the mask below, which clears the cluster flag: a caller who asks for
    // clusters thus still gets groups.
    if (flags & ZVRES_CLUSTER_PROTEINS)
        flags |= ZVRES_GROUP_PROTEINS;
    used.setFlags(flags &
                  ~(ZVRES_REQUIRE_BOLD_RED | ZVRES_CLUSTER_PROTEINS | ZVRES_INTEGRATED_ERR_TOL));

    // In an error tolerant search the first pass's threshold replaces the caller's probability if
    // it lies above the lower bound and is at most 1. Otherwise the default applies, but only if
    // the search names no accessions; if it does, the caller's value stays.
    if (resfile.isErrorTolerant()) {
        const double firstPass = resfile.getFirstPassThreshold();
        if (firstPass > probability_lower_bound && firstPass <= 1)
            used.setMinProbability(firstPass);
        else if (resfile.params().getACCESSION().empty())
            used.setMinProbability(kDefaultProbability);
    }
    return used;
}

void zv_proteinsummarybase::loadSummary() {
    // A negative count becomes 0, which leaves the table without columns and the loop below
    // without work.
    maxRank_ = std::max(countHitsInFile(), 0);
    isMinProbabilityHigherThanFirstPassThreshold();
    if (!tooOld()) {
        // The table must have its full size before any hit is loaded, since loadHitPeptides()
        // writes straight to the slot of a query and hit.
        matches_ = MatchTable(std::max(numQueries(), 0), maxRank_);
        // Set ahead of the loop because includesHit() reads it to tell which hits stay empty; 0
        // lets every hit in.
        onlyHit_ = toInt(singleHit());
        for (int hit = 1; hit <= maxRank_; ++hit)
            loadProteinHit(hit);
        // Mixtures combine proteins of single hits and copy their matches, so the single hits come
        // first. Inference follows both, to see the complete set.
        if (!hasFlag(ZVRES_IGNORE_PMF_MIXTURE))
            loadMixtureHits();
        inferProteins();
        readPmfQueriesUsed();
    }
    // This is also reached if the file is too old. No inference has been set up here then, which
    // the accessors of hits answer with 0 or null.
    markCreated(CT_ALLDONE);
}

int zv_proteinsummarybase::countHitsInFile() const {
    return ResultsFileAccess::getNumHitsInProteinSummary(getResfile(), typeSummary());
}

// One query of another kind is enough to make this false, so a mixed search does not count as a
// fingerprint.
bool zv_proteinsummarybase::isPmfOnly() const {
    const zv_vorlexresfilebase& file = getResfile();
    return !file.anyMSMS() && !file.anySQ() && !file.anyTag();
}

void zv_proteinsummarybase::inferProteins() {
    const InferenceSettings settings{.maxHitsToReport = maxHitsToReport(),
                                     .proteinSummary = true,
                                     .minPepLenInPepSummary = getMinPepLenInPepSummary(),
                                     .minNumSigUniqueSeqs = minNumSigUniqueSeqs(),
                                     .pmfOnly = isPmfOnly(),
                                     .sortMode = ProteinSortMode::ProteinSummary};
    // Inference works on this summary itself, so proteins and matches have to be in place by now.
    inference_ = std::make_shared<zv_proteininference>(*this, settings, topProteinScores_, nullptr);
}

void zv_proteinsummarybase::readPmfQueriesUsed() {
    const std::vector<int> queries = ResultsFileAccess::getPMFqueriesUsed(getResfile());
    numPmfQueriesUsed_ = queries.empty() ? numQueries() : static_cast<int>(queries.size());
    // Leaving the flags unset is what makes isPmfQueryUsed() say yes to every query.
    if (queries.empty())
        return;
    // One element more than there are queries, so that query numbers, which start at 1, serve as
    // indexes; element 0 stays false.
    pmfQueryUsed_.emplace(std::max(numQueries(), 0) + 1);
    for (const int query : queries) {
        // The numbers come from the file, and one outside the range would index past the vector.
        if (query >= 1 && query <= numQueries())
            (*pmfQueryUsed_)[query] = true;
    }
}

bool zv_proteinsummarybase::isPmfQueryUsed(int query) const {
    return !pmfQueryUsed_ || (query >= 1 && query <= numQueries() && (*pmfQueryUsed_)[query]);
}

bool zv_proteinsummarybase::isValidQandP(int query, int hit) const {
    return matches_.find(query, hit) != nullptr;
}

// Hands out a pointer into the table, not a copy. If there is no such match, it becomes null and
// the error is recorded on the results file.
bool zv_proteinsummarybase::getPeptide(int query, int hit, zv_peptide*& match) const {
    match = matches_.find(query, hit);
    if (!match)
        setResfileError(zv_errs::ERR_PEPSUMMPEPGET, query, hit,
                        "zv_proteinsummary_dat::getPeptide");
    return match != nullptr;
}

zv_peptide zv_proteinsummarybase::getPeptide(int query, int hit) const {
    if (const zv_peptide* match = matches_.find(query, hit))
        return *match;
    // The caller gets an empty match here, so only the recorded error tells that the lookup
    // failed.
    setResfileError(zv_errs::ERR_PEPSUMMPEPGET, query, hit, "zv_proteinsummarybase::getPeptide");
    return {};
}

double zv_proteinsummarybase::getIonsScore(int query, int hit, bool /*decoy*/) const {
    const zv_peptide* match = matches_.find(query, hit);
    // A missing match gives -1, which differs from a score of 0, and unlike getPeptide() it
    // records no error.
    return match ? match->getIonsScore() : -1.0;
}

int zv_proteinsummarybase::getSrcRankProtected(int /*query*/, int hit, PSM_TYPE* type,
                                               bool* noMatch, bool /*counterpart*/) const {
    if (type)
        *type = typePeptides();
    if (noMatch)
        *noMatch = false;
    return hit;
}

void zv_proteinsummarybase::loadHitPeptides(int hit, zv_protein* protein, int frame,
                                            const HitMatchLoader& load) {
    for (int query = 1; query <= numQueries(); ++query) {
        // The factor is 64 bits wide because 100 times the query number would overflow an int from
        // about 21.5 million queries on.
        if (query % kQueriesPerKeepAlive == 0)
            getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP,
                                         static_cast<int>(100LL * query / numQueries()), "", hit,
                                         query);
        // Made anew for each query, so that a position filled in by one load cannot carry over to
        // the next. The frame is the hit's own.
        Place place{.frame = frame};
        // Every query gets a slot, even for a hit left out. Those slots share one empty match,
        // whose getAnyMatch() has to be false, since the condition below goes on to use `protein`,
        // which is null in that case.
        const MatchSlot& match = matches_.at(query, hit) =
            protein ? load(query, place) : MatchSlot::sharing(leftOut_);
        // A match that the database type rules out stays in the table; it is just not credited to
        // the protein.
        if (match->getAnyMatch() &&
            canAddPeptideToProtein(protein->getDB(), SEARCH_PHASE_PRIMARY, false)) {
            const double score = match->getIonsScore();
            addMatchToProtein(*protein, this, query, hit, {{place}}, score, score, nullptr,
                              SEARCH_PHASE_PRIMARY, false);
        }
    }
    // Sorted once, after the last match has been added.
    if (protein)
        sortMatchesOfProtein(*protein, *this);
}

std::string zv_proteinsummarybase::getProteinsWithThisPepMatch(int query, int hit,
                                                               bool quotes) const {
    const zv_peptide reference = getPeptide(query, hit);
    std::string text;
    for (int other = 1; const zv_protein* protein = getHit(other); ++other) {
        // `other` is the number in the summary, but the table is filed by the file's number. If
        // the file's hit 5 became hit 2, its match is sought in column 5 and labelled as hit 2.
        if (reference.isSamePeptideStr(matches_.find(query, hitInFile(*protein, query))))
            text += labelOfHit(other, protein->getAccession(), quotes);
    }
    return text;
}

std::vector<std::string> zv_proteinsummarybase::getAllProteinsWithThisPepMatch(
    int query, int hit, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
    std::vector<std::int64_t>& proteinIds) const {
    auto accessions = getAllProteinsWithThisPepMatch(query, hit, start, end, pre, post, frame,
                                                     multiplicity, db, proteinIds);
    // Appends one entry for each accession returned and keeps what the caller's vector already
    // held.
    psmComponent.insert(psmComponent.end(), accessions.size(), PSM_COMPLETE);
    return accessions;
}

bool zv_proteinsummarybase::queryHasSignificantFirstPassMatch(PSM_TYPE type, int query) const {
    zv_peptide* match = nullptr;
    // Only hit 1 is looked at. The check for any hits at all comes before the lookup, which would
    // otherwise record an error for an empty summary.
    if (type != typePeptides() || getMaxRankValue() < 1 || !getPeptide(query, 1, match))
        return false;
    // The threshold is asked for as one in so many: a probability of 0.05 becomes 1 in 20.
    return match->getIonsScore() >=
           calculateFirstPassThreshold(typeSummary(), query, 1 / minProbability(), TT_IDENTITY);
}

void zv_proteinsummarybase::ensureModificationCounts() const {
    if (modCounts_.countsDone)
        return;
    modCounts_.anyModsFound = getMaxRankValue() >= 1 && countModificationInstances(modCounts_);
    // Set even if there was nothing to count, so that the work is done at most once.
    modCounts_.countsDone = true;
}

int zv_proteinsummarybase::getAllFamilyMembersWithThisPepMatch(int, int, int, std::vector<int>& dbs,
                                                               std::vector<std::string>& accessions,
                                                               std::vector<int>& dupeStatus) const {
    dbs.clear();
    accessions.clear();
    dupeStatus.clear();
    return 0;
}

int zv_proteinsummarybase::getAllFamilyMembersWithThisPepMatchProtected(
    int hit, int query, int rank, std::vector<int>& dbs, std::vector<std::string>& accessions,
    std::vector<std::int64_t>& proteinIds, std::vector<int>& dupeStatus) const {
    // The call below does not know this list, so it is emptied here along with the others.
    proteinIds.clear();
    return getAllFamilyMembersWithThisPepMatch(hit, query, rank, dbs, accessions, dupeStatus);
}

QUANT_COMPONENT_STATUS zv_proteinsummarybase::getQuantitationComponentForPeptide(
    const zv_peptide&, zentavo::zv_quant_component&, const zentavo::zv_quant_method*) const {
    setResfileError(zv_errs::ERR_KTX_QUANTITATION_NOMETHOD);
    return zv_vorlexresults::QCS_ERROR_NO_METHOD;
}

bool zv_proteinsummarybase::getComponentIntensity(int, int, const std::string&, double& intensity,
                                                  double& rawIntensity) const {
    intensity = 0;
    rawIntensity = 0;
    return false;
}

// What a fingerprint identifies is proteins, so it is proteins that are counted.
void zv_proteinsummarybase::calculateDecoyStats(double oneInX) const {
    // The two counts below each build a whole summary, so the result is kept for the last
    // threshold. Exact comparison is enough, as the value is stored unchanged.
    if (decoyStatsOneInX_ == oneInX)
        return;
    // If the file holds more than fingerprints, the reset is all that happens.
    resetDecoyStats(-1);
    if (isPmfOnly()) {
        for (const bool decoy : {false, true}) {
            const int count = countHitsAbove(getProteinThreshold(oneInX), decoy);
            // Both kinds of count receive the same number of proteins.
            for (const auto countType : {DS_COUNT_PSM, DS_COUNT_SEQUENCE})
                decoyStatsOf(decoy, countType, DS_IDENTITY, DM_FASTA) = count;
        }
    }
    decoyStatsOneInX_ = oneInX;
}

int zv_proteinsummarybase::countHitsAbove(int threshold, bool decoy) const {
    // Takes over this summary's flags, but sets or clears the decoy flag, so that one call counts
    // targets and the other decoys.
    zv_vorlexresults_params params(getFlags(), /*minProbability=*/0, kMaxHitsCountedForDecoys);
    params.setFlag(ZVRES_DECOY, decoy);
    const zentavo::zv_proteinsummary side(getResfile(), params);
    int count = 0;
    while (const zv_protein* protein = side.getHit(count + 1)) {
        // Relies on the hits coming in falling order of score, as it stops at the first that
        // fails. The score must exceed the threshold: with 80, 71 and 70 against 70, the count is
        // 2.
        if (!(protein->getScore() > threshold))
            break;
        ++count;
    }
    return count;
}

bool zv_proteinsummarybase::getThresholdForFDRProtected(bool, double, DECOY_STATS_COUNT_TYPE,
                                                        DB_MATCH_TYPE, double* closestFdr,
                                                        double* minProbability, int* numTargets,
                                                        int* numDecoys) const {
    // Each output is optional. Those given become -1, so that none keeps an old value when the
    // result is false.
    for (double* output : {closestFdr, minProbability}) {
        if (output)
            *output = -1;
    }
    for (int* output : {numTargets, numDecoys}) {
        if (output)
            *output = -1;
    }
    return false;
}

} // namespace kestrix_internal
