// The header, parameters, masses, databases and spectral libraries of a results database.

#include "kestrix/results/search_params.hpp"
#include "platform/string_utilities.hpp"
#include "results/database/database_state.hpp"
#include "results/database/statements.hpp"

#include <limits>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// The helper strips in place, so the text is copied first; the copy also does not depend on the
// row that the view came from.
std::string trimmed(std::string_view text) {
    std::string copy(text);
    stripTrailingAndLeadingSpaces(copy);
    return copy;
}

// Fills the map on first use and gives the same map afterwards. `call_once` makes threads that
// arrive together wait until it is filled, so none sees it half read. A table without rows leaves
// it empty, and it is not read again.
const std::map<int, DbData>& databases(const zv_vorlexresfile_vxq& file) {
    DatabaseFileState& state = DatabaseFileAccess::state(file);
    std::call_once(state.dbDataRead, [&] {
        for (auto row = state.connection->run(statements::kDatabases); row; row.next()) {
            // The numbers below are positions in the select list of `kDatabases`, so a change to
            // that statement has to be matched here. Two rows with the same number would share one
            // record, the later overwriting the earlier.
            DbData& record = state.dbData[toInt32(row.integer(0))];
            record.fastaFile = row.text(2);
            record.release = row.text(3);
            record.dbType = row.text(4);
            record.sequences = toInt32(row.integer(5));
            // NULL becomes -1, an unknown count, which keeps it apart from a true 0. The same
            // holds for the residues and `etSequences`.
            record.sequencesAfterTax = row.isNull(6) ? -1 : toInt32(row.integer(6));
            record.residues = row.isNull(7) ? -1 : row.integer(7);
            record.decoyType = toInt32(row.integer(8));
            record.etSequences = row.isNull(9) ? -1 : toInt32(row.integer(9));
        }
    });
    return state.dbData;
}

// For getters that need one real database. Unlike `databaseCount`, it gives 0 no special meaning:
// a number without a record is entered as an error and gives null, which callers must test for.
const DbData* databaseRecord(const zv_vorlexresfile_vxq& file, int database) {
    const auto& records = databases(file);
    const auto found = records.find(database);
    if (found == records.end()) {
        file.setError(zv_errs::ERR_RESFILE_INVALID_DB_TYPE, std::to_string(database));
        return nullptr;
    }
    return &found->second;
}

/// The count of one database, or for 0 the sum over all, in which a -1 for an unknown count is
/// added like any other.
template <typename Count>
std::int64_t databaseCount(const zv_vorlexresfile_vxq& file, int database, Count DbData::*count) {
    // A number above the count of databases gives -1 without reading the table. Other numbers
    // without a record, negative ones included, give 0 further down, and neither case records an
    // error.
    if (database > file.params().getNumberOfDatabases())
        return -1;
    const auto& records = databases(file);
    if (database == 0) {
        // Summed in 64 bits, since several counts together can exceed an `int`. Counts of 500 and
        // -1 add up to 499.
        std::int64_t sum = 0;
        for (const auto& [number, record] : records)
            sum += record.*count;
        return sum;
    }
    const auto found = records.find(database);
    // The braces refuse a narrowing conversion, so a member that does not fit 64 bits without loss
    // would not compile.
    return found == records.end() ? 0 : std::int64_t{found->second.*count};
}

// Looks in the header rows already held in the file's state and runs no statement, unlike
// `getHeaderValue`. An absent key and an empty value look the same to the caller.
std::string headerValue(const zv_vorlexresfile_vxq& file, const char* key) {
    const auto& header = DatabaseFileAccess::state(file).header;
    const auto found = header.find(key);
    return found == header.end() ? std::string() : found->second;
}

/// A header value as a number; 0 when the file has no such row. A row without a value reads as
/// the text reader reads an empty value.
int headerNumber(const zv_vorlexresfile_vxq& file, const char* key) {
    const auto& header = DatabaseFileAccess::state(file).header;
    const auto found = header.find(key);
    return found == header.end() ? 0 : strToInt(found->second);
}

