#pragma once

#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/quantitation/quantitation.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix_internal {
class zv_ms2ratiocalculator;
struct RatioCoefficients;
} // namespace kestrix_internal

namespace zentavo {

class zv_peptidesummary;
class zv_protein;
class zv_quant_helper;
class zv_quant_normalisation;
class zv_quant_ratio;
class zv_umod_configfile;

/// The quantitation result of a search whose method measures its samples in the MS/MS spectra:
/// reporter ions (protocol "reporter") or the fragments of labelled peptides ("multiplex").
///
/// Every component (labelled sample) of the method has an intensity in a match's spectrum, which
/// the summary supplies: corrected (for isotopes or label impurities) and raw. A peptide ratio is a
/// report ratio of the method evaluated on the corrected intensities: a weighted sum of
/// components over another. Reporter intensities belong to the spectrum, so every rank of a
/// query shares those of rank 1; multiplex intensities belong to the match of each rank.
///
/// Peptides are keys by query and rank (a key by query, rank and charge counts as its query and
/// rank). Only eligible matches have ratios: the spectrum has intensities, the match passes the
/// method's quality and modification rules and, when the method asks for it, its sequence is
/// unique to one protein. A search merged from several results files (numbered from 1) may define
/// report ratios differently in each: a peptide's ratio uses the definition of its own file, and
/// the method of this result carries, for each name, that of the lowest-numbered file, the names
/// in byte order.
///
/// Normalisation is done only on request (normalisePeptideRatios, normaliseIntensities); until
/// then every base is 1.0. Protein ratios are the median ("median") or geometric mean
/// ("average") of the protein's usable peptide ratios, one a query, or, for reporter methods
/// only, the ratio of the protein's summed intensities ("weighted"), which has no statistics.
///
/// The summary must outlive the result. A result that could not be made is invalid (error
/// 0x1430, `ERR_KTX_MS2QUANTITATION_FAILEDINIT`, whose text says why) and answers every question
/// with false, nothing, 1.0 or the missing ratio. Results cache what they read, even in const
/// members: one thread at a time. Results are not copied.
class zv_ms2quantitation : public zv_quantitation {
public:
    /// Under the method that the search names, read from its results file.
    explicit zv_ms2quantitation(const zv_peptidesummary& summary);
    /// Under the caller's method, which must be compatible with the search's
    /// (zv_quant_method::isMethodCompatible); the report ratios still come from the results files.
    zv_ms2quantitation(const zv_peptidesummary& summary, const zv_quant_method& method);
    ~zv_ms2quantitation() override;
    zv_ms2quantitation(const zv_ms2quantitation&) = delete;
    zv_ms2quantitation& operator=(const zv_ms2quantitation&) = delete;

    const zv_peptidesummary& getPeptideSummary() const { return *summary_; }

    /// @name Peptide ratios
    /// @{

