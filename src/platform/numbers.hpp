#pragma once

// Numbers to and from text. The decimal point is always '.', whatever the locale.

#include "platform/text.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// The number at the start of a text. Converts to false if there was none.
template <typename Number>
struct LeadingNumber {
    Number value = 0;
    /// The bytes consumed, leading white space included; 0 if there was no number.
    std::size_t length = 0;
    /// The number did not fit, and `value` is the nearest that does.
    bool outOfRange = false;

    constexpr explicit operator bool() const { return length != 0; }
};

/// Reads white space, a sign and decimal digits, as `strtol` does, and saturates on overflow.
/// For an unsigned type a negative number is out of range and gives 0.
template <std::integral Integer = int>
constexpr LeadingNumber<Integer> readInteger(std::string_view text) {
    using Limits = std::numeric_limits<Integer>;
    std::size_t at = 0;
    while (at < text.size() && isAsciiSpace(text[at]))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative || (at < text.size() && text[at] == '+'))
        ++at;

    const std::size_t firstDigit = at;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; at < text.size() && isAsciiDigit(text[at]); ++at) {
        overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
        overflow |= __builtin_add_overflow(magnitude, text[at] - '0', &magnitude);
    }
    if (at == firstDigit)
        return {};

    const std::uint64_t largest = negative ? 0 - static_cast<std::uint64_t>(Limits::min())
                                           : static_cast<std::uint64_t>(Limits::max());
    if (overflow || magnitude > largest)
        return {negative ? Limits::min() : Limits::max(), at, true};
    return {static_cast<Integer>(negative ? 0 - magnitude : magnitude), at, false};
}

/// Reads a plain decimal such as "523.4567" or "-0.0017" of at most 15 digits, which most numbers
/// in results files are, without the general reader. Its digits make a whole number below 2^53
/// and its decimals a power of ten up to 10^15: both are exact doubles, so their quotient, rounded
/// once, is the double nearest to the text, which is what the general reader gives. Nothing for
/// any other text, including one whose number goes on with an exponent or a hexadecimal "x".
/// `readDouble` tries it first; it is inline for readers of fields, whose numbers are mostly such.
[[gnu::always_inline]] inline std::optional<LeadingNumber<double>>
readPlainDecimal(std::string_view text) {
    constexpr int kMaxPlainDigits = 15;
    constexpr double kPowersOfTen[kMaxPlainDigits + 1] = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin != end && *begin == '-' ? begin + 1 : begin;
    std::uint64_t digits = 0;
    const char* const wholeBegin = at;
    for (; at != end && isAsciiDigit(*at); ++at)
        digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    const std::ptrdiff_t wholeDigits = at - wholeBegin;
    if (wholeDigits == 0)
        return std::nullopt;
    std::ptrdiff_t decimals = 0;
    if (at != end && *at == '.') {
        const char* const fractionBegin = ++at;
        for (; at != end && isAsciiDigit(*at); ++at)
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
        decimals = at - fractionBegin;
        if (decimals == 0)
            return std::nullopt;
    }
    if (wholeDigits + decimals > kMaxPlainDigits)
        return std::nullopt;
    if (at != end) {
        const char next = asciiLower(*at);
        if (next == '.' || next == 'e' || next == 'x')
            return std::nullopt;
    }
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
    return LeadingNumber<double>{*begin == '-' ? -magnitude : magnitude,
                                 static_cast<std::size_t>(at - begin)};
}

/// Reads what `strtod` reads: white space, a sign, then a decimal or hexadecimal number, "inf" or
/// "nan". A number too large gives an infinity and one too small gives 0; both are out of range.
LeadingNumber<double> readDouble(std::string_view text);

/// The leading number, or 0 if there is none, as `atoi`, `atoll` and `atof` give it.
constexpr int toInt(std::string_view text) {
    return readInteger<int>(text).value;
}
constexpr std::int64_t toInt64(std::string_view text) {
    return readInteger<std::int64_t>(text).value;
}
inline double toDouble(std::string_view text) {
    return readDouble(text).value;
}

/// Reads a leading decimal integer as `std::stoi` does, and throws `std::invalid_argument`
/// ("invalid stoi argument") when there is none, `std::out_of_range` ("stoi argument out of
/// range") when it does not fit.
int stoiOrThrow(std::string_view text);

/// The number, if it is in range and nothing follows it. White space may precede it.
template <std::integral Integer = int>
constexpr std::optional<Integer> parseInteger(std::string_view text) {
    const auto number = readInteger<Integer>(text);
    if (!number || number.outOfRange || number.length != text.size())
        return std::nullopt;
    return number.value;
}

/// The number, if it is finite and in range and nothing follows it. White space may precede it.
std::optional<double> parseDouble(std::string_view text);

/// Truncates toward zero like a cast, but gives the nearest limit for a value out of range and
/// 0 for NaN.
template <std::integral Integer = int>
constexpr Integer saturatingCast(double value) {
    using Limits = std::numeric_limits<Integer>;
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    if (value <= static_cast<double>(Limits::min()))
        return Limits::min();
    return value == value ? static_cast<Integer>(value) : 0;
}

/// As "%.*g". The default is also what a stream writes in its default state.
std::string formatGeneral(double value, int significantDigits = 6);

/// As "%.*f".
std::string formatFixed(double value, int decimals = 6);

/// As "%.*e".
std::string formatScientific(double value, int decimals = 6);

/// The shortest text that reads back as exactly `value`.
std::string formatShortest(double value);

/// Lower-case hexadecimal without a prefix, padded with zeros to `width` digits.
std::string formatHex(std::uint64_t value, std::size_t width = 0);

/// As `sprintf` in the "C" locale, for widths, flags and several values at once.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

/// The eight bytes of `value`, least significant first, as 16 lower-case hexadecimal digits.
/// Caches store a double this way where every bit must survive.
std::string doubleToHex(double value);
/// Appends what doubleToHex() gives.
void appendDoubleHex(std::string& text, double value);

/// Reverses `doubleToHex`. A text shorter than 16 characters gives 0.0, and a character that is no
/// lower-case hexadecimal digit counts as 0.
double hexToDouble(std::string_view text);

} // namespace kestrix_internal
