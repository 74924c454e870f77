#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrix_internal {

class CdbReader;

/// Whether a match record ("1 2 1 2 5 7 ;3 2 1") says that its match is unique, as
/// zv_peptidesumcdb::getQPinfo() reads it.
bool isUniqueInRecord(std::string_view record);

/// The uniqueness flags of all match records of a summary cache, read in one pass over the file.
///
/// The records lie in the order of the hits, so that a caller who asks query after query would
/// look up each one in another part of the file. Once so many have been looked up one at a time
/// that one pass over all the records costs less than looking up a share of the rest, they are all
/// read at once. Any thread may ask.
class StoredUniqueness {
public:
    /// Forgets what was read, for a cache opened anew.
    void reset();

    /// The flag of the match, once all flags have been read: false where it has no record.
    /// Nothing while they are still to be looked up one at a time.
    std::optional<bool> find(const CdbReader& reader, int numQueries, int query, int rank);

private:
    /// Reads every flag; false where the records cannot all be read, and nothing is then kept.
    bool readAll(const CdbReader& reader, int numQueries);

    std::mutex lock_;
    std::atomic<bool> ready_ = false;
    /// Set when reading them all has failed: they are then looked up one at a time for good.
    std::atomic<bool> failed_ = false;
    std::atomic<std::int64_t> lookups_ = 0;
    int numRanks_ = 0;
    /// By (query - 1) * numRanks_ + rank - 1: kNoRecord, or whether the record says unique.
    std::vector<std::uint8_t> flags_;
};

} // namespace kestrix_internal
