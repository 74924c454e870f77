/*
 * Sets up a results database's peptide summary, keeps it in an SQL cache database, and tests
 * matches against quantitation modifications. Initialising lets the base engine run and then, if
 * the cache turned out to be open for reading, takes the unassigned list from it; otherwise
 * finishPepSumCache() stores the summary just made. Calls on the cache go through askCache() where
 * a failure is to be recorded without ending the summary. The cache object is shared with the base
 * class through a second pointer, so the two are set and released together.
 */
#include "summary/database/database_peptide_summary.hpp"

#include "kestrix/quant_config/component.hpp"
#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "results/database/database_state.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_format_access.hpp"
#include "summary/database/psm_statements.hpp"
#include "summary/engine/mod_tester.hpp"
#include "summary/engine/unassigned.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace {

/// Every fix up to this one is in every results database.
constexpr int kFirstFixNotInDatabases = 13760;

} // namespace

// Makes the access object first and delegates, so that the base engine and this class share one
// object.
zv_peptidesummary_vxq::zv_peptidesummary_vxq(const zv_vorlexresults_params& params,
                                             const zentavo::zv_vorlexresfile_vxq& resfile,
                                             zv_vorlexresults& results, std::uint32_t cacheKey)
    : zv_peptidesummary_vxq(std::make_shared<zv_vorlexresults_vxq>(resfile, params), results,
                            cacheKey) {}

// The base takes its copy of `access` before the member initialiser moves from it. The later
// members are reached through `resultsImpl_`, as `access` is empty by then, so these members must
// stay declared in this order.
zv_peptidesummary_vxq::zv_peptidesummary_vxq(std::shared_ptr<zv_vorlexresults_vxq> access,
                                             zv_vorlexresults& results, std::uint32_t cacheKey)
    : zv_peptidesummarybase(access, results), resultsImpl_(std::move(access)),
      resfile_(&resultsImpl_->getResfile()), resfileConnection_(&resfile_->sqlite3_connection()),
      publicResults_(&results), cacheKey_(cacheKey) {}

zv_peptidesummary_vxq::~zv_peptidesummary_vxq() {
    // A copy of a match may be read on another thread: it finds this engine whole or not at all.
    closeToMatchCopies();
    // Both pointers share one cache object, so both must go for this summary to let go of it. The
    // weak pointer given to the unassigned list then no longer keeps or finds it on this summary's
    // account.
    cache_.reset();
    pepSumSql_.reset();
    resultsImpl_.reset();
}

void zv_peptidesummary_vxq::initialiseSummary(const zv_vorlexresults_params& params,
                                              double cacheMinProbability) {
    zv_peptidesummarybase::initialiseSummary(params, cacheMinProbability);
    // A cache that is still being created has no stored list to take, so whatever the base call
    // left stands.
    if (!pepSumSql_ || !pepSumSql_->isOpenForReading())
        return;
    std::string none;
    // Only the count is wanted here, so the text is dropped; a cache that fails counts as 0
    // unassigned matches.
    const int count = askCache([&] { return pepSumSql_->getUnassigned(none); }, 0);
    // Read through the cache, under its lock: its connection is not to be used around it.
    const auto readStored = [cache = std::weak_ptr(pepSumSql_)] {
        // The weak pointer keeps the list from prolonging the cache's life. Once the cache is gone
        // the result is empty; while rows are read, `held` keeps it alive.
        std::vector<zv_unassigned::Entry> entries;
        if (const auto held = cache.lock())
            for (const UnassignedMatch& match : held->readUnassignedMatches())
                entries.push_back({match.query, match.rank, match.score, match.intensity});
        return entries;
    };
    unassigned_ = std::make_shared<zv_unassigned>(*resfile_, *this, count, readStored,
                                                  zv_vorlexresults::QUERY);
}

