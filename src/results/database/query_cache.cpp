#include "results/database/query_cache.hpp"

#include "results/database/database_state.hpp"
#include "results/database/statements.hpp"

#include "platform/text.hpp"
#include "sql/indexed_rows.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;
using File = zentavo::zv_vorlexresfile_vxq;

// Enough for a thread that reads a few results files in turn.
constexpr std::size_t kRecentFiles = 4;

std::atomic<int> nextSerial = 0;

struct RecentCache {
    int serial = -1;
    ThreadQueryCache* cache = nullptr;
};

struct TableStatements {
    std::string_view range;
    std::string_view rows;
    std::string_view at;
};

constexpr TableStatements kTableStatements[QueryCaches::kTables] = {
    {statements::kQueryData, statements::kQueryDataRows, statements::kQueryDataAt},
    {statements::kQuerySummary, statements::kQuerySummaryRows, statements::kQuerySummaryAt},
    {statements::kQuerySeq, statements::kQuerySeqRows, statements::kQuerySeqAt},
    {statements::kQueryComp, statements::kQueryCompRows, statements::kQueryCompAt},
    {statements::kQuerySeqTag, statements::kQuerySeqTagRows, statements::kQuerySeqTagAt},
};

constexpr QueryCaches::Table kListTables[kQueryLists] = {QueryCaches::kSeq, QueryCaches::kComp,
                                                         QueryCaches::kTag};

/// The connection that the calling thread reads the query rows of one file on, if not the file's.
struct RowsConnection {
    const File* file = nullptr;
    zv_sqlpp11_connection* connection = nullptr;
};
thread_local RowsConnection rowsConnection;

int slotOf(int query) {
    return (query - 1) % kQueryBlockSize;
}

/// Where a query of the combined numbering is read from.
struct Source {
    const File* file = nullptr;
    int query = 0;
    int queries = 0;
    /// Combined number minus source number.
    int offset = 0;
};

std::optional<Source> findSource(const File& file, int query) {
    int sourceQuery = -1;
    int fileId = -1;
    if (query < 1 || !file.getSrcQueryAndFileIdForMultiFile(query, sourceQuery, fileId) ||
        sourceQuery < 1)
        return std::nullopt;
    const auto& files = DatabaseFileAccess::state(file).files;
    return Source{files[fileId - 1], sourceQuery, file.getNumQueries(fileId), query - sourceQuery};
}

std::optional<Source> sourceOf(const File& file, int query, const char* function) {
    auto source = findSource(file, query);
    if (!source)
        file.setError(zv_errs::ERR_QUERYOUTOFRANGE, function, query, file.getNumQueries());
    return source;
}

/// While it lives, the failures of a thread's own connection to a file are recorded where those
/// of the file's connection are, and stop that one too.
class ReaderErrors {
public:
    ReaderErrors(zv_sqlpp11_connection& own, zv_sqlpp11_connection* reader)
        : own_(own), reader_(reader), errors_(reader ? own.errorList() : nullptr) {
        if (!reader_)
            return;
        reader_->setErrorCode(own_.errorCode());
        reader_->addErrorList(errors_);
    }
    ~ReaderErrors() {
        if (!reader_)
            return;
        reader_->removeErrorList(errors_);
        if (!reader_->ok())
            own_.stopAfterFailureOf(*reader_);
    }
    ReaderErrors(const ReaderErrors&) = delete;
    ReaderErrors& operator=(const ReaderErrors&) = delete;

private:
    zv_sqlpp11_connection& own_;
    zv_sqlpp11_connection* reader_;
    zentavo::zv_errs* errors_;
};

/// Calls `use` with the connection that the calling thread reads the query rows of `source` on.
template <typename Use>
void onRowsConnection(const File& source, Use use) {
    DatabaseFileState& state = DatabaseFileAccess::state(source);
    zv_sqlpp11_connection& own = *state.connectionInUse;
    zv_sqlpp11_connection* reader = nullptr;
    if (rowsConnection.file != &source && own.ok())
        reader = state.queries.forThisThread().reader.get();
    const ReaderErrors errors(own, reader);
    use(rowsConnection.file == &source ? *rowsConnection.connection : reader ? *reader : own);
}

