#pragma once

#include "results/text/key_table.hpp"
#include "results/text/part_store.hpp"
#include "results/text/query_runs.hpp"
#include "results/text/source_file.hpp"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kestrix_internal {

/// A text results file mapped into memory, read-only. Views point into the mapping, except those
/// of textInFile() once the pages it would map exceed the budget: those are read into the
/// caller's buffer.
///
/// Most lines belong to one query, and a query has few, so they are found by a short search and
/// cost no memory. Only the other lines are entered in hash tables, which hold positions only.
/// The file is read once, in blocks, to find its parts; the mapping is touched only to build
/// those tables, and then as values are asked for. Its pages are released as `SourceFile` says.
class MemoryStore final : public PartStore {
public:
    /// Maps `source`. Null, with the reason recorded, if the file cannot be read. `owner` receives
    /// the progress.
    static std::unique_ptr<MemoryStore> load(SourceFile& source, const TextFile& owner);

    int numQueries() const override { return numQueries_; }
    bool has(PartId part) const override { return find(part) != nullptr; }
    std::string_view value(PartId part, std::string_view key, std::string& buffer) const override;
    std::string_view body(PartId part, std::string& buffer) const override;
    std::string_view lineAt(PartId part, std::int64_t position, std::string& buffer) const override;
    void addLines(PartId part, bool withPeaks, KeyLines& lines) const override;
    void addQueryMatches(Section section, int query, KeyLines& lines,
                         int rank = kAllRanks) const override;
    std::string_view lineInFile(std::int64_t offset, std::string& buffer) const override;
    std::string_view textInFile(Extent extent, std::string& buffer) const override;
    std::optional<Extent> queryMatchesInFile(Section section, int query) const override;
    void lookAtFileNow() const override { source_.isUnchanged(/*now=*/true); }
    bool isUnchanged() const override { return source_.isUnchanged(); }
    void releasePages() const override { source_.releasePages(); }

    /// A debugging aid: writes what is held to "check.txt", which must then equal the results
    /// file, and prints its size.
    void debugCheckReadFileOK() const;

private:
    class Loader;

    /// In the file, and so in `text_`.
    using Part = Extent;

    struct SectionPart {
        std::optional<Part> part;
        KeyTable keys;
        QueryRuns runs;
    };

    explicit MemoryStore(const SourceFile& source) : source_(source) {}

    const Part* find(PartId part) const;
    KeyLine findLine(PartId id, const Part& part, std::string_view key) const;
    /// Whether `extent` of the mapping may be read now; counts it as read.
    bool mayRead(Extent extent) const;

    const SourceFile& source_;
    /// The whole file.
    std::string_view text_;
    std::array<SectionPart, TextFile::SEC_NUMSECTIONS> sections_;
    std::vector<Part> queries_;
    /// For the rare query with too many lines to search.
    std::unordered_map<int, KeyTable> queryKeys_;
    int numQueries_ = 0;
};

} // namespace kestrix_internal
