#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/large_tables.hpp"

namespace kestrix_internal {

/// Each distinct text once, numbered from 1 in the order first seen; 0 stands for none. Matches
/// keep such numbers for their sequence and their modifications, so that these are at hand without
/// the matches' reloadable parts, and equal texts compare as equal numbers. The views that text()
/// gives stay valid as long as the table.
class TextTable {
public:
    TextTable() = default;
    // The slots and the views point into the table's own blocks, which a move takes along and a
    // copy would not.
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;
    TextTable(TextTable&&) noexcept = default;
    TextTable& operator=(TextTable&&) noexcept = default;

    std::uint32_t intern(std::string_view text);

    /// Says that these texts are about to be interned. A table of a large search lies far beyond
    /// the processor's caches, and each look-up waits for memory twice, for its slot and for the
    /// text there; looking many up in step waits for all of them at once.
    void prefetch(std::span<const std::string_view> texts) const;

    /// The id must have come from intern().
    std::string_view text(std::uint32_t id) const { return texts_[id]; }

private:
    /// A million matches look their texts up here, so a look-up that finds one touches two places
    /// in memory: its slot, which holds the text's place and part of its hash, and the text.
    struct Slot {
        const char* text = nullptr; ///< Null for an empty slot.
        std::uint32_t hash = 0;
        std::uint32_t id = 0;
    };

    std::string_view keep(std::string_view text);
    void grow();

    LargeTable<Slot> slots_;
    LargeTable<std::string_view> texts_{std::string_view()};
    /// The texts themselves, in blocks that never move, each text after its length.
    std::vector<LargeTable<char>> blocks_;
    std::size_t blockFree_ = 0;
    char* blockEnd_ = nullptr;
};

} // namespace kestrix_internal
