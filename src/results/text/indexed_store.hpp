#pragma once

#include "results/text/offset_index.hpp"
#include "results/text/part_store.hpp"
#include "results/text/query_runs.hpp"
#include "results/text/source_file.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace kestrix_internal {

/// The lines of each query in one section, each read once by whichever thread asks first.
class QueryTexts {
public:
    explicit QueryTexts(int numQueries) : texts_(std::max(numQueries, 0) + 1) {}
    ~QueryTexts();
    QueryTexts(const QueryTexts&) = delete;
    QueryTexts& operator=(const QueryTexts&) = delete;

    /// The text, filled by `read(std::string&)` (false if it failed) the first time; nothing for
    /// a query out of range.
    template <typename Read>
    std::optional<std::string_view> get(int query, Read read);

private:
    std::vector<std::atomic<const std::string*>> texts_;
};

/// A text results file that stays on disk: each value is read at the offset its index gives.
///
/// The lines of a query (its part, or its lines in one section) are read in one piece, and each
/// thread keeps the few that it read last, since values of one query tend to be asked together.
/// The short lines of each query in a summary section, which a summary asks for pass after pass,
/// are kept once read: at most the size of those sections, a few per cent of the file.
class IndexedStore final : public PartStore {
public:
    /// `index` must be open for reading. Records the repeated accessions that it lists.
    IndexedStore(const SourceFile& source, const zv_cdb& index);

    int numQueries() const override { return numQueries_; }
    bool has(PartId part) const override { return extentOf(part).has_value(); }
    std::string_view value(PartId part, std::string_view key, std::string& buffer) const override;
    std::string_view body(PartId part, std::string& buffer) const override;
    std::string_view lineAt(PartId part, std::int64_t position, std::string& buffer) const override;
    void addLines(PartId part, bool withPeaks, KeyLines& lines) const override;
    void addQueryMatches(Section section, int query, KeyLines& lines) const override;
    std::optional<bool> anyQuery(QueryKind kind) const override;
    std::string_view lineInFile(std::int64_t offset, std::string& buffer) const override;
    std::string_view textInFile(Extent extent, std::string& buffer) const override;

private:
    struct SectionPart {
        std::optional<Extent> extent;
        mutable std::once_flag runsLoaded;
        mutable QueryRuns runs;
        mutable std::once_flag textsMade;
        mutable std::unique_ptr<QueryTexts> texts;
    };

    std::optional<Extent> lookUpExtent(PartId part) const;
    std::optional<Extent> extentOf(PartId part) const;
    QueryRuns loadRuns(Section section) const;
    std::span<const QueryRuns::Run> runsOf(Section section, int query) const;
    /// The text of a query's runs in a section, each followed by a line feed, in `buffer`.
    std::string_view readRuns(Section section, int query, std::span<const QueryRuns::Run> runs,
                              std::string& buffer) const;
    /// The body of a query part, or nothing if it is too long to keep.
    std::optional<std::string_view> recentQuery(int query, std::string& buffer) const;
    /// The lines among which a key such as "qmass12" must be, unless they are too many to search.
    std::optional<std::string_view> linesAround(Section section, std::string_view key,
                                                std::string& buffer) const;
    int countQueries() const;

    const SourceFile& source_;
    const zv_cdb& index_;
    std::array<SectionPart, TextFile::SEC_NUMSECTIONS> sections_;
    int numQueries_ = 0;
    /// Tells this store's texts from those of others in the threads' recent texts.
    std::uint64_t id_;
};

} // namespace kestrix_internal
