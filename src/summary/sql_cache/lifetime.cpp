#include "kestrix/results/results_database.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/paths.hpp"
#include "sql/shared_connection.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "summary/sql_cache/attached_databases.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/qp_info_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>

namespace kestrix_internal {
namespace {

constexpr std::string_view kMemoryName = ":memory:";

/// Bits of the second flags word that change nothing that is stored.
constexpr unsigned int kUnstoredFlags2 =
    ZVPEPSUM_DISCARD_RELOADABLE | ZVPEPSUM_DEFERRED_CREATE | ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE;

/// The page cache while a set is written, in KiB (SQLite takes a negative size so). Far fewer
/// pages than a large summary writes: SQLite spills the rest to the file as it goes. The rows go
/// in mostly at the ends of their tables and indexes, which few pages hold, and a larger cache
/// only holds more memory: the write is no faster with 64 MiB.
constexpr int kWritingCacheKib = -8192;

/// The page cache of a set read back once a walk over many of its hits is under way, in KiB. Such
/// a walk asks for their proteins, relations and matches all over the tables, and at 25,000
/// queries already from more pages than SQLite's default 2 MiB holds: with that cache, nearly
/// every page comes from the file several times over. A caller who reads a few hits keeps the
/// default, which holds what they ask for.
constexpr int kWalkingCacheKib = -8192;

/// How long a statement waits for the cache file that another connection holds, in milliseconds:
/// longer than a reader's statement or a maker's claim of the file holds it, short enough that a
/// second maker, or a reader of a file being written, soon goes without the cache.
constexpr int kLockWaitMs = 100;

/// How long a reader keeps one read transaction of the cache file, in milliseconds, before it
/// gives the shared lock back and takes it anew: well within kLockWaitMs, for which a connection
/// that would write the file waits for its readers, and which may then take it.
constexpr std::chrono::milliseconds kSharedReadMs{20};

/// A shared read of the cache's connection, and the connection, which it outlives. The read ends
/// under the cache's lock, which every other use of a connection opened for reading is under:
/// ending it may commit the read transaction, a call into SQLite like any other.
class SharedReadHold final : public CacheReadHold {
public:
    SharedReadHold(std::shared_ptr<zv_sqlpp11_connection> connection, std::mutex& cacheLock)
        : cacheLock_(cacheLock), reads_(std::in_place, std::move(connection), kSharedReadMs) {}
    ~SharedReadHold() override {
        const std::lock_guard lock(cacheLock_);
        reads_.reset();
    }

