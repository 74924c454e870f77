/*
 * Plain data with no logic: the settings of the Options section as typed values, apart from the
 * section's text lines. zv_vorlexoptions holds one OptionValues, and its simple setters pass a
 * pointer to a member to assign(), whose overload is picked by the member's type. Changing a
 * member's type therefore changes how it is checked and written. The empty braces give only zero
 * or false, not the defaults: mailTransport starts at 0 here, but its default is 2.
 */
#pragma once

// The storage behind zv_vorlexoptions. Nothing here is for callers.

#include "kestrix/server_config/blast_accession.hpp"

#include <array>
#include <string>
#include <vector>

namespace kestrix_internal {

/// One ExecAfterSearch setting, taken apart.
struct CommandAfterSearch {
    // "waitfor:0;logging:2, Title, program %resultfilepath" gives waitFor 0, loggingLevel 2, the
    // title "Title" and the rest as the command.
    std::string command;
    std::string title;
    std::string otherOptions;
    // Counts commands from 1, so 3 means element 2 of a list; 0 waits for none.
    int waitFor = 0;
    int loggingLevel = 0;
};

struct ColourScheme {
    std::string name;
    // Can be empty while the name stays, because setting an empty value deletes only the line.
    std::string colours;
};

/// The value of every setting. The keys, defaults and ranges are in the option table.
struct OptionValues {
    // Must match the number of ZV_REVIEW_COL values, whose last, REVIEW_COL_DATA_FILE, is 15.
    static constexpr int kReviewColumns = 16;

    bool saveLastQueryAsc{};
    bool saveEveryLastQueryAsc{};
    bool emailUsersEnabled{};
    bool emailErrorsEnabled{};
    bool forkForUnixApache{};
    bool useHTTPProxyForFTP{};
    bool useHTTPProxyForHTTPS{};
    bool encryptURL{};
    bool allowEmbeddedConfigInMimeInput{};
    bool clientResultFileMimeRefining{};
    bool iteratePMFIntensities{};
    bool autoSelectCharge{};
    bool storeModPermutations{};
    bool alwaysEnableAutoDecoySearch{};
    bool matchOppositeCrosslinkPairs{};
    bool moveOldDbToOldDir{};
    bool removeOldIndexFiles{};
    bool requireBoldRed{};
    bool labelAll{};
    bool showAllFromErrorTolerant{};
    bool percolator{};
    bool percolatorUseProteins{};
    bool percolatorUseRT{};
    bool transferParsingToNodes{};
    bool alwaysCreateDat28ResultsFile{};
    bool vxqSqlQueriesInTransactions{};
    bool createLegacyModAndSubstitutionFiles{};

    int uniqueJobStartNumber{};
    int mailTransport{};
    int emailTimeOutPeriod{};
    int monitorEmailCheckFreq{};
    int monitorTestTimeout{};
    int unixWebUserGroup{};
    int maxSequenceLen{};
    // After setMaxSequenceLen(40000) this keeps its value, but reading the saved MaxSequenceLen
    // line back sets it to 10000.
    int maxNumPeptides{};
    int maxConcurrentSearches{};
    int maxSearchesPerUser{};
    int maxQueries{};
    int maxDatabases{};
    int maxDescriptionLen{};
    int centroidWidthCount{};
    int maxVarMods{};
    int maxEtVarMods{};
    int errTolMaxAccessions{};
    int minPepLenInSearch{};
    int maxPepModArrangements{};
    int maxPepNumVarMods{};
    int maxPepNumModifiedSites{};
    int mudpit{};
    // A DECOY_ALGORITHM held as an int. The lowest bit marks whole-protein methods: 3 & 1 is 1, 8
    // & 1 is 0.
    int decoyTypeSpecific{};
    int decoyTypeNoEnzyme{};
    int minPeakIteration{};
    int dechargeFragmentPeaks{};
    int spectraPerLibraryBlock{};
    int crawlerNumPeaksPer100Da{};
    int maxIntactCrosslinkPeptides{};
    int splitNumberOfQueries{};
    int splitDataFileSize{};
    int featureTableLength{};
    int massDecimalPlaces{};
    int ionsDecimalPlaces{};
    int intensitySigFigs{};
    int minPepLenInPepSummary{};
    int proteinsInResultsFile{};
    int selectSwitch{};
    int proteinFamilySwitch{};
    int svgSpectrumSwitch{};
    int displayNonSignificantMatches{};
    int percolatorMinQueries{};
    int percolatorMinSequences{};
    int percolatorTargetRankScoreThreshold{};
    int createPipThreads{};
    int createPipThreadBlockSize{};
    // Can hold -1 or -100 as well as a count, so do not size anything by it unchecked.
    int vorlexFileProcessingThreads{};
    int inputFileParsingThreads{};
    int chunkReadingThreads{};
    int chunkPreparationThreads{};

