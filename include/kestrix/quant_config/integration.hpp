/*
 * Keeps the settings by which precursor signals are summed over time, each as an optional value
 * that is either present or absent. A getter supplies a default for an absent value without
 * storing it, the matching have call tells the two cases apart, and the drop call makes the value
 * absent again. Thresholds, deltas and units are held as text, while widths, smoothing and
 * switches have real types. A zv_quant_method hands its integration settings out as const, so
 * changes are made on another object that is then given to setIntegration.
 */
#pragma once

#include "kestrix/quant_config/parameters.hpp"

namespace zentavo {

/// How the signal of a precursor (an unfragmented peptide ion) is summed over time.
///
/// Peptides leave ("elute" from) the chromatography column one after another, and the intensity at
/// one m/z plotted against time is an extracted ion chromatogram, or XIC. Decimal numbers are kept
/// as the texts of the file.
class zv_quant_integration : public zv_quant_parameters {
public:
    // Assigning a fresh object empties the optionals declared here, whatever they held. Afterwards
    // haveMatchedRho() is false, yet getMatchedRho() answers "0.7" and getXicMaxWidth() answers
    // 250.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_integration* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    // zv_quant_method::getIntegrationSchemaType() spells out the same type name, so the two
    // literals have to change together.
    std::string getSchemaType() const override { return "vqm:integrationType"; }

    /// "simpsons" or "trapezium"; any other text, in a file too, is stored as "none".
    std::string getMethod() const { return method_.value_or(""); }
    // May store something other than its argument: after setMethod("sum") the method is "none" and
    // haveMethod() is true. A stored "none" is therefore a different state from a dropped method.
    void setMethod(const char* text);
    bool haveMethod() const { return method_.has_value(); }
    void dropMethod() { method_.reset(); }
    std::string getMethodSchemaType() const { return "vqm:integrationMethodType"; }

    /// The kind of scan from which intensities are taken.
    std::string getSource() const { return source_.value_or(""); }
    void setSource(const char* text) { source_ = kestrix_internal::textOrEmpty(text); }
    bool haveSource() const { return source_.has_value(); }
    void dropSource() { source_.reset(); }
    std::string getSourceSchemaType() const { return "vqm:scanType"; }

