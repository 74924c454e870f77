#include "kestrix/xml/typeinfo.hpp"

#include "kestrix/xml/children.hpp"

#include <algorithm>

namespace zentavo {

namespace {

template <class Entry>
const Entry& entryAt(const std::vector<Entry>& entries, int index) {
    static const Entry none;
    return index >= 0 && index < std::ssize(entries) ? entries[index] : none;
}

template <class Entry>
int indexOf(const std::vector<Entry>& entries, const char* name) {
    if (!name || !*name) {
        return -1;
    }
    const auto found = std::ranges::find(entries, name, &Entry::name);
    return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

} // namespace

void zv_xml_typeinfo::copyFrom(const zv_xml_typeinfo* source) {
    kestrix_internal::assignFrom(*this, source);
}

std::string zv_xml_typeinfo::getEnumerationValue(int index) const {
    return entryAt(enumerations_, index).value;
}

std::string zv_xml_typeinfo::getEnumerationAnnotation(int index) const {
    return entryAt(enumerations_, index).annotation;
}

std::string zv_xml_typeinfo::getElementName(int index) const {
    return entryAt(elements_, index).name;
}

std::string zv_xml_typeinfo::getElementType(int index) const {
    return entryAt(elements_, index).type;
}

std::string zv_xml_typeinfo::getElementAnnotation(int index) const {
    return entryAt(elements_, index).annotation;
}

int zv_xml_typeinfo::getElementMinOccurs(int index) const {
    return entryAt(elements_, index).minOccurs;
}

int zv_xml_typeinfo::getElementMaxOccurs(int index) const {
    return entryAt(elements_, index).maxOccurs;
}

int zv_xml_typeinfo::findElement(const char* name) const {
    return indexOf(elements_, name);
}

std::string zv_xml_typeinfo::getAttributeName(int index) const {
    return entryAt(attributes_, index).name;
}

std::string zv_xml_typeinfo::getAttributeType(int index) const {
    return entryAt(attributes_, index).type;
}

std::string zv_xml_typeinfo::getAttributeAnnotation(int index) const {
    return entryAt(attributes_, index).annotation;
}

ZV_XML_ATTRIBUTE_USE zv_xml_typeinfo::getAttributeUse(int index) const {
    return entryAt(attributes_, index).use;
}

bool zv_xml_typeinfo::hasAttributeDefault(int index) const {
    return entryAt(attributes_, index).defaultValue.has_value();
}

std::string zv_xml_typeinfo::getAttributeDefault(int index) const {
    return entryAt(attributes_, index).defaultValue.value_or("");
}

int zv_xml_typeinfo::findAttribute(const char* name) const {
    return indexOf(attributes_, name);
}

} // namespace zentavo
