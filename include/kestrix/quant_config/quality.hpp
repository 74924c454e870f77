/*
 * Holds the acceptance tests of a quantitation method as nine optional settings, each with a
 * getter, setter, presence test, drop and schema type name. A setter fills the optional and a drop
 * empties it. A getter on an empty optional answers with a fallback and stores nothing, so a
 * caller that must tell a given setting from a fallback asks the presence test first. The settings
 * are independent here: no setter looks at or changes another setting. Nothing in the accessors
 * applies the tests to a match.
 */
#pragma once

#include "kestrix/quant_config/parameters.hpp"

namespace zentavo {

/// The tests that a peptide match must pass to be quantified. The "precursor" is the peptide ion
/// that was selected and fragmented. Decimal numbers are kept as the texts of the file.
class zv_quant_quality : public zv_quant_parameters {
public:
    // Assigns a newly made object over this one, so the nine optionals end up empty instead of
    // holding their fallbacks. Afterwards getMinPrecursorCharge() gives 1 while
    // haveMinPrecursorCharge() gives false.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_quality* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:qualityType"; }

    int getMinPrecursorCharge() const { return minPrecursorCharge_.value_or(1); }
    // The number is stored without a range check, so zero and negative charges are kept as given.
    // Storing 1 reads the same as the fallback but makes the setting present.
    void setMinPrecursorCharge(int value) { minPrecursorCharge_ = value; }
    bool haveMinPrecursorCharge() const { return minPrecursorCharge_.has_value(); }
    void dropMinPrecursorCharge() { minPrecursorCharge_.reset(); }
    std::string getMinPrecursorChargeSchemaType() const { return "xs:integer"; }

    /// Whether the isolated-precursor threshold applies.
    bool isIsolatedPrecursor() const { return isolatedPrecursor_.value_or(false); }
    // Storing false is not the same as dropping: both read as false, but only the stored one
    // counts as present.
    void setIsolatedPrecursor(bool value) { isolatedPrecursor_ = value; }
    bool haveIsolatedPrecursor() const { return isolatedPrecursor_.has_value(); }
    void dropIsolatedPrecursor() { isolatedPrecursor_.reset(); }
    std::string getIsolatedPrecursorSchemaType() const { return "xs:boolean"; }

    std::string getMinimumA1() const { return minimumA1_.value_or("0.0"); }
    // The text is not parsed here, so its spelling is kept: "0.10" stays "0.10" and is not turned
    // into 0.1. Code that needs a number converts it and deals with text that is not one.
    void setMinimumA1(const char* text) { minimumA1_ = kestrix_internal::textOrEmpty(text); }
    bool haveMinimumA1() const { return minimumA1_.has_value(); }
    void dropMinimumA1() { minimumA1_.reset(); }
    std::string getMinimumA1SchemaType() const { return "xs:double"; }

    /// "minimum score", "maximum expect", "at least identity" or "at least homology".
    std::string getPepThresholdType() const { return pepThresholdType_.value_or(""); }
    // Any text is accepted without comparison to the four names. The setting is present afterwards
    // even if the stored text is empty, which the getter alone cannot tell from an unset type.
    void setPepThresholdType(const char* text) {
        pepThresholdType_ = kestrix_internal::textOrEmpty(text);
    }
    bool havePepThresholdType() const { return pepThresholdType_.has_value(); }
    void dropPepThresholdType() { pepThresholdType_.reset(); }
    std::string getPepThresholdTypeSchemaType() const { return "vqm:thresholdType"; }

    // The fallback does not depend on the threshold type. With neither set, this gives "0.05"
    // while getPepThresholdType() gives an empty text, so read the two together.
    std::string getPepThresholdValue() const { return pepThresholdValue_.value_or("0.05"); }
    void setPepThresholdValue(const char* text) {
        pepThresholdValue_ = kestrix_internal::textOrEmpty(text);
    }
    bool havePepThresholdValue() const { return pepThresholdValue_.has_value(); }
    void dropPepThresholdValue() { pepThresholdValue_.reset(); }
    std::string getPepThresholdValueSchemaType() const { return "xs:double"; }

    /// Whether only sequences that are unique to one protein hit count.
    bool isUniquePepseq() const { return uniquePepseq_.value_or(false); }
    void setUniquePepseq(bool value) { uniquePepseq_ = value; }
    bool haveUniquePepseq() const { return uniquePepseq_.has_value(); }
    void dropUniquePepseq() { uniquePepseq_.reset(); }
    std::string getUniquePepseqSchemaType() const { return "xs:boolean"; }

    /// The least share of the signal around a precursor that must be the precursor's own.
    std::string getIsolatedPrecursorThreshold() const {
        return isolatedPrecursorThreshold_.value_or("0.5");
    }
    // Storing a threshold does not switch its test on. After setting "0.7" alone,
    // isIsolatedPrecursor() still gives false.
    void setIsolatedPrecursorThreshold(const char* text) {
        isolatedPrecursorThreshold_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveIsolatedPrecursorThreshold() const { return isolatedPrecursorThreshold_.has_value(); }
    void dropIsolatedPrecursorThreshold() { isolatedPrecursorThreshold_.reset(); }
    std::string getIsolatedPrecursorThresholdSchemaType() const { return "xs:double"; }

    /// Whether the total-intensity threshold applies.
    bool isTotalIntensity() const { return totalIntensity_.value_or(false); }
    void setTotalIntensity(bool value) { totalIntensity_ = value; }
    bool haveTotalIntensity() const { return totalIntensity_.has_value(); }
    void dropTotalIntensity() { totalIntensity_.reset(); }
    std::string getTotalIntensitySchemaType() const { return "xs:boolean"; }

    std::string getTotalIntensityThreshold() const {
        // The fallback is "0" here but "0.0" for getMinimumA1(). Compare such texts as numbers,
        // since equal values can differ as strings.
        return totalIntensityThreshold_.value_or("0");
    }
    // Takes a string by value and moves it into place, unlike the other text setters, which take a
    // character pointer. A null pointer must not be passed, because a std::string cannot be built
    // from one.
    void setTotalIntensityThreshold(std::string text) {
        totalIntensityThreshold_ = std::move(text);
    }
    bool haveTotalIntensityThreshold() const { return totalIntensityThreshold_.has_value(); }
    void dropTotalIntensityThreshold() { totalIntensityThreshold_.reset(); }
    std::string getTotalIntensityThresholdSchemaType() const { return "xs:double"; }

    /// After reading, the last four settings are present even if the file lacks them.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) override;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    // An empty optional means that the setting is absent. The fallbacks are written only in the
    // getters, so a changed default belongs there and reaches objects whose optional is empty, not
    // those with a stored value.
    std::optional<int> minPrecursorCharge_;
    std::optional<bool> isolatedPrecursor_;
    std::optional<std::string> minimumA1_;
    std::optional<std::string> pepThresholdType_;
    std::optional<std::string> pepThresholdValue_;
    std::optional<bool> uniquePepseq_;
    std::optional<std::string> isolatedPrecursorThreshold_;
    std::optional<bool> totalIntensity_;
    std::optional<std::string> totalIntensityThreshold_;
};

} // namespace zentavo
