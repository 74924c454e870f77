/*
 * Keeps the comment blocks of a file in step with its entries, where block i stands before entry i
 * and one further block may follow the last entry.
 */
#include "kestrix/chemistry/commented_entries.hpp"

#include <algorithm>

namespace kestrix_internal {

void CommentBlocks::mergeAway(int index) {
    // A negative index becomes a huge unsigned number here, so the one test below turns it away
    // too.
    const auto position = static_cast<std::size_t>(index);
    if (position >= blocks_.size()) {
        return;
    }
    // The block joins the front of the next one, which keeps the comments in order: {"a", "b",
    // "c"} without index 1 becomes {"a", "bc"}.
    if (position + 1 < blocks_.size()) {
        blocks_[position + 1].insert(0, blocks_[position]);
    } else if (position > 0) {
        blocks_[position - 1] += blocks_[position];
    }
    blocks_.erase(blocks_.begin() + index);
}

std::string
CommentBlocks::interleave(const std::vector<const zentavo::zv_customproperty*>& entries) const {
    std::string text;
    for (std::size_t i = 0; i < std::max(blocks_.size(), entries.size()); ++i) {
        if (i < blocks_.size()) {
            text += blocks_[i];
        }
        if (i < entries.size()) {
            text += entries[i]->toText();
            text += "*\n";
        }
    }
    return text;
}

} // namespace kestrix_internal
