#pragma once

#include "kestrix/chemistry/unimod/formula.hpp"

namespace zentavo {

/// An amino acid as a residue in a chain, that is, less one water.
class zv_umod_aminoacid : public zv_umod_formula {
public:
    void defaultValues() { *this = zv_umod_aminoacid(); }
    void copyFrom(const zv_umod_aminoacid* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "umod:aa_t"; }

    std::string getElemRefSchemaType() const { return "umod:elem_ref_t"; }

    /// The one-letter code, such as "K". zv_masses passes over other titles.
    std::string getTitle() const { return title_.value_or(""); }
    void setTitle(const char* text) { title_ = kestrix_internal::textOrEmpty(text); }
    bool haveTitle() const { return title_.has_value(); }
    void dropTitle() { title_.reset(); }
    std::string getTitleSchemaType() const { return "xs:string"; }

    /// Such as "Lys".
    std::string getThreeLetter() const { return threeLetter_.value_or(""); }
    void setThreeLetter(const char* text) { threeLetter_ = kestrix_internal::textOrEmpty(text); }
    bool haveThreeLetter() const { return threeLetter_.has_value(); }
    void dropThreeLetter() { threeLetter_.reset(); }
    std::string getThreeLetterSchemaType() const { return "xs:string"; }

    std::string getFullName() const { return fullName_.value_or(""); }
    void setFullName(const char* text) { fullName_ = kestrix_internal::textOrEmpty(text); }
    bool haveFullName() const { return fullName_.has_value(); }
    void dropFullName() { fullName_.reset(); }
    std::string getFullNameSchemaType() const { return "xs:string"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> title_;
    std::optional<std::string> threeLetter_;
    std::optional<std::string> fullName_;
};

} // namespace zentavo
