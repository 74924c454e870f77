#include "xml/validation.hpp"

#include "kestrix/xml/schema.hpp"
#include "kestrix/xml/validatable.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"
#include "xml/schema_formats.hpp"

#include <map>
#include <set>

namespace kestrix_internal {

using zentavo::zv_xml_schema;
using zentavo::zv_xml_typeinfo;

namespace {

constexpr const char* kNotNumeric = "Value is not numeric";

const zv_xml_typeinfo* findCustomType(const zv_xml_schema& schema, const char* typeName) {
    return schema.isCustomType(typeName) ? schema.getTypeInfoByName(typeName) : nullptr;
}

const zv_xml_typeinfo* findRestriction(const zv_xml_schema& schema, const char* typeName) {
    const zv_xml_typeinfo* type = findCustomType(schema, typeName);
    return type && type->isRestrictionType() ? type : nullptr;
}

std::string checkBuiltIn(std::string_view value, std::string_view typeName) {
    if (typeName == "xs:integer" && !readInteger(value)) {
        return "Value is not integer";
    }
    return typeName == "xs:double" && !readDouble(value) ? kNotNumeric : "";
}

std::string checkBounds(double value, const zv_xml_typeinfo& type) {
    if (type.hasMinInclusive() && value < type.getMinInclusive()) {
        return "Numerical value is less than minInclusive-limit";
    }
    if (type.hasMaxInclusive() && value > type.getMaxInclusive()) {
        return "Numerical value is more than maxInclusive-limit";
    }
    return "";
}

std::string checkEnumeration(std::string_view value, const zv_xml_typeinfo& type) {
    for (int i = 0; i < type.getNumberOfEnumerations(); ++i) {
        if (type.getEnumerationValue(i) == value) {
            return "";
        }
    }
    return type.getNumberOfEnumerations() == 0
               ? ""
               : concat("None of the allowed enumeration values matches value '", value, "'");
}

std::string checkRestriction(std::string_view value, const zv_xml_typeinfo& type) {
    if (auto problem = checkBuiltIn(value, type.getBaseType()); !problem.empty()) {
        return problem;
    }
    if (type.hasMinInclusive() || type.hasMaxInclusive()) {
        const auto number = readDouble(value);
        if (auto problem = number ? checkBounds(number.value, type) : kNotNumeric;
            !problem.empty()) {
            return problem;
        }
    }
    if (type.hasMinLength() && std::ssize(value) < type.getMinLength()) {
        return "String is shorter than minLength-limit";
    }
    if (type.hasMaxLength() && std::ssize(value) > type.getMaxLength()) {
        return "String is longer than maxLength-limit";
    }
    return checkEnumeration(value, type);
}

/// Checks the elements of one document against the types of one schema.
class ElementChecker {
public:
    ElementChecker(const zv_xml_schema* schema, zv_XMLHelper& xml)
        : schema_(schema ? *schema : noTypes_), xml_(xml) {}

    std::string shallow(const char* typeName, const zv_XMLElement& element) const {
        if (!schema_.isCustomType(typeName) || findRestriction(schema_, typeName)) {
            return schema_.validateSimpleString(xml_.getElementText(element).c_str(), typeName);
        }
        const zv_xml_typeinfo* type = schema_.getTypeInfoByName(typeName);
        if (!type || !(type->isComplexChoice() || type->isComplexSequence())) {
            return "";
        }
        std::string problem = checkRequiredAttributes(*type, element);
        if (problem.empty() && type->isComplexChoice()) {
            problem = checkChoice(element);
        }
        if (problem.empty() && type->isComplexSequence()) {
            problem = checkOccurrences(*type, element);
        }
        return problem;
    }

    std::string deep(std::string typeName, const zv_XMLElement& element) const {
        // A type inherits the checks of its base, and in a faulty schema may be its own base.
        std::set<std::string> checkedTypes;
        while (checkedTypes.insert(typeName).second) {
            std::string problem = shallow(typeName.c_str(), element);
            const zv_xml_typeinfo* type = findCustomType(schema_, typeName.c_str());
            if (!problem.empty() || !type || type->isRestrictionType()) {
                return problem;
            }
            problem = checkAttributeValues(*type, element);
            if (problem.empty()) {
                problem = checkChildren(*type, element);
            }
            typeName = type->getBaseType();
            if (!problem.empty() || !schema_.isCustomType(typeName.c_str())) {
                return problem;
            }
        }
        return "";
    }

private:
    std::string prefixedName(const zv_XMLElement& element) const {
        return withFormatPrefix(schema_._schemaFor, xml_.getNodeName(element));
    }

