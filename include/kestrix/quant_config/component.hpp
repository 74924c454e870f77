#pragma once

#include "kestrix/quant_config/modification_group.hpp"

namespace zentavo {

/// The mass-to-charge ratio (m/z) of a reporter ion. Both values are kept as the texts of the file.
class zv_quant_moverz : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_moverz* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:moverzType"; }

    /// With the commonest isotope of every element.
    std::string getMonoisotopic() const { return monoisotopic_.value_or("0.0"); }
    void setMonoisotopic(const char* text) { monoisotopic_ = kestrix_internal::textOrEmpty(text); }
    bool haveMonoisotopic() const { return monoisotopic_.has_value(); }
    void dropMonoisotopic() { monoisotopic_.reset(); }
    std::string getMonoisotopicSchemaType() const { return "vqm:massType"; }

    /// With the natural mixture of isotopes.
    std::string getAverage() const { return average_.value_or("0.0"); }
    void setAverage(const char* text) { average_ = kestrix_internal::textOrEmpty(text); }
    bool haveAverage() const { return average_.has_value(); }
    void dropAverage() { average_.reset(); }
    std::string getAverageSchemaType() const { return "vqm:massType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> monoisotopic_;
    std::optional<std::string> average_;
};

/// Metabolic labelling: every atom of one element is replaced by an isotope, say "N" by "15N".
class zv_quant_isotope : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_isotope* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:isotopeType"; }

    std::string getOld() const { return old_.value_or(""); }
    void setOld(const char* text) { old_ = kestrix_internal::textOrEmpty(text); }
    bool haveOld() const { return old_.has_value(); }
    void dropOld() { old_.reset(); }
    std::string getOldSchemaType() const { return "vqm:elementType"; }

    std::string getNew() const { return new_.value_or(""); }
    void setNew(const char* text) { new_ = kestrix_internal::textOrEmpty(text); }
    bool haveNew() const { return new_.has_value(); }
    void dropNew() { new_.reset(); }
    std::string getNewSchemaType() const { return "vqm:elementType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> old_;
    std::optional<std::string> new_;
};

/// One of the data files in which a component was measured.
class zv_quant_file_index : public zv_xml_object {
public:
    static constexpr int file_index_value_not_set = -1;

    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_file_index* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:file_indexType"; }

    /// The number of the file.
    int getContent() const { return content_; }
    void setContent(int index) { content_ = index; }
    std::string getContentSchemaType() const { return "xs:integer"; }

    /// Which part of a sample that was split before measuring the file holds.
    int getFraction() const { return fraction_.value_or(-1); }
    void setFraction(int value) { fraction_ = value; }
    bool haveFraction() const { return fraction_.has_value(); }
    void dropFraction() { fraction_.reset(); }
    std::string getFractionSchemaType() const { return "xs:integer"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    int content_ = file_index_value_not_set;
    std::optional<int> fraction_;
};

/// A correction of a component's intensity for signal that lies at a neighbouring mass, because a
/// label is impure or through natural isotopes.
class zv_quant_correction : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_correction* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:correctionType"; }

    /// The distance to that mass, in daltons.
    int getShift() const { return shift_.value_or(-1); }
    void setShift(int value) { shift_ = value; }
    bool haveShift() const { return shift_.has_value(); }
    void dropShift() { shift_.reset(); }
    std::string getShiftSchemaType() const { return "xs:integer"; }

    /// "averagine", "impurity" or "ab certificate".
    std::string getType() const { return type_.value_or(""); }
    void setType(const char* text) { type_ = kestrix_internal::textOrEmpty(text); }
    bool haveType() const { return type_.has_value(); }
    void dropType() { type_.reset(); }
    std::string getTypeSchemaType() const { return "vqm:correctionTypeType"; }

    std::string getElement() const { return element_.value_or(""); }
    void setElement(const char* text) { element_ = kestrix_internal::textOrEmpty(text); }
    bool haveElement() const { return element_.has_value(); }
    void dropElement() { element_.reset(); }
    std::string getElementSchemaType() const { return "xs:string"; }

    /// The size of the correction, a number kept as text.
    std::string getContent() const { return content_; }
    void setContent(const char* text) { content_ = kestrix_internal::textOrEmpty(text); }
    std::string getContentSchemaType() const { return "xs:double"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<int> shift_;
    std::optional<std::string> type_;
    std::optional<std::string> element_;
    std::string content_ = "0.0";
};

/// A by-product of labelling whose signal belongs to a component, described by its modifications.
class zv_quant_satellite : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_satellite* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:satelliteType"; }