bool zv_peptidesummary_vxq::createSummary() {
    // Making the summary asks for the mass and charge of every query, and often out of order: of
    // each file they are read in one pass rather than ten queries at a time.
    if (!isCacheOpen()) {
        // Files are numbered from 1, and a number without a file is passed over. With an open
        // cache the pass is skipped, since the matches need not be made from every query.
        for (int file = 1; file <= resfile_->getNumberOfResfiles(); ++file) {
            if (const zentavo::zv_vorlexresfile_vxq* own = resfile_->getResfile(file))
                DatabaseFileAccess::state(*own).queries.summaryTable(*own,
                                                                     resfile_->getNumQueries(file));
        }
    }
    return zv_peptidesummarybase::createSummary();
}

void zv_peptidesummary_vxq::openPepSumCache(const zv_vorlexresults_params& params,
                                            double cacheMinProbability) {
    const bool useCache = hasFlag2(ZVPEPSUM_USE_CACHE);
    cache_.reset();
    pepSumSql_.reset();
    // Returns true only to tell success from askCache()'s fallback. If opening with a file throws,
    // the failure is recorded and a second try is made without one.
    const auto open = [&](bool withFile) {
        // Assigned before the calls below, which may throw, so that reportCacheFailure() can ask
        // this object whether it was opened for reading.
        pepSumSql_ =
            std::make_shared<zv_peptidesumsql>(*resfile_, params, withFile, cacheMinProbability);
        pepSumSql_->giveUpDamagedSet();
        pepSumSql_->createDirectoryAndOpenCacheFile();
        return true;
    };
    // Without its file the summary still needs a cache to search.
    if (!askCache([&] { return open(useCache); }, false))
        askCache([&] { return open(false); }, false);
    cache_ = pepSumSql_;
}

// A failure while reading is reported as a missing cache; any other, including one before a cache
// object exists, as a failure to make it.
void zv_peptidesummary_vxq::reportCacheFailure(const SqlException& failure) const {
    const bool reading = pepSumSql_ && pepSumSql_->isOpenForReading();
    setResfileError(reading ? zv_errs::ERR_MISSING_CDB_FILE : zv_errs::ERR_FAIL_MK_CDB_FILE,
                    std::string(failure.what()));
}

void zv_peptidesummary_vxq::finishPepSumCache(bool success) {
    // A summary that failed, or that some rows could not be read for, is not stored: it would read
    // as a valid one.
    if (!pepSumSql_)
        return;
    if (!success || !allRowsRead()) {
        pepSumSql_->abandonSet();
        return;
    }
    // Stays empty when the summary has no unassigned list, and is then written as such.
    std::vector<UnassignedMatch> unassigned;
    if (unassigned_) {
        markCreated(CT_UNASSIGNEDLIST);
        for (const zv_unassigned::Entry& entry : unassigned_->entriesByQuery())
            unassigned.push_back({entry.query, entry.rank, entry.score, entry.intensity});
    }
    const IonsScoreHistograms& histograms = ionsScoreHistograms();
    askCache(
        [&] {
            pepSumSql_->writeCache(*this, sourceRankCodes(false), sourceRankCodes(true),
                                   firstPassSignificance(false), firstPassSignificance(true),
                                   unassigned, histograms.topMatch, histograms.topTen,
                                   histograms.topMatchLibrary, histograms.topTenLibrary,
                                   shownPercolatorScores(), *inference(), libraryScoreStats());
            return true;
        },
        false);
    markCreated(CT_CREATECDB);
}

bool zv_peptidesummary_vxq::allRowsRead() const {
    // A connection stops reading at its first failure.
    for (int file = 1; file <= resfile_->getNumberOfResfiles(); ++file) {
        // Because a failed connection stays failed, one look at the end covers every read made
        // while the summary was created.
        if (!resfile_->getResfile(file)->sqlite3_connection().ok())
            return false;
    }
    return true;
}

// The accumulators are made only while a cache is being written; otherwise the result is empty.
// The argument is the reciprocal of the probability: 0.05 gives 20.
DecoyStatsAccumulators zv_peptidesummary_vxq::createDecoyStatsAccumulators() {
    if (!pepSumSql_ || !pepSumSql_->isBeingCreated())
        return {};
    return makeDecoyStatsAccumulators(1 / minProbability());
}

