#pragma once

#include <string>

namespace zentavo {

class zv_xml_schema;

/// An object that is stored as an XML element and can check itself against that element's type in
/// an XML Schema.
///
/// Both checks return the empty text for a valid object, and otherwise describe the first problem
/// found. They change nothing and record nothing in any error list.
class zv_xml_IValidatable {
public:
    virtual ~zv_xml_IValidatable() = default;

    /// The name of the object's type in its schema, prefix included, such as "vqm:methodType".
    virtual std::string getSchemaType() const = 0;

    /// Checks that the required attributes are present and that each kind of child occurs as often
    /// as the schema allows.
    virtual std::string validateShallow(const zv_xml_schema* schema) const = 0;

    /// The shallow check, then every attribute value and every descendant. The problem comes with
    /// the way to it: "Element 'vqm:quality' -> Attribute 'minimum_a1' -> Value is not numeric".
    virtual std::string validateDeep(const zv_xml_schema* schema) const = 0;
};

} // namespace zentavo
