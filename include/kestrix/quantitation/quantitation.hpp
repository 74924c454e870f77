#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quantitation/peptide_key.hpp"
#include "kestrix/quantitation/ratios.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

class zv_peptide;
class zv_peptidesummary;
class zv_progress_info;
class zv_protein;
class zv_quant_outliers;

/// The base of every quantitation result: what callers ask of a result without knowing its kind,
/// and the way the peptide ratios of a protein become a protein ratio.
///
/// A result holds a copy of its quantitation method, the normalisation base of each report ratio
/// (a peptide ratio is read divided by its base), the peptides of each protein as keys, and
/// descriptions of the result and of its raw data files for the result file. Derived classes
/// supply the peptide ratios; this class turns the sorted sample of a protein's usable peptide
/// ratios into a protein ratio. Ratios are combined as natural logarithms, where the ratio 1 is 0:
/// the sample is tested for log-normality (Shapiro-Wilk), the method's outlier test may remove
/// values at either end, and the protein ratio is the median, geometric mean or weighted geometric
/// mean with its spread, standard error and the p-value of the hypothesis that it is 1.
///
/// A protein is an accession and the index of its sequence database. A result is valid while its
/// error list holds no error (as opposed to a warning); an invalid one answers every question with
/// a neutral value: false, an empty list, 1.0 or the missing ratio. Reading a normalisation base
/// enters it, so even the const members change the object: one thread at a time.
class zv_quantitation : public zv_errors {
public:
    virtual ~zv_quantitation() = 0;

    const zv_quant_method& getQuantitationMethod() const { return method_; }

    /// At least 1; below that counts as 1. Sets the method's copy too.
    void setMinNumPeptides(int minNumPeptides);

    /// The base of a ratio name; a name without one is entered with 1.0.
    double getPeptideRatioNormalisationBase(const std::string& ratioName) const;
    /// A base of 0 leaves a stored base as it is, and enters a new name with 1.0.
    void setPeptideRatioNormalisationBase(const std::string& ratioName, double base);
    void removePeptideRatioNormalisationBase(const std::string& ratioName);
    void removePeptideRatioNormalisationBases();

    /// The protein's peptides in key order; empty for an unknown protein.
    zv_peptide_quant_key_vector getPeptideQuantKeys(const std::string& accession, int db) const;

    /// A description of the result; a name given before keeps its first value.
    void addHeaderField(const std::string& name, const std::string& value);
    void clearHeaderFields();
    /// A description of raw file `fileNumber`, counted from 1; files up to it are entered without
    /// fields. A name given before keeps its first value. File 0 is ignored.
    void addRawFileField(unsigned int fileNumber, const std::string& name,
                         const std::string& value);
    void clearRawFileFields();

    /// The progress of the result's long operations, made on first request; another thread may
    /// ask it to stop them.
    const zv_progress_info& getProgressInfo() const;

    virtual bool hasPeptideRatio(const zv_peptide_quant_key& key,
                                 const std::string& ratioName) const = 0;
    virtual zv_peptide_quant_ratio getPeptideRatio(const zv_peptide_quant_key& key,
                                                   const std::string& ratioName) const = 0;
    /// The caller's choice of the peptide ratios that protein ratios use.
    virtual void setPeptideRatioIncluded(const zv_peptide_quant_key& key,
                                         const std::string& ratioName) = 0;
    virtual void setPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                         const std::string& ratioName) = 0;
    virtual bool isPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                        const std::string& ratioName) const = 0;
    /// The outlier test to use; null for none given.
    virtual void setQuantOutliers(const zv_quant_outliers* outliers) = 0;
    /// "median", "average" or "weighted"; null for none given.
    virtual void setProteinRatioType(const char* type) = 0;
    /// With the peptides of `include` used even when excluded, and those of `exclude` left out.
    virtual zv_protein_quant_ratio
    getProteinRatio(const std::string& accession, int db, const std::string& ratioName,
                    const zv_peptide_quant_key_vector& include,
                    const zv_peptide_quant_key_vector& exclude) const = 0;
    virtual zv_protein_quant_ratio getProteinRatio(const std::string& accession, int db,
                                                   const std::string& ratioName) const = 0;
    /// One value for each peptide of the protein, in key order, as the kind of result defines it.
    virtual std::vector<double> getAllProteinRatios(const std::string& accession, int db,
                                                    const std::string& ratioName) const = 0;
    /// Flags for those values, as the kind of result defines them.
    virtual std::vector<std::vector<bool>>
    getAllProteinRatioFlags(const std::string& accession, int db,
                            const std::string& ratioName) const = 0;
    /// The number of distinct peptides among the keys; here every key counts as one.
    virtual int countDistinctPeptides(const zv_peptide_quant_key_vector& keys) const;
    virtual int countDistinctPeptides(const std::vector<zv_peptide_quant_key>& keys) const;

