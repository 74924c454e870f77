#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/results/psm_types.hpp"
#include "kestrix/server_config/database_type.hpp"
#include "kestrix/server_config/options.hpp"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
struct EmbeddedCache;
class KeepAlive;
struct ResultsFileAccess;
class zv_inputquerybase;
class zv_peptidesummarybase;
class zv_proteinsummarybase;
struct zv_searchparamsbase;
class zv_vorlexresultsbase;
} // namespace kestrix_internal

namespace zentavo {

class zv_crosslinking_configfile;
class zv_crosslinking_method;
class zv_enzymefile;
class zv_inputquery;
class zv_masses;
class zv_modification;
class zv_peptidesummary;
class zv_progress_info;
class zv_proteinsummary;
class zv_quant_configfile;
class zv_quant_method;
class zv_searchparams;
class zv_taxonomyfile;
class zv_umod_configfile;
class zv_vorlexresults_params;

/// The result of one search, whatever the format of its file.
///
/// A search compares each of its *queries* (the spectra that a mass spectrometer measured) with
/// the peptides of one or more *databases* and keeps the best *matches*. This class gives the raw
/// record: parameters, queries and the configuration that was in force. To turn the matches into
/// a list of proteins, build a `zv_peptidesummary` on it.
///
///     auto file = zv_vorlexresfilebase::createResfile("F001234.dat");
///     if (!file->isValid())
///         return fail(file->getLastErrorString());
///     for (int query = 1; query <= file->getNumQueries(); ++query)
///         show(file->getInputQuery(query).getStringTitle(true), file->getObservedMass(query));
///
/// Queries, databases and appended files are numbered from 1. Masses are in daltons (Da). Failures
/// are recorded in the error list, and so are those of the summaries built on the file. Nothing
/// throws, whatever the file holds, but for a peak's charge that is not a number
/// (`zv_inputquery::getPeakCharge`) and, in a results database, a list of file indexes of scans,
/// raw scans or retention times that is not numbers: the input query's getters of these lists, and
/// getRepeatSearchString(), which holds them, then throw. Summaries, input queries and search
/// parameters must not outlive their results file.
///
/// Const members may be called from several threads at once.
class zv_vorlexresfilebase : public zv_errors {
public:
    /// How to open a file; the values may be combined with `|`.
    enum FLAGS : unsigned int {
        RESFILE_NOFLAG = 0,
        /// Read values on demand through an index in the cache directory, building it if need be,
        /// and do not hold the file in memory.
        RESFILE_USE_CACHE = 0x1,
        /// Do not look for repeated protein accessions while the index is built.
        RESFILE_CACHE_IGNORE_ACC_DUPES = 0x2,
        /// For appendResfile(): open the further file as this one was opened.
        RESFILE_USE_PARENT_PARAMS = 0x4,
        /// Trust an index even if the file's size or modification time has changed.
        RESFILE_CACHE_IGNORE_DATE_CHANGE = 0x8
    };

    enum RESFILE_TYPE : int {
        RESFILE_DAT28 = 0, ///< A text results file (.dat).
        RESFILE_VXQ = 1,   ///< A results database (.vxq).
        RESFILE_UNKNOWN = 2
    };

    /// The long operations that report progress, with the prefix of each in a keep-alive text.
    enum KA_TASK : int {
        KA_CREATEINDEX_CI = 0,    ///< "ci="
        KA_READFILE_RF = 1,       ///< "rf="
        KA_ASSIGNPROTEINS_AP = 2, ///< "ap="
        KA_GROUPPROTEINS_GP = 3,  ///< "gp="
        KA_UNASSIGNEDLIST_UL = 4, ///< "ul="
        KA_QUANTITATION = 5,      ///< "qu="
        KA_CREATECACHE_CC = 6,    ///< "cc="
        KA_THRESHFORFDR_FDR = 7,  ///< "fd="
        KA_LAST = 8
    };

    enum XML_SCHEMA : int {
        XML_SCHEMA_QUANTITATION = 0,
        XML_SCHEMA_UNIMOD = 1,
        XML_SCHEMA_DIRECTORY = 2,
        XML_SCHEMA_CROSSLINKING = 3,
        XML_SCHEMA_LAST = 4
    };

