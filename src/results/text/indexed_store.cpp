#include "results/text/indexed_store.hpp"

#include "platform/string_utilities.hpp"
#include "storage/cdb_reader.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

/// Longer texts are read again when asked for.
constexpr std::int64_t kMaxRecentText = 64 * 1024;

/// Sections of keys up to this size are read whole when a value is first asked for, where the
/// index would cost a lookup and a read for each value.
constexpr std::int64_t kMaxShortSection = 64 * 1024;

/// A query's runs are read in one piece, the lines of other queries between them included, unless
/// that would read more than this many times their size and this many bytes besides.
constexpr std::int64_t kMaxSpanGrowth = 2;
constexpr std::int64_t kMaxSpanSlack = 64 * 1024;

/// Appends each run, followed by a line feed, from `bytes`, which were read from `bytesBegin` of
/// the section on and hold all of the runs.
void appendRuns(std::string_view bytes, std::int64_t bytesBegin,
                std::span<const QueryRuns::Run> runs, std::string& buffer) {
    // Room for all at once: the buffer is often new, and a summary asks for values query by query.
    std::size_t size = buffer.size() + runs.size();
    for (const QueryRuns::Run& run : runs)
        size += static_cast<std::size_t>(run.extent.size());
    buffer.reserve(size);
    for (const QueryRuns::Run& run : runs) {
        buffer.append(bytes.substr(static_cast<std::size_t>(run.extent.begin - bytesBegin),
                                   static_cast<std::size_t>(run.extent.size())));
        buffer += '\n';
    }
}

/// Reading ahead in a summary section starts at this size and doubles with each read of a pass
/// over its queries, up to the largest.
constexpr std::int64_t kFirstReadAhead = 4 * 1024;
constexpr std::int64_t kMaxReadAhead = 128 * 1024;

std::atomic<std::uint64_t> lastStoreId = 0;

/// What one thread has read ahead of one summary section of one store.
///
/// A pass asks for one query after another, each a little further on in the section than the one
/// before, or a few queries further where it skips some; anything else is no pass, and is read
/// alone. Only the last read of a pass is held.
class ReadAhead {
public:
    bool isOf(std::uint64_t store, Section section) const {
        return store_ == store && section_ == section;
    }
    void reset(std::uint64_t store, Section section) {
        store_ = store;
        section_ = section;
        restart({0, 0});
        lastEnd_ = -1;
    }

    /// Whether the bytes held cover `span`, which is then taken as asked for.
    bool holds(const Extent& span) {
        if (held_.size() == 0 || span.begin < held_.begin || span.end > held_.end)
            return false;
        lastEnd_ = std::max(lastEnd_, span.end);
        return true;
    }
    /// Whether `span` carries on from what was asked for last.
    bool followsOn(const Extent& span) const {
        return lastEnd_ >= 0 && span.begin >= lastEnd_ && span.begin - lastEnd_ <= kMaxReadAhead;
    }
    /// Lets go of what is held, for a span that is read alone.
    void restart(const Extent& span) {
        held_ = {0, 0};
        bytes_ = {};
        readSize_ = 0;
        lastEnd_ = span.end;
    }
    /// How much to read ahead next.
    std::int64_t nextSize() const {
        return std::clamp(2 * readSize_, kFirstReadAhead, kMaxReadAhead);
    }
    /// Holds `extent`, read by `read(destination)`; false and nothing held if that fails.
    template <typename Read>
    bool fill(const Extent& extent, Read read) {
        bytes_.resize(static_cast<std::size_t>(extent.size()));
        if (!read(bytes_.data())) {
            restart({0, 0});
            return false;
        }
        held_ = extent;
        readSize_ = extent.size();
        return true;
    }
    /// The runs, which must lie among the bytes held, each followed by a line feed.
    void copyRuns(std::span<const QueryRuns::Run> runs, std::string& buffer) const {
        buffer.clear();
        appendRuns(bytes_, held_.begin, runs, buffer);
    }

private:
    std::uint64_t store_ = 0;
    Section section_{};
    Extent held_{0, 0};
    std::string bytes_;
    std::int64_t readSize_ = 0;
    /// Where the last span asked for ends; -1 for none.
    std::int64_t lastEnd_ = -1;
};

/// The read-aheads of one thread, from any store: a summary asks for the target and the decoy
/// summary sections in turn.
class ReadAheads {
public:
    ReadAhead& of(std::uint64_t store, Section section) {
        for (ReadAhead& ahead : aheads_) {
            if (ahead.isOf(store, section))
                return ahead;
        }
        ReadAhead& replaced = aheads_[next_];
        next_ = (next_ + 1) % aheads_.size();
        replaced.reset(store, section);
        return replaced;
    }

private:
    std::array<ReadAhead, 4> aheads_;
    std::size_t next_ = 0;
};

