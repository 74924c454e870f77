#include "summary/cache/first_hit_order.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrix_internal {

namespace {

/// The runs that the order is given in, unless they would be smaller than the smallest.
constexpr std::uint32_t kRuns = 8;

} // namespace

FirstHitOrder::FirstHitOrder(std::size_t numSlots, std::uint32_t smallestRun)
    : codes_(numSlots), smallestRun_(std::max<std::uint32_t>(smallestRun, 1)) {}

void FirstHitOrder::visitRuns(const std::function<void(std::span<const std::uint32_t>)>& visit) {
    numberBuckets();
    std::vector<std::uint32_t> starts = startsOfBuckets();
    const std::uint32_t numNoted = starts.back();
    const std::uint32_t runSize = std::max(smallestRun_, numNoted / kRuns + 1);
    std::vector<std::uint32_t> run;
    for (std::size_t bucket = 0; bucket + 1 < starts.size();) {
        const std::uint32_t runStart = starts[bucket];
        std::size_t end = bucket + 1;
        while (end + 1 < starts.size() && starts[end + 1] - runStart <= runSize)
            ++end;
        run.resize(starts[end] - runStart);
        placeRun(bucket, end, runStart, starts, run);
        if (!run.empty())
            visit(run);
        bucket = end;
    }
    codes_ = NarrowNumbers();
    lowestHit_ = std::numeric_limits<int>::max();
    highestHit_ = std::numeric_limits<int>::min();
}

// The buckets are the first hits, from the lowest, and last the matches in no hit. The passes
// over the slots then take each bucket as it stands.
void FirstHitOrder::numberBuckets() {
    for (std::size_t slot = 0; slot < codes_.size(); ++slot) {
        if (const std::uint64_t code = codes_[slot]; code != kNotNoted)
            codes_.set(slot, bucketOf(code) + 1);
    }
}

/// Where each bucket starts in the order, and after the last the number of slots noted.
std::vector<std::uint32_t> FirstHitOrder::startsOfBuckets() const {
    std::vector<std::uint32_t> starts(numBuckets() + 1);
    codes_.forEach([&](std::size_t, std::uint64_t bucket) {
        if (bucket != kNotNoted)
            ++starts[bucket - 1];
    });
    std::uint32_t start = 0;
    for (std::uint32_t& bucket : starts)
        start += std::exchange(bucket, start);
    return starts;
}

/// Puts into `run` the slots of buckets `first` to `end` (not included), which start at
/// `runStart` in the whole order. A counting sort: moves the starts of those buckets on.
void FirstHitOrder::placeRun(std::size_t first, std::size_t end, std::uint32_t runStart,
                             std::vector<std::uint32_t>& starts,
                             std::vector<std::uint32_t>& run) const {
    // A slot that is not noted comes round to the largest number, outside every run.
    codes_.forEach([&](std::size_t slot, std::uint64_t bucket) {
        if (bucket - 1 - first < end - first)
            run[starts[bucket - 1]++ - runStart] = static_cast<std::uint32_t>(slot);
    });
}

std::size_t FirstHitOrder::numBuckets() const {
    const bool anyInHit = lowestHit_ <= highestHit_;
    return anyInHit ? static_cast<std::size_t>(std::int64_t{highestHit_} - lowestHit_ + 2) : 1;
}

std::size_t FirstHitOrder::bucketOf(std::uint64_t code) const {
    const int firstHit = firstHitOf(code);
    return firstHit == kNoHit ? numBuckets() - 1
                              : static_cast<std::size_t>(std::int64_t{firstHit} - lowestHit_);
}

} // namespace kestrix_internal
