#include "system/zlib_stream.hpp"

#include <array>

namespace kestrix_internal {
namespace {

/// The largest window, plus 16 to ask for the gzip wrapper.
constexpr int kGzipWindowBits = MAX_WBITS + 16;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kBlockSize = 32 * 1024;

} // namespace

ZlibStream::~ZlibStream() {
    // Both refuse, harmlessly, a stream that was never started.
    decompresses_ ? inflateEnd(&stream_) : deflateEnd(&stream_);
}

int ZlibStream::start() {
    if (decompresses_)
        return inflateInit2(&stream_, kGzipWindowBits);
    return deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                        Z_DEFAULT_STRATEGY);
}

int ZlibStream::continueFrom(const ZlibStream& other) {
    ended_ = other.ended_;
    queued_ = other.queued_;
    takenFromOldest_ = other.takenFromOldest_;
    // zlib only reads the source, but does not declare it const.
    auto* const source = const_cast<z_stream*>(&other.stream_);
    return decompresses_ ? inflateCopy(&stream_, source) : deflateCopy(&stream_, source);
}

int ZlibStream::feed(std::string_view piece) {
    stream_.next_in = reinterpret_cast<const Bytef*>(piece.data());
    stream_.avail_in = static_cast<uInt>(piece.size());
    std::array<char, kBlockSize> block;
    while (!ended_) {
        stream_.next_out = reinterpret_cast<Bytef*>(block.data());
        stream_.avail_out = kBlockSize;
        const int result = decompresses_ ? inflate(&stream_, Z_NO_FLUSH)
                                         : deflate(&stream_, piece.empty() ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only says that there was nothing to do.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return result;
        ended_ = result == Z_STREAM_END;
        if (stream_.avail_out < kBlockSize)
            queued_.emplace_back(block.data(), kBlockSize - stream_.avail_out);
        if (stream_.avail_out > 0)
            break;
    }
    return Z_OK;
}

void ZlibStream::take(std::size_t maximum, std::string& chunk) {
    chunk.clear();
    while (!queued_.empty() && chunk.size() < maximum) {
        const std::string_view oldest = queued_.front();
        const std::string_view part = oldest.substr(takenFromOldest_, maximum - chunk.size());
        chunk += part;
        takenFromOldest_ += part.size();
        if (takenFromOldest_ == oldest.size()) {
            queued_.pop_front();
            takenFromOldest_ = 0;
        }
    }
}

} // namespace kestrix_internal