ReadAheads& readAheads() {
    thread_local ReadAheads aheads;
    return aheads;
}

/// The texts that one thread read last, from any store: a query part, or a query's lines in a
/// section.
class RecentTexts {
public:
    /// Null if the text is not among them.
    const std::string* find(std::uint64_t store, PartId part) const {
        for (const Entry& entry : entries_) {
            if (entry.store == store && entry.part.section == part.section &&
                entry.part.query == part.query)
                return &entry.text;
        }
        return nullptr;
    }

    /// Room for a text, in place of the oldest. It is found once finish() has been called.
    std::string& start(PartId part) {
        filling_ = next_;
        next_ = (next_ + 1) % entries_.size();
        Entry& entry = entries_[filling_];
        entry.store = 0;
        entry.part = part;
        entry.text.clear();
        return entry.text;
    }

    void finish(std::uint64_t store) { entries_[filling_].store = store; }

private:
    struct Entry {
        std::uint64_t store = 0; ///< 0 while the text is not complete.
        PartId part;
        std::string text;
    };
    /// The target and decoy summaries and peptides of one query, and its own part.
    std::array<Entry, 6> entries_;
    std::size_t next_ = 0;
    std::size_t filling_ = 0;
};

RecentTexts& recentTexts() {
    thread_local RecentTexts texts;
    return texts;
}

std::string_view copied(std::string_view text, std::string& buffer) {
    buffer.assign(text);
    return buffer;
}

} // namespace

IndexedStore::IndexedStore(const SourceFile& source, const zv_cdb& index)
    : source_(source), index_(index), id_(++lastStoreId) {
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
    QueryRuns::Run single;
    const auto runs = runsOf(section, query, single);
    if (runs.empty())
        return std::string_view();
    const auto isLong = [](const QueryRuns::Run& run) { return run.extent.size() > kMaxRunSize; };
    if (runs.size() > kMaxRuns || std::ranges::any_of(runs, isLong))
        return std::nullopt;
    if (const auto text = readAhead(section, runs, buffer))
        return text;
    return readRuns(section, query, runs, buffer);
}

std::optional<std::string_view> IndexedStore::readAhead(Section section,
                                                        std::span<const QueryRuns::Run> runs,
                                                        std::string& buffer) const {
    const std::optional<Extent>& body = sections_[section].extent;
    if (!body)
        return std::nullopt;
    Extent span{runs.front().extent.begin, runs.front().extent.end};
    for (const QueryRuns::Run& run : runs) {
        span.begin = std::min(span.begin, run.extent.begin);
        span.end = std::max(span.end, run.extent.end);
    }
    const std::int64_t sectionSize = body->size();
    if (span.begin < 0 || span.end > sectionSize || span.size() > kMaxReadAhead)
        return std::nullopt;
    ReadAhead& ahead = readAheads().of(id_, section);
    if (!ahead.holds(span)) {
        if (!ahead.followsOn(span)) {
            ahead.restart(span);
            return std::nullopt;
        }
        const Extent read{span.begin, std::min(sectionSize, span.begin + std::max(ahead.nextSize(),
                                                                                  span.size()))};
        if (!ahead.fill(read, [&](char* destination) {
                return source_.readInto({body->begin + read.begin, body->begin + read.end},
                                        destination);
            }))
            return std::string_view();
    } else if (!source_.isUnchanged()) {
        return std::string_view();
    }
    ahead.copyRuns(runs, buffer);
    return buffer;
}

std::optional<std::string_view> IndexedStore::shortBody(PartId part) const {
    const SectionPart& section = sections_[part.section];
    if (part.isQuery() || bodyOf(part.section) != Body::Keys || !section.extent ||
        section.extent->size() > kMaxShortSection)
        return std::nullopt;
    std::call_once(section.bodyRead, [&] {
        std::string text;
        if (section.extent->size() == 0 || !source_.read(*section.extent, text).empty())
            section.body = std::move(text);
    });
    return section.body;
}

std::optional<std::string_view> IndexedStore::recentQuery(int query, std::string& buffer) const {
    const PartId part = queryPart(query);
    RecentTexts& recent = recentTexts();
    if (const std::string* text = recent.find(id_, part))
        return source_.isUnchanged() ? copied(*text, buffer) : std::string_view();
    const auto extent = lookUpExtent(part);
    if (!extent)
        return std::string_view();
    if (extent->size() > kMaxRecentText)
        return std::nullopt;
    std::string& text = recent.start(part);
    if (source_.read(*extent, text).empty())
        return std::string_view();
    text.resize(extent->size());
    recent.finish(id_);
    return copied(text, buffer);
}

