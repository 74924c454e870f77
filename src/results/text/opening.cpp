// Opening a text results file, in memory or through its index.

#include "kestrix/results/search_params.hpp"
#include "kestrix/system/progress_info.hpp"
#include "platform/numbers.hpp"
#include "results/text/index_builder.hpp"
#include "results/text/indexed_store.hpp"
#include "results/text/memory_store.hpp"
#include "results/text/text_file_state.hpp"
#include "results/text/text_input_query.hpp"
#include "results/text/text_search_params.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Reference databases are numbered right after the searched ones, so a number beyond this is
/// damage and must not size a list.
constexpr int kMaxDatabaseNumber = 10'000;

// Leaves state.source unset on failure. The status is asked before the file is opened, so a
// missing name or a directory is reported as ERR_NOSUCHFILE with its name, while a file that
// exists but cannot be opened gives ERR_FAIL_OPEN_DAT_FILE.
bool openSource(const TextFile& file, const std::string& name, TextFileState& state) {
    const auto status = fileStatus(name);
    if (!status || status->isDirectory) {
        file.setError(zv_errs::ERR_NOSUCHFILE, name);
        return false;
    }
    File descriptor = File::openForReading(name);
    if (!descriptor) {
        file.setError(zv_errs::ERR_FAIL_OPEN_DAT_FILE);
        return false;
    }
    state.source.emplace(std::move(descriptor), name, *file.getErrorHandler());
    return true;
}

// Dereferences state.source and state.index, so both must be set before the call. An index is
// built only if it is wanted, not yet readable and possible to create. A failed build gives null,
// which makes open() fail rather than fall back to memory; where no index can be created, the file
// is loaded into memory instead.
std::unique_ptr<PartStore> openStore(const TextFile& file, bool useIndex, TextFileState& state) {
    zv_cdb& index = *state.index;
    if (useIndex && !index.isOpenForReading() && index.isPossibleToCreate() &&
        !createCDBFile(*state.source, index, file))
        return nullptr;
    // Asked afresh, because the index may have been created just above.
    if (index.isOpenForReading())
        return std::make_unique<IndexedStore>(*state.source, index);
    return MemoryStore::load(*state.source, file);
}

int headerNumber(const TextFile& file, const std::string& key) {
    return file.getSectionValueInt(TextFile::SEC_HEADER, key.c_str());
}

void readStatistics(const TextFile& file, SearchFacts& facts) {
    facts.numHits = file.getSectionValueInt(TextFile::SEC_SUMMARY, "num_hits");
    facts.sequences = headerNumber(file, "sequences");
    facts.sequencesAfterTaxonomy = headerNumber(file, "sequences_after_tax");
    facts.residues = file.getSectionValueDouble(TextFile::SEC_HEADER, "residues");
    facts.execTime = headerNumber(file, "exec_time");
    facts.date = headerNumber(file, "date");
    facts.errorTolerant = file.getSectionValueInt(TextFile::SEC_PARAMETERS, "ERRORTOLERANT") == 1;
}

int countLibraryEntries(const TextFile& file, int databases) {
    // Summed as a double, because the counts of several databases together can exceed an int: two
    // of 2,000,000,000 make 4,000,000,000, which only the cast at the end has to limit. Negative
    // counts add nothing.
    double entries = 0;
    for (int database = 1; database <= databases; ++database)
        entries += std::max(0, headerNumber(file, numbered("library_entries", database)));
    return saturatingCast(entries);
}

/// Empty unless the header gives the type of every database.
std::vector<DATABASE_TYPE> readDatabaseTypes(const TextFile& file, int databases) {
    std::vector<DATABASE_TYPE> types;
    for (int database = 1; database <= databases; ++database) {
        const std::string name = file.getHeaderValue(numbered("db_type", database));
        if (name.empty())
            return {};
        // An unknown name is kept as AA and reported below, so that the list still has one entry
        // for each database.
        types.push_back(name == "NA" ? NA : name == "SL" ? SL : AA);
        if (types.back() == AA && name != "AA")
            file.setError(zv_errs::ERR_RESFILE_INVALID_DB_TYPE, name);
    }
    return types;
}

