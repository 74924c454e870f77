#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

/// Some "key=value" lines of a text results file, in file order.
///
/// The views last until the object is filled again or destroyed. Filling it again reuses its
/// memory, so a loop that keeps one object allocates nothing once it has warmed up.
class KeyLines {
public:
    KeyLines() = default;
    KeyLines(const KeyLines&) = delete;
    KeyLines& operator=(const KeyLines&) = delete;

    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const KeyLine& operator[](std::size_t position) const { return lines_[position]; }

    /// The value of the first line with this key, whatever its letter case; empty if there is
    /// none. A linear search.
    std::string_view find(std::string_view key) const;

    /// Where line `position` begins in the results file, if the filler says; else -1. The lines
    /// of a query's matches say.
    std::int64_t offsetInFile(std::size_t position) const {
        return position < offsets_.size() ? offsets_[position] : -1;
    }
    /// Where its value ends in the file, if the filler says; else -1.
    std::int64_t endInFile(std::size_t position) const {
        return position < ends_.size() ? ends_[position] : -1;
    }

    // For the code that fills it.

    void clear() {
        lines_.clear();
        offsets_.clear();
        ends_.clear();
    }
    void add(KeyLine line) { lines_.push_back(line); }
    /// Lines added with their offsets come before any without.
    void add(KeyLine line, std::int64_t offsetInFile) {
        lines_.push_back(line);
        offsets_.push_back(offsetInFile);
    }
    /// Lines added with both ends come before any without.
    void add(KeyLine line, std::int64_t offsetInFile, std::int64_t endInFile) {
        add(line, offsetInFile);
        ends_.push_back(endInFile);
    }
    /// Room for text that has to be read from the file.
    std::string& buffer() { return buffer_; }

private:
    std::vector<KeyLine> lines_;
    std::vector<std::int64_t> offsets_;
    std::vector<std::int64_t> ends_;
    std::string buffer_;
};

} // namespace kestrix_internal
