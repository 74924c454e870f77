/*
 * Describes modifications as a tree of value objects: a group holds names from the modification
 * file, unmodified sites and local definitions, and a local definition holds its specificities,
 * one delta and the ions to ignore. Specificities in turn hold two kinds of neutral loss. Getters
 * give out children as pointers to const, so a nested change is made on a separate object and
 * written back with the update or set call of the parent, working from the innermost level
 * outwards. Single settings are optionals with have and drop calls, while list entries are reached
 * by number.
 */
#pragma once

#include "kestrix/quant_config/composition.hpp"

namespace zentavo {

/// One place in a peptide where a modification can sit, and the losses it shows there.
class zv_quant_specificity : public zv_xml_object {
public:
    // Replaces both loss lists along with the site and position, so pointers got earlier from
    // getNeutralLoss or getPepNeutralLoss should not be used after this call.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_specificity* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:specificityType"; }

    /// A residue letter, "N-term" or "C-term".
    std::string getSite() const { return site_.value_or(""); }
    // Site and position are stored separately and not checked against each other here. A caller
    // who moves a specificity from a residue to a terminus has to set both.
    void setSite(const char* text) { site_ = kestrix_internal::textOrEmpty(text); }
    bool haveSite() const { return site_.has_value(); }
    void dropSite() { site_.reset(); }
    std::string getSiteSchemaType() const { return "vqm:siteType"; }

    /// "Anywhere", "Any N-term", "Any C-term", "Protein N-term" or "Protein C-term".
    std::string getPosition() const { return position_.value_or(""); }
    void setPosition(const char* text) { position_ = kestrix_internal::textOrEmpty(text); }
    bool havePosition() const { return position_.has_value(); }
    void dropPosition() { position_.reset(); }
    std::string getPositionSchemaType() const { return "vqm:positionType"; }

    // This count covers only the losses of type zv_quant_neutralloss. The peptide losses have a
    // list and numbering of their own, so an index from one list means nothing in the other.
    int getNumberOfNeutralLosses() const { return neutralLosses_.size(); }
    const zv_quant_neutralloss* getNeutralLoss(int index) const { return neutralLosses_.at(index); }
    void appendNeutralLoss(const zv_quant_neutralloss* item) { neutralLosses_.append(item); }
    // Writes back an entry as a whole. As getNeutralLoss gives only a pointer to const, changing
    // one value means copying the entry, altering the copy and passing it here.
    bool updateNeutralLoss(int index, const zv_quant_neutralloss* item) {
        return neutralLosses_.update(index, item);
    }
    bool deleteNeutralLoss(int index) { return neutralLosses_.erase(index); }
    void clearNeutralLosses() { neutralLosses_.clear(); }
    std::string getNeutralLossSchemaType() const { return "vqm:NeutralLossType"; }

    int getNumberOfPepNeutralLosses() const { return pepNeutralLosses_.size(); }
    const zv_quant_pepneutralloss* getPepNeutralLoss(int index) const {
        return pepNeutralLosses_.at(index);
    }
    void appendPepNeutralLoss(const zv_quant_pepneutralloss* item) {
        pepNeutralLosses_.append(item);
    }
    // The bool comes straight from the list's own update. Look at it when the index was not first
    // compared with getNumberOfPepNeutralLosses().
    bool updatePepNeutralLoss(int index, const zv_quant_pepneutralloss* item) {
        return pepNeutralLosses_.update(index, item);
    }
    bool deletePepNeutralLoss(int index) { return pepNeutralLosses_.erase(index); }
    void clearPepNeutralLosses() { pepNeutralLosses_.clear(); }
    std::string getPepNeutralLossSchemaType() const { return "vqm:PepNeutralLossType"; }

protected:
    // Each class in the tree overrides this for its own members, so a new field also needs a look
    // at the table behind this function.
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> site_;
    std::optional<std::string> position_;
    kestrix_internal::ChildList<zv_quant_neutralloss> neutralLosses_;
    kestrix_internal::ChildList<zv_quant_pepneutralloss> pepNeutralLosses_;
};

/// A modification that a method defines for itself, in the terms of a Unimod entry.
class zv_quant_localdef : public zv_xml_object {
public:
    // Clears the whole subtree: title, specificities with their losses, delta and ignored ions.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_localdef* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:local_definitionType"; }

