#pragma once

#include "kestrix/config/custom_property.hpp"
#include "kestrix/server_config/blast_accession.hpp"
#include "kestrix/server_config/database_type.hpp"
#include "kestrix/server_config/option_values.hpp"

#include <string>
#include <vector>

namespace kestrix_internal {
class OptionReader;
}

namespace zentavo {

class zv_errs;

/// The Options section of the main configuration file: the server-wide settings.
///
/// The object holds the section's lines as they were read (see zv_customproperty) and, beside
/// them, the value of each setting it knows. A setting's key in the file is the name of its
/// accessors without "get", "is" or "set", unless a comment gives another.
///
/// - A getter returns the value, which is the default if the file did not give a usable one.
/// - A setter stores the value and rewrites the first line with that key, or appends one. Saving
///   writes the lines and nothing else.
/// - A setter silently ignores a value outside the range given below, a null pointer, and any
///   text with a line break in it.
/// - Editing a line directly does not change the value until the file is read again.
///
/// A new object holds the defaults and no lines; zv_datfile::getVorlexOptions() gives a file's.
/// Const members may be called from several threads.
class zv_vorlexoptions : public zv_customproperty {
public:
    /// How decoys are made: sequences that cannot be in the sample, whose matches show how often
    /// a search is wrong. Whole proteins or single peptides are reversed, drawn at random (by
    /// residue, or by pair of residues: "DIPEP"), or shuffled.
    enum DECOY_ALGORITHM : int {
        DECOY_ALGORITHM_NONE = 0,
        DECOY_PROTEIN_REVERSE = 1,
        DECOY_PEPTIDE_REVERSE = 2,
        DECOY_PROTEIN_RANDOM = 3,
        DECOY_PEPTIDE_RANDOM = 4,
        DECOY_PROTEIN_RANDOM_DIPEP = 5,
        DECOY_PEPTIDE_RANDOM_DIPEP = 6,
        DECOY_PROTEIN_SHUFFLE = 7,
        DECOY_PEPTIDE_SHUFFLE = 8,
    };

    /// The bit that is set in the algorithms that work on whole proteins.
    static constexpr int DECOY_PROTEIN_BASED_MASK = 1;

    /// The columns of the search log, from the left.
    enum ZV_REVIEW_COL : int {
        REVIEW_COL_JOB = 0,
        REVIEW_COL_PROCESS_ID,
        REVIEW_COL_DATABASE,
        REVIEW_COL_USER_NAME,
        REVIEW_COL_EMAIL,
        REVIEW_COL_TITLE,
        REVIEW_COL_RESULTS_FILE,
        REVIEW_COL_START_TIME,
        REVIEW_COL_DURATION,
        REVIEW_COL_STATUS,
        REVIEW_COL_PRIORITY,
        REVIEW_COL_SEARCH_TYPE,
        REVIEW_COL_ENZYME,
        REVIEW_COL_IP_ADDRESS,
        REVIEW_COL_USER_ID,
        REVIEW_COL_DATA_FILE,
    };

    /// Whether Percolator is to use retention times.
    enum PERC_EXE_RT : int {
        PERC_EXE_RT_OFF = 0,
        PERC_EXE_RT_USE_OPTIONS = 1, ///< As isPercolatorUseRT() says.
        PERC_EXE_RT_ON = 2,
    };

    static constexpr int MAX_EXEC_AFTER_SEARCH = 10;
    static constexpr int MAX_REPORTBUILDER_COL_ARR = 10;
    static constexpr int MASS_DECIMAL_PLACES = 6;

    zv_vorlexoptions();

