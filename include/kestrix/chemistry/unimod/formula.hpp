#pragma once

#include "kestrix/xml/object.hpp"

namespace kestrix_internal {

class UnimodEditor;

/// Unlike an optional, it can be recomputed and read while it is absent from the file.
struct FlaggedMass {
    double value = 0;
    bool present = false;

    explicit operator bool() const { return present; }
    double operator*() const { return value; }
};

} // namespace kestrix_internal

namespace zentavo {

class zv_quant_element;

/// So many atoms of one element. For the pattern that the members follow, see zv_xml_object.
class zv_umod_elemref : public zv_xml_object {
public:
    zv_umod_elemref() = default;

    explicit zv_umod_elemref(const zv_quant_element& source);
    void copyFrom(const zv_quant_element* source);

    void defaultValues() { *this = zv_umod_elemref(); }
    void copyFrom(const zv_umod_elemref* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "umod:elem_ref_t"; }

    /// The title of a zv_umod_element.
    std::string getSymbol() const { return symbol_.value_or(""); }
    void setSymbol(const char* text) { symbol_ = kestrix_internal::textOrEmpty(text); }
    bool haveSymbol() const { return symbol_.has_value(); }
    void dropSymbol() { symbol_.reset(); }
    std::string getSymbolSchemaType() const { return "xs:string"; }

    /// Negative for atoms that a modification removes.
    int getNumber() const { return number_.value_or(0); }
    void setNumber(int value) { number_ = value; }
    bool haveNumber() const { return number_.has_value(); }
    void dropNumber() { number_.reset(); }
    std::string getNumberSchemaType() const { return "xs:integer"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> symbol_;
    std::optional<int> number_;
};

/// Atoms and their total mass: what compositions, amino acids and bricks have in common.
///
/// Changing the atoms does not change the masses; zv_umod_configfile::updateMasses recomputes them.
class zv_umod_formula : public zv_xml_object {
public:
    int getNumberOfElemRefs() const { return elemRefs_.size(); }
    const zv_umod_elemref* getElemRef(int index) const { return elemRefs_.at(index); }
    void appendElemRef(const zv_umod_elemref* ref) { elemRefs_.append(ref); }
    bool updateElemRef(int index, const zv_umod_elemref* ref) {
        return elemRefs_.update(index, ref);
    }
    bool deleteElemRef(int index) { return elemRefs_.erase(index); }
    void clearElemRefs() { elemRefs_.clear(); }

    /// The average mass; saved with four decimals.
    double getAvgeMass() const { return avgeMass_.value; }
    void setAvgeMass(double mass) { avgeMass_ = {mass, true}; }
    bool haveAvgeMass() const { return avgeMass_.present; }
    void dropAvgeMass() { avgeMass_ = {}; }
    std::string getAvgeMassSchemaType() const { return "xs:double"; }

    /// The monoisotopic mass; saved with six decimals.
    double getMonoMass() const { return monoMass_.value; }
    void setMonoMass(double mass) { monoMass_ = {mass, true}; }
    bool haveMonoMass() const { return monoMass_.present; }
    void dropMonoMass() { monoMass_ = {}; }
    std::string getMonoMassSchemaType() const { return "xs:double"; }

protected:
    friend class kestrix_internal::UnimodEditor;

    kestrix_internal::ChildList<zv_umod_elemref> elemRefs_;
    kestrix_internal::FlaggedMass avgeMass_;
    kestrix_internal::FlaggedMass monoMass_;
};

} // namespace zentavo
