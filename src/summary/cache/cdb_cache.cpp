// The life of a cache file: its name, the checks that it must pass to be used, and its creation.

#include "summary/cache/cdb_cache.hpp"

#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "platform/md5.hpp"
#include "platform/paths.hpp"
#include "platform/time_text.hpp"
#include "results/results_file_access.hpp"
#include "results/text/text_results_access.hpp"
#include "storage/cdb_reader.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

constexpr const char* kFormatVersion = "0.9.91";
constexpr std::string_view kExtension = ".cdb";

/// A walk over the hits' records pays where they stand closer than this on average. Where other
/// records lie between them, as older writers put them, a lookup each costs less.
constexpr std::uint64_t kWalkedBytesPerHit = 1024;
/// A finished constant database ends with records of its own, which describe it: the source's
/// date and size, the mark that the date is UTC, and the version.
constexpr std::uint64_t kRecordsOfTheFileItself = 4;
/// The count of the summary's records is stored as an integer; a cache of more says nothing.
constexpr int kMostRecordsCounted = std::numeric_limits<int>::max();

/// Readers learn from these which values a file has, and in which layout.
constexpr std::string_view kFixes =
    " 10906 11002 10995 11018 11344 11411 11425 11438 11235 11483 11235a 11513 11254 11499 11856"
    " 12123 12317 11481 12538 12729 12740 13324 12447 13759 14020 ";

/// They change how a summary is made, but not what it says.
constexpr unsigned int kFlags2WithoutEffect =
    ZVPEPSUM_DISCARD_RELOADABLE | ZVPEPSUM_DEFERRED_CREATE | ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE;

/// Reasons to make a new file that nobody needs to hear of.
constexpr int kRoutineOpenFailures[] = {
    zv_errs::ERR_MISSING_CDB_FILE, zv_errs::ERR_CDB_OLD_VER_RETRY,
    zv_errs::ERR_CDB_OLD_VER_NO_RETRY, zv_errs::ERR_CDB_INCOMPLETE_RETRY,
    zv_errs::ERR_CDB_INCOMPLETE_NO_RETRY};

/// These tell of the cache files as one run found them, and would be untrue in a later one.
constexpr int kCacheFileErrors[] = {zv_errs::ERR_MISSING_CDB_FILE,
                                    zv_errs::ERR_FAIL_MK_CACHE_DIR,
                                    zv_errs::ERR_FAIL_MK_CDB_FILE,
                                    zv_errs::ERR_FAIL_CLOSE_FILE,
                                    zv_errs::ERR_FAIL_CDB_INIT,
                                    zv_errs::ERR_INVALID_CDB_FILE,
                                    zv_errs::ERR_WRITE_CDB_FILE,
                                    zv_errs::ERR_CDB_TOO_LARGE,
                                    zv_errs::ERR_CDB_64_BIT_REMAKE,
                                    zv_errs::ERR_CDB_OLD_VER_RETRY,
                                    zv_errs::ERR_CDB_OLD_VER_NO_RETRY,
                                    zv_errs::ERR_CDB_INCOMPLETE_RETRY,
                                    zv_errs::ERR_CDB_INCOMPLETE_NO_RETRY,
                                    zv_errs::ERR_CDB_BEING_CREATED,
                                    zv_errs::ERR_CDB_FAIL_REMOVE,
                                    zv_errs::ERR_CDB_FAIL_LOCK,
                                    zv_errs::ERR_CDB_FAIL_UNLOCK,
                                    zv_errs::ERR_CDB_SOURCE_CHANGE_RETRY,
                                    zv_errs::ERR_CDB_SOURCE_CHANGE_NO_RETRY};

/// Whether the summary reads its components' intensities off the fragment spectra.
bool measuresFragmentIntensities(const zv_vorlexresfilebase& resfile) {
    zentavo::zv_quant_method method;
    if (!resfile.getQuantitationMethod(&method) || !method.haveProtocol())
        return false;
    const std::string protocol = method.getProtocol()->getType();
    return protocol == "reporter" || protocol == "multiplex";
}

bool isAmong(int error, std::span<const int> errors) {
    return std::ranges::find(errors, error) != errors.end();
}

/// Both empty for a file that does not exist.
struct FileStamp {
    std::string size;
    std::string date;
};

