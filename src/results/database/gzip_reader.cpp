/*
 * Feeds one gzip member through a state machine whose phase survives between calls, so input may
 * be cut at any byte. convertInto drives it: header fields are taken in the order of the phases,
 * then inflate writes the text, then the trailer is compared with the CRC and length gathered on
 * the way. A phase that runs out of input returns Z_OK and goes on with the next call. start must
 * come first; restart clears what one member leaves behind so that the next can be read.
 */
#include "results/database/gzip_reader.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace kestrix_internal {
namespace {

constexpr std::size_t kFixedHeader = 10;
constexpr std::size_t kTrailer = 8;
// The trailer holds the text's CRC and then its length, each of this size.
constexpr std::size_t kCheckSize = 4;
constexpr std::size_t kTwoBytes = 2;
constexpr unsigned char kMagic1 = 0x1f;
constexpr unsigned char kMagic2 = 0x8b;
constexpr unsigned char kHeaderCheckFlag = 0x02;
constexpr unsigned char kExtraFlag = 0x04;
constexpr unsigned char kNameFlag = 0x08;
constexpr unsigned char kCommentFlag = 0x10;
constexpr unsigned char kReservedFlags = 0xe0;
constexpr std::uint32_t kLow16 = 0xffff;
constexpr std::uint64_t kLow32 = 0xffffffff;

// Least significant byte first, so the loop runs from the last byte down: 0x34 0x12 gives 0x12,
// then 0x1200 | 0x34 = 0x1234. `size` may be at most four.
std::uint32_t littleEndian(const unsigned char* bytes, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t at = size; at-- > 0;)
        value = (value << 8) | bytes[at];
    return value;
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

GzipReader::~GzipReader() {
    // Without a successful start zlib holds no state to free.
    if (started_)
        inflateEnd(&stream_);
}

int GzipReader::start() {
    // Raw deflate data with the largest window, as zlib reads that of a gzip member.
    const int result = inflateInit2(&stream_, -MAX_WBITS);
    started_ = result == Z_OK;
    return result;
}

int GzipReader::restart() {
    if (!started_)
        return Z_STREAM_ERROR;
    // flags_ needs no reset, since readFixed sets it before any phase consults it. Zero is the
    // starting value of both CRCs.
    phase_ = Phase::kFixed;
    have_ = 0;
    extraLeft_ = 0;
    headerCheck_ = 0;
    textCheck_ = 0;
    textLength_ = 0;
    message_ = nullptr;
    return inflateReset(&stream_);
}

// Ends the member for good: kFailed lies past kData, so no reader runs again and convertInto
// repeats Z_DATA_ERROR until restart.
int GzipReader::refuse(const char* message) {
    message_ = message;
    phase_ = Phase::kFailed;
    return Z_DATA_ERROR;
}

// Each of these four tests its own flag and otherwise hands on to the next, so absent fields are
// skipped in one step. With flags 0x10, afterFixed passes through afterExtra and afterName and
// gives kComment.
GzipReader::Phase GzipReader::afterFixed() const {
    return (flags_ & kExtraFlag) != 0 ? Phase::kExtraLength : afterExtra();
}

GzipReader::Phase GzipReader::afterExtra() const {
    return (flags_ & kNameFlag) != 0 ? Phase::kName : afterName();
}

GzipReader::Phase GzipReader::afterName() const {
    return (flags_ & kCommentFlag) != 0 ? Phase::kComment : afterComment();
}

GzipReader::Phase GzipReader::afterComment() const {
    return (flags_ & kHeaderCheckFlag) != 0 ? Phase::kHeaderCheck : Phase::kData;
}

int GzipReader::convertInto(std::string_view& input, std::span<char> output, std::size_t& written) {
    written = 0;
    if (phase_ == Phase::kFailed)
        return Z_DATA_ERROR;
    // Even a member whose text is complete needs room in `output` to have its trailer read,
    // because an empty span returns before any input is taken.
    if (phase_ == Phase::kEnded || output.empty())
        return Z_OK;
    if (const int result = readHeader(input); result != Z_OK)
        return result;
    // Not an else of the header step: one call can finish the header, inflate the text and read
    // the trailer. `written` may be above zero even when an error is returned.
    if (phase_ == Phase::kData) {
        if (const int result = readData(input, output, written); result != Z_OK)
            return result;
    }
    if (phase_ == Phase::kTrailer)
        return readTrailer(input);
    return Z_OK;
}

int GzipReader::readHeader(std::string_view& input) {
    // zlib checks each field as soon as all of its bytes are there.
    while (phase_ < Phase::kData && !input.empty()) {
        if (const int result = readHeaderField(input); result != Z_OK)
            return result;
    }
    // An extra field of no bytes is complete without input.
    if (phase_ == Phase::kExtra && extraLeft_ == 0)
        phase_ = afterExtra();
    return Z_OK;
}

int GzipReader::readHeaderField(std::string_view& input) {
    switch (phase_) {
    case Phase::kFixed:
        return readFixed(input);
    case Phase::kExtraLength:
        readExtraLength(input);
        return Z_OK;
    case Phase::kExtra:
        readExtra(input);
        return Z_OK;
    case Phase::kName:
    case Phase::kComment:
        readZeroEnded(input);
        return Z_OK;
    case Phase::kHeaderCheck:
        return readHeaderCheck(input);
    default:
        return Z_OK;
    }
}

// Adds to what earlier calls left in bytes_, and have_ remembers how much that is. The caller sets
// have_ back to 0 once it has used a complete field; otherwise the next field would start in the
// middle of the buffer.
bool GzipReader::takeHeaderBytes(std::string_view& input, std::size_t size, bool checked) {
    const std::size_t take = std::min(size - have_, input.size());
    std::memcpy(bytes_.data() + have_, input.data(), take);
    // The header's own check covers every byte before it.
    if (checked)
        headerCheck_ = static_cast<std::uint32_t>(crc32(headerCheck_, bytesOf(input), take));
    input.remove_prefix(take);
    have_ += take;
    return have_ == size;
}

void GzipReader::skipHeaderBytes(std::string_view& input, std::size_t size) {
    headerCheck_ = static_cast<std::uint32_t>(crc32(headerCheck_, bytesOf(input), size));
    input.remove_prefix(size);
}

int GzipReader::readFixed(std::string_view& input) {
    const bool complete = takeHeaderBytes(input, kFixedHeader);
    // The tests run on every call, complete or not, so a wrong start is refused early. Method and
    // flags are judged together once four bytes are there, as zlib reads them as a pair: three
    // bytes with a bad method still give Z_OK.
    if (have_ >= 2 && (bytes_[0] != kMagic1 || bytes_[1] != kMagic2))
        return refuse("incorrect header check");
    if (have_ >= 4 && bytes_[2] != Z_DEFLATED)
        return refuse("unknown compression method");
    if (have_ >= 4 && (bytes_[3] & kReservedFlags) != 0)
        return refuse("unknown header flags set");
    if (complete) {
        flags_ = bytes_[3];
        have_ = 0;
        phase_ = afterFixed();
    }
    return Z_OK;
}

void GzipReader::readExtraLength(std::string_view& input) {
    if (!takeHeaderBytes(input, kTwoBytes))
        return;
    extraLeft_ = littleEndian(bytes_.data(), kTwoBytes);
    have_ = 0;
    phase_ = Phase::kExtra;
}

void GzipReader::readExtra(std::string_view& input) {
    const std::size_t take = std::min(extraLeft_, input.size());
    skipHeaderBytes(input, take);
    extraLeft_ -= take;
    if (extraLeft_ == 0)
        phase_ = afterExtra();
}

void GzipReader::readZeroEnded(std::string_view& input) {
    // Up to and with the zero that ends the name or the comment.
    const std::size_t end = input.find('\0');
    // Nothing of the text is kept, so a name cut between two calls needs no record but the phase.
    // For "ab\0" followed by more, `end` is 2 and three bytes are passed over.
    skipHeaderBytes(input, end == std::string_view::npos ? input.size() : end + 1);
    if (end != std::string_view::npos)
        phase_ = phase_ == Phase::kName ? afterName() : afterComment();
}

int GzipReader::readHeaderCheck(std::string_view& input) {
    if (!takeHeaderBytes(input, kTwoBytes, /*checked=*/false))
        return Z_OK;
    have_ = 0;
    // The stored check is the low half of the CRC-32 over the header bytes before it, which is why
    // these two were gathered unchecked.
    if (littleEndian(bytes_.data(), kTwoBytes) != (headerCheck_ & kLow16))
        return refuse("header crc mismatch");
    phase_ = Phase::kData;
    return Z_OK;
}

int GzipReader::readData(std::string_view& input, std::span<char> output, std::size_t& written) {
    stream_.next_in = bytesOf(input);
    // Both sizes must fit zlib's uInt, because the bytes taken and written are worked out as
    // differences from the counts that inflate leaves.
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = reinterpret_cast<Bytef*>(output.data());
    stream_.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream_, Z_NO_FLUSH);
    written = output.size() - stream_.avail_out;
    input.remove_prefix(input.size() - stream_.avail_in);
    // Runs before the result is looked at, so the check and the length cover every byte handed
    // out. An error of inflate leaves message_ null, and message() then gives zlib's words.
    textCheck_ = libdeflate_crc32(textCheck_, output.data(), written);
    textLength_ += written;
    if (result == Z_STREAM_END) {
        phase_ = Phase::kTrailer;
        have_ = 0;
        return Z_OK;
    }
    // Z_BUF_ERROR only says that there was nothing to do.
    return result == Z_BUF_ERROR ? Z_OK : result;
}

int GzipReader::readTrailer(std::string_view& input) {
    const std::size_t before = have_;
    const std::size_t take = std::min(kTrailer - have_, input.size());
    std::memcpy(bytes_.data() + have_, input.data(), take);
    input.remove_prefix(take);
    have_ += take;
    // Compares the CRC just once, in the call that brings its fourth byte. If three bytes came
    // before and five come now, `before` is 3 and have_ is 8, and both checks happen in this call.
    if (before < kCheckSize && have_ >= kCheckSize &&
        littleEndian(bytes_.data(), kCheckSize) != textCheck_)
        return refuse("incorrect data check");
    if (have_ < kTrailer)
        return Z_OK;
    // The trailer stores the length modulo 2^32, so a text of 4294967301 bytes must have 5 here.
    if (littleEndian(bytes_.data() + kCheckSize, kCheckSize) != (textLength_ & kLow32))
        return refuse("incorrect length check");
    phase_ = Phase::kEnded;
    return Z_OK;
}

} // namespace kestrix_internal
