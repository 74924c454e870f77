#pragma once

// The pieces that the lines of the server's configuration files are made of.

#include "platform/numbers.hpp"
#include "platform/text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// What separates the items of a list.
inline constexpr std::string_view kListSeparators = " ,\t";

/// Written to a file, such a text would start a line of its own, and a line can name a command.
constexpr bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

/// Stores `text` unless it is null or has a line break, and says whether it did.
inline bool assignSingleLine(std::string& field, const char* text) {
    if (text == nullptr || hasLineBreak(text))
        return false;
    field = text;
    return true;
}

constexpr std::string_view trimLineEnd(std::string_view line) {
    return trimRight(line, " \t\r\n");
}

/// The text without its first `count` characters; empty if it has no more.
constexpr std::string_view skip(std::string_view text, std::size_t count) {
    return text.substr(count < text.size() ? count : text.size());
}

/// The position of `word` among `words`, or -1.
template <typename Words>
int indexIgnoringCase(const Words& words, std::string_view word) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (equalsIgnoringCase(words[i], word))
            return static_cast<int>(i);
    }
    return -1;
}

/// The second word of a line; empty if there is none.
constexpr std::string_view wordAfterKey(std::string_view line) {
    takeWord(line);
    return takeWord(line);
}

/// The integer that the second word of a line begins with, or `otherwise`.
constexpr int integerAfterKey(std::string_view line, int otherwise) {
    const auto number = readInteger(wordAfterKey(line));
    return number ? number.value : otherwise;
}

/// What lies between the first and the last double quote, if there are two.
constexpr std::optional<std::string_view> textBetweenQuotes(std::string_view line) {
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    if (first == last)
        return std::nullopt;
    return line.substr(first + 1, last - first - 1);
}

inline std::string inQuotes(std::string_view text) {
    return concat('"', text, '"');
}

/// "1,2,3". Flags come out as 0 and 1.
template <typename Integers>
std::string joinIntegers(const Integers& integers, std::string_view separator = ",") {
    return join(integers, separator, [](int value) { return std::to_string(value); });
}

} // namespace kestrix_internal
