/*
 * Reads and writes an object's members by running through a table of fields, and supplies the
 * functions that handle single attributes, texts and child texts. XmlFields hands each row the
 * object and an XmlPlace, and the row's function moves the value to or from the document through
 * the helper. Failure travels in two ways, as a false result from a row or as a helper that is no
 * longer valid, and both end the run.
 */
#include "xml/fields.hpp"

namespace kestrix_internal {

// Works on a copy, so the table of the base class stays as it is for its own objects.
XmlFields XmlFields::followedBy(std::initializer_list<XmlField> more) const {
    XmlFields extended = *this;
    extended.fields_.insert(extended.fields_.end(), more);
    return extended;
}

bool XmlFields::read(zentavo::zv_xml_object& object, zv_XMLHelper& xml,
                     const zv_XMLElement& element) const {
    for (const XmlField& field : fields_) {
        // The helper is asked before each field because many rows return true whatever happened,
        // such as those for attributes. The check after the loop covers the last field. Fields
        // read before a failure keep their new values.
        if (!xml.isValid() || !field.read(object, {xml, element, field.name})) {
            return false;
        }
    }
    return xml.isValid();
}

bool XmlFields::write(const zentavo::zv_xml_object& object, zv_XMLHelper& xml,
                      const zv_XMLElement& element) const {
    // The first pass writes attributes and the second all other rows. A table of specificity,
    // delta and the attribute title is thus written as title, specificity, delta.
    for (const bool attributes : {true, false}) {
        for (const XmlField& field : fields_) {
            if (field.isAttribute == attributes &&
                (!xml.isValid() || !field.write(object, {xml, element, field.name}))) {
                return false;
            }
        }
    }
    return xml.isValid();
}

namespace xml {

namespace {

void writeTextChild(const std::string& text, const XmlPlace& place) {
    place.xml.addText(place.xml.createChildElement(place.element, place.name), text);
}

} // namespace

void readAttribute(std::optional<std::string>& value, const XmlPlace& place) {
    // The emplace gives getAttribute an empty string to fill; if it returns false, the string is
    // dropped again and the value is left unset.
    if (!place.xml.getAttribute(place.element, place.name, value.emplace(), /*required=*/false)) {
        value.reset();
    }
}

void readAttribute(std::optional<int>& value, const XmlPlace& place) {
    value.reset();
    // Presence is asked first, because the number alone could not tell a missing attribute from a
    // real value.
    if (place.xml.hasAttribute(place.element, place.name)) {
        value = place.xml.getAttributeInt(place.element, place.name);
    }
}

void readAttribute(std::optional<double>& value, const XmlPlace& place) {
    value.reset();
    if (place.xml.hasAttribute(place.element, place.name)) {
        value = place.xml.getAttributeDouble(place.element, place.name);
    }
}

// Keeps three states apart: a missing attribute leaves the value unset, while one that is present
// gives true or false as isTrueText decides.
void readAttribute(std::optional<bool>& value, const XmlPlace& place) {
    std::optional<std::string> text;
    readAttribute(text, place);
    value = text ? std::optional(isTrueText(*text)) : std::nullopt;
}

void writeAttribute(const std::optional<std::string>& value, const XmlPlace& place) {
    if (value) {
        place.xml.setValue(place.element, place.name, *value, /*asAttribute=*/true);
    }
}

void writeAttribute(const std::optional<int>& value, const XmlPlace& place) {
    if (value) {
        place.xml.setValueInt(place.element, place.name, *value, /*asAttribute=*/true);
    }
}

void writeAttribute(const std::optional<bool>& value, const XmlPlace& place) {
    if (value) {
        place.xml.setValueBool(place.element, place.name, *value, /*asAttribute=*/true);
    }
}

void readText(std::string& value, const XmlPlace& place) {
    value = place.xml.getElementText(place.element);
}

void readText(int& value, const XmlPlace& place) {
    value = place.xml.getElementTextInt(place.element);
}

bool readChildren(std::optional<std::string>& text, const XmlPlace& place) {
    const zv_XMLElement child = place.xml.findChildElement(place.element, place.name);
    text = child.isNull() ? std::nullopt : std::optional(place.xml.getElementText(child));
    return true;
}

bool readChildren(TextList& texts, const XmlPlace& place) {
    texts.clear();
    for (const zv_XMLElement& child : place.xml.getChildElements(place.element, place.name)) {
        texts.append(place.xml.getElementText(child));
    }
    return true;
}

// An empty string still produces an element; only an unset value writes nothing.
bool writeChildren(const std::optional<std::string>& text, const XmlPlace& place) {
    if (text) {
        writeTextChild(*text, place);
    }
    return true;
}

bool writeChildren(const TextList& texts, const XmlPlace& place) {
    for (const std::string& text : texts) {
        writeTextChild(text, place);
    }
    return true;
}

} // namespace xml

} // namespace kestrix_internal
