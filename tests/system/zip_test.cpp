/*
 * Tests compression and decompression in the two ways zv_zip offers. Constructed with data, it
 * does the whole job at once on a zlib stream with a four-byte length in front; constructed
 * without data, it works piece by piece on gzip. In streaming, output that does not fit the
 * caller's buffer waits inside the object for the next call. An error ends the work of a stream,
 * and results up to a bad spot can still be handed out in the one-step form.
 */
#include "kestrix/system/zip.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;
using namespace zentavo;

// The letters "abc" in each of the two formats, as another program compresses them.
const std::string kZlibAbc = "\x78\x9c\x4b\x4c\x4a\x06\x00\x02\x4d\x01\x27"s;
// The s suffix matters, because a plain C string would end at the first embedded zero byte.
const std::string kGzipAbc =
    "\x1f\x8b\x08\0\0\0\0\0\x02\x03\x4b\x4c\x4a\x06\0\xc2\x41\x24\x35\x03\0\0\0"s;

// The seed is fixed, so each run gets the same bytes. Every byte carries six random bits, so the
// data cannot shrink much below three quarters of its length and its compressed form stays far
// larger than a small buffer.
std::string noise(std::size_t length) {
    std::mt19937 random(1);
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() % 64);
    return bytes;
}

TEST(ZipAtOnce, PutsTheLengthBeforeAZlibStream) {
    const zv_zip zip(false, "abc");
    // The length 3 is stored with its lowest byte first.
    EXPECT_EQ(zip.getZipped(), "\3\0\0\0"s + kZlibAbc);
    std::string buffer = "----";
    // Only the two bytes asked for are written, with no terminating zero after them.
    EXPECT_EQ(zip.getUnZipped(buffer.data(), 2), 2u);
    EXPECT_EQ(buffer, "ab--");
    EXPECT_EQ(zv_zip(false, "").getLastError(), zv_errs::ERR_KTX_ZIP_ZEROLENGTH);
}

TEST(ZipAtOnce, HandsOutOnlyTheBytesProduced) {
    const struct {
        std::string data;
        int error;
        const char* plain;
    } cases[] = {
        {"\3\0\0\0"s + kZlibAbc, zv_errs::ERR_NO_ERROR, "abc"},
        {"\3\0\0\0"s, zv_errs::ERR_NO_ERROR, ""},
        {"\x0a\0\0\0"s + kZlibAbc, zv_errs::ERR_KTX_ZIP_LENGTHDIFFERS, "abc"},
        {"\2\0\0\0"s + kZlibAbc, zv_errs::ERR_KTX_ZIP_BUFTOOSMALL, "ab"},
        {"\0\0\0\0"s + kZlibAbc, zv_errs::ERR_KTX_ZIP_BUFTOOSMALL, ""},
        {"\x0a\0\0\0"s + kZlibAbc.substr(0, 8), zv_errs::ERR_KTX_ZIP_INVALIDDATA, "abc"},
        {"\x0a\0\0\0garbage"s, zv_errs::ERR_KTX_ZIP_INVALIDDATA, ""},
        {"\1\0\x40\x06"s + kZlibAbc, zv_errs::ERR_KTX_ZIP_INVALIDDATA, ""},
    };
    // The stored length limits the output: 2 cuts "abc" to "ab", and 10 reports a difference after
    // 3 bytes. A stream cut short still yields what was decoded. The length in the last row is
    // 0x06400001, or 104857601, one above the maximum, and is refused before any output.
    for (const auto& c : cases) {
        const zv_zip zip(true, c.data);
        EXPECT_EQ(zip.getLastError(), c.error);
        EXPECT_EQ(zip.getUnZipped(), c.plain);
    }
    EXPECT_EQ(zv_zip(true, cases[2].data).getLastErrorString(),
              "Expected length of uncompressed data (10) differs from actual length (3)");
}

TEST(ZipStream, ReadsGzipByteByByteAndIgnoresWhatFollows) {
    zv_zip zip(true);
    std::string plain;
    for (const char byte : kGzipAbc) {
        // Checked before each byte is fed, so the stream may end only with the very last one.
        EXPECT_FALSE(zip.hasStreamEnded());
        plain += zip.decompressMore({byte});
    }
    EXPECT_TRUE(zip.hasStreamEnded());
    EXPECT_EQ(plain + zip.decompressMore("garbage"), "abc");
    EXPECT_TRUE(zip.isValid());
}