FileStamp stampOf(const std::string& path) {
    const auto status = fileStatus(path);
    if (!status)
        return {};
    CTimeUtils clock;
    return {textOf(status->size), clock.asctime(clock.gmtime(status->modificationTime))};
}

/// The results files after the first, which is file 1.
std::vector<std::string> appendedFileNames(const zv_vorlexresfilebase& resfile) {
    std::vector<std::string> names;
    for (int file = 2; file <= resfile.getNumberOfResfiles(); ++file)
        names.push_back(resfile.getFileName(file));
    return names;
}

/// The text whose digest names the cache. Any change to it would orphan every existing cache.
std::string describeParameters(const zv_vorlexresfilebase& resfile,
                               const zv_vorlexresults_params& params, double minProbability) {
    std::string text = textOf(
        zv_vorlexresultsbase::getValidFlags1(resfile, params.getFlags()), ',',
        params.getFlags2() & ~kFlags2WithoutEffect, ',', params.getMaxHitsToReport(), ',',
        params.getMinPepLenInPeptideSummary(), ',', !params.getUnigeneIndexFile().empty(), ':');
    for (const std::string& name : appendedFileNames(resfile))
        append(text, fileNameOf(name), ':');
    text += params.getSingleHit();
    if (const std::string features = resfile.getEncodedPercolatorFeatures();
        (params.getFlags2() & ZVPEPSUM_PERCOLATOR) && !features.empty())
        append(text, features, ',');
    append(text, Exact{minProbability}, ':', Exact{params.getIgnoreIonsScoreBelow()});

    const bool hasTargetFdr = params.getTargetFDR() > 0;
    if (params.getMinNumSigUniqueSequences() > 1 || hasTargetFdr)
        append(text, ':',
               formatHex(static_cast<std::uint32_t>(params.getMinNumSigUniqueSequences())));
    if (hasTargetFdr)
        append(text, ':', Exact{params.getTargetFDR()}, ':', formatHex(params.getTargetFDRType()));
    return text;
}

std::string sourceToWatch(const zv_vorlexresfilebase& resfile,
                          const zv_vorlexresults_params& params) {
    return params.getFlags2() & ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE ? "" : resfile.getFileName(1);
}

/// A summary that is read from its cache gives the same warnings as the one that wrote it.
void writeErrors(const zv_vorlexresfilebase& resfile, CacheRecords& records) {
    int numWritten = 0;
    for (int entry = 1; entry <= resfile.getNumberOfErrors(); ++entry) {
        const int error = resfile.getErrorNumber(entry);
        if (error != zv_errs::ERR_NO_ERROR && !isAmong(error, kCacheFileErrors))
            records.save(textOf(key::kError, ++numWritten),
                         ResultsFileAccess::getErrorInfoAsString(resfile, entry));
    }
}

} // namespace

zv_peptidesumcdb::zv_peptidesumcdb(const zv_vorlexresfile_dat& resfile,
                                   const zv_vorlexresults_params& params, bool nameTheFile,
                                   double minProbability)
    : zv_tinycdb("", kFormatVersion, sourceToWatch(resfile, params).c_str()), resfile_(resfile),
      params_(params) {
    if (nameTheFile)
        setIndexFileName(buildPepSumCdbFileName(resfile, params, minProbability).c_str());
}

std::string zv_peptidesumcdb::buildPepSumCdbFileName(const zv_vorlexresfilebase& resfile,
                                                     const zv_vorlexresults_params& params,
                                                     double minProbability) {
    std::string base = resfile.getCacheFileName();
    if (base.size() >= kExtension.size())
        base.resize(base.size() - kExtension.size());
    const std::string parameters = describeParameters(resfile, params, minProbability);
    return concat(base, '.', zv_md5::md5Text(parameters, /*base32=*/true), kExtension);
}

// Opening

void zv_peptidesumcdb::checkValidity() {
    if (hasFlag2(ZVPEPSUM_USE_CACHE))
        openAndCheck();
}

void zv_peptidesumcdb::createDirectoryAndOpenCacheFile() {
    if (!hasFlag2(ZVPEPSUM_USE_CACHE))
        return;
    const std::string folder = resfile_.getCacheDirectory();
    std::string failedFolder;
    if (const int reason = zentavo::zv_fileutilities::createDirectory(folder, failedFolder)) {
        resfile_.setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, failedFolder, reason);
        // A results file without a directory gives the cache a name without one, which would
        // put it in the process's working directory.
        lacksDirectory_ = folder.empty();
    } else {
        openAndCheck();
    }
}

