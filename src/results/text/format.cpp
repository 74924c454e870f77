#include "results/text/format.hpp"

#include "platform/numbers.hpp"

#include <algorithm>
#include <array>
#include <charconv>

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

namespace {

/// Tells the lines of one query by their first bytes, "q12_" in any case for query 12, which
/// gives what matchPrefixOf() would.
class QueryPrefix {
public:
    explicit QueryPrefix(int query) : query_(query), plain_(query >= 1 && query <= kMaxPlainQuery) {
        const char* const digitsEnd = std::to_chars(digits_.begin(), digits_.end(), query).ptr;
        length_ = static_cast<std::size_t>(digitsEnd - digits_.begin()) + 2;
    }

    /// The length of the prefix that `line` begins with; 0 if it is not the query's.
    std::size_t of(std::string_view line) const {
        if (!plain_) {
            const MatchPrefix prefix = matchPrefixOf(line);
            return prefix.query == query_ ? prefix.length : 0;
        }
        if (line.size() < length_ || asciiLower(line[0]) != 'q' || line[length_ - 1] != '_')
            return 0;
        for (std::size_t at = 1; at + 1 < length_; ++at) {
            if (line[at] != digits_[at - 1])
                return 0;
        }
        return length_;
    }

private:
    static constexpr int kMaxPlainQuery = 999'999'999;

    int query_;
    bool plain_;
    /// Its first `length_ - 2` hold the query's digits.
    std::array<char, 16> digits_{};
    /// Of "q12_". The digits are told by it rather than by a pointer to their end, which a copy
    /// would share with the prefix that it was copied from.
    std::size_t length_ = 0;
};

/// What splitKeyLine() gives for a line of a query's matches whose prefix, which holds no "=",
/// is `prefixLength` bytes long. The rest of the key is a few bytes, in which the "=" is looked
/// for one byte at a time rather than by memchr.
KeyLine splitMatchLine(std::string_view line, std::size_t prefixLength) {
    std::size_t equals = prefixLength;
    while (equals < line.size() && line[equals] != '=')
        ++equals;
    if (equals == line.size())
        return {};
    return splitKeyLineAt(line, equals);
}

} // namespace

void addMatchLines(std::string_view text, std::int64_t offset, int query, KeyLines& lines,
                   int rank) {
    // Most lines are the query's own: they are told by their first bytes, and those of other
    // ranks by the rank after them. Lines are taken as TextLines takes them.
    const QueryPrefix prefix(query);
    const char* const start = text.data();
    const char* const end = start + text.size();
    const bool anyReturn = findByte(start, end, '\r') != end;
    for (const char* at = start; at != end;) {
        while (at != end && (*at == '\n' || (anyReturn && *at == '\r')))
            ++at;
        if (at == end)
            break;
        const char* const lineFeed = findByte(at, end, '\n');
        const char* const lineEnd = anyReturn ? findByte(at, lineFeed, '\r') : lineFeed;
        const std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
        at = lineFeed == end ? end : lineFeed + 1;
        // The prefix lies before any "=", so a line of another query is passed over unsplit.
        const std::size_t length = prefix.of(line);
        if (length == 0 || (rank != kAllRanks && namesOtherRank(line.substr(length), rank)))
            continue;
        const KeyLine split = splitMatchLine(line, length);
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