protected:
    using KeySet = std::set<zv_peptide_quant_key>;
    using KeyStates = std::map<zv_peptide_quant_key, int>;
    /// Accession and database index.
    using ProteinId = std::pair<std::string, int>;

    zv_quantitation();
    zv_quantitation(const zv_quantitation& other);
    zv_quantitation& operator=(const zv_quantitation& other);

    int getMinNumPeptides() const { return minNumPeptides_; }

    /// The method copy, for derived classes to change its settings.
    zv_quant_method& quantitationMethod() { return method_; }

    /// Takes `method` as the method, and from `settings` the protein ratio type, the minimum
    /// number of peptides, the outlier test and the quality element. Always true.
    bool initialiseBaseSettings(const zv_quant_method& method, const zv_quant_method& settings);

    /// The peptides of each protein; derived classes fill it.
    std::map<ProteinId, KeySet>& proteinKeys() {
        ++proteinKeysVersion_;
        return proteinKeys_;
    }
    const std::map<ProteinId, KeySet>& proteinKeys() const { return proteinKeys_; }
    /// Changes whenever the peptides of the proteins may have changed (every access that can
    /// change them counts), so that an index over them knows when it is out of date.
    std::uint64_t proteinKeysVersion() const { return proteinKeysVersion_; }

    /// The sample of a protein ratio, after the outlier test: values ascending, their logarithms,
    /// weights and keys alike, and the states of the protein's other keys (1 skipped, 2 outlier,
    /// 4 excluded). `normalityPvalue` is left alone when there is no sample, and is -1 when the
    /// sample cannot be tested.
    void getProteinRatioSample(const std::string& accession, int db, const std::string& ratioName,
                               const std::vector<zv_peptide_quant_key>& include,
                               const std::vector<zv_peptide_quant_key>& exclude,
                               std::vector<double>& values, std::vector<double>& logValues,
                               std::vector<double>& weights,
                               std::vector<zv_peptide_quant_key>& activeKeys, KeyStates& keyStates,
                               double& normalityPvalue) const;

    /// Fills the protein's sample before the outlier test: its usable peptide ratios ascending,
    /// with their weights and keys, and the states of the keys left out (1 skipped, 4 excluded).
    virtual void getSortedFinitePeptideRatioValues(
        const std::string& ratioName, const KeySet& proteinKeys, const KeySet& include,
        const KeySet& exclude, std::vector<double>& values, std::vector<double>& weights,
        std::vector<zv_peptide_quant_key>& activeKeys, KeyStates& keyStates) const = 0;

    // A protein ratio from a sample: the missing ratio when it has fewer distinct peptides than
    // the minimum; for one value, that value with spread 1.0 and hypothesis p-value 0.
    zv_protein_quant_ratio
    calculateMedianRatio(const std::string& accession, int db, const std::string& ratioName,
                         const std::vector<double>& values, const std::vector<double>& logValues,
                         const std::vector<zv_peptide_quant_key>& activeKeys,
                         const KeyStates& keyStates, double normalityPvalue) const;
    zv_protein_quant_ratio
    calculateGeometricMeanRatio(const std::string& accession, int db, const std::string& ratioName,
                                const std::vector<double>& values,
                                const std::vector<double>& logValues,
                                const std::vector<zv_peptide_quant_key>& activeKeys,
                                const KeyStates& keyStates, double normalityPvalue) const;
    zv_protein_quant_ratio calculateWeightedGeometricMeanRatio(
        const std::string& accession, int db, const std::string& ratioName,
        const std::vector<double>& values, const std::vector<double>& logValues,
        const std::vector<double>& weights, const std::vector<zv_peptide_quant_key>& activeKeys,
        const KeyStates& keyStates, double normalityPvalue) const;

    // The parts of the result XML that every kind of result writes alike. Each writes all it
    // can and returns whether the helper stayed valid.

    /// "quantitationResults" in the result namespace, declaring the prefixes "vqm" (methods) and
    /// "ta" (time alignment).
    kestrix_internal::zv_XMLElement createXmlRoot(kestrix_internal::zv_XMLHelper& xml) const;
    /// "rawfiles", with one "rawfile" a raw file and an "info" a field.
    kestrix_internal::zv_XMLElement
    createRawFilesElement(kestrix_internal::zv_XMLHelper& xml,
                          const kestrix_internal::zv_XMLElement& parent) const;
    /// "header", with an "info" a field.
    kestrix_internal::zv_XMLElement
    createHeaderElement(kestrix_internal::zv_XMLHelper& xml,
                        const kestrix_internal::zv_XMLElement& parent) const;
    /// The method, as "vqm:quantitation".
    bool addQuantitationMethodXml(kestrix_internal::zv_XMLHelper& xml,
                                  const kestrix_internal::zv_XMLElement& parent) const;
    /// The attributes of a protein hit's element; `member` 0 is the hit itself.
    bool populateProteinHitXml(kestrix_internal::zv_XMLHelper& xml,
                               const kestrix_internal::zv_XMLElement& element,
                               const zv_protein* protein, const zv_peptidesummary& summary, int hit,
                               int member) const;
    /// A "peptide" element for a match; false, writing nothing, when the peptide has no match.
    bool addPeptideElement(kestrix_internal::zv_XMLHelper& xml,
                           const kestrix_internal::zv_XMLElement& parent, const zv_peptide& peptide,
                           const std::string& component) const;
    /// A "peptide" element with the status of a match; false, writing nothing, when the summary
    /// has no match of (query, rank).
    bool createPeptideGroupStatusElement(kestrix_internal::zv_XMLHelper& xml,
                                         const kestrix_internal::zv_XMLElement& parent,
                                         const zv_peptidesummary& summary, int query, int rank,
                                         const std::string& status, const std::string& component,
                                         char residueBefore, char residueAfter) const;
    /// Letters, digits and " []-()+,./:=?!*_" as they are; every other byte as "%" and two
    /// lower-case hexadecimal digits.
    static std::string encodeForXml(const std::string& text);

private:
    zv_quant_method method_;
    std::vector<std::map<std::string, std::string>> rawFileFields_;
    std::map<std::string, std::string> headerFields_;
    std::map<ProteinId, KeySet> proteinKeys_;
    std::uint64_t proteinKeysVersion_ = 0;
    mutable std::unique_ptr<zv_progress_info> progress_;
    int minNumPeptides_ = 1;
    mutable std::map<std::string, double> normalisationBases_;
};

} // namespace zentavo