TEST(ZipStream, ASmallBufferGetsEverythingWithoutGapsOrOverruns) {
    const std::string plain = noise(300000);
    zv_zip compressor(false);
    std::string compressed;
    const auto feed = [&](std::string_view piece) {
        std::vector<char> buffer(1000);
        // `length` goes in as the room available and comes back as the number of bytes written.
        std::size_t length = buffer.size();
        compressor.compressMore(piece.data(), piece.size(), buffer.data(), &length);
        compressed.append(buffer.data(), length);
        return length;
    };
    compressed += compressor.compressMore(plain.substr(0, 10));
    // These 43 calls can take out at most 43000 bytes, while the noise compresses to well over
    // 200000, so most output is still pending after the loop.
    for (std::size_t at = 10; at < plain.size(); at += 7000)
        EXPECT_LE(feed(std::string_view(plain).substr(at, 7000)), 1000u);
    // An empty piece finishes the stream and fetches pending output; 0 bytes means that nothing is
    // left.
    while (feed("") > 0) {
    }
    EXPECT_TRUE(zv_zip(true).decompressMore(compressed) == plain);
}

TEST(ZipStream, ACopyKeepsThePendingOutputAndTheStream) {
    auto original = std::make_unique<zv_zip>(true);
    char first = 0;
    std::size_t length = 1;
    // There is room for one byte, so "a" comes out here and "bc" must travel with the copy, which
    // has to work without the original.
    original->decompressMore(kGzipAbc.data(), 16, &first, &length);
    zv_zip copy = *original;
    original.reset();
    EXPECT_EQ(first + copy.decompressMore(kGzipAbc.substr(16)), "abc");
    EXPECT_TRUE(copy.hasStreamEnded());
}

TEST(ZipStream, MisuseAndBadDataEndTheWork) {
    zv_zip decompressor(true);
    EXPECT_EQ(decompressor.compressMore("abc"), "");
    // Correct input after the misuse gets nothing either, and the error count stays at 1.
    EXPECT_EQ(decompressor.decompressMore(kGzipAbc), "");
    EXPECT_EQ(decompressor.getErrorHandler()->getNumberOfErrors(), 1);
    EXPECT_EQ(decompressor.getLastErrorString(),
              "Invalid streaming mode requested (initialised for decompression, streaming for "
              "compression)");

    zv_zip atOnce(false, "abc");
    atOnce.compressMore("abc");
    EXPECT_EQ(atOnce.getLastError(), zv_errs::ERR_KTX_ZIP_NOTSTREAMING);

    zv_zip withoutRoom(false);
    std::size_t length = 0;
    withoutRoom.compressMore("abc", 3, nullptr, &length);
    EXPECT_EQ(withoutRoom.getLastErrorString(), "Buffer too small - 0");

    zv_zip notGzip(true);
    // Streaming reads gzip only, so the zlib form that the one-step constructor accepts is invalid
    // here.
    notGzip.decompressMore(kZlibAbc);
    EXPECT_EQ(notGzip.getLastError(), zv_errs::ERR_KTX_ZIP_INVALIDDATA);
}

TEST(Zip, RefusesMoreThanAHundredMebibytes) {
    // 100 * 1048576 + 1 bytes, one above the maximum. The decompressor complains about the length
    // and not about the zeros, so it measures the input before decoding it.
    const std::string huge(104857601, '\0');
    zv_zip compressor(false);
    zv_zip decompressor(true);
    compressor.compressMore(huge);
    decompressor.decompressMore(huge);
    EXPECT_EQ(zv_zip(false, huge).getLastError(), zv_errs::ERR_KTX_ZIP_UNCOMPRESSEDDATATOOLONG);
    EXPECT_EQ(compressor.getLastError(), zv_errs::ERR_KTX_ZIP_UNCOMPRESSEDDATATOOLONG);
    EXPECT_EQ(decompressor.getLastErrorString(),
              "Compressed data longer (104857601) than maximum permitted (104857600)");
}

} // namespace