    /// Whether the key is eligible and its results file defines the ratio. The ratio may still be
    /// missing: a component without intensity, or both sums negative. A component has no
    /// intensity in a spectrum where a peak that reaches it, directly or through the isotope
    /// correction, has an intensity that is not finite; the summary then records warning 0x1438
    /// (`ERR_KTX_MS2QUANTITATION_PEAK_NOT_FINITE`) naming the query on the results file. A value
    /// that is not a number is never given as a ratio.
    bool hasPeptideRatio(const zv_peptide_quant_key& key,
                         const std::string& ratioName) const override;
    /// Divided by the ratio's normalisation base. Infinite when the denominator is 0; missing
    /// when there is no ratio. Weight 1.
    zv_peptide_quant_ratio getPeptideRatio(const zv_peptide_quant_key& key,
                                           const std::string& ratioName) const override;
    /// Exclusions are kept per results file and ratio name; a key with a charge stands for its
    /// query and rank.
    void setPeptideRatioIncluded(const zv_peptide_quant_key& key,
                                 const std::string& ratioName) override;
    void setPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                 const std::string& ratioName) override;
    /// True also whenever it cannot be answered: empty name, a key without a query and rank.
    bool isPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                const std::string& ratioName) const override;

    /// One intensity a component, in the method's order: corrected (divided by the intensity
    /// normalisation bases when "sum" normalisation is on) or raw. Empty for an ineligible key or
    /// when a component has none.
    std::vector<double> getComponentIntensities(const zv_peptide_quant_key& key, bool raw) const;

    /// @}
    /// @name Report ratios
    /// @{

    /// The definition that the method carries for the name: the lowest-numbered file's. Null
    /// when no file defines it. Valid until the ratios are changed.
    const zv_quant_ratio* getCombinedReportRatio(const std::string& ratioName) const;
    /// The names of every file, in file order and each file's own order, each once.
    std::vector<std::string> getCombinedReportRatioNames() const;
    /// Defines the ratio in every results file, and puts every normalisation base back to 1.0.
    void setCombinedReportRatio(const std::string& ratioName, const zv_quant_ratio& ratio);
    /// Removes the ratio from every file, with its exclusions and its normalisation base.
    void removeCombinedReportRatio(const std::string& ratioName);

    /// File numbers count from 1; others are refused (null, empty, no change).
    const zv_quant_ratio* getReportRatioFromFile(unsigned int fileNumber,
                                                 const std::string& ratioName) const;
    std::vector<std::string> getReportRatioNamesInFile(unsigned int fileNumber) const;
    /// Defines the ratio in one file. When a ratio `ratioName` exists and `ratio` carries another
    /// non-empty name, it takes that one's place under the new name, with its exclusions. The
    /// base of the name set is 1.0.
    void setReportRatioInFile(unsigned int fileNumber, const std::string& ratioName,
                              const zv_quant_ratio& ratio);
    void removeReportRatioInFile(unsigned int fileNumber, const std::string& ratioName);

    /// @}
    /// @name Normalisation
    /// Peptide-ratio normalisation ("average" or "median") divides every ratio of a name by the
    /// geometric mean or median of that ratio over the normalisation peptides. Intensity
    /// normalisation ("sum", reporter only) divides each component's intensities by its share of
    /// the summed intensities of the normalisation peptides. The normalisation peptides are the
    /// best eligible rank of every query, or of the matches of the proteins or sequences that the
    /// normalisation element lists. A listed accession may start with a database number and "::"
    /// ("1::P12345"), counted from 1: it then stands for the protein of that database only, in a
    /// search of one database too. A number that names no database of the search selects nothing,
    /// with warning 0x1437 (`ERR_KTX_MS2QUANTITATION_NORM_NO_DB`).
    /// @{

    /// Takes the setting (null for none), and puts every base back to 1.0. "sum" outside a
    /// reporter method records warning 0x1431, an unknown method 0x1432; neither normalises.
    void setQuantNormalisation(const zv_quant_normalisation* normalisation);
    bool hasPeptideRatioNormalisation() const;
    bool hasIntensityNormalisation() const;
    void normalisePeptideRatios();
    void normaliseIntensities();
    /// 1.0 for a name that no component has.
    double getIntensityNormalisationBase(const std::string& componentName) const;
    /// A base not above the smallest positive normal double becomes 1.0.
    void setIntensityNormalisationBase(const std::string& componentName, double base);
    void removeIntensityNormalisationBase(const std::string& componentName);
    void removeIntensityNormalisationBases();
    void setQuantOutliers(const zv_quant_outliers* outliers) override;

    /// @}
    /// @name Protein ratios
    /// @{

    /// "median", "average" or "weighted" (reporter only), compared exactly; null means
    /// "median". "weighted" elsewhere records warning 0x1433, another text 0x1434; both then mean
    /// "median".
    void setProteinRatioType(const char* type) override;
    /// The keys of `include` are used even when excluded by setPeptideRatioExcluded; those of
    /// `exclude` never. Of several keys of one query the first usable one in key order counts.
    zv_protein_quant_ratio
    getProteinRatio(const std::string& accession, int db, const std::string& ratioName,
                    const zv_peptide_quant_key_vector& include,
                    const zv_peptide_quant_key_vector& exclude) const override;
    /// With the lists stored by includeProteinPeptideRatioKeys and excludeProteinPeptideRatioKeys.
    zv_protein_quant_ratio getProteinRatio(const std::string& accession, int db,
                                           const std::string& ratioName) const override;
    /// The peptide ratio of each of the protein's keys, in key order; 0 for a missing or infinite
    /// one.
    std::vector<double> getAllProteinRatios(const std::string& accession, int db,
                                            const std::string& ratioName) const override;
    /// Three lists alike: whether each ratio is excluded, infinite, missing.
    std::vector<std::vector<bool>>
    getAllProteinRatioFlags(const std::string& accession, int db,
                            const std::string& ratioName) const override;
    /// Both at once, with the keys. False, leaving the outputs alone, for an invalid result or an
    /// empty accession or ratio name.
    bool getAllProteinRatios(const std::string& accession, int db, const std::string& ratioName,
                             std::vector<double>& values, std::vector<std::vector<bool>>& flags,
                             zv_peptide_quant_key_vector& keys) const;
    /// Stores the protein's list for the ratio, in place of an earlier one; an empty list removes
    /// it.
    void includeProteinPeptideRatioKeys(const std::string& accession, int db,
                                        const std::string& ratioName,
                                        const zv_peptide_quant_key_vector& keys);
    void excludeProteinPeptideRatioKeys(const std::string& accession, int db,
                                        const std::string& ratioName,
                                        const zv_peptide_quant_key_vector& keys);
    using zv_quantitation::countDistinctPeptides;
    /// Keys of one peptide string (ranks or charges of one sequence) count once; keys that no
    /// protein of this result holds count one each.
    int countDistinctPeptides(const std::vector<zv_peptide_quant_key>& keys) const override;

    /// @}
    /// @name The caller's selections on disk
    /// A constant database that keeps the lists of includeProteinPeptideRatioKeys and
    /// excludeProteinPeptideRatioKeys (as query and rank) with the identity of the search's
    /// results files; no ratio or base is stored. Loading records error 0x1430 with the reason.
    /// @{

    /// Replaces the file whole, or leaves it as it was: false for an invalid result, a write
    /// that failed, or a stop asked for through the progress object.
    bool saveCdbFile(const std::string& fileName);
    /// Applies the selections of a file saved from this same search; those of proteins and
    /// ratios that it does not name stay.
    bool loadCdbFile(const char* fileName);
    /// For a merged search: applies files saved from the single searches it merges, in any
    /// order, each query translated to the merged numbering. Nothing is applied unless every file
    /// loads.
    bool loadCdbFiles(const std::vector<std::string>& fileNames);

    /// @}
    /// @name The whole result as XML
    /// @{

    /// Writes the result in the quantitation result schema shared with precursor results: the raw
    /// files and header, the method, then, when `withPeptideGrouping`, whether each peptide of
    /// each protein hit takes part and why not; one "peptideMatch" for every peptide of the
    /// proteins (numbered from 1 in order of first appearance) with its component intensities and
    /// ratios, for the peptide and for each protein holding it; one "proteinHit" a protein that
    /// has peptides, referring to their numbers; and one "peptide" a match, in key order.
    ///
    /// Progress goes to getProgressInfo(), in four sections; a stop asked for there is honoured
    /// after the current hit or peptide. The file is replaced whole or not at all: false, with the
    /// old file as it was, for an invalid result, a file that cannot be written, an element that
    /// could not be made, or a stop. The writer's own errors go to this result's error list, and
    /// are fatal to it.
    bool saveXmlFile(const std::string& fileName, bool withPeptideGrouping);

    /// @}

