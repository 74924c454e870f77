/*
 * Loads an XML schema file into a list of type descriptions and answers lookups by index or name.
 * `read_file` parses the file, the target namespace decides which known format it has, and one
 * SchemaTypeReader then turns each top-level complex or simple type into a zv_xml_typeinfo. The
 * reader fills a single `type_` while it walks the children of a definition, and the kinds of
 * children it meets set the flags for sequence, choice, extension and restriction. A failed load
 * is reported to the error handler, and lookups then see the types read so far.
 */
#include "kestrix/xml/schema.hpp"

#include "kestrix/xml/children.hpp"
#include "platform/text.hpp"
#include "xml/helper.hpp"
#include "xml/schema_formats.hpp"

#include <algorithm>

namespace kestrix_internal {

using zentavo::zv_xml_typeinfo;

/// Reads one top-level "xs:complexType" or "xs:simpleType".
class SchemaTypeReader {
public:
    SchemaTypeReader(zv_XMLHelper& xml, int schemaFor) : xml_(xml), schemaFor_(schemaFor) {}

    zv_xml_typeinfo read(const zv_XMLElement& definition, bool isComplex) {
        // One reader serves all the definitions, so nothing of the previous type may carry over.
        type_ = {};
        type_.name_ = withFormatPrefix(schemaFor_, required(definition, "name"));
        // Only a starting value, which the parts may change: a complex type with an xs:choice ends
        // with sequence_ false and choice_ true, while one that has only attributes stays a
        // sequence.
        type_.sequence_ = isComplex;
        for (const zv_XMLElement& part : xml_.getChildElements(definition, "")) {
            readPart(part);
        }
        return type_;
    }

private:
    void readPart(const zv_XMLElement& part) {
        // Kinds are compared with the literal xs: prefix, and a kind not listed here is passed
        // over without an error.
        const std::string kind = xml_.getNodeName(part);
        if (kind == "xs:annotation") {
            type_.annotation_ = xml_.getElementText(xml_.getChildElement(part, kDocumentation));
        } else if (kind == "xs:sequence") {
            type_.sequence_ = true;
            readElements(part);
        } else if (kind == "xs:choice") {
            type_.sequence_ = false;
            type_.choice_ = true;
            readElements(part);
        } else if (kind == "xs:complexContent" || kind == "xs:simpleContent") {
            type_.sequence_ = false;
            type_.extension_ = true;
            readExtension(xml_.getChildElement(part, "xs:extension"));
        } else if (kind == "xs:restriction") {
            type_.sequence_ = false;
            type_.restriction_ = true;
            readRestriction(part);
        } else if (kind == "xs:attribute") {
            readAttribute(part);
        }
    }

    void readElements(const zv_XMLElement& group) {
        for (const zv_XMLElement& element : xml_.getChildElements(group, "xs:element")) {
            // Tested as text before any number is read, because "unbounded" is not one; it is
            // stored as -1. An element with minOccurs="0" and maxOccurs="unbounded" gets 0 and -1,
            // and one with neither gets 1 and 1.
            const bool unbounded = xml_.getAttributeString(element, "maxOccurs") == "unbounded";
            // The element's own name gets the format's prefix, while the type it refers to is
            // stored as written.
            type_.elements_.push_back({
                .name = withFormatPrefix(schemaFor_, required(element, "name")),
                .type = required(element, "type"),
                .annotation = annotationOf(element),
                .minOccurs = occurrences(element, "minOccurs"),
                .maxOccurs = unbounded ? -1 : occurrences(element, "maxOccurs"),
            });
        }
    }

    void readExtension(const zv_XMLElement& extension) {
        if (extension.isNull()) {
            // Without an xs:extension the type keeps extension_ set, but its base type stays at
            // the initial value.
            return;
        }
        type_.baseType_ = required(extension, "base");
        for (const zv_XMLElement& attribute : xml_.getChildElements(extension, "xs:attribute")) {
            readAttribute(attribute);
        }
    }

    void readAttribute(const zv_XMLElement& attribute) {
        const bool isRequired =
            xml_.getAttributeString(attribute, "use", false, "required") == "required";
        type_.attributes_.push_back({
            .name = required(attribute, "name"),
            .type = required(attribute, "type"),
            .annotation = annotationOf(attribute),
            .use = isRequired ? zentavo::ZV_XML_ATTRIBUTE_REQUIRED
                              : zentavo::ZV_XML_ATTRIBUTE_OPTIONAL,
        });
        // Applies to the entry just added. If the schema states no default, defaultValue is left
        // untouched.
        if (std::string text; xml_.getAttribute(attribute, "default", text, false)) {
            type_.attributes_.back().defaultValue = text;
        }
    }

    void readRestriction(const zv_XMLElement& restriction) {
        type_.baseType_ = required(restriction, "base");
        // The member's type picks the overload: limits on a value are read as double, limits on a
        // length as int.
        readFacet(restriction, "xs:minInclusive", type_.minInclusive_);
        readFacet(restriction, "xs:maxInclusive", type_.maxInclusive_);
        readFacet(restriction, "xs:minLength", type_.minLength_);
        readFacet(restriction, "xs:maxLength", type_.maxLength_);
        for (const zv_XMLElement& entry : xml_.getChildElements(restriction, "xs:enumeration")) {
            const zv_XMLElement annotation = xml_.findChildElement(entry, "xs:annotation");
            type_.enumerations_.push_back(
                {required(entry, "value"),
                 annotation.isNull() ? "" : required(annotation, kDocumentation)});
        }
    }