/// Calls `read` with each row of `table` whose query lies from `first` to `last`.
template <typename Read>
void forEachRow(const File& source, QueryCaches::Table table, int first, int last, Read read) {
    QueryCaches& caches = DatabaseFileAccess::state(source).queries;
    onRowsConnection(source, [&](zv_sqlpp11_connection& connection) {
        if (caches.indexed(source, table)) {
            for (auto rows = connection.run(kTableStatements[table].range, {first, last}); rows;
                 rows.next())
                read(rows);
            return;
        }
        const auto& located = caches.locations(source, table).rows;
        auto at = std::ranges::lower_bound(
            located, std::pair(first, std::int64_t{0}),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (; at != located.end() && at->first <= last; ++at) {
            if (auto rows = connection.run(kTableStatements[table].at, {at->second}))
                read(rows);
        }
    });
}

void fill(QueryData& record, const SqlRows& row) {
    enum Column : int {
        kQueryId,
        kSourceIndex,
        kTitle,
        kPepTol,
        kPepTolUnits,
        kInstrument,
        kRules,
        kInternalsMin,
        kInternalsMax,
        kCharge,
        kRtInSeconds,
        kRtIndices,
        kScans,
        kScansIndices,
        kRawScans,
        kRawScansIndices,
        kMassMin,
        kMassMax,
        kIntMin,
        kIntMax,
        kNumVals,
        kIons1,
    };
    constexpr int kIonMobility = kIons1 + 6;
    record.sourceIndex = row.isNull(kSourceIndex) ? -1 : toInt32(row.integer(kSourceIndex));
    record.numVals = toInt32(row.integer(kNumVals));
    record.title.assign(row.textView(kTitle));
    record.pepTol = row.real(kPepTol);
    record.pepTolUnits.assign(row.textView(kPepTolUnits));
    record.instrument.assign(row.textView(kInstrument));
    record.rules.assign(row.textView(kRules));
    record.internalsMinMassNull = row.isNull(kInternalsMin);
    record.internalsMinMass = row.real(kInternalsMin);
    record.internalsMaxMassNull = row.isNull(kInternalsMax);
    record.internalsMaxMass = row.real(kInternalsMax);
    record.charge.assign(row.textView(kCharge));
    record.rtInSeconds.assign(row.textView(kRtInSeconds));
    record.rtIndicesNull = row.isNull(kRtIndices);
    record.rtIndices.assign(row.textView(kRtIndices));
    record.scans.assign(row.textView(kScans));
    record.scansIndicesNull = row.isNull(kScansIndices);
    record.scansIndices.assign(row.textView(kScansIndices));
    record.rawScans.assign(row.textView(kRawScans));
    record.rawScansIndicesNull = row.isNull(kRawScansIndices);
    record.rawScansIndices.assign(row.textView(kRawScansIndices));
    record.massMin = row.real(kMassMin);
    record.massMax = row.real(kMassMax);
    record.intMin.assign(row.textView(kIntMin));
    record.intMax.assign(row.textView(kIntMax));
    for (int series = 0; series < 3; ++series) {
        record.ions[series].assign(row.textView(kIons1 + 2 * series));
        record.ionsCharge[series].assign(row.textView(kIons1 + 2 * series + 1));
    }
    record.ionMobility = row.real(kIonMobility);
    record.rawFile.assign(row.textView(kIonMobility + 1));
    record.locus.assign(row.textView(kIonMobility + 2));
    record.itMods.assign(row.textView(kIonMobility + 3));
}

/// The values of a row of `query__summary`, read with its block statement's columns.
void fillSummary(QuerySummaryValues& values, const SqlRows& row) {
    values.observedMr = row.real(2);
    values.observedMz = row.real(3);
    values.charge = toInt32(row.integer(4));
    values.intensity = row.real(5);
    values.qmatch = row.integer(6);
    values.plughole = row.real(7);
}

/// After how many summary values read out of order the whole table is read instead: reading
/// it costs about as much as a tenth of its queries read one by one.
int jumpsBeforeWholeTable(int queries) {
    constexpr int kFewest = 100;
    constexpr int kShare = 10;
    return std::max(kFewest, queries / kShare);
}

/// The queries that one statement of listedInfoStatement() reads.
constexpr std::size_t kQueriesListed = 128;

/// The summary rows of a list of kQueriesListed queries of the file: each query is found through
/// the index, the list walked in its order, so that SQLite builds no table of the list and sorts
/// nothing. A list of fewer queries is filled up with query 0, which no query has.
std::string listedInfoStatement() {
    std::string text = "SELECT ";
    text += statements::kQuerySummaryColumns;
    text += " FROM (VALUES ";
    for (std::size_t n = 0; n < kQueriesListed; ++n)
        text += n == 0 ? "(?)" : ",(?)";
    text += ") AS listed CROSS JOIN query__summary "
            "WHERE (query__summary.query_id=listed.column1)";
    return text;
}

/// The columns of `query__summary` in the order of the table, as the block statements name them;
/// its key is the first two.
constexpr std::array<std::string_view, 8> kSummaryTableColumns = {
    "query_id", "psm_type",  "observed_mr", "observed_m_z",
    "charge",   "intensity", "qmatch",      "plughole"};
constexpr std::size_t kSummaryKeyColumns = 2;

/// A reader of the pages of `query__summary` and of its key's index on `connection`; null where
/// the table does not hold the columns of a summary row first, in their order, or its key's index
/// does not order the rows by (query_id, psm_type) alone, as the pages are read on those terms.
std::unique_ptr<IndexedRows> openSummaryPages(zv_sqlpp11_connection& connection) {
    // The statements that look at the file take the read lock, which a connection in exclusive
    // locking mode keeps: nobody writes the file while its pages are read.
    return IndexedRows::openByKey(connection, "query__summary", kSummaryTableColumns,
                                  std::span(kSummaryTableColumns).first(kSummaryKeyColumns));
}

/// The values of a row of `query__summary` read from the pages, as fillSummary() reads them from
/// the statement; false where a value is not one that the pages are read for.
bool fillSummaryOfPages(QuerySummaryValues& values, std::span<const StoredValue> row) {
    if (row.size() < kSummaryTableColumns.size())
        return false;
    const auto observedMr = storedReal(row[2]);
    const auto observedMz = storedReal(row[3]);
    const auto charge = storedInteger(row[4]);
    const auto intensity = storedReal(row[5]);
    const auto qmatch = storedInteger(row[6]);
    const auto plughole = storedReal(row[7]);
    if (!observedMr || !observedMz || !charge || !intensity || !qmatch || !plughole)
        return false;
    values.observedMr = *observedMr;
    values.observedMz = *observedMz;
    values.charge = toInt32(*charge);
    values.intensity = *intensity;
    values.qmatch = *qmatch;
    values.plughole = *plughole;
    return true;
}

/// The reader of the summary rows' pages on `connection`, opened when first wanted; null where
/// the rows are read by statements: on a connection that other threads use, or where the pages
/// cannot be read.
IndexedRows* summaryPagesOn(const File& source, zv_sqlpp11_connection& connection) {
    ThreadQueryCache& cache = DatabaseFileAccess::state(source).queries.forThisThread();
    // The pages are read past SQLite's own locks: only on the connection of this thread alone.
    if (&connection != cache.reader.get() || !connection.ok())
        return nullptr;
    if (cache.summaryPages && *cache.summaryPages && !(*cache.summaryPages)->stillCurrent())
        cache.summaryPages.reset();
    if (!cache.summaryPages)
        cache.summaryPages = openSummaryPages(connection);
    return cache.summaryPages->get();
}

/// Fills `listed`, records of queries of `source` in order, from the pages, as the statement of
/// listedInfoStatement() does; false where the pages are not read so, when `listed` may hold
/// some of the values.
bool readListedOfPages(const Source& source, IndexedRows& pages, std::span<QueryInfoData> listed,
                       std::vector<std::int64_t>& keys) {
    keys.clear();
    for (const QueryInfoData& record : listed)
        keys.push_back(std::int64_t{record.query} - source.offset);
    // The statement then seeks query 0 for the places that no query of a short list fills: it
    // finds no row of the list there, but it reads those pages, and reports them where they are
    // damaged. Once is enough, as each seek of 0 after it reads the same pages.
    if (listed.size() < kQueriesListed)
        keys.push_back(0);
    return pages.seekEach(
        keys, static_cast<int>(kSummaryTableColumns.size()),
        [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
            // The key's columns are read from the index, as the statement reads them.
            const std::int64_t n = entry[0].integer + source.offset;
            const std::int64_t type = entry[1].integer;
            const auto at = std::ranges::lower_bound(listed, n, {}, &QueryInfoData::query);
            if (at == listed.end() || at->query != n || type < 0 || type >= kPsmTypes)
                return true;
            return fillSummaryOfPages(at->types[type], row);
        });
}

/// Fills `table` with the rows of `query__summary` of the queries from 1 to `queries` from the
/// pages, as QueryCaches::summaryTable() does from its statement; false where the pages are not
/// read so, when `table` may hold some of them.
bool readSummaryTableOfPages(IndexedRows& pages, int queries, QuerySummaryTable& table) {
    return pages.readTable(
        static_cast<int>(kSummaryTableColumns.size()),
        [&](std::int64_t, std::span<const StoredValue> row) {
            if (row.size() < kSummaryTableColumns.size())
                return false;
            const auto query = storedInteger(row[0]);
            const auto type = storedInteger(row[1]);
            if (!query || !type)
                return false;
            if (*query < 1 || *query > queries || *type < 0 || *type >= kPsmTypes)
                return true;
            auto& values = table.types[static_cast<std::size_t>(*type)];
            if (values.empty())
                values.resize(static_cast<std::size_t>(queries) + 1);
            return fillSummaryOfPages(values[static_cast<std::size_t>(*query)], row);
        });
}

/// Fills `records`, the records of queries of `source` in order, a list of them at a time; false
/// when a statement failed.
bool readListed(const Source& source, std::span<QueryInfoData> records) {
    static const std::string statement = listedInfoStatement();
    bool read = true;
    onRowsConnection(*source.file, [&](zv_sqlpp11_connection& connection) {
        IndexedRows* pages = summaryPagesOn(*source.file, connection);
        std::vector<SqlValue> values;
        values.reserve(kQueriesListed);
        std::vector<std::int64_t> keys;
        for (std::size_t first = 0; first < records.size() && read; first += kQueriesListed) {
            const auto listed =
                records.subspan(first, std::min(kQueriesListed, records.size() - first));
            // Read from the pages a list at a time as the statement reads it, which is left what
            // the pages are not read for.
            if (pages && readListedOfPages(source, *pages, listed, keys))
                continue;
            for (QueryInfoData& record : listed)
                record = QueryInfoData{.query = record.query};
            values.clear();
            for (std::size_t n = 0; n < kQueriesListed; ++n)
                values.emplace_back(n < listed.size() ? listed[n].query - source.offset : 0);
            for (auto row = connection.runWith(statement, values); row; row.next()) {
                const std::int64_t n = row.integer(0) + source.offset;
                const std::int64_t type = row.integer(1);
                const auto at = std::ranges::lower_bound(listed, n, {}, &QueryInfoData::query);
                if (at == listed.end() || at->query != n || type < 0 || type >= kPsmTypes)
                    continue;
                fillSummary(at->types[type], row);
            }
            read = connection.ok();
        }
    });
    return read;
}

/// The queries to read with `query`: the next ten when reading goes on in order, else just it.
int lastToRead(const Source& source, bool inOrder) {
    if (!inOrder)
        return source.query;
    return static_cast<int>(
        std::min<std::int64_t>(std::int64_t{source.query} + kQueryBlockSize - 1, source.queries));
}

QueryData* loadQueryData(const File& file, int query, const char* function) {
    ThreadQueryCache& cache = DatabaseFileAccess::state(file).queries.forThisThread();
    const int previous = std::exchange(cache.lastDataQuery, query);
    if (query >= 1 && cache.data[slotOf(query)].query == query)
        return &cache.data[slotOf(query)];
    const auto source = sourceOf(file, query, function);
    if (!source)
        return nullptr;

    const int first = source->query;
    const int last = lastToRead(*source, std::int64_t{query} == std::int64_t{previous} + 1);
    const int offset = source->offset;
    // Every query of the block starts afresh, so that one the database lacks reads as defaults
    // rather than as whatever the slot held before.
    for (int step = 0; step <= last - first; ++step) {
        const int n = first + offset + step;
        QueryData& record = cache.data[slotOf(n)];
        // The peak lists are the long texts: their buffers serve the next query of the slot.
        std::array<std::string, 3> ions = std::move(record.ions);
        record = QueryData{};
        for (std::string& text : ions)
            text.clear();
        record.ions = std::move(ions);
        record.query = n;
        record.blockFirst = first + offset;
        record.blockLast = last + offset;
    }
    forEachRow(*source->file, QueryCaches::kData, first, last, [&](const SqlRows& row) {
        const std::int64_t n = std::int64_t{toInt32(row.integer(0))} + offset;
        if (n >= first + offset && n <= last + offset)
            fill(cache.data[slotOf(static_cast<int>(n))], row);
    });
    return &cache.data[slotOf(query)];
}

} // namespace

