// Tells a server program, before it opens a results file, whether that will take long.

#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/results_params.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"

namespace zentavo {

using kestrix_internal::pathExists;
using kestrix_internal::viewOf;

namespace {

using enum zv_peptidesummary::CACHE_STATUS;

/// The options list the programs that use each cache. A caller without a name uses both.
bool isCacheDisabled(const std::string& programs, const char* program) {
    // A program that the list does not name counts as having the cache switched off.
    return !kestrix_internal::contains(programs, viewOf(program));
}

/// Judges the cache of the summary that the server's options ask for.
unsigned int statusOfSummaryCache(const char* resultsFileName, const zv_vorlexoptions& options,
                                  std::string& cacheFileName) {
    const auto file = zv_vorlexresfilebase::createResfile(
        resultsFileName, /*keepAliveInterval=*/0, "", zv_vorlexresfilebase::RESFILE_USE_CACHE,
        options.getCacheDirectory().c_str());
    // The name of the cache file is left as the caller passed it.
    if (!file->isValid())
        return PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE;
    zv_vorlexresults_params params;
    file->get_zv_vorlexresults_params(options, params);
    // Set whatever the options say, so that the question below is about a summary that uses a
    // cache.
    params.setFlag2(zv_peptidesummary::ZVPEPSUM_USE_CACHE, true);
    // The file has to know its Percolator features before it is judged, as the parameters already
    // ask for them.
    if (params.getFlags2() & zv_peptidesummary::ZVPEPSUM_PERCOLATOR)
        file->setPercolatorFeatures(options, "", {});
    unsigned int status = 0;
    // The returned answer is dropped: the caller works from the status bits alone.
    zv_peptidesummary::willCreateCache(*file, params, options, cacheFileName, status);
    return status;
}

} // namespace

// Judges the cache of the results file first and that of the summary second, and joins the bits of
// both in cacheStatus. Both names are cleared at the start, so a name that is not found out comes
// back empty.
bool zv_peptidesummary::willCreateCache(const char* resultsFileName,
                                        const zv_vorlexoptions& options, const char* /*unused1*/,
                                        const char* /*unused2*/, const char* applicationName,
                                        std::string& resfileCacheFileName,
                                        std::string& peptideSummaryCacheFileName,
                                        unsigned int& cacheStatus) {
    resfileCacheFileName.clear();
    peptideSummaryCacheFileName.clear();
    cacheStatus = 0;
    if (pathExists(std::string(viewOf(resultsFileName))))
        zv_vorlexresfilebase::willCreateCache(resultsFileName, options, applicationName,
                                              resfileCacheFileName, cacheStatus);
    else
        cacheStatus = CACHE_MISSING_RESFILE;

    // The options are asked first, which spares opening the file. The summary's cache is judged
    // only where the results file's own cache is switched off or already valid; in any other state
    // it is reported as not available.
    if (isCacheDisabled(options.getResultsCache(), applicationName))
        cacheStatus |= PEPSUMMARY_CACHE_DISABLED_IN_OPTIONS | PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE;
    else if (cacheStatus & (RESFILE_CACHE_DISABLED_IN_OPTIONS | RESFILE_CACHE_VALID))
        cacheStatus |= statusOfSummaryCache(resultsFileName, options, peptideSummaryCacheFileName);
    else
        cacheStatus |= PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE;
    // One cache that can be created is enough: a valid results file cache with a summary cache
    // still to be made gives true.
    return (cacheStatus & (RESFILE_CACHE_CAN_CREATE | PEPSUMMARY_CACHE_CAN_CREATE)) != 0;
}

} // namespace zentavo