    void readFacet(const zv_XMLElement& restriction, const char* name,
                   std::optional<double>& bound) {
        // An absent facet leaves the optional empty, which is not the same as a limit of zero.
        if (const auto facet = xml_.findChildElement(restriction, name); !facet.isNull()) {
            bound = xml_.getAttributeDouble(facet, "value", /*required=*/true);
        }
    }

    void readFacet(const zv_XMLElement& restriction, const char* name, std::optional<int>& length) {
        if (const auto facet = xml_.findChildElement(restriction, name); !facet.isNull()) {
            length = xml_.getAttributeInt(facet, "value", /*required=*/true);
        }
    }

    std::string required(const zv_XMLElement& element, const char* attribute) {
        return xml_.getAttributeString(element, attribute, /*required=*/true);
    }

    int occurrences(const zv_XMLElement& element, const char* limit) {
        // XML Schema takes 1 for either limit when it is not stated.
        return xml_.hasAttribute(element, limit) ? xml_.getAttributeInt(element, limit) : 1;
    }

    std::string annotationOf(const zv_XMLElement& declaration) const {
        const zv_XMLElement annotation = xml_.findChildElement(declaration, "xs:annotation");
        return xml_.getElementText(xml_.findChildElement(annotation, kDocumentation));
    }

    static constexpr const char* kDocumentation = "xs:documentation";

    zv_XMLHelper& xml_;
    int schemaFor_;
    zv_xml_typeinfo type_;
};

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Finds the first format whose word occurs in the namespace and returns its index, which serves as
// the schema's enum value. The table must therefore keep the order of the enum.
int formatOfNamespace(std::string_view targetNamespace) {
    const auto* format = std::ranges::find_if(kSchemaFormats, [&](const SchemaFormat& candidate) {
        return contains(targetNamespace, candidate.wordInNamespace);
    });
    // A search without a match ends at the table's size, and this makes that equal to
    // SCHEMA_UNKNOWN. It checks the count only, not the order.
    static_assert(std::size(kSchemaFormats) == zv_xml_schema::SCHEMA_UNKNOWN);
    return static_cast<int>(format - kSchemaFormats);
}

/// False if it had to stop early; the types before the problem are kept.
bool readTypes(zv_XMLHelper& xml, int& schemaFor, std::vector<zv_xml_typeinfo>& types) {
    const zv_XMLElement root = xml.getRootElement();
    if (!xml.isValid()) {
        return false;
    }
    // The caller gets this value even if one of the checks below fails.
    schemaFor = formatOfNamespace(xml.getAttributeString(root, "targetNamespace", true));
    const zv_XMLElementList definitions = xml.getChildElements(root, "");
    if (schemaFor == zv_xml_schema::SCHEMA_UNKNOWN || definitions.empty()) {
        return false;
    }
    SchemaTypeReader reader(xml, schemaFor);
    for (const zv_XMLElement& definition : definitions) {
        // `read` returns no failure of its own, so the helper's state is asked before each
        // definition.
        if (!xml.isValid()) {
            return false;
        }
        const std::string kind = xml.getNodeName(definition);
        // Other top-level declarations, such as a global xs:element, add no type.
        if (const bool isComplex = kind == "xs:complexType"; isComplex || kind == "xs:simpleType") {
            types.push_back(reader.read(definition, isComplex));
        }
    }
    return true;
}

} // namespace

void zv_xml_schema::copyFrom(const zv_xml_schema* source) {
    assignFrom(*this, source);
}

void zv_xml_schema::defaultValues() {
    _schemaFor = SCHEMA_UNKNOWN;
    fileName_ = kDefaultFileName;
    types_.clear();
}

void zv_xml_schema::setFileName(const char* name) {
    fileName_ = viewOf(name);
}

void zv_xml_schema::read_file() {
    if (fileName_.empty()) {
        // The default is stored, so it also stays as the file name after this load.
        fileName_ = kDefaultFileName;
    }
    // Cleared before parsing, so a failed load never leaves the types of the former file in place.
    types_.clear();
    zv_XMLHelper xml(getErrorHandler());
    // The types are read only from a file that parsed; a failure in either step is reported under
    // the file's name.
    if (!xml.parseFileNoSchema(fileName_) || !readTypes(xml, _schemaFor, types_)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_XMLSCHEMA_FAILEDLOAD, fileName_);
    }
}

// The pointer leads into types_, so it is good only until the list changes, as in `read_file` or
// `defaultValues`. An index outside the list, negative ones included, gives null.
const zv_xml_typeinfo* zv_xml_schema::getTypeInfoByNumber(int index) const {
    return index >= 0 && index < getNumberOfTypes() ? &types_[index] : nullptr;
}

std::string zv_xml_schema::getTypeName(int index) const {
    const zv_xml_typeinfo* type = getTypeInfoByNumber(index);
    return type ? type->getTypeName() : "";
}

// Compares the whole name, with the format prefix that the reader put before it, and returns the
// first match. The pointer is good for as long as one from `getTypeInfoByNumber`.
const zv_xml_typeinfo* zv_xml_schema::getTypeInfoByName(const char* name) const {
    const auto found = std::ranges::find(types_, viewOf(name), &zv_xml_typeinfo::getTypeName);
    return found == types_.end() ? nullptr : &*found;
}

// Judges by spelling alone: the prefix of any known format will do, whichever schema is loaded,
// and the type need not be in the list. A name of fewer than five characters never counts, even if
// it starts with such a prefix.
bool zv_xml_schema::isCustomType(const char* name) const {
    constexpr std::size_t kShortestName = 5;
    const std::string_view text = viewOf(name);
    return text.size() >= kShortestName &&
           std::ranges::any_of(kSchemaFormats, [&](const SchemaFormat& format) {
               return text.starts_with(format.prefix);
           });
}

} // namespace zentavo
