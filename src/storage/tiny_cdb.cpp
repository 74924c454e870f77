/*
 * Builds a constant database file and looks things up in one, holding at a time either a build
 * with its writer or a reader. A build starts in prepareToCreate(), takes records through the save
 * methods, and ends in finishCreate(), which adds the records that describe the source and format
 * and then reopens the file for reading. A lock on the file's first byte, held from creation until
 * the records are finished, tells other builders and readers to keep away. Opening checks the
 * stored version, source size and date, and size mark before the reader is kept. The lookups share
 * one search through that reader and find nothing where there is none.
 */
#include "kestrix/storage/tiny_cdb.hpp"

#include "platform/file.hpp"
#include "platform/system_messages.hpp"
#include "platform/text.hpp"
#include "platform/time_text.hpp"
#include "storage/cdb_reader.hpp"
#include "storage/cdb_writer.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix_internal {

/// A file that is being created.
struct CdbBuild {
    // The writer gets a reference to the member `file`, not to the argument, which has been moved
    // from by then.
    CdbBuild(File lockedFile, File spill)
        : file(std::move(lockedFile)), writer(file, std::move(spill)) {}

    // Must stand before `writer`: members are constructed in this order and destroyed in reverse,
    // so the writer's reference stays valid throughout.
    File file;
    CdbWriter writer;
    // Once set, it stays set for this build, and saveValueForKey() refuses further records.
    bool lostRecords = false;
};