    /// Positions in the list that getPercolatorFileNames() returns.
    enum PERCOLATOR_FILE_NAMES : int {
        PERCOLATOR_INPUT_FILE = 0,
        PERCOLATOR_OUTPUT_TARGET = 1,
        PERCOLATOR_OUTPUT_DECOY = 2
    };

    zv_vorlexresfilebase(const zv_vorlexresfilebase&) = delete;
    zv_vorlexresfilebase& operator=(const zv_vorlexresfilebase&) = delete;
    virtual ~zv_vorlexresfilebase();

    /// @name Opening
    /// @{

    /// Opens a results file, recognising its format by its first bytes.
    ///
    /// Never returns null: check isValid(). A file that is missing or not recognised gives an
    /// object with `ERR_INVALID_RESFILE` that answers -1, false or an empty text to everything.
    /// `cacheDirectory` is an strftime pattern, filled in with the file's modification time.
    /// `XMLschemaFilePath` is a folder holding the XSD files. `progress` stays the caller's and
    /// must outlive the file. For the keep-alive arguments see resetKeepAlive().
    static std::unique_ptr<zv_vorlexresfilebase>
    createResfile(const char* fileName, int keepAliveInterval = 0,
                  const char* keepAliveText = "<!-- %d seconds -->\n",
                  unsigned int flags = RESFILE_NOFLAG,
                  const char* cacheDirectory = "../data/cache/%Y/%m",
                  const char* XMLschemaFilePath = nullptr, zv_progress_info* progress = nullptr);

    /// The format of a file; `RESFILE_UNKNOWN` also when it cannot be read.
    static RESFILE_TYPE resfileType(const std::string& fileName);

    /// Whether opening the file in the program `programName` would first have to build its index,
    /// which takes a while. `status` receives `zv_peptidesummary::RESFILE_CACHE_*` bits. Both
    /// outputs stay untouched for a file that is not a results file.
    static bool willCreateCache(const char* fileName, const zv_vorlexoptions& options,
                                const char* programName, std::string& cacheFileName,
                                unsigned int& status);
    /// Whether createResfile() with these arguments would build the file's index.
    /// `cacheFileName` may be null.
    static bool willCreateCache(const char* fileName, unsigned int flags,
                                const char* cacheDirectory, std::string* cacheFileName);
    static bool willCreateCache(const char* fileName, unsigned int flags,
                                const char* cacheDirectory, std::string& cacheFileName);

    /// The version of this library.
    static std::string getKestrixVersion();

    /// The directory that holds this file's caches or, with `actual` false, the pattern given.
    virtual std::string getCacheDirectory(bool actual = true) const = 0;
    /// The path of the file's index; empty for a format that needs none.
    virtual std::string getCacheFileName() const = 0;

    /// @}
    /// @name Several files read as one search
    /// The queries of an appended file are numbered on from those before it.
    /// @{

    /// Appends a search that was run with the same settings and returns the number of files now
    /// held. A refusal returns 0 and records an error, which makes this object invalid. No other
    /// thread may use the object meanwhile.
    virtual int appendResfile(const char* fileName, int flags = RESFILE_USE_PARENT_PARAMS,
                              const char* cacheDirectory = nullptr) = 0;
    /// File 1 is this object, which owns the others. Null if there is no such file.
    virtual const zv_vorlexresfilebase* getResfile(int file) const = 0;
    virtual int getNumberOfResfiles() const = 0;
    virtual std::string getFileName(int file = 1) const = 0;
    /// The number in a file name such as "F001234.dat"; 0 for a name of another form.
    virtual int getJobNumber(int file = 1) const = 0;
    /// Finds the file that holds a query, and the query's own number there.
    virtual bool getSrcQueryAndFileIdForMultiFile(int query, int& srcQuery, int& fileId) const = 0;
    /// The reverse of getSrcQueryAndFileIdForMultiFile(); -1 if there is no such query.
    virtual int getMultiFileQueryNumber(int srcQuery, int fileId) const = 0;

    /// @}
    /// @name The search
    /// @{

    /// The settings with which the search was submitted.
    zv_searchparams& params() const { return *params_; }

