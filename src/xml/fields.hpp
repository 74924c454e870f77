#pragma once

// How a class derived from zv_xml_object maps its members to XML. The class lists them once,
//
//     const XmlFields& zv_quant_localdef::xmlFields() const {
//         using Self = zv_quant_localdef;
//         static const XmlFields fields = {
//             xml::children<&Self::specificities_>("specificity"),
//             xml::children<&Self::delta_>("delta"),
//             xml::attribute<&Self::title_>("title"),
//         };
//         return fields;
//     }
//
// and is then read, written and validated from that table. Fields are read in table order; they are
// written in table order too, except that the attributes go first, as a streaming writer needs.

#include "kestrix/xml/object.hpp"
#include "xml/helper.hpp"

#include <initializer_list>
#include <vector>

namespace kestrix_internal {

/// Where one field lies in a document.
struct XmlPlace {
    zv_XMLHelper& xml;
    const zv_XMLElement& element;
    const char* name; ///< Of the attribute or the child elements.
};

/// One row of a table. The functions in namespace `xml` below make them.
struct XmlField {
    const char* name;
    bool isAttribute;
    bool (*read)(zentavo::zv_xml_object&, const XmlPlace&);
    bool (*write)(const zentavo::zv_xml_object&, const XmlPlace&);
};

/// The table of one class.
class XmlFields {
public:
    XmlFields(std::initializer_list<XmlField> fields) : fields_(fields) {}

    /// The table of a derived class: these fields, then its own.
    XmlFields followedBy(std::initializer_list<XmlField> more) const;

