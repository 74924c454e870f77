#include "results/text/key_table.hpp"

#include "platform/little_endian.hpp"

#include <bit>

namespace kestrix_internal {
namespace {

constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << 44) - 1;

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
    slots_.assign(std::bit_ceil(maxLines + maxLines / 2 + 1), 0);
    forEachKeyLine(text, body, [&](KeyLine line) {
        const std::uint64_t hash = hashOf(line.key);
        std::uint64_t& slot = slots_[slotFor(line.key, hash)];
        if (slot == 0)
            slot = (hash & ~kPositionMask) | (line.key.data() - text.data() + 1);
        else
            repeats.push_back(line.key);
    });
}

KeyLine KeyTable::find(std::string_view key) const {
    const std::uint64_t slot = slots_[slotFor(key, hashOf(key))];
    return slot == 0 ? KeyLine{} : lineIn(slot);
}

std::uint64_t KeyTable::hashOf(std::string_view key) const {
    // Setting this bit in every byte makes the two cases of a letter hash alike.
    const std::uint64_t caseBits = body_ == Body::Accessions ? 0 : 0x2020202020202020;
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
        const std::uint64_t slot = slots_[at];
        if (slot == 0 || ((slot ^ hash) <= kPositionMask && sameKey(lineIn(slot).key, key, body_)))
            return at;
    }
}

} // namespace kestrix_internal