/// The first row of a lookup by one value; no row if there is none.
SqlRows lookUp(const zv_vorlexresfile_vxq& file, std::string_view sql, SqlValue value) {
    // The value is passed beside the statement, not written into its text. The result may hold no
    // row, so callers test it before they read a column.
    return file.sqlite3_connection().run(sql, {value});
}

} // namespace

int zv_vorlexresfile_vxq::getNumSeqs(int database) const {
    return toInt32(databaseCount(*this, database, &DbData::sequences));
}

int zv_vorlexresfile_vxq::getNumSeqsAfterTax(int database) const {
    return toInt32(databaseCount(*this, database, &DbData::sequencesAfterTax));
}

int zv_vorlexresfile_vxq::getNumEtSeqsSearched(int database) const {
    return toInt32(databaseCount(*this, database, &DbData::etSequences));
}

double zv_vorlexresfile_vxq::getNumResidues(int database) const {
    // Residues are kept in 64 bits and widened here; a `double` holds whole numbers exactly up to
    // 2^53.
    return static_cast<double>(databaseCount(*this, database, &DbData::residues));
}

bool zv_vorlexresfile_vxq::isDatabaseTypeAvailable() const {
    return true;
}

DATABASE_TYPE zv_vorlexresfile_vxq::getDatabaseType(int database) const {
    constexpr std::pair<std::string_view, DATABASE_TYPE> kTypes[] = {
        {"AA", AA}, {"NA", NA}, {"SL", SL}, {"SLREF", SLREF}};
    const DbData* record = databaseRecord(*this, database);
    // The error is already recorded by `databaseRecord`. Since AA is also a true type, only the
    // file's errors tell a failed lookup from a protein database.
    if (record == nullptr)
        return AA;
    // The comparison is exact, so a name in another case is not recognised.
    for (const auto& [name, type] : kTypes) {
        if (record->dbType == name)
            return type;
    }
    // The same error code as for a missing database, but with the unknown type name in place of
    // the number.
    setError(zv_errs::ERR_RESFILE_INVALID_DB_TYPE, record->dbType);
    return AA;
}

zv_vorlexoptions::DECOY_ALGORITHM zv_vorlexresfile_vxq::getDecoyTypeForDB(int database) const {
    const DbData* record = databaseRecord(*this, database);
    // A missing database, whose error is recorded by then, and a negative stored value both count
    // as no decoys. Other values are taken as the number of the enumerator.
    if (record == nullptr || record->decoyType < 0)
        return zv_vorlexoptions::DECOY_ALGORITHM_NONE;
    return static_cast<zv_vorlexoptions::DECOY_ALGORITHM>(record->decoyType);
}

std::string zv_vorlexresfile_vxq::getFastaPath(int database) const {
    const DbData* record = databaseRecord(*this, database);
    return record ? record->fastaFile : std::string();
}

std::string zv_vorlexresfile_vxq::getFastaVer(int database) const {
    const DbData* record = databaseRecord(*this, database);
    return record ? record->release : std::string();
}

int zv_vorlexresfile_vxq::getNumLibraryEntries(int database) const {
    // 0 asks for the entries of all libraries, through a statement of its own. For another number
    // without a row the answer is 0, with no error recorded.
    if (database == 0)
        return toInt32(sqlite3_connection().selectInteger(statements::kAllLibraryEntries, {}, 0));
    const SqlRows row = lookUp(*this, statements::kLibraryEntries, database);
    return row ? toInt32(row.integer(0)) : 0;
}

int zv_vorlexresfile_vxq::getReferenceDatabaseNumberOfSL(int database) const {
    const SqlRows row = lookUp(*this, statements::kReferenceOfLibrary, database);
    // -1 rather than 0 marks a library without a row, so the result has to be tested before it is
    // used as a database number.
    return row ? toInt32(row.integer(0)) : -1;
}

std::vector<int> zv_vorlexresfile_vxq::getSLDatabaseNumbersOfReference(int database) const {
    std::vector<int> libraries;
    // One reference can serve several libraries, so all rows are read; none gives an empty vector.
    for (auto row = lookUp(*this, statements::kLibrariesOfReference, database); row; row.next())
        libraries.push_back(toInt32(row.integer(0)));
    return libraries;
}

