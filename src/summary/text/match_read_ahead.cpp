#include "summary/text/match_read_ahead.hpp"

#include "platform/prefetch.hpp"
#include "results/text/text_results_access.hpp"

#include <algorithm>
#include <functional>

namespace kestrix_internal {
namespace {

/// The most that one read spans, so that the buffer stays small beside what it serves.
constexpr std::int64_t kBlockBytes = std::int64_t{1} << 20;
/// How full the slots may be: a lookup that finds its lines probes about two of them.
constexpr double kFullest = 0.75;
/// The most room made for the text of a read, as a multiple of the last read's: a walk's reads
/// ahead take at most twice as many matches each time.
constexpr std::size_t kMostGrowth = 4;
/// Of the text of one match's lines, the most that prefetch() asks for: the first lines are the
/// ones read first.
constexpr std::size_t kMostBytesPrefetched = 1024;

using Place = MatchReadAhead::Place;

bool comesBefore(const Place& a, const Place& b) {
    return std::less<const PartStore*>()(a.store, b.store) ||
           (a.store == b.store && a.first < b.first);
}

} // namespace

void MatchReadAhead::read(const File& file, std::vector<Wanted>& wanted) {
    start(wanted.size());
    readMore(file, wanted);
    finish();
}

void MatchReadAhead::start(std::size_t lines) {
    std::size_t size = 16;
    while (kFullest * static_cast<double>(size) < static_cast<double>(lines))
        size *= 2;
    slots_.assign(size, Held{});
    mask_ = size - 1;
    held_ = 0;
    if (!text_ || text_.use_count() > 1)
        text_ = std::make_shared<std::string>();
    else
        text_->clear();
    // Room for all the lines at once, as long as the last read's were: grown as they come, the
    // text would be copied into each larger room in turn, and each be new pages to the system.
    // A few long lines last time say little of many this time, hence the bound.
    text_->reserve(std::min(lines * bytesPerLines_, kMostGrowth * lastText_));
    block_.reserve(static_cast<std::size_t>(kBlockBytes));
}

void MatchReadAhead::readMore(const File& file, std::vector<Wanted>& wanted) {
    std::erase_if(wanted, [](const Wanted& one) {
        return one.store == nullptr || one.extent.empty() || one.extent.end <= one.extent.first;
    });
    std::ranges::sort(wanted, [](const Wanted& a, const Wanted& b) {
        return comesBefore({a.store, a.extent.first}, {b.store, b.extent.first});
    });
    const auto sameLines = [](const Wanted& a, const Wanted& b) {
        return a.store == b.store && a.extent.first == b.extent.first;
    };
    wanted.erase(std::ranges::unique(wanted, sameLines).begin(), wanted.end());

    for (std::size_t first = 0; first < wanted.size();) {
        std::size_t end = first + 1;
        std::int64_t last = wanted[first].extent.end;
        while (end < wanted.size() && wanted[end].store == wanted[first].store &&
               wanted[end].extent.first >= last &&
               wanted[end].extent.first - last <= kMaxGapBytes &&
               wanted[end].extent.end - wanted[first].extent.first <= kBlockBytes)
            last = wanted[end++].extent.end;
        readBlock(file, std::span(wanted).subspan(first, end - first));
        first = end;
    }
}

void MatchReadAhead::take(const PartStore* store, const MatchLineExtent& extent,
                          std::string_view text) {
    if (store == nullptr || extent.empty() || extent.end <= extent.first ||
        static_cast<std::int64_t>(text.size()) != extent.end - extent.first)
        return;
    hold(store, extent.first, text);
}

void MatchReadAhead::hold(const PartStore* store, std::int64_t first, std::string_view text) {
    // Where the text would lie beyond what a slot can say, the lines are read alone.
    if (!text_ || text_->size() + text.size() > UINT32_MAX)
        return;
    if (static_cast<double>(held_ + 1) > kFullest * static_cast<double>(slots_.size()))
        grow();
    if (place({store, first, static_cast<std::uint32_t>(text.size()),
               static_cast<std::uint32_t>(text_->size())})) {
        text_->append(text);
        ++held_;
    }
}

bool MatchReadAhead::place(const Held& held) {
    std::size_t slot = slotOf(held.store, held.first);
    for (; slots_[slot].store != nullptr; slot = (slot + 1) & mask_) {
        if (slots_[slot].store == held.store && slots_[slot].first == held.first)
            return false;
    }
    slots_[slot] = held;
    return true;
}

void MatchReadAhead::grow() {
    std::vector<Held> old(std::max<std::size_t>(16, 2 * slots_.size()), Held{});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Held& held : old) {
        if (held.store != nullptr)
            place(held);
    }
}

