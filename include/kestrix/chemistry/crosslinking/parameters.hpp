#pragma once

#include "kestrix/xml/parameters.hpp"

namespace zentavo {

/// One named value of a crosslinking method.
class zv_crosslinking_parameter : public zv_xml_parameter {
public:
    void copyFrom(const zv_crosslinking_parameter* source) { zv_xml_parameter::copyFrom(source); }

    std::string getSchemaType() const override { return "vxm:parameterType"; }
    std::string getNameSchemaType() const override { return "vxm:parameterNameType"; }
    std::string getDescriptionSchemaType() const override { return "xs:string"; }
    std::string getValueSchemaType() const override { return "xs:anySimpleType"; }
};

/// A list of named values. For the pattern that the members follow, see zv_xml_object. An empty
/// name finds the first parameter that has none.
class zv_crosslinking_parameters : public zv_xml_parameters {
public:
    void defaultValues() { clearParameters(); }
    void copyFrom(const zv_crosslinking_parameters* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:parametersType"; }

    int getNumberOfParameters() const override { return parameters_.size(); }
    const zv_crosslinking_parameter* getParameterByNumber(int index) const;
    const zv_crosslinking_parameter* getParameterByName(const char* name) const;
    void appendParameter(const zv_crosslinking_parameter* parameter);
    bool updateParameterByNumber(int index, const zv_crosslinking_parameter* parameter);
    bool updateParameterByName(const char* name, const zv_crosslinking_parameter* parameter);
    bool deleteParameterByNumber(int index) override;
    bool deleteParameterByName(const char* name) override;
    void clearParameters() override { parameters_.clear(); }
    std::string getParameterSchemaType() const override { return "vxm:parameterType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;
    bool saveToXML_Parameters(kestrix_internal::zv_XMLHelper& xml,
                              const kestrix_internal::zv_XMLElement& element) const override;

private:
    kestrix_internal::ChildList<zv_crosslinking_parameter> parameters_;
};

/// A method's parameters on which kinds of link are sought.
class zv_crosslinking_scope : public zv_crosslinking_parameters {};

/// A method's parameters on which candidates are passed over.
class zv_crosslinking_filters : public zv_crosslinking_parameters {};

/// A method's remaining parameters.
class zv_crosslinking_settings : public zv_crosslinking_parameters {};

} // namespace zentavo
