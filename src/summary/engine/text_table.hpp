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
    // The places of the texts and the views point into the table's own blocks, which a move takes
    // along and a copy would not.
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;
    TextTable(TextTable&&) noexcept = default;
    TextTable& operator=(TextTable&&) noexcept = default;

    std::uint32_t intern(std::string_view text);

    /// Says that these texts are about to be interned. A table of a large search lies far beyond
    /// the processor's caches, and each look-up waits for memory three times, for its slot, for
    /// where its text was kept and for the text; looking many up in step waits for all of them at
    /// once.
    void prefetch(std::span<const std::string_view> texts) const;

    /// The id must have come from intern().
    std::string_view text(std::uint32_t id) const { return viewOf(texts_[id]); }

private:
    /// A million matches look their texts up here. A slot holds only the text's number and its
    /// hash, and the number leads to the text through texts_: a slot with the text's address in
    /// it would be twice as wide, and a large search's table of slots is its widest.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = 0; ///< 0 for an empty slot.
    };

    /// Room for texts, left as it comes: the last block is mostly unused, and pages that are
    /// never written cost no memory.
    class Block {
    public:
        explicit Block(std::size_t size)
            : bytes_(static_cast<char*>(allocateLargeTable(size)), Release{size}) {}
        char* data() const { return bytes_.get(); }

    private:
        struct Release {
            std::size_t size;
            void operator()(char* bytes) const noexcept { freeLargeTable(bytes, size); }
        };
        std::unique_ptr<char, Release> bytes_;
    };

    /// A kept text, which starts past its length; null for none.
    static std::string_view viewOf(const char* kept);
    std::string_view keep(std::string_view text);
    void grow();

    LargeTable<Slot> slots_;
    /// By id: where each text was kept.
    LargeTable<const char*> texts_{nullptr};
    /// The texts themselves, in blocks that never move, each text after its length.
    std::vector<Block> blocks_;
    std::size_t blockFree_ = 0;
    char* blockEnd_ = nullptr;
};

} // namespace kestrix_internal
