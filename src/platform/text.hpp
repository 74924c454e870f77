#pragma once

// Everyday work on text. Characters are bytes, letters are ASCII, and the locale plays no part.
// A returned view points into the argument.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
inline constexpr std::string_view kBlanks = " \t";

constexpr bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool isAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool isAsciiLetter(char c) {
    return isAsciiUpper(c) || isAsciiLower(c);
}
constexpr bool isAsciiAlphanumeric(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
constexpr bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr char asciiLower(char c) {
    return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char asciiUpper(char c) {
    return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The value of a hexadecimal digit of either case, or -1.
constexpr int hexDigitValue(char c) {
    if (isAsciiDigit(c))
        return c - '0';
    const char lower = asciiLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// A C string that may be null, as a view.
constexpr std::string_view viewOf(const char* text) {
    return text ? std::string_view(text) : std::string_view("");
}

/// Bytes at an address that may be null, as a view.
inline std::string_view viewOf(const void* bytes, std::size_t length) {
    return bytes ? std::string_view(static_cast<const char*>(bytes), length) : std::string_view("");
}

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

/// Negative, 0 or positive. Letters compare in lower case, and bytes as unsigned.
int compareIgnoringCase(std::string_view a, std::string_view b);

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

/// The first position of `part` at or after `from`, or npos.
std::size_t findIgnoringCase(std::string_view text, std::string_view part, std::size_t from = 0);

constexpr bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
constexpr bool contains(std::string_view text, char c) {
    return text.find(c) != std::string_view::npos;
}

/// Orders the keys of a `std::map` or `std::set` without regard to case.
struct LessIgnoringCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return compareIgnoringCase(a, b) < 0;
    }
};

constexpr std::string_view trimLeft(std::string_view text, std::string_view set = kWhiteSpace) {
    const std::size_t first = text.find_first_not_of(set);
    return text.substr(first == std::string_view::npos ? text.size() : first);
}

constexpr std::string_view trimRight(std::string_view text, std::string_view set = kWhiteSpace) {
    return text.substr(0, text.find_last_not_of(set) + 1);
}

constexpr std::string_view trim(std::string_view text, std::string_view set = kWhiteSpace) {
    return trimRight(trimLeft(text, set), set);
}

/// Removes `prefix` from `text` if it is there, and says whether it was.
constexpr bool consumePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

constexpr bool consumePrefixIgnoringCase(std::string_view& text, std::string_view prefix) {
    if (!startsWithIgnoringCase(text, prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

/// Returns what precedes the first separator, and leaves in `rest` what follows it. Without a
/// separator it returns everything and leaves nothing.
constexpr std::string_view takeField(std::string_view& rest, char separator) {
    const std::string_view field = rest.substr(0, rest.find(separator));
    rest.remove_prefix(field.size() < rest.size() ? field.size() + 1 : field.size());
    return field;
}

/// Takes the first line off `rest` and returns it without its LF or CR LF.
constexpr std::string_view takeLine(std::string_view& rest) {
    std::string_view line = takeField(rest, '\n');
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

/// Takes the first word off `rest`, skipping the delimiters before it but not those after it.
/// Empty when no word is left.
constexpr std::string_view takeWord(std::string_view& rest,
                                    std::string_view delimiters = kWhiteSpace) {
    rest = trimLeft(rest, delimiters);
    const std::string_view word = rest.substr(0, rest.find_first_of(delimiters));
    rest.remove_prefix(word.size());
    return word;
}

/// Cuts at every separator and keeps empty pieces: "a,,b," gives four. Empty text gives none.
std::vector<std::string_view> split(std::string_view text, char separator);
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

/// The words between runs of delimiters; none is empty.
std::vector<std::string_view> splitWords(std::string_view text,
                                         std::string_view delimiters = kWhiteSpace);

/// The lines without their LF or CR LF. A line end at the very end starts no further line.
std::vector<std::string_view> splitLines(std::string_view text);

/// What `format` makes of each item, with `separator` between them.
template <typename Range, typename Format>
std::string join(const Range& items, std::string_view separator, Format format) {
    std::string joined;
    std::string_view before;
    for (const auto& item : items) {
        joined += before;
        joined += format(item);
        before = separator;
    }
    return joined;
}

/// The texts with `separator` between them.
template <typename Range>
std::string join(const Range& texts, std::string_view separator) {
    return join(texts, separator, [](std::string_view text) { return text; });
}

/// Joins strings, views, C strings and characters, which `+` cannot mix.
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string joined;
    (joined += ... += parts);
    return joined;
}

/// Replaces from left to right, never searching a replacement. An empty `from` changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

} // namespace kestrix_internal
