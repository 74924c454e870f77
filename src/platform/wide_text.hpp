#pragma once

// Wide text, which is UTF-32: its conversion to and from narrow text, and the values written in it.

#include <locale>
#include <string>
#include <string_view>

namespace kestrix_internal {

// The conversions throw `StrCodeCvtError`, with the offset of the fault, for text that cannot be
// converted or that ends inside a character.

/// Converts with the locale's `codecvt` facet.
std::string narrow(std::wstring_view text, const std::locale& locale);
std::wstring widen(std::string_view text, const std::locale& locale);

std::string toUTF8(std::wstring_view text);
std::wstring fromUTF8(std::string_view text);

/// Without what the locale calls white space at either end.
std::wstring_view trimWide(std::wstring_view text,
                           const std::locale& locale = std::locale::classic());

// The readers allow white space around the value. They throw `StrCvtError` if there is no value of
// the type, or if anything follows it.

/// Base 8, 10 or 16; with any other a prefix decides. In base 16, "ffffffff" is -1.
int wstrToInt(std::wstring_view text, int base = 10,
              const std::locale& locale = std::locale::classic());

double wstrToDouble(std::wstring_view text, const std::locale& locale = std::locale::classic());

/// Reads 0 and 1, and with `allowWords` also the locale's words for false and true.
bool wstrToBool(std::wstring_view text, bool allowWords,
                const std::locale& locale = std::locale::classic());

} // namespace kestrix_internal