ThreadQueryCache::ThreadQueryCache() = default;
ThreadQueryCache::~ThreadQueryCache() = default;

QueryCaches::QueryCaches() : serial_(nextSerial.fetch_add(1)) {}

QueryCaches::~QueryCaches() = default;

void QueryCaches::giveThisThread(std::unique_ptr<zv_sqlpp11_connection> reader) {
    forThisThread().reader = std::move(reader);
}

ThreadQueryCache& QueryCaches::forThisThread() {
    thread_local std::array<RecentCache, kRecentFiles> recent;
    thread_local std::size_t nextRecent = 0;
    for (const RecentCache& entry : recent) {
        if (entry.serial == serial_)
            return *entry.cache;
    }
    ThreadQueryCache* cache = nullptr;
    {
        const std::lock_guard lock(mutex_);
        auto& owned = threads_[std::this_thread::get_id()];
        if (!owned)
            owned = std::make_unique<ThreadQueryCache>();
        cache = owned.get();
    }
    recent[nextRecent++ % kRecentFiles] = {serial_, cache};
    return *cache;
}

bool QueryCaches::indexed(const File& file, Table table) {
    std::call_once(indexChecked_[table], [&] {
        indexed_[table] = DatabaseFileAccess::state(file).connectionInUse->findsRowsByIndex(
            kTableStatements[table].range);
    });
    return indexed_[table];
}

