#pragma once

#include "kestrix/quant_config/precursor.hpp"

#include <variant>

namespace zentavo {

/// The protocol that compares reporter ions: small fragments of a tag, with one m/z for each
/// component.
class zv_quant_reporter : public zv_quant_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_reporter* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:reporterType"; }

    /// How far a peak may lie from the component's m/z; a number kept as text.
    std::string getReporterTol() const { return reporterTol_.value_or("0.1"); }
    void setReporterTol(const char* text) { reporterTol_ = kestrix_internal::textOrEmpty(text); }
    bool haveReporterTol() const { return reporterTol_.has_value(); }
    void dropReporterTol() { reporterTol_.reset(); }
    std::string getReporterTolSchemaType() const { return "xs:double"; }

    std::string getReporterTolUnit() const { return reporterTolUnit_.value_or("Da"); }
    void setReporterTolUnit(const char* text) {
        reporterTolUnit_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveReporterTolUnit() const { return reporterTolUnit_.has_value(); }
    void dropReporterTolUnit() { reporterTolUnit_.reset(); }
    std::string getReporterTolUnitSchemaType() const { return "vqm:reporterTolUnitType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> reporterTol_;
    std::optional<std::string> reporterTolUnit_;
};

/// The protocol that compares the labelled and unlabelled fragments of a peptide within one
/// spectrum.
class zv_quant_multiplex : public zv_quant_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_multiplex* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:multiplexType"; }

    /// The kinds of fragment that are compared, by their names in the fragmentation rules, such as
    /// "b" and "y".
    int getNumberOfIonSeries() const { return ionSeries_.size(); }
    std::string getIonSeries(int index) const { return ionSeries_.at(index); }
    void appendIonSeries(std::string name) { ionSeries_.append(std::move(name)); }
    /// Makes `name` the only entry.
    void setIonSeries(std::string name);
    bool updateIonSeries(int index, std::string name) {
        return ionSeries_.update(index, std::move(name));
    }
    bool deleteIonSeries(int index) { return ionSeries_.erase(index); }
    void clearIonSeries() { ionSeries_.clear(); }
    bool haveIonSeries() const { return !ionSeries_.empty(); }
    void dropIonSeries() { clearIonSeries(); }
    std::string getIonSeriesSchemaType() const { return "vqm:ionSeriesType"; }

    bool isExcludeInternalLabel() const { return excludeInternalLabel_.value_or(true); }
    void setExcludeInternalLabel(bool value) { excludeInternalLabel_ = value; }
    bool haveExcludeInternalLabel() const { return excludeInternalLabel_.has_value(); }
    void dropExcludeInternalLabel() { excludeInternalLabel_.reset(); }
    std::string getExcludeInternalLabelSchemaType() const { return "xs:boolean"; }

    std::string getIonIntensityThreshold() const { return ionIntensityThreshold_.value_or("0.1"); }
    void setIonIntensityThreshold(const char* text) {
        ionIntensityThreshold_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveIonIntensityThreshold() const { return ionIntensityThreshold_.has_value(); }
    void dropIonIntensityThreshold() { ionIntensityThreshold_.reset(); }
    std::string getIonIntensityThresholdSchemaType() const { return "xs:double"; }

    /// Whether fragments that share their mass with another are left out.
    bool isExcludeIsobaricFragments() const { return excludeIsobaricFragments_.value_or(true); }
    void setExcludeIsobaricFragments(bool value) { excludeIsobaricFragments_ = value; }
    bool haveExcludeIsobaricFragments() const { return excludeIsobaricFragments_.has_value(); }
    void dropExcludeIsobaricFragments() { excludeIsobaricFragments_.reset(); }
    std::string getExcludeIsobaricFragmentsSchemaType() const { return "xs:boolean"; }

    int getMinIonPairs() const { return minIonPairs_.value_or(4); }
    void setMinIonPairs(int value) { minIonPairs_ = value; }
    bool haveMinIonPairs() const { return minIonPairs_.has_value(); }
    void dropMinIonPairs() { minIonPairs_.reset(); }
    std::string getMinIonPairsSchemaType() const { return "xs:integer"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::TextList ionSeries_;
    std::optional<bool> excludeInternalLabel_;
    std::optional<std::string> ionIntensityThreshold_;
    std::optional<bool> excludeIsobaricFragments_;
    std::optional<int> minIonPairs_;
};

/// The protocol that compares unlabelled peptides between separate runs.
class zv_quant_replicate : public zv_quant_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_replicate* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:replicateType"; }

    /// How the time axes of the runs are matched.
    std::string getTimeAlignmentAlgorithm() const {
        return timeAlignmentAlgorithm_.value_or("Auto");
    }
    void setTimeAlignmentAlgorithm(const char* text) {
        timeAlignmentAlgorithm_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveTimeAlignmentAlgorithm() const { return timeAlignmentAlgorithm_.has_value(); }
    void dropTimeAlignmentAlgorithm() { timeAlignmentAlgorithm_.reset(); }
    std::string getTimeAlignmentAlgorithmSchemaType() const {
        return "vqm:timeAlignmentAlgorithmType";
    }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> timeAlignmentAlgorithm_;
};

/// The protocol that estimates a protein's amount from its most intense peptides, relative to a
/// reference protein.
class zv_quant_average : public zv_quant_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_average* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:averageType"; }

    /// How many peptides of each protein are used.
    int getNumPeptides() const { return numPeptides_.value_or(3); }
    void setNumPeptides(int value) { numPeptides_ = value; }
    bool haveNumPeptides() const { return numPeptides_.has_value(); }
    void dropNumPeptides() { numPeptides_.reset(); }
    std::string getNumPeptidesSchemaType() const { return "xs:integer"; }

    /// What tells peptides apart: "unique_sequence", "unique_mr" (mass) or "unique_mz".
    std::string getSelection() const { return selection_.value_or("unique_sequence"); }
    void setSelection(const char* text) { selection_ = kestrix_internal::textOrEmpty(text); }
    bool haveSelection() const { return selection_.has_value(); }
    void dropSelection() { selection_.reset(); }
    std::string getSelectionSchemaType() const { return "vqm:averageSelectionType"; }

    /// The reference protein, by its identifier in the reference database.
    std::string getReferenceAccession() const { return referenceAccession_.value_or(""); }
    void setReferenceAccession(const char* text) {
        referenceAccession_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveReferenceAccession() const { return referenceAccession_.has_value(); }
    void dropReferenceAccession() { referenceAccession_.reset(); }
    std::string getReferenceAccessionSchemaType() const { return "xs:string"; }

    std::string getReferenceAmount() const { return referenceAmount_.value_or("0.0"); }
    void setReferenceAmount(const char* text) {
        referenceAmount_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveReferenceAmount() const { return referenceAmount_.has_value(); }
    void dropReferenceAmount() { referenceAmount_.reset(); }
    std::string getReferenceAmountSchemaType() const { return "xs:string"; }

    std::string getReferenceDatabase() const { return referenceDatabase_.value_or(""); }
    void setReferenceDatabase(const char* text) {
        referenceDatabase_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveReferenceDatabase() const { return referenceDatabase_.has_value(); }
    void dropReferenceDatabase() { referenceDatabase_.reset(); }
    std::string getReferenceDatabaseSchemaType() const { return "xs:string"; }

    /// After reading, all but the reference database are present even if the file lacks them.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) override;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<int> numPeptides_;
    std::optional<std::string> selection_;
    std::optional<std::string> referenceAccession_;
    std::optional<std::string> referenceAmount_;
    std::optional<std::string> referenceDatabase_;
};

/// The kind of quantitation that a method describes, with the settings of that kind.
///
/// It holds one of five alternatives, or none. The getters of the others return null. A setter
/// replaces whatever is held by a copy of its argument; given null, it empties the protocol if that
/// is of the setter's kind and otherwise does nothing.
class zv_quant_protocol : public zv_xml_object {
public:
    zv_quant_protocol() = default;
    zv_quant_protocol(const zv_quant_protocol& other) = default;
    zv_quant_protocol& operator=(const zv_quant_protocol& other);

    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_protocol* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:protocolType"; }

    /// "reporter", "precursor", "multiplex", "replicate", "average", or "null" for none.
    std::string getType() const;
    void setNull() { choice_ = std::monostate(); }

    const zv_quant_reporter* getReporter() const {
        return std::get_if<zv_quant_reporter>(&choice_);
    }
    void setReporter(const zv_quant_reporter* settings) { choose(settings); }
    std::string getReporterSchemaType() const { return "vqm:reporterType"; }

    const zv_quant_precursor* getPrecursor() const {
        return std::get_if<zv_quant_precursor>(&choice_);
    }
    void setPrecursor(const zv_quant_precursor* settings) { choose(settings); }
    std::string getPrecursorSchemaType() const { return "vqm:precursorType"; }

    const zv_quant_multiplex* getMultiplex() const {
        return std::get_if<zv_quant_multiplex>(&choice_);
    }
    void setMultiplex(const zv_quant_multiplex* settings) { choose(settings); }
    std::string getMultiplexSchemaType() const { return "vqm:multiplexType"; }

    const zv_quant_replicate* getReplicate() const {
        return std::get_if<zv_quant_replicate>(&choice_);
    }
    void setReplicate(const zv_quant_replicate* settings) { choose(settings); }
    std::string getReplicateSchemaType() const { return "vqm:replicateType"; }

    const zv_quant_average* getAverage() const { return std::get_if<zv_quant_average>(&choice_); }
    void setAverage(const zv_quant_average* settings) { choose(settings); }
    std::string getAverageSchemaType() const { return "vqm:averageType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    friend class zv_quant_method;

    using Choice = std::variant<std::monostate, zv_quant_reporter, zv_quant_precursor,
                                zv_quant_multiplex, zv_quant_replicate, zv_quant_average>;

    template <class Settings>
    void choose(const Settings* settings) {
        if (settings == std::get_if<Settings>(&choice_)) {
            return;
        }
        setNull();
        if (settings) {
            choice_.emplace<Settings>(*settings);
        }
    }

    /// Ties a precursor protocol to the integration settings of its method.
    void setLink(const std::shared_ptr<zv_quant_integration>& integration);

    bool readChoice(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);
    bool writeChoice(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) const;

    Choice choice_;
};

} // namespace zentavo
