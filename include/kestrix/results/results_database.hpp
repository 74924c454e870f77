#pragma once

#include "kestrix/results/results_file.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
class zv_sqlpp11_connection;
struct DatabaseFileState;
struct DatabaseFileAccess;
} // namespace kestrix_internal

namespace zentavo {

/// A results database (.vxq): the same search as a text results file, stored in SQLite tables.
///
/// The common interface is documented in `zv_vorlexresfilebase`; this class answers it in the same
/// way from the tables. The file is opened for reading only and nothing is ever written to it or
/// beside it. While the object lives, SQLite holds a read lock on the file, so another program
/// cannot change it.
///
/// Failures to read the database are warnings (`ERR_KTX_VXQ_READING_FILE`), so isValid() stays
/// true: the first one stops all further reading, and every value then reads as 0, -1, false or
/// the empty text. A file that is missing or not a results database gives such a warning at once.
///
/// Several threads may read one object at once. Each thread keeps the queries it has read last in
/// a cache of its own, which is freed with the object.
///
/// Where the two formats differ: keys and symbols are matched exactly, letter case too; the
/// searched databases are no stored parameter, and follow the other parameters in
/// getSearchParametersKeyValues(); a scan, raw-scan or retention-time list stored without indexes
/// has the one index -1 and a value for each item, so that the index -1 gives the first; an
/// unstated limit of internal fragments is 0; a database that is not a spectral library has 0
/// library entries; and an unknown count (a NULL in the table) is -1 and counts so in sums.
///
/// A summary of a results database reads its matches from the tables ten queries at a time, and
/// keeps its cache in an SQLite database (".sdb") beside the summary caches of text results files.
class zv_vorlexresfile_vxq final : public zv_vorlexresfilebase {
public:
    /// Opens a file known to be in this format; see createResfile() for the arguments.
    explicit zv_vorlexresfile_vxq(const char* fileName, int keepAliveInterval = 0,
                                  const char* keepAliveText = "<!-- %d seconds -->\n",
                                  unsigned int flags = RESFILE_NOFLAG,
                                  const char* cacheDirectory = "../data/cache/%Y/%m",
                                  const char* XMLschemaFilePath = nullptr,
                                  zv_progress_info* progress = nullptr);
    ~zv_vorlexresfile_vxq() override;

    /// @name The database itself
    /// For the library's summaries and caches, which read further tables.
    /// @{

    /// The connection of this file; it lives as long as the file, or as the pointer below.
    kestrix_internal::zv_sqlpp11_connection& sqlite3_connection() const;
    /// The same connection, kept open for as long as the caller holds the pointer.
    std::shared_ptr<kestrix_internal::zv_sqlpp11_connection> sqlite3_connection_ptr() const;
    /// The connection of the appended file that holds a query; `srcQuery` receives the query's
    /// number there. For a query out of range, records `ERR_QUERYOUTOFRANGE` and gives this
    /// file's connection.
    kestrix_internal::zv_sqlpp11_connection&
    getSrcQueryAndSqlHandleForMultiFile(int query, int& srcQuery) const;

    /// A number that no other results database of this process has, from 0.
    int instanceSerial() const;

    /// @}
    /// @name The common interface
    /// @{

