#include "results/text/memory_store.hpp"

#include <algorithm>
#include <cstdio>

namespace kestrix_internal {
namespace {

/// What a lookup reads at least: the line that it finds.
constexpr std::int64_t kLookupBytes = 256;

} // namespace

const MemoryStore::Part* MemoryStore::find(PartId id) const {
    if (id.isQuery())
        return id.query >= 1 && id.query <= std::ssize(queries_) ? &queries_[id.query - 1]
                                                                 : nullptr;
    const auto& part = sections_[id.section].part;
    return part ? &*part : nullptr;
}

bool MemoryStore::mayRead(Extent extent) const {
    source_.noteRead(extent);
    return source_.isUnchanged();
}

KeyLine MemoryStore::findLine(PartId id, const Part& part, std::string_view key) const {
    const std::string_view text = part.in(text_);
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

std::string_view MemoryStore::value(PartId id, std::string_view key, std::string&) const {
    const Part* part = find(id);
    if (part == nullptr || key.empty())
        return {};
    const bool searched = id.isQuery() && !queryKeys_.contains(id.query);
    if (searched ? !mayRead(*part) : !source_.isUnchanged())
        return {};
    const std::string_view value = findLine(id, *part, key).value;
    if (!searched && !value.empty()) {
        const std::int64_t at = value.data() - text_.data();
        source_.noteRead({at, at + std::ssize(value)});
    }
    return value;
}

std::string_view MemoryStore::body(PartId id, std::string&) const {
    const Part* part = find(id);
    if (part == nullptr || !mayRead(*part))
        return {};
    return part->in(text_);
}

std::string_view MemoryStore::lineAt(PartId id, std::int64_t position, std::string&) const {
    const Part* part = find(id);
    if (part == nullptr || position < 0 || position >= part->size() ||
        !mayRead(
            {part->begin + position, std::min(part->end, part->begin + position + kLookupBytes)}))
        return {};
    const std::string_view text = part->in(text_);
    const std::size_t last = std::min(text.find('\n', position), text.size() - 1);
    return text.substr(position, last + 1 - position);
}

void MemoryStore::addLines(PartId id, bool, KeyLines& lines) const {
    const Part* part = find(id);
    if (part == nullptr || !mayRead(*part))
        return;
    forEachKeyLine(part->in(text_), bodyOf(id.section), [&](KeyLine line) { lines.add(line); });
}

void MemoryStore::addQueryMatches(Section section, int query, KeyLines& lines, int rank) const {
    const SectionPart& matches = sections_[section];
    if (!matches.part)
        return;
    const auto runs = matches.runs.of(query);
    for (const QueryRuns::Run& run : runs) {
        const std::int64_t begin = matches.part->begin + run.extent.begin;
        if (!mayRead({begin, begin + run.extent.size()}))
            return;
        addMatchLines(Extent{begin, begin + run.extent.size()}.in(text_), begin, query, lines,
                      rank);
    }
}

std::string_view MemoryStore::lineInFile(std::int64_t offset, std::string&) const {
    if (offset < 0 || offset >= std::ssize(text_) ||
        !mayRead({offset, std::min(std::ssize(text_), offset + kLookupBytes)}))
        return {};
    const std::size_t last = std::min(text_.find('\n', offset), text_.size() - 1);
    return text_.substr(offset, last + 1 - offset);
}

std::string_view MemoryStore::textInFile(Extent extent, std::string& buffer) const {
    if (extent.begin < 0 || extent.end > std::ssize(text_) || extent.size() <= 0)
        return {};
    // The few hundred bytes of one match read again, wherever it stands. Through the mapping a
    // read far from the others faults in the pages around it and spends their size of the budget,
    // so that once the matches read again spread over more than the budget, every few hundred
    // reads would give all pages back and fault them in again. Past the budget a read of the
    // bytes themselves, one system call, costs less.
    if (!source_.noteReadWithinBudget(extent))
        return source_.read(extent, buffer);
    return source_.isUnchanged() ? extent.in(text_) : std::string_view();
}

std::optional<Extent> MemoryStore::queryMatchesInFile(Section section, int query) const {
    const SectionPart& matches = sections_[section];
    if (!matches.part)
        return std::nullopt;
    const auto runs = matches.runs.of(query);
    if (runs.size() != 1)
        return std::nullopt;
    const std::int64_t base = matches.part->begin;
    return Extent{base + runs.front().extent.begin, base + runs.front().extent.end};
}

void MemoryStore::debugCheckReadFileOK() const {
    File copy = File::create("check.txt");
    if (source_.isUnchanged(/*now=*/true))
        copy.writeAll(text_);
    source_.releasePages();
    const std::string report =
        concat('\n', std::to_string(1),
               " chunks giving total file size = ", std::to_string(copy.size()), '\n');
    std::fputs(report.c_str(), stdout);
}

} // namespace kestrix_internal
