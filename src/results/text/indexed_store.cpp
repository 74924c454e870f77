#include "results/text/indexed_store.hpp"

#include "platform/string_utilities.hpp"

#include <algorithm>
#include <climits>

namespace kestrix_internal {

using zentavo::zv_errs;

IndexedStore::IndexedStore(const SourceFile& source, const zv_cdb& index)
    : source_(source), index_(index) {
    for (const std::string& key : index_.getAllValuesFromKey(zv_cdb::CDBIDX_DUPE_ACCESSION))
        source_.errors().setError(zv_errs::ERR_DUPE_ACCESSION, key);
    for (int section = 0; isSection(section); ++section)
        sections_[section].extent = lookUpExtent({static_cast<Section>(section)});
    numQueries_ = countQueries();
}

int IndexedStore::countQueries() const {
    std::string buffer;
    const std::string_view text = value({TextFile::SEC_HEADER}, "queries", buffer);
    const int stated = strToInt(text);
    // The header is believed, unless the file could not even hold the titles of so many queries.
    // A missing count reads as -1, and leaves the file without queries.
    const auto shortestTitle = std::ssize(titleOf(queryPart(1), Envelope::Bracketed));
    const std::int64_t mostTheFileHolds = source_.size() / shortestTitle;
    if (text.empty() || (stated >= 0 && stated <= mostTheFileHolds))
        return stated;
    // A negative count is cut to what the file holds, as one too large is.
    const std::int64_t most =
        stated >= 0 ? stated : std::min<std::int64_t>(mostTheFileHolds, INT_MAX);
    int found = 0;
    while (found < most && has(queryPart(found + 1)))
        ++found;
    if (found != stated)
        source_.errors().setError(zv_errs::ERR_INVALID_NUMQUERIES, stated, found);
    return found;
}

std::optional<Extent> IndexedStore::lookUpExtent(PartId part) const {
    const Extent extent{index_.getOffset(part.section, part.query, zv_cdb::kPartBegin),
                        index_.getOffset(part.section, part.query, zv_cdb::kPartEnd)};
    if (extent.begin <= 0 || extent.end < extent.begin || extent.end > source_.size())
        return std::nullopt;
    return extent;
}

std::optional<Extent> IndexedStore::extentOf(PartId part) const {
    return part.isQuery() ? lookUpExtent(part) : sections_[part.section].extent;
}

std::optional<std::string_view> IndexedStore::linesAround(Section section, std::string_view key,
                                                          std::string& buffer) const {
    constexpr std::size_t kMaxRuns = 8;
    constexpr std::int64_t kMaxRunSize = 1024;
    const int query = bodyOf(section) == Body::Precursors ? queryOfKey(key, Body::Precursors) : 0;
    if (query == 0)
        return std::nullopt;
    const auto runs = runsOf(section, query);
    const auto isLong = [](const QueryRuns::Run& run) { return run.extent.size() > kMaxRunSize; };
    if (runs.size() > kMaxRuns || std::ranges::any_of(runs, isLong))
        return std::nullopt;
    return readRuns(section, runs, buffer);
}

std::string_view IndexedStore::value(PartId part, std::string_view key, std::string& buffer) const {
    const Body body = bodyOf(part.section);
    if (body == Body::Text || key.empty())
        return {};
    // In the index, dozens of such keys share each hash.
    if (const auto lines = linesAround(part.section, key, buffer))
        return searchLines(*lines, key).value;

    const auto keyLineAt = [&](std::int64_t offset) {
        std::string_view text = source_.readLine(offset, buffer);
        return splitKeyLine(takeTextLine(text), body);
    };
    const std::int64_t first = index_.getOffset(part.section, part.query, key);
    if (first <= 0)
        return {};
    if (const KeyLine line = keyLineAt(first); sameKey(line.key, key, body))
        return line.value;
    for (const std::int64_t offset : index_.getAllOffsets(part.section, part.query, key)) {
        if (offset <= 0)
            break;
        if (const KeyLine line = keyLineAt(offset); sameKey(line.key, key, body))
            return line.value;
    }
    return {};
}

std::string_view IndexedStore::body(PartId part, std::string& buffer) const {
    return source_.read(extentOf(part).value_or(Extent{}), buffer);
}

std::string_view IndexedStore::lineAt(PartId part, std::int64_t position,
                                      std::string& buffer) const {
    const Extent extent = extentOf(part).value_or(Extent{});
    if (position < 0 || position >= extent.size())
        return {};
    return source_.readLine(extent.begin + position, buffer);
}

void IndexedStore::addLines(PartId part, bool, KeyLines& lines) const {
    forEachKeyLine(body(part, lines.buffer()), bodyOf(part.section),
                   [&](KeyLine line) { lines.add(line); });
}

QueryRuns IndexedStore::loadRuns(Section section) const {
    const Extent extent = *sections_[section].extent;
    const std::string_view stored = index_.findValue(zv_cdb::runsKey(section)).value_or("");
    if (auto runs = QueryRuns::deserialise(stored, extent.size()))
        return std::move(*runs);

    QueryRuns runs;
    source_.forEachBlock(extent, [&](std::string_view block, std::int64_t offset) {
        std::string_view rest = block;
        for (auto line = takeTextLine(rest); !line.empty(); line = takeTextLine(rest))
            runs.addLine(line, bodyOf(section),
                         offset - extent.begin + (line.data() - block.data()));
        return true;
    });
    runs.finish();
    return runs;
}

std::span<const QueryRuns::Run> IndexedStore::runsOf(Section section, int query) const {
    const SectionPart& part = sections_[section];
    if (!part.extent)
        return {};
    std::call_once(part.runsLoaded, [&] { part.runs = loadRuns(section); });
    return part.runs.of(query);
}

std::string_view IndexedStore::readRuns(Section section, std::span<const QueryRuns::Run> runs,
                                        std::string& buffer) const {
    buffer.clear();
    for (const QueryRuns::Run& run : runs) {
        const std::size_t at = buffer.size();
        buffer.resize(at + run.extent.size() + 1, '\n');
        const std::int64_t base = sections_[section].extent->begin;
        if (!source_.readInto({base + run.extent.begin, base + run.extent.end}, &buffer[at]))
            return {};
    }
    return buffer;
}

void IndexedStore::addQueryMatches(Section section, int query, KeyLines& lines) const {
    addMatchLines(readRuns(section, runsOf(section, query), lines.buffer()), query, lines);
}

std::optional<bool> IndexedStore::anyQuery(QueryKind kind) const {
    for (const auto& record : zv_cdb::kKindRecords) {
        if (record.kind == kind)
            return index_.getIntFromKey(record.key) == 1;
    }
    return std::nullopt;
}

} // namespace kestrix_internal
