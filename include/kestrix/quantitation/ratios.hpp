#pragma once

#include "kestrix/quantitation/peptide_key.hpp"

#include <map>
#include <string>
#include <vector>

namespace kestrix_internal {
struct QuantRatioAccess;
} // namespace kestrix_internal

namespace zentavo {

/// One ratio (a report ratio of the method, by name) of one peptide.
///
/// A ratio is either a value, infinite (its denominator was 0) or missing (nothing could be
/// computed); the value is 0 unless it is a value. An excluded ratio is not used for protein
/// ratios. The weight, always above 0, counts in weighted protein ratios.
class zv_peptide_quant_ratio {
public:
    /// A value. One of 0 or below is always excluded; a weight of 0 or below becomes 1.
    zv_peptide_quant_ratio(const zv_peptide_quant_key& key, const std::string& ratioName,
                           double value, bool isExcluded = false, double weight = 1.0);
    /// No value: infinite if `isInfinite`, otherwise missing. Excluded, weight 1.
    zv_peptide_quant_ratio(const zv_peptide_quant_key& key, const std::string& ratioName,
                           bool isInfinite = false);

    void copyFrom(const zv_peptide_quant_ratio* other);

    zv_peptide_quant_key getKey() const { return key_; }
    std::string getRatioName() const { return ratioName_; }
    double getValue() const { return value_; }
    bool isMissing() const { return missing_; }
    bool isInfinite() const { return infinite_; }
    bool isExcluded() const { return excluded_; }
    double getWeight() const { return weight_; }

private:
    bool missing_ = false;
    bool infinite_ = false;
    double value_ = 0;
    zv_peptide_quant_key key_;
    std::string ratioName_;
    bool excluded_ = false;
    double weight_ = 1.0;
};

/// One ratio of one protein: the combined value of its peptides' ratios, with its spread and
/// significance.
///
/// The protein is an accession in the sequence database with that index. A statistic that cannot
/// be given is -1, with a reason whose text the getters taking `why` return: 1 "protein ratio is
/// missing", 2 "protein ratio type is 'Summed intensities'". Standard deviation and standard error
/// share one reason. The hypothesis p-value tests whether the ratio is 1; the normality p-value
/// whether the peptides' ratios are log-normal.
///
/// The active keys are the peptides whose ratios made the value, in the order they were used.
/// Every other key of the protein has a state: 1 skipped, 2 outlier, 4 excluded.
class zv_protein_quant_ratio {
public:
    /// The missing ratio: value 0, every statistic -1 with reason 1, sample size 0.
    zv_protein_quant_ratio(const std::string& accession, int db, const std::string& ratioName);
    /// A ratio without keys; every reason is 0.
    zv_protein_quant_ratio(const std::string& accession, int db, const std::string& ratioName,
                           double value, double stdDev, double stdErr, double hypothesisPvalue,
                           double normalityPvalue, unsigned int sampleSize);

    void copyFrom(const zv_protein_quant_ratio* other);

    /// Every field equal; a NaN equals nothing.
    bool operator==(const zv_protein_quant_ratio& other) const;
    bool operator!=(const zv_protein_quant_ratio& other) const { return !(*this == other); }

    bool isMissing() const { return missing_; }
    std::string getAccession() const { return accession_; }
    int getDB() const { return db_; }
    std::string getRatioName() const { return ratioName_; }
    double getValue() const { return value_; }
    double getStandardDeviation() const { return stdDev_; }
    double getStandardError() const { return stdErr_; }
    double getHypothesisPvalue() const { return hypothesisPvalue_; }
    double getNormalityPvalue() const { return normalityPvalue_; }
    unsigned int getSampleSize() const { return sampleSize_; }

    // The same, with `why` the reason's text when the statistic is negative, and empty otherwise.
    double getStandardDeviation(std::string& why) const;
    double getStandardError(std::string& why) const;
    double getHypothesisPvalue(std::string& why) const;
    double getNormalityPvalue(std::string& why) const;

    /// True when the normality p-value is unavailable or not below `alpha`.
    bool isLogNormal(double alpha) const;
    /// True when the hypothesis p-value is available and below `alpha`.
    bool isSignificant(double alpha) const;

    zv_peptide_quant_key_vector getActiveKeys() const;
    // In key order.
    zv_peptide_quant_key_vector getSkippedKeys() const { return collectKeys(kSkipped); }
    zv_peptide_quant_key_vector getOutlierKeys() const { return collectKeys(kOutlier); }
    zv_peptide_quant_key_vector getExcludedKeys() const { return collectKeys(kExcluded); }

    /// One line: the fields separated by the byte 0x01, numbers in decimal and doubles as
    /// "%.16e", then the active keys and the key states, each item ended by 0x02. Accession,
    /// ratio name and opaque key texts must not hold 0x01 or 0x02 to be read back.
    std::string serialise() const;
    /// Reads `serialise`'s form. A text that is not one gives a missing ratio with an empty
    /// accession and ratio name and database -1; a missing ratio keeps only those three.
    static zv_protein_quant_ratio fromSerialisedString(const std::string& text);
    /// "20140813-" and the key's version.
    static std::string serialisationFormatVersion();

private:
    friend struct kestrix_internal::QuantRatioAccess;

    enum KeyState { kSkipped = 1, kOutlier = 2, kExcluded = 4 };

    zv_protein_quant_ratio(const std::string& accession, int db, const std::string& ratioName,
                           double value, double stdDev, double stdErr, double hypothesisPvalue,
                           double normalityPvalue, std::vector<zv_peptide_quant_key> activeKeys,
                           std::map<zv_peptide_quant_key, int> keyStates);

    zv_peptide_quant_key_vector collectKeys(int state) const;
    static std::string lookupWhyUnavailable(int code);
    /// `value` and `why` for one statistic and its reason.
    static double explained(double value, int reason, std::string& why);

    bool missing_ = false;
    std::string accession_;
    int db_ = -1;
    std::string ratioName_;
    double value_ = 0;
    double stdDev_ = -1;
    double stdErr_ = -1;
    int spreadReason_ = 0;
    double hypothesisPvalue_ = -1;
    int hypothesisReason_ = 0;
    double normalityPvalue_ = -1;
    int normalityReason_ = 0;
    unsigned int sampleSize_ = 0;
    std::vector<zv_peptide_quant_key> activeKeys_;
    std::map<zv_peptide_quant_key, int> keyStates_;
};

} // namespace zentavo
