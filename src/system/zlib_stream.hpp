#pragma once

#define ZLIB_CONST
#include <zlib.h>

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

/// A gzip stream in either direction, with the output that has not been taken yet.
///
/// Results are zlib's. It cannot be moved, because zlib's state points back at it.
class ZlibStream {
public:
    explicit ZlibStream(bool decompresses) : decompresses_(decompresses) {}
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    /// One of these two must succeed before anything is fed. `other` has the same direction.
    int start();
    int continueFrom(const ZlibStream& other);
    /// Back to the state of a stream just started, keeping zlib's allocations. Fails for a stream
    /// that never started.
    int restart();

    /// Converts all of `piece` and queues the output. An empty piece finishes a compression.
    int feed(std::string_view piece);

    /// Replaces `chunk` by the oldest queued bytes, at most `maximum` of them.
    void take(std::size_t maximum, std::string& chunk);

    /// Converts from the front of `input` straight into `output`, without queueing, until one of
    /// them is used up or the stream ends; `input` loses what was taken and `written` receives
    /// how many bytes were written. For a stream that is only used this way.
    int convertInto(std::string_view& input, std::span<char> output, std::size_t& written);

    bool decompresses() const { return decompresses_; }
    bool hasEnded() const { return ended_; }
    std::size_t bytesTaken() const { return stream_.total_in; }

    /// zlib's words for its latest failure; may be null.
    const char* message() const { return stream_.msg; }

private:
    z_stream stream_{};
    bool decompresses_;
    bool ended_ = false;
    std::deque<std::string> queued_;
    std::size_t takenFromOldest_ = 0;
};

/// Records a failed zlib `result` in `errors`, with the words of `stream`, if there is one, where
/// they say more.
void recordZlibFailure(zentavo::zv_errs& errors, int result, const ZlibStream* stream);
/// The same with the decompressor's words, which may be null.
void recordZlibFailure(zentavo::zv_errs& errors, int result, const char* message);

} // namespace kestrix_internal
