/*
 * Checks TextInflater against ZlibStream: both take the same bytes cut into the same chunks and
 * must agree on the zlib result, on whether the stream ended and on the text. One helper drives
 * each decoder and fills an Outcome, and a third compares the two, so damaged input needs no
 * hand-written expectation. Agreement alone could hide a mistake common to both, so the tests also
 * compare with the original text. The last test reuses one inflater through restarts and abandons
 * another early.
 */
#include "results/database/text_inflater.hpp"

#include "support/gzip.hpp"
#include "system/zlib_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::TextInflater;
using kestrix_internal::ZlibStream;

// `ended` stays false after a failure or an early stop, because both readers return before setting
// it; `text` then holds what came before.
struct Outcome {
    std::string text;
    bool ended = false;
    int result = Z_OK;
};

// The chunks are views, so `bytes` must outlive them. `size` must not be zero, or the loop would
// never advance. Ten bytes at size 4 give chunks of 4, 4 and 2; empty input gives none.
std::vector<std::string_view> chunksOf(std::string_view bytes, std::size_t size) {
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0; at < bytes.size(); at += size)
        chunks.push_back(bytes.substr(at, size));
    return chunks;
}

/// One stream fed the chunks in turn, each only once the stream gives nothing more of the last.
Outcome readAtOnce(const std::vector<std::string_view>& chunks) {
    ZlibStream stream(/*decompresses=*/true);
    Outcome outcome;
    outcome.result = stream.start();
    std::string buffer(1000, '\0');
    // The inner loop relies on convertInto shortening `chunk` as it consumes it. `chunk` is a
    // copy, so the caller's vector stays whole for the second decoder.
    for (std::string_view chunk : chunks) {
        for (;;) {
            std::size_t written = 0;
            if (outcome.result != Z_OK ||
                (outcome.result = stream.convertInto(chunk, std::span(buffer), written)) != Z_OK)
                return outcome;
            outcome.text.append(buffer, 0, written);
            // An emptied chunk is not enough to stop on, since zlib may still hold output that did
            // not fit the buffer.
            if (written == 0 && (chunk.empty() || stream.hasEnded()))
                break;
        }
        if (stream.hasEnded())
            break;
    }
    outcome.ended = stream.hasEnded();
    return outcome;
}

/// The same chunks through the decompressor that works ahead, read as the stored text is.
Outcome readAhead(TextInflater& inflater, const std::vector<std::string_view>& chunks,
                  std::size_t stopAfter = std::string::npos) {
    Outcome outcome;
    std::size_t fed = 0;
    TextInflater::Piece piece;
    for (;;) {
        while (fed < chunks.size() && inflater.wantsInput())
            inflater.feed(chunks[fed++]);
        // Used-up input ends the loop only when no chunk is left to feed; otherwise the next round
        // feeds more.
        const TextInflater::Next next = inflater.next(piece);
        if (next == TextInflater::Next::kPiece) {
            if ((outcome.result = piece.result) != Z_OK)
                return outcome;
            outcome.text += piece.text();
            // Tested after a whole piece is appended, so the text may run past `stopAfter`. The
            // inflater is left in mid-stream for the caller to restart or destroy.
            if (outcome.text.size() >= stopAfter)
                return outcome;
        } else if (next == TextInflater::Next::kEnded ||
                   (next == TextInflater::Next::kInputUsedUp && fed == chunks.size())) {
            break;
        }
    }
    outcome.ended = inflater.hasEnded();
    return outcome;
}

/// Whether the decompressor that works ahead agrees with zlib's own gzip decoding on `bytes`
/// cut into chunks of `chunkSize`.
void expectTheSameOutcome(const std::string& bytes, std::size_t chunkSize) {
    const auto chunks = chunksOf(bytes, chunkSize);
    const Outcome expected = readAtOnce(chunks);
    TextInflater inflater(4096, 3, 2);
    // A failed ASSERT leaves only this helper; the calling test goes on to its next case.
    ASSERT_EQ(inflater.startResult(), Z_OK);
    const Outcome got = readAhead(inflater, chunks);
    EXPECT_EQ(got.result, expected.result);
    EXPECT_EQ(got.ended, expected.ended);
    if (expected.result == Z_OK) {
        EXPECT_EQ(got.text, expected.text);
    } else {
        // Output before a failure comes in pieces of another size.
        const std::size_t common = std::min(got.text.size(), expected.text.size());
        EXPECT_EQ(got.text.substr(0, common), expected.text.substr(0, common));
    }
}

/// A gzip member around the deflate data of `gzip`, with a header of the fields given.
std::string member(const std::string& gzip, unsigned char flags, const std::string& fields,
                   int headerCheck = 0) {
    // `gzip` must have a bare 10-byte header without optional fields. Its last 8 bytes, the CRC-32
    // and then the length, are carried over unchanged.
    constexpr std::size_t kHeader = 10;
    constexpr std::size_t kTrailer = 8;
    std::string header = std::string("\x1f\x8b\x08", 3) + static_cast<char>(flags) +
                         std::string(5, '\0') + '\x03' + fields;
    // Flag 0x02 announces a header check: the low 16 bits of the CRC-32 of the header so far, low
    // byte first, so 0x1234 is stored as 0x34, 0x12. A nonzero `headerCheck` makes it wrong.
    if (flags & 0x02) {
        const auto check =
            static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(header.data()),
                                        static_cast<uInt>(header.size()))) +
            static_cast<unsigned>(headerCheck);
        header += static_cast<char>(check & 0xff);
        header += static_cast<char>((check >> 8) & 0xff);
    }
    return header + gzip.substr(kHeader, gzip.size() - kHeader - kTrailer) +
           gzip.substr(gzip.size() - kTrailer);
}