void zv_peptidesumcdb::openAndCheck() {
    if (!openIndexFile(/*mayRecreate=*/true)) {
        if (!isAmong(getLastError(), kRoutineOpenFailures))
            passErrorsOn();
        return;
    }
    const auto isUnchanged = [this](const SideFile& file) { return checkSideFile(file); };
    if (!std::ranges::all_of(sideFiles(), isUnchanged) || !suitsParameters() || !checkCounts()) {
        passErrorsOn();
        closeIndexFile();
        return;
    }
    markOpening();
    restoreErrors();
    restoreCharges();
}

void zv_peptidesumcdb::markOpening() {
    static std::atomic<std::uint64_t> lastOpening = 0;
    opening_ = ++lastOpening;
    uprRules_ = kRulesUnread;
    numHits_ = kNumHitsUnread;
    storedUniqueness_.reset();
    isDamageReported_ = false;
    bool found = false;
    storesProteinRecordsOnce_ = getIntFromKey(key::kProteinRecordsOnce, found) == 1 && found;
    readsNeighbours_ = holdsRecordsAsStored();
}

bool zv_peptidesumcdb::holdsRecordsAsStored() const {
    bool found = false;
    const int stored = getIntFromKey(key::kRecordsStored, found);
    const CdbReader* reader = readerOf(*this);
    // Older caches do not say. Their writers stored each record once, and a file changed since
    // may still list as many: it is asked whether a key has two records.
    if (!found)
        return reader != nullptr && reader->listsAKeyTwice() == false;
    return reader != nullptr && stored > 0 && stored < kMostRecordsCounted &&
           reader->listedRecords() == static_cast<std::uint64_t>(stored) + kRecordsOfTheFileItself;
}

std::vector<zv_peptidesumcdb::SideFile> zv_peptidesumcdb::sideFiles() const {
    std::vector<SideFile> files;
    if (const std::string index = params_.getUnigeneIndexFile(); !index.empty())
        files.push_back({index, textOf(key::kUnigeneFileSize), textOf(key::kUnigeneFileDate)});
    if (hasFlag2(ZVPEPSUM_PERCOLATOR)) {
        for (int number = 0; const std::string& name : resfile_.getPercolatorFileNames()) {
            files.push_back({name, textOf(key::kPercolatorFileSize, number),
                             textOf(key::kPercolatorFileDate, number)});
            ++number;
        }
    }
    if (!hasFlag2(ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE)) {
        for (int number = 2; const std::string& name : appendedFileNames(resfile_)) {
            files.push_back({name, textOf(key::kAppendedFileSize, number),
                             textOf(key::kAppendedFileDate, number), /*mayBeUnrecorded=*/true});
            ++number;
        }
    }
    return files;
}

bool zv_peptidesumcdb::checkSideFile(const SideFile& file) {
    const FileStamp stored{getValueFromKey(file.sizeKey), getValueFromKey(file.dateKey)};
    if (file.mayBeUnrecorded && stored.size.empty())
        return true;
    const FileStamp current = stampOf(file.path);
    if (current.size == stored.size && CTimeUtils::equalAscTime(current.date, stored.date))
        return true;
    getErrorHandler()->setError(zv_errs::ERR_CDB_SOURCE_CHANGE_RETRY, file.path, current.date,
                                stored.date, current.size, stored.size);
    return false;
}

bool zv_peptidesumcdb::suitsParameters() const {
    if (hasFlag2(ZVPEPSUM_SL_INTEGRATED | ZVPEPSUM_SL_ONLY) && !hasFix(BUGFIX_12729))
        return false;
    // Older writers stored no intensities for these methods.
    if (!hasFix(BUGFIX_14020) && measuresFragmentIntensities(resfile_))
        return false;
    // Some levels share a file name, such as 0 and 0.05, or all of them under a target FDR.
    const auto level = copyOfValue(key::kMinProbability);
    return !level || *level == doubleToHex(params_.getMinProbability());
}

