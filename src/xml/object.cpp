/*
 * Loads, saves and validates an object by means of the field table that xmlFields returns.
 * Validation does not look at the object directly: it saves it into a temporary document and
 * checks the resulting element against the type named by getSchemaType.
 */
#include "kestrix/xml/object.hpp"

#include "kestrix/logging/error_list.hpp"
#include "xml/fields.hpp"
#include "xml/validation.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Writes the object into a scratch document and has `check` examine the element.
std::string validateAsWritten(const zv_xml_object& object, const zv_xml_schema* schema,
                              decltype(validateXmlElementDeep) check) {
    // These errors vanish with the scratch document, so the caller learns of a problem only from
    // the returned text.
    zv_errs errors;
    zv_XMLHelper xml(&errors);
    const zv_XMLElement root = xml.createRootElement("MyName", nullptr);
    const std::string type = object.getSchemaType();
    if (!object.saveToXml(xml, root)) {
        return "Cannot create xml-element of the type " + type;
    }
    return check(schema, type.c_str(), xml, root);
}

} // namespace

std::string zv_xml_object::validateShallow(const zv_xml_schema* schema) const {
    return validateAsWritten(*this, schema, validateXmlElementShallow);
}

std::string zv_xml_object::validateDeep(const zv_xml_schema* schema) const {
    return validateAsWritten(*this, schema, validateXmlElementDeep);
}

bool zv_xml_object::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    return xmlFields().read(*this, xml, element);
}

bool zv_xml_object::saveToXml(zv_XMLHelper& xml, const zv_XMLElement& element) const {
    return xmlFields().write(*this, xml, element);
}

} // namespace zentavo
