#pragma once

// The small text formats that results files, caches and configuration files share.

#include "platform/text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// Reads the field at `position` into `field` and moves past its separator, or to npos after the
/// last field. Start at 0 and call until the result is false; empty input is one empty field.
///
/// Leading spaces and tabs are dropped. With `quoted`, an opening double quote is dropped too and
/// the field runs to a double quote followed by the separator, so the last field keeps its closing
/// quote.
bool getNextSubStr(std::string_view input, std::size_t& position, std::string_view& field,
                   std::string_view separator = ",", bool quoted = false);
bool getNextSubStr(std::string_view input, std::size_t& position, std::string& field,
                   std::string_view separator = ",", bool quoted = false);

/// Cuts at every byte that is in `delimiters` and keeps empty pieces. Empty text gives none.
std::vector<std::string> splitString(std::string_view text, std::string_view delimiters);

/// What lies between the last `close` and the `open` before it: "M" of "Oxidation (M)". Empty if
/// either is missing.
std::string extractLastBetween(std::string_view text, std::string_view open,
                               std::string_view close);

/// Removes spaces, but not tabs, from both ends.
void stripTrailingAndLeadingSpaces(std::string& text);

/// Shortens a number that was written with fixed decimals: "1.500" to "1.5", "2.000" to "2.0".
/// The text must have a decimal point, or "100" becomes "1".
void stripTrailingDoubleZeroes(std::string& text);

/// Writes each space as "%20".
std::string escapeSpaces(std::string_view text);

/// Writes every byte but letters, digits and '_' as '%' and two lower-case hexadecimal digits.
std::string escapeString(std::string_view text);

/// As `escapeString`, but keeping letters, digits and the bytes of `keep`.
std::string escapeString2(std::string_view text, std::string_view keep);

/// Reverses the escapes. A bad digit counts as 0, and a '%' too near the end is dropped.
std::string unescapeString(std::string_view text);

/// The leading number, as `toInt` reads it, but -1 for empty text.
int strToInt(std::string_view text);

/// The leading number, or 0.0.
double strToDouble(std::string_view text);

/// The leading run of digits, spaces, tabs, '.', '-' and '+'. Empty for null.
std::string extractNumberString(const char* text);

/// What `extractObservedCharge` gives for a text without a charge.
inline constexpr int kUnreadableCharge = -100;

/// The charge of "1234.5,2+" or "1234.5,3-"; 0 for "1234.5,Mr", which is a neutral mass.
int extractObservedCharge(std::string_view value);

/// Numbers separated by any single byte. The list ends where no number starts; a blank or a '+'
/// starts none.
std::vector<double> parseDoubleVec(std::string_view text);

/// As `parseDoubleVec`, with each value truncated toward zero.
std::vector<int> parseIntVec(std::string_view text);
/// The same into `into`, in place of what it held, keeping its storage.
void parseIntVec(std::string_view text, std::vector<int>& into);

/// Spreads "index:value,index:value" over `count` + 2 zeros: a place for each residue of a peptide
/// and for both of its ends. An index out of range is ignored.
std::vector<int> parseIntList(int count, std::string_view text);

/// Each value followed by `separator`, the last one too.
std::string joinInts(const std::vector<int>& values, std::string_view separator);

/// The character that stands for variable modification `number` in a peptide's modification
/// string: '1' to '9', then 'A' to 'W' for 10 to 32. Any other number gives '0', which means none.
constexpr char varModNumberToChar(int number) {
    if (number < 1 || number > 32)
        return '0';
    return static_cast<char>(number < 10 ? '0' + number : 'A' + number - 10);
}

/// Reverses `varModNumberToChar`; 0 for any other character.
constexpr int varModCharToNumber(char code) {
    if (isAsciiDigit(code))
        return code - '0';
    return code >= 'A' && code <= 'W' ? code - 'A' + 10 : 0;
}

} // namespace kestrix_internal
