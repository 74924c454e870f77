#pragma once

#include "kestrix/results/results_file.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
enum class QueryKind;
struct TextFileState;
struct TextResultsAccess;
} // namespace kestrix_internal

namespace zentavo {

/// A text results file (.dat).
///
/// The file is a series of named *sections*, most of them lists of "key=value" lines, with one
/// section for each query. Beyond the common interface, which is documented in
/// `zv_vorlexresfilebase`, this class reads any value by its key. Keys ignore letter case, except
/// the accessions of the protein sections. An empty value reads the same as a missing key.
///
/// The file is mapped into memory read-only, or with `RESFILE_USE_CACHE` read on demand through
/// an index; the values are the same. It stays open as long as the object lives. Mapped pages
/// that have been read count towards the process's memory until they are given back, which
/// happens after every few tens of megabytes read; the object itself keeps only tables of
/// positions. The file must not change while the object lives: if it is cut short or rewritten,
/// `ERR_READINGFILE` is recorded and values read as missing from then on. Each of the get*Value
/// members looks at the file first; other reads look at most once a few milliseconds, so a file
/// cut short in that moment can still end the process with SIGBUS, as any mapped file can.
///
/// Only reading into memory reports missing sections and repeated keys, and lowers getNumQueries()
/// when the last queries are missing. A file that is cut short, or whose queries are repeated or
/// out of order, gets no index and is always read into memory.
class zv_vorlexresfile_dat final : public zv_vorlexresfilebase {
public:
    /// A "summary" section holds the precursor of each query, a "peptides" section its matches.
    enum section : int {
        SEC_PARAMETERS = 0,
        SEC_HEADER = 1,
        SEC_MASSES = 2,
        SEC_SUMMARY = 3,
        SEC_MIXTURE = 4,
        SEC_PEPTIDES = 5,
        SEC_PROTEINS = 6,
        SEC_QUERY1 = 7,
        SEC_QUANTITATION = 8,
        SEC_UNIMOD = 9,
        SEC_ENZYME = 10,
        SEC_TAXONOMY = 11,
        SEC_DECOYSUMMARY = 12,
        SEC_DECOYMIXTURE = 13,
        SEC_DECOYPEPTIDES = 14,
        SEC_DECOYPROTEINS = 15,
        SEC_ERRTOLSUMMARY = 16,
        SEC_ERRTOLPEPTIDES = 17,
        SEC_SPECTRAL_LIBRARY = 18,
        SEC_LIBRARYPEPTIDES = 19,
        SEC_LIBRARYSUMMARY = 20,
        SEC_CROSSLINK_SUMMARY = 21,
        SEC_CROSSLINK_PEPTIDES = 22,
        SEC_CROSSLINKING = 23,
        SEC_UNIMOD_XL = 24,
        SEC_ERRTOLDECOYSUMMARY = 25,
        SEC_ERRTOLDECOYPEPTIDES = 26,
        SEC_INDEX = 27,
        SEC_NUMSECTIONS = 28,
    };

    /// Opens a file known to be in this format; see createResfile(). Check isValid() afterwards.
    explicit zv_vorlexresfile_dat(const char* fileName, int keepAliveInterval = 0,
                                  const char* keepAliveText = "<!-- %d seconds -->\n",
                                  unsigned int flags = RESFILE_NOFLAG,
                                  const char* cacheDirectory = "../data/cache/%Y/%m",
                                  const char* XMLschemaFilePath = nullptr,
                                  zv_progress_info* progress = nullptr);
    ~zv_vorlexresfile_dat() override;

    /// @name Sections and their values
    /// A key that names a query ("qmass12", "q12_p1") uses the numbering across appended files.
    /// @{

    /// The name that the section has in the file, or "(unknown section)".
    static std::string getSectionName(section part);
    static section getPeptideSection(zv_psm_types::PSM_TYPE psmType);
    static section getSummarySection(zv_psm_types::PSM_TYPE psmType);

