/*
 * Describes the reagents of a crosslinking method as a tree: a list of linkers, each with an
 * optional modification name, its monolinks and the modifications it does not pair with. Calls by
 * number go to the ChildList at the level concerned, and zv_crosslinking_method holds the
 * outermost list. A linker keeps its name in a std::optional but a does-not-pair-with entry uses
 * RetainedText, so the two behave differently when an object without a name is assigned over one
 * that has a name.
 */
#pragma once

#include "kestrix/chemistry/crosslinking/retained_text.hpp"
#include "kestrix/xml/object.hpp"

namespace zentavo {

/// A form of a linker that is attached to a peptide at one end only.
class zv_crosslinking_monolink : public zv_xml_object {
public:
    void defaultValues() { *this = zv_crosslinking_monolink(); }
    void copyFrom(const zv_crosslinking_monolink* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:monolinkType"; }

    // There is no query for presence here: a value never set and one set to "" read the same.
    std::string getValue() const { return value_; }
    void setValue(const char* text) { value_ = kestrix_internal::textOrEmpty(text); }
    std::string getValueSchemaType() const { return "xs:string"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::string value_;
};

/// A modification that cannot be the other end of a link.
class zv_crosslinking_does_not_pair_with : public zv_xml_object {
public:
    // Resets the name directly instead of assigning a new object as the neighbouring classes do.
    // Assigning an absent RetainedText keeps the old characters, so with the name "A" set,
    // assigning a fresh entry would make haveModFileName() false while getModFileName() still gave
    // "A".
    void defaultValues() { dropModFileName(); }
    void copyFrom(const zv_crosslinking_does_not_pair_with* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:doesNotPairWithType"; }

    /// After copying an entry without a name, the getter still gives the former name.
    std::string getModFileName() const { return modFileName_.text(); }
    void setModFileName(const char* name) { modFileName_.set(name); }
    // Ask this before relying on getModFileName(), since a text that is not empty does not prove
    // that the name is present.
    bool haveModFileName() const { return modFileName_.has_value(); }
    // Clears the text as well as the flag, so unlike after a copy from an entry without a name,
    // the getter gives "" afterwards.
    void dropModFileName() { modFileName_.reset(); }
    std::string getModFileNameSchemaType() const { return "vxm:modFileNameType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    // The former name stays with the object that held it. Copy construction starts from an empty
    // text and then assigns, so a new entry built from one whose name is absent but still reads
    // "A" gets an absent name that reads "". Moves take the same route, because RetainedText
    // declares its copy operations and so has no implicit move.
    kestrix_internal::RetainedText modFileName_;
};

/// A reagent that joins two peptides. For the pattern that the members follow, see zv_xml_object.
class zv_crosslinking_linker : public zv_xml_object {
public:
    // Assigning a fresh object is enough here, because an empty std::optional overwrites the old
    // name completely, unlike a RetainedText.
    void defaultValues() { *this = zv_crosslinking_linker(); }
    void copyFrom(const zv_crosslinking_linker* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:linkerType"; }

    /// The modification that it makes, such as "Xlink:DSS (K)". The name is not looked up.
    std::string getModFileName() const { return modFileName_.value_or(""); }
    // A name set to the empty text is still present, so haveModFileName() gives true for it;
    // dropModFileName() is the way to make it absent.
    void setModFileName(const char* name) { modFileName_ = kestrix_internal::textOrEmpty(name); }
    bool haveModFileName() const { return modFileName_.has_value(); }
    void dropModFileName() { modFileName_.reset(); }
    std::string getModFileNameSchemaType() const { return "vxm:modFileNameType"; }

    int getNumberOfMonoLinks() const { return monoLinks_.size(); }
    const zv_crosslinking_monolink* getMonoLinkByNumber(int index) const {
        return monoLinks_.at(index);
    }
    void appendMonoLink(const zv_crosslinking_monolink* monoLink) { monoLinks_.append(monoLink); }
    bool updateMonoLinkByNumber(int index, const zv_crosslinking_monolink* monoLink) {
        return monoLinks_.update(index, monoLink);
    }
    bool deleteMonoLinkByNumber(int index) { return monoLinks_.erase(index); }
    void clearMonoLinks() { monoLinks_.clear(); }
    std::string getMonoLinkSchemaType() const { return "vxm:monolinkType"; }

    int getNumberOfDoesNotPairWiths() const { return doesNotPairWiths_.size(); }
    const zv_crosslinking_does_not_pair_with* getDoesNotPairWithByNumber(int index) const {
        return doesNotPairWiths_.at(index);
    }
    void appendDoesNotPairWith(const zv_crosslinking_does_not_pair_with* entry) {
        doesNotPairWiths_.append(entry);
    }
    bool updateDoesNotPairWithByNumber(int index, const zv_crosslinking_does_not_pair_with* entry) {
        return doesNotPairWiths_.update(index, entry);
    }
    bool deleteDoesNotPairWithByNumber(int index) { return doesNotPairWiths_.erase(index); }
    void clearDoesNotPairWiths() { doesNotPairWiths_.clear(); }
    std::string getDoesNotPairWithSchemaType() const { return "vxm:doesNotPairWithType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> modFileName_;
    kestrix_internal::ChildList<zv_crosslinking_monolink> monoLinks_;
    kestrix_internal::ChildList<zv_crosslinking_does_not_pair_with> doesNotPairWiths_;
};

/// The linkers of a crosslinking method.
class zv_crosslinking_linkers : public zv_xml_object {
public:
    void defaultValues() { *this = zv_crosslinking_linkers(); }
    void copyFrom(const zv_crosslinking_linkers* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:linkersType"; }

    int getNumberOfLinkers() const { return linkers_.size(); }
    const zv_crosslinking_linker* getLinkerByNumber(int index) const { return linkers_.at(index); }
    void appendLinker(const zv_crosslinking_linker* linker) { linkers_.append(linker); }
    bool updateLinkerByNumber(int index, const zv_crosslinking_linker* linker) {
        return linkers_.update(index, linker);
    }
    bool deleteLinkerByNumber(int index) { return linkers_.erase(index); }
    // The linkers hold their monolinks and does-not-pair-with entries by value, so pointers
    // obtained from a linker's own getters must not be used after this any more than pointers to
    // the linkers.
    void clearLinkers() { linkers_.clear(); }
    std::string getLinkerSchemaType() const { return "vxm:linkerType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::ChildList<zv_crosslinking_linker> linkers_;
};

} // namespace zentavo
