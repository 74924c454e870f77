#include "summary/engine/text_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/prefetch.hpp"
#include "platform/string_hash.hpp"

namespace kestrix_internal {

namespace {

constexpr std::size_t kFirstSlots = 1024;
/// The share of the slots that may be taken before they are doubled.
constexpr struct {
    std::size_t numerator;
    std::size_t denominator;
} kMostUsed = {3, 4};
// Blocks double from the first to the largest, which is large enough for large pages: a large
// search has millions of texts, and looks them up at random.
constexpr std::size_t kFirstBlockSize = std::size_t{1} << 16;
constexpr std::size_t kLargestBlockSize = std::size_t{4} << 20;

std::uint32_t lengthBefore(const char* text) {
    std::uint32_t length = 0;
    std::memcpy(&length, text - sizeof length, sizeof length);
    return length;
}

std::uint32_t hashOf(std::string_view text) {
    return static_cast<std::uint32_t>(quickTextHash(text));
}

} // namespace

std::string_view TextTable::viewOf(const char* kept) {
    return kept ? std::string_view(kept, lengthBefore(kept)) : std::string_view();
}

void TextTable::prefetch(std::span<const std::string_view> texts) const {
    if (slots_.empty())
        return;
    constexpr std::size_t kInStep = 16;
    std::array<std::uint32_t, kInStep> hashes{};
    std::array<std::uint32_t, kInStep> ids{};
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t first = 0; first < texts.size(); first += kInStep) {
        const auto batch = texts.subspan(first, std::min(kInStep, texts.size() - first));
        for (std::size_t i = 0; i < batch.size(); ++i) {
            hashes[i] = hashOf(batch[i]);
            prefetchMemory(&slots_[hashes[i] & mask], sizeof(Slot));
        }
        // The slots are on their way. A text that is there already is found in the first slot
        // that its look-up tries, most of the time: then its place, and then the text itself.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const Slot& slot = slots_[hashes[i] & mask];
            ids[i] = slot.hash == hashes[i] ? slot.id : 0;
            if (ids[i] != 0)
                prefetchMemory(&texts_[ids[i]], sizeof(const char*));
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (ids[i] != 0)
                prefetchMemory(texts_[ids[i]] - sizeof(std::uint32_t),
                               sizeof(std::uint32_t) + batch[i].size());
        }
    }
}

std::uint32_t TextTable::intern(std::string_view text) {
    // At most three quarters full: a look-up of a text already held then tries about two and a
    // half slots on average, and a new text about eight, while a large search's table takes up to
    // half the room that one at most half full would.
    if (kMostUsed.denominator * texts_.size() >= kMostUsed.numerator * slots_.size())
        grow();
    const std::uint32_t hash = hashOf(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.id == 0) {
            const auto id = static_cast<std::uint32_t>(texts_.size());
            texts_.push_back(keep(text).data());
            slot = {hash, id};
            return id;
        }
        if (slot.hash != hash)
            continue;
        const char* kept = texts_[slot.id];
        if (lengthBefore(kept) == text.size() &&
            (text.empty() || std::memcmp(kept, text.data(), text.size()) == 0))
            return slot.id;
    }
}

std::string_view TextTable::keep(std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::size_t needed = sizeof length + text.size();
    if (needed > blockFree_) {
        const std::size_t doubled = kFirstBlockSize << std::min<std::size_t>(blocks_.size(), 6);
        const std::size_t size = std::max(std::min(doubled, kLargestBlockSize), needed);
        blockEnd_ = blocks_.emplace_back(size).data();
        blockFree_ = size;
    }
    std::memcpy(blockEnd_, &length, sizeof length);
    char* kept = blockEnd_ + sizeof length;
    if (!text.empty())
        std::memcpy(kept, text.data(), text.size());
    blockEnd_ += needed;
    blockFree_ -= needed;
    return {kept, text.size()};
}

void TextTable::grow() {
    LargeTable<Slot> old(std::max(kFirstSlots, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id == 0)
            continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].id != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

} // namespace kestrix_internal