    /// How far apart in time the components of one peptide may elute.
    std::string getElutionTimeDelta() const { return elutionTimeDelta_.value_or("0.0"); }
    // No number is parsed here, so this setter gives no sign that a text is not a decimal. Code
    // that calculates with the value has to convert it and handle a failed conversion itself.
    void setElutionTimeDelta(const char* text) {
        elutionTimeDelta_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveElutionTimeDelta() const { return elutionTimeDelta_.has_value(); }
    void dropElutionTimeDelta() { elutionTimeDelta_.reset(); }
    std::string getElutionTimeDeltaSchemaType() const { return "xs:double"; }

    // The unit is a setting of its own. Setting or dropping the delta leaves the unit as it was,
    // so a caller who changes one has to consider the other.
    std::string getElutionTimeDeltaUnit() const { return elutionTimeDeltaUnit_.value_or(""); }
    void setElutionTimeDeltaUnit(const char* text) {
        elutionTimeDeltaUnit_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveElutionTimeDeltaUnit() const { return elutionTimeDeltaUnit_.has_value(); }
    void dropElutionTimeDeltaUnit() { elutionTimeDeltaUnit_.reset(); }
    std::string getElutionTimeDeltaUnitSchemaType() const { return "vqm:timeUnitType"; }

    std::string getElutionProfileCorrelationThreshold() const {
        return elutionProfileCorrelationThreshold_.value_or("0.0");
    }
    void setElutionProfileCorrelationThreshold(const char* text) {
        elutionProfileCorrelationThreshold_ = kestrix_internal::textOrEmpty(text);
    }
    // The getter answers "0.0" both for an absent threshold and for a stored "0.0"; only this call
    // separates them.
    bool haveElutionProfileCorrelationThreshold() const {
        return elutionProfileCorrelationThreshold_.has_value();
    }
    void dropElutionProfileCorrelationThreshold() { elutionProfileCorrelationThreshold_.reset(); }
    std::string getElutionProfileCorrelationThresholdSchemaType() const { return "xs:double"; }

    /// The least correlation between the observed and the predicted isotope pattern.
    std::string getMatchedRho() const { return matchedRho_.value_or("0.7"); }
    void setMatchedRho(const char* text) { matchedRho_ = kestrix_internal::textOrEmpty(text); }
    // Says whether a value is stored, not where it came from. After loadFromXml it is true even
    // when the file had no such setting.
    bool haveMatchedRho() const { return matchedRho_.has_value(); }
    void dropMatchedRho() { matchedRho_.reset(); }
    std::string getMatchedRhoSchemaType() const { return "xs:double"; }

    std::string getXicThreshold() const { return xicThreshold_.value_or("0.1"); }
    void setXicThreshold(const char* text) { xicThreshold_ = kestrix_internal::textOrEmpty(text); }
    bool haveXicThreshold() const { return xicThreshold_.has_value(); }
    void dropXicThreshold() { xicThreshold_.reset(); }
    std::string getXicThresholdSchemaType() const { return "xs:double"; }

    // The 250 stands in only for an absent value. After setXicMaxWidth(0) the getter returns 0,
    // and after dropXicMaxWidth() it returns 250 again.
    int getXicMaxWidth() const { return xicMaxWidth_.value_or(250); }
    void setXicMaxWidth(int value) { xicMaxWidth_ = value; }
    bool haveXicMaxWidth() const { return xicMaxWidth_.has_value(); }
    void dropXicMaxWidth() { xicMaxWidth_.reset(); }
    std::string getXicMaxWidthSchemaType() const { return "xs:integer"; }

    // Changing this 3 affects only objects with no stored value. Because loadFromXml stores a
    // value for a setting that the file lacks, a new default has to be checked there too.
    int getXicSmoothing() const { return xicSmoothing_.value_or(3); }
    void setXicSmoothing(int value) { xicSmoothing_ = value; }
    bool haveXicSmoothing() const { return xicSmoothing_.has_value(); }
    void dropXicSmoothing() { xicSmoothing_.reset(); }
    std::string getXicSmoothingSchemaType() const { return "xs:integer"; }

    /// Whether a peptide is also quantified at charges at which it was not identified.
    bool isAllChargeStates() const { return allChargeStates_.value_or(false); }
    void setAllChargeStates(bool value) { allChargeStates_ = value; }
    // The switch has three states: absent, stored false and stored true. isAllChargeStates() gives
    // false for the first two, so code that must keep them apart asks here.
    bool haveAllChargeStates() const { return allChargeStates_.has_value(); }
    void dropAllChargeStates() { allChargeStates_.reset(); }
    std::string getAllChargeStatesSchemaType() const { return "xs:boolean"; }

    std::string getAllChargeStatesThreshold() const {
        return allChargeStatesThreshold_.value_or("0.2");
    }
    // Leaves the switch alone: after setAllChargeStatesThreshold("0.3") on a fresh object,
    // isAllChargeStates() is still false.
    void setAllChargeStatesThreshold(const char* text) {
        allChargeStatesThreshold_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveAllChargeStatesThreshold() const { return allChargeStatesThreshold_.has_value(); }
    void dropAllChargeStatesThreshold() { allChargeStatesThreshold_.reset(); }
    std::string getAllChargeStatesThresholdSchemaType() const { return "xs:double"; }

    bool isSimpleRatio() const { return simpleRatio_.value_or(false); }
    void setSimpleRatio(bool value) { simpleRatio_ = value; }
    bool haveSimpleRatio() const { return simpleRatio_.has_value(); }
    void dropSimpleRatio() { simpleRatio_.reset(); }
    std::string getSimpleRatioSchemaType() const { return "xs:boolean"; }

    /// Whether the components of one peptide may elute at different times.
    bool isAllowElutionShift() const { return allowElutionShift_.value_or(false); }
    // Passing false does not remove a stored ElutionTimeDelta or its unit, so a reader of those
    // has to look at this switch as well.
    void setAllowElutionShift(bool value) { allowElutionShift_ = value; }
    bool haveAllowElutionShift() const { return allowElutionShift_.has_value(); }
    void dropAllowElutionShift() { allowElutionShift_.reset(); }
    std::string getAllowElutionShiftSchemaType() const { return "xs:boolean"; }

    std::string getMassDelta() const { return massDelta_.value_or("0.0"); }
    void setMassDelta(const char* text) { massDelta_ = kestrix_internal::textOrEmpty(text); }
    bool haveMassDelta() const { return massDelta_.has_value(); }
    void dropMassDelta() { massDelta_.reset(); }
    std::string getMassDeltaSchemaType() const { return "xs:double"; }

    std::string getMassDeltaUnit() const { return massDeltaUnit_.value_or(""); }
    void setMassDeltaUnit(const char* text) {
        massDeltaUnit_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveMassDeltaUnit() const { return massDeltaUnit_.has_value(); }
    void dropMassDeltaUnit() { massDeltaUnit_.reset(); }
    std::string getMassDeltaUnitSchemaType() const { return "vqm:massUnitType"; }

    std::string getProcessingOptions() const { return processingOptions_.value_or(""); }
    // Takes a std::string by value and moves it into the field, which spares a second copy. A null
    // character pointer must not be passed, because std::string cannot be built from one.
    void setProcessingOptions(std::string text) { processingOptions_ = std::move(text); }
    bool haveProcessingOptions() const { return processingOptions_.has_value(); }
    void dropProcessingOptions() { processingOptions_.reset(); }
    std::string getProcessingOptionsSchemaType() const { return "vqm:processing_optionsType"; }

    std::string getPrecursorRange() const { return precursorRange_.value_or(""); }
    void setPrecursorRange(const char* text) {
        precursorRange_ = kestrix_internal::textOrEmpty(text);
    }
    bool havePrecursorRange() const { return precursorRange_.has_value(); }
    void dropPrecursorRange() { precursorRange_.reset(); }
    std::string getPrecursorRangeSchemaType() const { return "vqm:precursorRangeType"; }

    /// After reading, the eight settings from MatchedRho to AllowElutionShift are present even if
    /// the file lacks them.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) override;

protected:
    // Returned by reference, so the table has to outlive the call; an override must not return one
    // built as a local variable.
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    // This class can reach the fields without the accessors, so a change to a field's name or type
    // has to take it into account.
    friend class zv_quant_precursor;

    // An empty optional means "not set". The defaults are written in the getters and not here, so
    // code that reads a field directly must deal with the empty case itself.
    std::optional<std::string> method_;
    std::optional<std::string> source_;
    std::optional<std::string> elutionTimeDelta_;
    std::optional<std::string> elutionTimeDeltaUnit_;
    std::optional<std::string> elutionProfileCorrelationThreshold_;
    std::optional<std::string> matchedRho_;
    std::optional<std::string> xicThreshold_;
    std::optional<int> xicMaxWidth_;
    std::optional<int> xicSmoothing_;
    std::optional<bool> allChargeStates_;
    std::optional<std::string> allChargeStatesThreshold_;
    std::optional<bool> simpleRatio_;
    std::optional<bool> allowElutionShift_;
    std::optional<std::string> massDelta_;
    std::optional<std::string> massDeltaUnit_;
    std::optional<std::string> processingOptions_;
    std::optional<std::string> precursorRange_;
};

} // namespace zentavo
