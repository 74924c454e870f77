// Opening a results database and reading what every question needs.

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "kestrix/system/progress_info.hpp"
#include "platform/file.hpp"
#include "platform/string_utilities.hpp"
#include "results/database/database_input_query.hpp"
#include "results/database/database_state.hpp"
#include "results/database/read_columns.hpp"
#include "results/database/statements.hpp"
#include "results/search_params_record.hpp"
#include "sql/database_sniff.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::string_view kMessageSeverities[] = {"fatal", "error", "warning"};
constexpr std::int64_t kMaxQueries = std::numeric_limits<int>::max();

/// Whether a database is in write-ahead-log mode, and whether its log holds nothing, so that all
/// of it is in the file itself.
enum class WriteAheadLog { none, empty, holdsChanges };

/// SQLite marks write-ahead-log mode with 2 in bytes 18 and 19 of the header.
WriteAheadLog writeAheadLogOf(const std::string& fileName) {
    constexpr std::size_t kModeByte = 18;
    constexpr char kWalMode = 2;
    const std::string header = firstBytesOfFile(fileName, kModeByte + 2);
    if (header.size() < kModeByte + 2 || header[kModeByte] != kWalMode ||
        header[kModeByte + 1] != kWalMode)
        return WriteAheadLog::none;
    const std::filesystem::path log = fileName + "-wal";
    std::error_code error;
    const auto status = std::filesystem::status(log, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return WriteAheadLog::empty;
    const bool empty = std::filesystem::is_regular_file(status) &&
                       std::filesystem::file_size(log, error) == 0 && !error;
    return empty ? WriteAheadLog::empty : WriteAheadLog::holdsChanges;
}

/// Makes SQLite check where each cell of a page lies, and how long it is, as it reads the page.
/// Without it a statement reads a cell that starts near the end of a page from whatever lies
/// in memory past the page, so that a damaged file may read as sound or not by chance. The check
/// sees only the page's own bytes, and a page that fails it fails the statement as malformed.
bool checkCellsOfEachPage(zv_sqlpp11_connection& connection) {
    return connection.execute("PRAGMA cell_size_check=ON");
}

std::shared_ptr<zv_sqlpp11_connection> openConnection(const std::string& fileName,
                                                      zv_errs* errors) {
    auto connection = std::make_shared<zv_sqlpp11_connection>(readingConfig(fileName), errors,
                                                              zv_errs::ERR_KTX_VXQ_READING_FILE);
    // A failure is recorded and stops the connection, as a file that cannot be opened does: the
    // locking statement is then skipped, and every later statement fails.
    if (connection->ok())
        checkCellsOfEachPage(*connection);
    return connection;
}

/// The device and inode of the file that `path` leads to, if any.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::string& path) {
    const std::optional<kestrix_internal::FileStatus> status = kestrix_internal::fileStatus(path);
    if (!status)
        return std::nullopt;
    return std::pair(status->device, status->inode);
}

std::string trimmed(std::string_view text) {
    std::string copy(text);
    stripTrailingAndLeadingSpaces(copy);
    return copy;
}

} // namespace
} // namespace zentavo

kestrix_internal::SqliteConnectionConfig
kestrix_internal::readingConfig(const std::string& fileName) {
    SqliteConnectionConfig config;
    config.path = fileName;
    config.flags = SqliteConnectionConfig::kReadOnly;
    // Reading such a database would otherwise need a log and an index beside it, which a reader
    // must not make. A log with content is another matter: it cannot be read without writing
    // the index, and so the file stays unreadable, which SQLite reports as an input and output
    // error. That is the file's state, and not damage.
    const auto log = zentavo::writeAheadLogOf(fileName);
    config.immutable = log == zentavo::WriteAheadLog::empty;
    if (log != zentavo::WriteAheadLog::holdsChanges)
        config.damageErrorCode = zentavo::zv_errs::ERR_KTX_VXQ_DAMAGED_FILE;
    return config;
}

std::unique_ptr<kestrix_internal::zv_sqlpp11_connection>
kestrix_internal::openSingleThreadReader(const zentavo::zv_vorlexresfile_vxq& file) {
    zv_sqlpp11_connection& own = file.sqlite3_connection();
    SqliteConnectionConfig config = readingConfig(file.getFileName(1));
    config.singleThread = true;
    // The file may have been replaced since it was opened: the name must lead to it before the
    // connection opens it and after, so that the connection holds the same file.
    const auto& openedAs = DatabaseFileAccess::state(file).openedAs;
    const auto nameLeadsToTheFile = [&] {
        return openedAs && zentavo::identityOf(config.path) == openedAs;
    };
    if (!own.ok() || !nameLeadsToTheFile())
        return nullptr;
    auto connection = std::make_unique<zv_sqlpp11_connection>(config, nullptr, own.errorCode());
    // As the file's own connection, it keeps its lock on the file until it closes.
    if (!connection->ok() || !zentavo::checkCellsOfEachPage(*connection) ||
        !connection->execute("PRAGMA locking_mode=EXCLUSIVE") || !nameLeadsToTheFile())
        return nullptr;
    return connection;
}

