#include "results/text/format.hpp"

#include "platform/numbers.hpp"

#include <algorithm>

namespace kestrix_internal {
namespace {

/// The number in a name such as "query12", written without sign or leading zeros.
std::optional<int> queryNumberIn(std::string_view name) {
    if (!consumePrefix(name, kSections[TextFile::SEC_QUERY1].name) || name.empty() ||
        !isAsciiDigit(name.front()) || name.front() == '0')
        return std::nullopt;
    return parseInteger(name);
}

std::optional<PartId> partNamed(std::string_view name) {
    if (const auto query = queryNumberIn(name))
        return queryPart(*query);
    for (int section = 0; isSection(section); ++section) {
        if (section != TextFile::SEC_QUERY1 && kSections[section].name == name)
            return PartId{static_cast<Section>(section)};
    }
    return std::nullopt;
}

} // namespace

std::string titleOf(PartId part, Envelope envelope) {
    const std::string_view stem = kSections[part.section].name;
    const std::string name = part.isQuery() ? numbered(stem, part.query) : std::string(stem);
    return envelope == Envelope::Mime ? concat("name=\"", name, '"')
                                      : concat('[', toUpper(name), ']');
}

std::optional<PartTitle> findTitle(std::string_view line, Envelope envelope) {
    const bool mime = envelope == Envelope::Mime;
    const std::string_view opening = mime ? "name=\"" : "[";
    for (auto at = line.find(opening); at != std::string_view::npos;) {
        const std::size_t begin = at + opening.size();
        const std::size_t end = line.find(mime ? '"' : ']', begin);
        if (end == std::string_view::npos)
            break;
        const std::string_view name = line.substr(begin, end - begin);
        if (const auto part = mime ? partNamed(name) : partNamed(toLower(name)))
            return PartTitle{*part, line.substr(at)};
        at = line.find(opening, end);
    }
    return std::nullopt;
}

KeyLine splitAccessionLine(std::string_view line) {
    for (const std::string_view ending : {"\"=", "\"_tax="}) {
        const std::size_t at = line.find(ending);
        if (at == std::string_view::npos)
            continue;
        const std::size_t equals = at + ending.size() - 1;
        return {line.substr(0, equals), trimLeft(line.substr(equals + 1), kBlanks)};
    }
    return {};
}

int queryOfKey(std::string_view text, Body body) {
    if (body == Body::Matches)
        return matchPrefixOf(text).query;
    if (body != Body::Precursors || !startsWithIgnoringCase(text, "q"))
        return 0;
    const auto digits = std::ranges::find_if_not(text, isAsciiLetter);
    if (digits == text.end() || !isAsciiDigit(*digits))
        return 0;
    return readInteger(std::string_view(digits, text.end())).value;
}

KeyLine searchLines(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::string_view line = takeTextLine(text);
        if (!startsWithIgnoringCase(line, key))
            continue;
        if (const KeyLine split = splitKeyLine(line); split.key.size() == key.size())
            return split;
    }
    return {};
}

void addMatchLines(std::string_view text, std::int64_t offset, int query, KeyLines& lines,
                   int rank) {
    // The query's own lines begin "q12_", and most lines are its own: they are told by comparing
    // their first bytes with that, which gives what matchPrefixOf() would.
    constexpr int kMaxPlainQuery = 999'999'999;
    const std::string digits = std::to_string(query);
    const bool plainQuery = query >= 1 && query <= kMaxPlainQuery;
    const std::size_t prefixLength = digits.size() + 2;
    const auto prefixOf = [&](std::string_view line) {
        if (!plainQuery)
            return matchPrefixOf(line).query == query ? matchPrefixOf(line).length : 0;
        const bool own = line.size() >= prefixLength && asciiLower(line[0]) == 'q' &&
                         line.compare(1, digits.size(), digits) == 0 &&
                         line[prefixLength - 1] == '_';
        return own ? prefixLength : 0;
    };
    const char* const start = text.data();
    TextLines rest(text);
    for (auto line = rest.next(); !line.empty(); line = rest.next()) {
        // The prefix lies before any "=", so a line of another query is passed over unsplit.
        const std::size_t length = prefixOf(line);
        if (length == 0 || (rank != kAllRanks && namesOtherRank(line.substr(length), rank)))
            continue;
        const KeyLine split = splitKeyLine(line, Body::Matches);
        if (split.key.empty())
            continue;
        lines.add({split.key.substr(length), split.value}, offset + (line.data() - start),
                  offset + (split.value.data() + split.value.size() - start));
    }
}

std::string_view KeyLines::find(std::string_view key) const {
    for (const KeyLine& line : lines_) {
        if (equalsIgnoringCase(line.key, key))
            return line.value;
    }
    return {};
}

} // namespace kestrix_internal