    /// The number of queries of one file or, with 0, of all.
    virtual int getNumQueries(int file = 0) const = 0;
    /// How long the search took, in seconds.
    virtual int getExecTime() const = 0;
    /// When the search ran, in seconds since 1970.
    virtual int getDate() const = 0;
    /// The version of the program that wrote the file, such as "2.8.1".
    virtual std::string getVorlexVer() const = 0;
    /// Whether getVorlexVer() is at least this. A missing component counts as -1.
    bool versionGreaterOrEqual(int major, int minor, int patch) const;
    virtual std::string getUniqueTaskID() const = 0;

    /// Whether it was submitted as a peptide mass fingerprint: peptide masses without fragments.
    virtual bool isPMF() const = 0;
    /// Whether it was submitted as an MS/MS search: the fragment spectrum of each peptide.
    virtual bool isMSMS() const = 0;
    /// Whether it was submitted as a sequence query: masses with partial sequences.
    virtual bool isSQ() const = 0;
    /// Whether a second pass tried unexpected modifications and substitutions.
    virtual bool isErrorTolerant() const = 0;
    /// The significance threshold (a probability) that chose the proteins for the second pass.
    virtual double getFirstPassThreshold() const = 0;

    /// Whether some query is a bare mass. A search may mix kinds of query.
    virtual bool anyPMF() const = 0;
    /// Whether some query has a fragment spectrum.
    virtual bool anyMSMS() const = 0;
    /// Whether some query has a sequence or composition constraint.
    virtual bool anySQ() const = 0;
    /// Whether some query has a sequence tag: a few residues read off the spectrum.
    virtual bool anyTag() const = 0;

    /// Whether some query has a match of the kind named, among the target or the decoy matches.
    virtual bool anyFastaMatches(bool decoy = false) const = 0;
    virtual bool anySpectralLibraryMatches(bool decoy = false) const = 0;
    virtual bool anyErrorTolerantMatches(bool decoy = false) const = 0;
    virtual bool anyCrosslinkedMatches(bool decoy = false) const = 0;

    /// Raw values by key, whose letter case is ignored; empty (or 0) when missing. A results
    /// database matches the keys exactly, letter case too, and keeps no "DB" parameter: take the
    /// databases' names from params() or getSearchParametersKeyValues().
    virtual std::string getHeaderValue(const std::string& key) const = 0;
    virtual std::string getSearchParameter(const std::string& key) const = 0;
    virtual double getMassValue(const std::string& key) const = 0;
    /// Append every key and its value to the two lists.
    virtual void getHeaderKeyValues(std::vector<std::string>& keys,
                                    std::vector<std::string>& values) const = 0;
    virtual void getSearchParametersKeyValues(std::vector<std::string>& keys,
                                              std::vector<std::string>& values) const = 0;
    virtual void getMassesKeyValues(std::vector<std::string>& keys,
                                    std::vector<double>& values) const = 0;

    /// @}
    /// @name The databases
    /// Where the default is 0, it stands for all the databases together.
    /// @{

    virtual int getNumSeqs(int database = 0) const = 0;
    /// The sequences left after the taxonomy filter.
    virtual int getNumSeqsAfterTax(int database = 0) const = 0;
    /// The sequences searched by the error-tolerant pass.
    virtual int getNumEtSeqsSearched(int database = 0) const = 0;
    virtual int getNumLibraryEntries(int database = 0) const = 0;
    virtual double getNumResidues(int database = 0) const = 0;
    virtual std::string getFastaVer(int database = 1) const = 0;
    virtual std::string getFastaPath(int database = 1) const = 0;
    /// How the decoy sequences were made from the real ones.
    virtual zv_vorlexoptions::DECOY_ALGORITHM getDecoyTypeForDB(int database = 1) const = 0;

    /// Older files do not say what their databases hold; getDatabaseType() is then `AA`.
    virtual bool isDatabaseTypeAvailable() const = 0;
    virtual DATABASE_TYPE getDatabaseType(int database) const = 0;
    /// The sequence database that goes with a spectral library (SL), or -1. One that was not
    /// itself searched is numbered after those that were.
    virtual int getReferenceDatabaseNumberOfSL(int database) const = 0;
    virtual std::vector<int> getSLDatabaseNumbersOfReference(int database) const = 0;
    virtual double getSLFragmentTolerance(int database = 1) const = 0;
    virtual std::string getSLFragmentToleranceUnit(int database = 1) const = 0;
    /// The command line that searched a spectral library.
    virtual std::string getSLExecCommand(int database = 1) const = 0;
    /// Appends the modifications that library matches refer to, and returns how many there are.
    virtual int getLibraryMods(std::vector<std::string>& names,
                               std::vector<double>& deltas) const = 0;

