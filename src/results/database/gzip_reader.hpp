#pragma once

#define ZLIB_CONST
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrix_internal {

/// Decompresses one gzip member: zlib inflates the deflate data, and the header and the trailer
/// are read here, so that the check of the text is computed by a faster CRC than zlib's.
///
/// It accepts and refuses what zlib's own gzip decoding does, at the same byte: the header's
/// magic, method, reserved flags, extra field, name, comment and header check; the deflate data;
/// the trailer's check and length. Results are zlib's. It cannot be moved, because zlib's state
/// points back at it.
class GzipReader {
public:
    GzipReader() = default;
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    /// Must succeed before anything is converted.
    int start();
    /// Back to the start of a new member, keeping zlib's allocations.
    int restart();

    /// Converts from the front of `input` straight into `output` until one of them is used up or
    /// the member ends; `input` loses what was taken and `written` receives how many bytes were
    /// written. Once the member has ended, nothing more is taken.
    int convertInto(std::string_view& input, std::span<char> output, std::size_t& written);

    bool hasEnded() const { return phase_ == Phase::kEnded; }
    /// zlib's words for its latest failure, or this reader's; may be null.
    const char* message() const { return message_ ? message_ : stream_.msg; }

private:
    enum class Phase {
        kFixed,
        kExtraLength,
        kExtra,
        kName,
        kComment,
        kHeaderCheck,
        kData,
        kTrailer,
        kEnded,
        kFailed,
    };

    /// Takes header bytes; Z_OK while it is incomplete or when it is complete.
    int readHeader(std::string_view& input);
    /// Takes bytes of the header field that the phase names.
    int readHeaderField(std::string_view& input);
    int readFixed(std::string_view& input);
    void readExtraLength(std::string_view& input);
    void readExtra(std::string_view& input);
    /// The name or the comment, whichever the phase names.
    void readZeroEnded(std::string_view& input);
    int readHeaderCheck(std::string_view& input);
    /// Gathers the header bytes of a field of `size` bytes; true once all are there. `checked`
    /// bytes count towards the header's check.
    bool takeHeaderBytes(std::string_view& input, std::size_t size, bool checked = true);
    /// Passes over `size` bytes, which count towards the header's check.
    void skipHeaderBytes(std::string_view& input, std::size_t size);
    int readData(std::string_view& input, std::span<char> output, std::size_t& written);
    int readTrailer(std::string_view& input);
    /// The phase after the fixed part, the extra field, the name and the comment.
    Phase afterFixed() const;
    Phase afterExtra() const;
    Phase afterName() const;
    Phase afterComment() const;
    int refuse(const char* message);

    z_stream stream_{};
    bool started_ = false;
    Phase phase_ = Phase::kFixed;
    unsigned char flags_ = 0;
    /// The bytes of the part being read: the fixed header, a length, a check or the trailer.
    std::array<unsigned char, 10> bytes_{};
    std::size_t have_ = 0;
    std::size_t extraLeft_ = 0;
    std::uint32_t headerCheck_ = 0;
    std::uint32_t textCheck_ = 0;
    std::uint64_t textLength_ = 0;
    const char* message_ = nullptr;
};

} // namespace kestrix_internal
