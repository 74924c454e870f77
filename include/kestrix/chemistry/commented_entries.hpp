#pragma once

// Here because public classes hold it; callers have no use for it.

#include "kestrix/config/custom_property.hpp"
#include "kestrix/xml/children.hpp"

#include <string>
#include <vector>

namespace kestrix_internal {

/// The comment and blank lines between the entries of a file. Block i stands before entry i,
/// whichever entry that is at the time, and one more may follow the last entry.
class CommentBlocks {
public:
    void append(std::string block) { blocks_.push_back(std::move(block)); }

    /// Joins the block of a deleted entry to a neighbouring block.
    void mergeAway(int index);

    /// The text of the file: the blocks and the entries in turn, each entry closed by a line "*".
    std::string interleave(const std::vector<const zentavo::zv_customproperty*>& entries) const;

private:
    std::vector<std::string> blocks_;
};

/// The content of a text file that lists titled entries: enzymes, instruments or modifications.
template <class Entry>
struct CommentedEntries {
    ChildList<Entry> entries;
    CommentBlocks comments;

    int size() const { return entries.size(); }
    const Entry* get(int index) const { return entries.at(index); }

    /// The first entry with this title, letter case ignored, or -1.
    int find(const char* title) const { return entries.find(title, &Entry::getTitle); }

    bool erase(int index) {
        if (!entries.erase(index)) {
            return false;
        }
        comments.mergeAway(index);
        return true;
    }

    std::string text() const {
        std::vector<const zentavo::zv_customproperty*> lines;
        for (const Entry& entry : entries) {
            lines.push_back(&entry);
        }
        return comments.interleave(lines);
    }
};

} // namespace kestrix_internal
