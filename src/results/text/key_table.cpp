/*
 * Two hash tables tell whether a key has been met, both by linear probing over a power of two of
 * slots. KeyTable is built in one pass over a text and keeps positions, so it reads a key from the
 * text again whenever it compares. KeySet takes keys one at a time, copies them and grows. In
 * both, hashOfKey() picks where to look and sameKey() decides, under the Body set when filling
 * began.
 */
#include "results/text/key_table.hpp"

#include "platform/little_endian.hpp"
#include "platform/prefetch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace kestrix_internal {
namespace {

// The low 44 bits of a slot hold the position plus one and the upper 20 the top of the hash, so a
// text may have at most 2^44 - 1 bytes.
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << 44) - 1;

// Multiplying carries only upwards, so the high half is folded into the low bits, which choose the
// slot.
std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
    constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15;
    hash = (hash ^ word) * kGoldenRatio;
    return hash ^ (hash >> 32);
}

} // namespace

void KeyTable::build(std::string_view text, Body body, std::size_t maxLines,
                     std::vector<std::string_view>& repeats) {
    text_ = text;
    body_ = body;
    // For 100 lines this asks for 151 slots and gets 256. At least one stays free, without which
    // slotFor() would never stop on an absent key.
    slots_.assign(std::bit_ceil(maxLines + maxLines / 2 + 1), 0);
    // A large table lies far beyond the processor's caches, and each key waits for memory at its
    // slot. The slots of a batch of keys are fetched together, and the keys then entered in order.
    struct Pending {
        std::string_view key;
        std::uint64_t hash;
    };
    constexpr std::size_t kBatch = 16;
    std::array<Pending, kBatch> batch;
    std::size_t pending = 0;
    const auto enter = [&] {
        for (const auto& [key, hash] : std::span(batch).first(pending)) {
            std::uint64_t& slot = slots_[slotFor(key, hash)];
            if (slot == 0)
                slot = (hash & ~kPositionMask) | (key.data() - text.data() + 1);
            else
                repeats.push_back(key);
        }
        pending = 0;
    };
    forEachKeyLine(text, body, [&](KeyLine line) {
        const std::uint64_t hash = hashOfKey(line.key, body_);
        prefetchMemory(&slots_[hash & (slots_.size() - 1)], sizeof(std::uint64_t));
        batch[pending++] = {line.key, hash};
        if (pending == kBatch)
            enter();
    });
    enter();
}

KeyLine KeyTable::find(std::string_view key) const {
    const std::uint64_t slot = slots_[slotFor(key, hashOfKey(key, body_))];
    return slot == 0 ? KeyLine{} : lineIn(slot);
}

// Equal hashes do not prove equal keys: outside accessions 'Q' and 'q' meet on purpose, but so do
// '[' and '{', so callers compare the keys too.
std::uint64_t hashOfKey(std::string_view key, Body body) {
    // Setting this bit in every byte makes the two cases of a letter hash alike.
    const std::uint64_t caseBits = body == Body::Accessions ? 0 : 0x2020202020202020;
    std::uint64_t hash = key.size();
    for (; key.size() >= sizeof hash; key.remove_prefix(sizeof hash))
        hash = mix(hash, loadLittleEndian<std::uint64_t>(key.data()) | caseBits);
    std::uint64_t tail = 0;
    for (const char c : key)
        tail = tail << 8 | static_cast<unsigned char>(c);
    return mix(mix(hash, tail | caseBits), 0);
}

KeyLine KeyTable::lineIn(std::uint64_t slot) const {
    std::string_view rest = text_.substr((slot & kPositionMask) - 1);
    return splitKeyLine(takeTextLine(rest), body_);
}

std::size_t KeyTable::slotFor(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        // The XOR is within the mask just when the upper 20 bits agree, which spares reading the
        // text for nearly every other key.
        const std::uint64_t slot = slots_[at];
        if (slot == 0 || ((slot ^ hash) <= kPositionMask && sameKey(lineIn(slot).key, key, body_)))
            return at;
    }
}

void KeySet::clear(Body body) {
    constexpr std::size_t kSmallTable = 64;
    body_ = body;
    keys_.clear();
    // Worked out before entries_ is emptied. After 10 keys, 4096 slots shrink to 64, so later
    // clears need not wipe slots that go unused.
    const std::size_t wanted = std::max(kSmallTable, std::bit_ceil(4 * entries_.size()));
    entries_.clear();
    if (slots_.size() > wanted)
        slots_.assign(wanted, 0);
    else
        std::fill(slots_.begin(), slots_.end(), 0);
}

bool KeySet::insert(std::string_view key) {
    // At least half of the slots stay free, so probing ends: the 33rd key turns 64 slots into 128.
    // Entries are distinct, so they go back by their stored hashes without comparing keys.
    if (2 * (entries_.size() + 1) > slots_.size()) {
        slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t at = entries_[i].hash & (slots_.size() - 1);
            while (slots_[at] != 0)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = static_cast<std::uint32_t>(i + 1);
        }
    }
    // Positions are 32-bit; so many keys in one part are not worth telling apart.
    if (keys_.size() + key.size() > UINT32_MAX)
        return true;
    const std::uint64_t hash = hashOfKey(key, body_);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const Entry& entry = entries_[slots_[at] - 1];
        if (entry.hash == hash && sameKey(keyOf(entry), key, body_))
            return false;
    }
    entries_.push_back(
        {hash, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size())});
    keys_.append(key);
    slots_[at] = static_cast<std::uint32_t>(entries_.size());
    return true;
}

} // namespace kestrix_internal