    std::string getTitle() const { return title_.value_or(""); }
    // A group reaches its local definitions by number and not by title. To find one by title, go
    // through the getNumberOfLocalDefinitions() entries of the group and compare getTitle().
    void setTitle(const char* text) { title_ = kestrix_internal::textOrEmpty(text); }
    bool haveTitle() const { return title_.has_value(); }
    void dropTitle() { title_.reset(); }
    std::string getTitleSchemaType() const { return "xs:string"; }

    int getNumberOfSpecificities() const { return specificities_.size(); }
    const zv_quant_specificity* getSpecificity(int index) const { return specificities_.at(index); }
    void appendSpecificity(const zv_quant_specificity* item) { specificities_.append(item); }
    // Replaces the entry together with its loss lists, so an item built from scratch must bring
    // along the losses that are to be kept.
    bool updateSpecificity(int index, const zv_quant_specificity* item) {
        return specificities_.update(index, item);
    }
    bool deleteSpecificity(int index) { return specificities_.erase(index); }
    void clearSpecificities() { specificities_.clear(); }
    std::string getSpecificitySchemaType() const { return "vqm:specificityType"; }

    /// The atoms that the modification adds and removes.
    const zv_quant_composition* getDelta() const { return delta_.get(); }
    // There is one delta at most, so a second call replaces the first composition, whereas
    // appendIgnore adds another entry with each call.
    void setDelta(const zv_quant_composition* child) { delta_.set(child); }
    // Ask this before using the pointer from getDelta(), since a definition can exist without a
    // delta.
    bool haveDelta() const { return delta_.has(); }
    void dropDelta() { delta_.drop(); }
    std::string getDeltaSchemaType() const { return "vqm:compositionType"; }

    /// Ions of the modification itself, whose peaks are to be left out of the spectrum.
    int getNumberOfIgnores() const { return ignores_.size(); }
    const zv_quant_composition* getIgnore(int index) const { return ignores_.at(index); }
    void appendIgnore(const zv_quant_composition* item) { ignores_.append(item); }
    bool updateIgnore(int index, const zv_quant_composition* item) {
        return ignores_.update(index, item);
    }
    bool deleteIgnore(int index) { return ignores_.erase(index); }
    void clearIgnores() { ignores_.clear(); }
    // The same type name as for the delta, so the schema type alone does not tell which role a
    // composition plays.
    std::string getIgnoreSchemaType() const { return "vqm:compositionType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    // Being optional, a title that was never set stays distinct from one that was set, which a
    // plain string could not express.
    std::optional<std::string> title_;
    kestrix_internal::ChildList<zv_quant_specificity> specificities_;
    kestrix_internal::OptionalChild<zv_quant_composition> delta_;
    kestrix_internal::ChildList<zv_quant_composition> ignores_;
};

/// A site that belongs to a group by carrying no modification, as in the light form of a label.
class zv_quant_unmodified : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_unmodified* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:unmodifiedType"; }

    /// A residue letter, "N-term" or "C-term".
    std::string getSite() const { return site_.value_or(""); }
    // Stores the site only; the position keeps its earlier value until setPosition or dropPosition
    // is called.
    void setSite(const char* text) { site_ = kestrix_internal::textOrEmpty(text); }
    bool haveSite() const { return site_.has_value(); }
    void dropSite() { site_.reset(); }
    std::string getSiteSchemaType() const { return "vqm:siteType"; }

    /// "Anywhere", "Any N-term", "Any C-term", "Protein N-term" or "Protein C-term".
    std::string getPosition() const { return position_.value_or(""); }
    void setPosition(const char* text) { position_ = kestrix_internal::textOrEmpty(text); }
    bool havePosition() const { return position_.has_value(); }
    void dropPosition() { position_.reset(); }
    std::string getPositionSchemaType() const { return "vqm:positionType"; }

    // Unlike site and position, the content has no have or drop call, because it is held as a
    // plain string. Whether it was ever set cannot be asked.
    std::string getContent() const { return content_; }
    void setContent(const char* text) { content_ = kestrix_internal::textOrEmpty(text); }
    std::string getContentSchemaType() const { return "xs:string"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> site_;
    std::optional<std::string> position_;
    std::string content_;
};

/// Modifications that take part in a quantitation together: the `modifications` element of a
/// method, a component or a satellite.
class zv_quant_modgroup : public zv_xml_object {
public:
    // Empties all three lists as well as the name, mode and required flag, so a group can be
    // refilled without leftovers.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_modgroup* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:modification_groupType"; }

