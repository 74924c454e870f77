#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrix_internal {

/// A few facts that a summary cache stores of each match, such as whether it is unique, read in
/// one pass over the cache.
///
/// A caller who asks of every match would otherwise look up each one alone. Once so many have
/// been looked up one at a time that one pass over all of them costs less than looking up a share
/// of the rest, they are all read at once. Any thread may ask.
class StoredMatchFacts {
public:
    /// The facts of one match, a byte of bits of the cache's own choosing; never kNoRecord.
    struct Read {
        int query;
        int rank;
        std::uint8_t facts;
    };
    /// The facts of a match that the cache holds nothing of.
    static constexpr std::uint8_t kNoRecord = 0;
    /// Appends the facts of every match to its argument; false where they cannot all be read.
    using ReadAll = std::function<bool(std::vector<Read>&)>;

    /// Forgets what was read, for a cache opened anew.
    void reset();

    /// The facts of the match once all have been read: kNoRecord where it has none. Nothing while
    /// they are still to be looked up one at a time, and for good once reading them all failed.
    std::optional<std::uint8_t> find(int numQueries, int query, int rank, const ReadAll& readAll) {
        if (!ready_.load(std::memory_order_acquire) && !readWhenDue(numQueries, readAll))
            return std::nullopt;
        if (query < 1 || query > numQueries || rank < 1 || rank > numRanks_)
            return kNoRecord;
        return facts_[static_cast<std::size_t>(query - 1) * numRanks_ + (rank - 1)];
    }

private:
    /// Counts a lookup, and reads every match's facts once enough have been looked up. Whether
    /// they are read.
    bool readWhenDue(int numQueries, const ReadAll& readAll);
    bool store(int numQueries, const std::vector<Read>& read);

    std::mutex lock_;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> failed_ = false;
    std::atomic<std::int64_t> lookups_ = 0;
    int numRanks_ = 0;
    /// By (query - 1) * numRanks_ + rank - 1.
    std::vector<std::uint8_t> facts_;
};

} // namespace kestrix_internal