    std::string getCacheDirectory(bool actual = true) const override;
    std::string getCacheFileName() const override;
    int appendResfile(const char* fileName, int flags = RESFILE_USE_PARENT_PARAMS,
                      const char* cacheDirectory = nullptr) override;
    const zv_vorlexresfile_vxq* getResfile(int file) const override;
    int getNumberOfResfiles() const override;
    std::string getFileName(int file = 1) const override;
    /// The number in a name such as "F001234.vxq"; 0 for a name of another form.
    int getJobNumber(int file = 1) const override;
    bool getSrcQueryAndFileIdForMultiFile(int query, int& srcQuery, int& fileId) const override;
    int getMultiFileQueryNumber(int srcQuery, int fileId) const override;
    int getNumQueries(int file = 0) const override;
    int getExecTime() const override;
    int getDate() const override;
    std::string getVorlexVer() const override;
    std::string getUniqueTaskID() const override;
    bool isPMF() const override;
    bool isMSMS() const override;
    bool isSQ() const override;
    bool isErrorTolerant() const override;
    double getFirstPassThreshold() const override;
    bool anyPMF() const override;
    bool anyMSMS() const override;
    bool anySQ() const override;
    bool anyTag() const override;
    bool anyFastaMatches(bool decoy = false) const override;
    bool anySpectralLibraryMatches(bool decoy = false) const override;
    bool anyErrorTolerantMatches(bool decoy = false) const override;
    bool anyCrosslinkedMatches(bool decoy = false) const override;
    /// The stored value as it is, blanks included; keys are matched exactly, letter case too.
    std::string getHeaderValue(const std::string& key) const override;
    /// The same among the stored parameters, which do not hold the databases searched: "DB" gives
    /// the empty text here, and its value in getSearchParametersKeyValues() and params().
    std::string getSearchParameter(const std::string& key) const override;
    /// The symbol is matched exactly, letter case too.
    double getMassValue(const std::string& key) const override;
    /// Keys and values without blanks at their ends. The header ends with the search's messages
    /// as "Warn0", "Warn1"..., the number being the message's own.
    void getHeaderKeyValues(std::vector<std::string>& keys,
                            std::vector<std::string>& values) const override;
    /// The stored parameters, then "DB", "DB2"... with the name of each searched database.
    void getSearchParametersKeyValues(std::vector<std::string>& keys,
                                      std::vector<std::string>& values) const override;
    void getMassesKeyValues(std::vector<std::string>& keys,
                            std::vector<double>& values) const override;
    /// -1 for a database beyond the number searched, 0 for one that is not stored.
    int getNumSeqs(int database = 0) const override;
    int getNumSeqsAfterTax(int database = 0) const override;
    int getNumEtSeqsSearched(int database = 0) const override;
    int getNumLibraryEntries(int database = 0) const override;
    double getNumResidues(int database = 0) const override;
    std::string getFastaVer(int database = 1) const override;
    std::string getFastaPath(int database = 1) const override;
    zv_vorlexoptions::DECOY_ALGORITHM getDecoyTypeForDB(int database = 1) const override;
    bool isDatabaseTypeAvailable() const override;
    /// `AA`, with `ERR_RESFILE_INVALID_DB_TYPE`, for a database that is not stored or of a type
    /// not known.
    DATABASE_TYPE getDatabaseType(int database) const override;
    int getReferenceDatabaseNumberOfSL(int database) const override;
    std::vector<int> getSLDatabaseNumbersOfReference(int database) const override;
    double getSLFragmentTolerance(int database = 1) const override;
    std::string getSLFragmentToleranceUnit(int database = 1) const override;
    std::string getSLExecCommand(int database = 1) const override;
    int getLibraryMods(std::vector<std::string>& names, std::vector<double>& deltas) const override;
    zv_inputquery getInputQuery(int query) const override;
    double getObservedMass(int query) const override;
    int getObservedCharge(int query, bool decoy = false) const override;
    double getObservedMrValue(int query, bool decoy = false) const override;
    double getObservedIntensity(int query) const override;
    /// 0 for a kind of match that does not exist.
    std::int64_t getQmatch(int query, zv_psm_types::PSM_TYPE psmType) const override;
    double getQplughole(int query, zv_psm_types::PSM_TYPE psmType) const override;
    bool hasRT() const override;
    std::string getRepeatSearchString(int query, bool withPeakLists = false) const override;
    /// Always true.
    bool hasEnzyme() const override;
    bool hasQuantitation() const override;
    /// `fileName` is not used: the database always holds the enzyme.
    bool getEnzyme(zv_enzymefile* enzymes, const char* fileName = nullptr) const override;
    /// Adds the stored taxonomy choices to `taxonomy`, which is not cleared first.
    bool getTaxonomy(zv_taxonomyfile* taxonomy) const override;
    bool getQuantitation(zv_quant_configfile* configuration) const override;
    bool getUnimod(zv_umod_configfile* configuration, bool useSchema = false) const override;
    bool getUnimodXL(zv_umod_configfile* configuration, bool useSchema = false) const override;

    /// @}

private:
    friend struct kestrix_internal::DatabaseFileAccess;

    void validateResfileVersion() override;
    bool getCrosslinking(zv_crosslinking_configfile* configuration) const override;
    void propagateKeepAlive(int interval, const char* text, bool propagate,
                            bool resetTimes) override;
    int getNumHitsInProteinSummary(zv_psm_types::PSM_TYPE psmType) const override;
    std::string getPepSumCacheFilename(const zv_vorlexresults_params& params) const override;
    std::string getPepSumCacheFilename(unsigned int flags, double minProbability,
                                       int maxHitsToReport, const char* unigeneIndexFile,
                                       double ignoreIonsScoreBelow, int minPepLenInPepSummary,
                                       const char* singleHit, unsigned int flags2) const override;
    bool willCreatePepSumCache(const zv_vorlexresults_params& params,
                               const zv_vorlexoptions& options, std::string& cacheFileName,
                               unsigned int& status) const override;
    bool willCreatePepSumCache(const zv_vorlexresults_params& params) const override;
    bool willCreatePepSumCache(unsigned int flags, double minProbability, int maxHitsToReport,
                               const char* unigeneIndexFile, double ignoreIonsScoreBelow,
                               int minPepLenInPepSummary, const char* singleHit,
                               unsigned int flags2) const override;
    void buildPeptideSummaryImpl(
        zv_peptidesummary& summary, const zv_vorlexresults_params& params,
        std::shared_ptr<kestrix_internal::zv_vorlexresultsbase>& resultsEngine,
        std::shared_ptr<kestrix_internal::zv_peptidesummarybase>& summaryEngine) const override;
    void buildProteinSummaryImpl(
        zv_proteinsummary& summary, const zv_vorlexresults_params& params,
        std::shared_ptr<kestrix_internal::zv_vorlexresultsbase>& resultsEngine,
        std::shared_ptr<kestrix_internal::zv_proteinsummarybase>& summaryEngine) const override;
    std::shared_ptr<kestrix_internal::zv_inputquerybase>
    buildInputQueryImpl(int query) const override;
    std::shared_ptr<kestrix_internal::zv_searchparamsbase> buildSearchParamsImpl() const override;

    /// Records `ERR_QUERYOUTOFRANGE` naming `function` unless there is such a query.
    bool checkQuery(int query, const char* function) const;
    void readHeader();
    void readNumberOfQueries();
    std::unique_ptr<zv_vorlexresfile_vxq> openFurtherFile(const char* fileName, int flags,
                                                          const char* cacheDirectory) const;

    std::unique_ptr<kestrix_internal::DatabaseFileState> state_;
};

} // namespace zentavo
