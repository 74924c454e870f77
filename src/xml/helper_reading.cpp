/*
 * Reads the DOM tree behind a zv_XMLHelper: finds child elements, fetches values by name and
 * converts text to numbers. The typed attribute readers get their text from `getAttribute`, which
 * tries the attribute first and then a child element, and add their own conversion and fallback.
 * Problems worth reporting go through `state_->record`, while the const readers just return null,
 * an empty text or a number. Elements are handles to nodes that the document owns, so a new parse
 * or a removal ends their use.
 */
#include "kestrix/platform/exceptions.hpp"
#include "platform/base64.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "xml/helper_state.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMTypeInfo.hpp>

namespace kestrix_internal {

using xercesc::DOMAttr;
using xercesc::DOMElement;
using xercesc::DOMNode;
using zentavo::zv_errs;

namespace {

/// The first of `element` and its later siblings that has the name, or any if that is empty.
DOMElement* firstNamed(DOMElement* element, const std::u16string& name) {
    // The starting element itself can match. To move on from a match, the caller has to pass its
    // next sibling.
    while (element && !name.empty() && name != element->getNodeName()) {
        element = element->getNextElementSibling();
    }
    return element;
}

// DOMNode::getTextContent would keep every result in the document until that is released.
void appendTextContent(const DOMNode& parent, std::string& text) {
    for (const DOMNode* node = parent.getFirstChild(); node; node = node->getNextSibling()) {
        // Comments and processing instructions add nothing. An element that holds "1", a comment
        // and a child with the text "2" gives "12".
        const auto type = node->getNodeType();
        if (type == DOMNode::ELEMENT_NODE) {
            // Recursion goes as deep as the elements are nested, which GuardedParser limits for a
            // parsed document.
            appendTextContent(*node, text);
        } else if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) {
            text += transcodeToLocal(node->getNodeValue());
        }
    }
}

// Null for a null element as well as for an absent attribute. The node stays the property of the
// document.
const DOMAttr* findAttribute(const zv_XMLElement& element, const char* name) {
    return element.node() ? element.node()->getAttributeNode(transcodeToXml(viewOf(name)).c_str())
                          : nullptr;
}

// Namespace declarations are included, as the DOM keeps them as attributes. The order is that of
// the DOM map, which promises none.
std::vector<const DOMNode*> attributesOf(const zv_XMLElement& element) {
    std::vector<const DOMNode*> attributes;
    if (element.node()) {
        const xercesc::DOMNamedNodeMap& map = *element.node()->getAttributes();
        for (XMLSize_t i = 0; i < map.getLength(); ++i) {
            attributes.push_back(map.item(i));
        }
    }
    return attributes;
}

/// Fewer than eight bytes fill the low end of 0.0.
std::optional<double> decodeDouble(std::string_view base64) {
    try {
        // The bytes go straight into the memory of the double, in the byte order of the machine.
        // On a little-endian one "AAAAAAAA8D8=" holds six zero bytes, then F0 and 3F, which is
        // 1.0. Starting from 0 gives a defined value to bytes that the text does not fill.
        double value = 0;
        base64Decode(base64, sizeof value, &value);
        return value;
    } catch (const NARROW_CHAR_PAL::StrDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

std::string stripNonAscii(std::string text) {
    // The parameter must be unsigned: where char is signed, these bytes are negative and would not
    // compare as 0x80 or more. A letter such as é is two such bytes in UTF-8 and disappears whole,
    // so "café" becomes "caf".
    std::erase_if(text, [](unsigned char byte) { return byte >= 0x80; });
    return text;
}

// Not the rule of `getAttributeBool`: "yes" is true here but a format error there, and "2" is
// false here but true there.
bool isTrueText(std::string_view text) {
    return text == "1" || equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes");
}

zv_XMLElement zv_XMLHelper::getRootElement() {
    const xercesc::DOMDocument* document = state_->parsedDocument();
    const zv_XMLElement root(document ? document->getDocumentElement() : nullptr);
    if (root.isNull()) {
        state_->record(zv_errs::ERR_KTX_XML_NO_ROOT_ELEMENT);
    }
    return root;
}

zv_XMLElement zv_XMLHelper::findChildElement(const zv_XMLElement& parent, const char* name,
                                             unsigned index) const {
    DOMElement* child = parent.node() ? parent.node()->getFirstElementChild() : nullptr;
    if (!child) {
        return {};
    }
    const std::u16string wanted = transcodeToXml(viewOf(name));
    // For children a, b, a and the name a with index 1, the search stops at the first a, steps to
    // b and runs on to the second a. With index 2 it runs out of siblings and gives null.
    for (child = firstNamed(child, wanted); child && index > 0; --index) {
        child = firstNamed(child->getNextElementSibling(), wanted);
    }
    return zv_XMLElement(child);
}

zv_XMLElement zv_XMLHelper::getChildElement(const zv_XMLElement& parent, const char* name,
                                            unsigned index) {
    const zv_XMLElement child = findChildElement(parent, name, index);
    // A null parent is passed over in silence, so in a chain of lookups only the first missing
    // element is reported.
    if (child.isNull() && !parent.isNull()) {
        state_->record(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND, viewOf(name));
    }
    return child;
}

bool zv_XMLHelper::hasChildElement(const zv_XMLElement& parent, const char* name,
                                   unsigned index) const {
    return !findChildElement(parent, name, index).isNull();
}

int zv_XMLHelper::countChildElements(const zv_XMLElement& parent, const char* name) const {
    return parent.isNull() ? -1 : getChildElements(parent, name).size();
}

zv_XMLElementList zv_XMLHelper::getChildElements(const zv_XMLElement& parent,
                                                 const char* name) const {
    return {parent, viewOf(name)};
}

void zv_XMLHelper::removeChildElement(const zv_XMLElement& parent, zv_XMLElement& child) {
    if (parent.node() && child.node()) {
        state_->guard([&] {
            // `removeChild` only detaches the node; `release` destroys it with its descendants,
            // and other handles to them become unusable. If `child` does not belong to `parent`,
            // `removeChild` throws, the problem is recorded and the handle keeps its value.
            parent.node()->removeChild(child.node())->release();
            child = {};
        });
    }
}

std::string zv_XMLHelper::getNodeName(const zv_XMLElement& element) const {
    return element.node() ? transcodeToLocal(element.node()->getNodeName()) : "";
}

std::string zv_XMLHelper::getElementNamespaceURI(const zv_XMLElement& element) const {
    // A document parsed without a schema location has no URIs in its tree, because namespace
    // handling is then off.
    return element.node() ? transcodeToLocal(element.node()->getNamespaceURI()) : "";
}

bool zv_XMLHelper::hasAttribute(const zv_XMLElement& element, const char* name) const {
    return findAttribute(element, name) || hasChildElement(element, name);
}

// Leaves `value` untouched when nothing is found, which `getAttributeString` relies on. An
// attribute that is present but empty still wins over a child element of that name.
bool zv_XMLHelper::getAttribute(const zv_XMLElement& element, const char* name, std::string& value,
                                bool required) {
    if (const DOMAttr* attribute = findAttribute(element, name)) {
        value = transcodeToLocal(attribute->getValue());
        return true;
    }
    if (const zv_XMLElement child = findChildElement(element, name); !child.isNull()) {
        value = getElementText(child);
        return true;
    }
    if (required) {
        state_->record(zv_errs::ERR_KTX_XML_FIELD_NOTFOUND, viewOf(name));
    }
    return false;
}

std::string zv_XMLHelper::getAttributeString(const zv_XMLElement& element, const char* name,
                                             bool required, const char* fallback) {
    // The fallback is put in first and survives if `getAttribute` finds nothing.
    std::string text(viewOf(fallback));
    getAttribute(element, name, text, required);
    return text;
}

bool zv_XMLHelper::getAttributeBool(const zv_XMLElement& element, const char* name, bool required,
                                    bool fallback) {
    std::string text;
    if (!getAttribute(element, name, text, required)) {
        return fallback;
    }
    if (equalsIgnoringCase(text, "true")) {
        return true;
    }
    // The fallback travels as 0 or 1 and is turned back by the comparison. So "0" gives false, "2"
    // gives true, and "maybe" records a format error and gives `fallback`.
    return !equalsIgnoringCase(text, "false") &&
           getAttributeInt(element, name, required, fallback) != 0;
}

int zv_XMLHelper::getAttributeInt(const zv_XMLElement& element, const char* name, bool required,
                                  int fallback) {
    std::string text;
    if (!getAttribute(element, name, text, required)) {
        return fallback;
    }
    // An empty text gets no special treatment here, unlike in `getAttributeDouble`. A text that
    // cannot be read is recorded even if the attribute is not required.
    if (const auto number = readInteger(text)) {
        return number.value;
    }
    state_->record(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, viewOf(name), text);
    return fallback;
}

double zv_XMLHelper::getAttributeDouble(const zv_XMLElement& element, const char* name,
                                        bool required, double fallback) {
    std::string text;
    // An attribute that is present but empty satisfies `required`, so nothing is recorded for it.
    if (!getAttribute(element, name, text, required) || text.empty()) {
        return fallback;
    }
    if (const auto number = readDouble(text)) {
        return number.value;
    }
    state_->record(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, viewOf(name), text);
    return fallback;
}

double zv_XMLHelper::getAttributeDoubleBase64(const zv_XMLElement& element, const char* name,
                                              bool required, double fallback) {
    std::string text;
    return getAttribute(element, name, text, required) ? decodeDouble(text).value_or(fallback)
                                                       : fallback;
}

double zv_XMLHelper::getAttributeDoubleExact(const zv_XMLElement& element, const char* name,
                                             bool required, double fallback) {
    std::string text;
    if (getAttribute(element, concat(viewOf(name), kExactSuffix).c_str(), text, required)) {
        // Text that does not decode is passed over without a format error, and the decimal form is
        // read instead.
        if (const auto exact = decodeDouble(text)) {
            return *exact;
        }
    }
    return getAttributeDouble(element, name, required, fallback);
}

std::vector<std::string> zv_XMLHelper::getAttributeNames(const zv_XMLElement& element) const {
    std::vector<std::string> names;
    for (const DOMNode* attribute : attributesOf(element)) {
        names.push_back(transcodeToLocal(attribute->getNodeName()));
    }
    return names;
}

std::map<std::string, std::string>
zv_XMLHelper::getAttributeMap(const zv_XMLElement& element) const {
    std::map<std::string, std::string> values;
    for (const DOMNode* attribute : attributesOf(element)) {
        // `emplace` would keep the first of two equal names, but an element cannot have the same
        // attribute twice, so no value is lost.
        values.emplace(transcodeToLocal(attribute->getNodeName()),
                       transcodeToLocal(attribute->getNodeValue()));
    }
    return values;
}

std::string zv_XMLHelper::getAttributeTypeName(const zv_XMLElement& element,
                                               const char* name) const {
    // Looks at real attributes only. A child element that stands in for one in `getAttribute` has
    // no type here.
    const DOMAttr* attribute = findAttribute(element, name);
    const xercesc::DOMTypeInfo* type = attribute ? attribute->getSchemaTypeInfo() : nullptr;
    return type ? transcodeToLocal(type->getTypeName()) : "";
}

std::string zv_XMLHelper::getElementText(const zv_XMLElement& element) const {
    std::string text;
    if (element.node()) {
        appendTextContent(*element.node(), text);
    }
    return text;
}

bool zv_XMLHelper::getElementTextBool(const zv_XMLElement& element) const {
    // The text is compared whole and untrimmed, so "true" followed by a line break reads as false.
    return isTrueText(getElementText(element));
}

int zv_XMLHelper::getElementTextInt(const zv_XMLElement& element) const {
    return toInt(getElementText(element));
}

std::int64_t zv_XMLHelper::getElementTextInt64(const zv_XMLElement& element) const {
    const auto number = readInteger<std::int64_t>(getElementText(element));
    // A number beyond 64 bits gives 0 and not the nearest limit: 9223372036854775807 is kept,
    // while 9223372036854775808 reads as 0.
    return number.outOfRange ? 0 : number.value;
}

double zv_XMLHelper::getElementTextFloat(const zv_XMLElement& element) const {
    // The detour through float is visible in the result: "0.1" comes back as about
    // 0.100000001490116.
    return static_cast<float>(toDouble(getElementText(element)));
}

std::string zv_XMLHelper::getTrimmedText(const zv_XMLElement& element) const {
    std::string text;
    const DOMNode* node = element.node() ? element.node()->getFirstChild() : nullptr;
    for (; node; node = node->getNextSibling()) {
        if (node->getNodeType() == DOMNode::TEXT_NODE) {
            // The runs are joined without a separator. The text "one " and the text "two" with a
            // child element or a comment between them give "onetwo".
            text += trim(transcodeToLocal(node->getNodeValue()));
        }
    }
    return text;
}

std::string zv_XMLHelper::getAncestorPath(const zv_XMLElement& element) const {
    std::string path;
    const DOMNode* node = element.node() ? element.node()->getParentNode() : nullptr;
    // Walks outwards and puts each name in front, so the outermost ends up first. The parent of
    // the root is the document, which is not an element and ends the walk. The path of the root is
    // therefore empty, as is that of a null element.
    for (; node && node->getNodeType() == DOMNode::ELEMENT_NODE; node = node->getParentNode()) {
        path.insert(0, concat('<', transcodeToLocal(node->getNodeName()), '>'));
    }
    return path;
}

} // namespace kestrix_internal