    std::string checkRequiredAttributes(const zv_xml_typeinfo& type,
                                        const zv_XMLElement& element) const {
        const auto present = xml_.getAttributeMap(element);
        for (int i = 0; i < type.getNumberOfAttributes(); ++i) {
            if (type.getAttributeUse(i) == zentavo::ZV_XML_ATTRIBUTE_REQUIRED &&
                !present.contains(type.getAttributeName(i))) {
                return "Required attribute '" + type.getAttributeName(i) + "' is missing";
            }
        }
        return "";
    }

    std::string checkChoice(const zv_XMLElement& element) const {
        const int count = xml_.countChildElements(element, "");
        if (count < 1) {
            return "At least one mutually exclusive children element should be specified";
        }
        return count > 1 ? "More than one mutually exclusive children element is specified" : "";
    }

    std::string checkOccurrences(const zv_xml_typeinfo& type, const zv_XMLElement& element) const {
        std::map<std::string, int> counts;
        for (const zv_XMLElement& child : xml_.getChildElements(element, "")) {
            ++counts[prefixedName(child)];
        }
        for (int i = 0; i < type.getNumberOfElements(); ++i) {
            const std::string name = type.getElementName(i);
            const int most = type.getElementMaxOccurs(i);
            if (counts[name] < type.getElementMinOccurs(i)) {
                return "Element '" + name +
                       "' is used less times than specified in minOccurs-property";
            }
            if (most != -1 && counts[name] > most) {
                return "Element '" + name +
                       "' is used more times than specified in maxOccurs-property";
            }
        }
        return "";
    }

    std::string checkAttributeValues(const zv_xml_typeinfo& type,
                                     const zv_XMLElement& element) const {
        for (const std::string& name : xml_.getAttributeNames(element)) {
            const int declared = type.findAttribute(name.c_str());
            if (declared < 0) {
                continue;
            }
            const std::string value = xml_.getAttributeString(element, name.c_str());
            const std::string problem = schema_.validateSimpleString(
                value.c_str(), type.getAttributeType(declared).c_str());
            if (!problem.empty()) {
                return "Attribute '" + name + "' -> " + problem;
            }
        }
        return "";
    }

    std::string checkChildren(const zv_xml_typeinfo& type, const zv_XMLElement& element) const {
        for (const zv_XMLElement& child : xml_.getChildElements(element, "")) {
            const std::string name = prefixedName(child);
            const int declared = type.findElement(name.c_str());
            if (declared < 0) {
                continue;
            }
            if (const auto problem = deep(type.getElementType(declared), child); !problem.empty()) {
                return "Element '" + name + "' -> " + problem;
            }
        }
        return "";
    }

    const zv_xml_schema noTypes_;
    const zv_xml_schema& schema_;
    zv_XMLHelper& xml_;
};

} // namespace

std::string validateXmlElementShallow(const zv_xml_schema* schema, const char* typeName,
                                      zv_XMLHelper& xml, const zv_XMLElement& element) {
    return ElementChecker(schema, xml).shallow(typeName, element);
}

std::string validateXmlElementDeep(const zv_xml_schema* schema, const char* typeName,
                                   zv_XMLHelper& xml, const zv_XMLElement& element) {
    return ElementChecker(schema, xml).deep(std::string(viewOf(typeName)), element);
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

std::string zv_xml_schema::validateSimpleString(const char* value, const char* typeName) const {
    const zv_xml_typeinfo* type = findRestriction(*this, typeName);
    return type ? checkRestriction(viewOf(value), *type)
                : checkBuiltIn(viewOf(value), viewOf(typeName));
}

std::string zv_xml_schema::validateSimpleInteger(int value, const char* typeName) const {
    return validateSimpleDouble(value, typeName);
}

std::string zv_xml_schema::validateSimpleDouble(double value, const char* typeName) const {
    const zv_xml_typeinfo* type = findRestriction(*this, typeName);
    return type ? checkBounds(value, *type) : "";
}

std::string zv_xml_schema::validateComplexObject(const zv_xml_IValidatable* object,
                                                 bool deep) const {
    if (!object) {
        return "";
    }
    return deep ? object->validateDeep(this) : object->validateShallow(this);
}

} // namespace zentavo
