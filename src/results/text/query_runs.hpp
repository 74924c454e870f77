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

} // namespace kestrix_internal
