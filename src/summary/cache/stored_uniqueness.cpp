#include "summary/cache/stored_uniqueness.hpp"

#include "platform/text.hpp"
#include "storage/cdb_reader.hpp"
#include "summary/cache/cache_text.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace kestrix_internal {
namespace {

constexpr std::uint8_t kNoRecord = 0;
constexpr std::uint8_t kNotUnique = 1;
constexpr std::uint8_t kUnique = 2;

/// A pass reads every record, a few hundred bytes for each match and so a few thousand for each
/// query, in large blocks: about what looking up a match of this share of the queries one at a
/// time costs.
constexpr std::int64_t kQueriesPerLookupOfAPass = 4;
/// Fewer lookups than this are never worth a pass, however small the search.
constexpr std::int64_t kFewestLookupsBeforePass = 1024;
constexpr std::size_t kPassBlock = std::size_t{4} << 20;
/// Far more than any search has; a record of a higher rank is damage.
constexpr int kMostRanks = 1 << 12;

/// The query and rank of a match record's key, "q12_p3"; nothing for any other key.
std::optional<std::pair<int, int>> placeOfKey(std::string_view key) {
    const auto number = [&key](std::string_view prefix) -> std::optional<int> {
        if (!consumePrefix(key, prefix))
            return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
        if (error != std::errc() || end == key.data() || value < 1)
            return std::nullopt;
        key.remove_prefix(static_cast<std::size_t>(end - key.data()));
        return value;
    };
    const std::optional<int> query = number("q");
    const std::optional<int> rank = query ? number("_p") : std::nullopt;
    if (!rank || !key.empty())
        return std::nullopt;
    return std::pair{*query, *rank};
}

} // namespace

bool isUniqueInRecord(std::string_view record) {
    TokenReader facts(takeField(record, ';'));
    int prettyRank = 0;
    int firstHit = 0;
    int unique = 0;
    int numHits = 0;
    facts.read(prettyRank, firstHit, unique, numHits);
    return unique == 1;
}

void StoredUniqueness::reset() {
    const std::lock_guard hold(lock_);
    ready_ = false;
    failed_ = false;
    lookups_ = 0;
    numRanks_ = 0;
    flags_ = {};
}

std::optional<bool> StoredUniqueness::find(const CdbReader& reader, int numQueries, int query,
                                           int rank) {
    if (!ready_.load(std::memory_order_acquire)) {
        const std::int64_t before =
            std::max(kFewestLookupsBeforePass, numQueries / kQueriesPerLookupOfAPass);
        if (failed_.load(std::memory_order_relaxed) ||
            lookups_.fetch_add(1, std::memory_order_relaxed) < before)
            return std::nullopt;
        const std::lock_guard hold(lock_);
        if (!ready_ && !failed_) {
            if (readAll(reader, numQueries))
                ready_.store(true, std::memory_order_release);
            else
                failed_ = true;
        }
        if (!ready_)
            return std::nullopt;
    }
    if (query < 1 || query > numQueries || rank < 1 || rank > numRanks_)
        return false;
    const std::size_t slot = static_cast<std::size_t>(query - 1) * numRanks_ + (rank - 1);
    return flags_[slot] == kUnique;
}

bool StoredUniqueness::readAll(const CdbReader& reader, int numQueries) {
    // The records that say unique and those that do not, as (query, rank, flag), until the
    // number of ranks is known.
    struct Flag {
        int query;
        int rank;
        bool unique;
    };
    std::vector<Flag> read;
    int numRanks = 0;
    bool damaged = false;
    std::string block;
    for (std::uint64_t position = reader.firstRecord(); position < reader.endOfRecords();) {
        std::uint64_t consumed = 0;
        const bool readBlock = reader.readRecords(
            position, kPassBlock, block, [&](std::string_view key, std::string_view value) {
                consumed = static_cast<std::uint64_t>(value.data() + value.size() - block.data());
                const auto place = placeOfKey(key);
                if (!place)
                    return;
                const auto [query, rank] = *place;
                if (query > numQueries || rank > kMostRanks) {
                    damaged = true;
                    return;
                }
                numRanks = std::max(numRanks, rank);
                read.push_back({query, rank, isUniqueInRecord(value)});
            });
        // A record larger than a block is no match record, but it cannot be passed over here.
        if (!readBlock || consumed == 0 || damaged)
            return false;
        position += consumed;
    }
    if (static_cast<std::uint64_t>(numRanks) * static_cast<std::uint64_t>(numQueries) >
        std::numeric_limits<std::uint32_t>::max())
        return false;
    flags_.assign(static_cast<std::size_t>(numRanks) * static_cast<std::size_t>(numQueries),
                  kNoRecord);
    numRanks_ = numRanks;
    for (const auto [query, rank, unique] : read) {
        // Of a key that occurs twice, a lookup finds the first.
        std::uint8_t& flag = flags_[static_cast<std::size_t>(query - 1) * numRanks_ + (rank - 1)];
        if (flag == kNoRecord)
            flag = unique ? kUnique : kNotUnique;
    }
    return true;
}

} // namespace kestrix_internal
