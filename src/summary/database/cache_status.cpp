// Whether opening a peptide summary of a results database would create its SQL cache, and why.

#include "summary/database/cache_status.hpp"

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

bool probeCacheLock(zv_sqlpp11_connection& connection) {
    if (connection.isDatabaseLocked())
        return true;
    if (!connection.ok())
        return false;
    connection.setBusyTimeout(0);
    try {
        connection.executeOrThrow("BEGIN EXCLUSIVE");
        connection.executeOrThrow("COMMIT");
    } catch (const SqlException&) {
        connection.markDatabaseLocked();
        return true;
    }
    return false;
}

} // namespace kestrix_internal

namespace zentavo {

using kestrix_internal::zv_peptidesummarybase;
using kestrix_internal::zv_peptidesumsql;

bool zv_vorlexresfile_vxq::willCreatePepSumCache(const zv_vorlexresults_params& params,
                                                 const zv_vorlexoptions&,
                                                 std::string& cacheFileName,
                                                 unsigned int& status) const {
    cacheFileName.clear();
    if (!params.isUsePeptideSummary()) {
        status |= zv_peptidesummary::PEPSUMMARY_CACHE_NOT_FOR_PMF;
        return false;
    }
    double minProbability = 0;
    const zv_vorlexresults_params valid =
        zv_peptidesummarybase::makeValidParams(*this, params, &minProbability);
    cacheFileName = zv_peptidesumsql::buildCacheFileName(*this, valid, minProbability);
    if (!zv_fileutilities::doesFileExist(cacheFileName.c_str())) {
        status |= zv_peptidesummary::PEPSUMMARY_CACHE_FILE_NOT_PRESENT |
                  zv_peptidesummary::PEPSUMMARY_CACHE_CAN_CREATE;
        return true;
    }
    zv_peptidesumsql cache(*this, valid, /*useCacheFile=*/true, minProbability);
    if (cache.isOpenForReading()) {
        status |= zv_peptidesummary::PEPSUMMARY_CACHE_VALID;
        return false;
    }
    if (const auto connection = cache.connection();
        connection && kestrix_internal::probeCacheLock(*connection)) {
        status |= zv_peptidesummary::PEPSUMMARY_CACHE_BEING_CREATED;
        return false;
    }
    if (cache.isPossibleToCreate()) {
        status |= zv_peptidesummary::PEPSUMMARY_CACHE_CAN_CREATE;
        return true;
    }
    status |= zv_peptidesummary::PEPSUMMARY_CACHE_BEING_CREATED;
    return false;
}

bool zv_vorlexresfile_vxq::willCreatePepSumCache(const zv_vorlexresults_params& params) const {
    const bool useCache = (params.getFlags2() & zv_peptidesummary::ZVPEPSUM_USE_CACHE) != 0;
    double minProbability = 0;
    const zv_vorlexresults_params valid =
        zv_peptidesummarybase::makeValidParams(*this, params, &minProbability);
    const zv_peptidesumsql cache(*this, valid, useCache, minProbability);
    return useCache && !cache.isOpenForReading();
}

bool zv_vorlexresfile_vxq::willCreatePepSumCache(unsigned int flags, double minProbability,
                                                 int maxHitsToReport, const char* unigeneIndexFile,
                                                 double ignoreIonsScoreBelow,
                                                 int minPepLenInPepSummary, const char* singleHit,
                                                 unsigned int flags2) const {
    return willCreatePepSumCache(zv_vorlexresults_params(flags, minProbability, maxHitsToReport,
                                                         unigeneIndexFile, ignoreIonsScoreBelow,
                                                         minPepLenInPepSummary, singleHit, flags2));
}

} // namespace zentavo
