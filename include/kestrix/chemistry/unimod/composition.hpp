#pragma once

#include "kestrix/chemistry/unimod/formula.hpp"

namespace zentavo {

class zv_quant_component;
class zv_quant_composition;
class zv_umod_configfile;

/// The atoms that a modification adds, removes or loses again, with their mass.
class zv_umod_composition : public zv_umod_formula {
public:
    zv_umod_composition() = default;

    /// Takes a quantitation method's atoms and weighs them with the elements of `unimod`. An
    /// element without a number is one atom; an unknown element weighs 0.
    zv_umod_composition(const zv_quant_composition& source, const zv_umod_configfile& unimod);
    void copyFrom(const zv_quant_composition* source, const zv_umod_configfile& unimod);

    void defaultValues() { *this = zv_umod_composition(); }
    void copyFrom(const zv_umod_composition* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "umod:composition_t"; }

    std::string getElemRefSchemaType() const { return "umod:elem_ref_t"; }

    /// The same for people to read, such as "H O(3) P". It is never interpreted.
    std::string getCompositionString() const { return compositionString_.value_or(""); }
    void setCompositionString(const char* text) {
        compositionString_ = kestrix_internal::textOrEmpty(text);
    }
    bool haveCompositionString() const { return compositionString_.has_value(); }
    void dropCompositionString() { compositionString_.reset(); }
    std::string getCompositionStringSchemaType() const { return "xs:string"; }

    /// Whether both have the same atoms, in whatever order. Masses and texts play no part.
    bool isSameAs(const zv_umod_composition& other) const;

    /// Recomputes the masses with the isotopes that `component` puts in place of elements; nothing
    /// changes if it has none. An unknown element weighs 0; an unknown isotope replaces nothing.
    void updateMasses(const zv_umod_configfile& unimod, const zv_quant_component& component);

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> compositionString_;
};

} // namespace zentavo
