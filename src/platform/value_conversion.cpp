/*
 * Wraps number parsing, number formatting and text splitting so that callers get a plain bool or a
 * filled output argument. The parsers yield an optional value, and the output is written either
 * way: with the number, or with the fallback when there is none.
 */
#include "platform/value_conversion.hpp"

#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace kestrix_internal {

bool strToLong(std::string_view text, int& value, int fallback) {
    const auto parsed = parseInteger<int>(text);
    value = parsed.value_or(fallback);
    return parsed.has_value();
}

bool strToDoubleChecked(std::string_view text, double& value, double fallback) {
    const auto parsed = parseDouble(text);
    value = parsed.value_or(fallback);
    return parsed.has_value();
}

bool formatValue(double value, std::string& text, const char* format) {
    constexpr std::size_t kMaxLength = 325;
    text = formatText(format, value);
    // Text that is too long is dropped whole, not cut, so a caller never gets part of a number.
    if (text.size() > kMaxLength)
        text.clear();
    return !text.empty();
}

bool intToString(int value, std::string& text) {
    text = std::to_string(value);
    return true;
}

void splitAndTrim(std::string_view text, std::vector<std::string>& pieces,
                  std::string_view delimiter) {
    // `text` may be one of the old pieces, so they stay until it has been read.
    std::vector<std::string> trimmed;
    // The pieces are views into `text`, and emplace_back copies each trimmed one: "a , b" cut at
    // "," gives "a" and "b".
    for (const std::string_view piece : split(text, delimiter))
        trimmed.emplace_back(trim(piece));
    pieces = std::move(trimmed);
}

} // namespace kestrix_internal