    /// @}
    /// @name The queries
    /// A query number out of range records `ERR_QUERYOUTOFRANGE` in the getObserved... members
    /// and in getRepeatSearchString(), and a query without its observed m/z `ERR_MISSINGENTRY` when
    /// its charge is asked for. Both are errors that leave the file valid.
    /// @{

    /// The spectrum and the settings of one query.
    virtual zv_inputquery getInputQuery(int query) const = 0;
    /// The measured mass-to-charge ratio (m/z) of the intact peptide, the "precursor".
    virtual double getObservedMass(int query) const = 0;
    /// The precursor's charge; 0 if a neutral mass was submitted, -100 if it is unknown.
    virtual int getObservedCharge(int query, bool decoy = false) const = 0;
    /// The precursor's neutral ("relative") mass, Mr.
    virtual double getObservedMrValue(int query, bool decoy = false) const = 0;
    virtual double getObservedIntensity(int query) const = 0;
    /// The number of candidate peptides that the query was compared with; the identity threshold
    /// follows from it.
    virtual std::int64_t getQmatch(int query, zv_psm_types::PSM_TYPE psmType) const = 0;
    /// The score from which the homology threshold follows.
    virtual double getQplughole(int query, zv_psm_types::PSM_TYPE psmType) const = 0;
    /// Whether the first query has a retention time: when it left the chromatography column.
    virtual bool hasRT() const = 0;
    /// The query in the search engine's query syntax, to be searched again. Throws as the input
    /// query's getters of scans, raw scans and retention times do (see zv_inputquery).
    virtual std::string getRepeatSearchString(int query, bool withPeakLists = false) const = 0;

    /// @}
    /// @name The configuration stored with the search
    /// The loaders reset the object given, and return whether the file holds that configuration;
    /// the object's own error list says whether it could be read.
    /// @{

    virtual bool hasEnzyme() const = 0;
    virtual bool hasQuantitation() const = 0;
    /// If the file holds no enzyme, the search's enzyme is picked from the file `fileName`.
    virtual bool getEnzyme(zv_enzymefile* enzymes, const char* fileName = nullptr) const = 0;
    virtual bool getTaxonomy(zv_taxonomyfile* taxonomy) const = 0;
    virtual bool getQuantitation(zv_quant_configfile* configuration) const = 0;
    /// The definitions of the modifications. `useSchema` first gives `configuration` this file's
    /// `XML_SCHEMA_UNIMOD` location.
    virtual bool getUnimod(zv_umod_configfile* configuration, bool useSchema = false) const = 0;
    /// The definitions of the crosslinkers, likewise.
    virtual bool getUnimodXL(zv_umod_configfile* configuration, bool useSchema = false) const = 0;

    /// Copies the method that the search used. False if it used none or, with a warning in the
    /// error list, if the stored configuration is unusable.
    bool getQuantitationMethod(zv_quant_method* method) const;
    bool getCrosslinkingMethod(zv_crosslinking_method* method) const;
    /// The masses of elements and residues that the search used. True unless `masses` is null.
    bool getMasses(zv_masses* masses) const;
    /// A mono-link is a crosslinker attached at one end only. Returns form `neutralLossIndex`
    /// (from 0) of variable modification `varModNumber` (from 1), owned by this file, or null.
    const zv_modification* getMonoLinkModification(int varModNumber, int neutralLossIndex) const;

    /// Pairs of namespace and XSD file, separated by blanks; for `XML_SCHEMA_DIRECTORY` a folder.
    std::string getXMLschemaFilePath(XML_SCHEMA kind) const;
    bool setXMLschemaFilePath(XML_SCHEMA kind, const char* value);

    /// @}
    /// @name Summary defaults
    /// @{

    /// Fills in the summary parameters with which the server's own pages would show this file,
    /// and returns the name of the script that would show it.
    std::string get_zv_vorlexresults_params(const zv_vorlexoptions& options,
                                            zv_vorlexresults_params& params) const;
    std::string get_zv_vorlexresults_params(const zv_vorlexoptions& options, unsigned int* flags,
                                            double* minProbability, int* maxHitsToReport,
                                            double* ignoreIonsScoreBelow,
                                            unsigned int* minPepLenInPepSummary,
                                            bool* usePeptideSummary, unsigned int* flags2) const;

