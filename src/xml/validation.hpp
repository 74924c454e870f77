#pragma once

// The checks behind zv_xml_IValidatable. Each returns the first problem, or the empty text. A null
// schema holds no types.

#include <string>

namespace zentavo {
class zv_xml_schema;
}

namespace kestrix_internal {

class zv_XMLElement;
class zv_XMLHelper;

/// The text of a simple element; the required attributes and the child counts of a complex one.
std::string validateXmlElementShallow(const zentavo::zv_xml_schema* schema, const char* typeName,
                                      zv_XMLHelper& xml, const zv_XMLElement& element);

/// The same, then the attribute values, the children in depth, and the checks of the base type.
std::string validateXmlElementDeep(const zentavo::zv_xml_schema* schema, const char* typeName,
                                   zv_XMLHelper& xml, const zv_XMLElement& element);

} // namespace kestrix_internal