    /// Drops the lines and returns every setting to its default.
    void defaultValues();
    void copyFrom(const zv_vorlexoptions* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    /// @name Files, programs and logs
    /// @{

    /// Whether the input of the latest search is kept in the LastQueryAscFile. Default off.
    bool isSaveLastQueryAsc() const { return values_.saveLastQueryAsc; }
    void setSaveLastQueryAsc(bool value) { assign(&Values::saveLastQueryAsc, value); }

    /// Default on.
    bool isSaveEveryLastQueryAsc() const { return values_.saveEveryLastQueryAsc; }
    void setSaveEveryLastQueryAsc(bool value) { assign(&Values::saveEveryLastQueryAsc, value); }

    /// Default "../logs/lastquery.asc"; cannot be set empty.
    std::string getLastQueryAscFile() const { return values_.lastQueryAscFile; }
    void setLastQueryAscFile(const char* value) { assign(&Values::lastQueryAscFile, value); }

    /// Default "../logs/errorlog.txt"; cannot be set empty.
    std::string getErrorLogFile() const { return values_.errorLogFile; }
    void setErrorLogFile(const char* value) { assign(&Values::errorLogFile, value); }

    /// Default "../logs/searches.log"; cannot be set empty.
    std::string getSearchLogFile() const { return values_.searchLogFile; }
    void setSearchLogFile(const char* value) { assign(&Values::searchLogFile, value); }

    /// Default "../logs/monitor.log"; cannot be set empty.
    std::string getMonitorLogFile() const { return values_.monitorLogFile; }
    void setMonitorLogFile(const char* value) { assign(&Values::monitorLogFile, value); }

    /// The folder of the results ("intermediate") files, as a full path. Default
    /// "C:/InetPub/Vorlex/data"; cannot be set empty.
    std::string getInterFileBasePath() const { return values_.interFileBasePath; }
    void setInterFileBasePath(const char* value) { assign(&Values::interFileBasePath, value); }

    /// The same folder, relative to the server's programs. Default "../data"; cannot be set empty.
    std::string getInterFileRelPath() const { return values_.interFileRelPath; }
    void setInterFileRelPath(const char* value) { assign(&Values::interFileRelPath, value); }

    /// The search program. Default "../cgi/nph-vorlex.exe"; cannot be set empty.
    std::string getVorlexCmdLine() const { return values_.vorlexCmdLine; }
    void setVorlexCmdLine(const char* value) { assign(&Values::vorlexCmdLine, value); }

    /// Default "../data/test"; cannot be set empty.
    std::string getTestDirectory() const { return values_.testDirectory; }
    void setTestDirectory(const char* value) { assign(&Values::testDirectory, value); }

    /// Default "../data/vorlex.control"; cannot be set empty.
    std::string getVorlexControlFile() const { return values_.vorlexControlFile; }
    void setVorlexControlFile(const char* value) { assign(&Values::vorlexControlFile, value); }

    /// Key VorlexNodeControlFile: the control file of a cluster node. Default
    /// "../data/vorlexnode.control"; cannot be set empty.
    std::string getVorlNodeCtrlFile() const { return values_.vorlexNodeControlFile; }
    void setVorlNodeCtrlFile(const char* value) { assign(&Values::vorlexNodeControlFile, value); }

    /// Default "../data/vorlex.job"; cannot be set empty.
    std::string getVorlexJobIdFile() const { return values_.vorlexJobIdFile; }
    void setVorlexJobIdFile(const char* value) { assign(&Values::vorlexJobIdFile, value); }

    /// Default "../data/getseq.job"; cannot be set empty.
    std::string getGetSeqJobIdFile() const { return values_.getSeqJobIdFile; }
    void setGetSeqJobIdFile(const char* value) { assign(&Values::getSeqJobIdFile, value); }

    /// Default 1234; at least 0.
    int getUniqueJobStartNumber() const { return values_.uniqueJobStartNumber; }
    void setUniqueJobStartNumber(int value) { assign(&Values::uniqueJobStartNumber, value); }

    /// The script that shows a results report. Default "../cgi/master_results.pl"; cannot be set
    /// empty.
    std::string getResultsPerlScript() const { return values_.resultsPerlScript; }
    void setResultsPerlScript(const char* value) { assign(&Values::resultsPerlScript, value); }

    /// Default "../cgi/master_results.pl"; cannot be set empty.
    std::string getNoResultsScript() const { return values_.noResultsScript; }
    void setNoResultsScript(const char* value) { assign(&Values::noResultsScript, value); }

    /// Cannot be set empty.
    std::string getResultsFullURL() const { return values_.resultsFullURL; }
    void setResultsFullURL(const char* value) { assign(&Values::resultsFullURL, value); }

    /// The script that shows a report of protein families. Default "../cgi/master_results_2.pl";
    /// cannot be set empty.
    std::string getResultsPerlScript_2() const { return values_.resultsPerlScript2; }
    void setResultsPerlScript_2(std::string value) { assign(&Values::resultsPerlScript2, value); }

    /// Cannot be set empty.
    std::string getResultsFullURL_2() const { return values_.resultsFullURL2; }
    void setResultsFullURL_2(std::string value) { assign(&Values::resultsFullURL2, value); }

    /// Default "../images/88x31_logo_white.gif"; cannot be set empty.
    std::string getLogoImageFile() const { return values_.logoImageFile; }
    void setLogoImageFile(const char* value) { assign(&Values::logoImageFile, value); }

    /// Default "../bin/monitor.pid"; cannot be set empty.
    std::string getMonitorPidFile() const { return values_.monitorPidFile; }
    void setMonitorPidFile(const char* value) { assign(&Values::monitorPidFile, value); }

    /// Default "1.01"; cannot be set empty.
    std::string getFormVersion() const { return values_.formVersion; }
    void setFormVersion(const char* value) { assign(&Values::formVersion, value); }

    /// Empty by default.
    std::string getVorlexMessage() const { return values_.vorlexMessage; }
    void setVorlexMessage(const char* value) { assign(&Values::vorlexMessage, value); }

    /// Empty by default.
    std::string getResultsFileFormatVersion() const { return values_.resultsFileFormatVersion; }
    void setResultsFileFormatVersion(const char* value) {
        assign(&Values::resultsFileFormatVersion, value);
    }

    /// Where caches go: a `strftime` pattern, filled with the date of the file that is cached.
    /// Default "../data/cache/%Y/%m"; cannot be set empty.
    std::string getCacheDirectory() const { return values_.cacheDirectory; }
    void setCacheDirectory(const char* value) { assign(&Values::cacheDirectory, value); }

    /// The programs that use the index of a results file, separated by commas.
    std::string getResfileCache() const { return values_.resfileCache; }
    void setResfileCache(const char* value) { assign(&Values::resfileCache, value); }

    /// The programs that use the cache of a summary, separated by commas.
    std::string getResultsCache() const { return values_.resultsCache; }
    void setResultsCache(const char* value) { assign(&Values::resultsCache, value); }

    /// The web page that describes a species. Empty by default.
    std::string getTaxBrowserUrl() const { return values_.taxBrowserUrl; }
    void setTaxBrowserUrl(std::string value) { assign(&Values::taxBrowserUrl, value); }

    /// @}

    /// @name External tools
    /// @{

    /// Key CompressTool_AA: the command that prepares a protein database for searching. It must
    /// mention $dbname and $dbpath. Default "../bin/zv-compress.exe $dbname $dbpath".
    std::string getCompressToolAA() const { return values_.compressToolAA; }
    void setCompressToolAA(std::string value) { assign(&Values::compressToolAA, value); }

    /// Key CompressTool_NA: the same for a nucleic-acid database. Default "../bin/zv-compress.exe
    /// $dbname $dbpath".
    std::string getCompressToolNA() const { return values_.compressToolNA; }
    void setCompressToolNA(std::string value) { assign(&Values::compressToolNA, value); }

    /// Key CompressTool_SL: the same for a spectral library. It must mention $logfile, $inputfile
    /// and $outputdirectory.
    std::string getCompressToolSL() const { return values_.compressToolSL; }
    void setCompressToolSL(std::string value) { assign(&Values::compressToolSL, value); }

    /// Key LibrarySearch: the command that searches a spectral library. Cannot be set empty.
    std::string getPepSearchTool() const { return values_.librarySearch; }
    void setPepSearchTool(std::string value) { assign(&Values::librarySearch, value); }

    /// Always empty: the server completes the commands for sequence databases itself.
    std::string getCompressToolCommandLineFasta(DATABASE_TYPE type, const std::string& databaseName,
                                                const std::string& databasePath) const;

    /// The first 20 words of the CompressTool_SL command with the placeholders filled in, each
    /// followed by a blank. An unknown word that starts with "$" is left out. Nothing is quoted.
    std::string getCompressToolCommandLineLibrary(const std::string& logFile,
                                                  const std::string& inputFile,
                                                  const std::string& outputDirectory) const;

    /// The same for the first 30 words of the LibrarySearch command. The ion tolerance is left out
    /// unless it has a unit and is above 0. The switches /OutDeltaPrecursorMz and /OutPrecursorMz
    /// are added where the command lacks them.
    std::string
    getPepSearchToolCommandLine(const std::string& peptideToleranceUnit,
                                const double& peptideTolerance, const std::string& ionToleranceUnit,
                                const double& ionTolerance, const std::string& libraryName,
                                const std::string& inputFile, const std::string& outputFile) const;

    /// @}

    /// @name Commands after a search
    /// @{

    /// The text of ExecAfterSearch_n, counted from 1; empty if there is none.
    std::string getExecAfterSearch(int n) const;

    /// Sets command `n` (1 to MAX_EXEC_AFTER_SEARCH) to a text such as
    /// "waitfor:0;logging:2, Title, program %resultfilepath": options, a title and the command.
    /// "waitfor" names the command that must finish first, 0 for none; "logging" (0 to 3) is
    /// optional. The text is ignored if checkExecAfterSearch() would then find fault with any
    /// command, so set a command after the one it waits for.
    void setExecAfterSearch(int n, std::string value);

    /// Splits the commands into the lists that getExecAfterSearch() hands out, and reports the
    /// faulty ones. Reading a file does this; call it again after setExecAfterSearch().
    void checkExecAfterSearch(zv_errs& errors);

    /// The commands to run for one results file; command n is element n - 1 of each list. Fills in
    /// %resultfilepath, %resultfilename, %percolator_pip, %percolator_decoy_pop,
    /// %percolator_target_pop, %session_id and %task_id, without quoting them.
    /// Returns the number of commands that are not empty.
    int getExecAfterSearch(const char* resultsFile, std::vector<std::string>& commands,
                           std::vector<std::string>& titles, std::vector<int>& waitFor,
                           std::vector<int>& loggingLevels, std::vector<std::string>& otherOptions,
                           const char* sessionID = nullptr, const char* taskID = nullptr) const;

    /// @}

    /// @name E-mail and the monitor service
    /// @{

    /// Default off.
    bool isEmailUsersEnabled() const { return values_.emailUsersEnabled; }
    void setEmailUsersEnabled(bool value) { assign(&Values::emailUsersEnabled, value); }

    /// Default off.
    bool isEmailErrorsEnabled() const { return values_.emailErrorsEnabled; }
    void setEmailErrorsEnabled(bool value) { assign(&Values::emailErrorsEnabled, value); }

    /// Default 2; 0 to 3.
    int getMailTransport() const { return values_.mailTransport; }
    void setMailTransport(int value) { assign(&Values::mailTransport, value); }

    /// Empty by default.
    std::string getEmailService() const { return values_.emailService; }
    void setEmailService(const char* value) { assign(&Values::emailService, value); }

    /// Stands in the file as plain text, because the server reads it so. Empty by default.
    std::string getEmailPassword() const { return values_.emailPassword; }
    void setEmailPassword(const char* value) { assign(&Values::emailPassword, value); }

    /// Empty by default; cannot be set empty.
    std::string getEmailProfile() const { return values_.emailProfile; }
    void setEmailProfile(const char* value) { assign(&Values::emailProfile, value); }

    /// Key sendmailPath. Default "/usr/lib/sendmail"; cannot be set empty.
    std::string getSendmailPath() const { return values_.sendmailPath; }
    void setSendmailPath(const char* value) { assign(&Values::sendmailPath, value); }

    /// Empty by default; cannot be set empty.
    std::string getEmailFromUser() const { return values_.emailFromUser; }
    void setEmailFromUser(const char* value) { assign(&Values::emailFromUser, value); }

    /// The sender's name. Quotes around it in the file are dropped on reading. Empty by default.
    std::string getEmailFromTextName() const { return values_.emailFromTextName; }
    void setEmailFromTextName(const char* value) { assign(&Values::emailFromTextName, value); }

    /// Default 120; at least 1.
    int getEmailTimeOutPeriod() const { return values_.emailTimeOutPeriod; }
    void setEmailTimeOutPeriod(int value) { assign(&Values::emailTimeOutPeriod, value); }

    /// Default 300; at least 1.
    int getMonitorEmailCheckFreq() const { return values_.monitorEmailCheckFreq; }
    void setMonitorEmailCheckFreq(int value) { assign(&Values::monitorEmailCheckFreq, value); }

    /// Default "C:/TEMP/MXXXXXX"; cannot be set empty.
    std::string getMailTempFile() const { return values_.mailTempFile; }
    void setMailTempFile(const char* value) { assign(&Values::mailTempFile, value); }

    /// Empty by default.
    std::string getErrMessageEmailTo() const { return values_.errMessageEmailTo; }
    void setErrMessageEmailTo(const char* value) { assign(&Values::errMessageEmailTo, value); }

    /// Default 1200; at least 1.
    int getMonitorTestTimeout() const { return values_.monitorTestTimeout; }
    void setMonitorTestTimeout(int value) { assign(&Values::monitorTestTimeout, value); }

    /// @}

    /// @name Accounts, permissions and the network
    /// @{

    /// The group of accounts that the monitor service runs under. Default "Administrators"; cannot
    /// be set empty.
    std::string getNTMonitorGroup() const { return values_.ntMonitorGroup; }
    void setNTMonitorGroup(const char* value) { assign(&Values::ntMonitorGroup, value); }

    /// The group of accounts that the web server runs under. Default "Guests"; cannot be set empty.
    std::string getNTIUserGroup() const { return values_.ntIUserGroup; }
    void setNTIUserGroup(const char* value) { assign(&Values::ntIUserGroup, value); }

    /// The number of the web server's group, or -1. Default -1.
    int getUnixWebUserGroup() const { return values_.unixWebUserGroup; }
    void setUnixWebUserGroup(int value) { assign(&Values::unixWebUserGroup, value); }

    /// Default off.
    bool isForkForUnixApache() const { return values_.forkForUnixApache; }
    void setForkForUnixApache(bool value) { assign(&Values::forkForUnixApache, value); }

    /// The permission bits of new folders, octal in the file. Default 0777; 0100 to 07777.
    int getUnixDirPerm() const { return values_.unixDirPerm; }
    void setUnixDirPerm(int value);

    /// Whether the file that was read has a UnixDirPerm line.
    bool isUnixDirPermDefined() const { return values_.unixDirPermDefined; }

    /// How the proxy is found: "None", "Auto", "Registry", "Specify", "WPAD" or "Environment". The
    /// setter ignores letter case, and takes any other word as "Auto". Default "Auto".
    std::string getProxyType() const { return values_.proxyType; }
    void setProxyType(const std::string& value);

    /// Default off.
    bool isUseHTTPProxyForFTP() const { return values_.useHTTPProxyForFTP; }
    void setUseHTTPProxyForFTP(bool value) { assign(&Values::useHTTPProxyForFTP, value); }

    /// Default off.
    bool isUseHTTPProxyForHTTPS() const { return values_.useHTTPProxyForHTTPS; }
    void setUseHTTPProxyForHTTPS(bool value) { assign(&Values::useHTTPProxyForHTTPS, value); }

    /// Key proxy_server. Empty by default.
    std::string getProxyServer() const { return values_.proxyServer; }
    void setProxyServer(const char* value) { assign(&Values::proxyServer, value); }

    /// Key proxy_username. Empty by default.
    std::string getProxyUsername() const { return values_.proxyUsername; }
    void setProxyUsername(const char* value) { assign(&Values::proxyUsername, value); }

    /// Key proxy_password. Stands in the file as plain text, because the server reads it so. Empty
    /// by default.
    std::string getProxyPassword() const { return values_.proxyPassword; }
    void setProxyPassword(const char* value) { assign(&Values::proxyPassword, value); }

    /// Default off.
    bool isEncryptURL() const { return values_.encryptURL; }
    void setEncryptURL(bool value) { assign(&Values::encryptURL, value); }

    /// Default off.
    bool getAllowEmbeddedConfigInMimeInput() const {
        return values_.allowEmbeddedConfigInMimeInput;
    }
    void setAllowEmbeddedConfigInMimeInput(bool value) {
        assign(&Values::allowEmbeddedConfigInMimeInput, value);
    }

    /// Default on.
    bool isClientResultFileMimeRefining() const { return values_.clientResultFileMimeRefining; }
    void setClientResultFileMimeRefining(bool value) {
        assign(&Values::clientResultFileMimeRefining, value);
    }

    /// @}

    /// @name Search limits and behaviour
    /// @{

    /// The longest protein, in residues. Reading this key also sets MaxNumPeptides to a quarter of
    /// it; the setter does not. Default 80000; at least 100.
    int getMaxSequenceLen() const { return values_.maxSequenceLen; }
    void setMaxSequenceLen(int value) { assign(&Values::maxSequenceLen, value); }

    /// The most peptides from one protein. Default 20000; at least 1.
    int getMaxNumPeptides() const { return values_.maxNumPeptides; }
    void setMaxNumPeptides(int value) { assign(&Values::maxNumPeptides, value); }

    /// Default 10; at least 1.
    int getMaxConcurrentSearches() const { return values_.maxConcurrentSearches; }
    void setMaxConcurrentSearches(int value) { assign(&Values::maxConcurrentSearches, value); }

    /// Default 0; at least 0.
    int getMaxSearchesPerUser() const { return values_.maxSearchesPerUser; }
    void setMaxSearchesPerUser(int value) { assign(&Values::maxSearchesPerUser, value); }

    /// The most queries (spectra) in one search. Default 10000; at least 10.
    int getMaxQueries() const { return values_.maxQueries; }
    void setMaxQueries(int value) { assign(&Values::maxQueries, value); }

    /// Default 64; at least 64.
    int getMaxDatabases() const { return values_.maxDatabases; }
    void setMaxDatabases(int value) { assign(&Values::maxDatabases, value); }

    /// Default 100; at least 1.
    int getMaxDescriptionLen() const { return values_.maxDescriptionLen; }
    void setMaxDescriptionLen(int value) { assign(&Values::maxDescriptionLen, value); }

    /// The limit on a search's virtual memory. Default -1, for none; at least -1.
    /// The file's number is read in single precision.
    long long getVmemory() const { return values_.vmemory; }
    void setVmemory(long long value);

    /// The width, in daltons, within which peaks are merged. Default 0.25; above 0 and below 10.
    double getCentroidWidth() const { return values_.centroidWidth; }
    void setCentroidWidth(double value) { assign(&Values::centroidWidth, value); }

    /// Default 1000; at least 1.
    int getCentroidWidthCount() const { return values_.centroidWidthCount; }
    void setCentroidWidthCount(int value) { assign(&Values::centroidWidthCount, value); }

    /// The most variable modifications (chemical changes that a residue may or may not carry) in
    /// one search. Default 9; 0 to 32.
    int getMaxVarMods() const { return values_.maxVarMods; }
    void setMaxVarMods(int value) { assign(&Values::maxVarMods, value); }

    /// The same for an error-tolerant search, which also tries unlisted changes. Default 2; 0 to
    /// 31.
    int getMaxEtVarMods() const { return values_.maxEtVarMods; }
    void setMaxEtVarMods(int value) { assign(&Values::maxEtVarMods, value); }

    /// Default 0; at least 0.
    int getErrTolMaxAccessions() const { return values_.errTolMaxAccessions; }
    void setErrTolMaxAccessions(int value) { assign(&Values::errTolMaxAccessions, value); }

    /// The shortest peptide searched, in residues. Default 3; at least 0.
    int getMinPepLenInSearch() const { return values_.minPepLenInSearch; }
    void setMinPepLenInSearch(int value) { assign(&Values::minPepLenInSearch, value); }

    /// Default 64; 0 to 1000000.
    int getMaxPepModArrangements() const { return values_.maxPepModArrangements; }
    void setMaxPepModArrangements(int value) { assign(&Values::maxPepModArrangements, value); }

    /// Default 3; 0 to 10000.
    int getMaxPepNumVarMods() const { return values_.maxPepNumVarMods; }
    void setMaxPepNumVarMods(int value) { assign(&Values::maxPepNumVarMods, value); }

    /// Default 5; 0 to 10000.
    int getMaxPepNumModifiedSites() const { return values_.maxPepNumModifiedSites; }
    void setMaxPepNumModifiedSites(int value) { assign(&Values::maxPepNumModifiedSites, value); }

    /// Default on.
    bool isIteratePMFIntensities() const { return values_.iteratePMFIntensities; }
    void setIteratePMFIntensities(bool value) { assign(&Values::iteratePMFIntensities, value); }

    /// The lowest mass shift, in daltons, of an error-tolerant sequence tag. Default -130.
    double getMinEtagMassDelta() const { return values_.minEtagMassDelta; }
    void setMinEtagMassDelta(double value) { assign(&Values::minEtagMassDelta, value); }

    /// The highest such shift. Default 1770.
    double getMaxEtagMassDelta() const { return values_.maxEtagMassDelta; }
    void setMaxEtagMassDelta(double value) { assign(&Values::maxEtagMassDelta, value); }

    /// Default 1000; at least 1.
    int getMudpit() const { return values_.mudpit; }
    void setMudpit(int value) { assign(&Values::mudpit, value); }

    /// Key PrecursorCutOut: the window around the mass of the unfragmented peptide (the precursor)
    /// whose peaks are left out of a search. Default -1 for both limits, which is off.
    double getPrecursorCutOutLowerLimit() const { return values_.precursorCutOutLower; }
    double getPrecursorCutOutUpperLimit() const { return values_.precursorCutOutUpper; }
    void setPrecursorCutOutLowerLimit(double value);
    void setPrecursorCutOutUpperLimit(double value);

    /// Default on.
    bool isAutoSelectCharge() const { return values_.autoSelectCharge; }
    void setAutoSelectCharge(bool value) { assign(&Values::autoSelectCharge, value); }

    /// Default on.
    bool isStoreModPermutations() const { return values_.storeModPermutations; }
    void setStoreModPermutations(bool value) { assign(&Values::storeModPermutations, value); }

    /// The DECOY_ALGORITHM of searches with an enzyme. Default 1; 1 to 8.
    int getDecoyTypeSpecific() const { return values_.decoyTypeSpecific; }
    void setDecoyTypeSpecific(int value) { assign(&Values::decoyTypeSpecific, value); }

    /// The DECOY_ALGORITHM of searches without one. Default 3; 1 to 8.
    int getDecoyTypeNoEnzyme() const { return values_.decoyTypeNoEnzyme; }
    void setDecoyTypeNoEnzyme(int value) { assign(&Values::decoyTypeNoEnzyme, value); }

    /// Default on.
    bool isAlwaysEnableAutoDecoySearch() const { return values_.alwaysEnableAutoDecoySearch; }
    void setAlwaysEnableAutoDecoySearch(bool value) {
        assign(&Values::alwaysEnableAutoDecoySearch, value);
    }

    /// Default 1. A file may give 1 to 10.
    int getMinPeakIteration() const { return values_.minPeakIteration; }
    void setMinPeakIteration(int value) { assign(&Values::minPeakIteration, value); }

    /// Default 10; at least 0.
    int getDechargeFragmentPeaks() const { return values_.dechargeFragmentPeaks; }
    void setDechargeFragmentPeaks(int value) { assign(&Values::dechargeFragmentPeaks, value); }

    /// Default 500000; at least 1.
    int getSpectraPerLibraryBlock() const { return values_.spectraPerLibraryBlock; }
    void setSpectraPerLibraryBlock(int value) { assign(&Values::spectraPerLibraryBlock, value); }

    /// Default 100; 1 to 1000000. The setter takes a value out of range as the default.
    int getCrawlerNumPeaksPer100Da() const { return values_.crawlerNumPeaksPer100Da; }
    void setCrawlerNumPeaksPer100Da(int value);

    /// Default off.
    bool isMatchOppositeCrosslinkPairs() const { return values_.matchOppositeCrosslinkPairs; }
    void setMatchOppositeCrosslinkPairs(bool value) {
        assign(&Values::matchOppositeCrosslinkPairs, value);
    }

    /// Default 1000000; at least 1.
    int getMaxIntactCrosslinkPeptides() const { return values_.maxIntactCrosslinkPeptides; }
    void setMaxIntactCrosslinkPeptides(int value) {
        assign(&Values::maxIntactCrosslinkPeptides, value);
    }

    /// A larger search is done in pieces of this many queries. Default 2000; at least 1.
    int getSplitNumberOfQueries() const { return values_.splitNumberOfQueries; }
    void setSplitNumberOfQueries(int value) { assign(&Values::splitNumberOfQueries, value); }

    /// The same as a size of input, in bytes. Default 20000000; at least 1.
    int getSplitDataFileSize() const { return values_.splitDataFileSize; }
    void setSplitDataFileSize(int value) { assign(&Values::splitDataFileSize, value); }

    /// Default on.
    bool isMoveOldDbToOldDir() const { return values_.moveOldDbToOldDir; }
    void setMoveOldDbToOldDir(bool value) { assign(&Values::moveOldDbToOldDir, value); }

    /// Default on.
    bool isRemoveOldIndexFiles() const { return values_.removeOldIndexFiles; }
    void setRemoveOldIndexFiles(bool value) { assign(&Values::removeOldIndexFiles, value); }

    /// Default 30000; at least 1.
    int getFeatureTableLength() const { return values_.featureTableLength; }
    void setFeatureTableLength(int value) { assign(&Values::featureTableLength, value); }

    /// Default 13; above 0.
    double getFeatureTableMinScore() const { return values_.featureTableMinScore; }
    void setFeatureTableMinScore(double value) { assign(&Values::featureTableMinScore, value); }

    /// The object stays this section's own. The setter copies its argument and, unlike the other
    /// setters, leaves the line alone, so the change is not saved.
    const zv_blastaccession* getGetSeqBlastAccession() const { return &values_.blastAccession; }
    void setGetSeqBlastAccession(const zv_blastaccession* value);

    /// @}

    /// @name Reports
    /// @{

    /// Default 2; 1 to 20.
    int getMassDecimalPlaces() const { return values_.massDecimalPlaces; }
    void setMassDecimalPlaces(int value) { assign(&Values::massDecimalPlaces, value); }

    /// Default 2; 1 to 20.
    int getIonsDecimalPlaces() const { return values_.ionsDecimalPlaces; }
    void setIonsDecimalPlaces(int value) { assign(&Values::ionsDecimalPlaces, value); }

    /// Default 2; 1 to 20.
    int getIntensitySigFigs() const { return values_.intensitySigFigs; }
    void setIntensitySigFigs(int value) { assign(&Values::intensitySigFigs, value); }

    /// Shorter peptides do not count when proteins are grouped. Default 7; at least 1.
    int getMinPepLenInPepSummary() const { return values_.minPepLenInPepSummary; }
    void setMinPepLenInPepSummary(int value) { assign(&Values::minPepLenInPepSummary, value); }

    /// Key ShowSubSets: how many of the proteins that match only some of a hit's peptides are
    /// shown, from none to all. Default 0; 0 to 1.
    double getShowSubsets() const { return values_.showSubsets; }
    void setShowSubsets(double value) { assign(&Values::showSubsets, value); }

    /// The same setting as a switch: on when above 0; setting it stores 1 or 0.
    bool isShowSubsets() const { return values_.showSubsets > 0; }
    void setShowSubsets(bool value) { setShowSubsets(value ? 1.0 : 0.0); }

    /// Whether a protein needs a top-ranking match that no better protein has. Default off.
    bool isRequireBoldRed() const { return values_.requireBoldRed; }
    void setRequireBoldRed(bool value) { assign(&Values::requireBoldRed, value); }

    /// A match is significant when it is less likely than this to have arisen by chance. Default
    /// 0.05; 1e-18 to 1.
    double getSigThreshold() const { return values_.sigThreshold; }
    void setSigThreshold(double value) { assign(&Values::sigThreshold, value); }

    /// How likely a placing of modifications is beside one that scores 10 more. Default 0.1; 1e-18
    /// to 1.
    double getSiteAnalysisMD10Prob() const { return values_.siteAnalysisMD10Prob; }
    void setSiteAnalysisMD10Prob(double value) { assign(&Values::siteAnalysisMD10Prob, value); }

    /// Default off.
    bool isLabelAll() const { return values_.labelAll; }
    void setLabelAll(bool value) { assign(&Values::labelAll, value); }

    /// Default off.
    bool isShowAllFromErrorTolerant() const { return values_.showAllFromErrorTolerant; }
    void setShowAllFromErrorTolerant(bool value) {
        assign(&Values::showAllFromErrorTolerant, value);
    }

    /// Matches that score less are left out of reports. Default 0; at least 0.
    double getIgnoreIonsScoreBelow() const { return values_.ignoreIonsScoreBelow; }
    void setIgnoreIonsScoreBelow(double value) { assign(&Values::ignoreIonsScoreBelow, value); }

    /// Default 2; 1 to 3.
    int getProteinsInResultsFile() const { return values_.proteinsInResultsFile; }
    void setProteinsInResultsFile(int value) { assign(&Values::proteinsInResultsFile, value); }

    /// Default 1000; at least 0.
    int getSelectSwitch() const { return values_.selectSwitch; }
    void setSelectSwitch(int value) { assign(&Values::selectSwitch, value); }

    /// The ratio of queries to database sequences above which proteins get the score meant for
    /// large searches ("MudPIT"). Default 0.001; above 0.
    double getMudpitSwitch() const { return values_.mudpitSwitch; }
    void setMudpitSwitch(double value) { assign(&Values::mudpitSwitch, value); }

    /// The number of queries from which a report groups proteins into families. Default 1; at least
    /// 1.
    int getProteinFamilySwitch() const { return values_.proteinFamilySwitch; }
    void setProteinFamilySwitch(int value) { assign(&Values::proteinFamilySwitch, value); }

    /// Default 2000; 0 to 100000.
    int getSVGSpectrumSwitch() const { return values_.svgSpectrumSwitch; }
    void setSVGSpectrumSwitch(int value) { assign(&Values::svgSpectrumSwitch, value); }

    /// Default 0; 0 to 2.
    int getDisplayNonSignificantMatches() const { return values_.displayNonSignificantMatches; }
    void setDisplayNonSignificantMatches(int value) {
        assign(&Values::displayNonSignificantMatches, value);
    }

    /// The modification that is the light label of ICAT quantitation. Default "ICAT_light".
    std::string getICATLight() const { return values_.icatLight; }
    void setICATLight(const char* value) { assign(&Values::icatLight, value); }

    /// Default "ICAT_heavy".
    std::string getICATHeavy() const { return values_.icatHeavy; }
    void setICATHeavy(const char* value) { assign(&Values::icatHeavy, value); }

    /// Default "C"; cannot be set empty.
    std::string getICATFilter() const { return values_.icatFilter; }
    void setICATFilter(const char* value) { assign(&Values::icatFilter, value); }

    /// Default "ICAT"; cannot be set empty.
    std::string getICATQuantitationMethod() const { return values_.icatQuantitationMethod; }
    void setICATQuantitationMethod(const char* value) {
        assign(&Values::icatQuantitationMethod, value);
    }

    /// The order of matches that belong to no protein: "scoredown", "queryup" or "intdown". Default
    /// "scoredown".
    std::string getSortUnassigned() const { return values_.sortUnassigned; }
    void setSortUnassigned(std::string value) { assign(&Values::sortUnassigned, value); }

    /// Key ReportNumberChoices: the numbers of hits that the search form offers, indexed from 0.
    /// Each is at least 1, or -1 for "Auto". An index out of range reads as 0.
    int getNumberOfReportNumberChoices() const;
    int getReportNumberChoice(int index) const;
    void setReportNumberChoice(int index, int value);
    void appendReportNumberChoice(int value);
    void clearReportNumberChoices();

    /// Key TargetFDRPercentages: the false discovery rates (the share of accepted matches that are
    /// wrong) that reports offer, in percent and above 0, indexed from 0. An index out of range
    /// reads as 0. Clearing the list keeps the index of the default.
    int getNumberOfTargetFDRPercentages() const;
    double getTargetFDRPercentage(int index) const;
    bool isDefaultTargetFDRPercentage(int index) const;
    void setTargetFDRPercentage(int index, double value, bool isDefault);
    void setDefaultTargetFDRPercentage(int index);
    void appendTargetFDRPercentage(double value, bool isDefault);
    void clearTargetFDRPercentages();

    /// Keys ReviewColWidths and ReviewColDisplay: the layout of the search log. A width is at
    /// least 1. An unknown column reads as 0 or false.
    int getReviewColWidth(ZV_REVIEW_COL column) const;
    void setReviewColWidth(ZV_REVIEW_COL column, int width);
    bool getReviewColDisplay(ZV_REVIEW_COL column) const;
    void setReviewColDisplay(ZV_REVIEW_COL column, bool display);

    /// Key IgnoreDupeAccessions: the databases in which an accession (a protein's identifier) may
    /// occur twice, indexed from 0. An index out of range reads as empty. Letter case counts.
    unsigned int getNumberOfIgnoreDupeAccessions() const;
    std::string getIgnoreDupeAccession(unsigned int index) const;
    bool isInIgnoreDupeAccessionList(std::string accession) const;
    void setIgnoreDupeAccession(unsigned int index, std::string accession);
    void appendIgnoreDupeAccession(std::string accession);
    void clearIgnoreDupeAccessions();

    /// Key ReportBuilderColumnArrangement_n, with n from 1 to MAX_REPORTBUILDER_COL_ARR: a named
    /// list of columns, "Name:column,column". Empty if there is none; an empty value deletes it.
    std::string getReportBuilderColumnArrangement(int n) const;
    void setReportBuilderColumnArrangement(int n, std::string value);

    /// Reports and empties every malformed arrangement. The lines stay as they are.
    void checkReportBuilderColumnArrangement(zv_errs& errors);

    /// Key SpectrumViewerColourScheme_name: pairs such as "unmatched=black,library_peak=#0000ff".
    /// Names are found without regard to case; an unknown one reads as empty.
    std::vector<std::string> getSpectrumViewerColourSchemeNames() const;
    std::string getSpectrumViewerColourSchemeString(std::string name) const;

    /// Adds or changes a scheme. An empty value deletes its line and keeps its name. With `check`
    /// nothing happens unless this and all other schemes are well formed.
    void setSpectrumViewerColourSchemeString(std::string name, std::string value, bool check);

    /// Reports every malformed scheme and, with `fix`, empties it.
    void checkSpectrumViewerColourSchemes(zv_errs& errors, bool fix);

    /// Key SpectrumViewerDefaultColourScheme. The setter takes only the exact name of a scheme.
    /// Default "screen".
    std::string getSpectrumViewerDefaultColourSchemeName() const {
        return values_.spectrumViewerDefaultColourScheme;
    }
    void setSpectrumViewerDefaultColourSchemeName(std::string value);

    /// @}

    /// @name Percolator, the external program that re-scores matches by machine learning
    /// @{

    /// Whether reports use Percolator's scores unless told otherwise. Default off.
    bool isPercolator() const { return values_.percolator; }
    void setPercolator(bool value) { assign(&Values::percolator, value); }

    /// The properties of a match that Percolator learns from, separated by commas. Cannot be set
    /// empty.
    std::string getPercolatorFeatures() const { return values_.percolatorFeatures; }
    void setPercolatorFeatures(std::string value) { assign(&Values::percolatorFeatures, value); }

    /// The fewest queries that Percolator is used for. Default 750; at least 1.
    int getPercolatorMinQueries() const { return values_.percolatorMinQueries; }
    void setPercolatorMinQueries(int value) { assign(&Values::percolatorMinQueries, value); }

    /// The fewest database sequences that Percolator is used for. Default 100; at least 1.
    int getPercolatorMinSequences() const { return values_.percolatorMinSequences; }
    void setPercolatorMinSequences(int value) { assign(&Values::percolatorMinSequences, value); }

    /// Default off.
    bool isPercolatorUseProteins() const { return values_.percolatorUseProteins; }
    void setPercolatorUseProteins(bool value) { assign(&Values::percolatorUseProteins, value); }

    /// Whether Percolator learns from retention times: when each peptide reached the instrument.
    /// Default off.
    bool isPercolatorUseRT() const { return values_.percolatorUseRT; }
    void setPercolatorUseRT(bool value) { assign(&Values::percolatorUseRT, value); }

    /// Default 20; at least 1.
    int getPercolatorTargetRankScoreThreshold() const {
        return values_.percolatorTargetRankScoreThreshold;
    }
    void setPercolatorTargetRankScoreThreshold(int value) {
        assign(&Values::percolatorTargetRankScoreThreshold, value);
    }

    /// Default 0.2; 0 to 1.
    double getPercolatorTargetRankRelativeThreshold() const {
        return values_.percolatorTargetRankRelativeThreshold;
    }
    void setPercolatorTargetRankRelativeThreshold(double value) {
        assign(&Values::percolatorTargetRankRelativeThreshold, value);
    }

    /// Percolator's command-line options. Default "-i 10 -D 14 -v 0".
    std::string getPercolatorExeFlags() const { return values_.percolatorExeFlags; }
    void setPercolatorExeFlags(const char* value) { assign(&Values::percolatorExeFlags, value); }

    /// The options without the one for retention times ("-D" or "--doc" and its value), unless
    /// both arguments are true.
    std::string getPercolatorRtFlags(bool hasRetentionTimes, bool useRetentionTimes) const;

    /// All of Percolator's arguments for `files`: its input, its target results and its decoy
    /// results, in that order. Empty if there are fewer than three.
    std::string getPercolatorExeFlags(bool hasRetentionTimes, std::vector<std::string> files,
                                      PERC_EXE_RT mode = PERC_EXE_RT_USE_OPTIONS) const;

    /// @}

    /// @name Threads, results files and submission
    /// @{

    /// The threads that write Percolator's input. Default 4; at least 0.
    int getCreatePipThreads() const { return values_.createPipThreads; }
    void setCreatePipThreads(int value) { assign(&Values::createPipThreads, value); }

    /// Default 2000; at least 0.
    int getCreatePipThreadBlockSize() const { return values_.createPipThreadBlockSize; }
    void setCreatePipThreadBlockSize(int value) {
        assign(&Values::createPipThreadBlockSize, value);
    }

    /// Default on.
    bool isTransferParsingToNodes() const { return values_.transferParsingToNodes; }
    void setTransferParsingToNodes(bool value) { assign(&Values::transferParsingToNodes, value); }

    /// Default 4; at least 1. Also takes -1 and -100, which the server interprets.
    int getVorlexFileProcessingThreads() const { return values_.vorlexFileProcessingThreads; }
    void setVorlexFileProcessingThreads(int value);

    /// Default 4; at least 1. -1 stands for the default.
    int getInputFileParsingThreads() const { return values_.inputFileParsingThreads; }
    void setInputFileParsingThreads(int value);

    /// Default 4; at least 1. -1 stands for the default.
    int getChunkReadingThreads() const { return values_.chunkReadingThreads; }
    void setChunkReadingThreads(int value);

    /// Default 4; at least 1. -1 stands for the default.
    int getChunkPreparationThreads() const { return values_.chunkPreparationThreads; }
    void setChunkPreparationThreads(int value);

    /// Default off.
    bool isAlwaysCreateDat28ResultsFile() const { return values_.alwaysCreateDat28ResultsFile; }
    void setAlwaysCreateDat28ResultsFile(bool value) {
        assign(&Values::alwaysCreateDat28ResultsFile, value);
    }

    /// Default on.
    bool isVxqSqlQueriesInTransactions() const { return values_.vxqSqlQueriesInTransactions; }
    void setVxqSqlQueriesInTransactions(bool value) {
        assign(&Values::vxqSqlQueriesInTransactions, value);
    }

    /// Default off.
    bool isCreateLegacyModAndSubstitutionFiles() const {
        return values_.createLegacyModAndSubstitutionFiles;
    }
    void setCreateLegacyModAndSubstitutionFiles(bool value) {
        assign(&Values::createLegacyModAndSubstitutionFiles, value);
    }

    /// "async" or "direct". Default "async".
    std::string getSearchSubmitMode() const { return values_.searchSubmitMode; }
    void setSearchSubmitMode(std::string value) { assign(&Values::searchSubmitMode, value); }

    /// The results files that a search writes: "vxq" (a database), "dat28" (text) or "dat28,vxq".
    /// The setter takes the two words in any order and passes over others. Default "vxq".
    std::string getSearchSubmitOutputFormat() const { return values_.searchSubmitOutputFormat; }
    void setSearchSubmitOutputFormat(std::string value);

    /// The names of the accepted input formats, separated by single commas. Default "Vorlex
    /// generic,mzML (.mzML)".
    std::string getSearchSubmitAcceptedFileTypes() const {
        return values_.searchSubmitAcceptedFileTypes;
    }
    void setSearchSubmitAcceptedFileTypes(std::string value) {
        assign(&Values::searchSubmitAcceptedFileTypes, value);
    }

    /// One of the search form's choices: "1+" to "8+", "1-" to "8-", "Mr", "2+ and 3+", "1+, 2+ and
    /// 3+", "2+, 3+ and 4+", or one of the last three with minus signs. Default "2+, 3+ and 4+".
    std::string getSearchSubmitDefaultPeptideCharge() const {
        return values_.searchSubmitDefaultPeptideCharge;
    }
    void setSearchSubmitDefaultPeptideCharge(std::string value) {
        assign(&Values::searchSubmitDefaultPeptideCharge, value);
    }

    /// @}

private:
    friend class zv_datfile;
    friend class kestrix_internal::OptionReader;
    using Values = kestrix_internal::OptionValues;

    /// Check a value against its setting's row of the option table, store it and write its line.
    void assign(bool Values::*setting, bool value);
    void assign(int Values::*setting, int value);
    void assign(double Values::*setting, double value);
    void assign(std::string Values::*setting, const char* value);
    void assign(std::string Values::*setting, const std::string& value);

    void writePrecursorCutOut();
    void writeReportNumberChoices();
    void writeTargetFDRPercentages();
    void writeIgnoreDupeAccessions();

    bool sectionAvailable_ = false;
    Values values_;
    /// As checkExecAfterSearch() last left them.
    std::vector<kestrix_internal::CommandAfterSearch> checkedCommands_;
};

} // namespace zentavo
