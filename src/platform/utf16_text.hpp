#pragma once

// Whole texts between UTF-8 and UTF-16, for text that may hold any bytes. The definitions are in
// this header so that the Java binding, which links only to the library's public interface,
// converts text as the library does.

#include <boost/locale/utf.hpp>

#include <iterator>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// A byte that is not part of a well-formed UTF-8 sequence is read as Latin-1, so that text
/// written by older programs, or any bytes at all, lose nothing.
inline std::u16string utf16FromUtf8OrLatin1(std::string_view text) {
    namespace utf = boost::locale::utf;
    std::u16string converted;
    converted.reserve(text.size());
    for (auto position = text.begin(); position != text.end();) {
        const auto start = position;
        utf::code_point character = utf::utf_traits<char>::decode(position, text.end());
        if (!utf::is_valid_codepoint(character)) {
            character = static_cast<unsigned char>(*start);
            position = start + 1;
        }
        utf::utf_traits<char16_t>::encode(character, std::back_inserter(converted));
    }
    return converted;
}

/// A surrogate without its partner, which UTF-8 cannot hold, becomes U+FFFD; the unit after it is
/// read on its own.
inline std::string utf8FromUtf16(std::u16string_view units) {
    namespace utf = boost::locale::utf;
    constexpr utf::code_point kReplacementCharacter = 0xFFFD;
    std::string converted;
    converted.reserve(units.size());
    for (auto position = units.begin(); position != units.end();) {
        const auto start = position;
        utf::code_point character = utf::utf_traits<char16_t>::decode(position, units.end());
        if (!utf::is_valid_codepoint(character)) {
            character = kReplacementCharacter;
            position = start + 1;
        }
        utf::utf_traits<char>::encode(character, std::back_inserter(converted));
    }
    return converted;
}

} // namespace kestrix_internal
