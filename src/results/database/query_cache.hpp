#pragma once

// The queries of a results database that each thread has read last.
//
// A thread keeps ten queries of each kind of record, query q in slot (q - 1) mod 10. Reading
// queries in order reads ten at a time; a jump reads just the query asked for. Records belong to
// the thread that read them, so threads need no lock to use them, and they are freed with the
// results file.

#include "kestrix/results/psm_types.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zentavo {
class zv_vorlexresfile_vxq;
}

namespace kestrix_internal {

inline constexpr int kQueryBlockSize = 10;
inline constexpr int kPsmTypes = zentavo::zv_psm_types::PSM_CROSSLINK + 1;

/// The sequence qualifiers, composition qualifiers and sequence tags of a query.
enum QueryList : int { kSequences = 0, kCompositions = 1, kTags = 2, kQueryLists = 3 };

/// One row of `query__data`, with what a NULL column reads as.
struct QueryData {
    int query = -1;
    int sourceIndex = -1;
    int numVals = 0;
    std::string title;
    std::string charge;
    std::string instrument;
    std::string rules;
    std::string intMin;
    std::string intMax;
    std::array<std::string, 3> ions;
    std::array<std::string, 3> ionsCharge;
    std::string itMods;
    std::string locus;
    std::string pepTolUnits;
    std::string rawFile;
    std::string rtInSeconds;
    std::string rtIndices;
    bool rtIndicesNull = true;
    std::string scans;
    std::string scansIndices;
    bool scansIndicesNull = true;
    std::string rawScans;
    std::string rawScansIndices;
    bool rawScansIndicesNull = true;
    double internalsMinMass = 0;
    bool internalsMinMassNull = true;
    double internalsMaxMass = 0;
    bool internalsMaxMassNull = true;
    double ionMobility = 0;
    double massMin = 0;
    double massMax = 0;
    double pepTol = 0;

    std::array<std::vector<std::string>, kQueryLists> lists;
    std::array<bool, kQueryLists> listRead = {};
    /// The queries that were read with this one.
    int blockFirst = 0;
    int blockLast = 0;
};

/// One row of `query__summary`. Without a row for a kind of match, the charge is unknown, as a
/// text results file gives it.
struct QuerySummaryValues {
    static constexpr int kUnknownCharge = -100;

    double observedMz = 0;
    double intensity = 0;
    int charge = kUnknownCharge;
    double observedMr = 0;
    double plughole = 0;
    std::int64_t qmatch = 0;
};

/// The rows of `query__summary` of one query, by kind of match.
struct QueryInfoData {
    int query = 0;
    std::array<QuerySummaryValues, kPsmTypes> types;
};

class zv_sqlpp11_connection;
class IndexedRows;

/// What one thread holds of one results file.
struct ThreadQueryCache {
    ThreadQueryCache();
    ~ThreadQueryCache();
    ThreadQueryCache(const ThreadQueryCache&) = delete;
    ThreadQueryCache& operator=(const ThreadQueryCache&) = delete;

    /// A connection to the file of this thread's own, on which SQLite takes no lock for each
    /// value read; null for a thread that has none, which reads on the file's connection.
    std::unique_ptr<zv_sqlpp11_connection> reader;
    /// The rows of `query__summary` read from the pages of the file on `reader`, for lists of
    /// queries and the whole table: none until it is first wanted, null where the table cannot be
    /// read so.
    std::optional<std::unique_ptr<IndexedRows>> summaryPages;
    std::array<QueryData, kQueryBlockSize> data;
    std::array<QueryInfoData, kQueryBlockSize> info;
    int lastDataQuery = 0;
    int lastInfoQuery = 0;
    /// Summary values read out of order, each by a statement of its own.
    int infoJumps = 0;
    /// The summary values of the queries that a reader has said it is about to ask for, in the
    /// order of the query; each list replaces the one before.
    std::vector<QueryInfoData> listedInfo;
};

/// All of `query__summary`, for a reader that jumps about: one vector a kind of match, indexed
/// by query, and empty for a kind that the table lacks.
struct QuerySummaryTable {
    std::array<std::vector<QuerySummaryValues>, kPsmTypes> types;
};

/// Where the rows of each query lie in a table without an index on `query_id`, found in one
/// pass, so that reading a query does not read the whole table.
struct RowLocations {
    /// (query, rowid) in the order of the query.
    std::vector<std::pair<int, std::int64_t>> rows;
};

/// The caches of one results file, for every thread that reads it.
class QueryCaches {
public:
    QueryCaches(const QueryCaches&) = delete;
    QueryCaches& operator=(const QueryCaches&) = delete;

