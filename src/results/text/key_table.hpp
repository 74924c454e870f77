#pragma once

#include "results/text/format.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// Finds the lines of a text by their keys. It keeps only positions, so the text must stay put.
class KeyTable {
public:
    /// Takes in the lines of `text`, of which there are at most `maxLines`, and appends to
    /// `repeats` the key of each that an earlier line has too. Building again reuses the memory.
    void build(std::string_view text, Body body, std::size_t maxLines,
               std::vector<std::string_view>& repeats);

    bool isBuilt() const { return !slots_.empty(); }

    /// The first line with that key; an empty key if there is none.
    KeyLine find(std::string_view key) const;

private:
    std::uint64_t hashOf(std::string_view key) const;
    KeyLine lineIn(std::uint64_t slot) const;
    /// The slot that holds the key, or else the free one where it belongs.
    std::size_t slotFor(std::string_view key, std::uint64_t hash) const;

    std::string_view text_;
    Body body_ = Body::Keys;
    /// Open addressing. A slot is 0 or holds the top of a key's hash and its position plus one.
    std::vector<std::uint64_t> slots_;
};

} // namespace kestrix_internal
