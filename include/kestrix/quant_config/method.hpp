#pragma once

#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/quant_config/outliers.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/quant_config/ratio.hpp"

#include <memory>
#include <vector>

namespace zentavo {

/// The complete description of one quantitation experiment, which measures how much of each protein
/// one sample holds relative to another.
///
/// The samples are the method's components, told apart by chemical labels or by data file. The
/// protocol says which signals are compared, and the report ratios say what is divided by what.
/// `zv_xml_object` describes the accessors that all of these classes share.
class zv_quant_method : public zv_xml_object {
public:
    /// The results of `isMethodCompatible`.
    enum COMPATIBILITY {
        COMPATIBLE = 0, ///< no difference that matters
        COMPATIBLE_DIFF_PROTOCOL = 1,
        COMPATIBLE_DIFF_NUM_COMPONENTS = 2,
        COMPATIBLE_MISSING_COMPONENT = 3,
        COMPATIBLE_DIFF_NUM_MOD_GROUPS = 4, ///< in the methods, or in two components of one name
        COMPATIBLE_MISSING_MOD_GROUP = 5,   ///< never returned
        COMPATIBLE_DIFF_NUM_LOCAL_MODS = 6,
        COMPATIBLE_DIFF_LOCAL_MOD = 7, ///< never returned
        COMPATIBLE_DIFF_NUM_MODS = 8,
        COMPATIBLE_MISSING_MOD = 9,
        COMPATIBLE_MISSING_INTEGRATION = 10, ///< only one method has integration settings
        COMPATIBLE_MISSING_INTEGRATION_PARAM = 11,
        COMPATIBLE_DIFF_INTEGRATION_PARAM = 12,
        COMPATIBLE_DIFF_NUM_ISOTOPES = 13,
    };

    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_method* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:methodType"; }

    /// Reading a file removes the characters that are not ASCII.
    std::string getName() const { return name_.value_or(""); }
    void setName(const char* text) { name_ = kestrix_internal::textOrEmpty(text); }
    bool haveName() const { return name_.has_value(); }
    void dropName() { name_.reset(); }
    std::string getNameSchemaType() const { return "vqm:methodNameType"; }

    std::string getDescription() const { return description_.value_or(""); }
    void setDescription(const char* text) { description_ = kestrix_internal::textOrEmpty(text); }
    bool haveDescription() const { return description_.has_value(); }
    void dropDescription() { description_.reset(); }

    /// Whether the search itself kept a peptide from mixing the modifications of "exclusive"
    /// groups. If not, quantitation has to reject such matches.
    bool isConstrainSearch() const { return constrainSearch_.value_or(true); }
    void setConstrainSearch(bool value) { constrainSearch_ = value; }
    bool haveConstrainSearch() const { return constrainSearch_.has_value(); }
    void dropConstrainSearch() { constrainSearch_.reset(); }