    /// @}
    /// @name Percolator
    /// Percolator is a separate program that rescores matches. Its files lie in the cache
    /// directory, under names that hold a digest of every setting that affects its result.
    /// `modifiers` adds ("-a name") and removes ("-r name") features.
    /// @{

    void setPercolatorFeatures(const zv_vorlexoptions& options, const char* modifiers,
                               const std::vector<std::string>& extraFeatures);
    void setPercolatorFeatures(const char* features, const char* modifiers, bool useRetentionTimes);
    std::string getEncodedPercolatorFeatures() const { return percolatorFeatures_; }
    /// Empty until the features are set, and when there is no cache directory for the file.
    std::vector<std::string> getPercolatorFileNames() const { return percolatorFileNames_; }

    /// The names without opening the results file. Returns whether all the files listed exist,
    /// so also true when the list is empty.
    static bool staticGetPercolatorFileNames(const char* resultsFile, const char* cacheDirectory,
                                             const char* features, const char* modifiers,
                                             bool useRetentionTimes,
                                             std::vector<std::string>& names,
                                             std::vector<bool>& exists);
    static bool staticGetPercolatorFileNames(const char* resultsFile, const char* cacheDirectory,
                                             const zv_vorlexoptions& options, const char* modifiers,
                                             const std::vector<std::string>& extraFeatures,
                                             std::vector<std::string>& names,
                                             std::vector<bool>& exists);

    /// @}
    /// @name Progress
    /// @{

    /// Makes long operations write `text` to standard output every `interval` seconds, so that a
    /// web server keeps its connection open. An interval of 0 writes nothing; -1 keeps the current
    /// one. In the text "%d" stands for the seconds elapsed, "%p" the percentage, "%h" the hit,
    /// "%q" the query, "%a" the accession and "%f" the file name, and a `KA_TASK` prefix starts a
    /// text for that task alone. `propagate` includes the appended files.
    void resetKeepAlive(int interval, const char* text, bool propagate = true,
                        bool resetTimes = false);
    /// Records progress, and writes the keep-alive text if it is due. Returns whether it wrote.
    bool outputKeepAlive(KA_TASK task, int percent, const char* accession, int hit,
                         int query) const;
    bool outputKeepAlive() const;
    /// The progress last recorded; another thread may poll it.
    void getKeepAlive(KA_TASK& task, int& percent, std::string& accession, int& hit, int& query,
                      std::string& keepAliveText) const;
    /// The progress object given at opening or, with `summary`, its node for building summaries.
    zv_progress_info* getProgressInfo(bool summary = false) const;

    /// @}
    /// @name Errors
    /// Entries are numbered from 1; -1 is the last.
    /// @{

    /// Records the catalogue text of `code`, filled in with the arguments.
    template <typename... Arguments>
    void setError(int code, const Arguments&... arguments) const {
        getErrorHandler()->setError(code, arguments...);
    }
    void vsetError(int code, std::va_list arguments) const;
    /// Moves the entries of `other` to the end of this file's list.
    void appendErrors(zv_errs& other) const;
    using zv_errors::appendErrors;
    int getNumberOfErrors() const;
    int getErrorNumber(int entry = -1) const;
    std::string getErrorString(int entry = -1) const;

    /// @}

protected:
    /// Stores the arguments of createResfile() and installs empty search parameters.
    zv_vorlexresfilebase(const char* fileName, int keepAliveInterval, const char* keepAliveText,
                         unsigned int flags, const char* cacheDirectory,
                         const char* XMLschemaFilePath, zv_progress_info* progress);

    // What each format supplies for the rest of the library.

    /// Records a warning if the file is newer than this library.
    virtual void validateResfileVersion() = 0;
    virtual bool getCrosslinking(zv_crosslinking_configfile* configuration) const = 0;
    /// Passes resetKeepAlive() on to the appended files.
    virtual void propagateKeepAlive(int interval, const char* text, bool propagate,
                                    bool resetTimes) = 0;
    /// The number of protein hits that the search engine stored; -1 if there is no such list.
    virtual int getNumHitsInProteinSummary(zv_psm_types::PSM_TYPE psmType) const = 0;

