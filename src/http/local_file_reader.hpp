#pragma once

#include "platform/file.hpp"

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>

namespace kestrix_internal {

/// The file that a URL of the scheme "file" names on this computer, read piece by piece.
///
/// libcurl reads such a file whole at the first step of its transfer, so a large file, or one
/// that never ends such as a device, would be held in memory at once.
class LocalFileReader {
public:
    /// The absolute path of a file URL whose host is this computer (none, "localhost" or
    /// 127.0.0.1), with its escapes undone as libcurl would undo them. Nothing for any other URL.
    static std::optional<std::string> pathOf(const std::string& url);

    explicit LocalFileReader(const std::string& path);

    /// Replaces `text` by the next `length` bytes (a length of 0: the next block of a megabyte),
    /// fewer only where the file ends. CURLE_OK, or libcurl's code for the failure that it would
    /// report.
    CURLcode read(std::string& text, std::size_t length);

    bool hasEnded() const { return ended_; }

private:
    File file_;
    bool isDirectory_ = false;
    bool ended_ = false;
};

} // namespace kestrix_internal
