#include "xml/writer.hpp"

#include "platform/base64.hpp"
#include "platform/little_endian.hpp"
#include "platform/numbers.hpp"
#include "xml/text_writer.hpp"

#include <array>
#include <charconv>

namespace kestrix_internal {

namespace {

const char* boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

void zv_XMLNamespace::set(const char* prefix, const char* uri) {
    prefix_ = viewOf(prefix);
    uri_ = viewOf(uri);
}

std::string zv_XMLNamespace::qualify(const char* name) const {
    return concat(prefix_, prefix_.empty() ? "" : ":", viewOf(name));
}

void zv_XmlWriter::setValue(const zv_XMLElement& element, const char* name,
                            const std::string& value, bool asAttribute) {
    setValue(element, name, value.c_str(), asAttribute);
}

void zv_XmlWriter::setPlainValue(const zv_XMLElement& element, const char* name,
                                 std::string_view value, bool asAttribute) {
    setValue(element, name, std::string(value), asAttribute);
}

void zv_XmlWriter::setValueBool(const zv_XMLElement& element, const char* name, bool value,
                                bool asAttribute) {
    setPlainValue(element, name, boolText(value), asAttribute);
}

void zv_XmlWriter::setValueInt(const zv_XMLElement& element, const char* name, int value,
                               bool asAttribute) {
    // Room for a sign, ten digits and the NUL that ends the text.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size() - 1, value).ptr;
    setPlainValue(element, name, {digits.data(), end}, asAttribute);
}

void zv_XmlWriter::setValueDouble(const zv_XMLElement& element, const char* name, double value,
                                  bool asAttribute, int precision) {
    setPlainValue(element, name, xmlu::XCS_formatDouble(value, precision, /*fixed=*/true),
                  asAttribute);
}

void zv_XmlWriter::setValueDoubleExact(const zv_XMLElement& element, const char* name, double value,
                                       bool asAttribute, int precision) {
    setValueDouble(element, name, value, asAttribute, precision);
    std::string bytes;
    appendLittleEndian(bytes, value);
    exactName_.assign(viewOf(name)).append(kExactSuffix);
    setPlainValue(element, exactName_.c_str(), base64Encode(bytes), asAttribute);
}

void zv_XmlWriter::addText(const zv_XMLElement& element, const std::string& text) {
    addText(element, text.c_str());
}

void zv_XmlWriter::addText(const zv_XMLElement& element, double value, int precision) {
    addText(element, formatText("%.*f", precision, value));
}

void zv_XmlWriter::addText(const zv_XMLElement& element, int value) {
    addText(element, std::to_string(value));
}

void zv_XmlWriter::addText(const zv_XMLElement& element, std::int64_t value) {
    addText(element, std::to_string(value));
}

void zv_XmlWriter::addText(const zv_XMLElement& element, bool value) {
    addText(element, boolText(value));
}

} // namespace kestrix_internal
