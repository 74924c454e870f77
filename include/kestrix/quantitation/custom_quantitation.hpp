#pragma once

#include "kestrix/quantitation/quantitation.hpp"

#include <map>
#include <string>
#include <vector>

namespace kestrix_internal {

/// The stored peptide ratio of one key under one ratio name.
struct peptide_ratio_data_t {
    bool infinite = false;
    /// Not used for protein ratios unless the caller includes the key.
    bool excluded = false;
    /// As given, before normalisation; 0 for an infinite ratio.
    double value = 0;
    double weight = 1;
};

} // namespace kestrix_internal

namespace zentavo {

class zv_ms2quantitation;
class zv_peptidesummary;
class zv_protein;

/// A quantitation result whose peptide ratios come from outside: from the caller
/// (`addPeptideRatio`) or from a derived class, such as a precursor quantitation.
///
/// It keeps, for each ratio name, one stored ratio a peptide key, and the peptides of each protein
/// (keys, see zv_quantitation), which the caller fills or which are read from a summary's protein
/// hits. A stored value is divided by its ratio name's normalisation base when it is read. Protein
/// ratios are the median ("median"), geometric mean ("average") or weighted geometric mean
/// ("weighted", with the ratios' weights) of the protein's usable ratios: those with a value above
/// the smallest positive normal double after normalisation that are neither infinite nor excluded.
///
/// A derived class may redefine what `getAllProteinRatios` and `getAllProteinRatioFlags` give. A
/// result that could not be made (error 0x1450, `ERR_KTX_CUSTQUANT_FAILEDINIT`) is invalid, and
/// every operation then does nothing or gives its neutral answer. Results are not copied.
class zv_customquantitation : public zv_quantitation {
public:
    /// Without ratios or proteins; the method's settings are taken, normalisation included.
    explicit zv_customquantitation(const zv_quant_method& method);
    /// The same, with the peptides of the summary's protein hits and their family members. The
    /// summary is read here only.
    zv_customquantitation(const zv_peptidesummary& summary, const zv_quant_method& method);
    /// With the method that the summary's search names, read from its results file. Invalid when
    /// the search names none or the method cannot be read.
    explicit zv_customquantitation(const zv_peptidesummary& summary);
    /// A copy of a reporter or multiplex result: its method, normalisation bases, proteins and the
    /// ratio of every protein's peptides under every report ratio name, so that each ratio reads
    /// as the source's does. An infinite ratio is stored with the value 0. Summed-intensity
    /// protein ratios ("weighted") become "median". An invalid source gives an empty result.
    explicit zv_customquantitation(const zv_ms2quantitation& source);
    ~zv_customquantitation() override;
    zv_customquantitation(const zv_customquantitation&) = delete;
    zv_customquantitation& operator=(const zv_customquantitation&) = delete;

    /// Stores the ratio under its key and name, replacing one stored before. A missing ratio
    /// removes the stored one instead, and gives false. A ratio whose value is not finite (infinite
    /// or not a number) is stored as an infinite ratio, which protein ratios leave out.
    bool addPeptideRatio(const zv_peptide_quant_ratio& ratio);
    void removePeptideRatio(const zv_peptide_quant_key& key, const std::string& ratioName);
    /// Forgets every ratio; normalisation bases and proteins stay.
    void clearPeptideRatios();

    // A protein's peptides. An empty accession changes nothing.
    void addPeptideQuantKey(const std::string& accession, int db, const zv_peptide_quant_key& key);
    void addPeptideQuantKeys(const std::string& accession, int db,
                             const std::vector<zv_peptide_quant_key>& keys);
    void addPeptideQuantKeys(const std::string& accession, int db,
                             const zv_peptide_quant_key_vector& keys);
    void removePeptideQuantKey(const std::string& accession, int db,
                               const zv_peptide_quant_key& key);
    void clearPeptideQuantKeys(const std::string& accession, int db);

