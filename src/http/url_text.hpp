#pragma once

// URLs as text: joining and escaping.

#include <string>
#include <string_view>

namespace kestrix_internal {

/// Whether `url` begins with `scheme` and a colon, in any letter case.
bool hasScheme(std::string_view url, std::string_view scheme);
bool isHttpUrl(std::string_view url);

/// The two with one "/" between them; `base` alone if `relative` is empty.
std::string joinUrl(std::string_view base, std::string_view relative);

/// Writes each byte that is in `special` as "%" and two hexadecimal digits.
std::string percentEncode(std::string_view text, std::string_view special);

/// Escapes what would end the value of a query parameter or change its meaning.
std::string encodeQueryValue(std::string_view value);

/// Escapes the bytes after the host that may not stand in a request line. Escapes are kept.
std::string escapeUrl(std::string_view url);

} // namespace kestrix_internal
