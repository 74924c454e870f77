#pragma once

#include "kestrix/xml/object.hpp"

namespace zentavo {

/// So many atoms of one chemical element or isotope.
class zv_quant_element : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_element* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:elementRefType"; }

    /// As Unimod writes it, such as "C" or "13C".
    std::string getSymbol() const { return symbol_.value_or(""); }
    void setSymbol(const char* text) { symbol_ = kestrix_internal::textOrEmpty(text); }
    bool haveSymbol() const { return symbol_.has_value(); }
    void dropSymbol() { symbol_.reset(); }
    std::string getSymbolSchemaType() const { return "vqm:elementType"; }

    /// Negative for atoms that are taken away.
    int getNumber() const { return number_.value_or(1); }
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

/// A chemical formula, as a list of elements with their counts.
class zv_quant_composition : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_composition* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:compositionType"; }

    int getNumberOfElements() const { return elements_.size(); }
    const zv_quant_element* getElement(int index) const { return elements_.at(index); }
    void appendElement(const zv_quant_element* item) { elements_.append(item); }
    bool updateElement(int index, const zv_quant_element* item) {
        return elements_.update(index, item);
    }
    bool deleteElement(int index) { return elements_.erase(index); }
    void clearElements() { elements_.clear(); }
    std::string getElementSchemaType() const { return "vqm:elementRefType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::ChildList<zv_quant_element> elements_;
};

/// An uncharged group that a modified residue may shed when its peptide is fragmented, which makes
/// the fragments lighter.
class zv_quant_neutralloss : public zv_quant_composition {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_neutralloss* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:NeutralLossType"; }

    /// True for an optional loss, false for one that is required.
    bool isFlag() const { return flag_.value_or(false); }
    void setFlag(bool value) { flag_ = value; }
    bool haveFlag() const { return flag_.has_value(); }
    void dropFlag() { flag_.reset(); }
    std::string getFlagSchemaType() const { return "xs:boolean"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<bool> flag_;
};

/// An uncharged group that the whole modified peptide may shed.
class zv_quant_pepneutralloss : public zv_quant_composition {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_pepneutralloss* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:PepNeutralLossType"; }

    /// Whether the peak of this loss must be in the spectrum.
    bool isRequired() const { return required_.value_or(false); }
    void setRequired(bool value) { required_ = value; }
    bool haveRequired() const { return required_.has_value(); }
    void dropRequired() { required_.reset(); }
    std::string getRequiredSchemaType() const { return "xs:boolean"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<bool> required_;
};

} // namespace zentavo