// The summary sizes a table by the number of hits, and callers loop up to all three counts.
bool zv_peptidesumcdb::checkCounts() {
    const auto refuse = [this](std::string_view count) {
        getErrorHandler()->setError(zv_errs::ERR_INVALID_CDB_FILE, getIndexFileName(), count);
        return false;
    };
    if (!recordsBearOutHits(getNumHits()))
        return refuse(key::kNumHits);

    // Whatever is counted takes at least a byte of the file.
    const std::int64_t size = fileStatus(getIndexFileName()).value_or(FileStatus()).size;
    for (const std::string_view name : {key::kNumFamilyMembers, key::kUnassignedCount}) {
        if (const int count = getIntFromKey(name); count < 0 || count > size)
            return refuse(name);
    }

    measureCountLimit();
    for (const std::string_view prefix : key::kHitCountPrefixes) {
        for (const std::string_view suffix : key::kHitCountSuffixes) {
            const std::string name = concat(prefix, suffix);
            if (const int count = getIntFromKey(name); count < 0 || count > countLimit_)
                return refuse(name);
        }
    }
    return true;
}

// Every hit has its record, and the count is the last of them. A lookup a hit ends at the first
// one missing, so a count in the billions costs no more than the hits there are.
bool zv_peptidesumcdb::recordsBearOutHits(int numHits) const {
    const auto hasRecord = [this](std::int64_t hit) {
        return findValue(textOf(key::kHitAccessions, hit)).has_value();
    };
    if (numHits < 0 || hasRecord(std::int64_t{numHits} + 1))
        return false;
    const std::vector<bool> walkedOver = hitRecordsWalkedOver(numHits);
    for (int hit = 1; hit <= numHits; ++hit) {
        if (!(hit < std::ssize(walkedOver) && walkedOver[static_cast<std::size_t>(hit)]) &&
            !hasRecord(hit))
            return false;
    }
    return true;
}

// The hits whose records a walk from the first hit's record to the last one's passes. Empty where
// the walk would cost more than the lookups, or goes astray: the lookups then judge.
std::vector<bool> zv_peptidesumcdb::hitRecordsWalkedOver(int numHits) const {
    const CdbReader* reader = readerOf(*this);
    const std::string firstKey = textOf(key::kHitAccessions, 1);
    const std::string lastKey = textOf(key::kHitAccessions, numHits);
    const auto firstValue = findValue(firstKey);
    const auto lastValue = findValue(lastKey);
    if (reader == nullptr || !firstValue || !lastValue)
        return {};
    const std::uint64_t first = reader->recordOf(firstKey, *firstValue);
    const std::uint64_t last = reader->recordOf(lastKey, *lastValue);
    // The records take more bytes each than the first one's key, so that a damaged count sizes no
    // more than the stretch could hold.
    const auto count = static_cast<std::uint64_t>(numHits);
    if (last < first || (last - first) / kWalkedBytesPerHit >= count ||
        (last - first) / firstKey.size() < count - 1)
        return {};

    std::vector<bool> walkedOver(static_cast<std::size_t>(numHits) + 1);
    const std::string_view prefix = key::kHitAccessions;
    const bool walked = reader->walkRecords(first, last, prefix, [&](std::string_view name) {
        const std::string_view digits = name.substr(prefix.size());
        if (digits.empty() || digits.front() == '0')
            return;
        int hit = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, failure] = std::from_chars(digits.data(), end, hit);
        if (failure == std::errc() && stop == end && hit >= 1 && hit <= numHits)
            walkedOver[static_cast<std::size_t>(hit)] = true;
    });
    return walked ? walkedOver : std::vector<bool>();
}

// Whatever is counted takes at least a byte of the results, of the files appended to them or of
// the cache.
void zv_peptidesumcdb::measureCountLimit() {
    std::vector<std::string> names = appendedFileNames(resfile_);
    names.push_back(resfile_.getFileName());
    names.push_back(getIndexFileName());
    countLimit_ = 0;
    for (const std::string& name : names)
        countLimit_ += fileStatus(name).value_or(FileStatus()).size;
}

std::optional<std::string> zv_peptidesumcdb::copyOfValue(std::string_view key) const {
    const CdbReader* reader = readerOf(*this);
    if (reader == nullptr)
        return std::nullopt;
    std::optional<std::string> value = reader->findCopy(key);
    noteIfDamaged(key);
    return value;
}