    SharedReadHold(const SharedReadHold&) = delete;
    SharedReadHold& operator=(const SharedReadHold&) = delete;

private:
    std::mutex& cacheLock_;
    std::optional<SqlSharedReads> reads_;
};

std::atomic<int> nextInstance{0};

/// Whether the system refuses to let this process write where `path` is.
bool isWriteRefused(const char* path) {
    if (::access(path, W_OK) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

} // namespace

zv_peptidesumsql::zv_peptidesumsql(const zv_vorlexresfile_vxq& resultsFile,
                                   const zv_vorlexresults_params& params, bool useCacheFile,
                                   double minProbability)
    : resultsFile_(resultsFile), resultsFileInstance_(resultsFile.instanceSerial()),
      instanceId_(nextInstance.fetch_add(1)), flags_(params.getFlags()),
      flags2_(params.getFlags2() & ~kUnstoredFlags2), maxHitsToReport_(params.getMaxHitsToReport()),
      minPepLenInPeptideSummary_(params.getMinPepLenInPeptideSummary()),
      minNumSigUniqueSequences_(params.getMinNumSigUniqueSequences()),
      targetFdrType_(static_cast<int>(params.getTargetFDRType())),
      ignoreIonsScoreBelow_(params.getIgnoreIonsScoreBelow()), targetFdr_(params.getTargetFDR()),
      minProbability_(minProbability), paramsMinProbability_(params.getMinProbability()),
      unigeneIndexFile_(params.getUnigeneIndexFile()), singleHit_(params.getSingleHit()),
      decoy_((params.getFlags() & zv_vorlexresults::ZVRES_DECOY) != 0),
      usesCacheFile_(useCacheFile) {
    // Every name is followed by a comma, the last one too: stored sets are matched on this text.
    for (int file = 1; file <= resultsFile_.getNumberOfResfiles(); ++file)
        if (const auto* appended = resultsFile_.getResfile(file))
            resfiles_ += std::string(fileNameOf(appended->getFileName())) + ",";

    if (!useCacheFile) {
        cacheFileName_ = kMemoryName;
        inMemory_ = true;
        openCacheDatabase(true);
        return;
    }
    cacheFileName_ = buildCacheFileName(resultsFile_, params, minProbability);
    // A file without tables is one whose maker has not laid it out yet, and is made as a missing
    // one would be.
    if (zentavo::zv_fileutilities::doesFileExist(cacheFileName_.c_str()) &&
        openCacheDatabase(false) && !holdsNoTable())
        findParamsRow();
}

// The attachments go before the connection, and the writer of match information with them.
zv_peptidesumsql::~zv_peptidesumsql() {
    // A file found damaged only while a summary read it goes, for the next summary to make anew.
    if (replacesDamage_ && connection_ && connection_->isDatabaseDamaged())
        removeOpenedFile();
}

std::string zv_peptidesumsql::buildCacheFileName(const zv_vorlexresfile_vxq& resultsFile,
                                                 const zv_vorlexresults_params& params,
                                                 double minProbability) {
    std::string name =
        zv_peptidesumcdb::buildPepSumCdbFileName(resultsFile, params, minProbability);
    constexpr std::string_view kExtension = ".sdb";
    name.replace(name.size() >= kExtension.size() ? name.size() - kExtension.size() : 0,
                 std::string::npos, kExtension);
    return resultsFile.getCacheDirectory(true) + "/" +
           std::string(fileNameOf(resultsFile.getFileName())) + name;
}

std::shared_ptr<zv_sqlpp11_connection> zv_peptidesumsql::connection() const {
    return connection_;
}

bool zv_peptidesumsql::openCacheDatabase(bool create) {
    // A connection that has failed stays: the file it failed on is not tried again.
    if (connection_ && !connection_->ok())
        return false;
    // A file opened for reading is only read, and every read of it runs under mutex_ (the
    // lock-free reads at construction come before any other thread can ask): SQLite need not
    // lock it again at each step and each value. One that may be written, or the database in
    // memory that searches rewrite, keeps SQLite's own lock.
    SqliteConnectionConfig config{.path = inMemory_ ? std::string(kMemoryName) : cacheFileName_,
                                  .flags = create ? SqliteConnectionConfig::kReadWriteCreate
                                                  : SqliteConnectionConfig::kReadOnly,
                                  .attachByUri = true,
                                  .singleThread = !create};
    auto opened = std::make_shared<zv_sqlpp11_connection>(config, resultsFile_.getErrorHandler(),
                                                          create ? zv_errs::ERR_FAIL_MK_CDB_FILE
                                                                 : zv_errs::ERR_MISSING_CDB_FILE);
    // The attachments belong to the connection that is given up.
    {
        const std::lock_guard lock(mutex_);
        attached_.reset();
        walkingCache_ = false;
    }
    connection_ = std::move(opened);
    holdsWriteLock_ = false;
    openedFile_.reset();
    if (!inMemory_)
        if (struct stat status{}; ::stat(cacheFileName_.c_str(), &status) == 0)
            openedFile_.emplace(status.st_dev, status.st_ino);
    if (!inMemory_)
        connection_->setBusyTimeout(kLockWaitMs);
    // A file's connection locks it exclusively only once it holds the write lock (beginWriting()).
    if (create && inMemory_ && connection_->ok())
        setExclusiveLockingMode(*connection_);
    return connection_->ok();
}

bool zv_peptidesumsql::sharesReads() const {
    // A set being written holds the file alone already; one in memory has no file to share.
    return openForReading_ && !beingCreated_ && !inMemory_ && connection_ && connection_->ok();
}

std::unique_ptr<CacheReadHold> zv_peptidesumsql::holdReads() const {
    if (!sharesReads())
        return nullptr;
    return std::make_unique<SharedReadHold>(connection_, mutex_);
}

std::unique_ptr<SqlSharedReads> zv_peptidesumsql::holdReadsUnderLock() const {
    if (!sharesReads())
        return nullptr;
    return std::make_unique<SqlSharedReads>(connection_, kSharedReadMs);
}

void zv_peptidesumsql::walksManyHits() const {
    const std::lock_guard lock(mutex_);
    if (walkingCache_ || inMemory_ || !connection_ || !connection_->ok())
        return;
    walkingCache_ = true;
    connection_->execute("PRAGMA cache_size = " + std::to_string(kWalkingCacheKib));
}

bool zv_peptidesumsql::beginWriting(std::optional<SqlTransaction>& transaction) {
    // In exclusive locking mode even a BEGIN that fails keeps the read lock it took, and a maker
    // that kept one would stop the other from ever committing: the mode follows the write lock.
    // With the lock taken by the BEGIN, of several makers exactly one goes on.
    transaction.emplace(*connection_, "BEGIN EXCLUSIVE TRANSACTION");
    if (!transaction->active())
        return false;
    setExclusiveLockingMode(*connection_);
    holdsWriteLock_ = connection_->ok();
    return holdsWriteLock_;
}

void zv_peptidesumsql::setExclusiveLockingMode(zv_sqlpp11_connection& connection) {
    connection.execute("PRAGMA locking_mode = 'EXCLUSIVE'");
}

void zv_peptidesumsql::setNormalLockingMode(zv_sqlpp11_connection& connection) {
    connection.execute("PRAGMA locking_mode = 'NORMAL'");
    // SQLite gives an exclusive lock back only at the next access of the file.
    connection.execute("SELECT count(1) FROM sqlite_master");
    // In exclusive mode a finished journal is kept, emptied, beside the file. Left there, it has
    // every later reader open, read and close it before each statement, to see whether it must
    // be played back. Leaving a persistent journal for the default mode deletes it.
    connection.execute("PRAGMA journal_mode = 'PERSIST'");
    connection.execute("PRAGMA journal_mode = 'DELETE'");
}

bool zv_peptidesumsql::isPossibleToCreate() {
    // Opening and closing the file, as a test of writing would, drops the locks that SQLite holds
    // on it for this process.
    struct stat status {};
    if (::stat(cacheFileName_.c_str(), &status) == 0)
        return !isWriteRefused(cacheFileName_.c_str());
    const std::string directory(directoryPrefixOf(cacheFileName_));
    const std::string where = directory.empty() ? "." : directory;
    // A folder that is missing is made when the file is.
    if (::stat(where.c_str(), &status) != 0)
        return errno != EACCES;
    return !isWriteRefused(where.c_str());
}

void zv_peptidesumsql::createDirectoryAndOpenCacheFile() {
    if ((flags2_ & ZVPEPSUM_USE_CACHE) == 0 || openForReading_ || inMemory_)
        return;
    const std::string directory = resultsFile_.getCacheDirectory(true);
    std::string failedFolder;
    if (const int error = zentavo::zv_fileutilities::createDirectory(directory, failedFolder);
        error != 0) {
        resultsFile_.setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, failedFolder, error);
        // A results file without a directory gives the cache a name in the root directory: the
        // summary is searched in memory rather than make the file there.
        if (directory.empty())
            switchToMemoryDatabase();
        return;
    }
    // A damaged file is made anew, once: a new one that fails is not tried again.
    for (bool anew = false;; anew = true) {
        // No read comes before the schema's write lock (createSchema()).
        paramsId_ = -1;
        openCacheDatabase(true);
        createSchema();
        const bool laidOut = paramsId_ == 0;
        if (!connection_->ok()) {
            if (anew || !connection_->isDatabaseDamaged())
                return;
            replaceDamagedFile({});
            continue;
        }
        // Under the write lock, which the connection keeps, the sets are looked up again: another
        // maker may have finished this summary's set since the file was first read, and it is
        // read rather than written twice.
        if (findParamsRow()) {
            setNormalLockingMode(*connection_);
            holdsWriteLock_ = false;
            giveUpDamagedSet();
            if (anew || connection_)
                return;
            continue;
        }
        // A file that a write cut short may be left malformed: a new set would fail in it, and
        // the file would never be written again. Every record is looked at, which costs little
        // beside making the summary.
        const std::string damage = laidOut ? std::string() : damageOfFile(/*everyRecord=*/true);
        if (anew || (damage.empty() && !connection_->isDatabaseDamaged()))
            return;
        replaceDamagedFile(damage);
    }
}

bool zv_peptidesumsql::prepareToCreate() {
    if (openForReading_ || inMemory_)
        return false;
    // The connection that laid out or looked through the file keeps its write lock for the set:
    // given up between the two, it could let another maker finish the same set meanwhile.
    if (!holdsWriteLock_ && !openCacheDatabase(true))
        return false;
    connection_->execute("PRAGMA synchronous = 0");
    connection_->execute("PRAGMA journal_mode = 'OFF'");
    connection_->execute("PRAGMA cache_size = " + std::to_string(kWritingCacheKib));
    // The set's number is counted under the write lock, so that two makers cannot take one.
    std::optional<SqlTransaction> transaction;
    if (!beginWriting(transaction))
        return false;
    insertParamsRow();
    transaction->commit();
    beingCreated_ = connection_->ok();
    return beingCreated_;
}

void zv_peptidesumsql::forgetSet() {
    beingCreated_ = false;
    openForReading_ = false;
    qpInfoWriter_.reset();
    // Before mutex_, which a reading of it takes while it holds its own lock.
    uniqueness_.reset();
    const std::lock_guard lock(mutex_);
    attached_.reset();
    libraryToReference_.clear();
    referenceToLibrary_.clear();
    paramsId_ = -1;
    percolatorParamsId_ = -1;
    // What was read of the file's tables says nothing of the database that follows.
    readCaches_.clearRows();
    hasProteinMarks_.reset();
    hasUniqueWithSubsets_.reset();
    hasSummaryUniquenessSets_.reset();
    storesSummarysUniqueness_.reset();
}

void zv_peptidesumsql::switchToMemoryDatabase() {
    // A file whose write failed because it is damaged would fail every later write as well.
    if (connection_ && connection_->isDatabaseDamaged())
        removeOpenedFile();
    forgetSet();
    inMemory_ = true;
    // The file's connection is given up, not reopened: the new one is to memory.
    connection_.reset();
    openCacheDatabase(true);
}

} // namespace kestrix_internal
