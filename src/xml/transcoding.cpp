#include "xml/transcoding.hpp"

#include <boost/locale/utf.hpp>

#include <iterator>

namespace kestrix_internal {

namespace {

namespace utf = boost::locale::utf;
using Utf8 = utf::utf_traits<char>;
using Utf16 = utf::utf_traits<char16_t>;

constexpr utf::code_point kReplacementCharacter = 0xFFFD;

} // namespace

std::u16string transcodeToXml(std::string_view text) {
    std::u16string converted;
    converted.reserve(text.size());
    for (auto position = text.begin(); position != text.end();) {
        const auto start = position;
        utf::code_point character = Utf8::decode(position, text.end());
        if (!utf::is_valid_codepoint(character)) {
            character = static_cast<unsigned char>(*start);
            position = start + 1;
        }
        Utf16::encode(character, std::back_inserter(converted));
    }
    return converted;
}

std::string transcodeToLocal(const XMLCh* text) {
    const std::u16string_view units = text ? text : u"";
    std::string converted;
    converted.reserve(units.size());
    for (auto position = units.begin(); position != units.end();) {
        const utf::code_point character = Utf16::decode(position, units.end());
        Utf8::encode(utf::is_valid_codepoint(character) ? character : kReplacementCharacter,
                     std::back_inserter(converted));
    }
    return converted;
}

} // namespace kestrix_internal