// 13759 gives true and 13760 gives false, whatever the file holds.
bool zv_peptidesummary_vxq::isDataCached(BUGFIX_NUM fix) const {
    return fix < kFirstFixNotInDatabases;
}

// Section 0 for every match, as a results database has no sections.
zv_vorlexresfile_dat::section zv_peptidesummary_vxq::getSrcSection(int, int) const {
    return static_cast<zv_vorlexresfile_dat::section>(0);
}

bool zv_peptidesummary_vxq::dumpCDB(const std::string&) const {
    return false;
}

// Does nothing without a cache; a failed save is recorded and the caller is not told.
void zv_peptidesummary_vxq::addQPinfoToCacheFile(int query) const {
    if (pepSumSql_)
        askCache(
            [&] {
                pepSumSql_->saveQPinfo(query);
                return true;
            },
            false);
}

std::string
zv_peptidesummary_vxq::getPepSumCacheFilename(const zentavo::zv_vorlexresfile_vxq& resfile,
                                              const zv_vorlexresults_params& params) {
    // The parameters are validated first, which also yields the probability, so the name follows
    // from the values as adjusted and not as passed.
    double minProbability = 0;
    const zv_vorlexresults_params valid = makeValidParams(resfile, params, &minProbability);
    return zv_peptidesumsql::buildCacheFileName(resfile, valid, minProbability);
}

std::string zv_peptidesummary_vxq::getPepSumCacheFilename(
    const zentavo::zv_vorlexresfile_vxq& resfile, unsigned int flags, double minProbability,
    int maxHitsToReport, const char* unigeneIndexFile, double ignoreIonsScoreBelow, int minPepLen,
    const char* singleHit, unsigned int flags2) {
    return getPepSumCacheFilename(
        resfile, zv_vorlexresults_params(flags, minProbability, maxHitsToReport, unigeneIndexFile,
                                         ignoreIonsScoreBelow, minPepLen, singleHit, flags2));
}

// Quantitation labels

void zv_peptidesummary_vxq::fillVarModCodeTable() const {
    // The lock makes threads that arrive together fill the table once. A search without variable
    // modifications leaves it empty, so each call then runs the statement again.
    const std::lock_guard lock(varModCodeLock_);
    std::map<std::string, char>& codes = varModCodeTable();
    if (!codes.empty())
        return;
    for (auto rows = resfileConnection_->run(psm_statements::kSearchVariableMods); rows;
         rows.next()) {
        // Keys and codes are lower case to agree with the strings that testModGroup() passes. Of
        // names that differ only in case, the last row's code stays.
        codes[toLower(rows.textView(1))] =
            asciiLower(varModNumberToChar(static_cast<int>(rows.integer(0))));
    }
}

// Expects the code table to be filled already, which both public callers see to before they come
// here.
bool zv_peptidesummary_vxq::testModGroup(const zentavo::zv_quant_modgroup& group,
                                         const zv_peptide& match) const {
    bool atNTerm = false;
    bool atCTerm = false;
    match.getAnyProteinTermination(atNTerm, atCTerm);
    return VarModTester::test(*this, &group, toLower(match.getVarModsStr()),
                              toLower(match.getSummedModsStr()), toLower(match.getPeptideStr()),
                              atNTerm, atCTerm);
}

bool zv_peptidesummary_vxq::isPeptideModificationMatch(const zentavo::zv_quant_modgroup& group,
                                                       const zv_peptide& match) const {
    fillVarModCodeTable();
    return testModGroup(group, match);
}

// Every modification group must match, so the first that does not ends the test. A null group is
// passed over, and a component without groups matches any peptide.
bool zv_peptidesummary_vxq::isPeptideComponentMatch(const zentavo::zv_quant_component& component,
                                                    const zv_peptide& match) const {
    fillVarModCodeTable();
    for (int i = 0; i < component.getNumberOfModificationGroups(); ++i) {
        const zentavo::zv_quant_modgroup* group = component.getModificationGroupByNumber(i);
        if (group && !testModGroup(*group, match))
            return false;
    }
    return true;
}

} // namespace kestrix_internal
