#pragma once

#include "results/text/offset_index.hpp"
#include "results/text/part_store.hpp"
#include "results/text/query_runs.hpp"
#include "results/text/source_file.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace kestrix_internal {

/// A text results file that stays on disk: each value is read at the offset its index gives.
///
/// The lines of a query (its part, or its lines in one section) are read in one piece, and each
/// thread keeps the few that it read last, since values of one query tend to be asked together.
/// The short lines of each query in a summary section, which a summary asks for pass after pass in
/// the order of the queries, are read ahead in large blocks once a thread asks for them in that
/// order, so that a pass reads the section in a few reads and nothing of it need be kept.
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
    void addQueryMatches(Section section, int query, KeyLines& lines,
                         int rank = kAllRanks) const override;
    std::optional<bool> anyQuery(QueryKind kind) const override;
    std::string_view lineInFile(std::int64_t offset, std::string& buffer) const override;
    std::string_view textInFile(Extent extent, std::string& buffer) const override;
    std::optional<Extent> queryMatchesInFile(Section section, int query) const override;
    bool forEachSectionBlock(Section section,
                             const std::function<void(std::string_view)>& visit) const override;
    void prefetchQuery(int query) const override;
    void lookAtFileNow() const override { source_.isUnchanged(/*now=*/true); }
    bool isUnchanged() const override { return source_.isUnchanged(); }

private:
    struct SectionPart {
        std::optional<Extent> extent;
        mutable std::once_flag storedRunsFound;
        /// The index's record of the section's runs where it gives each query one at most.
        mutable std::optional<SingleRuns> singleRuns;
        /// Otherwise where that record lies in the index's mapping, which is never read: its bytes
        /// are read from the file. Empty if it has none.
        mutable std::string_view storedRuns;
        mutable std::once_flag runsLoaded;
        /// Set once `runs` holds all of the section's runs.
        mutable std::atomic<bool> runsHeld = false;
        mutable QueryRuns runs;
        mutable std::once_flag bodyRead;
        /// The whole body of a short section of keys, once read; empty if it could not be.
        mutable std::optional<std::string> body;
    };

    std::optional<Extent> lookUpExtent(PartId part) const;
    std::optional<Extent> extentOf(PartId part) const;
    QueryRuns loadRuns(Section section) const;
    /// The runs of a query in a section; `single` holds one that was read for the query alone.
    std::span<const QueryRuns::Run> runsOf(Section section, int query,
                                           QueryRuns::Run& single) const;
    /// The run of a query, read alone from the section's stored runs where they give it one at
    /// most in the order of the queries, in `single`; nothing where that cannot be told.
    std::optional<std::span<const QueryRuns::Run>> storedRunOf(Section section, int query,
                                                               QueryRuns::Run& single) const;
    /// The runs that the index stores for a section, as `SingleRuns` if they are such runs.
    std::optional<SingleRuns> readSingleRuns(std::string_view stored, std::int64_t bodySize) const;
    /// Reports the index as damaged if a read of it has come up short, as where it has been cut
    /// short under its reader. The section's runs are then found again from the results file.
    void noteIfIndexCutShort(Section section) const;
    /// The text of a query's runs in a section, each followed by a line feed, in `buffer`.
    std::string_view readRuns(Section section, int query, std::span<const QueryRuns::Run> runs,
                              std::string& buffer) const;
    /// The runs of a section whose body starts at `base`, in one read from the first to the last
    /// where they lie close together; each followed by a line feed.
    bool readThrough(std::int64_t base, std::span<const QueryRuns::Run> runs,
                     std::string& buffer) const;
    bool readEach(std::int64_t base, std::span<const QueryRuns::Run> runs,
                  std::string& buffer) const;
    /// The body of a short section of keys, read whole the first time; nothing for another part.
    std::optional<std::string_view> shortBody(PartId part) const;
    /// The body of a query part, or nothing if it is too long to keep.
    std::optional<std::string_view> recentQuery(int query, std::string& buffer) const;
    /// The lines among which a key such as "qmass12" must be, unless they are too many to search.
    std::optional<std::string_view> linesAround(Section section, std::string_view key,
                                                std::string& buffer) const;
    /// The text of a query's runs in a summary section, as readRuns() gives it, from what this
    /// thread has read ahead of the section, or after reading ahead where the thread asks for the
    /// queries in order; nothing where it does not.
    std::optional<std::string_view> readAhead(Section section, std::span<const QueryRuns::Run> runs,
                                              std::string& buffer) const;
    int countQueries() const;

    const SourceFile& source_;
    const zv_cdb& index_;
    std::array<SectionPart, TextFile::SEC_NUMSECTIONS> sections_;
    /// A bit for each section whose `singleRuns` is set, for whoever reads them without the flag
    /// that sets them: prefetchQuery() is called for every match that a summary read from its
    /// caches is about to load, and goes straight to the few sections that have them.
    static_assert(TextFile::SEC_NUMSECTIONS <= 32);
    mutable std::atomic<std::uint32_t> sectionsWithSingleRuns_ = 0;
    int numQueries_ = 0;
    /// Tells this store's texts from those of others in the threads' recent texts.
    std::uint64_t id_;
};

} // namespace kestrix_internal
