#pragma once

#include "kestrix/chemistry/unimod/composition.hpp"

namespace zentavo {

class zv_quant_neutralloss;
class zv_quant_pepneutralloss;

/// Atoms that a modified fragment, or the intact peptide, may lose. A cross-linker's forms are
/// listed as neutral losses too.
class zv_umod_neutralloss : public zv_umod_composition {
public:
    zv_umod_neutralloss() = default;

    /// Takes the composition and the flag of a quantitation method's loss; the rest is left alone.
    zv_umod_neutralloss(const zv_quant_neutralloss& loss, const zv_umod_configfile& unimod);
    zv_umod_neutralloss(const zv_quant_pepneutralloss& loss, const zv_umod_configfile& unimod);
    void copyFrom(const zv_quant_neutralloss* loss, const zv_umod_configfile& unimod);
    void copyFrom(const zv_quant_pepneutralloss* loss, const zv_umod_configfile& unimod);

    void defaultValues() { *this = zv_umod_neutralloss(); }
    void copyFrom(const zv_umod_neutralloss* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "umod:NeutralLoss_t"; }

    /// For a neutral loss of fragments, true if it is *not* required; for a peptide neutral loss,
    /// true if it *is* required.
    bool isFlag() const { return flag_.value_or(false); }
    void setFlag(bool value) { flag_ = value; }
    bool haveFlag() const { return flag_.has_value(); }
    void dropFlag() { flag_.reset(); }
    std::string getFlagSchemaType() const { return "xs:boolean"; }

    /// The short name of a cross-linker's form.
    std::string getCode() const { return code_.value_or(""); }
    void setCode(const char* text) { code_ = kestrix_internal::textOrEmpty(text); }
    bool haveCode() const { return code_.has_value(); }
    void dropCode() { code_.reset(); }
    std::string getCodeSchemaType() const { return "xs:string"; }

    /// The codes of the forms that the other end of the link may have.
    std::string getPairsWith() const { return pairsWith_.value_or(""); }
    void setPairsWith(const char* text) { pairsWith_ = kestrix_internal::textOrEmpty(text); }
    bool havePairsWith() const { return pairsWith_.has_value(); }
    void dropPairsWith() { pairsWith_.reset(); }
    std::string getPairsWithSchemaType() const { return "xs:string"; }

    std::string getDescription() const { return description_.value_or(""); }
    void setDescription(const char* text) { description_ = kestrix_internal::textOrEmpty(text); }
    bool haveDescription() const { return description_.has_value(); }
    void dropDescription() { description_.reset(); }
    std::string getDescriptionSchemaType() const { return "xs:string"; }

    /// For the library's own use: a peptide neutral loss has only a composition and the flag.
    bool loadPepNeutralLossFromXml(kestrix_internal::zv_XMLHelper& xml,
                                   const kestrix_internal::zv_XMLElement& element);
    bool savePepNeutralLossToXml(kestrix_internal::zv_XMLHelper& xml,
                                 const kestrix_internal::zv_XMLElement& element) const;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<bool> flag_;
    std::optional<std::string> code_;
    std::optional<std::string> pairsWith_;
    std::optional<std::string> description_;

    const kestrix_internal::XmlFields& pepNeutralLossFields() const;
};

} // namespace zentavo