std::string zv_peptidesumcdb::getValueFromKey(std::string_view key, int occurrence) const {
    std::string value = zv_tinycdb::getValueFromKey(key, occurrence);
    noteIfDamaged(key);
    return value;
}

int zv_peptidesumcdb::getIntFromKey(std::string_view key) const {
    bool found = false;
    return getIntFromKey(key, found);
}

int zv_peptidesumcdb::getIntFromKey(std::string_view key, bool& found) const {
    const int value = zv_tinycdb::getIntFromKey(key, found);
    noteIfDamaged(key);
    return value;
}

void zv_peptidesumcdb::noteIfDamaged(std::string_view key) const {
    const CdbReader* reader = readerOf(*this);
    if (reader != nullptr && (reader->isCutShort() || reader->hasMetDamage()) &&
        !isDamageReported_.exchange(true))
        discardDamaged(key);
}

void zv_peptidesumcdb::discardDamaged(std::string_view what) const {
    resfile_.setError(zv_errs::ERR_INVALID_CDB_FILE, getIndexFileName(), what);
    // The mapping stays valid after the name has gone. Later the name may be another's new file.
    if (!isDiscarded_.exchange(true))
        std::remove(getIndexFileName().c_str());
}

void zv_peptidesumcdb::restoreErrors() const {
    // The parent search may have turned up since.
    const std::string missingParent = textOf(int{zv_errs::ERR_NO_ERR_TOL_PARENT}, ':');
    for (int number = 1;; ++number) {
        const std::string entry = getValueFromKey(textOf(key::kError, number));
        if (entry.empty())
            return;
        if (!entry.starts_with(missingParent))
            ResultsFileAccess::setErrorInfoFromString(resfile_, entry);
    }
}

void zv_peptidesumcdb::restoreCharges() const {
    if (!hasFix(BUGFIX_11438))
        return;
    const std::string stored = valueOf(key::kCharges);
    TokenReader charges(stored);
    const int numQueries = resfile_.getNumQueries();
    short charge = 0;
    for (int query = 1; query <= numQueries && charges.read(charge); ++query)
        TextResultsAccess::restoreObservedCharge(resfile_, query, charge);
}

// Creating

bool zv_peptidesumcdb::startWriting() {
    if (isOpenForReading() || getLastError() == zv_errs::ERR_CDB_BEING_CREATED)
        return false;
    if (isCreating() || (isPossibleToCreate() && prepareToCreate()))
        return true;
    passErrorsOn();
    return false;
}

void zv_peptidesumcdb::writePepSumCdb(zv_peptidesummary_dat& summary,
                                      const std::string& unassignedText) {
    resfile_.outputKeepAlive(zv_vorlexresfilebase::KA_CREATECACHE_CC, 0, "", 0, 0);
    summary.debugCheckReloadablePeps();
    if (!startWriting())
        return;

    CacheRecords records(*this);
    for (const SideFile& file : sideFiles()) {
        const FileStamp stamp = stampOf(file.path);
        records.saveUnlessEmpty(file.sizeKey, stamp.size);
        records.saveUnlessEmpty(file.dateKey, stamp.date);
    }
    records.save(key::kMinProbability, doubleToHex(params_.getMinProbability()));
    writeSummaryRecords(summary, unassignedText, records);
    writeErrors(resfile_, records);
    // The count takes in itself and the list of fixes, which stays the last of the summary's
    // records.
    records.saveInt(key::kRecordsStored, static_cast<int>(std::min<std::uint64_t>(
                                             records.numSaved() + 2, kMostRecordsCounted)));
    records.save(key::kBugsFixed, kFixes);

    if (!records.isComplete()) {
        discardUnfinishedFile();
    } else if (!finishCreate()) {
        closeIndexFile();
        std::remove(getIndexFileName().c_str());
    } else {
        markOpening();
        measureCountLimit();
    }
    passErrorsOn();
}

void zv_peptidesumcdb::discardUnfinishedFile() {
    if (!isCreating())
        return;
    // While the lock is held, the name cannot be that of another process's file.
    std::remove(getIndexFileName().c_str());
    closeIndexFile();
    finishCreate();
}

} // namespace kestrix_internal
