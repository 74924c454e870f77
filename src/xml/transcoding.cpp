/*
 * Converts texts between byte strings and the UTF-16 of Xerces, reading a null pointer as empty.
 */
#include "xml/transcoding.hpp"

#include "platform/utf16_text.hpp"

namespace kestrix_internal {

std::u16string transcodeToXml(std::string_view text) {
    return utf16FromUtf8OrLatin1(text);
}

std::string transcodeToLocal(const XMLCh* text) {
    return utf8FromUtf16(text ? text : u"");
}

} // namespace kestrix_internal
