#pragma once

#include "kestrix/chemistry/unimod/formula.hpp"

namespace zentavo {

/// A named group of atoms, such as the sugar "Hex", from which editors compose modifications.
class zv_umod_modbrick : public zv_umod_formula {
public:
    void defaultValues() { *this = zv_umod_modbrick(); }
    void copyFrom(const zv_umod_modbrick* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "umod:brick_t"; }

    std::string getElemRefSchemaType() const { return "xs:string"; }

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

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> title_;
    std::optional<std::string> fullName_;
};

} // namespace zentavo
