#include "platform/text.hpp"

#include <algorithm>

namespace kestrix_internal {

std::string toLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = asciiLower(c);
    return lower;
}

std::string toUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = asciiUpper(c);
    return upper;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = static_cast<unsigned char>(asciiLower(a[i])) -
                               static_cast<unsigned char>(asciiLower(b[i]));
        if (difference != 0)
            return difference;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

std::size_t findIgnoringCase(std::string_view text, std::string_view part, std::size_t from) {
    for (std::size_t at = from; at <= text.size() && text.size() - at >= part.size(); ++at) {
        if (equalsIgnoringCase(text.substr(at, part.size()), part))
            return at;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    return split(text, std::string_view(&separator, 1));
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    if (text.empty())
        return pieces;
    while (!separator.empty()) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos)
            break;
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.push_back(text);
    return pieces;
}

std::vector<std::string_view> splitWords(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> words;
    for (auto word = takeWord(text, delimiters); !word.empty(); word = takeWord(text, delimiters))
        words.push_back(word);
    return words;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty())
        lines.push_back(takeLine(text));
    return lines;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return join(split(text, from), to);
}

} // namespace kestrix_internal