const RowLocations& QueryCaches::locations(const File& file, Table table) {
    std::call_once(located_[table], [&] {
        auto& rows = locations_[table].rows;
        zv_sqlpp11_connection& connection = *DatabaseFileAccess::state(file).connectionInUse;
        for (auto row = connection.run(kTableStatements[table].rows); row; row.next()) {
            const std::int64_t query = row.integer(1);
            if (!row.isNull(1) && query >= 1 && query <= std::numeric_limits<int>::max())
                rows.emplace_back(static_cast<int>(query), row.integer(0));
        }
        std::ranges::stable_sort(rows, {}, &std::pair<int, std::int64_t>::first);
    });
    return locations_[table];
}

const QuerySummaryTable& QueryCaches::summaryTable(const File& file, int queries) {
    std::call_once(summaryOnce_, [&] {
        zv_sqlpp11_connection& own = *DatabaseFileAccess::state(file).connectionInUse;
        zv_sqlpp11_connection* reader = own.ok() ? forThisThread().reader.get() : nullptr;
        const ReaderErrors errors(own, reader);
        zv_sqlpp11_connection& connection = reader ? *reader : own;
        // In the order of the rows, as a block reads a query's rows: the last of a kind wins.
        if (IndexedRows* pages = reader ? summaryPagesOn(file, *reader) : nullptr) {
            if (readSummaryTableOfPages(*pages, queries, summary_)) {
                summaryRead_.store(true, std::memory_order_release);
                return;
            }
            summary_ = QuerySummaryTable{};
        }
        for (auto row = connection.run(statements::kQuerySummaryAll); row; row.next()) {
            const std::int64_t query = row.integer(0);
            const std::int64_t type = row.integer(1);
            if (query < 1 || query > queries || type < 0 || type >= kPsmTypes)
                continue;
            auto& values = summary_.types[type];
            if (values.empty())
                values.resize(static_cast<std::size_t>(queries) + 1);
            fillSummary(values[query], row);
        }
        summaryRead_.store(true, std::memory_order_release);
    });
    return summary_;
}