std::string_view IndexedStore::value(PartId part, std::string_view key, std::string& buffer) const {
    const Body body = bodyOf(part.section);
    if (body == Body::Text || key.empty())
        return {};
    // In the index, dozens of such keys share each hash.
    if (const auto lines = linesAround(part.section, key, buffer))
        return searchLines(*lines, key).value;
    if (part.isQuery()) {
        if (const auto text = recentQuery(part.query, buffer))
            return searchLines(*text, key).value;
    } else if (const auto text = shortBody(part)) {
        return source_.isUnchanged() ? copied(searchLines(*text, key).value, buffer)
                                     : std::string_view();
    }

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
    if (part.isQuery()) {
        if (const auto text = recentQuery(part.query, buffer))
            return *text;
    }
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
    // Read rather than taken from the index's mapping, which faults where the index has been cut
    // short under its reader.
    const std::string stored = index_.getValueFromKey(zv_cdb::runsKey(section));
    noteIfIndexCutShort(section);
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

std::span<const QueryRuns::Run> IndexedStore::runsOf(Section section, int query,
                                                     QueryRuns::Run& single) const {
    const SectionPart& part = sections_[section];
    if (!part.extent)
        return {};
    // A search read from its caches asks for a few queries, whose runs are read alone. Where a
    // query has no single run there, all of them are read.
    if (!part.runsHeld.load(std::memory_order_acquire)) {
        if (const auto runs = storedRunOf(section, query, single))
            return *runs;
    }
    std::call_once(part.runsLoaded, [&] {
        part.runs = loadRuns(section);
        part.runsHeld.store(true, std::memory_order_release);
    });
    return part.runs.of(query);
}

std::optional<std::span<const QueryRuns::Run>>
IndexedStore::storedRunOf(Section section, int query, QueryRuns::Run& single) const {
    const SectionPart& part = sections_[section];
    std::call_once(part.storedRunsFound, [&] {
        part.storedRuns = index_.findValue(zv_cdb::runsKey(section)).value_or("");
        part.singleRuns = readSingleRuns(part.storedRuns, part.extent->size());
        if (part.singleRuns)
            sectionsWithSingleRuns_.fetch_or(std::uint32_t{1} << section,
                                             std::memory_order_release);
    });
    if (part.singleRuns)
        return part.singleRuns->of(query, single);

    constexpr std::size_t kSize = QueryRuns::kStoredRunSize;
    const std::size_t count = part.storedRuns.size() / kSize;
    if (part.storedRuns.size() % kSize != 0 || query < 1 || static_cast<std::size_t>(query) > count)
        return std::nullopt;
    // Run `query` belongs to that query alone if the runs on either side belong to the queries
    // before and after it.
    const auto at = static_cast<std::size_t>(query - 1);
    const std::size_t first = at == 0 ? 0 : at - 1;
    const std::size_t last = std::min(at + 2, count);
    // Read rather than taken from the index's mapping, which faults where the index has been cut
    // short since the runs were found.
    std::string around((last - first) * kSize, '\0');
    const CdbReader* reader = readerOf(index_);
    if (reader == nullptr ||
        !reader->readPartOf(part.storedRuns, first * kSize, around.data(), around.size())) {
        noteIfIndexCutShort(section);
        return std::nullopt;
    }
    std::optional<QueryRuns::Run> own;
    for (std::size_t n = first; n < last; ++n) {
        const QueryRuns::Run run =
            QueryRuns::storedRunAt(std::string_view(around).substr((n - first) * kSize));
        const bool inPlace = n < at   ? run.query < query
                             : n > at ? run.query > query
                                      : run.query == query;
        if (!inPlace)
            return std::nullopt;
        if (n == at)
            own = run;
    }
    const Extent extent = own->extent;
    if (extent.begin < 0 || extent.end < extent.begin || extent.end > part.extent->size())
        return std::nullopt;
    single = *own;
    return std::span(&single, 1);
}

std::optional<SingleRuns> IndexedStore::readSingleRuns(std::string_view stored,
                                                       std::int64_t bodySize) const {
    // A multiple of the size of a run, near 64 KiB.
    constexpr std::size_t kPieceSize = 3276 * QueryRuns::kStoredRunSize;
    const CdbReader* reader = readerOf(index_);
    if (reader == nullptr || stored.empty())
        return std::nullopt;
    // Read in pieces rather than used in the mapping, whose pages would stay resident.
    SingleRuns runs(numQueries_, bodySize);
    std::string piece;
    for (std::size_t at = 0; at < stored.size(); at += piece.size()) {
        piece.resize(std::min(kPieceSize, stored.size() - at));
        if (!reader->readPartOf(stored, at, piece.data(), piece.size()) || !runs.add(piece))
            return std::nullopt;
    }
    return runs.finish() ? std::optional(std::move(runs)) : std::nullopt;
}

void IndexedStore::noteIfIndexCutShort(Section section) const {
    const CdbReader* reader = readerOf(index_);
    if (reader != nullptr && reader->isCutShort())
        source_.errors().setError(zv_errs::ERR_INVALID_CDB_FILE, index_.getIndexFileName(),
                                  zv_cdb::runsKey(section));
}

std::string_view IndexedStore::readRuns(Section section, int query,
                                        std::span<const QueryRuns::Run> runs,
                                        std::string& buffer) const {
    const std::optional<Extent>& body = sections_[section].extent;
    if (!body)
        return {};
    const PartId part{section, query};
    RecentTexts& recent = recentTexts();
    if (const std::string* text = recent.find(id_, part))
        return source_.isUnchanged() ? copied(*text, buffer) : std::string_view();
    if (!readThrough(body->begin, runs, buffer))
        return {};
    if (std::ssize(buffer) <= kMaxRecentText) {
        recent.start(part) = buffer;
        recent.finish(id_);
    }
    return buffer;
}

bool IndexedStore::readThrough(std::int64_t base, std::span<const QueryRuns::Run> runs,
                               std::string& buffer) const {
    buffer.clear();
    if (runs.empty())
        return true;
    std::int64_t runsSize = 0;
    for (const QueryRuns::Run& run : runs)
        runsSize += run.extent.size();
    const Extent span{runs.front().extent.begin, runs.back().extent.end};
    if (runs.size() == 1 || span.size() > kMaxSpanGrowth * runsSize + kMaxSpanSlack)
        return readEach(base, runs, buffer);

    // Kept for the next query unless it is large.
    thread_local std::string recentSpan;
    std::string largeSpan;
    std::string& whole = span.size() <= kMaxRecentText ? recentSpan : largeSpan;
    whole.resize(static_cast<std::size_t>(span.size()));
    if (!source_.readInto({base + span.begin, base + span.end}, whole.data()))
        return false;
    appendRuns(whole, span.begin, runs, buffer);
    return true;
}

bool IndexedStore::readEach(std::int64_t base, std::span<const QueryRuns::Run> runs,
                            std::string& buffer) const {
    for (const QueryRuns::Run& run : runs) {
        const std::size_t at = buffer.size();
        buffer.resize(at + static_cast<std::size_t>(run.extent.size()) + 1, '\n');
        if (!source_.readInto({base + run.extent.begin, base + run.extent.end}, &buffer[at]))
            return false;
    }
    return true;
}

void IndexedStore::addQueryMatches(Section section, int query, KeyLines& lines, int rank) const {
    QueryRuns::Run single;
    const auto runs = runsOf(section, query, single);
    const std::string_view text = readRuns(section, query, runs, lines.buffer());
    if (text.empty())
        return;
    const std::int64_t base = sections_[section].extent->begin;
    std::size_t at = 0;
    for (const QueryRuns::Run& run : runs) {
        addMatchLines(text.substr(at, run.extent.size()), base + run.extent.begin, query, lines,
                      rank);
        at += run.extent.size() + 1;
    }
}

std::optional<bool> IndexedStore::anyQuery(QueryKind kind) const {
    for (const auto& record : zv_cdb::kKindRecords) {
        if (record.kind == kind)
            return index_.getIntFromKey(record.key) == 1;
    }
    return std::nullopt;
}

std::string_view IndexedStore::lineInFile(std::int64_t offset, std::string& buffer) const {
    if (offset < 0 || offset >= source_.size())
        return {};
    return source_.readLine(offset, buffer);
}

bool IndexedStore::forEachSectionBlock(Section section,
                                       const std::function<void(std::string_view)>& visit) const {
    const std::optional<Extent>& extent = sections_[section].extent;
    if (!extent)
        return false;
    const bool read = source_.forEachBlock(*extent, [&](std::string_view block, std::int64_t) {
        visit(block);
        return true;
    });
    return read && source_.isUnchanged();
}

void IndexedStore::prefetchQuery(int query) const {
    // Only the runs that a search read from its caches has looked up so far are there to fetch.
    for (std::uint32_t left = sectionsWithSingleRuns_.load(std::memory_order_acquire); left != 0;
         left &= left - 1)
        sections_[static_cast<std::size_t>(std::countr_zero(left))].singleRuns->prefetch(query);
}

std::optional<Extent> IndexedStore::queryMatchesInFile(Section section, int query) const {
    QueryRuns::Run single;
    const auto runs = runsOf(section, query, single);
    if (runs.size() != 1)
        return std::nullopt;
    const std::int64_t base = sections_[section].extent->begin;
    return Extent{base + runs.front().extent.begin, base + runs.front().extent.end};
}

std::string_view IndexedStore::textInFile(Extent extent, std::string& buffer) const {
    if (extent.begin < 0 || extent.end > source_.size())
        return {};
    return source_.read(extent, buffer);
}

} // namespace kestrix_internal
