#pragma once

#include "results/text/format.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// Where the lines of each query stand in a peptides or summary section, relative to the start of
/// its body.
///
/// Writers keep the lines of a query together, which makes one run a query, but nothing depends
/// on that except speed.
class QueryRuns {
public:
    struct Run {
        int query = 0;
        Extent extent;
    };

    /// Takes the lines of the section in order.
    void addLine(std::string_view line, Body body, std::int64_t offset);
    /// The same for a line whose query, by queryOfKey(), the caller has read already.
    void addLine(int query, std::string_view line, std::int64_t offset);
    /// Ends the adding.
    void finish();

    /// Whether every line belongs to a query and the queries ascend, each with a single run.
    bool isGrouped() const { return grouped_; }
    /// The most lines that were added to one run.
    std::size_t longestRun() const { return longestRun_; }

    std::span<const Run> all() const { return runs_; }
    /// In file order.
    std::span<const Run> of(int query) const;

    std::string serialise() const;
    /// Nothing if `bytes` do not describe runs within a body of `bodySize` bytes.
    static std::optional<QueryRuns> deserialise(std::string_view bytes, std::int64_t bodySize);

    /// What one run takes in serialise()'s bytes.
    static constexpr std::size_t kStoredRunSize = 20;
    /// The first run of `bytes`, which must hold at least kStoredRunSize of them.
    static Run storedRunAt(std::string_view bytes);

private:
    std::vector<Run> runs_;
    bool grouped_ = true;
    std::size_t currentRun_ = 0;
    std::size_t longestRun_ = 0;
};

/// Stored runs in which each query has one run at most, in the order of the queries, within a body
/// of less than 4 GiB: what a search read from its caches needs of them. They take 4 bytes a query
/// where each run begins the same few bytes (a line end) after the one before ends, and 8
/// otherwise.
///
/// The stored bytes, as QueryRuns::serialise() makes them, are added piece by piece, and checked
/// as QueryRuns::deserialise() checks them.
class SingleRuns {
public:
    /// For queries from 1 to `numQueries`, in a body of `bodySize` bytes.
    SingleRuns(int numQueries, std::int64_t bodySize);

    /// Takes the next whole runs; false, and no more, if they are not such runs.
    bool add(std::string_view bytes);
    /// Ends the adding. False unless runs were added, and all of them were such runs.
    bool finish();

    /// The run of a query; empty if it has none or is out of range.
    std::span<const QueryRuns::Run> of(int query, QueryRuns::Run& run) const;
    /// Asks the processor to start fetching what of() looks at for a query.
    void prefetch(int query) const;

private:
    static constexpr std::uint32_t kNoRun = UINT32_MAX;

    /// For each query from 1, where its run begins; kNoRun where it has none. Once finished with
    /// `ends_` empty, where the next run begins for a query without one, and last where a run
    /// after the last would begin.
    std::vector<std::uint32_t> begins_;
    /// For each query from 1, where its run ends; empty once finished if `gap_` tells the ends.
    std::vector<std::uint32_t> ends_;
    int numQueries_;
    std::int64_t bodySize_;
    std::int64_t unclaimed_;
    int previousQuery_ = 0;
    std::int64_t previousEnd_ = 0;
    /// What lies between every run and the next, while that is the same for all.
    std::optional<std::int64_t> gap_;
    bool sameGaps_ = true;
    bool sound_;
};

} // namespace kestrix_internal