    /// Unique in the process, from 0.
    int serial() const { return serial_; }

    QueryCaches();
    ~QueryCaches();
    ThreadQueryCache& forThisThread();
    /// Gives the calling thread `reader` to read the query rows of the file on, a connection to
    /// the file that only this thread uses. For the thread that opens the file, which is sure to
    /// reach the file that it opened.
    void giveThisThread(std::unique_ptr<zv_sqlpp11_connection> reader);

    enum Table : int { kData, kSummary, kSeq, kComp, kTag, kTables };

    /// Whether the query tables can be searched by query; worked out once.
    bool indexed(const zentavo::zv_vorlexresfile_vxq& file, Table table);
    const RowLocations& locations(const zentavo::zv_vorlexresfile_vxq& file, Table table);

    /// Whether `summaryTable` has been read.
    bool hasSummaryTable() const { return summaryRead_.load(std::memory_order_acquire); }
    /// Read once, for the queries from 1 to `queries`.
    const QuerySummaryTable& summaryTable(const zentavo::zv_vorlexresfile_vxq& file, int queries);

private:
    int serial_;
    std::mutex mutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<ThreadQueryCache>> threads_;

    std::array<std::once_flag, kTables> indexChecked_;
    std::array<bool, kTables> indexed_ = {};
    std::array<std::once_flag, kTables> located_;
    std::array<RowLocations, kTables> locations_;
    std::once_flag summaryOnce_;
    std::atomic<bool> summaryRead_ = false;
    QuerySummaryTable summary_;
};

/// While it lives, the calling thread reads the query rows of `file` on `connection` rather than
/// on the file's own; the files appended to it are read as before. For a reader that holds a
/// connection of its own, which must be to the same file.
class QueryRowsConnection {
public:
    QueryRowsConnection(const zentavo::zv_vorlexresfile_vxq& file,
                        zv_sqlpp11_connection& connection);
    ~QueryRowsConnection();
    QueryRowsConnection(const QueryRowsConnection&) = delete;
    QueryRowsConnection& operator=(const QueryRowsConnection&) = delete;

private:
    const zentavo::zv_vorlexresfile_vxq* previousFile_;
    zv_sqlpp11_connection* previousConnection_;
};

/// The record of a query in the calling thread's cache, read if need be; null for a query out of
/// range, which is recorded as met in `function`. A query that the database lacks reads as
/// defaults.
const QueryData* cachedQueryData(const zentavo::zv_vorlexresfile_vxq& file, int query,
                                 const char* function = "_cacheQueryData");
/// The same, with one of its lists read; null also when the search has no such lists.
const QueryData* cachedQueryList(const zentavo::zv_vorlexresfile_vxq& file, int query,
                                 QueryList list);
/// Reads the summary values of `queries`, sorted and each once, a list at a time, for the calling
/// thread to ask for next; they replace those of the list before, and an empty list frees them. A
/// query out of range is left out; a file whose table cannot be searched by query reads its
/// queries as they are asked for. False when a statement failed.
bool readQueryInfoOf(const zentavo::zv_vorlexresfile_vxq& file, std::span<const int> queries);
/// The summary values of a query; null for a query out of range.
const QueryInfoData* cachedQueryInfo(const zentavo::zv_vorlexresfile_vxq& file, int query,
                                     const char* function = "_cacheQueryInfoData");

} // namespace kestrix_internal