QueryRowsConnection::QueryRowsConnection(const File& file, zv_sqlpp11_connection& connection)
    : previousFile_(rowsConnection.file), previousConnection_(rowsConnection.connection) {
    rowsConnection = {&file, &connection};
}

QueryRowsConnection::~QueryRowsConnection() {
    rowsConnection = {previousFile_, previousConnection_};
}

const QueryData* cachedQueryData(const File& file, int query, const char* function) {
    return loadQueryData(file, query, function);
}

const QueryData* cachedQueryList(const File& file, int query, QueryList list) {
    const bool searchHasThem = list == kTags ? file.anyTag() : file.anySQ();
    if (!searchHasThem)
        return nullptr;
    QueryData* record = loadQueryData(file, query, "_cacheQueryData");
    if (record == nullptr || record->listRead[list])
        return record;
    const auto source = sourceOf(file, query, "_cacheQueryData");
    if (!source)
        return nullptr;

    ThreadQueryCache& cache = DatabaseFileAccess::state(file).queries.forThisThread();
    const int first = record->blockFirst;
    const int last = record->blockLast;
    const auto inBlock = [&](const QueryData& other) {
        return other.query >= first && other.query <= last && other.blockFirst == first;
    };
    for (QueryData& other : cache.data) {
        if (inBlock(other)) {
            other.listRead[list] = true;
            other.lists[list].clear();
        }
    }
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> entries;
    forEachRow(*source->file, kListTables[list], first - source->offset, last - source->offset,
               [&](const SqlRows& row) {
                   entries.emplace_back(std::int64_t{toInt32(row.integer(0))} + source->offset,
                                        row.integer(1), row.text(2));
               });
    std::ranges::stable_sort(entries, [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (auto& [n, index, text] : entries) {
        if (n < first || n > last)
            continue;
        QueryData& other = cache.data[slotOf(static_cast<int>(n))];
        if (inBlock(other))
            other.lists[list].push_back(std::move(text));
    }
    return record;
}

bool readQueryInfoOf(const File& file, std::span<const int> queries) {
    ThreadQueryCache& cache = DatabaseFileAccess::state(file).queries.forThisThread();
    std::vector<QueryInfoData>& records = cache.listedInfo;
    records.clear();
    // The queries of one file and numbering lie together, in runs.
    for (std::size_t first = 0; first < queries.size();) {
        const auto source = findSource(file, queries[first]);
        std::size_t last = first + 1;
        for (; source && last < queries.size(); ++last) {
            const auto next = findSource(file, queries[last]);
            if (!next || next->file != source->file || next->offset != source->offset)
                break;
        }
        const auto run = queries.subspan(first, last - first);
        first = last;
        if (!source)
            continue;
        QueryCaches& sourceCaches = DatabaseFileAccess::state(*source->file).queries;
        // A list costs what as many jumps would: a reader that asks for many values is better
        // served by the whole table, from which every query of the file is then answered.
        const auto listedBefore = static_cast<std::size_t>(std::max(cache.infoJumps, 0));
        if (sourceCaches.hasSummaryTable() ||
            listedBefore + run.size() >=
                static_cast<std::size_t>(jumpsBeforeWholeTable(source->queries))) {
            sourceCaches.summaryTable(*source->file, source->queries);
            continue;
        }
        // Without an index each query is found by the places of its rows, as it is asked for.
        if (!sourceCaches.indexed(*source->file, QueryCaches::kSummary))
            continue;
        cache.infoJumps = static_cast<int>(listedBefore + run.size());
        const std::size_t start = records.size();
        for (const int query : run)
            records.push_back(QueryInfoData{.query = query});
        if (!readListed(*source, std::span(records).subspan(start))) {
            // The failure is recorded; the values are read as they are asked for.
            records.clear();
            return false;
        }
    }
    if (records.empty())
        records.shrink_to_fit();
    return true;
}

const QueryInfoData* cachedQueryInfo(const File& file, int query, const char* function) {
    ThreadQueryCache& cache = DatabaseFileAccess::state(file).queries.forThisThread();
    const int previous = std::exchange(cache.lastInfoQuery, query);
    if (query >= 1 && cache.info[slotOf(query)].query == query)
        return &cache.info[slotOf(query)];
    const auto source = sourceOf(file, query, function);
    if (!source)
        return nullptr;

    const auto& listed = cache.listedInfo;
    if (const auto found = std::ranges::lower_bound(listed, query, {}, &QueryInfoData::query);
        found != listed.end() && found->query == query) {
        QueryInfoData& record = cache.info[slotOf(query)];
        record = *found;
        return &record;
    }
    const bool inOrder = std::int64_t{query} == std::int64_t{previous} + 1;
    QueryCaches& sourceCaches = DatabaseFileAccess::state(*source->file).queries;
    if (!inOrder)
        ++cache.infoJumps;
    // A reader that jumps about, as a summary does, would read the table a query at a time.
    if (sourceCaches.hasSummaryTable() ||
        (!inOrder && cache.infoJumps >= jumpsBeforeWholeTable(source->queries))) {
        const QuerySummaryTable& table = sourceCaches.summaryTable(*source->file, source->queries);
        QueryInfoData& record = cache.info[slotOf(query)];
        record = QueryInfoData{.query = query};
        for (int type = 0; type < kPsmTypes; ++type) {
            const auto& values = table.types[type];
            if (static_cast<std::size_t>(source->query) < values.size())
                record.types[type] = values[source->query];
        }
        return &record;
    }

    const int first = source->query;
    const int last = lastToRead(*source, inOrder);
    const int offset = source->offset;
    for (int step = 0; step <= last - first; ++step)
        cache.info[slotOf(first + offset + step)] = QueryInfoData{.query = first + offset + step};
    forEachRow(*source->file, QueryCaches::kSummary, first, last, [&](const SqlRows& row) {
        const std::int64_t n = std::int64_t{toInt32(row.integer(0))} + offset;
        const std::int64_t type = row.integer(1);
        // A kind of match that does not exist has no place in the record.
        if (n < first + offset || n > last + offset || type < 0 || type >= kPsmTypes)
            return;
        fillSummary(cache.info[slotOf(static_cast<int>(n))].types[type], row);
    });
    return &cache.info[slotOf(query)];
}

} // namespace kestrix_internal
