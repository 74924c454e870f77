#pragma once

#include "kestrix/xml/object.hpp"

namespace zentavo {

/// One open-ended setting: `<parameter name="..." description="...">value</parameter>`.
///
/// The library stores parameters and gives them no meaning. The quantitation and crosslinking
/// formats each derive their own class, which names the schema types.
class zv_xml_parameter : public zv_xml_object {
public:
    void defaultValues();
    void copyFrom(const zv_xml_parameter* source);

    std::string getName() const { return name_.value_or(""); }
    void setName(const char* name) { name_ = kestrix_internal::textOrEmpty(name); }
    bool haveName() const { return name_.has_value(); }
    void dropName() { name_.reset(); }
    virtual std::string getNameSchemaType() const = 0;

    std::string getDescription() const { return description_.value_or(""); }
    void setDescription(const char* text) { description_ = kestrix_internal::textOrEmpty(text); }
    bool haveDescription() const { return description_.has_value(); }
    void dropDescription() { description_.reset(); }
    virtual std::string getDescriptionSchemaType() const = 0;

    std::string getValue() const { return value_; }
    void setValue(const char* value) { value_ = kestrix_internal::textOrEmpty(value); }
    virtual std::string getValueSchemaType() const = 0;

    bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element) const override;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

    /// Writes the attributes and the text into the parameter's own element.
    virtual bool saveToXML_ParameterByNumber(kestrix_internal::zv_XMLHelper& xml,
                                             const kestrix_internal::zv_XMLElement& element) const;

private:
    std::optional<std::string> name_;
    std::optional<std::string> description_;
    std::string value_;
};

/// An ordered list of parameters. The derived lists hold them and add the members that take or
/// return their own parameter class.
class zv_xml_parameters : public zv_xml_object {
public:
    /// Does nothing: there is no state at this level.
    void defaultValues() {}

    virtual int getNumberOfParameters() const = 0;
    virtual void clearParameters() = 0;
    virtual bool deleteParameterByNumber(int index) = 0;
    virtual bool deleteParameterByName(const char* name) = 0;
    virtual std::string getParameterSchemaType() const = 0;

protected:
    /// Writes one child of `element` for each parameter.
    virtual bool saveToXML_Parameters(kestrix_internal::zv_XMLHelper& xml,
                                      const kestrix_internal::zv_XMLElement& element) const = 0;
};

} // namespace zentavo
