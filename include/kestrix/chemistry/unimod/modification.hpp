#pragma once

#include "kestrix/chemistry/unimod/specificity.hpp"
#include "kestrix/chemistry/unimod/xref.hpp"

#include <vector>

namespace zentavo {

class zv_quant_localdef;
class zv_quant_unmodified;

/// A modification as Unimod records it: one change of composition and every site where it occurs.
///
/// Searches name it once for each group of sites: the record "Phospho" gives "Phospho (ST)" and
/// "Phospho (Y)". These are its mod_file names, and each stands for one zv_modification. For the
/// pattern that the members follow, see zv_xml_object.
class zv_umod_modification : public zv_xml_object {
public:
    zv_umod_modification() = default;

    /// A modification that a quantitation method defines for itself, weighed with the elements of
    /// `unimod`.
    zv_umod_modification(const zv_quant_localdef& definition, const zv_umod_configfile& unimod);
    void copyFrom(const zv_quant_localdef* definition, const zv_umod_configfile& unimod);

    /// A modification titled "unmodified" that changes nothing at the definition's site.
    explicit zv_umod_modification(const zv_quant_unmodified& definition);
    void copyFrom(const zv_quant_unmodified* definition);

    void defaultValues() { *this = zv_umod_modification(); }
    void copyFrom(const zv_umod_modification* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "umod:mod_t"; }

    /// Loses its non-ASCII bytes when it is read from a file.
    std::string getTitle() const { return title_.value_or(""); }
    void setTitle(const char* text) { title_ = kestrix_internal::textOrEmpty(text); }
    bool haveTitle() const { return title_.has_value(); }
    void dropTitle() { title_.reset(); }
    std::string getTitleSchemaType() const { return "xs:string"; }

    std::string getFullName() const { return fullName_.value_or(""); }
    void setFullName(const char* text) { fullName_ = kestrix_internal::textOrEmpty(text); }
    bool haveFullName() const { return fullName_.has_value(); }
    void dropFullName() { fullName_.reset(); }
    std::string getFullNameSchemaType() const { return "xs:string"; }

    /// The atoms added and removed.
    const zv_umod_composition* getDelta() const { return delta_.get(); }
    void setDelta(const zv_umod_composition* delta) { delta_.set(delta); }
    bool haveDelta() const { return delta_.has(); }
    void dropDelta() { delta_.drop(); }
    std::string getDeltaSchemaType() const { return "umod:composition_t"; }

    int getNumberOfSpecificities() const { return specificities_.size(); }
    const zv_umod_specificity* getSpecificity(int index) const { return specificities_.at(index); }
    void appendSpecificity(const zv_umod_specificity* specificity) {
        specificities_.append(specificity);
    }
    bool updateSpecificity(int index, const zv_umod_specificity* specificity) {
        return specificities_.update(index, specificity);
    }
    bool deleteSpecificity(int index) { return specificities_.erase(index); }
    void clearSpecificities() { specificities_.clear(); }
    std::string getSpecificitySchemaType() const { return "umod:specificity_t"; }

    /// The first exact match, or null.
    const zv_umod_specificity* getSpecificityBySite(const char* site) const;
    const zv_umod_specificity* getSpecificityBySiteAndPosition(const char* site,
                                                               const char* position) const;

    /// The mod_file names that `flags`, a combination of zv_umod_configfile::MODFILE_FLAGS,
    /// selects, sorted without regard to case. A group is named from its first selected site
    /// onwards.
    std::vector<std::string> getModFileList(unsigned int flags) const;

    /// The specificity group with exactly this mod_file name, or -1.
    int findSpecGroup(const char* name) const;

    /// Peaks, caused by the modification, that scoring leaves out.
    int getNumberOfIgnores() const { return ignores_.size(); }
    const zv_umod_composition* getIgnore(int index) const { return ignores_.at(index); }
    void appendIgnore(const zv_umod_composition* ignore) { ignores_.append(ignore); }
    bool updateIgnore(int index, const zv_umod_composition* ignore) {
        return ignores_.update(index, ignore);
    }
    bool deleteIgnore(int index) { return ignores_.erase(index); }
    void clearIgnores() { ignores_.clear(); }
    std::string getIgnoreSchemaType() const { return "umod:composition_t"; }

    int getNumberOfAltNames() const { return altNames_.size(); }
    std::string getAltName(int index) const { return altNames_.at(index); }
    void appendAltName(const char* name) { altNames_.append(kestrix_internal::textOrEmpty(name)); }
    bool updateAltName(int index, const char* name) {
        return altNames_.update(index, kestrix_internal::textOrEmpty(name));
    }
    bool deleteAltName(int index) { return altNames_.erase(index); }
    void clearAltNames() { altNames_.clear(); }
    std::string getAltNameSchemaType() const { return "xs:string"; }

