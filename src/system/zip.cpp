/*
 * Compresses and decompresses either a whole buffer in the constructor or a stream piece by piece.
 * The constructor chosen decides which: given data, it converts at once and leaves stream_ null;
 * given just a direction, it opens a stream for compressMore or decompressMore. The two formats
 * differ, a length header before zlib data against a gzip stream, so the output of one way cannot
 * be read by the other. Failures go to the error handler, while zipped_ and unzipped_ hold the
 * latest input and output.
 */
#include "kestrix/system/zip.hpp"

#include "platform/little_endian.hpp"
#include "platform/text.hpp"
#include "system/zlib_stream.hpp"

#include <algorithm>
#include <cstdint>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Bounds a buffer converted at once, its declared length and each streamed piece. At 104857600 it
// also fits the 32-bit header and zlib's uInt.
constexpr std::size_t kMaxLength = 100 * 1024 * 1024;
constexpr std::size_t kDefaultChunkSize = kMaxLength / 10;
constexpr std::size_t kHeaderSize = sizeof(std::uint32_t);

const Bytef* asInput(std::string_view bytes) {
    return reinterpret_cast<const Bytef*>(bytes.data());
}

Bytef* asOutput(std::string& bytes) {
    return reinterpret_cast<Bytef*>(bytes.data());
}

// Copies at most `maximum` bytes, adds no terminating null, and returns the number copied, which
// is 0 for a null buffer.
std::size_t copyOut(std::string_view bytes, void* buffer, std::size_t maximum) {
    return buffer ? bytes.copy(static_cast<char*>(buffer), maximum) : 0;
}

const char* directionName(bool decompress) {
    return decompress ? "decompression" : "compression";
}

} // namespace

zv_zip::zv_zip(bool decompress) : stream_(std::make_unique<ZlibStream>(decompress)) {
    if (const int result = stream_->start(); result != Z_OK) {
        // The failure is recorded before the reset, since zlib's message lives in the stream.
        recordZlibFailure(result);
        stream_.reset();
    }
}

zv_zip::zv_zip(bool decompress, const std::string& data)
    : zv_zip(decompress, data.data(), data.size()) {}

zv_zip::zv_zip(bool decompress, const void* data, std::size_t length) {
    if (decompress)
        decompressAtOnce(viewOf(data, length));
    else
        compressAtOnce(viewOf(data, length));
}

zv_zip::zv_zip(const zv_zip& other) : zv_errors() {
    copyFrom(&other);
}

zv_zip& zv_zip::operator=(const zv_zip& other) {
    copyFrom(&other);
    return *this;
}

zv_zip::~zv_zip() = default;

void zv_zip::copyFrom(const zv_zip* other) {
    // Copying from itself would destroy the stream below before it could be read.
    if (!other || other == this)
        return;
    zv_errors::copyFrom(other);
    zipped_ = other->zipped_;
    unzipped_ = other->unzipped_;
    stream_.reset();
    if (!other->stream_)
        return;
    // The new stream is not started, because continueFrom gives it a copy of zlib's state.
    // Afterwards both objects can go on independently.
    stream_ = std::make_unique<ZlibStream>(other->stream_->decompresses());
    if (const int result = stream_->continueFrom(*other->stream_); result != Z_OK) {
        recordZlibFailure(result);
        stream_.reset();
    }
}

void zv_zip::compressAtOnce(std::string_view plain) {
    if (plain.size() > kMaxLength) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_UNCOMPRESSEDDATATOOLONG, plain.size(),
                                    kMaxLength);
        return;
    }
    if (plain.empty()) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_ZEROLENGTH);
        return;
    }

    unzipped_ = plain;
    // compressBound gives the worst case, so the buffer suffices for one call; compress then
    // replaces `length` by the real size and zipped_ shrinks to it.
    uLongf length = compressBound(plain.size());
    zipped_.resize(kHeaderSize + length);
    // The header holds the plain length, lowest byte first: 1000 is stored as E8 03 00 00.
    storeLittleEndian(zipped_.data(), static_cast<std::uint32_t>(plain.size()));
    const int result =
        compress(asOutput(zipped_) + kHeaderSize, &length, asInput(plain), plain.size());
    zipped_.resize(result == Z_OK ? kHeaderSize + length : 0);
    if (result == Z_BUF_ERROR)
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_BUFTOOSMALL, plain.size());
    else if (result != Z_OK)
        recordZlibFailure(result);
}

