#pragma once

// Checked conversions between values and narrow text. They report failure by their result.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// False, with `value` set to `fallback`, unless the whole text is one 32-bit decimal integer.
/// White space may precede the number but not follow it.
bool strToLong(std::string_view text, int& value, int fallback = 0);

/// As `strToLong`, for a finite double.
bool strToDoubleChecked(std::string_view text, double& value, double fallback = 0.0);

/// Writes `value` with a printf `format` that takes one double and never comes from outside the
/// library. False, with `text` empty, if that gives nothing or more than 325 characters.
bool formatValue(double value, std::string& text, const char* format);

/// Writes `value` in decimal, which always succeeds.
bool intToString(int value, std::string& text);

inline bool isFinite(double value) {
    return std::isfinite(value);
}

inline bool isNaN(double value) {
    return std::isnan(value);
}

/// 1 for positive infinity, -1 for negative infinity, else 0.
inline int isInfinity(double value) {
    if (!std::isinf(value))
        return 0;
    return value > 0 ? 1 : -1;
}

/// Replaces `pieces` by the texts between delimiters, each without white space at its ends. Empty
/// pieces are kept, but empty text gives none.
void splitAndTrim(std::string_view text, std::vector<std::string>& pieces,
                  std::string_view delimiter);

} // namespace kestrix_internal
