#pragma once

#include "kestrix/xml/parameters.hpp"

namespace zentavo {

/// One open-ended setting of a quantitation method.
class zv_quant_parameter : public zv_xml_parameter {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_parameter* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:parameterType"; }

    std::string getNameSchemaType() const override { return "vqm:parameterNameType"; }
    std::string getDescriptionSchemaType() const override { return "xs:string"; }
    std::string getValueSchemaType() const override { return "xs:anySimpleType"; }
};

/// A list of open-ended settings. The quality, integration, outlier, normalisation and protocol
/// settings of a method each hold one beside their fixed attributes.
class zv_quant_parameters : public zv_xml_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_parameters* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:parametersType"; }

    int getNumberOfParameters() const override { return parameters_.size(); }
    const zv_quant_parameter* getParameterByNumber(int index) const {
        return parameters_.at(index);
    }
    const zv_quant_parameter* getParameterByName(const char* name) const {
        return parameters_.at(parameters_.find(name));
    }
    void appendParameter(const zv_quant_parameter* item) { parameters_.append(item); }
    bool updateParameterByNumber(int index, const zv_quant_parameter* item) {
        return parameters_.update(index, item);
    }
    bool updateParameterByName(const char* name, const zv_quant_parameter* item) {
        return parameters_.update(parameters_.find(name), item);
    }
    bool deleteParameterByNumber(int index) override { return parameters_.erase(index); }
    bool deleteParameterByName(const char* name) override {
        return parameters_.erase(parameters_.find(name));
    }
    void clearParameters() override { parameters_.clear(); }
    std::string getParameterSchemaType() const override { return "vqm:parameterType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;
    bool saveToXML_Parameters(kestrix_internal::zv_XMLHelper& xml,
                              const kestrix_internal::zv_XMLElement& element) const override;

private:
    kestrix_internal::ChildList<zv_quant_parameter> parameters_;
};

} // namespace zentavo
