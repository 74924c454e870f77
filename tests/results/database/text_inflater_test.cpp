#include "results/database/text_inflater.hpp"

#include "support/gzip.hpp"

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

struct Outcome {
    std::string text;
    bool ended = false;
    int result = Z_OK;
};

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
    for (std::string_view chunk : chunks) {
        for (;;) {
            std::size_t written = 0;
            if (outcome.result != Z_OK ||
                (outcome.result = stream.convertInto(chunk, std::span(buffer), written)) != Z_OK)
                return outcome;
            outcome.text.append(buffer, 0, written);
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
        const TextInflater::Next next = inflater.next(piece);
        if (next == TextInflater::Next::kPiece) {
            if ((outcome.result = piece.result) != Z_OK)
                return outcome;
            outcome.text += piece.text();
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

TEST(TextInflater, GivesWhatOneStreamGivesForTheSameChunks) {
    const std::string text = sampleText();
    const std::string gzip = gzipped(text);
    std::string flipped = gzip;
    flipped[flipped.size() / 2] ^= 0x10;
    std::string wrongCheck = gzip;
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
        for (const std::size_t chunkSize :
             {std::size_t{29}, std::size_t{777}, std::size_t{65536}, c.bytes.size() + 1}) {
            const auto chunks = chunksOf(c.bytes, chunkSize);
            const Outcome expected = readAtOnce(chunks);
            TextInflater inflater(4096, 3, 2);
            ASSERT_EQ(inflater.startResult(), Z_OK);
            const Outcome got = readAhead(inflater, chunks);
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunkSize));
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
    }
    EXPECT_EQ(readAtOnce(chunksOf(gzip, 777)).text, text);
}

TEST(TextInflater, StartsAgainAnywhereAndStopsWhileItWorks) {
    const std::string text = sampleText();
    const std::string gzip = gzipped(text);
    const auto chunks = chunksOf(gzip, 1000);
    TextInflater inflater(1024, 4, 2);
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