// Input of four bytes or fewer has no room for data after the header; it leaves both results empty
// and records no error.
void zv_zip::decompressAtOnce(std::string_view compressed) {
    if (compressed.size() <= kHeaderSize)
        return;
    zipped_ = compressed;
    const std::size_t declared = loadLittleEndian<std::uint32_t>(compressed.data());
    // Checked before the buffer is sized, so a header cannot demand more than the limit plus the
    // spare byte.
    if (declared > kMaxLength) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_INVALIDDATA);
        return;
    }

    // The spare byte reveals data that are longer than declared, even when that length is 0.
    unzipped_.resize(declared + 1);
    uLongf produced = unzipped_.size();
    compressed.remove_prefix(kHeaderSize);
    const int result =
        uncompress(asOutput(unzipped_), &produced, asInput(compressed), compressed.size());
    // With 5 declared, data of 8 bytes fill the 6-byte buffer: 5 are kept and the excess is
    // reported first, ahead of zlib's own result. Data of 3 bytes end normally, and the lengths
    // are then reported as different.
    unzipped_.resize(std::min<std::size_t>(produced, declared));
    if (produced > declared)
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_BUFTOOSMALL, declared);
    else if (result != Z_OK)
        recordZlibFailure(result);
    else if (produced != declared)
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_LENGTHDIFFERS, declared, produced);
}

// Returns at most 10 MiB; further output waits in the stream. An empty piece finishes the
// compression, so pass one only after the last input, then repeat it until the result is empty.
std::string zv_zip::compressMore(const std::string& piece) {
    return std::string(streamMore(/*decompress=*/false, piece, kDefaultChunkSize));
}

std::string zv_zip::decompressMore(const std::string& piece) {
    return std::string(streamMore(/*decompress=*/true, piece, kDefaultChunkSize));
}

void zv_zip::compressMore(const void* input, std::size_t inputLength, void* output,
                          std::size_t* outputLength) {
    streamMoreInto(/*decompress=*/false, viewOf(input, inputLength), output, outputLength);
}

void zv_zip::decompressMore(const void* input, std::size_t inputLength, void* output,
                            std::size_t* outputLength) {
    streamMoreInto(/*decompress=*/true, viewOf(input, inputLength), output, outputLength);
}

// `outputLength` carries the capacity in and the chunk's size out: with 4096 given and 10000 bytes
// queued, it stays 4096 and 5904 remain for later calls. With a null `output` the chunk still
// leaves the queue, but can be fetched through getZipped or getUnZipped.
void zv_zip::streamMoreInto(bool decompress, std::string_view piece, void* output,
                            std::size_t* outputLength) {
    const std::string_view chunk =
        streamMore(decompress, piece, outputLength ? *outputLength : kDefaultChunkSize);
    if (outputLength) {
        copyOut(chunk, output, *outputLength);
        *outputLength = chunk.size();
    }
}

bool zv_zip::canStream(bool decompress) {
    if (!isValid())
        return false;
    if (!stream_) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_NOTSTREAMING);
        return false;
    }
    if (stream_->decompresses() != decompress) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_INVALID_STREAMING_MODE,
                                    directionName(!decompress), directionName(decompress));
        return false;
    }
    return true;
}

// The returned view points into zipped_ or unzipped_ and holds until the next change to that
// string. The checks come before feed, so a refused piece does not advance the stream.
std::string_view zv_zip::streamMore(bool decompress, std::string_view piece,
                                    std::size_t chunkSize) {
    if (!canStream(decompress)) {
        zipped_.clear();
        unzipped_.clear();
        return {};
    }
    if (piece.size() > kMaxLength) {
        getErrorHandler()->setError(decompress ? zv_errs::ERR_KTX_ZIP_COMPRESSEDDATATOOLONG
                                               : zv_errs::ERR_KTX_ZIP_UNCOMPRESSEDDATATOOLONG,
                                    piece.size(), kMaxLength);
        return {};
    }
    if (chunkSize == 0) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_BUFTOOSMALL, chunkSize);
        return {};
    }

    (decompress ? zipped_ : unzipped_) = piece;
    std::string& chunk = decompress ? unzipped_ : zipped_;
    // Cleared first, so that a failed feed returns an empty chunk and not the previous one.
    chunk.clear();
    if (const int result = stream_->feed(piece); result != Z_OK)
        recordZlibFailure(result);
    else
        stream_->take(chunkSize, chunk);
    return chunk;
}

void zv_zip::recordZlibFailure(int result) {
    // The qualified name is needed because this method hides the free function. Without a stream
    // it passes null, and no zlib message is used.
    kestrix_internal::recordZlibFailure(*getErrorHandler(), result, stream_.get());
}

std::size_t zv_zip::getStreamBytesTaken() const {
    return stream_ ? stream_->bytesTaken() : 0;
}

// True once the end has been processed, even if output is still queued, so a reader must also go
// on until it gets an empty chunk.
bool zv_zip::hasStreamEnded() const {
    return stream_ && stream_->hasEnded();
}

std::size_t zv_zip::getZipped(void* buffer, std::size_t maximum) const {
    return copyOut(zipped_, buffer, maximum);
}

std::size_t zv_zip::getUnZipped(void* buffer, std::size_t maximum) const {
    return copyOut(unzipped_, buffer, maximum);
}

} // namespace zentavo
