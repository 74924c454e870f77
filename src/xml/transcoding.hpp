#pragma once

// Between the library's UTF-8 and the UTF-16 of Xerces. Its own transcoders depend on the locale.

#include <xercesc/util/XercesDefs.hpp>

#include <string>
#include <string_view>
#include <type_traits>

namespace kestrix_internal {

static_assert(std::is_same_v<XMLCh, char16_t>);

/// A byte that is not part of a valid UTF-8 sequence is read as Latin-1.
std::u16string transcodeToXml(std::string_view text);

/// Null gives the empty text.
std::string transcodeToLocal(const XMLCh* text);

} // namespace kestrix_internal