namespace zentavo {

zv_vorlexresfile_vxq::zv_vorlexresfile_vxq(const char* fileName, int keepAliveInterval,
                                           const char* keepAliveText, unsigned int flags,
                                           const char* cacheDirectory,
                                           const char* XMLschemaFilePath,
                                           zv_progress_info* progress)
    : zv_vorlexresfilebase(fileName, keepAliveInterval, keepAliveText, flags, cacheDirectory,
                           XMLschemaFilePath, progress),
      state_(std::make_unique<DatabaseFileState>()) {
    state_->serial = state_->queries.serial();
    // The file the connection holds is known only where its name leads to one file before the
    // connection opens it and after.
    const auto before = identityOf(fileName_);
    state_->connection = openConnection(fileName_, getErrorHandler());
    state_->connectionInUse = state_->connection.get();
    if (const auto after = identityOf(fileName_); after == before)
        state_->openedAs = after;
    // SQLite then keeps the lock that it takes with the first read until the file is closed, so
    // that nobody changes the file while it is being read.
    if (state_->connection->ok())
        state_->connection->executeOrThrow("PRAGMA locking_mode=EXCLUSIVE");
    validateResfileVersion();
    prepareKeepAlive(keepAliveText, true);
    prepareSummaryProgress();
    outputKeepAlive(KA_READFILE_RF, 0, "", -1, -1);
    readHeader();
    loadSearchParameters();
    readNumberOfQueries();
    // Queries are mostly read by the thread that opens the file, which then reads them without
    // SQLite's lock for each value; other threads read on the file's own connection.
    state_->queries.giveThisThread(openSingleThreadReader(*this));
    state_->files.push_back(this);
    state_->bareFileName = fileName_.substr(fileName_.find_last_of("/\\") + 1);
    state_->actualCacheDirectory = zv_fileutilities::getCacheDirectory(
        fileName_, cacheDirectory_, state_->bareFileName, getErrorHandler());
    outputKeepAlive(KA_READFILE_RF, 100, "", -1, -1);
    if (progress != nullptr)
        progress->updateComplete();
}

zv_vorlexresfile_vxq::~zv_vorlexresfile_vxq() {
    // Whoever still holds a connection must not record into a list that is gone.
    state_->connection->removeErrorList(getErrorHandler());
    for (const auto& file : state_->appended)
        file->sqlite3_connection_ptr()->removeErrorList(getErrorHandler());
}

void zv_vorlexresfile_vxq::readHeader() {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    getHeaderKeyValues(keys, values);
    for (std::size_t entry = 0; entry < keys.size(); ++entry)
        state_->header.try_emplace(std::move(keys[entry]), std::move(values[entry]));
}

void zv_vorlexresfile_vxq::readNumberOfQueries() {
    const std::int64_t lastQuery =
        state_->connectionInUse->selectInteger(statements::kLastQuery, {}, 0);
    numQueries_ = static_cast<int>(std::clamp<std::int64_t>(lastQuery, 0, kMaxQueries));
    state_->cumulativeQueries.push_back(numQueries_);
}

void zv_vorlexresfile_vxq::validateResfileVersion() {
    zv_sqlpp11_connection& connection = *state_->connectionInUse;
    const SqlRows row = connection.run(statements::kSchemaVersion);
    if (!row) {
        setError(zv_errs::ERR_KTX_VXQ_READING_FILE, fileName_);
        return;
    }
    version_ = row.text(3);
    // Whatever the schema's version, a statement that names a column that the file lacks fails.
    state_->lacksReadColumn = !missingReadColumn(connection).empty();
    if (!versionGreaterOrEqual(3, 2, 0))
        return;
    const std::string schema =
        std::to_string(row.integer(0)) + "." + std::to_string(row.integer(1));
    if (schema != "0.99" && schema != "1.0")
        setError(zv_errs::ERR_RESFILE_FUTURE_VERSION, version_, "3.1.0");
}

void zv_vorlexresfile_vxq::getHeaderKeyValues(std::vector<std::string>& keys,
                                              std::vector<std::string>& values) const {
    zv_sqlpp11_connection& connection = *state_->connectionInUse;
    for (auto row = connection.run(statements::kHeader); row; row.next()) {
        keys.push_back(trimmed(row.textView(0)));
        values.push_back(trimmed(row.textView(1)));
    }
    for (auto row = connection.run(statements::kHeaderMessages); row; row.next()) {
        if (std::ranges::find(kMessageSeverities, row.textView(1)) == std::end(kMessageSeverities))
            continue;
        keys.push_back("Warn" + std::to_string(row.integer(0)));
        values.push_back(row.text(2));
    }
}

zv_sqlpp11_connection& zv_vorlexresfile_vxq::sqlite3_connection() const {
    return *state_->connectionInUse;
}

std::shared_ptr<zv_sqlpp11_connection> zv_vorlexresfile_vxq::sqlite3_connection_ptr() const {
    return state_->connection;
}

int zv_vorlexresfile_vxq::instanceSerial() const {
    return state_->serial;
}

std::string zv_vorlexresfile_vxq::getCacheDirectory(bool actual) const {
    return actual ? state_->actualCacheDirectory : cacheDirectory_;
}

std::string zv_vorlexresfile_vxq::getCacheFileName() const {
    return {};
}

std::shared_ptr<zv_inputquerybase> zv_vorlexresfile_vxq::buildInputQueryImpl(int query) const {
    return std::make_shared<zv_inputquery_vxq>(*this, query);
}

zv_inputquery zv_vorlexresfile_vxq::getInputQuery(int query) const {
    return zv_inputquery(*this, query);
}

} // namespace zentavo