    double centroidWidth{};
    double minEtagMassDelta{};
    double maxEtagMassDelta{};
    double featureTableMinScore{};
    // Also serves as a switch: 0.3 reads as on, and switching it on replaces 0.3 with 1.
    double showSubsets{};
    double sigThreshold{};
    double siteAnalysisMD10Prob{};
    double ignoreIonsScoreBelow{};
    double mudpitSwitch{};
    double percolatorTargetRankRelativeThreshold{};

    std::string lastQueryAscFile;
    std::string errorLogFile;
    std::string searchLogFile;
    std::string monitorLogFile;
    std::string interFileBasePath;
    std::string interFileRelPath;
    std::string vorlexCmdLine;
    std::string testDirectory;
    std::string vorlexControlFile;
    std::string vorlexNodeControlFile;
    std::string vorlexJobIdFile;
    std::string getSeqJobIdFile;
    std::string resultsPerlScript;
    std::string noResultsScript;
    std::string resultsFullURL;
    std::string resultsPerlScript2;
    std::string resultsFullURL2;
    std::string logoImageFile;
    std::string monitorPidFile;
    std::string formVersion;
    std::string vorlexMessage;
    std::string resultsFileFormatVersion;
    std::string cacheDirectory;
    std::string resfileCache;
    std::string resultsCache;
    std::string taxBrowserUrl;
    std::string compressToolAA;
    std::string compressToolNA;
    std::string compressToolSL;
    std::string librarySearch;
    std::string emailService;
    std::string emailPassword;
    std::string emailProfile;
    std::string sendmailPath;
    std::string emailFromUser;
    std::string emailFromTextName;
    std::string mailTempFile;
    std::string errMessageEmailTo;
    std::string ntMonitorGroup;
    std::string ntIUserGroup;
    std::string proxyType;
    std::string proxyServer;
    std::string proxyUsername;
    std::string proxyPassword;
    std::string icatLight;
    std::string icatHeavy;
    std::string icatFilter;
    std::string icatQuantitationMethod;
    std::string sortUnassigned;
    std::string spectrumViewerDefaultColourScheme;
    std::string percolatorFeatures;
    std::string percolatorExeFlags;
    std::string searchSubmitMode;
    std::string searchSubmitOutputFormat;
    std::string searchSubmitAcceptedFileTypes;
    std::string searchSubmitDefaultPeptideCharge;

    // No assign() overload takes a long long, hence the separate setter.
    long long vmemory{};
    // Octal in the file: the text 777 means 511 in decimal.
    int unixDirPerm{};
    bool unixDirPermDefined{};
    // Both limits share one PrecursorCutOut line, so changing either one rewrites the pair.
    double precursorCutOutLower{};
    double precursorCutOutUpper{};
    // getGetSeqBlastAccession() returns this member's address, which is valid only as long as the
    // options object.
    zentavo::zv_blastaccession blastAccession;
    std::vector<int> reportNumberChoices;
    std::vector<double> targetFdrPercentages;
    // Counts from 0 and outlives a cleared list, so it can point past the end of
    // targetFdrPercentages.
    int defaultTargetFdrIndex{};
    std::array<int, kReviewColumns> reviewColWidths{};
    std::array<bool, kReviewColumns> reviewColDisplay{};
    std::vector<std::string> ignoreDupeAccessions;
    std::vector<std::string> columnArrangements;
    std::vector<ColourScheme> colourSchemes;
    // The unsplit texts. The split copies in checkedCommands_ lag behind until
    // checkExecAfterSearch() runs again.
    std::vector<std::string> execAfterSearch;
};

} // namespace kestrix_internal
