#pragma once

#include "kestrix/summary/vorlex_results.hpp"

#include <string>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

class zv_plintor_data;

/// The options of one search of a Plintor project: how its results are to be summarised and shown
/// (protein grouping, scoring, significance threshold, target false discovery rate, the display of
/// subsets and same sets, spectral-library use), with the search's task ID, its cache file, the
/// project's quantitation method and the search server it ran on.
///
/// Plintor, a companion program, keeps a project as a container of named streams; the project data
/// (`zv_plintor_data`) holds one such record for each of its searches. A record derives the flags
/// of a peptide summary from its options and builds the address of the server's report page.
///
/// A plain value: copies are independent. A record belongs to one thread at a time.
class zv_plintor_data_search {
public:
    /// How protein scores are computed.
    enum eScoring { eAuto = 0, eMudpit = 1, eStandard = 99999999 };

    /// How proteins are gathered: the server's choice, same-set and subset hits into one hit, or
    /// into families.
    enum eGrouping { eGroupAuto = 0, eGroupStandard = 1, eGroupFamily = 2 };

    /// Which matches the report shows: those from sequence databases, from spectral libraries, or
    /// both.
    enum eSpectralLibrary { eUnknown = -1, eFASTA = 0, eLibrary = 1, eIntegrated = 2 };

    /// Every value empty, false or 0, but show same sets (in families too) true, the spectral
    /// library display `eUnknown` and the minimum peptide length 7.
    zv_plintor_data_search();

    /// Stores every value. The target FDR is then decoded from `targetFDRStr`, the base64 text of
    /// the eight bytes of a double (least significant first); empty or undecodable text gives 0.0.
    zv_plintor_data_search(const std::string& taskId, bool loaded, const std::string& cacheFileName,
                           const std::string& quantMethodXml, const std::string& serverURL,
                           const std::string& serverVersion, unsigned int flags,
                           unsigned int flags2, bool requireBoldRed, bool showSamesets,
                           double showSubset, bool loadUnassigned, double significanceThreshold,
                           eScoring scoring, int reporttop, bool errTolPeptide,
                           eGrouping proteinGrouping, bool percolator, double scoreExpectCutOff,
                           bool showSamesetsFamily, bool showSubsetFamily,
                           eSpectralLibrary spectralLibraryDisplayOption,
                           bool percolatorUseProteins, bool percolatorUseRT,
                           int minPepLenInPepSummary, bool targetFDR,
                           const std::string& targetFDRType, const std::string& targetFDRStr,
                           const std::string& machineLearningAdapterSettings);

    zv_plintor_data_search(const zv_plintor_data_search&) = default;
    zv_plintor_data_search& operator=(const zv_plintor_data_search&) = default;

    std::string getTaskId() const { return taskId_; }

    /// Whether the project has this search's results loaded.
    bool getLoaded() const { return loaded_; }

    /// The name of the search's summary cache file.
    std::string getCacheFileName() const { return cacheFileName_; }

    /// The project's quantitation method: a whole quantitation configuration document.
    std::string getQuantMethodXml() const { return quantMethodXml_; }

    /// The base address of the search server, as the project holds it.
    std::string getVorlexServerURL() const { return serverURL_; }

    /// Bits of `zv_vorlexresults::FLAGS` and of `zv_peptidesummary::ZVPEPSUM`.
    unsigned int getPeptideSummaryFlags() const { return flags_; }
    unsigned int getPeptideSummaryFlags2() const { return flags2_; }

    bool getRequireBoldRed() const { return requireBoldRed_; }
    bool getShowSamesets() const { return showSamesets_; }

    /// Above 0.0 turns the display of subsets on.
    double getShowSubset() const { return showSubset_; }
    bool getLoadUnassigned() const { return loadUnassigned_; }

    /// The probability below which a match is significant, such as 0.05.
    double getSignificanceThreshold() const { return significanceThreshold_; }
    eScoring getScoring() const { return scoring_; }

    /// How many protein hits the report shows; -1 leaves it to the server.
    int getReporttop() const { return reporttop_; }

    /// Whether matches of an error-tolerant search are merged into the report.
    bool getErrTolPeptide() const { return errTolPeptide_; }
    eGrouping getProteinGrouping() const { return proteinGrouping_; }
    bool getPercolator() const { return percolator_; }

