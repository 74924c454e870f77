#pragma once

#include "kestrix/xml/children.hpp"
#include "kestrix/xml/validatable.hpp"

#include <optional>
#include <string>

namespace kestrix_internal {
class XmlFields;
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

/// The base of every class that stands for one element of an XML configuration file.
///
/// These classes are plain values whose copies are deep, and their members follow one pattern:
///
/// - An optional value X has `getX` (`isX` for a boolean), `setX`, `haveX` and `dropX`. While the
///   value is absent the getter returns its default, and nothing is written to the file.
/// - An optional child has the same four. `getX` is null while it is absent; `setX` stores a copy
///   of its argument, and drops the child when given null.
/// - A list of children is numbered from 0, and `appendX` and `updateX` store copies. For a number
///   out of range a getter returns null (or the empty text); `updateX` and `deleteX` return false.
/// - The `...ByName` members ignore letter case and act on the first match.
/// - A pointer to a child belongs to its parent. It stays valid until that child is deleted or the
///   parent is assigned to, reset or destroyed.
/// - `getXSchemaType` names the type of X in the schema, to be looked up in a `zv_xml_schema`.
/// - `defaultValues` gives the state of a new object; `copyFrom` is assignment, and ignores null.
///
/// Const members may be called from several threads.
class zv_xml_object : public zv_xml_IValidatable {
public:
    std::string validateShallow(const zv_xml_schema* schema) const override;
    std::string validateDeep(const zv_xml_schema* schema) const override;

    /// For the library's own use: fills the object from `element`. False if the document has a
    /// problem, which `xml` has then recorded; the object is left partly read.
    virtual bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                             const kestrix_internal::zv_XMLElement& element);

    /// For the library's own use: writes the attributes, text and children into `element`.
    virtual bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                           const kestrix_internal::zv_XMLElement& element) const;

protected:
    /// How the class's members map to attributes, text and child elements.
    virtual const kestrix_internal::XmlFields& xmlFields() const = 0;
};

} // namespace zentavo