double zv_vorlexresfile_vxq::getSLFragmentTolerance(int database) const {
    const SqlRows row = lookUp(*this, statements::kLibraryTolerance, database);
    // Without a row the tolerance is 0 and `getSLFragmentToleranceUnit` gives an empty text.
    return row ? row.real(0) : 0.0;
}

std::string zv_vorlexresfile_vxq::getSLFragmentToleranceUnit(int database) const {
    const SqlRows row = lookUp(*this, statements::kLibraryToleranceUnit, database);
    return row ? row.text(0) : std::string();
}

std::string zv_vorlexresfile_vxq::getSLExecCommand(int database) const {
    const SqlRows row = lookUp(*this, statements::kLibraryCommand, database);
    return row ? row.text(0) : std::string();
}

int zv_vorlexresfile_vxq::getLibraryMods(std::vector<std::string>& names,
                                         std::vector<double>& deltas) const {
    int count = 0;
    // Appends to both vectors without clearing them, and counts only the rows of this call: with
    // two entries there before and three rows read, the vectors hold five and the result is 3.
    for (auto row = sqlite3_connection().run(statements::kLibraryMods); row; row.next(), ++count) {
        names.push_back(row.text(1));
        deltas.push_back(row.real(2));
    }
    return count;
}

int zv_vorlexresfile_vxq::getExecTime() const {
    return headerNumber(*this, "exec_time");
}

int zv_vorlexresfile_vxq::getDate() const {
    return headerNumber(*this, "date");
}

std::string zv_vorlexresfile_vxq::getUniqueTaskID() const {
    return headerValue(*this, "taskid");
}

double zv_vorlexresfile_vxq::getFirstPassThreshold() const {
    // A missing row reaches the conversion as an empty text, just as an empty value does.
    return strToDouble(headerValue(*this, "first_pass_threshold"));
}

std::string zv_vorlexresfile_vxq::getVorlexVer() const {
    return version_;
}

std::string zv_vorlexresfile_vxq::getHeaderValue(const std::string& key) const {
    // Runs a statement on each call instead of using the rows held in memory. Column 0 is the key,
    // so the value is column 1.
    const SqlRows row = lookUp(*this, statements::kHeaderValue, key);
    return row ? row.text(1) : std::string();
}

std::string zv_vorlexresfile_vxq::getSearchParameter(const std::string& key) const {
    const SqlRows row = lookUp(*this, statements::kParameter, key);
    return row ? row.text(1) : std::string();
}

double zv_vorlexresfile_vxq::getMassValue(const std::string& key) const {
    const SqlRows row = lookUp(*this, statements::kMass, key);
    // An unknown name gives 0.0 and no error, so the caller cannot tell it from a stored mass of
    // 0.
    return row ? row.real(1) : 0.0;
}

void zv_vorlexresfile_vxq::getSearchParametersKeyValues(std::vector<std::string>& keys,
                                                        std::vector<std::string>& values) const {
    zv_sqlpp11_connection& connection = sqlite3_connection();
    // Both loops append a key and a value together, so the vectors stay in step if they were of
    // equal length before. The parameters come first and the databases after them.
    for (auto row = connection.run(statements::kParameters); row; row.next()) {
        keys.push_back(trimmed(row.textView(0)));
        values.push_back(trimmed(row.textView(1)));
    }
    for (auto row = connection.run(statements::kSearchedDatabases); row; row.next()) {
        const std::int64_t database = row.integer(0);
        // The first database has no number in its key: database 1 gives "DB" and database 2 gives
        // "DB2".
        keys.push_back(database <= 1 ? std::string("DB") : "DB" + std::to_string(database));
        values.push_back(trimmed(row.textView(1)));
    }
}

void zv_vorlexresfile_vxq::getMassesKeyValues(std::vector<std::string>& keys,
                                              std::vector<double>& values) const {
    // Appends as well, so a caller that wants only these masses has to pass empty vectors.
    for (auto row = sqlite3_connection().run(statements::kMasses); row; row.next()) {
        keys.push_back(trimmed(row.textView(0)));
        values.push_back(row.real(1));
    }
}

} // namespace zentavo
