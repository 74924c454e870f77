#pragma once

#include "results/text/format.hpp"
#include "results/text/key_lines.hpp"
#include "results/text/query_kind.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// The parts of one text results file, whether held in memory or read through the index.
///
/// A returned view points into the store or into the `buffer` given. Whatever is missing is empty.
/// Several threads may read at once.
class PartStore {
public:
    virtual ~PartStore() = default;

    /// The number of queries that the header states, unless the file belies it; -1 if none.
    virtual int numQueries() const = 0;
    virtual bool has(PartId part) const = 0;

    /// The value of the first line with that key. Embedded files have no keys.
    virtual std::string_view value(PartId part, std::string_view key,
                                   std::string& buffer) const = 0;
    /// The text of a part. That of a query may lack the value of "Ions1".
    virtual std::string_view body(PartId part, std::string& buffer) const = 0;
    /// The line at `position` in the body, with its line end.
    virtual std::string_view lineAt(PartId part, std::int64_t position,
                                    std::string& buffer) const = 0;

    /// Adds all lines of a part; without `withPeaks` the value of "Ions1" may be left out.
    virtual void addLines(PartId part, bool withPeaks, KeyLines& lines) const = 0;
    /// Adds the lines of one query in a peptides section, without the prefix of their keys; with
    /// a `rank`, leaves out those whose keys name another, as addMatchLines() does.
    virtual void addQueryMatches(Section section, int query, KeyLines& lines,
                                 int rank = kAllRanks) const = 0;

    /// Whether some query is of that kind, if that is known without reading them.
    virtual std::optional<bool> anyQuery(QueryKind) const { return std::nullopt; }

    /// The line that begins at `offset` of the file, with its line end.
    virtual std::string_view lineInFile(std::int64_t offset, std::string& buffer) const = 0;
    /// Those bytes of the file.
    virtual std::string_view textInFile(Extent extent, std::string& buffer) const = 0;
    /// Where the lines of one query in a peptides section stand in the file, where they stand
    /// together and the store knows it without reading them; nothing otherwise.
    virtual std::optional<Extent> queryMatchesInFile(Section /*section*/, int /*query*/) const {
        return std::nullopt;
    }

    /// Looks at once whether the file has changed, for a store that would otherwise look only
    /// now and then, and reads nothing more if it has.
    virtual void lookAtFileNow() const {}
    /// Whether the file still is as it was opened, looked at as a read of it would; a store that
    /// reads nothing from the file is never changed.
    virtual bool isUnchanged() const { return true; }
    /// Gives back the memory of the pages that have been read, if they are mapped.
    virtual void releasePages() const {}
    /// Asks the processor to start fetching what reading a query's matches looks up first, for a
    /// store that looks it up in tables, so that a caller who knows which queries come next need
    /// not wait for it. Reads nothing from the file.
    virtual void prefetchQuery(int /*query*/) const {}
    /// Calls `visit(lines)` for each block of whole lines of a section in the order of the file,
    /// for a store that would otherwise read the file for each value. False if the store holds
    /// the file in memory, where values are found without reading, or if reading failed.
    virtual bool forEachSectionBlock(Section,
                                     const std::function<void(std::string_view)>& /*visit*/) const {
        return false;
    }
};

/// Passes the progress of a pass over a file to its keep-alive output whenever it changes.
class PercentReporter {
public:
    PercentReporter(const TextFile& file, TextFile::KA_TASK task) : file_(file), task_(task) {}

    void report(std::int64_t percent) {
        if (percent != last_)
            file_.outputKeepAlive(task_, static_cast<int>(percent), "", 0, 0);
        last_ = percent;
    }

private:
    const TextFile& file_;
    TextFile::KA_TASK task_;
    std::int64_t last_ = -1;
};

} // namespace kestrix_internal