    virtual std::string getPepSumCacheFilename(const zv_vorlexresults_params& params) const = 0;
    virtual std::string getPepSumCacheFilename(unsigned int flags, double minProbability,
                                               int maxHitsToReport, const char* unigeneIndexFile,
                                               double ignoreIonsScoreBelow,
                                               int minPepLenInPepSummary, const char* singleHit,
                                               unsigned int flags2) const = 0;
    virtual bool willCreatePepSumCache(const zv_vorlexresults_params& params,
                                       const zv_vorlexoptions& options, std::string& cacheFileName,
                                       unsigned int& status) const = 0;
    virtual bool willCreatePepSumCache(const zv_vorlexresults_params& params) const = 0;
    virtual bool willCreatePepSumCache(unsigned int flags, double minProbability,
                                       int maxHitsToReport, const char* unigeneIndexFile,
                                       double ignoreIonsScoreBelow, int minPepLenInPepSummary,
                                       const char* singleHit, unsigned int flags2) const = 0;

    /// The builders store the new engine in both pointers before they initialise it, because
    /// initialisation calls back through `summary`.
    virtual void buildPeptideSummaryImpl(
        zv_peptidesummary& summary, const zv_vorlexresults_params& params,
        std::shared_ptr<kestrix_internal::zv_vorlexresultsbase>& resultsEngine,
        std::shared_ptr<kestrix_internal::zv_peptidesummarybase>& summaryEngine) const = 0;
    virtual void buildProteinSummaryImpl(
        zv_proteinsummary& summary, const zv_vorlexresults_params& params,
        std::shared_ptr<kestrix_internal::zv_vorlexresultsbase>& resultsEngine,
        std::shared_ptr<kestrix_internal::zv_proteinsummarybase>& summaryEngine) const = 0;
    virtual std::shared_ptr<kestrix_internal::zv_inputquerybase>
    buildInputQueryImpl(int query) const = 0;
    virtual std::shared_ptr<kestrix_internal::zv_searchparamsbase>
    buildSearchParamsImpl() const = 0;

    // What the formats and the summaries share.

    /// Splits a keep-alive text into the texts of the tasks; an empty one changes nothing.
    void prepareKeepAlive(const char* text, bool resetTimes);
    /// Finds or adds the node of the caller's progress object to which summaries report.
    void prepareSummaryProgress();
    int keepAliveInterval() const;
    std::string keepAliveText() const;
    /// Replaces params() with what buildSearchParamsImpl() reads.
    void loadSearchParameters();
    /// What differs between two searches so that they cannot be combined; empty if nothing does.
    std::string diffResfiles(const zv_vorlexresfilebase* other) const;

    bool isErrorAlreadyPresent(int code) const;
    /// One entry as "number:repeats:text", the form in which caches keep errors.
    std::string getErrorInfoAsString(int entry) const;
    /// Adds such an entry unless its number is present already. False if it is malformed.
    bool setErrorInfoFromString(const std::string& text) const;

    bool getPercolatorUseRetentionTimes() const { return percolatorUsesRetentionTimes_; }
    /// The queries that the matches of a peptide mass fingerprint were chosen from.
    std::vector<int> getPMFqueriesUsed() const;

    const std::string fileName_;
    const unsigned int flags_;
    const std::string cacheDirectory_;
    std::array<std::string, XML_SCHEMA_LAST> schemaLocations_;
    int numQueries_ = 0;
    std::string version_;

private:
    friend class zv_inputquery;
    friend class zv_searchparams;
    friend class zv_peptidesummary;
    friend class zv_proteinsummary;
    friend class kestrix_internal::zv_vorlexresultsbase;
    friend class kestrix_internal::zv_peptidesummarybase;
    friend class kestrix_internal::zv_proteinsummarybase;
    friend struct kestrix_internal::ResultsFileAccess;

    void storePercolatorFeatures(std::string encoded, bool useRetentionTimes);

    std::unique_ptr<zv_searchparams> params_;
    std::unique_ptr<kestrix_internal::KeepAlive> keepAlive_;
    std::unique_ptr<kestrix_internal::EmbeddedCache> embedded_;
    zv_progress_info* progress_;
    zv_progress_info* summaryProgress_ = nullptr;
    std::string percolatorFeatures_;
    bool percolatorUsesRetentionTimes_ = false;
    std::vector<std::string> percolatorFileNames_;
};

} // namespace zentavo