// The fixed seed and the plain remainder give the same text on every run; a standard distribution
// could differ between libraries.
std::string sampleText() {
    std::mt19937 random(3);
    std::string text;
    for (int line = 0; line < 5000; ++line) {
        text += "line" + std::to_string(line) + "=";
        for (int value = 0; value < 5; ++value)
            text += std::to_string(random() % 100000) + (value < 4 ? "," : "\n");
    }
    return text;
}

TEST(TextInflaterThread, GivesWhatOneStreamGivesForTheSameChunks) {
    const std::string text = sampleText();
    const std::string gzip = gzipped(text);
    std::string flipped = gzip;
    flipped[flipped.size() / 2] ^= 0x10;
    std::string wrongCheck = gzip;
    // The CRC-32 fills the bytes from size - 8 to size - 5, so this damages the check and leaves
    // the deflate data intact.
    wrongCheck[wrongCheck.size() - 6] ^= 0x01;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"whole", gzip},
        {"followed by other bytes", gzip + "trailing bytes"},
        {"cut short", gzip.substr(0, gzip.size() - 5)},
        {"cut in half", gzip.substr(0, gzip.size() / 2)},
        {"a bit flipped", flipped},
        {"a wrong check", wrongCheck},
        {"not gzip", "plain text, not compressed"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // The last size gives a single chunk, and the + 1 keeps it above zero for the empty case.
        for (const std::size_t chunkSize :
             {std::size_t{29}, std::size_t{777}, std::size_t{65536}, c.bytes.size() + 1}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunkSize));
            expectTheSameOutcome(c.bytes, chunkSize);
        }
    }
    // Ties the reference decoder to the original text, which the comparisons above do not do.
    EXPECT_EQ(readAtOnce(chunksOf(gzip, 777)).text, text);
}

TEST(TextInflaterThread, ReadsTheHeaderAndTheTrailerAsZlibDoes) {
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "value" + std::to_string(line) + "\n";
    const std::string gzip = gzipped(text);
    // The explicit length 2 keeps the zero byte; together they store the field's length, 5, low
    // byte first.
    const std::string extra = std::string("\x05\x00", 2) + "extra";
    std::string wrongLength = gzip;
    wrongLength[wrongLength.size() - 2] ^= 0x01;
    std::string wrongCheck = gzip;
    wrongCheck[wrongCheck.size() - 7] ^= 0x01;
    // Flag bits choose the header fields: 0x04 extra, 0x08 name, 0x10 comment. The fields must be
    // passed in that order, as member() appends them untouched, with a zero byte closing name and
    // comment.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain", gzip},
        {"every field", member(gzip, 0x1f, extra + "name" + '\0' + "comment" + '\0')},
        {"an empty extra field", member(gzip, 0x06, std::string(2, '\0'))},
        {"a wrong header check", member(gzip, 0x0a, std::string("name") + '\0', 1)},
        {"a reserved flag", member(gzip, 0x20, "")},
        {"another method", "\x1f\x8b\x07" + gzip.substr(3)},
        {"another magic", "\x1f\x8c" + gzip.substr(2)},
        {"a wrong length", wrongLength},
        {"a wrong check", wrongCheck},
        {"a wrong check cut short", wrongCheck.substr(0, wrongCheck.size() - 2)},
    };
    for (const auto& c : cases) {
        // Cut short at every byte too, in chunks of one byte and of a few.
        for (std::size_t size = 1; size <= c.bytes.size(); ++size) {
            for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{3}, size}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes in " +
                             std::to_string(chunkSize));
                expectTheSameOutcome(c.bytes.substr(0, size), chunkSize);
            }
        }
    }
    // 0x1e sets the four optional fields but not the text flag, and the reference must still
    // recover the text.
    EXPECT_EQ(readAtOnce(chunksOf(member(gzip, 0x1e, extra + "n" + '\0' + "c" + '\0'), 5)).text,
              text);
}

TEST(TextInflaterThread, StartsAgainAnywhereAndStopsWhileItWorks) {
    const std::string text = sampleText();
    const std::string gzip = gzipped(text);
    const auto chunks = chunksOf(gzip, 1000);
    TextInflater inflater(1024, 4, 2);
    // Each round restarts once from mid-stream and once after the end. Output left over from the
    // stopped read would make `whole.text` differ from `text`.
    for (const std::size_t stopAfter : {std::size_t{1}, std::size_t{50000}, text.size() / 2}) {
        EXPECT_GE(readAhead(inflater, chunks, stopAfter).text.size(), stopAfter);
        ASSERT_EQ(inflater.restart(), Z_OK);
        const Outcome whole = readAhead(inflater, chunks);
        EXPECT_EQ(whole.text, text);
        EXPECT_TRUE(whole.ended);
        ASSERT_EQ(inflater.restart(), Z_OK);
    }
    // Destroyed with pieces made and a chunk half read.
    TextInflater busy(512, 2, 2);
    EXPECT_FALSE(readAhead(busy, chunks, 10).text.empty());
}

} // namespace
} // namespace kestrix_test
