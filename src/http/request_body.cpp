#include "http/request_body.hpp"

#include <algorithm>
#include <cerrno>

namespace kestrix_internal {

std::optional<RequestBody> RequestBody::open(std::string prefix, const std::string& path,
                                             std::string suffix) {
    RequestBody body;
    body.prefix_ = std::move(prefix);
    body.suffix_ = std::move(suffix);
    if (path.empty())
        return body;

    body.file_ = File::openForReading(path);
    const std::optional<FileStatus> status = body.file_ ? body.file_.status() : std::nullopt;
    if (!status)
        return std::nullopt;
    if (!status->isRegularFile) {
        // The length is sent first, and a pipe has none.
        errno = ESPIPE;
        return std::nullopt;
    }
    body.fileSize_ = static_cast<std::uint64_t>(status->size);
    body.suffix_.insert(0, "\r\n");
    return body;
}

std::optional<std::size_t> RequestBody::read(std::span<char> buffer) {
    const std::uint64_t fileEnd = prefix_.size() + fileSize_;
    std::size_t length = 0;
    if (position_ < prefix_.size()) {
        length = prefix_.copy(buffer.data(), buffer.size(), position_);
    } else if (position_ < fileEnd) {
        length = std::min<std::uint64_t>(buffer.size(), fileEnd - position_);
        errno = EIO; // A file that ends early sets no number of its own.
        if (!file_.readExactlyAt(static_cast<std::int64_t>(position_ - prefix_.size()),
                                 buffer.data(), length))
            return std::nullopt;
    } else {
        length = suffix_.copy(buffer.data(), buffer.size(), position_ - fileEnd);
    }
    position_ += length;
    return length;
}

} // namespace kestrix_internal
