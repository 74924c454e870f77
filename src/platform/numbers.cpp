#include "platform/numbers.hpp"

#include "platform/classic_locale.hpp"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kestrix_internal {
namespace {

constexpr std::size_t kHexDoubleLength = 16;

/// The slow way, for the rare texts that fast_float reads differently or without a range check.
LeadingNumber<double> readWithCLibrary(std::string_view text) {
    const std::string terminated(text);
    char* end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    const double value = ::strtod_l(terminated.c_str(), &end, classicLocale());
    const bool outOfRange = errno == ERANGE && (value == 0 || std::isinf(value));
    errno = savedErrno;
    return {value, static_cast<std::size_t>(end - terminated.c_str()), outOfRange};
}

/// How far a hexadecimal number whose 'x' is at `at` can reach at most.
std::size_t endOfHexNumber(std::string_view text, std::size_t at) {
    return text.find_first_not_of("0123456789abcdefABCDEFxXpP.+-", at);
}

std::string formatWithPrecision(double value, std::chars_format format, int precision) {
    std::array<char, 64> buffer;
    const auto written = std::to_chars(buffer.begin(), buffer.end(), value, format, precision);
    if (written.ec == std::errc())
        return {buffer.begin(), written.ptr};
    if (format == std::chars_format::fixed)
        return formatText("%.*f", precision, value);
    return formatText(format == std::chars_format::general ? "%.*g" : "%.*e", precision, value);
}

/// Any number that fast_float or the C library reads. Kept out of line, so that reading a plain
/// decimal needs none of the large frame of the general reader.
[[gnu::noinline]] LeadingNumber<double> readAnyDouble(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isAsciiSpace(text[start]))
        ++start;
    if (start + 1 < text.size() && text[start] == '+' && text[start + 1] != '-')
        ++start;

    double value = 0;
    const auto read = fast_float::from_chars(text.data() + start, text.data() + text.size(), value);
    if (read.ec == std::errc::invalid_argument)
        return {};
    const auto length = static_cast<std::size_t>(read.ptr - text.data());
    if (value != 0 && !std::isinf(value))
        return {value, length};

    if (length < text.size() && asciiLower(text[length]) == 'x')
        return readWithCLibrary(text.substr(0, endOfHexNumber(text, length)));
    const std::string_view number = text.substr(0, length);
    const bool plainZero = number.find_first_not_of("0.+-", start) == std::string_view::npos;
    return plainZero ? LeadingNumber<double>{value, length} : readWithCLibrary(number);
}

} // namespace

LeadingNumber<double> readDouble(std::string_view text) {
    if (const auto plain = readPlainDecimal(text))
        return *plain;
    return readAnyDouble(text);
}

std::optional<double> parseDouble(std::string_view text) {
    const auto number = readDouble(text);
    if (!number || number.outOfRange || number.length != text.size() ||
        !std::isfinite(number.value))
        return std::nullopt;
    return number.value;
}

std::string formatGeneral(double value, int significantDigits) {
    return formatWithPrecision(value, std::chars_format::general, significantDigits);
}

std::string formatFixed(double value, int decimals) {
    return formatWithPrecision(value, std::chars_format::fixed, decimals);
}

std::string formatScientific(double value, int decimals) {
    return formatWithPrecision(value, std::chars_format::scientific, decimals);
}

std::string formatShortest(double value) {
    std::array<char, 32> buffer;
    return {buffer.begin(), std::to_chars(buffer.begin(), buffer.end(), value).ptr};
}

std::string formatHex(std::uint64_t value, std::size_t width) {
    std::array<char, 16> buffer;
    std::string digits(buffer.begin(), std::to_chars(buffer.begin(), buffer.end(), value, 16).ptr);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string formatText(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const locale_t threadLocale = ::uselocale(classicLocale());
    char* text = nullptr;
    const int length = ::vasprintf(&text, format, arguments);
    ::uselocale(threadLocale);
    va_end(arguments);
    if (length < 0)
        return {};
    const std::unique_ptr<char, void (*)(void*)> owner(text, std::free);
    return {text, static_cast<std::size_t>(length)};
}

void appendDoubleHex(std::string& text, double value) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    constexpr int kBitsPerDigit = 4;
    constexpr std::uint64_t kDigitMask = 0xf;
    std::uint64_t bits = __builtin_bswap64(std::bit_cast<std::uint64_t>(value));
    // Made apart and added at once: a store into the text itself could change where the text
    // lies, as far as the compiler knows, which it would then look up again for every digit.
    std::array<char, kHexDoubleLength> digits;
    for (std::size_t digit = kHexDoubleLength; digit-- > 0; bits >>= kBitsPerDigit)
        digits[digit] = kDigits[bits & kDigitMask];
    text.append(digits.data(), digits.size());
}

std::string doubleToHex(double value) {
    std::string text;
    appendDoubleHex(text, value);
    return text;
}

double hexToDouble(std::string_view text) {
    if (text.size() < kHexDoubleLength)
        return 0.0;
    std::uint64_t bits = 0;
    for (const char c : text.substr(0, kHexDoubleLength)) {
        const int digit = isAsciiUpper(c) ? 0 : std::max(hexDigitValue(c), 0);
        bits = bits << 4 | static_cast<std::uint64_t>(digit);
    }
    return std::bit_cast<double>(__builtin_bswap64(bits));
}

} // namespace kestrix_internal

namespace kestrix_internal {

int stoiOrThrow(std::string_view text) {
    const auto number = readInteger<int>(text);
    if (!number)
        throw std::invalid_argument("invalid stoi argument");
    if (number.outOfRange)
        throw std::out_of_range("stoi argument out of range");
    return number.value;
}

} // namespace kestrix_internal