/// A file without a name in the folder of `path`, gone when closed, where a writer keeps what it
/// need not hold in memory; none where the folder's file system cannot make one.
File unnamedFileBeside(const std::string& path) {
    // The folder that open() found for the database: here a backslash is part of a name.
    const std::size_t slash = path.rfind('/');
    // Keeps the slash, so "/a.cdb" gives "/" rather than an empty name; "a.cdb" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // Doing without this file is no failure, as the writer then keeps its slots in memory, so a
    // failed attempt leaves errno as it was.
    const int savedErrno = errno;
    File unnamed = File::open(folder, O_TMPFILE | O_RDWR, 0600);
    errno = savedErrno;
    return unnamed;
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::int64_t kEstimatedHeaderSize = 2048;
// Added to the key and value for each record: a key of 10 bytes and a value of 6 count as 40.
constexpr std::int64_t kEstimatedRecordOverhead = 24;
constexpr std::int64_t kSecondsPerHour = 3600;

/// A builder holds a lock on the first byte of its file.
struct flock firstByte(short lockType) {
    // The fields not named here become zero, among them l_pid, which the F_OFD_ commands require
    // to be zero.
    return {.l_type = lockType, .l_whence = SEEK_SET, .l_start = 0, .l_len = 1};
}

/// Only asks, because readers that took the lock for a moment would shut each other out.
bool isBeingBuilt(const File& file) {
    // A read lock conflicts only with a write lock, such as a builder's. The system changes the
    // type to F_UNLCK where nothing stands in the way; a failed call counts as not being built.
    struct flock lock = firstByte(F_RDLCK);
    return fcntl(file.descriptor(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Time 0 stands for no time and gives empty text, as checkSource() needs for a source it could not
// examine.
std::string dateText(std::int64_t time) {
    CTimeUtils clock;
    return time == 0 ? "" : clock.asctime(clock.gmtime(time));
}

/// The bytes of `number` without its high zero bytes, but at least one.
template <typename Unsigned>
std::string_view significantBytes(const Unsigned& number) {
    // Setting the lowest bit makes 0 count as one bit, so it still takes a byte; 255 takes one
    // byte and 256, with 9 bits, takes two. The view starts at the number's first byte in memory,
    // which is its lowest on a little-endian machine, and is valid only as long as `number` is.
    const auto numBits = static_cast<std::size_t>(std::bit_width(number | 1U));
    return {reinterpret_cast<const char*>(&number), (numBits + 7) / 8};
}

// Occurrences count from 0, and a negative one finds nothing. The cursor belongs to the caller,
// who needs it again to copy the value with copyOf().
std::optional<std::string_view> findOccurrence(const CdbReader* reader, std::string_view key,
                                               int occurrence, CdbFindCursor& cursor) {
    if (!reader || reader->findFirst(cursor, key) != 1)
        return std::nullopt;
    for (std::string_view value; occurrence >= 0 && reader->findNext(cursor, value) == 1;) {
        // For occurrence 2, the first two values bring the count down to 0 and the third is
        // returned.
        if (occurrence-- == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

zv_tinycdb::zv_tinycdb(const char* indexFileName, const char* formatVersion,
                       const char* sourceFileName)
    : indexFileName_(viewOf(indexFileName)), formatVersion_(viewOf(formatVersion)),
      sourceFileName_(viewOf(sourceFileName)), estimatedSize_(kEstimatedHeaderSize) {}

// Defined here, where CdbBuild is a complete type, as destroying `build_` requires.
zv_tinycdb::~zv_tinycdb() = default;

// Leaves an open reader or build on its old file. Not to be called during a build, since
// finishCreate() reopens the file by this name.
void zv_tinycdb::setIndexFileName(const char* indexFileName) {
    indexFileName_ = viewOf(indexFileName);
}

// A build dropped here without finishCreate() never gets its header written, so the file it leaves
// has no keys.
void zv_tinycdb::closeIndexFile() {
    reader_.reset();
    build_.reset();
}

// Locking

bool zv_tinycdb::lockFile(const File& file) {
    // Does not wait for the lock. It belongs to this opening of the file, so even another opening
    // in the same process conflicts with it.
    struct flock lock = firstByte(F_WRLCK);
    if (fcntl(file.descriptor(), F_OFD_SETLK, &lock) == 0)
        return true;
    // These reasons mean that someone else holds the lock, which the callers report in their own
    // way; only other failures are reported here.
    if (const int reason = errno; reason != EAGAIN && reason != EACCES && reason != EDEADLK)
        getErrorHandler()->setError(zv_errs::ERR_CDB_FAIL_LOCK, indexFileName_, reason);
    return false;
}

bool zv_tinycdb::unlockFile(const File& file) {
    struct flock lock = firstByte(F_UNLCK);
    if (fcntl(file.descriptor(), F_OFD_SETLK, &lock) == 0)
        return true;
    getErrorHandler()->setError(zv_errs::ERR_CDB_FAIL_UNLOCK, indexFileName_, int{errno});
    return false;
}

void zv_tinycdb::reportBuiltElsewhere() {
    // Makes later calls of prepareToCreate() give up at once.
    isPossibleToCreate_ = false;
    getErrorHandler()->setError(zv_errs::ERR_CDB_BEING_CREATED, indexFileName_);
}

// Creating

bool zv_tinycdb::removeOldFile() {
    // The system would let us remove a file that someone is building. Holding the old file's lock
    // rules that out, and lets only one of two builders that start together remove it.
    if (const File old = File::open(indexFileName_, O_RDWR)) {
        // Another builder may have replaced the file between the open and the lock, so the name is
        // checked again once the lock is held.
        if (!lockFile(old) || !hasName(old, indexFileName_)) {
            reportBuiltElsewhere();
            return false;
        }
        // `old` is still open here, so the lock is held while the name goes away.
        if (unlink(indexFileName_.c_str()) == 0)
            return true;
    } else if (const File foreign = File::openForReading(indexFileName_);
               foreign && isBeingBuilt(foreign)) {
        // A write lock needs a file open for writing; where we may only read it, asking about the
        // lock has to do.
        reportBuiltElsewhere();
        return false;
    } else if (!pathExists(indexFileName_) || unlink(indexFileName_.c_str()) == 0) {
        // Either nothing has this name, or the file could not be opened for writing but could be
        // removed, which takes rights to the folder rather than to the file.
        return true;
    }
    getErrorHandler()->setError(zv_errs::ERR_CDB_FAIL_REMOVE, indexFileName_,
                                systemErrorText(errno));
    isPossibleToCreate_ = false;
    return false;
}

bool zv_tinycdb::prepareToCreate() {
    clearAllErrors();
    if (!isPossibleToCreate_)
        return false;
    // Comes before removeOldFile(), because the lock of a build of our own would look like another
    // builder's.
    closeIndexFile();
    if (!removeOldFile())
        return false;

    // O_EXCL makes this fail if another builder has created the file since the old one was
    // removed.
    File file = File::open(indexFileName_, O_RDWR | O_CREAT | O_EXCL);
    if (!file) {
        getErrorHandler()->setError(zv_errs::ERR_FAIL_MK_CDB_FILE, indexFileName_);
        return false;
    }
    // Between the creation and the lock, another builder could have locked and removed this file
    // as an old one. Unlike reportBuiltElsewhere(), this leaves a later attempt possible.
    if (!lockFile(file) || !hasName(file, indexFileName_)) {
        getErrorHandler()->setError(zv_errs::ERR_CDB_BEING_CREATED, indexFileName_);
        return false;
    }
    build_ = std::make_unique<CdbBuild>(std::move(file), unnamedFileBeside(indexFileName_));
    isCreating_ = true;
    return true;
}

void zv_tinycdb::reportWriteFailure() {
    build_->lostRecords = true;
    // Only the first failure is reported; std::exchange() sets the flag and gives its former
    // value.
    if (!std::exchange(reportedWriteFailure_, true)) {
        getErrorHandler()->setError(zv_errs::ERR_WRITE_CDB_FILE, indexFileName_, -1,
                                    systemErrorText(errno));
    }
}

bool zv_tinycdb::saveValueForKey(std::string_view key, std::string_view value) {
    if (!build_ || build_->lostRecords)
        return false;
    // An estimate kept apart from the writer's own position, so the limit applies before the
    // record is written.
    estimatedSize_ += std::ssize(key) + std::ssize(value) + kEstimatedRecordOverhead;
    if (estimatedSize_ > MAX_CDB_SIZE) {
        build_->lostRecords = true;
        if (!std::exchange(reportedTooLarge_, true)) {
            getErrorHandler()->setError(zv_errs::ERR_CDB_TOO_LARGE, indexFileName_,
                                        MAX_CDB_SIZE_STR);
            // Goes straight to the writer, since saveValueForKey() refuses records from here on.
            // checkSizeMark() looks for this record when the file is opened.
            build_->writer.add(CDBIDX_FILE_TOO_LARGE, MAX_CDB_SIZE_STR);
        }
    } else if (build_->writer.add(key, value) < 0) {
        reportWriteFailure();
    }
    return !build_->lostRecords;
}

bool zv_tinycdb::saveValueForKey(const char* key, const char* value, unsigned int keyLength,
                                 unsigned int valueLength) {
    // A length of 0 means that none was given, and viewOf() finds the extent of the text. Binary
    // data that contains zero bytes needs its length.
    return saveValueForKey(keyLength == 0 ? viewOf(key) : std::string_view(key, keyLength),
                           valueLength == 0 ? viewOf(value) : std::string_view(value, valueLength));
}

bool zv_tinycdb::saveIntForKey(std::string_view key, int value) {
    // A negative value has its top bit set and so keeps all four bytes: -1 is stored as four bytes
    // of 0xff, 5 as a single byte.
    return saveValueForKey(key, significantBytes(static_cast<std::uint32_t>(value)));
}

bool zv_tinycdb::saveFileOffsetForKey(std::string_view key, std::int64_t offset) {
    return saveValueForKey(key, significantBytes(static_cast<std::uint64_t>(offset)));
}

// Gives 1 or 0 as the writer does, and -1 both on a failure and where no build is under way.
int zv_tinycdb::makeExists(std::string_view key) {
    return build_ ? build_->writer.exists(key) : -1;
}

bool zv_tinycdb::finishRecords() {
    const auto source = fileStatus(sourceFileName_);
    saveValueForKey(CDBIDX_SRC_FILE_DATE, source ? dateText(source->modificationTime) : "unknown");
    // Tells checkSource() that the date is in UTC, so that it does not also accept dates an hour
    // off.
    saveValueForKey(CDBIDX_BUGFIX_10627, "1");
    saveValueForKey(CDBIDX_SRC_FILE_SIZE, source ? std::to_string(source->size) : "unknown");
    // Comes last, so that a file without a version counts as incomplete. The result covers the
    // earlier records too, because one lost record makes the saves after it fail.
    const bool isComplete = saveValueForKey(CDBIDX_VERSION, formatVersion_);

    // A file that grew too large keeps its mark, which tells others not to try. Any other that
    // lacks records keeps its empty header.
    if ((isComplete || reportedTooLarge_) && build_->writer.finish() < 0)
        reportWriteFailure();
    // Asked again rather than taken from `isComplete`, as finish() may have failed since.
    return !build_->lostRecords;
}

bool zv_tinycdb::finishCreate() {
    isCreating_ = false;
    if (!build_)
        return false;
    const bool isComplete = finishRecords();

    // Opened while the lock still keeps other builders from replacing the file.
    File finished = File::openForReading(indexFileName_);
    // The lock has to be gone before openIndexFile() might run below, which would take it for
    // another builder's.
    unlockFile(build_->file);
    // Closed explicitly to learn of a failure, which removes the file below.
    const bool isClosed = build_->file.close();
    build_.reset();
    if (!isClosed) {
        getErrorHandler()->setError(zv_errs::ERR_FAIL_CLOSE_FILE, indexFileName_);
        unlink(indexFileName_.c_str());
    }
    // A file that grew too large goes on to be opened, where checkSizeMark() finds its mark and
    // rules out another attempt.
    if (!isComplete && !reportedTooLarge_)
        return false;
    if (finished)
        startReading(std::move(finished), /*mayRecreate=*/false);
    else
        openIndexFile(/*mayRecreate=*/false);
    // Speaks of the build alone, not of whether the file could then be opened for reading.
    return isComplete && isClosed;
}

// Opening

bool zv_tinycdb::openIndexFile(bool mayRecreate) {
    closeIndexFile();
    File file = File::openForReading(indexFileName_);
    if (!file) {
        // A file that may not be read is reported as one still being created; any other reason
        // counts as missing.
        getErrorHandler()->setError(errno == EACCES ? zv_errs::ERR_CDB_BEING_CREATED
                                                    : zv_errs::ERR_MISSING_CDB_FILE,
                                    indexFileName_);
        return false;
    }
    if (isBeingBuilt(file)) {
        reportBuiltElsewhere();
        return false;
    }
    return startReading(std::move(file), mayRecreate);
}

bool zv_tinycdb::startReading(File file, bool mayRecreate) {
    // Set before the checks, which look up their records through it.
    reader_ = std::make_unique<CdbReader>();
    const CdbReader::InitResult result = reader_->init(std::move(file));
    bool isUsable = result == CdbReader::kReady;
    if (isUsable) {
        isUsable = checkVersion(mayRecreate) && checkSource(mayRecreate);
        // Runs even after a failed check: a file that grew too large refused its version record,
        // so checkVersion() fails on it, and its mark must still be seen.
        isUsable = checkSizeMark(mayRecreate) && isUsable;
    } else {
        getErrorHandler()->setError(zv_errs::ERR_FAIL_CDB_INIT, indexFileName_, result);
    }
    // The list alone would not do: at a strict logging level it records no warnings.
    if (!isUsable || getLastError() != zv_errs::ERR_NO_ERROR)
        reader_.reset();
    return isOpenForReading();
}

bool zv_tinycdb::checkVersion(bool mayRecreate) {
    const std::string stored = getValueFromKey(CDBIDX_VERSION);
    // Without an expected version, it is enough that the build was finished.
    if (formatVersion_.empty() ? reader_->isFinished() : stored == formatVersion_)
        return true;
    const int incomplete =
        mayRecreate ? zv_errs::ERR_CDB_INCOMPLETE_RETRY : zv_errs::ERR_CDB_INCOMPLETE_NO_RETRY;
    const int outdated =
        mayRecreate ? zv_errs::ERR_CDB_OLD_VER_RETRY : zv_errs::ERR_CDB_OLD_VER_NO_RETRY;
    // `mayRecreate` changes only which message is given, not the outcome.
    getErrorHandler()->setError(stored.empty() ? incomplete : outdated, indexFileName_);
    return false;
}

bool zv_tinycdb::checkSource(bool mayRecreate) {
    if (sourceFileName_.empty())
        return true;
    const std::string storedSize = getValueFromKey(CDBIDX_SRC_FILE_SIZE);
    const std::string storedDate = getValueFromKey(CDBIDX_SRC_FILE_DATE);
    const auto source = fileStatus(sourceFileName_);
    if (!source)
        getErrorHandler()->setErrorPlusErrno(zv_errs::ERR_KTX_FAIL_STAT, sourceFileName_);
    // A source that cannot be examined has an empty size and time 0, which the message below then
    // shows.
    const std::string size = source ? std::to_string(source->size) : "";
    const std::int64_t time = source ? source->modificationTime : 0;

    const auto isStored = [&](std::int64_t candidate) {
        return CTimeUtils::equalAscTime(dateText(candidate), storedDate);
    };
    // Before dates were kept in UTC, daylight saving time could shift them by an hour.
    const bool mayBeShifted = !findValue(CDBIDX_BUGFIX_10627);
    // For a source time of 7200, a file without the UTC mark may also hold the date of 3600 or
    // 10800.
    const bool hasSameDate =
        isStored(time) ||
        (mayBeShifted && (isStored(time - kSecondsPerHour) || isStored(time + kSecondsPerHour)));
    // Even where size and date agree, a source that could not be examined makes the file unusable;
    // its error was set above.
    if (size == storedSize && hasSameDate)
        return source.has_value();
    getErrorHandler()->setError(mayRecreate ? zv_errs::ERR_CDB_SOURCE_CHANGE_RETRY
                                            : zv_errs::ERR_CDB_SOURCE_CHANGE_NO_RETRY,
                                sourceFileName_, dateText(time), storedDate, size, storedSize);
    return false;
}

bool zv_tinycdb::checkSizeMark(bool mayRecreate) {
    if (!findValue(CDBIDX_FILE_TOO_LARGE))
        return true;
    const std::string limit = getValueFromKey(CDBIDX_FILE_TOO_LARGE);
    // A file that stopped at one of the older limits may fit within the present one, so building
    // it again stays possible. Any other mark rules that out.
    if (mayRecreate &&
        (limit == OLD_MAX_32_BIT_CDB_SIZE_STR || limit == OLD_MAX_CDB_SIZE_STR_4GB)) {
        getErrorHandler()->setError(zv_errs::ERR_CDB_64_BIT_REMAKE, indexFileName_);
    } else {
        isPossibleToCreate_ = false;
        getErrorHandler()->setError(zv_errs::ERR_CDB_TOO_LARGE, indexFileName_, limit);
    }
    return false;
}

// Lookups

std::optional<std::string_view> zv_tinycdb::findValue(std::string_view key, int occurrence) const {
    CdbFindCursor cursor;
    return findOccurrence(reader_.get(), key, occurrence, cursor);
}

// Gives empty text both for a missing key and for an empty value; findValue() tells the two apart.
std::string zv_tinycdb::getValueFromKey(std::string_view key, int occurrence) const {
    CdbFindCursor cursor;
    const auto value = findOccurrence(reader_.get(), key, occurrence, cursor);
    return value ? reader_->copyOf(cursor, *value) : std::string();
}

std::vector<std::string> zv_tinycdb::getAllValuesFromKey(std::string_view key) const {
    std::vector<std::string> values;
    CdbFindCursor cursor;
    if (reader_ && reader_->findFirst(cursor, key) == 1) {
        for (std::string_view value; reader_->findNext(cursor, value) == 1;) {
            // Empty values are left out, so a value's index here can differ from its occurrence
            // number.
            if (!value.empty())
                values.push_back(reader_->copyOf(cursor, value));
        }
    }
    return values;
}

template <typename Integer>
std::optional<Integer> zv_tinycdb::findInteger(std::string_view key, const char* complaint) const {
    CdbFindCursor cursor;
    const auto value = findOccurrence(reader_.get(), key, 0, cursor);
    if (!value)
        return std::nullopt;
    // Starts at zero because the stored bytes fill only the low end: the two bytes 0x00 0x01 give
    // 256. An empty value gives 0 and still counts as found.
    Integer number = 0;
    // A value that is too long is reported, and its first bytes are decoded all the same.
    if (value->size() > sizeof number)
        getErrorHandler()->setError(zv_errs::ERR_INVALID_CDB_FILE, indexFileName_, complaint);
    const std::string bytes = reader_->copyOf(cursor, value->substr(0, sizeof number));
    std::memcpy(&number, bytes.data(), bytes.size());
    return number;
}

int zv_tinycdb::getIntFromKey(std::string_view key, bool& found) const {
    const auto number = findInteger<std::int32_t>(key, "Length of integer > 4 bytes");
    found = number.has_value();
    return number.value_or(0);
}

int zv_tinycdb::getIntFromKey(std::string_view key) const {
    bool found = false;
    // Here a missing key and a stored 0 look alike; the overload with `found` tells them apart.
    return getIntFromKey(key, found);
}

std::int64_t zv_tinycdb::getFileOffsetFromKey(std::string_view key) const {
    return findInteger<std::int64_t>(key, "Length of offset > 8 bytes").value_or(0);
}

} // namespace zentavo

namespace kestrix_internal {

// The pointer is null while no file is open for reading, and ends with the reader, which
// closeIndexFile() and a new opening destroy.
const CdbReader* readerOf(const zentavo::zv_tinycdb& file) {
    return file.reader_.get();
}

} // namespace kestrix_internal
