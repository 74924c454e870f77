#pragma once

#include "kestrix/chemistry/unimod/neutral_loss.hpp"

namespace zentavo {

class zv_quant_specificity;

/// One site at which a modification can occur. For the pattern that the members follow, see
/// zv_xml_object.
class zv_umod_specificity : public zv_xml_object {
public:
    zv_umod_specificity() = default;

    /// Takes the site, position and losses of a quantitation method's specificity, in group 0.
    zv_umod_specificity(const zv_quant_specificity& source, const zv_umod_configfile& unimod);
    void copyFrom(const zv_quant_specificity* source, const zv_umod_configfile& unimod);

    void defaultValues() { *this = zv_umod_specificity(); }
    void copyFrom(const zv_umod_specificity* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "umod:specificity_t"; }

    /// A residue letter, "N-term", "C-term" or "-".
    std::string getSite() const { return site_.value_or(""); }
    void setSite(const char* text) { site_ = kestrix_internal::textOrEmpty(text); }
    bool haveSite() const { return site_.has_value(); }
    void dropSite() { site_.reset(); }
    std::string getSiteSchemaType() const { return "xs:string"; }

    /// "Anywhere", "Any N-term", "Any C-term", "Protein N-term" or "Protein C-term".
    std::string getPosition() const { return position_.value_or(""); }
    void setPosition(const char* text) { position_ = kestrix_internal::textOrEmpty(text); }
    bool havePosition() const { return position_.has_value(); }
    void dropPosition() { position_.reset(); }
    std::string getPositionSchemaType() const { return "umod:position_t"; }

    /// The origin, such as "Post-translational" or "AA substitution".
    std::string getClassification() const { return classification_.value_or(""); }
    void setClassification(const char* text) {
        classification_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveClassification() const { return classification_.has_value(); }
    void dropClassification() { classification_.reset(); }
    std::string getClassificationSchemaType() const { return "umod:classification_t"; }

    /// Sites with the same number are searched together, as in "Phospho (ST)".
    int getSpecGroup() const { return specGroup_.value_or(0); }
    void setSpecGroup(int value) { specGroup_ = value; }
    bool haveSpecGroup() const { return specGroup_.has_value(); }
    void dropSpecGroup() { specGroup_.reset(); }
    std::string getSpecGroupSchemaType() const { return "xs:integer"; }

    /// Whether search forms leave it out of their short list.
    bool isHidden() const { return hidden_.value_or(false); }
    void setHidden(bool value) { hidden_ = value; }
    bool haveHidden() const { return hidden_.has_value(); }
    void dropHidden() { hidden_.reset(); }
    std::string getHiddenSchemaType() const { return "xs:boolean"; }

    /// What a fragment with the modified site may lose.
    int getNumberOfNeutralLosses() const { return neutralLosses_.size(); }
    const zv_umod_neutralloss* getNeutralLoss(int index) const { return neutralLosses_.at(index); }
    void appendNeutralLoss(const zv_umod_neutralloss* loss) { neutralLosses_.append(loss); }
    bool updateNeutralLoss(int index, const zv_umod_neutralloss* loss) {
        return neutralLosses_.update(index, loss);
    }
    bool deleteNeutralLoss(int index) { return neutralLosses_.erase(index); }
    void clearNeutralLosses() { neutralLosses_.clear(); }
    std::string getNeutralLossSchemaType() const { return "umod:NeutralLoss_t"; }

    /// What the intact peptide may lose.
    int getNumberOfPepNeutralLosses() const { return pepNeutralLosses_.size(); }
    const zv_umod_neutralloss* getPepNeutralLoss(int index) const {
        return pepNeutralLosses_.at(index);
    }
    void appendPepNeutralLoss(const zv_umod_neutralloss* loss) { pepNeutralLosses_.append(loss); }
    bool updatePepNeutralLoss(int index, const zv_umod_neutralloss* loss) {
        return pepNeutralLosses_.update(index, loss);
    }
    bool deletePepNeutralLoss(int index) { return pepNeutralLosses_.erase(index); }
    void clearPepNeutralLosses() { pepNeutralLosses_.clear(); }
    std::string getPepNeutralLossSchemaType() const { return "umod:PepNeutralLoss_t"; }

    std::string getMiscNotes() const { return miscNotes_.value_or(""); }
    void setMiscNotes(const char* text) { miscNotes_ = kestrix_internal::textOrEmpty(text); }
    bool haveMiscNotes() const { return miscNotes_.has_value(); }
    void dropMiscNotes() { miscNotes_.reset(); }
    std::string getMiscNotesSchemaType() const { return "xs:string"; }

    bool inShortList() const { return !isHidden(); }
    void showInShortList(bool shown) { setHidden(!shown); }

    /// Set by the visibility rules (zv_mod_visibility_helper) and not part of the Unimod file.
    bool inLongList() const { return inLongList_; }
    void showInLongList(bool shown) { inLongList_ = shown; }
    bool inErrorTolerant() const { return inErrorTolerant_; }
    void useInErrorTolerant(bool used) { inErrorTolerant_ = used; }

    /// Compares every value, but of the neutral losses only the atoms, in whatever order.
    bool isSameAs(const zv_umod_specificity& other) const;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    friend class kestrix_internal::UnimodEditor;

    std::optional<std::string> site_;
    std::optional<std::string> position_;
    std::optional<std::string> classification_;
    std::optional<int> specGroup_;
    std::optional<bool> hidden_;
    kestrix_internal::ChildList<zv_umod_neutralloss> neutralLosses_;
    kestrix_internal::ChildList<zv_umod_neutralloss> pepNeutralLosses_;
    std::optional<std::string> miscNotes_;
    bool inLongList_ = true;
    bool inErrorTolerant_ = true;
};

} // namespace zentavo
