/*
 * Holds the proteins to which a crosslinking method is limited, as a list of entries that each
 * pair a text value with an optional database name. The list passes its calls by number straight
 * to a ChildList, and zv_crosslinking_method holds the whole list as one of its optional children.
 * The two texts of an entry record absence differently, which matters when testing whether
 * something was set.
 */
#pragma once

#include "kestrix/xml/object.hpp"

namespace zentavo {

/// A protein in which links are sought. For the pattern that the members follow, see zv_xml_object.
class zv_crosslinking_accession : public zv_xml_object {
public:
    /// Empties the value; the database name stays.
    void defaultValues() { dropValue(); }

    void copyFrom(const zv_crosslinking_accession* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:accessionType"; }

    /// The protein's accession: its identifier in a sequence database.
    std::string getValue() const { return value_; }
    void setValue(const char* text) { value_ = kestrix_internal::textOrEmpty(text); }
    // Presence is not stored apart from the text, so an empty value counts as absent: after
    // setValue("") this gives false, whereas haveDatabaseName() gives true after
    // setDatabaseName("").
    bool haveValue() const { return !value_.empty(); }
    void dropValue() { value_.clear(); }
    std::string getValueSchemaType() const { return "xs:string"; }

    // An absent name and a present but empty one both read as ""; haveDatabaseName() tells them
    // apart.
    std::string getDatabaseName() const { return databaseName_.value_or(""); }
    // The assignment engages the optional whatever the text is, so even an empty name counts as
    // present until dropDatabaseName() is called.
    void setDatabaseName(const char* name) { databaseName_ = kestrix_internal::textOrEmpty(name); }
    bool haveDatabaseName() const { return databaseName_.has_value(); }
    void dropDatabaseName() { databaseName_.reset(); }
    std::string getDatabaseNameSchemaType() const { return "vxm:databaseNameType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::string value_;
    std::optional<std::string> databaseName_;
};

/// The proteins to which a crosslinking method is limited.
class zv_crosslinking_accessions : public zv_xml_object {
public:
    void defaultValues() { *this = zv_crosslinking_accessions(); }
    void copyFrom(const zv_crosslinking_accessions* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:accessionsType"; }

    int getNumberOfAccessions() const { return accessions_.size(); }
    const zv_crosslinking_accession* getAccessionByNumber(int index) const {
        return accessions_.at(index);
    }
    void appendAccession(const zv_crosslinking_accession* accession) {
        accessions_.append(accession);
    }
    bool updateAccessionByNumber(int index, const zv_crosslinking_accession* accession) {
        return accessions_.update(index, accession);
    }
    bool deleteAccessionByNumber(int index) { return accessions_.erase(index); }
    void clearAccessions() { accessions_.clear(); }
    std::string getAccessionSchemaType() const { return "vxm:accessionType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::ChildList<zv_crosslinking_accession> accessions_;
};

} // namespace zentavo