    /// How peptide ratios combine into a protein ratio: "median", "average" or "weighted".
    std::string getProteinRatioType() const { return proteinRatioType_.value_or(""); }
    void setProteinRatioType(const char* text) {
        proteinRatioType_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveProteinRatioType() const { return proteinRatioType_.has_value(); }
    void dropProteinRatioType() { proteinRatioType_.reset(); }
    std::string getProteinRatioTypeSchemaType() const { return "vqm:calcType"; }

    /// This setting, the protein score type, the significance threshold, ShowSubSets and
    /// RequireBoldRed are only stored, for the program that writes the report.
    bool isReportDetail() const { return reportDetail_.value_or(true); }
    void setReportDetail(bool value) { reportDetail_ = value; }
    bool haveReportDetail() const { return reportDetail_.has_value(); }
    void dropReportDetail() { reportDetail_.reset(); }
    std::string getReportDetailSchemaType() const { return "xs:boolean"; }

    /// The fewest peptide ratios from which a protein ratio is reported.
    int getMinNumPeptides() const { return minNumPeptides_.value_or(2); }
    void setMinNumPeptides(int value) { minNumPeptides_ = value; }
    bool haveMinNumPeptides() const { return minNumPeptides_.has_value(); }
    void dropMinNumPeptides() { minNumPeptides_.reset(); }
    std::string getMinNumPeptidesSchemaType() const { return "xs:integer"; }

    std::string getProtScoreType() const { return protScoreType_.value_or(""); }
    void setProtScoreType(const char* text) {
        protScoreType_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveProtScoreType() const { return protScoreType_.has_value(); }
    void dropProtScoreType() { protScoreType_.reset(); }
    std::string getProtScoreTypeSchemaType() const { return "vqm:proteinScoreType"; }

    /// A probability, kept as text.
    std::string getSigThresholdValue() const { return sigThresholdValue_.value_or("0.05"); }
    void setSigThresholdValue(const char* text) {
        sigThresholdValue_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveSigThresholdValue() const { return sigThresholdValue_.has_value(); }
    void dropSigThresholdValue() { sigThresholdValue_.reset(); }
    std::string getSigThresholdValueSchemaType() const { return "vqm:sig_threshold_valueType"; }

    std::string getShowSubSets() const { return showSubSets_.value_or("0.0"); }
    void setShowSubSets(const char* text) { showSubSets_ = kestrix_internal::textOrEmpty(text); }
    bool haveShowSubSets() const { return showSubSets_.has_value(); }
    void dropShowSubSets() { showSubSets_.reset(); }
    std::string getShowSubSetsSchemaType() const { return "xs:double"; }

    bool isRequireBoldRed() const { return requireBoldRed_.value_or(false); }
    void setRequireBoldRed(bool value) { requireBoldRed_ = value; }
    bool haveRequireBoldRed() const { return requireBoldRed_.has_value(); }
    void dropRequireBoldRed() { requireBoldRed_.reset(); }

    /// The modifications that apply to all components.
    int getNumberOfModificationGroups() const { return modificationGroups_.size(); }
    const zv_quant_modgroup* getModificationGroupByNumber(int index) const {
        return modificationGroups_.at(index);
    }
    const zv_quant_modgroup* getModificationGroupByName(const char* name) const {
        return modificationGroups_.at(modificationGroups_.find(name));
    }
    void appendModificationGroup(const zv_quant_modgroup* item) {
        modificationGroups_.append(item);
    }
    bool updateModificationGroupByNumber(int index, const zv_quant_modgroup* item) {
        return modificationGroups_.update(index, item);
    }
    bool updateModificationGroupByName(const char* name, const zv_quant_modgroup* item) {
        return modificationGroups_.update(modificationGroups_.find(name), item);
    }
    bool deleteModificationGroupByNumber(int index) { return modificationGroups_.erase(index); }
    bool deleteModificationGroupByName(const char* name) {
        return modificationGroups_.erase(modificationGroups_.find(name));
    }
    void clearModificationGroups() { modificationGroups_.clear(); }
    std::string getModificationGroupSchemaType() const { return "vqm:modification_groupType"; }

    int getNumberOfComponents() const { return components_.size(); }
    const zv_quant_component* getComponentByNumber(int index) const {
        return components_.at(index);
    }
    const zv_quant_component* getComponentByName(const char* name) const {
        return components_.at(components_.find(name));
    }
    void appendComponent(const zv_quant_component* item) { components_.append(item); }
    bool updateComponentByNumber(int index, const zv_quant_component* item) {
        return components_.update(index, item);
    }
    bool updateComponentByName(const char* name, const zv_quant_component* item) {
        return components_.update(components_.find(name), item);
    }
    bool deleteComponentByNumber(int index) { return components_.erase(index); }
    bool deleteComponentByName(const char* name) {
        return components_.erase(components_.find(name));
    }
    void clearComponents() { components_.clear(); }
    std::string getComponentSchemaType() const { return "vqm:componentType"; }

    int getNumberOfReportRatios() const { return reportRatios_.size(); }
    const zv_quant_ratio* getReportRatioByNumber(int index) const {
        return reportRatios_.at(index);
    }
    const zv_quant_ratio* getReportRatioByName(const char* name) const {
        return reportRatios_.at(reportRatios_.find(name));
    }
    void appendReportRatio(const zv_quant_ratio* item) { reportRatios_.append(item); }
    bool updateReportRatioByNumber(int index, const zv_quant_ratio* item) {
        return reportRatios_.update(index, item);
    }
    bool updateReportRatioByName(const char* name, const zv_quant_ratio* item) {
        return reportRatios_.update(reportRatios_.find(name), item);
    }
    bool deleteReportRatioByNumber(int index) { return reportRatios_.erase(index); }
    bool deleteReportRatioByName(const char* name) {
        return reportRatios_.erase(reportRatios_.find(name));
    }
    void clearReportRatios() { reportRatios_.clear(); }
    std::string getReportRatioSchemaType() const { return "vqm:ratioType"; }

    /// Names of modification groups whose modifications make a peptide unfit for quantitation.
    int getNumberOfExclusions() const { return exclusions_.size(); }
    std::string getExclusion(int index) const { return exclusions_.at(index); }
    void appendExclusion(const char* text) {
        exclusions_.append(kestrix_internal::textOrEmpty(text));
    }
    bool updateExclusion(int index, const char* text) {
        return exclusions_.update(index, kestrix_internal::textOrEmpty(text));
    }
    bool deleteExclusion(int index) { return exclusions_.erase(index); }
    void clearExclusions() { exclusions_.clear(); }
    std::string getExclusionSchemaType() const { return "xs:string"; }

    /// Conditions on the sequence of a peptide, which this library only stores.
    int getNumberOfSeqs() const { return seqs_.size(); }
    std::string getSeq(int index) const { return seqs_.at(index); }
    void appendSeq(const char* text) { seqs_.append(kestrix_internal::textOrEmpty(text)); }
    bool updateSeq(int index, const char* text) {
        return seqs_.update(index, kestrix_internal::textOrEmpty(text));
    }
    bool deleteSeq(int index) { return seqs_.erase(index); }
    void clearSeqs() { seqs_.clear(); }
    std::string getSeqSchemaType() const { return "vqm:seqType"; }

    /// A condition on its composition, likewise only stored.
    std::string getComp() const { return comp_.value_or(""); }
    void setComp(const char* text) { comp_ = kestrix_internal::textOrEmpty(text); }
    bool haveComp() const { return comp_.has_value(); }
    void dropComp() { comp_.reset(); }
    std::string getCompSchemaType() const { return "vqm:compType"; }

    const zv_quant_quality* getQuality() const { return quality_.get(); }
    void setQuality(const zv_quant_quality* child) { quality_.set(child); }
    bool haveQuality() const { return quality_.has(); }
    void dropQuality() { quality_.drop(); }
    std::string getQualitySchemaType() const { return "vqm:qualityType"; }

    const zv_quant_integration* getIntegration() const { return linked_.integration.get(); }
    void setIntegration(const zv_quant_integration* child);
    bool haveIntegration() const { return getIntegration() != nullptr; }
    void dropIntegration() { setIntegration(nullptr); }
    std::string getIntegrationSchemaType() const { return "vqm:integrationType"; }

    const zv_quant_outliers* getOutliers() const { return outliers_.get(); }
    void setOutliers(const zv_quant_outliers* child) { outliers_.set(child); }
    bool haveOutliers() const { return outliers_.has(); }
    void dropOutliers() { outliers_.drop(); }
    std::string getOutliersSchemaType() const { return "vqm:outliersType"; }

    const zv_quant_normalisation* getNormalisation() const { return normalisation_.get(); }
    void setNormalisation(const zv_quant_normalisation* child) { normalisation_.set(child); }
    bool haveNormalisation() const { return normalisation_.has(); }
    void dropNormalisation() { normalisation_.drop(); }
    std::string getNormalisationSchemaType() const { return "vqm:normalisationType"; }

    const zv_quant_protocol* getProtocol() const { return linked_.protocol.get(); }
    void setProtocol(const zv_quant_protocol* child);
    bool haveProtocol() const { return linked_.protocol.has(); }
    void dropProtocol() { setProtocol(nullptr); }
    std::string getProtocolSchemaType() const { return "vqm:protocolType"; }

    /// Appends a copy of every local definition: those of the method's own groups, then those of
    /// each component's. The caller must delete the copies.
    void getLocalModifications(std::vector<const zv_quant_localdef*>& definitions) const;

    /// Whether results computed with this method can be used with `other`: the two must agree on
    /// the protocol, the labels and the integration parameters.
    ///
    /// Returns the `COMPATIBILITY` code of the first difference and describes it in `explanation`,
    /// which is left alone when there is none. What only `other` has among its integration
    /// parameters is not looked at, so swapping the methods can change the answer.
    int isMethodCompatible(const zv_quant_method& other, std::string& explanation) const;

    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) override;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    /// The two children that know of each other. A copy links its own pair.
    struct LinkedSettings {
        LinkedSettings() = default;
        LinkedSettings(const LinkedSettings& other) { *this = other; }
        LinkedSettings& operator=(const LinkedSettings& other);

        void link();

        std::shared_ptr<zv_quant_integration> integration;
        kestrix_internal::OptionalChild<zv_quant_protocol> protocol;
    };

    std::optional<std::string> name_;
    std::optional<std::string> description_;
    std::optional<bool> constrainSearch_;
    std::optional<std::string> proteinRatioType_;
    std::optional<bool> reportDetail_;
    std::optional<int> minNumPeptides_;
    std::optional<std::string> protScoreType_;
    std::optional<std::string> sigThresholdValue_;
    std::optional<std::string> showSubSets_;
    std::optional<bool> requireBoldRed_;
    kestrix_internal::ChildList<zv_quant_modgroup> modificationGroups_;
    kestrix_internal::ChildList<zv_quant_component> components_;
    kestrix_internal::ChildList<zv_quant_ratio> reportRatios_;
    kestrix_internal::TextList exclusions_;
    kestrix_internal::TextList seqs_;
    std::optional<std::string> comp_;
    kestrix_internal::OptionalChild<zv_quant_quality> quality_;
    LinkedSettings linked_;
    kestrix_internal::OptionalChild<zv_quant_outliers> outliers_;
    kestrix_internal::OptionalChild<zv_quant_normalisation> normalisation_;
};

} // namespace zentavo
