/*
 * Drives zlib for gzip data and translates its result codes into recorded errors. After start or
 * continueFrom, a stream is used in one of two ways: feed converts a piece into queued blocks that
 * take hands out in portions, or convertInto writes straight to the caller's buffer. Both stop
 * converting once ended_ is set, until restart clears it.
 */
#include "system/zlib_stream.hpp"

#include "kestrix/logging/error_list.hpp"
#include "platform/text.hpp"

#include <array>

namespace kestrix_internal {
namespace {

/// The largest window, plus 16 to ask for the gzip wrapper.
constexpr int kGzipWindowBits = MAX_WBITS + 16;
constexpr int kMemoryLevel = 8;
// The amount feed offers zlib per round, and so the largest queued block.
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

// The queue and its offset are copied as well, so the copy yields the same pending output. The
// copied input and output pointers do not matter, as they are set anew before each conversion.
int ZlibStream::continueFrom(const ZlibStream& other) {
    ended_ = other.ended_;
    queued_ = other.queued_;
    takenFromOldest_ = other.takenFromOldest_;
    // zlib only reads the source, but does not declare it const.
    auto* const source = const_cast<z_stream*>(&other.stream_);
    return decompresses_ ? inflateCopy(&stream_, source) : deflateCopy(&stream_, source);
}

// Output that was queued but not taken is lost.
int ZlibStream::restart() {
    ended_ = false;
    queued_.clear();
    takenFromOldest_ = 0;
    return decompresses_ ? inflateReset(&stream_) : deflateReset(&stream_);
}

// Once the stream has ended, further input is ignored and Z_OK returned. The piece's size must fit
// uInt.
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
        // Room left in the block means that zlib has nothing more to give, while a full block may
        // hide more. Output of 70000 bytes takes three rounds: 32768, 32768 and 4464.
        if (stream_.avail_out > 0)
            break;
    }
    return Z_OK;
}

// Makes a single zlib call. Empty input asks a compression to finish, so a caller must not pass it
// earlier, and repeats it until hasEnded if the output fills up.
int ZlibStream::convertInto(std::string_view& input, std::span<char> output, std::size_t& written) {
    written = 0;
    if (ended_ || output.empty())
        return Z_OK;
    stream_.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = reinterpret_cast<Bytef*>(output.data());
    stream_.avail_out = static_cast<uInt>(output.size());
    const int result = decompresses_ ? inflate(&stream_, Z_NO_FLUSH)
                                     : deflate(&stream_, input.empty() ? Z_FINISH : Z_NO_FLUSH);
    // Both counts are updated before the result is examined, so they are right on failure too. A
    // 100-byte output with 30 left gives 70 written.
    written = output.size() - stream_.avail_out;
    input.remove_prefix(input.size() - stream_.avail_in);
    // Z_BUF_ERROR only says that there was nothing to do.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return result;
    ended_ = result == Z_STREAM_END;
    return Z_OK;
}

void ZlibStream::take(std::size_t maximum, std::string& chunk) {
    chunk.clear();
    while (!queued_.empty() && chunk.size() < maximum) {
        const std::string_view oldest = queued_.front();
        // substr stops at the end of the block. With blocks of 32768 and 20000 and a maximum of
        // 40000, the first is used up and popped, then 7232 bytes of the second follow, and the
        // offset remembers them.
        const std::string_view part = oldest.substr(takenFromOldest_, maximum - chunk.size());
        chunk += part;
        takenFromOldest_ += part.size();
        if (takenFromOldest_ == oldest.size()) {
            queued_.pop_front();
            takenFromOldest_ = 0;
        }
    }
}

namespace {

/// `hasStream`: whether a stream failed, whose words `message` are, if not null.
void recordFailure(zentavo::zv_errs& errors, int result, bool hasStream, const char* message) {
    using zentavo::zv_errs;
    // Z_NEED_DICT counts as invalid data because no dictionary is ever supplied here. Z_OK must
    // not be passed, since it would be recorded as an unknown error.
    if (result == Z_MEM_ERROR)
        errors.setError(zv_errs::ERR_KTX_ZIP_OUTOFMEMORY);
    else if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
        errors.setError(zv_errs::ERR_KTX_ZIP_INVALIDDATA);
    else if (result == Z_VERSION_ERROR)
        errors.setError(zv_errs::ERR_KTX_ZIP_VERSIONERROR, zlibVersion());
    else if (result == Z_STREAM_ERROR && hasStream)
        errors.setError(zv_errs::ERR_KTX_ZIP_STREAMERROR, viewOf(message));
    else
        errors.setError(zv_errs::ERR_KTX_ZIP_UNKNOWN);
}

} // namespace

void recordZlibFailure(zentavo::zv_errs& errors, int result, const ZlibStream* stream) {
    recordFailure(errors, result, stream != nullptr,
                  stream != nullptr ? stream->message() : nullptr);
}

void recordZlibFailure(zentavo::zv_errs& errors, int result, const char* message) {
    // A null message still gives the stream error, just without words.
    recordFailure(errors, result, /*hasStream=*/true, message);
}

} // namespace kestrix_internal