    const zv_quant_modgroup* getModifications() const { return modifications_.get(); }
    void setModifications(const zv_quant_modgroup* child) { modifications_.set(child); }
    bool haveModifications() const { return modifications_.has(); }
    void dropModifications() { modifications_.drop(); }
    std::string getModificationsSchemaType() const { return "vqm:modification_groupType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::OptionalChild<zv_quant_modgroup> modifications_;
};

/// One of the samples that a method compares, and how its signal is recognised: by the m/z of a
/// reporter ion, by the modifications or isotopes of a label, or by its data files.
class zv_quant_component : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_component* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:componentType"; }

    /// What report ratios call the component.
    std::string getName() const { return name_.value_or(""); }
    void setName(const char* text) { name_ = kestrix_internal::textOrEmpty(text); }
    bool haveName() const { return name_.has_value(); }
    void dropName() { name_.reset(); }
    std::string getNameSchemaType() const { return "vqm:componentNameType"; }

    /// The modifications that make up the label.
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

    const zv_quant_moverz* getMoverz() const { return moverz_.get(); }
    void setMoverz(const zv_quant_moverz* child) { moverz_.set(child); }
    bool haveMoverz() const { return moverz_.has(); }
    void dropMoverz() { moverz_.drop(); }
    std::string getMoverzSchemaType() const { return "vqm:moverzType"; }

    int getNumberOfIsotopes() const { return isotopes_.size(); }
    const zv_quant_isotope* getIsotope(int index) const { return isotopes_.at(index); }
    void appendIsotope(const zv_quant_isotope* item) { isotopes_.append(item); }
    bool updateIsotope(int index, const zv_quant_isotope* item) {
        return isotopes_.update(index, item);
    }
    bool deleteIsotope(int index) { return isotopes_.erase(index); }
    void clearIsotopes() { isotopes_.clear(); }
    std::string getIsotopeSchemaType() const { return "vqm:isotopeType"; }

    int getNumberOfFileIndexes() const { return fileIndexes_.size(); }
    const zv_quant_file_index* getFileIndex(int index) const { return fileIndexes_.at(index); }
    void appendFileIndex(const zv_quant_file_index* item) { fileIndexes_.append(item); }
    bool updateFileIndex(int index, const zv_quant_file_index* item) {
        return fileIndexes_.update(index, item);
    }
    bool deleteFileIndex(int index) { return fileIndexes_.erase(index); }
    void clearFileIndexes() { fileIndexes_.clear(); }
    std::string getFileIndexSchemaType() const { return "vqm:file_indexType"; }

    /// For the usual case of one data file: the content of the first entry, or 0 without one.
    int getFileIndex() const;
    /// Replaces the first entry, fraction and all, or adds one to an empty list.
    void setFileIndex(int fileIndex);
    bool haveFileIndex() const { return !fileIndexes_.empty(); }
    void dropFileIndex() { clearFileIndexes(); }

    int getNumberOfCorrections() const { return corrections_.size(); }
    const zv_quant_correction* getCorrection(int index) const { return corrections_.at(index); }
    void appendCorrection(const zv_quant_correction* item) { corrections_.append(item); }
    bool updateCorrection(int index, const zv_quant_correction* item) {
        return corrections_.update(index, item);
    }
    bool deleteCorrection(int index) { return corrections_.erase(index); }
    void clearCorrections() { corrections_.clear(); }
    std::string getCorrectionSchemaType() const { return "vqm:correctionType"; }

    const zv_quant_satellite* getSatellite() const { return satellite_.get(); }
    void setSatellite(const zv_quant_satellite* child) { satellite_.set(child); }
    bool haveSatellite() const { return satellite_.has(); }
    void dropSatellite() { satellite_.drop(); }
    std::string getSatelliteSchemaType() const { return "vqm:satelliteType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> name_;
    kestrix_internal::ChildList<zv_quant_modgroup> modificationGroups_;
    kestrix_internal::OptionalChild<zv_quant_moverz> moverz_;
    kestrix_internal::ChildList<zv_quant_isotope> isotopes_;
    kestrix_internal::ChildList<zv_quant_file_index> fileIndexes_;
    kestrix_internal::ChildList<zv_quant_correction> corrections_;
    kestrix_internal::OptionalChild<zv_quant_satellite> satellite_;
};

} // namespace zentavo