    std::string getName() const { return name_.value_or(""); }
    // Changes this group alone. A method's exclusions refer to groups by name and are stored as
    // separate texts, so after a rename they still hold the old name.
    void setName(const char* text) { name_ = kestrix_internal::textOrEmpty(text); }
    bool haveName() const { return name_.has_value(); }
    void dropName() { name_.reset(); }
    std::string getNameSchemaType() const { return "xs:string"; }

    /// "fixed" (every site is modified), "variable" (any site may be) or "exclusive" (a peptide
    /// carries the modifications of one component only).
    std::string getMode() const { return mode_.value_or(""); }
    // The text is not compared with the three known modes here, so a misspelt mode is not reported
    // by this call.
    void setMode(const char* text) { mode_ = kestrix_internal::textOrEmpty(text); }
    bool haveMode() const { return mode_.has_value(); }
    void dropMode() { mode_.reset(); }
    std::string getModeSchemaType() const { return "vqm:modeType"; }

    /// Whether a peptide must carry one of the modifications to be quantified.
    bool isRequired() const { return required_.value_or(false); }
    // Passing false stores a value, so haveRequired() becomes true. Only dropRequired() makes the
    // flag absent again, and isRequired() is false in both cases.
    void setRequired(bool value) { required_ = value; }
    bool haveRequired() const { return required_.has_value(); }
    void dropRequired() { required_.reset(); }
    std::string getRequiredSchemaType() const { return "xs:boolean"; }

    /// Modifications by their names in the modification file, such as "Oxidation (M)".
    int getNumberOfModFiles() const { return modFiles_.size(); }
    // Names have no update call. To replace one, delete it by number and append the new name,
    // which then stands last in the list.
    std::string getModFile(int index) const { return modFiles_.at(index); }
    /// The number of the first such name, letter case ignored, or -1.
    int findModFile(const char* name) const { return modFiles_.find(name); }
    void appendModFile(const char* text) { modFiles_.append(kestrix_internal::textOrEmpty(text)); }
    // To delete by name, pass on the number from findModFile after comparing it with -1. Testing
    // that number as a bool would be wrong, since -1 converts to true.
    bool deleteModFile(int index) { return modFiles_.erase(index); }
    void clearModFiles() { modFiles_.clear(); }
    std::string getModFileSchemaType() const { return "vqm:mod_fileType"; }

    int getNumberOfUnmodified() const { return unmodified_.size(); }
    const zv_quant_unmodified* getUnmodified(int index) const { return unmodified_.at(index); }
    // Adds a site that counts by being bare. Such sites are listed apart from names and local
    // definitions, so getNumberOfModFiles() does not include them.
    void appendUnmodified(const zv_quant_unmodified* item) { unmodified_.append(item); }
    bool updateUnmodified(int index, const zv_quant_unmodified* item) {
        return unmodified_.update(index, item);
    }
    bool deleteUnmodified(int index) { return unmodified_.erase(index); }
    void clearUnmodified() { unmodified_.clear(); }
    std::string getUnmodifiedSchemaType() const { return "vqm:unmodifiedType"; }

    // zv_quant_method::getLocalModifications collects copies of these definitions from the groups
    // of the method and of its components. Changing such a copy does not change the group; that
    // takes updateLocalDefinition.
    int getNumberOfLocalDefinitions() const { return localDefinitions_.size(); }
    const zv_quant_localdef* getLocalDefinition(int index) const {
        return localDefinitions_.at(index);
    }
    void appendLocalDefinition(const zv_quant_localdef* item) { localDefinitions_.append(item); }
    bool updateLocalDefinition(int index, const zv_quant_localdef* item) {
        return localDefinitions_.update(index, item);
    }
    bool deleteLocalDefinition(int index) { return localDefinitions_.erase(index); }
    void clearLocalDefinitions() { localDefinitions_.clear(); }
    // Has to stay equal to zv_quant_localdef::getSchemaType(), which repeats the same literal.
    std::string getLocalDefinitionSchemaType() const { return "vqm:local_definitionType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> name_;
    std::optional<std::string> mode_;
    // Keeps "absent" apart from a stored false; isRequired() merges the two.
    std::optional<bool> required_;
    // These are bare names, with no site or composition beside them. A modification that needs its
    // own atoms or losses spelled out goes into localDefinitions_ instead.
    kestrix_internal::TextList modFiles_;
    kestrix_internal::ChildList<zv_quant_unmodified> unmodified_;
    kestrix_internal::ChildList<zv_quant_localdef> localDefinitions_;
};

} // namespace zentavo