// Takes the number of databases from params(), so the search parameters must be loaded first.
// Without a type for every database, the reference databases are not read either.
void readDatabases(const TextFile& file, SearchFacts& facts) {
    const int databases = file.params().getNumberOfDatabases();
    facts.libraryEntries = countLibraryEntries(file, databases);
    facts.databaseTypes = readDatabaseTypes(file, databases);
    if (facts.databaseTypes.empty())
        return;
    for (int database = 1; database <= databases; ++database) {
        const std::string key = "library_reference_id";
        // The key of the first database bears no number; that of the second is
        // "library_reference_id2".
        const int reference = headerNumber(file, database == 1 ? key : numbered(key, database));
        const bool usable = reference > 0 && reference <= kMaxDatabaseNumber;
        // The -1 keeps the place of a database without a usable reference, so that entry `database
        // - 1` still belongs to it.
        facts.referenceDatabases.push_back(usable ? reference : -1);
        // Database n has its type at index n - 1. With 2 searched databases and reference 4, the
        // list grows to 4 entries, and indexes 2 and 3 become SLREF. A reference that already lies
        // within the list changes no type.
        if (usable && reference > std::ssize(facts.databaseTypes))
            facts.databaseTypes.resize(reference, SLREF);
    }
}

} // namespace

zv_vorlexresfile_dat::zv_vorlexresfile_dat(const char* fileName, int keepAliveInterval,
                                           const char* keepAliveText, unsigned int flags,
                                           const char* cacheDirectory,
                                           const char* XMLschemaFilePath,
                                           zv_progress_info* progress)
    : zv_vorlexresfilebase(fileName, keepAliveInterval, keepAliveText, flags, cacheDirectory,
                           XMLschemaFilePath, progress),
      state_(std::make_unique<TextFileState>()) {
    prepareKeepAlive(keepAliveText, true);
    prepareSummaryProgress();
    const bool opened = open();
    // Reading the header dereferences the store, which is set only if open() succeeded.
    if (opened)
        readHeader();
    if (progress != nullptr && opened)
        progress->updateComplete();
    else if (progress != nullptr)
        progress->updateFail();
}

// Defined here, where TextFileState is complete, as the unique_ptr needs it to be for deleting the
// state.
zv_vorlexresfile_dat::~zv_vorlexresfile_dat() = default;

bool zv_vorlexresfile_dat::open() {
    const bool useIndex = flags_ & RESFILE_USE_CACHE;
    if (useIndex && cacheDirectory_.empty()) {
        setError(zv_errs::ERR_INVALID_CACHE_DIR);
        return false;
    }
    // Made even when no cache is wanted, because openStore() asks it whether it is open.
    state_->index = std::make_unique<zv_cdb>(flags_, cacheDirectory_, fileName_, this);
    state_->index->createDirectoryAndOpenIndexFile();
    if (openSource(*this, fileName_, *state_))
        state_->store = openStore(*this, useIndex, *state_);
    return state_->store != nullptr;
}

void zv_vorlexresfile_dat::readHeader() {
    numQueries_ = state_->store->numQueries();
    state_->cumulativeQueries = {numQueries_};
    // The number of queries is -1 if the header states none, which cannot size a list.
    state_->precursors.resize(std::max(numQueries_, 0));
    readStatistics(*this, state_->facts);
    // Set before the check below, whose error quotes it.
    version_ = getHeaderValue("version");
    validateResfileVersion();
    loadSearchParameters();
    readDatabases(*this, state_->facts);
}

void zv_vorlexresfile_dat::validateResfileVersion() {
    if (versionGreaterOrEqual(3, 2, 0))
        setError(zv_errs::ERR_RESFILE_FUTURE_VERSION, version_, "3.1.0");
}

std::string zv_vorlexresfile_dat::getCacheDirectory(bool actual) const {
    // The directory as configured; otherwise the index gives its own, and there is no index if
    // open() stopped for want of a directory.
    if (!actual)
        return cacheDirectory_;
    return state_->index ? state_->index->getCacheDirectory() : std::string();
}

std::string zv_vorlexresfile_dat::getCacheFileName() const {
    return state_->index ? state_->index->getIndexFileName() : std::string();
}

std::shared_ptr<zv_inputquerybase> zv_vorlexresfile_dat::buildInputQueryImpl(int query) const {
    return std::make_shared<zv_inputquery_dat>(*this, query);
}

std::shared_ptr<zv_searchparamsbase> zv_vorlexresfile_dat::buildSearchParamsImpl() const {
    return std::make_shared<zv_searchparams_dat>(*this);
}

} // namespace zentavo