protected:
    void getSortedFinitePeptideRatioValues(const std::string& ratioName, const KeySet& proteinKeys,
                                           const KeySet& include, const KeySet& exclude,
                                           std::vector<double>& values,
                                           std::vector<double>& weights,
                                           std::vector<zv_peptide_quant_key>& activeKeys,
                                           KeyStates& keyStates) const override;

private:
    // It copies the ratios of a result, as they are before normalisation.
    friend class zv_customquantitation;

    using Calculator = kestrix_internal::zv_ms2ratiocalculator;
    using RatioList = std::vector<zv_quant_ratio>;
    using ExcludedRatios = std::map<std::string, KeySet>;
    using ProteinRatioKey = std::pair<ProteinId, std::string>;

    enum ProteinRatioType { kMedian = 0, kAverage = 1, kWeighted = 2 };

    struct UnnormalisedRatio {
        int file = 0;
        bool infinite = false;
        double value = 0;
    };

    void construct(const zv_quant_method* callerMethod);
    void failInit(const std::string& why);
    bool initialiseReportRatios();
    bool initialiseQuantHelper();
    void initialiseProteinPeptideMapping(const std::string& accession, int db) const;
    bool isEligible(int query, int rank) const;
    bool testPeptideQuality(int query, int rank) const;
    int rankToCanonicalRank(int rank) const { return reporter_ ? 1 : rank; }
    /// The results file of the query, counted from 1, or 0.
    int fileOfQuery(int query) const;
    bool definesRatio(int file, const std::string& ratioName) const;
    /// The lowest file that defines the ratio, or 0.
    int lowestFileDefining(const std::string& ratioName) const;

    /// Corrected intensities of (query, canonical rank), or an empty vector; read once each.
    const std::vector<double>& loadIntensities(int query, int rank) const;
    bool calculateUnnormalisedPeptideRatio(const zv_peptide_quant_key& key,
                                           const std::string& ratioName,
                                           UnnormalisedRatio& ratio) const;
    /// The ratio of (query, rank) under a definition of its file, before normalisation of the
    /// ratio; `scratch` holds intensities divided by their bases between calls.
    bool evaluateRatio(int query, int rank, int file,
                       const kestrix_internal::RatioCoefficients& ratio,
                       std::vector<double>& scratch, bool& infinite, double& value) const;
    const KeySet* excludedSet(int file, const std::string& ratioName) const;

    std::pair<std::string, std::string> setReportRatioInFileOnly(unsigned int file,
                                                                 const std::string& ratioName,
                                                                 const zv_quant_ratio& ratio);
    bool removeReportRatioInFileOnly(unsigned int file, const std::string& ratioName);
    void fixRatioSourceRemovalInQM(const std::string& ratioName);
    void setRatioContentInQM(const std::string& ratioName, int file);
    void rebuildMethodReportRatios();
    RatioList::iterator findInFile(unsigned int file, const std::string& ratioName);
    RatioList::const_iterator findInFile(unsigned int file, const std::string& ratioName) const;

    void setQuantNormalisationOnly(const zv_quant_normalisation* normalisation);
    std::vector<zv_peptide_quant_key>
    selectKeysForNormalisation(const zv_quant_normalisation& normalisation) const;
    void selectAllKeysForNormalisation(std::map<int, zv_peptide_quant_key>& byQuery) const;
    void selectProteinKeysForNormalisation(const zv_quant_normalisation& normalisation,
                                           std::map<int, zv_peptide_quant_key>& byQuery) const;
    void selectPeptideKeysForNormalisation(const zv_quant_normalisation& normalisation,
                                           std::map<int, zv_peptide_quant_key>& byQuery) const;
    std::map<std::string, double> calculatePeptideNormalisationBases() const;

    bool isPeptideRatioUserExcluded(const zv_protein* protein, const std::string& ratioName,
                                    const zv_peptide_quant_key& key) const;
    bool isPeptideRatioUserIncluded(const zv_protein* protein, const std::string& ratioName,
                                    const zv_peptide_quant_key& key) const;
    void failLoad(const std::string& why);

    bool clustersFamilies() const;
    /// The number under which a protein (member 0 for the hit's own) is written: 0 without
    /// families, 1 for a hit's own protein when it has further members, member + 1 for those.
    int familyMemberNumber(int hit, int member) const;
    /// The protein's keys, its mapping made first when it has none yet.
    zv_peptide_quant_key_vector keysForExport(const zv_protein& protein) const;
    bool savePeptideGroupingToXml(kestrix_internal::zv_XMLHelper& xml,
                                  const kestrix_internal::zv_XMLElement& parent,
                                  const zv_protein* protein, int hitNumber, int memberNumber) const;
    bool savePeptideMatchXml(kestrix_internal::zv_XMLHelper& xml,
                             const kestrix_internal::zv_XMLElement& parent,
                             const zv_peptide_quant_key& key, int id) const;
    bool savePeptideRatioToXml(kestrix_internal::zv_XMLHelper& xml,
                               const kestrix_internal::zv_XMLElement& element,
                               zv_peptide_quant_ratio ratio, const zv_protein* protein) const;
    bool saveProteinHitRatiosToXml(kestrix_internal::zv_XMLHelper& xml,
                                   const kestrix_internal::zv_XMLElement& parent,
                                   const zv_protein* protein, int query, int rank) const;
    bool saveEmptyMatrixXml(kestrix_internal::zv_XMLHelper& xml,
                            const kestrix_internal::zv_XMLElement& parent,
                            const std::string& name) const;

    zv_protein_quant_ratio summedIntensityRatio(const std::string& accession, int db,
                                                const std::string& ratioName,
                                                const std::vector<double>& values,
                                                std::vector<zv_peptide_quant_key> activeKeys,
                                                KeyStates keyStates, double normalityPvalue) const;

    int proteinRatioType_ = kMedian;
    const zv_peptidesummary* summary_;
    int numberOfFiles_ = 0;
    std::vector<std::string> componentNames_;
    std::vector<double> intensityBases_;
    bool intensityNormalisation_ = false;
    bool uniqueSequencesRequired_ = false;
    bool reporter_ = false;
    // The helper reads the Unimod configuration for as long as it lives.
    std::unique_ptr<zv_umod_configfile> unimod_;
    std::unique_ptr<zv_quant_helper> helper_;
    std::vector<ExcludedRatios> excludedRatios_;
    std::set<std::pair<std::string, unsigned int>> ratioSources_;
    std::vector<RatioList> reportRatios_;
    std::vector<Calculator> calculators_;

    // Filled as questions are asked.
    // Verdicts and intensities of the search's (query, rank) pairs stand in dense tables, a slot
    // a pair (a query for reporter intensities, which all ranks share); pairs beyond the search
    // in the maps.
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    std::size_t qualitySlot(int query, int rank) const;
    std::size_t intensitySlot(int query, int canonicalRank) const;
    void sizeSlotTables() const;
    mutable int slotQueries_ = -1;
    mutable int slotRanks_ = 0;
    mutable std::vector<std::int8_t> qualitySlots_; // -1 untested, else the verdict
    mutable std::vector<std::vector<double>> intensitySlots_;
    mutable std::vector<bool> intensitySlotsRead_;
    mutable std::unordered_map<std::uint64_t, bool> quality_;
    mutable std::unordered_map<std::uint64_t, std::vector<double>> intensities_;
    mutable bool allKeysScanned_ = false;
    mutable std::map<std::string, KeySet> normalisationPeptides_;
    // The sequences of keys by query and rank, interned: equal sequences, equal numbers.
    mutable std::unordered_map<std::uint64_t, std::uint32_t> peptideSequences_;
    mutable std::unordered_map<std::string, std::uint32_t> sequenceNumbers_;
    std::map<ProteinRatioKey, zv_peptide_quant_key_vector> userExcluded_;
    std::map<ProteinRatioKey, zv_peptide_quant_key_vector> userIncluded_;
};

} // namespace zentavo
