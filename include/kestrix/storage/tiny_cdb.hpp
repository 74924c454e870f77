#pragma once

#include "kestrix/logging/errors.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_tinycdb;
}

namespace kestrix_internal {
class CdbReader;
struct CdbBuild;
class File;
/// The reader of an open file, null while none is open; for the library's own walks over it.
const CdbReader* readerOf(const zentavo::zv_tinycdb& file);
} // namespace kestrix_internal

namespace zentavo {

/// An index or cache file: a constant database that knows when it is stale.
///
/// A constant database holds records of a key and a value, both any bytes. It is written once and
/// afterwards only read, by hashing. A key may occur several times. The file also remembers a
/// format version and the size and date of the source it was made from:
///
///     zv_tinycdb index("F1.cdb", "1.0", "F1.dat");
///     if (!index.openIndexFile(true) && index.prepareToCreate()) {
///         index.saveValueForKey("key", "value");
///         index.finishCreate();
///     }
///     if (index.isOpenForReading())
///         use(index.getValueFromKey("key"));
///
/// Failures are recorded as warnings, since a program can usually go on without its cache. A file
/// is locked while it is being built, against other processes and other objects alike. One thread
/// builds a file; any number may look keys up at once.
class zv_tinycdb : public zv_errors {
public:
    // Keys that begin with "=" describe the file itself.
    static constexpr const char* CDBIDX_DUPE_ACCESSION = "=0.1";
    static constexpr const char* CDBIDX_VERSION = "=0.2"; ///< the last record of a complete file
    static constexpr const char* CDBIDX_FILE_TOO_LARGE = "=0.3";
    static constexpr const char* CDBIDX_SRC_FILE_SIZE = "=0.4";
    static constexpr const char* CDBIDX_SRC_FILE_DATE = "=0.5";
    static constexpr const char* CDBIDX_BUGFIX_10627 = "=0.6"; ///< marks that date as UTC

    static constexpr std::int64_t MAX_CDB_SIZE = 0xFFFFFEFFFFFF;
    static constexpr const char* MAX_CDB_SIZE_STR = "256TB";
    static constexpr std::int64_t OLD_MAX_32_BIT_CDB_SIZE = 0x7EFFFFFF;
    static constexpr const char* OLD_MAX_32_BIT_CDB_SIZE_STR = "2Gb";
    static constexpr const char* OLD_MAX_CDB_SIZE_STR_4GB = "4Gb";

    /// Opens nothing yet. An empty or null version or source is not checked on opening.
    zv_tinycdb(const char* indexFileName, const char* formatVersion, const char* sourceFileName);

    /// A file that is being created is left unfinished.
    ~zv_tinycdb();

    /// Opens the file for reading if it is complete, of the right version and as new as its source.
    /// `mayRecreate` tells whether the caller would build it again, and words the warnings.
    /// Also fails if the error list holds anything from earlier.
    bool openIndexFile(bool mayRecreate);

    /// A file that is being created is left unfinished, and takes no more records.
    void closeIndexFile();

    /// Clears the error list and starts a new file in place of any old one.
    bool prepareToCreate();

    /// Adds a record to the file being created. A length of 0 means "up to the terminating zero".
    bool saveValueForKey(const char* key, const char* value, unsigned int keyLength = 0,
                         unsigned int valueLength = 0);

    /// The same for bytes of known length, which may be empty.
    bool saveValueForKey(std::string_view key, std::string_view value);

    /// Numbers are stored in as few bytes as they need.
    bool saveIntForKey(std::string_view key, int value);
    bool saveFileOffsetForKey(std::string_view key, std::int64_t offset);

    /// 1 if the file being created has that key already, 0 if not, -1 on failure.
    int makeExists(std::string_view key);

    /// Completes the file and reopens it for reading. False if it could not be written whole;
    /// such a file never opens as valid.
    bool finishCreate();

    /// The value of a key's record number `occurrence`, counted from 0 in the order of adding.
    /// Empty if there is none.
    std::string getValueFromKey(std::string_view key, int occurrence = 0) const;

    /// The same without a copy: the view lasts until the file is closed. Its bytes lie in a
    /// mapping of the file, which faults where the file has been cut short since it was opened;
    /// getValueFromKey() reads the file, and gives an empty text there.
    std::optional<std::string_view> findValue(std::string_view key, int occurrence = 0) const;

    /// The values of all records of a key in the order of adding, without the empty ones.
    std::vector<std::string> getAllValuesFromKey(std::string_view key) const;

    /// 0 if the key is absent.
    int getIntFromKey(std::string_view key) const;
    int getIntFromKey(std::string_view key, bool& found) const;
    std::int64_t getFileOffsetFromKey(std::string_view key) const;

    bool isOpenForReading() const { return reader_ != nullptr; }

    /// True from prepareToCreate() to finishCreate(), even if the file was closed in between.
    bool isCreating() const { return isCreating_; }

    /// False for good once it is known that someone else is building the file, that the old file
    /// cannot be removed or that the file would be too large.
    bool isPossibleToCreate() const { return isPossibleToCreate_; }

    std::string getIndexFileName() const { return indexFileName_; }
    void setIndexFileName(const char* indexFileName);

private:
    friend const kestrix_internal::CdbReader* kestrix_internal::readerOf(const zv_tinycdb&);

    bool removeOldFile();
    bool lockFile(const kestrix_internal::File& file);
    bool unlockFile(const kestrix_internal::File& file);
    void reportBuiltElsewhere();
    void reportWriteFailure();
    bool finishRecords();
    bool startReading(kestrix_internal::File file, bool mayRecreate);
    bool checkVersion(bool mayRecreate);
    bool checkSource(bool mayRecreate);
    bool checkSizeMark(bool mayRecreate);
    template <typename Integer>
    std::optional<Integer> findInteger(std::string_view key, const char* complaint) const;

    std::string indexFileName_;
    std::string formatVersion_;
    std::string sourceFileName_;
    std::unique_ptr<kestrix_internal::CdbReader> reader_;
    std::unique_ptr<kestrix_internal::CdbBuild> build_;
    std::int64_t estimatedSize_;
    bool isCreating_ = false;
    bool isPossibleToCreate_ = true;
    bool reportedWriteFailure_ = false;
    bool reportedTooLarge_ = false;
};

} // namespace zentavo