    /// Matches scoring up to this are left out of the proteins.
    double getScoreExpectCutOff() const { return scoreExpectCutOff_; }
    bool getShowSamesetsFamily() const { return showSamesetsFamily_; }
    bool getShowSubsetFamily() const { return showSubsetFamily_; }
    eSpectralLibrary getSpectralLibraryDisplayOption() const { return spectralLibrary_; }
    bool getPercolatorUseProteins() const { return percolatorUseProteins_; }
    bool getPercolatorUseRT() const { return percolatorUseRT_; }
    int getMinPepLenInPepSummary() const { return minPepLenInPepSummary_; }
    std::string getMachineLearningAdapterSettings() const { return machineLearningSettings_; }

    /// Whether the report aims at a target false discovery rate instead of the significance
    /// threshold.
    bool isTargetFDR() const { return targetFDR_; }

    /// "psm" or "sequence": whether the rate counts matches or distinct sequences.
    std::string getTargetFDRType() const { return targetFDRType_; }

    /// The target FDR as stored: the base64 text of its eight bytes.
    std::string getTargetFDRStr() const { return targetFDRStr_; }

    /// As a fraction: 0.01 for one per cent.
    double getTargetFDR() const { return targetFDRValue_; }

    /// `DS_COUNT_SEQUENCE` for the type "sequence", else `DS_COUNT_PSM`.
    zv_vorlexresults::DECOY_STATS_COUNT_TYPE getFDRCountType() const;

    /// Whether the server's version, read as three numbers "%d.%d.%d", is at least the one given.
    /// False when the version text does not read so.
    bool serverVersionNewerOrSameAs(int major, int minor, int patch) const;

    /// The address of the server's report page ("master_results_2.pl") for the results file
    /// `resultsFileName`, with these options as query keys; which keys depends on the server's
    /// version. Numbers are written in the C locale.
    std::string getVorlexSearchURL(const std::string& resultsFileName) const;

private:
    friend class zv_plintor_data;

    void copyFrom(const zv_plintor_data_search& other);

    /// Reads the record from a `VorlexSearch` element. Missing required fields and elements are
    /// recorded in the holder's error list, and their defaults kept. Always true.
    ///
    /// Throws `StrDecodeError` when `significanceThreshold` is not base64 of at most eight bytes.
    bool extractXml(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);
    void readBlueOptions(kestrix_internal::zv_XMLHelper& xml,
                         const kestrix_internal::zv_XMLElement& options);
    void readTargetFdr(kestrix_internal::zv_XMLHelper& xml,
                       const kestrix_internal::zv_XMLElement& targetFdr);
    void deriveSummaryFlags();

    /// The values that the project, not the search, decides.
    void setMissingBlueOptionValues(const std::string& serverURL, const std::string& serverVersion,
                                    int minPepLenInPepSummary, bool percolatorUseProteins,
                                    bool percolatorUseRT);

    std::string taskId_;
    bool loaded_ = false;
    std::string cacheFileName_;
    std::string quantMethodXml_;
    std::string serverURL_;
    std::string serverVersion_;
    unsigned int flags_ = 0;
    unsigned int flags2_ = 0;
    bool requireBoldRed_ = false;
    bool showSamesets_ = true;
    double showSubset_ = 0.0;
    bool loadUnassigned_ = false;
    double significanceThreshold_ = 0.0;
    eScoring scoring_ = eAuto;
    int reporttop_ = 0;
    bool errTolPeptide_ = false;
    eGrouping proteinGrouping_ = eGroupAuto;
    bool percolator_ = false;
    double scoreExpectCutOff_ = 0.0;
    bool showSamesetsFamily_ = true;
    bool showSubsetFamily_ = false;
    eSpectralLibrary spectralLibrary_ = eUnknown;
    bool percolatorUseProteins_ = false;
    bool percolatorUseRT_ = false;
    int minPepLenInPepSummary_ = 7;
    std::string machineLearningSettings_;
    bool targetFDR_ = false;
    std::string targetFDRType_;
    std::string targetFDRStr_;
    double targetFDRValue_ = 0.0;
};

} // namespace zentavo
