#include "server_config/options/option_table.hpp"

#include <limits>

#include "server_config/options/option_syntax.hpp"

namespace kestrix_internal {
namespace {

using Values = OptionValues;
using enum FlagReading;
using enum Precision;
using enum Remedy;

constexpr Range<int> between(int lowest, int highest) {
    return {lowest, highest};
}

constexpr Range<int> atLeast(int lowest) {
    return {lowest, std::numeric_limits<int>::max()};
}

constexpr Range<int> kAnyInteger = atLeast(std::numeric_limits<int>::min());

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr Range<double> kAnyReal{-kInfinity, kInfinity};
constexpr Range<double> kNotNegative{0, kInfinity};
constexpr Range<double> kPositive = kNotNegative.withoutLowest();
constexpr Range<double> kFraction{0, 1};
constexpr Range<double> kFractionBelowOne = kFraction.withoutHighest();
constexpr Range<double> kProbability{1e-18, 1};
constexpr Range<double> kOpenProbability = kProbability.withoutLowest().withoutHighest();
constexpr Range<double> kCentroidWidths = Range<double>{0, 10}.withoutLowest().withoutHighest();

bool anyText(std::string_view) {
    return true;
}

bool nonEmpty(std::string_view text) {
    return !text.empty();
}

// Key, member, default, how the number is read.
constexpr FlagOption kFlagOptions[] = {
    {"SaveLastQueryAsc", &Values::saveLastQueryAsc, false, kIfNumber},
    {"SaveEveryLastQueryAsc", &Values::saveEveryLastQueryAsc, true, kIfNumber},
    {"EmailUsersEnabled", &Values::emailUsersEnabled, false, kIfNumber},
    {"EmailErrorsEnabled", &Values::emailErrorsEnabled, false, kIfNumber},
    {"ForkForUnixApache", &Values::forkForUnixApache, false, kLenient},
    {"UseHTTPProxyForFTP", &Values::useHTTPProxyForFTP, false, kLenient},
    {"UseHTTPProxyForHTTPS", &Values::useHTTPProxyForHTTPS, false, kLenient},
    {"EncryptURL", &Values::encryptURL, false, kLenient},
    {"AllowEmbeddedConfigInMimeInput", &Values::allowEmbeddedConfigInMimeInput, false, kStrict},
    {"ClientResultFileMimeRefining", &Values::clientResultFileMimeRefining, true, kStrict},
    {"IteratePMFIntensities", &Values::iteratePMFIntensities, true, kLenient},
    {"AutoSelectCharge", &Values::autoSelectCharge, true, kLenient},
    {"StoreModPermutations", &Values::storeModPermutations, true, kLenient},
    {"AlwaysEnableAutoDecoySearch", &Values::alwaysEnableAutoDecoySearch, true, kStrict},
    {"MatchOppositeCrosslinkPairs", &Values::matchOppositeCrosslinkPairs, false, kLenient},
    {"MoveOldDbToOldDir", &Values::moveOldDbToOldDir, true, kLenient},
    {"RemoveOldIndexFiles", &Values::removeOldIndexFiles, true, kLenient},
    {"RequireBoldRed", &Values::requireBoldRed, false, kLenient},
    {"LabelAll", &Values::labelAll, false, kLenient},
    {"ShowAllFromErrorTolerant", &Values::showAllFromErrorTolerant, false, kLenient},
    {"Percolator", &Values::percolator, false, kLenient},
    {"PercolatorUseProteins", &Values::percolatorUseProteins, false, kLenient},
    {"PercolatorUseRT", &Values::percolatorUseRT, false, kLenient},
    {"TransferParsingToNodes", &Values::transferParsingToNodes, true, kStrict},
    {"AlwaysCreateDat28ResultsFile", &Values::alwaysCreateDat28ResultsFile, false, kStrict},
    {"VxqSqlQueriesInTransactions", &Values::vxqSqlQueriesInTransactions, true, kStrict},
    {"CreateLegacyModAndSubstitutionFiles", &Values::createLegacyModAndSubstitutionFiles, false,
     kStrict},
};

// Key, member, default, what a file may say, the remedies for a number out of that range and for
// no number, what the setter takes. The two ranges differ in places; callers rely on both.
constexpr NumberOption<int> kIntegerOptions[] = {
    {"UniqueJobStartNumber", &Values::uniqueJobStartNumber, 1234, atLeast(0), kDefaultAndWarn,
     kKeep, atLeast(0)},
    {"MailTransport", &Values::mailTransport, 2, between(0, 3), kDefaultAndWarn, kKeep,
     between(0, 3)},
    {"EmailTimeOutPeriod", &Values::emailTimeOutPeriod, 120, atLeast(1), kDefaultAndWarn, kKeep,
     atLeast(1)},
    {"MonitorEmailCheckFreq", &Values::monitorEmailCheckFreq, 300, atLeast(1), kDefaultAndWarn,
     kKeep, atLeast(1)},
    {"MonitorTestTimeout", &Values::monitorTestTimeout, 1200, atLeast(1), kDefaultAndWarn, kKeep,
     atLeast(1)},
    {"UnixWebUserGroup", &Values::unixWebUserGroup, -1, kAnyInteger, kDefaultAndWarn, kKeep,
     kAnyInteger},
    {"MaxSequenceLen", &Values::maxSequenceLen, 80000, atLeast(101), kDefaultAndWarn, kDefault,
     atLeast(100)},
    {"MaxNumPeptides", &Values::maxNumPeptides, 20000, atLeast(1), kDefaultAndWarn, kKeep,
     atLeast(1)},
    {"MaxConcurrentSearches", &Values::maxConcurrentSearches, 10, atLeast(1), kDefaultAndWarn,
     kDefault, atLeast(1)},
    {"MaxSearchesPerUser", &Values::maxSearchesPerUser, 0, atLeast(0), kDefaultAndWarn, kDefault,
     atLeast(0)},
    {"MaxQueries", &Values::maxQueries, 10000, atLeast(10), kClamp, kKeep, atLeast(10)},
    {"MaxDatabases", &Values::maxDatabases, 64, atLeast(64), kDefaultAndWarn, kDefault,
     atLeast(64)},
    {"MaxDescriptionLen", &Values::maxDescriptionLen, 100, atLeast(1), kDefaultAndWarn, kDefault,
     atLeast(1)},
    {"CentroidWidthCount", &Values::centroidWidthCount, 1000, atLeast(1), kDefaultAndWarn, kKeep,
     atLeast(1)},
    {"MaxVarMods", &Values::maxVarMods, 9, between(0, 32), kDefaultAndWarn, kKeep, between(0, 32)},
    {"MaxEtVarMods", &Values::maxEtVarMods, 2, between(0, 31), kDefaultAndWarn, kKeep,
     between(0, 31)},
    {"ErrTolMaxAccessions", &Values::errTolMaxAccessions, 0, atLeast(0), kDefaultAndWarn, kKeep,
     atLeast(0)},
    {"MinPepLenInSearch", &Values::minPepLenInSearch, 3, kAnyInteger, kDefaultAndWarn,
     kDefaultAndWarn, atLeast(0)},
    {"MaxPepModArrangements", &Values::maxPepModArrangements, 64, between(0, 1000000),
     kDefaultAndWarn, kDefaultAndWarn, between(0, 1000000)},
    {"MaxPepNumVarMods", &Values::maxPepNumVarMods, 3, between(0, 10000), kDefaultAndWarn,
     kDefaultAndWarn, between(0, 10000)},
    {"MaxPepNumModifiedSites", &Values::maxPepNumModifiedSites, 5, between(0, 10000),
     kDefaultAndWarn, kDefaultAndWarn, between(0, 10000)},
    {"Mudpit", &Values::mudpit, 1000, kAnyInteger, kDefaultAndWarn, kKeepAndWarn, atLeast(1)},
    {"DecoyTypeSpecific", &Values::decoyTypeSpecific, 1, between(1, 8), kDefaultAndWarn, kKeep,
     between(1, 8)},
    {"DecoyTypeNoEnzyme", &Values::decoyTypeNoEnzyme, 3, between(1, 8), kDefaultAndWarn, kKeep,
     between(1, 8)},
    {"MinPeakIteration", &Values::minPeakIteration, 1, between(1, 10), kDefaultAndWarn, kKeep,
     kAnyInteger},
    {"DechargeFragmentPeaks", &Values::dechargeFragmentPeaks, 10, kAnyInteger, kDefaultAndWarn,
     kDefault, atLeast(0)},
    {"SpectraPerLibraryBlock", &Values::spectraPerLibraryBlock, 500000, atLeast(1), kKeepAndWarn,
     kDefault, atLeast(1)},
    {"CrawlerNumPeaksPer100Da", &Values::crawlerNumPeaksPer100Da, 100, between(1, 1000000),
     kKeepAndWarn, kDefault, between(1, 1000000)},
    {"MaxIntactCrosslinkPeptides", &Values::maxIntactCrosslinkPeptides, 1000000, kAnyInteger,
     kDefaultAndWarn, kDefault, atLeast(1)},
    {"SplitNumberOfQueries", &Values::splitNumberOfQueries, 2000, atLeast(1), kDefaultAndWarn,
     kKeep, atLeast(1)},
    {"SplitDataFileSize", &Values::splitDataFileSize, 20000000, atLeast(1), kDefaultAndWarn, kKeep,
     atLeast(1)},
    {"FeatureTableLength", &Values::featureTableLength, 30000, atLeast(0), kDefaultAndWarn, kKeep,
     atLeast(1)},
    {"MassDecimalPlaces", &Values::massDecimalPlaces, 2, between(1, 20), kDefaultAndWarn, kKeep,
     between(1, 20)},
    {"IonsDecimalPlaces", &Values::ionsDecimalPlaces, 2, between(1, 20), kDefaultAndWarn, kKeep,
     between(1, 20)},
    {"IntensitySigFigs", &Values::intensitySigFigs, 2, between(1, 20), kDefaultAndWarn, kKeep,
     between(1, 20)},
    {"MinPepLenInPepSummary", &Values::minPepLenInPepSummary, 7, atLeast(1), kDefault, kKeep,
     atLeast(1)},
    {"ProteinsInResultsFile", &Values::proteinsInResultsFile, 2, between(1, 3), kDefaultAndWarn,
     kKeep, between(1, 3)},
    {"SelectSwitch", &Values::selectSwitch, 1000, atLeast(1), kDefaultAndWarn, kKeep, atLeast(0)},
    {"ProteinFamilySwitch", &Values::proteinFamilySwitch, 1, atLeast(1), kDefaultAndWarn, kDefault,
     atLeast(1)},
    {"SVGSpectrumSwitch", &Values::svgSpectrumSwitch, 2000, between(0, 100000), kDefaultAndWarn,
     kDefault, between(0, 100000)},
    {"DisplayNonSignificantMatches", &Values::displayNonSignificantMatches, 0, between(0, 2),
     kKeepAndWarn, kDefault, between(0, 2)},
    {"PercolatorMinQueries", &Values::percolatorMinQueries, 750, atLeast(1), kDefaultAndWarn,
     kDefault, atLeast(1)},
    {"PercolatorMinSequences", &Values::percolatorMinSequences, 100, atLeast(1), kDefaultAndWarn,
     kDefault, atLeast(1)},
    {"PercolatorTargetRankScoreThreshold", &Values::percolatorTargetRankScoreThreshold, 20,
     atLeast(1), kDefaultAndWarn, kDefault, atLeast(1)},
    {"CreatePipThreads", &Values::createPipThreads, 4, atLeast(0), kDefaultAndWarn, kDefault,
     atLeast(0)},
    {"CreatePipThreadBlockSize", &Values::createPipThreadBlockSize, 2000, atLeast(1),
     kDefaultAndWarn, kDefault, atLeast(0)},
    {"VorlexFileProcessingThreads", &Values::vorlexFileProcessingThreads, 4, atLeast(1),
     kDefaultAndWarn, kDefault, atLeast(1)},
    {"InputFileParsingThreads", &Values::inputFileParsingThreads, 4, atLeast(1), kDefaultAndWarn,
     kDefault, atLeast(1)},
    {"ChunkReadingThreads", &Values::chunkReadingThreads, 4, atLeast(1), kDefaultAndWarn, kDefault,
     atLeast(1)},
    {"ChunkPreparationThreads", &Values::chunkPreparationThreads, 4, atLeast(1), kDefaultAndWarn,
     kDefault, atLeast(1)},
};

// As above, then the precision in which the server reads the number.
constexpr NumberOption<double> kRealOptions[] = {
    {"CentroidWidth", &Values::centroidWidth, 0.25, kCentroidWidths, kKeepAndWarn, kDefault,
     kCentroidWidths, kSingle},
    {"MinEtagMassDelta", &Values::minEtagMassDelta, -130.0, kAnyReal, kDefault, kDefault, kAnyReal,
     kSingle},
    {"MaxEtagMassDelta", &Values::maxEtagMassDelta, 1770.0, kAnyReal, kDefault, kDefault, kAnyReal,
     kSingle},
    {"FeatureTableMinScore", &Values::featureTableMinScore, 13.0, kPositive, kKeepAndWarn, kDefault,
     kPositive, kSingle},
    {"ShowSubSets", &Values::showSubsets, 0.0, kFraction, kDefault, kKeep, kFraction, kDouble},
    {"SigThreshold", &Values::sigThreshold, 0.05, kOpenProbability, kKeepAndWarn, kDefault,
     kProbability, kDouble},
    {"SiteAnalysisMD10Prob", &Values::siteAnalysisMD10Prob, 0.1, kOpenProbability, kKeepAndWarn,
     kDefault, kProbability, kDouble},
    {"IgnoreIonsScoreBelow", &Values::ignoreIonsScoreBelow, 0.0, kNotNegative, kDefaultAndWarn,
     kKeep, kNotNegative, kDouble},
    {"MudpitSwitch", &Values::mudpitSwitch, 0.001, kNotNegative, kDefaultAndWarn, kKeep, kPositive,
     kDouble},
    {"PercolatorTargetRankRelativeThreshold", &Values::percolatorTargetRankRelativeThreshold, 0.2,
     kFractionBelowOne, kKeepAndWarn, kDefault, kFraction, kDouble},
};

// Key, member, default, what a file may say, what the setter takes.
constexpr TextOption kTextOptions[] = {
    {"LastQueryAscFile", &Values::lastQueryAscFile, "../logs/lastquery.asc", nonEmpty, nonEmpty},
    {"ErrorLogFile", &Values::errorLogFile, "../logs/errorlog.txt", nonEmpty, nonEmpty},
    {"SearchLogFile", &Values::searchLogFile, "../logs/searches.log", nonEmpty, nonEmpty},
    {"MonitorLogFile", &Values::monitorLogFile, "../logs/monitor.log", nonEmpty, nonEmpty},
    {"InterFileBasePath", &Values::interFileBasePath, "C:/InetPub/Vorlex/data", nonEmpty, nonEmpty},
    {"InterFileRelPath", &Values::interFileRelPath, "../data", nonEmpty, nonEmpty},
    {"VorlexCmdLine", &Values::vorlexCmdLine, "../cgi/nph-vorlex.exe", nonEmpty, nonEmpty},
    {"TestDirectory", &Values::testDirectory, "../data/test", nonEmpty, nonEmpty},
    {"VorlexControlFile", &Values::vorlexControlFile, "../data/vorlex.control", nonEmpty, nonEmpty},
    {"VorlexNodeControlFile", &Values::vorlexNodeControlFile, "../data/vorlexnode.control",
     nonEmpty, nonEmpty},
    {"VorlexJobIdFile", &Values::vorlexJobIdFile, "../data/vorlex.job", nonEmpty, nonEmpty},
    {"GetSeqJobIdFile", &Values::getSeqJobIdFile, "../data/getseq.job", nonEmpty, nonEmpty},
    {"ResultsPerlScript", &Values::resultsPerlScript, "../cgi/master_results.pl", nonEmpty,
     nonEmpty},
    {"NoResultsScript", &Values::noResultsScript, "../cgi/master_results.pl", nonEmpty, nonEmpty},
    {"ResultsFullURL", &Values::resultsFullURL, "http://www.zentavo.example/cgi/master_results.pl",
     nonEmpty, nonEmpty},
    {"ResultsPerlScript_2", &Values::resultsPerlScript2, "../cgi/master_results_2.pl", nonEmpty,
     nonEmpty},
    {"ResultsFullURL_2", &Values::resultsFullURL2,
     "http://www.zentavo.example/cgi/master_results_2.pl", nonEmpty, nonEmpty},
    {"LogoImageFile", &Values::logoImageFile, "../images/88x31_logo_white.gif", nonEmpty, nonEmpty},
    {"MonitorPidFile", &Values::monitorPidFile, "../bin/monitor.pid", nonEmpty, nonEmpty},
    {"FormVersion", &Values::formVersion, "1.01", nonEmpty, nonEmpty},
    {"VorlexMessage", &Values::vorlexMessage, "", anyText, anyText},
    {"ResultsFileFormatVersion", &Values::resultsFileFormatVersion, "", anyText, anyText},
    {"CacheDirectory", &Values::cacheDirectory, "../data/cache/%Y/%m", nonEmpty, nonEmpty},
    {"ResfileCache", &Values::resfileCache,
     "master_results.pl,master_results_2.pl,peptide_view.pl,protein_view.pl,export_dat.pl,export_dat_2.pl,zv-createpip.exe,ZVAnatomiser.class,vt_getpeaklist.pl,msms_gif.pl,nph-vorlex.exe,zv-searchcontrol.exe,client.pl",
     anyText, anyText},
    {"ResultsCache", &Values::resultsCache,
     "master_results.pl,master_results_2.pl,peptide_view.pl,protein_view.pl,export_dat.pl,export_dat_2.pl,ZVAnatomiser.class,vt_getpeaklist.pl,nph-vorlex.exe,zv-searchcontrol.exe",
     anyText, anyText},
    {"TaxBrowserUrl", &Values::taxBrowserUrl, "", anyText, anyText},
    {"CompressTool_AA", &Values::compressToolAA, "../bin/zv-compress.exe $dbname $dbpath", nonEmpty,
     isFastaToolTemplate},
    {"CompressTool_NA", &Values::compressToolNA, "../bin/zv-compress.exe $dbname $dbpath", nonEmpty,
     isFastaToolTemplate},
    {"CompressTool_SL", &Values::compressToolSL,
     "../bin/NIST/lib2nistcl/lib2nistcl.exe -log9 $logfile -msp2peplib $inputfile $outputdirectory",
     nonEmpty, isLibraryToolTemplate},
    {"LibrarySearch", &Values::librarySearch,
     "../bin/NIST/mspepsearch/MSPepSearch.exe m a P $peptidetoleranceunit $peptidetolerance $iontoleranceunit $iontolerance /LIB $libname /INP $inputfile /OUTTAB $outputfile /HITS 10 /MinMF 0 /NumCompared /OutPrecursorMz /OutDeltaPrecursorMz /OutSpecNum",
     nonEmpty, nonEmpty},
    {"EmailService", &Values::emailService, "", anyText, anyText},
    {"EmailPassword", &Values::emailPassword, "", anyText, anyText},
    {"EmailProfile", &Values::emailProfile, "", anyText, nonEmpty},
    {"sendmailPath", &Values::sendmailPath, "/usr/lib/sendmail", nonEmpty, nonEmpty},
    {"EmailFromUser", &Values::emailFromUser, "", anyText, nonEmpty},
    {"EmailFromTextName", &Values::emailFromTextName, "", anyText, anyText},
    {"MailTempFile", &Values::mailTempFile, "C:/TEMP/MXXXXXX", nonEmpty, nonEmpty},
    {"ErrMessageEmailTo", &Values::errMessageEmailTo, "", anyText, anyText},
    {"NTMonitorGroup", &Values::ntMonitorGroup, "Administrators", nonEmpty, nonEmpty},
    {"NTIUserGroup", &Values::ntIUserGroup, "Guests", nonEmpty, nonEmpty},
    {"ProxyType", &Values::proxyType, "Auto", anyText, anyText},
    {"proxy_server", &Values::proxyServer, "", anyText, anyText},
    {"proxy_username", &Values::proxyUsername, "", anyText, anyText},
    {"proxy_password", &Values::proxyPassword, "", anyText, anyText},
    {"ICATLight", &Values::icatLight, "ICAT_light", anyText, anyText},
    {"ICATHeavy", &Values::icatHeavy, "ICAT_heavy", anyText, anyText},
    {"ICATFilter", &Values::icatFilter, "C", nonEmpty, nonEmpty},
    {"ICATQuantitationMethod", &Values::icatQuantitationMethod, "ICAT", anyText, nonEmpty},
    {"SortUnassigned", &Values::sortUnassigned, "scoredown", isSortOrder, isSortOrder},
    {"SpectrumViewerDefaultColourScheme", &Values::spectrumViewerDefaultColourScheme, "screen",
     nonEmpty, anyText},
    {"PercolatorFeatures", &Values::percolatorFeatures,
     "mScore,lgDScore, mrCalc, charge, dM, dMppm, absDM, absDMppm, isoDM, isoDMppm, mc, varmods, totInt, intMatchedTot,relIntMatchedTot",
     nonEmpty, nonEmpty},
    {"PercolatorExeFlags", &Values::percolatorExeFlags, "-i 10 -D 14 -v 0", nonEmpty, anyText},
    {"SearchSubmitMode", &Values::searchSubmitMode, "async", isSubmitMode, isSubmitMode},
    {"SearchSubmitOutputFormat", &Values::searchSubmitOutputFormat, "vxq", anyText, anyText},
    {"SearchSubmitAcceptedFileTypes", &Values::searchSubmitAcceptedFileTypes,
     "Vorlex generic,mzML (.mzML)", isCommaSeparatedList, isCommaSeparatedList},
    {"SearchSubmitDefaultPeptideCharge", &Values::searchSubmitDefaultPeptideCharge, "2+, 3+ and 4+",
     isPeptideCharge, isPeptideCharge},
};

template <typename Option>
void applyDefaults(Values& values) {
    for (const Option& option : optionTable<Option>()) {
        values.*option.member = option.initial;
    }
}

Values makeDefaults() {
    Values values;
    applyDefaults<FlagOption>(values);
    applyDefaults<NumberOption<int>>(values);
    applyDefaults<NumberOption<double>>(values);
    applyDefaults<TextOption>(values);

    values.vmemory = kUnlimitedMemory;
    values.unixDirPerm = 0777;
    values.precursorCutOutLower = kNoPrecursorCutOut;
    values.precursorCutOutUpper = kNoPrecursorCutOut;
    values.reportNumberChoices = {5, 10, 20, 30, 40, 50};
    values.targetFdrPercentages = {0.1, 0.2, 0.5, 1, 2, 5};
    values.defaultTargetFdrIndex = 3;
    values.reviewColWidths = {7, 8, 8, 27, 30, 100, 32, 25, 6, 13, 4, 4, 6, 16, 7, 32};
    values.reviewColDisplay = {true, true, true, true, true, false, false, true,
                               true, true, true, true, true, false, true,  true};
    values.ignoreDupeAccessions = {"EST_others"};
    values.columnArrangements = {"Standard:family,member,db,acc,score,mass,matches,matches-sig,"
                                 "sequences,sequences-sig,empai,frame,desc"};
    values.colourSchemes = {
        {"screen", "unmatched=black,internal_ion=orange,immonium_ion=orange,"
                   "terminal_series_ion=red,terminal_series_ion_nl=orange,library_peak=blue"}};
    return values;
}

} // namespace

template <>
std::span<const FlagOption> optionTable() {
    return kFlagOptions;
}

template <>
std::span<const NumberOption<int>> optionTable() {
    return kIntegerOptions;
}

template <>
std::span<const NumberOption<double>> optionTable() {
    return kRealOptions;
}

template <>
std::span<const TextOption> optionTable() {
    return kTextOptions;
}

const OptionValues& defaultOptionValues() {
    static const OptionValues defaults = makeDefaults();
    return defaults;
}

} // namespace kestrix_internal
