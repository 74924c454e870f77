/*
 * Ties the peptide summary of a text file to its cache: it sets up the engine, restores or saves
 * the unassigned list, and decides which cached data may be used. The base class does the creating
 * and calls back here to finish the cache. Whether a cached value counts depends on the fixes that
 * the cache says it was written with, looked up once and remembered.
 */
#include "summary/text/text_peptide_summary.hpp"

#include "results/text/text_results_access.hpp"
#include "summary/engine/unassigned.hpp"
#include "summary/text/text_format_access.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

/// The fixes for which it is enough that the cache lists them.
constexpr BUGFIX_NUM kListedFixes[] = {BUGFIX_10995, BUGFIX_11002, BUGFIX_11018, BUGFIX_11235,
                                       BUGFIX_11344, BUGFIX_11411, BUGFIX_11425, BUGFIX_11438,
                                       BUGFIX_11481, BUGFIX_11483, BUGFIX_11499, BUGFIX_12123,
                                       BUGFIX_12317, BUGFIX_12447, BUGFIX_12538, BUGFIX_12729,
                                       BUGFIX_12740, BUGFIX_13324, BUGFIX_13759, BUGFIX_14020};

} // namespace

// The base takes shared ownership of the text reader, and formatAccess() gives the same object
// back. The cast holds because this constructor made it as a zv_vorlexresults_dat.
zv_peptidesummary_dat::zv_peptidesummary_dat(const zv_vorlexresults_params& params,
                                             const zv_vorlexresfile_dat& resfile,
                                             zv_vorlexresults& results)
    : zv_peptidesummarybase(std::make_shared<zv_vorlexresults_dat>(resfile, params), results),
      file_(resfile), textAccess_(static_cast<zv_vorlexresults_dat&>(formatAccess())) {}

zv_peptidesummary_dat::~zv_peptidesummary_dat() {
    // A copy of a match may be read on another thread: it finds this engine whole or not at all.
    closeToMatchCopies();
    letGoOfPartsKeptForCopies();
}

// The base goes first, since only then is it settled whether a cache is open to restore from.
void zv_peptidesummary_dat::initialiseSummary(const zv_vorlexresults_params& params,
                                              double cacheMinProbability) {
    zv_peptidesummarybase::initialiseSummary(params, cacheMinProbability);
    if (isCacheOpen())
        restoreUnassignedList();
}

void zv_peptidesummary_dat::restoreUnassignedList() {
    std::string text;
    const int count = cache().getUnassigned(text);
    // Without this fix in the cache, the list is told to negate the scores it reads from the text.
    const bool negateScores = !cacheHasFix(BUGFIX_11481);
    unassigned_ = std::make_shared<zv_unassigned>(file_, *this, count, std::move(text),
                                                  negateScores, zv_vorlexresults::QUERY);
}

bool zv_peptidesummary_dat::readsLinesCheaply() const {
    // A placed match reads only its own lines again, where it knows they stand: through the index
    // that is one read of a few hundred bytes.
    return true;
}

bool zv_peptidesummary_dat::looksUpObservedLate(int query) const {
    return TextResultsAccess::knowsObservedCharge(file_, query);
}

// A summary is created once: if any task has been done already, this returns false and leaves it
// as it is.
bool zv_peptidesummary_dat::createSummary() {
    if (createdTasks() != CT_NONE)
        return false;
    return zv_peptidesummarybase::createSummary();
}

void zv_peptidesummary_dat::finishPepSumCache(bool success) {
    if (success) {
        std::string unassignedText;
        // The list has to be put into text before writeSummaryCache() takes it. Without a list the
        // text stays empty, and the cache is written all the same.
        if (unassigned_) {
            markCreated(CT_UNASSIGNEDLIST);
            unassigned_->saveToCache(unassignedText);
        }
        writeSummaryCache(unassignedText);
        markCreated(CT_CREATECDB);
    } else {
        discardSummaryCache();
    }
}

bool zv_peptidesummary_dat::cacheHasFix(BUGFIX_NUM fix) const {
    if (!isCacheOpen())
        return false;
    // A new entry starts as false and is filled at once. A closed cache returns before this, so
    // its answer is not remembered.
    const auto [known, isNew] = cachedFixes_.try_emplace(fix);
    if (isNew)
        known->second = listsFix(cachedFixList(), fix);
    return known->second;
}

const std::string& zv_peptidesummary_dat::cachedFixList() const {
    if (!cachedFixList_)
        cachedFixList_ = cache().getBugsFixed();
    return *cachedFixList_;
}

// With no cache open there is nothing outdated to avoid, so the answer is true. With one,
// BUGFIX_11254 in an error-tolerant search also needs BUGFIX_11856, and a fix outside kListedFixes
// gives false even if the cache lists it.
bool zv_peptidesummary_dat::isDataCached(BUGFIX_NUM fix) const {
    if (!isCacheOpen())
        return true;
    if (fix == BUGFIX_10780)
        return cache().getUprRules() == zv_vorlexresults::UPR_DEFAULT;
    if (fix == BUGFIX_11254)
        return cacheHasFix(fix) && (!isErrorTolerantSearch() || cacheHasFix(BUGFIX_11856));
    return std::ranges::find(kListedFixes, fix) != std::end(kListedFixes) && cacheHasFix(fix);
}

// Passes this summary along so that the cache has somewhere to put the values. Without a cache it
// does nothing, and the counts are read from the file.
void zv_peptidesummary_dat::getQmatchValuesFromCacheFile(
    QMATCH_PLUGHOLE_INDEX_SECTIONS section) const {
    if (isCacheOpen())
        cache().getQmatchValues(this, section);
}

void zv_peptidesummary_dat::getPlugholeValuesFromCacheFile(
    QMATCH_PLUGHOLE_INDEX_SECTIONS section) const {
    if (isCacheOpen())
        cache().getPlugholeValues(this, section);
}

} // namespace kestrix_internal