    bool doesSectionExist(section part) const;
    std::string getSectionValueStr(section part, const char* key) const;
    /// -1 when the key is missing.
    int getSectionValueInt(section part, const char* key) const;
    /// 0 when the key is missing.
    double getSectionValueDouble(section part, const char* key) const;
    /// Copies as much of the value as fits, with a terminator, and returns its full length.
    int getSectionValue(section part, const char* key, char* buffer, int size) const;

    std::string getQuerySectionValueStr(int query, const char* key) const;
    /// 0 when the key is missing, unlike getSectionValueInt().
    int getQuerySectionValueInt(int query, const char* key) const;
    double getQuerySectionValueDouble(int query, const char* key) const;
    int getQuerySectionValue(int query, const char* key, char* buffer, int size) const;

    /// The number of protein hits in a summary section; -1 once a file has been appended.
    int getNumHits(section part = SEC_SUMMARY) const;
    /// Whether some query has a match in a peptides section.
    bool anyPeptideSummaryMatches(section part = SEC_PEPTIDES) const;

    /// @}
    /// @name The common interface
    /// @{

    std::string getCacheDirectory(bool actual = true) const override;
    std::string getCacheFileName() const override;
    int appendResfile(const char* fileName, int flags = RESFILE_USE_PARENT_PARAMS,
                      const char* cacheDirectory = nullptr) override;
    const zv_vorlexresfilebase* getResfile(int file) const override;
    int getNumberOfResfiles() const override;
    std::string getFileName(int file = 1) const override;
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
    std::string getHeaderValue(const std::string& key) const override;
    std::string getSearchParameter(const std::string& key) const override;
    double getMassValue(const std::string& key) const override;
    void getHeaderKeyValues(std::vector<std::string>& keys,
                            std::vector<std::string>& values) const override;
    void getSearchParametersKeyValues(std::vector<std::string>& keys,
                                      std::vector<std::string>& values) const override;
    void getMassesKeyValues(std::vector<std::string>& keys,
                            std::vector<double>& values) const override;
    int getNumSeqs(int database = 0) const override;
    int getNumSeqsAfterTax(int database = 0) const override;
    int getNumEtSeqsSearched(int database = 0) const override;
    int getNumLibraryEntries(int database = 0) const override;
    double getNumResidues(int database = 0) const override;
    std::string getFastaVer(int database = 1) const override;
    std::string getFastaPath(int database = 1) const override;
    zv_vorlexoptions::DECOY_ALGORITHM getDecoyTypeForDB(int database = 1) const override;
    bool isDatabaseTypeAvailable() const override;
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
    std::int64_t getQmatch(int query, zv_psm_types::PSM_TYPE psmType) const override;
    double getQplughole(int query, zv_psm_types::PSM_TYPE psmType) const override;
    bool hasRT() const override;
    std::string getRepeatSearchString(int query, bool withPeakLists = false) const override;
    bool hasEnzyme() const override;
    bool hasQuantitation() const override;
    bool getEnzyme(zv_enzymefile* enzymes, const char* fileName = nullptr) const override;
    bool getTaxonomy(zv_taxonomyfile* taxonomy) const override;
    bool getQuantitation(zv_quant_configfile* configuration) const override;
    bool getUnimod(zv_umod_configfile* configuration, bool useSchema = false) const override;
    bool getUnimodXL(zv_umod_configfile* configuration, bool useSchema = false) const override;

    /// @}

private:
    friend struct kestrix_internal::TextResultsAccess;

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

    /// False, with the reason recorded, if the file cannot be read at all.
    bool open();
    void readHeader();
    std::unique_ptr<zv_vorlexresfile_dat> openFurtherFile(const char* fileName, int flags,
                                                          const char* cacheDirectory) const;
    /// Records `ERR_QUERYOUTOFRANGE` unless there is such a query.
    bool checkQuery(int query, const char* function) const;
    template <typename Test>
    bool anyFile(Test test) const;
    bool anyQueryOfKind(kestrix_internal::QueryKind kind) const;

    std::unique_ptr<kestrix_internal::TextFileState> state_;
};

} // namespace zentavo
