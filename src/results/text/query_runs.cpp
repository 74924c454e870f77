/*
 * Records where the lines of each query stand in a section and finds them again by query.
 * QueryRuns collects runs line by line, has finish() sort them if needed, and turns them into
 * bytes and back. SingleRuns reads those same bytes into compact 32-bit arrays, for sections with
 * at most one run a query. Both check stored runs against the size of the body before they accept
 * them, and in both finish() must come between adding and looking up.
 */
#include "results/text/query_runs.hpp"

#include "platform/little_endian.hpp"
#include "platform/prefetch.hpp"

#include <algorithm>

namespace kestrix_internal {
namespace {

/// A stored run is its query (32 bits), then its beginning and its end (64 bits each).
constexpr std::size_t kBeginAt = sizeof(std::int32_t);
constexpr std::size_t kEndAt = kBeginAt + sizeof(std::int64_t);
// 4 + 8 + 8 = 20 bytes.
static_assert(QueryRuns::kStoredRunSize == kEndAt + sizeof(std::int64_t));

bool byQuery(const QueryRuns::Run& a, const QueryRuns::Run& b) {
    return a.query < b.query;
}

} // namespace

void QueryRuns::addLine(std::string_view line, Body body, std::int64_t offset) {
    addLine(queryOfKey(line, body), line, offset);
}

void QueryRuns::addLine(int query, std::string_view line, std::int64_t offset) {
    // Does not end the current run: if the same query goes on afterwards, its run also spans this
    // line.
    if (query == 0) {
        grouped_ = false;
        return;
    }
    if (runs_.empty() || runs_.back().query != query) {
        // Must be strictly ascending: queries 1, 2, 1 give three runs and are not grouped.
        grouped_ = grouped_ && (runs_.empty() || runs_.back().query < query);
        runs_.push_back({query, {offset, offset}});
        currentRun_ = 0;
    }
    runs_.back().extent.end = offset + std::ssize(line);
    longestRun_ = std::max(longestRun_, ++currentRun_);
}

void QueryRuns::finish() {
    // A section with lines of no query, as a summary has, is not grouped, but its runs are most
    // often in order already; sorting them would take a buffer and a merge all the same.
    if (!grouped_ && !std::is_sorted(runs_.begin(), runs_.end(), byQuery))
        std::stable_sort(runs_.begin(), runs_.end(), byQuery);
}

std::span<const QueryRuns::Run> QueryRuns::of(int query) const {
    // If the queries are 1, 2, 3 and so on, query n is at index n - 1. A gap in the numbers, or
    // several runs for a query, calls for the binary search, which needs the order that finish()
    // establishes.
    if (grouped_ && query >= 1 && query <= std::ssize(runs_) && runs_[query - 1].query == query)
        return all().subspan(query - 1, 1);
    const auto [first, last] =
        std::equal_range(runs_.begin(), runs_.end(), Run{query, {}}, byQuery);
    return {first, last};
}

std::string QueryRuns::serialise() const {
    std::string bytes;
    bytes.reserve(runs_.size() * QueryRuns::kStoredRunSize);
    for (const Run& run : runs_) {
        appendLittleEndian<std::int32_t>(bytes, run.query);
        appendLittleEndian(bytes, run.extent.begin);
        appendLittleEndian(bytes, run.extent.end);
    }
    return bytes;
}

QueryRuns::Run QueryRuns::storedRunAt(std::string_view bytes) {
    return {loadLittleEndian<std::int32_t>(bytes.data()),
            {loadLittleEndian<std::int64_t>(bytes.data() + kBeginAt),
             loadLittleEndian<std::int64_t>(bytes.data() + kEndAt)}};
}

std::optional<QueryRuns> QueryRuns::deserialise(std::string_view bytes, std::int64_t bodySize) {
    if (bytes.empty() || bytes.size() % kStoredRunSize != 0)
        return std::nullopt;
    QueryRuns result;
    result.runs_.reserve(bytes.size() / kStoredRunSize);
    // The bytes of the body that no run has taken yet. Runs of 60 and 50 bytes in a body of 100
    // are refused, even if each lies within it.
    std::int64_t unclaimed = bodySize;
    int previousQuery = 0;
    std::int64_t previousEnd = 0;
    for (; !bytes.empty(); bytes.remove_prefix(kStoredRunSize)) {
        const Run run = storedRunAt(bytes);
        // A query's runs are read as one stretch of the file, from its first to its last.
        const bool inFileOrder = run.query != previousQuery || run.extent.begin >= previousEnd;
        if (run.query < previousQuery || !inFileOrder || run.extent.begin < 0 ||
            run.extent.end > bodySize || run.extent.end < run.extent.begin ||
            run.extent.size() > unclaimed)
            return std::nullopt;
        result.grouped_ = result.grouped_ && run.query > previousQuery;
        result.runs_.push_back(run);
        unclaimed -= run.extent.size();
        previousQuery = run.query;
        previousEnd = run.extent.end;
    }
    return result;
}

// The extra entry at the end of `begins_` gives the last query a successor too. A body must be
// smaller than kNoRun, so that each offset fits 32 bits and none is mistaken for the mark.
SingleRuns::SingleRuns(int numQueries, std::int64_t bodySize)
    : begins_(static_cast<std::size_t>(std::max(numQueries, 0)) + 1, kNoRun),
      ends_(begins_.size() - 1, kNoRun), numQueries_(std::max(numQueries, 0)), bodySize_(bodySize),
      unclaimed_(bodySize), sound_(bodySize >= 0 && bodySize < kNoRun) {}

// A failure is final: later calls, and finish(), return false as well. The state carries over, so
// order and gaps are also checked between pieces.
bool SingleRuns::add(std::string_view bytes) {
    sound_ = sound_ && bytes.size() % QueryRuns::kStoredRunSize == 0;
    for (; sound_ && !bytes.empty(); bytes.remove_prefix(QueryRuns::kStoredRunSize)) {
        const QueryRuns::Run run = QueryRuns::storedRunAt(bytes);
        if (run.query <= previousQuery_ || run.query > numQueries_ || run.extent.begin < 0 ||
            run.extent.end > bodySize_ || run.extent.end < run.extent.begin ||
            run.extent.size() > unclaimed_) {
            sound_ = false;
            break;
        }
        if (previousQuery_ > 0) {
            const std::int64_t gap = run.extent.begin - previousEnd_;
            // The gap must be positive, so that even an empty run begins before the next one and
            // differs from a missing query.
            sameGaps_ = sameGaps_ && gap > 0 && gap_.value_or(gap) == gap;
            gap_ = gap;
        }
        const auto at = static_cast<std::size_t>(run.query - 1);
        begins_[at] = static_cast<std::uint32_t>(run.extent.begin);
        ends_[at] = static_cast<std::uint32_t>(run.extent.end);
        unclaimed_ -= run.extent.size();
        previousQuery_ = run.query;
        previousEnd_ = run.extent.end;
    }
    return sound_;
}

bool SingleRuns::finish() {
    if (!sound_ || previousQuery_ == 0)
        return false;
    // A single run has no gap to measure, so 1 is assumed; of() subtracts the same value again.
    const std::int64_t gap = gap_.value_or(1);
    if (!sameGaps_ || previousEnd_ + gap >= kNoRun)
        return true;
    // A run ends a gap before the next begins, and a query without one begins where the next run
    // does, so that it ends where it begins.
    begins_.back() = static_cast<std::uint32_t>(previousEnd_ + gap);
    // Goes backwards, so that several missing queries in a row all take the beginning of the next
    // run. With runs 0 to 10 for query 1 and 11 to 20 for query 3, the gap is 1 and the entries
    // become 0, 11, 11, 21.
    for (std::size_t at = begins_.size() - 1; at-- > 0;) {
        if (begins_[at] == kNoRun)
            begins_[at] = begins_[at + 1];
    }
    // A new vector rather than clear(), which would keep the memory. That it is empty also tells
    // of() which form is in use.
    ends_ = std::vector<std::uint32_t>();
    gap_ = gap;
    return true;
}

// The result points to the caller's `run` and lasts no longer than that. In the example of
// finish(), query 1 ends at 11 - 1 = 10, and query 2 is empty because its entry equals the next.
std::span<const QueryRuns::Run> SingleRuns::of(int query, QueryRuns::Run& run) const {
    if (query < 1 || query > numQueries_)
        return {};
    const auto at = static_cast<std::size_t>(query - 1);
    const std::uint32_t begin = begins_[at];
    if (ends_.empty()) {
        const std::uint32_t next = begins_[at + 1];
        if (next == begin)
            return {};
        run = {query, {begin, next - *gap_}};
    } else {
        if (begin == kNoRun)
            return {};
        run = {query, {begin, ends_[at]}};
    }
    return {&run, 1};
}

void SingleRuns::prefetch(int query) const {
    if (query < 1 || query > numQueries_)
        return;
    const auto at = static_cast<std::size_t>(query - 1);
    // Two entries, as of() may also need the beginning of the next run; the extra last entry makes
    // this valid for the last query.
    prefetchMemory(&begins_[at], 2 * sizeof(std::uint32_t));
    if (!ends_.empty())
        prefetchMemory(&ends_[at], sizeof(std::uint32_t));
}

} // namespace kestrix_internal
