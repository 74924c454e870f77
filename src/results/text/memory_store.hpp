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

/// A text results file held in memory, all but its peak lists, which are read when asked for.
///
/// Most lines belong to one query, and a query has few, so they are found by a short search and
/// cost no memory beyond their text. Only the other lines are entered in hash tables.
class MemoryStore final : public PartStore {
public:
    /// Null, with the reason recorded, if the file cannot be read. `owner` receives the progress.
    static std::unique_ptr<MemoryStore> load(const SourceFile& source, const TextFile& owner);

    int numQueries() const override { return numQueries_; }
    bool has(PartId part) const override { return find(part) != nullptr; }
    std::string_view value(PartId part, std::string_view key, std::string& buffer) const override;
    std::string_view body(PartId part, std::string& buffer) const override;
    std::string_view lineAt(PartId part, std::int64_t position, std::string& buffer) const override;
    void addLines(PartId part, bool withPeaks, KeyLines& lines) const override;
    void addQueryMatches(Section section, int query, KeyLines& lines) const override;

    /// A debugging aid: writes what is held, with the peak lists put back, to "check.txt", which
    /// must then equal the results file, and prints its size.
    void debugCheckReadFileOK() const;

private:
    class Loader;

    struct Part {
        Extent extent; ///< In `text_`.
        /// Where in `text_` the peak list of a query was cut out, and where it is in the file.
        std::int64_t peaksAt = -1;
        Extent peaksInFile;
    };

    struct SectionPart {
        std::optional<Part> part;
        KeyTable keys;
        QueryRuns runs;
    };

    explicit MemoryStore(const SourceFile& source) : source_(source) {}

    const Part* find(PartId part) const;
    KeyLine findLine(PartId id, const Part& part, std::string_view key) const;
    /// The value of a line of `part`, fetched from the file if it is the peak list.
    std::string_view wholeValue(const Part& part, KeyLine line, std::string& buffer) const;

    const SourceFile& source_;
    std::unique_ptr<char[]> memory_;
    std::string_view text_;
    std::array<SectionPart, TextFile::SEC_NUMSECTIONS> sections_;
    std::vector<Part> queries_;
    /// For the rare query with too many lines to search.
    std::unordered_map<int, KeyTable> queryKeys_;
    int numQueries_ = 0;
};

} // namespace kestrix_internal