    /// Both stop with false as soon as `xml` is no longer valid.
    bool read(zentavo::zv_xml_object& object, zv_XMLHelper& xml,
              const zv_XMLElement& element) const;
    bool write(const zentavo::zv_xml_object& object, zv_XMLHelper& xml,
               const zv_XMLElement& element) const;

private:
    std::vector<XmlField> fields_;
};

namespace xml {

// Reading and writing one value of each kind. A reader first forgets what the value held.

void readAttribute(std::optional<std::string>& value, const XmlPlace& place);
void readAttribute(std::optional<int>& value, const XmlPlace& place);
void readAttribute(std::optional<double>& value, const XmlPlace& place);
void readAttribute(std::optional<bool>& value, const XmlPlace& place);
void writeAttribute(const std::optional<std::string>& value, const XmlPlace& place);
void writeAttribute(const std::optional<int>& value, const XmlPlace& place);
void writeAttribute(const std::optional<bool>& value, const XmlPlace& place);

void readText(std::string& value, const XmlPlace& place);
void readText(int& value, const XmlPlace& place);

bool readChildren(std::optional<std::string>& text, const XmlPlace& place);
bool readChildren(TextList& texts, const XmlPlace& place);
bool writeChildren(const std::optional<std::string>& text, const XmlPlace& place);
bool writeChildren(const TextList& texts, const XmlPlace& place);

inline constexpr auto kLoad = &zentavo::zv_xml_object::loadFromXml;
inline constexpr auto kSave = &zentavo::zv_xml_object::saveToXml;

/// Writes `child`, unless it is null, as a new element.
template <auto save = kSave, class T>
bool writeChild(const T* child, const XmlPlace& place) {
    if (!child) {
        return true;
    }
    const zv_XMLElement element = place.xml.createChildElement(place.element, place.name);
    return place.xml.isValid() && (child->*save)(place.xml, element);
}

/// Only the first child of the name counts.
template <class T>
bool readChildren(OptionalChild<T>& child, const XmlPlace& place) {
    child.drop();
    const zv_XMLElement element = place.xml.findChildElement(place.element, place.name);
    if (element.isNull()) {
        return true;
    }
    T loaded;
    if (!loaded.loadFromXml(place.xml, element)) {
        return false;
    }
    child.set(&loaded);
    return true;
}

template <class T>
bool writeChildren(const OptionalChild<T>& child, const XmlPlace& place) {
    return writeChild(child.get(), place);
}

/// When a child cannot be read, those before it stay in the list.
template <auto load = kLoad, class T>
bool readChildren(ChildList<T>& list, const XmlPlace& place) {
    list.clear();
    for (const zv_XMLElement& element : place.xml.getChildElements(place.element, place.name)) {
        auto child = std::make_unique<T>();
        if (!(*child.*load)(place.xml, element)) {
            return false;
        }
        list.adopt(std::move(child));
    }
    return true;
}

template <auto save = kSave, class T>
bool writeChildren(const ChildList<T>& list, const XmlPlace& place) {
    for (const T& child : list) {
        if (!writeChild<save>(&child, place)) {
            return false;
        }
    }
    return true;
}

// The rows of a table.

using Object = zentavo::zv_xml_object;

/// `object` as the class that a pointer to member belongs to.
template <class Owner, class Member>
Owner& owner(Object& object, Member Owner::*) {
    return static_cast<Owner&>(object);
}

template <class Owner, class Member>
const Owner& owner(const Object& object, Member Owner::*) {
    return static_cast<const Owner&>(object);
}

template <auto member>
bool readAttributeMember(Object& object, const XmlPlace& place) {
    readAttribute(owner(object, member).*member, place);
    return true;
}

template <auto member>
bool readChildrenMember(Object& object, const XmlPlace& place) {
    return readChildren(owner(object, member).*member, place);
}

/// An attribute kept in a `std::optional` of `std::string`, `int` or `bool`.
template <auto member>
XmlField attribute(const char* name) {
    return {name, true, readAttributeMember<member>,
            [](const Object& object, const XmlPlace& place) {
                writeAttribute(owner(object, member).*member, place);
                return true;
            }};
}

/// A text attribute that is left out of the file while it is empty.
template <auto member>
XmlField nonEmptyAttribute(const char* name) {
    return {name, true, readAttributeMember<member>,
            [](const Object& object, const XmlPlace& place) {
                if (const auto& text = owner(object, member).*member; text && !text->empty()) {
                    writeAttribute(text, place);
                }
                return true;
            }};
}

/// An attribute kept in a `std::optional<double>` and written with so many decimals.
template <auto member, int decimals>
XmlField decimalAttribute(const char* name) {
    return {name, true, readAttributeMember<member>,
            [](const Object& object, const XmlPlace& place) {
                if (const auto& number = owner(object, member).*member) {
                    place.xml.setValueDouble(place.element, place.name, *number, true, decimals);
                }
                return true;
            }};
}

/// The element's own text, kept in a `std::string` or an `int` and always written.
template <auto member>
XmlField text() {
    return {"", false,
            [](Object& object, const XmlPlace& place) {
                readText(owner(object, member).*member, place);
                return true;
            },
            [](const Object& object, const XmlPlace& place) {
                place.xml.addText(place.element, owner(object, member).*member);
                return true;
            }};
}

/// The child elements called `tag`: objects in a `ChildList` or an `OptionalChild`, or their texts
/// in a `TextList` or a `std::optional<std::string>`.
template <auto member>
XmlField children(const char* tag) {
    return {tag, false, readChildrenMember<member>,
            [](const Object& object, const XmlPlace& place) {
                return writeChildren(owner(object, member).*member, place);
            }};
}

/// A `ChildList` whose entries are read and written by other members than `loadFromXml` and
/// `saveToXml`.
template <auto member, auto load, auto save>
XmlField children(const char* tag) {
    return {tag, false,
            [](Object& object, const XmlPlace& place) {
                return readChildren<load>(owner(object, member).*member, place);
            },
            [](const Object& object, const XmlPlace& place) {
                return writeChildren<save>(owner(object, member).*member, place);
            }};
}

/// The list of a class derived from `zv_xml_parameters`, written by its `saveToXML_Parameters`.
template <auto member, auto saveAll>
XmlField parameters(const char* tag) {
    return {tag, false, readChildrenMember<member>,
            [](const Object& object, const XmlPlace& place) {
                return (owner(object, saveAll).*saveAll)(place.xml, place.element);
            }};
}

} // namespace xml

} // namespace kestrix_internal