    // The geometric mean (`method` "average") or median ("median") of stored values, before
    // normalisation and whether excluded or not, leaving out infinite ratios and values not above
    // the smallest positive normal double. 1.0 for any other method, when there are no values,
    // and for a ratio name without ratios.

    /// Of every stored ratio of the name.
    double getUnnormalisedAveragePeptideRatio(const std::string& ratioName,
                                              const std::string& method) const;
    /// Of the protein's peptides; 1.0 for an unknown protein.
    double getUnnormalisedAveragePeptideRatio(const std::string& ratioName,
                                              const std::string& method,
                                              const std::string& accession, int db) const;
    /// Of the given keys.
    double getUnnormalisedAveragePeptideRatio(const std::string& ratioName,
                                              const std::string& method,
                                              const zv_peptide_quant_key_vector& keys) const;

    bool hasPeptideRatio(const zv_peptide_quant_key& key,
                         const std::string& ratioName) const override;
    /// The stored ratio, normalised; the missing ratio when there is none.
    zv_peptide_quant_ratio getPeptideRatio(const zv_peptide_quant_key& key,
                                           const std::string& ratioName) const override;
    /// Without a stored ratio these do nothing.
    void setPeptideRatioIncluded(const zv_peptide_quant_key& key,
                                 const std::string& ratioName) override;
    void setPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                 const std::string& ratioName) override;
    /// True also without a stored ratio.
    bool isPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                const std::string& ratioName) const override;
    void setQuantOutliers(const zv_quant_outliers* outliers) override;
    /// Names are compared exactly. Another name records warning 0x1451
    /// (`ERR_KTX_CUSTQUANT_PROTR_UNIM`) and means "median", as null does.
    void setProteinRatioType(const char* type) override;
    zv_protein_quant_ratio
    getProteinRatio(const std::string& accession, int db, const std::string& ratioName,
                    const zv_peptide_quant_key_vector& include,
                    const zv_peptide_quant_key_vector& exclude) const override;
    zv_protein_quant_ratio getProteinRatio(const std::string& accession, int db,
                                           const std::string& ratioName) const override;

    /// The normalised value of each of the protein's peptides, in key order: 0 for a missing or
    /// infinite ratio. Empty for an empty accession or ratio name.
    std::vector<double> getAllProteinRatios(const std::string& accession, int db,
                                            const std::string& ratioName) const override;
    /// Three lists alike: whether each ratio is excluded, infinite, missing.
    std::vector<std::vector<bool>>
    getAllProteinRatioFlags(const std::string& accession, int db,
                            const std::string& ratioName) const override;

protected:
    /// Gives `sibling` every protein that has `key`.
    void addPeptideQuantKeySibling(const zv_peptide_quant_key& key,
                                   const zv_peptide_quant_key& sibling);
    /// Takes the key out of every protein.
    void removePeptideQuantKeySibling(const zv_peptide_quant_key& key);

    void getSortedFinitePeptideRatioValues(const std::string& ratioName, const KeySet& proteinKeys,
                                           const KeySet& include, const KeySet& exclude,
                                           std::vector<double>& values,
                                           std::vector<double>& weights,
                                           std::vector<zv_peptide_quant_key>& activeKeys,
                                           KeyStates& keyStates) const override;

private:
    using Record = kestrix_internal::peptide_ratio_data_t;
    using RatioTable = std::map<zv_peptide_quant_key, Record>;

    enum ProteinRatioType { kMedian = 0, kAverage = 1, kWeighted = 2 };

    const Record* findRecord(const zv_peptide_quant_key& key, const std::string& ratioName) const;
    Record* findRecord(const zv_peptide_quant_key& key, const std::string& ratioName);
    void initialiseProteinMappingFromResultsFile(const zv_peptidesummary& summary);
    void initialisePeptideQuantKeys(const zv_peptidesummary& summary, const zv_protein& protein);
    static double calculateAverageRatio(const std::vector<double>& values,
                                        const std::string& method);

    std::map<std::string, RatioTable> ratios_;
    int proteinRatioType_ = kMedian;
};

} // namespace zentavo
