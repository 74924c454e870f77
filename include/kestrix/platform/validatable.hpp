#pragma once

#include <string>

namespace zentavo {

class zv_xml_schema;

/// An element of an XML configuration file that can be checked against the file's schema.
///
/// Both checks return empty text for a valid element, and otherwise say what is wrong.
class zv_xml_IValidatable {
public:
    virtual ~zv_xml_IValidatable() = default;

    /// The name of the element's type in the schema.
    virtual std::string getSchemaType() const = 0;

    /// Checks the element's own values.
    virtual std::string validateShallow(const zv_xml_schema* schema) const = 0;

    /// Checks the element and everything it contains.
    virtual std::string validateDeep(const zv_xml_schema* schema) const = 0;
};

} // namespace zentavo
