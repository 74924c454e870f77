#include "summary/cache/stored_match_facts.hpp"

#include <algorithm>
#include <limits>

namespace kestrix_internal {
namespace {

/// A pass reads every match, a few hundred bytes of a record or a few rows for each, in large
/// runs: about what looking up a match of this share of the queries one at a time costs.
constexpr std::int64_t kQueriesPerLookupOfAPass = 4;
/// Fewer lookups than this are never worth a pass, however small the search.
constexpr std::int64_t kFewestLookupsBeforePass = 1024;
/// Far more than any search has; a match of a higher rank is damage.
constexpr int kMostRanks = 1 << 12;

} // namespace

void StoredMatchFacts::reset() {
    const std::lock_guard hold(lock_);
    ready_ = false;
    failed_ = false;
    lookups_ = 0;
    numRanks_ = 0;
    facts_ = {};
}

bool StoredMatchFacts::readWhenDue(int numQueries, const ReadAll& readAll) {
    const std::int64_t before =
        std::max(kFewestLookupsBeforePass, numQueries / kQueriesPerLookupOfAPass);
    if (failed_.load(std::memory_order_relaxed) ||
        lookups_.fetch_add(1, std::memory_order_relaxed) < before)
        return false;
    const std::lock_guard hold(lock_);
    if (!ready_ && !failed_) {
        std::vector<Read> read;
        if (readAll(read) && store(numQueries, read))
            ready_.store(true, std::memory_order_release);
        else
            failed_ = true;
    }
    return ready_;
}

bool StoredMatchFacts::store(int numQueries, const std::vector<Read>& read) {
    int numRanks = 0;
    for (const Read& match : read) {
        if (match.query < 1 || match.query > numQueries || match.rank < 1 ||
            match.rank > kMostRanks)
            return false;
        numRanks = std::max(numRanks, match.rank);
    }
    if (static_cast<std::uint64_t>(numRanks) * static_cast<std::uint64_t>(std::max(numQueries, 0)) >
        std::numeric_limits<std::uint32_t>::max())
        return false;
    facts_.assign(static_cast<std::size_t>(numRanks) * static_cast<std::size_t>(numQueries),
                  kNoRecord);
    numRanks_ = numRanks;
    for (const auto [query, rank, facts] : read) {
        // Of a match read twice, a lookup finds the first.
        std::uint8_t& kept = facts_[static_cast<std::size_t>(query - 1) * numRanks_ + (rank - 1)];
        if (kept == kNoRecord)
            kept = facts;
    }
    return true;
}

} // namespace kestrix_internal