    int getNumberOfXrefs() const { return xrefs_.size(); }
    const zv_umod_xref* getXref(int index) const { return xrefs_.at(index); }
    void appendXref(const zv_umod_xref* xref) { xrefs_.append(xref); }
    bool updateXref(int index, const zv_umod_xref* xref) { return xrefs_.update(index, xref); }
    bool deleteXref(int index) { return xrefs_.erase(index); }
    void clearXrefs() { xrefs_.clear(); }
    std::string getXrefSchemaType() const { return "umod:xref_t"; }

    std::string getMiscNotes() const { return miscNotes_.value_or(""); }
    void setMiscNotes(const char* text) { miscNotes_ = kestrix_internal::textOrEmpty(text); }
    bool haveMiscNotes() const { return miscNotes_.has_value(); }
    void dropMiscNotes() { miscNotes_.reset(); }
    std::string getMiscNotesSchemaType() const { return "xs:string"; }

    /// Whether Unimod's curators have checked the record.
    bool isApproved() const { return approved_.value_or(false); }
    void setApproved(bool value) { approved_ = value; }
    bool haveApproved() const { return approved_.has_value(); }
    void dropApproved() { approved_.reset(); }
    std::string getApprovedSchemaType() const { return "xs:boolean"; }

    std::string getUsernameOfPoster() const { return usernameOfPoster_.value_or(""); }
    void setUsernameOfPoster(const char* text) {
        usernameOfPoster_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveUsernameOfPoster() const { return usernameOfPoster_.has_value(); }
    void dropUsernameOfPoster() { usernameOfPoster_.reset(); }
    std::string getUsernameOfPosterSchemaType() const { return "xs:string"; }

    std::string getGroupOfPoster() const { return groupOfPoster_.value_or(""); }
    void setGroupOfPoster(const char* text) {
        groupOfPoster_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveGroupOfPoster() const { return groupOfPoster_.has_value(); }
    void dropGroupOfPoster() { groupOfPoster_.reset(); }
    std::string getGroupOfPosterSchemaType() const { return "xs:string"; }

    std::string getDateTimePosted() const { return dateTimePosted_.value_or(""); }
    void setDateTimePosted(const char* text) {
        dateTimePosted_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveDateTimePosted() const { return dateTimePosted_.has_value(); }
    void dropDateTimePosted() { dateTimePosted_.reset(); }
    std::string getDateTimePostedSchemaType() const { return "xs:string"; }

    std::string getDateTimeModified() const { return dateTimeModified_.value_or(""); }
    void setDateTimeModified(const char* text) {
        dateTimeModified_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveDateTimeModified() const { return dateTimeModified_.has_value(); }
    void dropDateTimeModified() { dateTimeModified_.reset(); }
    std::string getDateTimeModifiedSchemaType() const { return "xs:string"; }

    /// The record's number in Unimod, as text.
    std::string getRecordID() const { return recordID_.value_or(""); }
    void setRecordID(const char* text) { recordID_ = kestrix_internal::textOrEmpty(text); }
    bool haveRecordID() const { return recordID_.has_value(); }
    void dropRecordID() { recordID_.reset(); }
    std::string getRecordIDSchemaType() const { return "xs:long"; }

    /// Set by the visibility rules (zv_mod_visibility_helper) and not part of the Unimod file.
    bool isPrivate() const { return private_; }
    void setPrivate(bool isPrivate) { private_ = isPrivate; }
    bool isPrivacyEnabled() const { return privacyEnabled_; }
    void setPrivacyEnabled(bool enabled) { privacyEnabled_ = enabled; }

    /// Compares the full name, delta, notes and, in whatever order, the lists. The title, approval,
    /// poster, dates and record number play no part.
    bool isSameAs(const zv_umod_modification& other) const;

    /// Calls zv_umod_composition::updateMasses on the delta, the ignores and every loss.
    void updateMasses(const zv_umod_configfile& unimod, const zv_quant_component& component);

    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) override;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    friend class kestrix_internal::UnimodEditor;

    std::optional<std::string> title_;
    std::optional<std::string> fullName_;
    kestrix_internal::OptionalChild<zv_umod_composition> delta_;
    kestrix_internal::ChildList<zv_umod_specificity> specificities_;
    kestrix_internal::ChildList<zv_umod_composition> ignores_;
    kestrix_internal::TextList altNames_;
    kestrix_internal::ChildList<zv_umod_xref> xrefs_;
    std::optional<std::string> miscNotes_;
    std::optional<bool> approved_;
    std::optional<std::string> usernameOfPoster_;
    std::optional<std::string> groupOfPoster_;
    std::optional<std::string> dateTimePosted_;
    std::optional<std::string> dateTimeModified_;
    std::optional<std::string> recordID_;
    bool private_ = false;
    bool privacyEnabled_ = false;
};

} // namespace zentavo
