// Where a text results file and its peptide summary meet their kind of summary cache.

#include "platform/file.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

void zv_peptidesummary_dat::openPepSumCache(const zv_vorlexresults_params& params,
                                            double cacheMinProbability) {
    // The object is made whether or not ZVPEPSUM_USE_CACHE is set; the flag is passed on to it.
    cdb_ = std::make_shared<zv_peptidesumcdb>(file_, params, hasFlag2(ZVPEPSUM_USE_CACHE),
                                              cacheMinProbability);
    // Both pointers own the same cache. The calls in the rest of this class go through cdb_, which
    // has the concrete type.
    cache_ = cdb_;
    cdb_->createDirectoryAndOpenCacheFile();
}

void zv_peptidesummary_dat::writeSummaryCache(const std::string& unassignedText) {
    // Relies on openPepSumCache having run, since cdb_ is used without a test. The same holds for
    // discarding the file and for the cached sequence and tolerance below.
    cdb_->writePepSumCdb(*this, unassignedText);
}

void zv_peptidesummary_dat::discardSummaryCache() {
    cdb_->discardUnfinishedFile();
}

std::string zv_peptidesummary_dat::getCacheFileName() const {
    // May be called before any cache has been made, and then gives an empty name.
    return cdb_ ? cdb_->getIndexFileName() : "";
}

bool zv_peptidesummary_dat::dumpCDB(const std::string& fileName) const {
    // Short-circuiting makes this false, with nothing written, when there is no cache object.
    return cdb_ && cdb_->dumpPepSumCdb(fileName);
}

std::string zv_peptidesummary_dat::cachedCounterpartSequence(int query, int rank) const {
    return cdb_->getDecoyPeptideStr(query, rank);
}

// Nothing is returned both when no cache is open and when the lookup fails, so the caller has to
// get the index another way in either case. An index that was found but is empty is still
// returned.
std::optional<ModificationIndex>
zv_peptidesummary_dat::cachedModificationIndex(int hit, FIND_FLAGS item) const {
    if (!isCacheOpen())
        return std::nullopt;
    ModificationIndex index;
    // Error-tolerant and spectral-library modifications have lookups of their own; every other
    // item is treated as a variable modification.
    const bool found =
        item == zv_vorlexresults::FT_PEPTIDE_ETMOD   ? cdb_->getErrTolDeltaQPs(hit, index)
        : item == zv_vorlexresults::FT_PEPTIDE_SLMOD ? cdb_->getSlModNameQPs(hit, index)
                                                     : cdb_->getVarModNameQPs(hit, index);
    return found ? std::optional(std::move(index)) : std::nullopt;
}

double zv_peptidesummary_dat::cachedErrTolTolerance(int hit) const {
    return cdb_->getErrTolDeltaMaxTol(hit);
}

} // namespace kestrix_internal

namespace zentavo {

using kestrix_internal::zv_peptidesumcdb;
using kestrix_internal::zv_peptidesummarybase;

namespace {

/// The cache that a summary with these parameters would have, opened if it can be used.
std::unique_ptr<zv_peptidesumcdb> probeCache(const zv_vorlexresfile_dat& file,
                                             const zv_vorlexresults_params& params) {
    double minProbability = 0;
    // Parameters go through makeValidParams just as they do when a summary is built, so that the
    // probe concerns the cache which that summary would use. The call also fills in
    // minProbability, which the constructor needs next.
    const auto valid = zv_peptidesummarybase::makeValidParams(file, params, &minProbability);
    auto cache =
        std::make_unique<zv_peptidesumcdb>(file, valid, /*nameTheFile=*/true, minProbability);
    // Has to come before the cache is returned, because callers go straight on to ask whether it
    // is open or could be created.
    cache->checkValidity();
    return cache;
}

} // namespace

std::string
zv_vorlexresfile_dat::getPepSumCacheFilename(const zv_vorlexresults_params& params) const {
    double minProbability = 0;
    const auto valid = zv_peptidesummarybase::makeValidParams(*this, params, &minProbability);
    // The name is worked out from the validated parameters alone, without making a cache object or
    // opening a file.
    return zv_peptidesumcdb::buildPepSumCdbFileName(*this, valid, minProbability);
}

std::string
zv_vorlexresfile_dat::getPepSumCacheFilename(unsigned int flags, double minProbability,
                                             int maxHitsToReport, const char* unigeneIndexFile,
                                             double ignoreIonsScoreBelow, int minPepLenInPepSummary,
                                             const char* singleHit, unsigned int flags2) const {
    // Packing the arguments into a parameter object leads both overloads through the same
    // validation, so equal settings give equal names.
    return getPepSumCacheFilename(
        zv_vorlexresults_params(flags, minProbability, maxHitsToReport, unigeneIndexFile,
                                ignoreIonsScoreBelow, minPepLenInPepSummary, singleHit, flags2));
}

bool zv_vorlexresfile_dat::willCreatePepSumCache(const zv_vorlexresults_params& params) const {
    // The flag is tested first, so nothing is probed for a summary that does not ask for a cache.
    // A cache that can already be read makes the answer false.
    return (params.getFlags2() & zv_peptidesummary::ZVPEPSUM_USE_CACHE) &&
           !probeCache(*this, params)->isOpenForReading();
}

bool zv_vorlexresfile_dat::willCreatePepSumCache(unsigned int flags, double minProbability,
                                                 int maxHitsToReport, const char* unigeneIndexFile,
                                                 double ignoreIonsScoreBelow,
                                                 int minPepLenInPepSummary, const char* singleHit,
                                                 unsigned int flags2) const {
    return willCreatePepSumCache(zv_vorlexresults_params(flags, minProbability, maxHitsToReport,
                                                         unigeneIndexFile, ignoreIonsScoreBelow,
                                                         minPepLenInPepSummary, singleHit, flags2));
}

// Bits are added to `status` and never cleared, so the caller must initialise it. True is returned
// just when PEPSUMMARY_CACHE_CAN_CREATE has been added. Unlike the overloads above, this one does
// not look at ZVPEPSUM_USE_CACHE.
bool zv_vorlexresfile_dat::willCreatePepSumCache(const zv_vorlexresults_params& params,
                                                 const zv_vorlexoptions& /*options*/,
                                                 std::string& cacheFileName,
                                                 unsigned int& status) const {
    using enum zv_peptidesummary::CACHE_STATUS;
    cacheFileName.clear();
    // Parameters for a protein summary end here, with the file name left empty.
    if (!params.isUsePeptideSummary()) {
        status |= PEPSUMMARY_CACHE_NOT_FOR_PMF;
        return false;
    }
    cacheFileName = getPepSumCacheFilename(params);
    // With no file there is nothing to validate, so the probe is skipped and two bits are set
    // together.
    if (!kestrix_internal::pathExists(cacheFileName)) {
        status |= PEPSUMMARY_CACHE_FILE_NOT_PRESENT | PEPSUMMARY_CACHE_CAN_CREATE;
        return true;
    }
    const auto cache = probeCache(*this, params);
    // The order matters: a readable cache is valid whatever else holds, and only one that can be
    // neither read nor created is taken to be in the making, for which the answer is false.
    const auto verdict = cache->isOpenForReading()     ? PEPSUMMARY_CACHE_VALID
                         : cache->isPossibleToCreate() ? PEPSUMMARY_CACHE_CAN_CREATE
                                                       : PEPSUMMARY_CACHE_BEING_CREATED;
    status |= verdict;
    return verdict == PEPSUMMARY_CACHE_CAN_CREATE;
}

} // namespace zentavo
