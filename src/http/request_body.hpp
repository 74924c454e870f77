#pragma once

#include "platform/file.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrix_internal {

/// The body of a POST: a text, perhaps a file and a line end, and another text.
class RequestBody {
public:
    /// An empty `path` means no file. Nothing, with `errno` set, if the file cannot be sent.
    static std::optional<RequestBody> open(std::string prefix, const std::string& path,
                                           std::string suffix);

    std::uint64_t size() const { return prefix_.size() + fileSize_ + suffix_.size(); }
    std::uint64_t position() const { return position_; }
    void rewind() { position_ = 0; }

    /// How many bytes were put into `buffer`: 0 at the end, and nothing, with `errno` set, if the
    /// file cannot be read or has shrunk.
    std::optional<std::size_t> read(std::span<char> buffer);

private:
    RequestBody() = default;

    std::string prefix_;
    File file_;
    std::uint64_t fileSize_ = 0;
    std::string suffix_;
    std::uint64_t position_ = 0;
};

} // namespace kestrix_internal
