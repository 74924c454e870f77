#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrix_internal {
class SchemaTypeReader;
}

namespace zentavo {

enum ZV_XML_ATTRIBUTE_USE { ZV_XML_ATTRIBUTE_REQUIRED = 0, ZV_XML_ATTRIBUTE_OPTIONAL = 1 };

/// One named type of a `zv_xml_schema`: what it derives from, which values it allows, and which
/// child elements and attributes it declares.
///
/// Enumerations, elements and attributes are numbered from 0 in the schema's order; a number out of
/// range reads as an entry with empty texts. An annotation is the schema's own documentation.
class zv_xml_typeinfo {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_xml_typeinfo* source);

    /// With the format's prefix, such as "vqm:componentType".
    std::string getTypeName() const { return name_; }
    std::string getTypeAnnotation() const { return annotation_; }

    /// Whether each declared child may occur as often as its limits say.
    bool isComplexSequence() const { return sequence_; }
    /// Whether exactly one of the declared children must occur.
    bool isComplexChoice() const { return choice_; }
    /// Whether the type adds attributes to its base type.
    bool isExtensionType() const { return extension_; }
    /// Whether the type narrows the values of its base type.
    bool isRestrictionType() const { return restriction_; }
    std::string getBaseType() const { return baseType_; }

    bool hasMinInclusive() const { return minInclusive_.has_value(); }
    double getMinInclusive() const { return minInclusive_.value_or(0); }
    bool hasMaxInclusive() const { return maxInclusive_.has_value(); }
    double getMaxInclusive() const { return maxInclusive_.value_or(0); }

    /// Lengths are counted in bytes.
    bool hasMinLength() const { return minLength_.has_value(); }
    int getMinLength() const { return minLength_.value_or(0); }
    bool hasMaxLength() const { return maxLength_.has_value(); }
    int getMaxLength() const { return maxLength_.value_or(0); }

    int getNumberOfEnumerations() const { return static_cast<int>(enumerations_.size()); }
    std::string getEnumerationValue(int index) const;
    std::string getEnumerationAnnotation(int index) const;

    int getNumberOfElements() const { return static_cast<int>(elements_.size()); }
    /// With the format's prefix, even where the files have none: "vqm:parameter".
    std::string getElementName(int index) const;
    std::string getElementType(int index) const;
    std::string getElementAnnotation(int index) const;
    int getElementMinOccurs(int index) const;
    /// -1 for no limit.
    int getElementMaxOccurs(int index) const;
    /// The number of the element with exactly this prefixed name, or -1.
    int findElement(const char* name) const;

    int getNumberOfAttributes() const { return static_cast<int>(attributes_.size()); }
    std::string getAttributeName(int index) const;
    std::string getAttributeType(int index) const;
    std::string getAttributeAnnotation(int index) const;
    /// An attribute declared without `use` counts as required, contrary to XSD's own rule.
    ZV_XML_ATTRIBUTE_USE getAttributeUse(int index) const;
    bool hasAttributeDefault(int index) const;
    std::string getAttributeDefault(int index) const;
    /// The number of the attribute with exactly this name, or -1.
    int findAttribute(const char* name) const;

private:
    friend class kestrix_internal::SchemaTypeReader;

    struct Enumeration {
        std::string value;
        std::string annotation;
    };

    struct Element {
        std::string name;
        std::string type;
        std::string annotation;
        int minOccurs = 1;
        int maxOccurs = 1;
    };

    struct Attribute {
        std::string name;
        std::string type;
        std::string annotation;
        ZV_XML_ATTRIBUTE_USE use = ZV_XML_ATTRIBUTE_REQUIRED;
        std::optional<std::string> defaultValue;
    };

    std::string name_;
    std::string annotation_;
    std::string baseType_;
    bool sequence_ = false;
    bool choice_ = false;
    bool extension_ = false;
    bool restriction_ = false;
    std::optional<double> minInclusive_;
    std::optional<double> maxInclusive_;
    std::optional<int> minLength_;
    std::optional<int> maxLength_;
    std::vector<Enumeration> enumerations_;
    std::vector<Element> elements_;
    std::vector<Attribute> attributes_;
};

} // namespace zentavo
