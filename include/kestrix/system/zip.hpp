#pragma once

#include "kestrix/logging/errors.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kestrix_internal {
class ZlibStream;
}

namespace zentavo {

/// Compresses and decompresses bytes, in one of two ways that have different formats.
///
/// **At once.** The constructor takes the data, and `getZipped` or `getUnZipped` gives the result.
/// The format is the server's own: the plain length in four bytes, least significant first, then a
/// zlib stream.
///
/// **Piece by piece**, in the gzip format. Each call takes a piece and hands out a chunk of the
/// result, which may be empty. After the last piece, pass empty ones until nothing comes back:
///
///     zv_zip zip(/*decompress=*/false);
///     for (const std::string& piece : pieces)
///         out << zip.compressMore(piece);
///     for (std::string chunk; !(chunk = zip.compressMore("")).empty();)
///         out << chunk;
///
/// No piece, and no plain data handled at once, may exceed 100 MiB. Failures go to the error list,
/// and an object that is no longer valid hands out nothing more.
class zv_zip : public zv_errors {
public:
    /// Starts one gzip stream.
    explicit zv_zip(bool decompress);

    /// Compresses or decompresses at once. Four bytes or fewer decompress to nothing.
    zv_zip(bool decompress, const std::string& data);
    zv_zip(bool decompress, const void* data, std::size_t length);

    /// A copy goes on with the stream from the same point, independently.
    zv_zip(const zv_zip& other);
    zv_zip& operator=(const zv_zip& other);
    void copyFrom(const zv_zip* other);
    ~zv_zip();

    /// An empty piece ends the stream, and later input is ignored.
    std::string compressMore(const std::string& piece);

    /// Input after the end of the gzip stream is ignored.
    std::string decompressMore(const std::string& piece);

    /// The same with a buffer. `*outputLength` gives its size, which must not be 0, and receives
    /// the length of the chunk. With a null `output` or `outputLength`, fetch the chunk with
    /// `getZipped` or `getUnZipped`.
    void compressMore(const void* input, std::size_t inputLength, void* output,
                      std::size_t* outputLength);
    void decompressMore(const void* input, std::size_t inputLength, void* output,
                        std::size_t* outputLength);

    /// Whether the gzip stream has reached its end, which one that was cut short never does.
    bool hasStreamEnded() const;

    /// How many of the bytes given so far belong to the stream. Those after its end do not.
    std::size_t getStreamBytesTaken() const;

    /// The compressed bytes: all of them, or those of the latest piece or chunk.
    std::string getZipped() const { return zipped_; }
    std::size_t getZippedLen() const { return zipped_.size(); }

    /// Copies at most `maximum` bytes, and returns how many.
    std::size_t getZipped(void* buffer, std::size_t maximum) const;

    /// The plain bytes, in the same way.
    std::string getUnZipped() const { return unzipped_; }
    std::size_t getUnZippedLen() const { return unzipped_.size(); }
    std::size_t getUnZipped(void* buffer, std::size_t maximum) const;

private:
    void compressAtOnce(std::string_view plain);
    void decompressAtOnce(std::string_view compressed);
    bool canStream(bool decompress);
    std::string_view streamMore(bool decompress, std::string_view piece, std::size_t chunkSize);
    void streamMoreInto(bool decompress, std::string_view piece, void* output,
                        std::size_t* outputLength);
    void recordZlibFailure(int result);

    std::string zipped_;
    std::string unzipped_;
    std::unique_ptr<kestrix_internal::ZlibStream> stream_;
};

} // namespace zentavo