void MatchReadAhead::finish() {
    // A large block spans far more than its lines: what it read is not kept.
    if (block_.capacity() > static_cast<std::size_t>(kBlockBytes))
        block_ = std::string();
    if (held_ > 0) {
        bytesPerLines_ = text_->size() / held_ + 1;
        lastText_ = text_->size();
    }
}

void MatchReadAhead::readBlock(const File& file, std::span<const Wanted> block) {
    const std::int64_t begin = block.front().extent.first;
    const std::int64_t end = block.back().extent.end;
    const std::string_view text =
        TextResultsAccess::textAt(file, block.front().query, begin, end, block_);
    if (static_cast<std::int64_t>(text.size()) != end - begin)
        return;
    // The lines of a block lie in one run of the file but in slots all over the table: the slots
    // of those a few on are fetched while each is placed.
    constexpr std::size_t kSlotsFetchedAhead = 8;
    for (std::size_t next = 0; next < std::min(kSlotsFetchedAhead, block.size()); ++next)
        prefetchMemory(&slots_[slotOf(block[next].store, block[next].extent.first)], sizeof(Held));
    for (std::size_t at = 0; at < block.size(); ++at) {
        if (const std::size_t next = at + kSlotsFetchedAhead; next < block.size())
            prefetchMemory(&slots_[slotOf(block[next].store, block[next].extent.first)],
                           sizeof(Held));
        const Wanted& one = block[at];
        hold(one.store, one.extent.first,
             text.substr(static_cast<std::size_t>(one.extent.first - begin),
                         static_cast<std::size_t>(one.extent.end - one.extent.first)));
    }
}

void MatchReadAhead::clear() {
    // Assigned anew, since clearing keeps the room.
    held_ = 0;
    slots_ = std::vector<Held>();
    mask_ = 0;
    text_.reset();
    block_ = std::string();
}

std::optional<std::string_view> MatchReadAhead::textOf(const File& file, int query,
                                                       const MatchLineExtent& extent) const {
    if (held_ == 0)
        return std::nullopt;
    return find(TextResultsAccess::locate(file, query).store, extent.first, extent.end);
}

std::optional<std::string_view> MatchReadAhead::find(const PartStore* store, std::int64_t first,
                                                     std::int64_t end) const {
    if (held_ == 0 || store == nullptr)
        return std::nullopt;
    for (std::size_t slot = slotOf(store, first);; slot = (slot + 1) & mask_) {
        const Held& held = slots_[slot];
        if (held.store == nullptr)
            return std::nullopt;
        if (held.store != store || held.first != first)
            continue;
        if (held.first + held.length != end)
            return std::nullopt;
        return std::string_view(*text_).substr(held.at, held.length);
    }
}

void MatchReadAhead::prefetch(std::span<const Place> places) const {
    if (held_ == 0)
        return;
    // Two steps, each for all the places at once, so that their fetches overlap.
    for (const Place& place : places)
        prefetchMemory(&slots_[slotOf(place.store, place.first)], sizeof(Held));
    for (const Place& place : places) {
        for (std::size_t slot = slotOf(place.store, place.first);; slot = (slot + 1) & mask_) {
            const Held& held = slots_[slot];
            if (held.store == nullptr)
                break;
            if (held.store == place.store && held.first == place.first) {
                prefetchMemory(text_->data() + held.at,
                               std::min<std::size_t>(held.length, kMostBytesPrefetched));
                break;
            }
        }
    }
}

std::size_t MatchReadAhead::slotOf(const PartStore* store, std::int64_t first) const {
    // Fibonacci hashing: offsets of lines a few hundred bytes apart spread over the table.
    constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
    const auto bits = static_cast<std::uint64_t>(first) ^ reinterpret_cast<std::uintptr_t>(store);
    return static_cast<std::size_t>((bits * kGoldenRatio) >> 32) & mask_;
}

} // namespace kestrix_internal
