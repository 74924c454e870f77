/*
 * Hands out lines as views into one buffer, which is refilled only when the unread rest holds no
 * LF. The rest moves to the front first, so each refill invalidates earlier views.
 */
#include "platform/line_reader.hpp"

#include "platform/text.hpp"

#include <algorithm>

namespace kestrix_internal {

std::optional<std::string_view> LineReader::next() {
    while (!atEnd_ && !contains(unread_, '\n'))
        readBlock();
    // A last line without an LF still comes out here.
    if (unread_.empty())
        return std::nullopt;
    return takeLine(unread_);
}

void LineReader::readBlock() {
    constexpr std::size_t kBlockSize = 256 * 1024;
    const std::size_t kept = unread_.size();
    const std::size_t wanted =
        std::max(kBlockSize, kept); // Doubles, so a long line costs linear time.
    buffer_.erase(0, buffer_.size() - kept);
    buffer_.resize(kept + wanted);

    const std::int64_t count = file_.read(buffer_.data() + kept, wanted);
    failed_ = count < 0;
    atEnd_ = count < static_cast<std::int64_t>(wanted);
    // A failed read also drops the partial line kept so far, so no truncated line is returned.
    buffer_.resize(failed_ ? 0 : kept + count);
    unread_ = buffer_;
}

} // namespace kestrix_internal
