/*
 * Maps a parameter to an element with name and description attributes and the value as its text.
 * Saving goes through saveToXML_ParameterByNumber to the base class, which writes by the table
 * from xmlFields.
 */
#include "kestrix/xml/parameters.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_xml_parameter::xmlFields() const {
    using Self = zv_xml_parameter;
    // Built on the first call and shared by all parameters, as it refers to members and holds no
    // values.
    static const XmlFields fields = {
        xml::attribute<&Self::name_>("name"),
        xml::attribute<&Self::description_>("description"),
        xml::text<&Self::value_>(),
    };
    return fields;
}

void zv_xml_parameter::defaultValues() {
    dropName();
    dropDescription();
    value_.clear();
}

void zv_xml_parameter::copyFrom(const zv_xml_parameter* source) {
    assignFrom(*this, source);
}

bool zv_xml_parameter::saveToXml(zv_XMLHelper& xml, const zv_XMLElement& element) const {
    return saveToXML_ParameterByNumber(xml, element);
}

bool zv_xml_parameter::saveToXML_ParameterByNumber(zv_XMLHelper& xml,
                                                   const zv_XMLElement& element) const {
    // The base must be named, or the call would return to saveToXml above and recurse without end.
    return zv_xml_object::saveToXml(xml, element);
}

} // namespace zentavo
