#pragma once

#include "platform/large_tables.hpp"
#include "results/text/format.hpp"

#include <cstdint>
#include <string>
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
    KeyLine lineIn(std::uint64_t slot) const;
    /// The slot that holds the key, or else the free one where it belongs.
    std::size_t slotFor(std::string_view key, std::uint64_t hash) const;

    std::string_view text_;
    Body body_ = Body::Keys;
    /// Open addressing. A slot is 0 or holds the top of a key's hash and its position plus one.
    LargeTable<std::uint64_t> slots_;
};

/// The keys of lines that went by, copied, so that their text need not stay. It tells which keys
/// come a second time, as a `KeyTable` built over the same lines does.
class KeySet {
public:
    /// Forgets the keys; the memory is kept unless it has grown far beyond what it holds.
    void clear(Body body);

    /// False if the key was there already.
    bool insert(std::string_view key);

private:
    struct Entry {
        std::uint64_t hash;
        std::uint32_t at;
        std::uint32_t length;
    };

    std::string_view keyOf(const Entry& entry) const {
        return {keys_.data() + entry.at, entry.length};
    }

    Body body_ = Body::Keys;
    std::string keys_;
    std::vector<Entry> entries_;
    /// Open addressing: 0, or an entry's number plus one.
    std::vector<std::uint32_t> slots_;
};

/// The hash of a key by which both find it: letter case counts only in accessions.
std::uint64_t hashOfKey(std::string_view key, Body body);

} // namespace kestrix_internal
