#pragma once

#include "platform/file.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

/// Reads the lines of a file that may be too large to hold, a block at a time.
class LineReader {
public:
    /// A file that is not open has no lines, and counts as failed.
    explicit LineReader(File file) : file_(std::move(file)) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    /// The next line, of any length, without its LF or CR LF. It lasts until the next call.
    std::optional<std::string_view> next();

    /// Whether the lines ended because the file could not be read.
    bool failed() const { return failed_; }

private:
    void readBlock();

    File file_;
    std::string buffer_;
    std::string_view unread_;
    bool atEnd_ = false;
    bool failed_ = false;
};

} // namespace kestrix_internal
