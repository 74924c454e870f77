#include "results/text/memory_store.hpp"

#include <algorithm>
#include <cstdio>

namespace kestrix_internal {

const MemoryStore::Part* MemoryStore::find(PartId id) const {
    if (id.isQuery())
        return id.query >= 1 && id.query <= std::ssize(queries_) ? &queries_[id.query - 1]
                                                                 : nullptr;
    const auto& part = sections_[id.section].part;
    return part ? &*part : nullptr;
}

KeyLine MemoryStore::findLine(PartId id, const Part& part, std::string_view key) const {
    const std::string_view text = part.extent.in(text_);
    if (id.isQuery()) {
        const auto table = queryKeys_.find(id.query);
        return table != queryKeys_.end() ? table->second.find(key) : searchLines(text, key);
    }
    const SectionPart& section = sections_[id.section];
    if (section.keys.isBuilt())
        return section.keys.find(key);
    const auto runs = section.runs.of(matchPrefixOf(key).query);
    return runs.empty() ? KeyLine{} : searchLines(runs.front().extent.in(text), key);
}

std::string_view MemoryStore::wholeValue(const Part& part, KeyLine line,
                                         std::string& buffer) const {
    const bool cutOut = part.peaksAt >= 0 && line.value.data() == text_.data() + part.peaksAt;
    return cutOut ? trimLeft(source_.read(part.peaksInFile, buffer), kBlanks) : line.value;
}

std::string_view MemoryStore::value(PartId id, std::string_view key, std::string& buffer) const {
    const Part* part = find(id);
    if (part == nullptr || key.empty())
        return {};
    return wholeValue(*part, findLine(id, *part, key), buffer);
}

std::string_view MemoryStore::body(PartId id, std::string&) const {
    const Part* part = find(id);
    return part ? part->extent.in(text_) : std::string_view();
}

std::string_view MemoryStore::lineAt(PartId id, std::int64_t position, std::string& buffer) const {
    const std::string_view text = body(id, buffer);
    if (position < 0 || position >= std::ssize(text))
        return {};
    const std::size_t last = std::min(text.find('\n', position), text.size() - 1);
    return text.substr(position, last + 1 - position);
}

void MemoryStore::addLines(PartId id, bool withPeaks, KeyLines& lines) const {
    const Part* part = find(id);
    if (part == nullptr)
        return;
    forEachKeyLine(part->extent.in(text_), bodyOf(id.section), [&](KeyLine line) {
        lines.add({line.key, withPeaks ? wholeValue(*part, line, lines.buffer()) : line.value});
    });
}

void MemoryStore::addQueryMatches(Section section, int query, KeyLines& lines) const {
    const SectionPart& matches = sections_[section];
    for (const QueryRuns::Run& run : matches.runs.of(query))
        addMatchLines(run.extent.in(matches.part->extent.in(text_)), query, lines);
}

void MemoryStore::debugCheckReadFileOK() const {
    File copy = File::create("check.txt");
    std::string buffer;
    std::int64_t written = 0;
    int chunks = 1;
    for (const Part& query : queries_) {
        if (query.peaksAt < 0)
            continue;
        copy.writeAll(Extent{written, query.peaksAt}.in(text_));
        copy.writeAll(source_.read(query.peaksInFile, buffer));
        written = query.peaksAt;
        ++chunks;
    }
    copy.writeAll(text_.substr(written));
    const std::string report =
        concat('\n', std::to_string(chunks),
               " chunks giving total file size = ", std::to_string(copy.size()), '\n');
    std::fputs(report.c_str(), stdout);
}

} // namespace kestrix_internal
