/*
 * Reads a text file of bracketed stanzas into a map from id to the stanza's lines. The constructor
 * cuts the content up with `takeStanza`, and the lookups split the stored lines again with
 * `splitTagLine` when they need a tag or value.
 */
#include "kestrix/chemistry/obo_file.hpp"

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::size_t kShortestStoredLine = 2;

struct TagLine {
    std::string_view tag;
    std::string_view value;
    std::string_view comment;
};

// The comment is cut off first, then the tag at the first colon, so "id: UNIMOD:21" has the value
// "UNIMOD:21". Just the left side of the value is trimmed: a blank before '!' stays in it. The
// views refer to `line`, which must outlive them.
TagLine splitTagLine(std::string_view line) {
    std::string_view beforeComment = takeField(line, '!');
    const std::string_view tag = takeField(beforeComment, ':');
    return {tag, trimLeft(beforeComment, kBlanks), line};
}

struct Stanza {
    std::string id;
    std::vector<std::string> lines;
};

/// Takes lines off `rest` up to and including the next header.
Stanza takeStanza(std::string_view& rest) {
    Stanza stanza;
    while (!rest.empty()) {
        const std::string_view line = takeLine(rest);
        if (line.size() < kShortestStoredLine)
            continue;
        // The header is consumed but not stored, so text before the first header forms a stanza of
        // its own.
        if (line.starts_with('['))
            break;
        if (const TagLine parts = splitTagLine(line); parts.tag == "id")
            stanza.id = parts.value;
        stanza.lines.emplace_back(line);
    }
    return stanza;
}

} // namespace

zv_obofile::zv_obofile(const char* fileName) {
    const std::string path(viewOf(fileName));
    const auto content = readWholeFile(path);
    if (!content) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, path, "r");
        return;
    }
    for (std::string_view rest = *content; !rest.empty();) {
        // Stanzas without an id are dropped. When an id occurs twice, `try_emplace` keeps the
        // first stanza.
        if (Stanza stanza = takeStanza(rest); !stanza.id.empty())
            entries_.try_emplace(std::move(stanza.id), std::move(stanza.lines));
    }
}

void zv_obofile::copyFrom(const zv_obofile* other) {
    if (other && other != this)
        *this = *other;
}

std::vector<std::string> zv_obofile::getItemFromId(const char* id) const {
    const auto found = entries_.find(viewOf(id));
    return found == entries_.end() ? std::vector<std::string>() : found->second;
}

// Both tag and value must match exactly, including case and trailing blanks. The first match wins,
// and no match gives an empty string.
std::string zv_obofile::findIDFromTagValue(const char* tag, const char* value) const {
    const std::string_view wantedTag = viewOf(tag);
    const std::string_view wantedValue = viewOf(value);
    for (const auto& [id, lines] : entries_) {
        for (const std::string& line : lines) {
            const TagLine parts = splitTagLine(line);
            if (parts.tag == wantedTag && parts.value == wantedValue)
                return id;
        }
    }
    return {};
}

// `line` is a copy, so the parts stay valid even if the caller passes the same string as an
// output.
void zv_obofile::parseLine(std::string line, std::string& tag, std::string& value,
                           std::string& comment) const {
    const TagLine parts = splitTagLine(line);
    tag = parts.tag;
    value = parts.value;
    comment = parts.comment;
}

} // namespace zentavo
