#pragma once

#include <map>
#include <set>
#include <string>

namespace kestrix_internal {

class zv_XMLElement;
class zv_XMLHelper;

using XmlAttributeMap = std::map<std::string, std::string>;

/// Attributes that may differ: a name with one value, or with the empty text for any value.
using IgnoredXmlAttributes = std::multimap<std::string, std::string>;

/// Removes from both maps the attributes that count as equal, leaving the differences.
///
/// `options` are `zv_fileutilities::CMPXML_FLAGS`. Those for numbers apply only to attributes of
/// the schema type "double", so the left document must have been parsed with schema information.
void compareXmlAttributes(const zv_XMLHelper& leftDocument, XmlAttributeMap& left,
                          XmlAttributeMap& right, const zv_XMLElement& leftElement,
                          const IgnoredXmlAttributes& ignoredAttributes, int options);

/// Appends a description of every difference below, but not in, the two elements.
///
/// Siblings are paired by name and text, whatever their order. `ignoredElements` are those whose
/// texts may differ, each written with its ancestors: "<a><b><c>".
void compareXmlDocuments(const zv_XMLHelper& leftDocument, const zv_XMLElement& leftElement,
                         const zv_XMLHelper& rightDocument, const zv_XMLElement& rightElement,
                         int options, const std::set<std::string>& ignoredElements,
                         const IgnoredXmlAttributes& ignoredAttributes, std::string& changed,
                         std::string& leftOnly, std::string& rightOnly);

} // namespace kestrix_internal
