#include "platform/c_strings.hpp"

#include "platform/text.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace kestrix_internal {

char* zentavoStrStr(char* text, const char* pattern, int limit) {
    if (!pattern)
        return text;
    if (limit < 0)
        return nullptr;
    return static_cast<char*>(
        ::memmem(text, static_cast<std::size_t>(limit), pattern, std::strlen(pattern)));
}

int zentavoStrcasecmp(const char* a, const char* b) {
    return compareIgnoringCase(a, b);
}

int zentavoStrnicmp(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] == '\0' || asciiUpper(a[i]) != asciiUpper(b[i]))
            return -1;
    }
    return 0;
}

const char* strchr_end(const char* text, int character, const char* end) {
    if (!end)
        return std::strchr(text, character);
    if (text >= end)
        return nullptr;
    return static_cast<const char*>(
        std::memchr(text, character, static_cast<std::size_t>(end - text)));
}

const char* strpbrk_end(const char* text, const char* set, const char* end) {
    if (!end)
        return text ? std::strpbrk(text, set) : nullptr;
    if (text >= end)
        return nullptr;
    const char* const found = std::find_first_of(text, end, set, set + std::strlen(set));
    return found == end ? nullptr : found;
}

const char* findEOLFast(const char* text, bool backUpOverSpaces, const char* eolChars) {
    const char* end = strpbrk_end(text, eolChars, nullptr);
    while (backUpOverSpaces && end && end > text && end[-1] == ' ')
        --end;
    return end;
}

char* movePointerToStartOfNextLine(char* text) {
    char* const lineEnd = text ? std::strpbrk(text, "\r\n") : nullptr;
    if (!lineEnd)
        return nullptr;
    const char partner = *lineEnd == '\r' ? '\n' : '\r';
    char* const next = lineEnd + (lineEnd[1] == partner ? 2 : 1);
    return *next == '\0' ? nullptr : next;
}

char* skipLeadingCharacters(char* text, const char* set) {
    return text ? text + std::strspn(text, set) : nullptr;
}

int isEmptyLine(const char* line) {
    if (!line)
        return 1;
    const char first = line[std::strspn(line, " \t\x1a")];
    return first == '\0' || first == '\n' || first == '\r';
}

void stripTrailingSpaces(char* text) {
    const std::string_view whole = text;
    std::fill(text + trimRight(whole, " \t\r\n").size(), text + whole.size(), '\0');
}

char* reverseStr(char* text, bool mirrorBrackets) {
    constexpr std::string_view kBrackets = "()[]{}";
    constexpr std::string_view kMirrored = ")(][}{";
    const std::span characters(text, std::strlen(text));
    std::ranges::reverse(characters);
    if (mirrorBrackets) {
        for (char& c : characters) {
            if (const std::size_t at = kBrackets.find(c); at != std::string_view::npos)
                c = kMirrored[at];
        }
    }
    return text;
}

} // namespace kestrix_internal
