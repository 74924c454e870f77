/*
 * Runs the peptide and protein searches of the SQL cache by giving the search functions one
 * context that joins the cache, its results files and the summary. Both entry points build that
 * context on the stack, so the cache's mutex is taken before the search starts and released when
 * the context goes out of scope. Counts and the proton mass are read once at construction; the
 * other answers are fetched on demand.
 */
#include "summary/sql_cache/search_context.hpp"

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/search_params.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {

namespace {

double protonMassOf(const zentavo::zv_searchparams& params) {
    return params.getHydrogenMass() - params.getElectronMass();
}

} // namespace

// Members are initialised in the order of their declaration, so lock_ must stay declared last: the
// calls on the summary then finish before the mutex is taken.
zv_peptidesumsql::SearchContext::SearchContext(const zv_peptidesumsql& cache,
                                               const zv_peptidesummarybase& summary)
    : cache_(cache), summary_(summary), numberOfFiles_(cache.resultsFile_.getNumberOfResfiles()),
      numberOfHits_(summary.getNumberOfHits()), maxRank_(summary.getMaxRankValue()),
      protonMass_(protonMassOf(cache.resultsFile_.params())), lock_(cache.mutex_) {}

zv_sqlpp11_connection* zv_peptidesumsql::SearchContext::connection() {
    return cache_.connection_.get();
}

int zv_peptidesumsql::SearchContext::errorCode() const {
    return cache_.connection_ ? cache_.connection_->errorCode() : 0;
}

std::string zv_peptidesumsql::SearchContext::attach(int file) {
    return cache_.attachedSchema(file);
}

// The file's query 1 fixes the shift: if it is query 101 of the summary, the shift is 100 and
// local query 5 becomes 105. Files count from 0 here but from 1 in the call.
int zv_peptidesumsql::SearchContext::queryShift(int file) const {
    return cache_.resultsFile_.getMultiFileQueryNumber(1, file + 1) - 1;
}

int zv_peptidesumsql::SearchContext::referenceDatabaseOf(int database) const {
    const auto found = cache_.libraryToReference_.find(database);
    return found == cache_.libraryToReference_.end() ? database : found->second;
}

std::optional<SourceMatch> zv_peptidesumsql::SearchContext::sourceOf(int query, int rank) const {
    // Starts as the count of types, which is no real type, so a call that leaves it unset reads as
    // no match.
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int sourceRank = summary_.getSrcRankProtected(query, rank, &type, &noMatch);
    if (noMatch || type == N_PSM_TYPES)
        return std::nullopt;
    return SourceMatch{sourceRank, type};
}

// The caller must hold the lock, since unlocking a unique_lock that does not own its mutex throws.
// Other threads may use the cache until it is taken again.
bool zv_peptidesumsql::SearchContext::hasAnyMatch(int query, int rank) const {
    // Loading a match may read this cache.
    lock_.unlock();
    zv_peptide* match = nullptr;
    const bool any = summary_.getPeptide(query, rank, match) && match && match->getAnyMatch();
    lock_.lock();
    return any;
}

std::string zv_peptidesumsql::SearchContext::fixedModResidues(int modNumber) const {
    return cache_.resultsFile_.params().getFixedModsResidues(modNumber);
}

double zv_peptidesumsql::SearchContext::absoluteTolerance() const {
    return summary_.absoluteTolerance();
}

double zv_peptidesumsql::SearchContext::relativeTolerance() const {
    return summary_.relativeTolerance();
}

int zv_peptidesumsql::findPeptides(const zv_peptidesummarybase& summary, int startHit,
                                   const std::string& text, FIND_FLAGS item,
                                   FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                                   std::vector<int>& ranks) const {
    SearchContext context(*this, summary);
    return findPeptidesInCache(context, startHit, text, item, flags, queries, ranks);
}

int zv_peptidesumsql::findProteins(const zv_peptidesummarybase& summary, int startHit,
                                   const std::string& text, int db, FIND_FLAGS item,
                                   FIND_COMPARE_FLAGS flags, std::vector<std::string>& accessions,
                                   std::vector<int>& dbs) const {
    SearchContext context(*this, summary);
    return findProteinsInCache(context, startHit, text, db, item, flags, accessions, dbs);
}

} // namespace kestrix_internal
