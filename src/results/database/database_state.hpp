#pragma once

#include "kestrix/results/results_database.hpp"
#include "results/database/query_cache.hpp"
#include "sql/shared_connection.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// A stored integer as an int, the nearest that fits.
inline int toInt32(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

/// One row of `search__databases`, with what a NULL column reads as.
struct DbData {
    std::string fastaFile;
    std::string release;
    std::string dbType;
    int decoyType = 0;
    int sequences = 0;
    int sequencesAfterTax = -1;
    std::int64_t residues = -1;
    int etSequences = -1;
};

/// A yes or no that is worked out on first use. Threads that race both work it out.
class TriState {
public:
    template <typename Work>
    bool get(Work work) {
        if (state_.load(std::memory_order_acquire) == kUnknown)
            state_.store(work() ? kYes : kNo, std::memory_order_release);
        return state_.load(std::memory_order_acquire) == kYes;
    }

private:
    static constexpr signed char kUnknown = -1;
    static constexpr signed char kNo = 0;
    static constexpr signed char kYes = 1;
    std::atomic<signed char> state_ = kUnknown;
};

/// What a results database keeps beside the members of every results file.
struct DatabaseFileState {
    using File = zentavo::zv_vorlexresfile_vxq;

    int serial = 0;
    std::shared_ptr<zv_sqlpp11_connection> connection;
    zv_sqlpp11_connection* connectionInUse = nullptr;
    /// The device and inode of the file that the connection opened, as its name found them just
    /// after: a connection opened by the name later reads the same file only while the name
    /// still leads there.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> openedAs;

    /// Whether some table of the file lacks a column that the library reads. The statements that
    /// name it fail when they run, and the file is then read through its statements alone, each
    /// in turn, never from its pages past SQLite or from tables kept beside them, so that every
    /// way of reading gives what the statements give.
    bool lacksReadColumn = false;

    std::unordered_map<std::string, std::string> header;

    std::once_flag dbDataRead;
    std::map<int, DbData> dbData;

    TriState anyPmf;
    TriState anyMsms;
    TriState anySq;
    TriState anyTag;
    /// Which kinds of match, by PSM_TYPE, some peptide match of the first `matchKindsFiles`
    /// files has: all kinds are found at once, and a file appended later is looked at when next
    /// asked. Under `matchKindsLock`.
    std::mutex matchKindsLock;
    std::size_t matchKindsFiles = 0;
    std::array<bool, kPsmTypes> matchKinds = {};

    std::vector<int> cumulativeQueries = {0};
    std::vector<std::unique_ptr<File>> appended;
    /// This file first, then each appended file; not owned.
    std::vector<const File*> files;

    std::string actualCacheDirectory;
    std::string bareFileName;

    QueryCaches queries;
};

/// How a results database is opened for reading.
SqliteConnectionConfig readingConfig(const std::string& fileName);

/// A second connection to the file, for one thread at a time, on which SQLite takes no lock of
/// its own for each value read; null where the file cannot be opened again, or where its name
/// now leads to another file. Failures to open it are recorded nowhere.
std::unique_ptr<zv_sqlpp11_connection>
openSingleThreadReader(const zentavo::zv_vorlexresfile_vxq& file);

/// The members that the rest of the library may use.
struct DatabaseFileAccess {
    static DatabaseFileState& state(const zentavo::zv_vorlexresfile_vxq& file) {
        return *file.state_;
    }
};

} // namespace kestrix_internal
