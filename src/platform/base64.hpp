#pragma once

// The base64 of RFC 4648, with its standard alphabet and padding.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// How long the lines are. A line feed stands between lines, but not after the last.
enum Base64Flags : unsigned {
    kBase64LinesOf76 = 0,
    kBase64OneLine = 1,
    kBase64LinesOf64 = 2,
};

/// Replaces `text`. Throws `AssertFailure` for other flags than the above.
void base64Encode(const void* bytes, std::size_t count, std::string& text, unsigned flags);

/// The encoding as one line.
std::string base64Encode(std::string_view bytes);

/// Returns the number of bytes written. White space may stand between groups of four characters.
///
/// Throws `StrDecodeError` for bad text or a full buffer; the bytes before the fault are written.
std::size_t base64Decode(std::string_view text, std::size_t capacity, void* bytes);

} // namespace kestrix_internal
