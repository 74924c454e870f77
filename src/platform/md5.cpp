/*
 * Computes MD5 digests and builds on them text forms in base32 and base64 and salted password
 * hashes. A digest absorbs the whole blocks of the data in place, then a padded copy of the rest,
 * through the same block function. Checking a password hashes it again with the salt cut from the
 * stored text and compares the two texts.
 */
#include "platform/md5.hpp"

#include "platform/base64.hpp"
#include "platform/little_endian.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace kestrix_internal {
namespace {

constexpr std::size_t kBlockSize = 64;
constexpr int kSteps = 64;
constexpr int kStepsPerRound = 16;
// One row per round, used in turn by its steps: step 18 is in row 1, column 2, and rotates by 14.
constexpr int kRotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::string_view kPasswordMarker = "$1$";
constexpr std::size_t kSaltLength = 8;
constexpr std::size_t kShortestStoredForm = 10;

using Md5State = std::array<std::uint32_t, 4>;

/// The constant of each step: the first 32 bits of the sine of its number.
const std::array<std::uint32_t, kSteps>& stepConstants() {
    static const auto constants = [] {
        std::array<std::uint32_t, kSteps> sines;
        // The angle is in radians and the cast drops the fraction: step 0 gives sin(1) =
        // 0.84147..., which becomes 0xd76aa478.
        for (int step = 0; step < kSteps; ++step)
            sines[step] = static_cast<std::uint32_t>(std::ldexp(std::abs(std::sin(step + 1)), 32));
        return sines;
    }();
    return constants;
}

struct StepInput {
    std::uint32_t mixed;
    int wordIndex;
};

// Gives the round's mix of three state words and the block word to add. Each round visits all 16
// words in its own order: step 17 takes word (5 * 17 + 1) % 16 = 6.
StepInput stepInput(int step, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    switch (step / kStepsPerRound) {
    case 0:
        return {(b & c) | (~b & d), step};
    case 1:
        return {(b & d) | (c & ~d), (5 * step + 1) % 16};
    case 2:
        return {b ^ c ^ d, (3 * step + 5) % 16};
    default:
        return {c ^ (b | ~d), 7 * step % 16};
    }
}

void absorbBlock(Md5State& state, const char* block) {
    const auto& constants = stepConstants();
    Md5State working = state;
    for (int step = 0; step < kSteps; ++step) {
        const auto [a, b, c, d] = working;
        const auto [mixed, wordIndex] = stepInput(step, b, c, d);
        const std::uint32_t sum =
            a + mixed + constants[step] + loadLittleEndian<std::uint32_t>(block + 4 * wordIndex);
        working = {d, b + std::rotl(sum, kRotations[step / kStepsPerRound][step % 4]), b, c};
    }
    // The steps alone could be run backwards; adding the state from before the block prevents
    // that.
    for (std::size_t i = 0; i < state.size(); ++i)
        state[i] += working[i];
}

/// Returns the bytes that fill no block.
std::string_view absorbBlocks(Md5State& state, std::string_view data) {
    for (; data.size() >= kBlockSize; data.remove_prefix(kBlockSize))
        absorbBlock(state, data.data());
    return data;
}

// Four random bytes encode to six characters and "==", exactly kSaltLength. The padding has to
// stay, or verifyPassword would cut the salt at the wrong place.
std::string drawSalt() {
    const std::uint32_t bits = std::random_device("/dev/urandom")();
    return zv_md5::toBase64(&bits, sizeof bits, /*urlSafe=*/false);
}

/// Takes as long wherever the texts differ, so that its timing gives nothing of a digest away.
bool equalInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Differing bits are gathered over the full length, with no early exit. Only a difference in
    // length returns at once.
    int difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

} // namespace

std::string zv_md5::digest(std::string_view data) {
    Md5State state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::string tail = concat(absorbBlocks(state, data), '\x80');
    const std::uint64_t bitCount = data.size() * 8;
    // Zeros leave just room for the eight-byte length at a block's end. A rest of 3 bytes grows to
    // 4 with the marker, then 56, then 64; a rest of 60 has no room left and fills two blocks, 128
    // bytes.
    while ((tail.size() + sizeof bitCount) % kBlockSize != 0)
        tail += '\0';
    appendLittleEndian(tail, bitCount);
    absorbBlocks(state, tail);

    std::string bytes;
    for (const std::uint32_t word : state)
        appendLittleEndian(bytes, word);
    return bytes;
}

std::string zv_md5::md5Text(std::string_view data, bool base32) {
    const std::string bytes = digest(data);
    return base32 ? toBase32(bytes.data(), bytes.size())
                  : toBase64(bytes.data(), bytes.size(), /*urlSafe=*/true);
}

std::string zv_md5::md5Text(const void* data, std::size_t length, bool base32) {
    return md5Text(viewOf(data, length), base32);
}

std::string zv_md5::toBase32(const void* data, std::size_t length) {
    constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
    std::string text;
    unsigned bits = 0;
    int bitCount = 0;
    for (const char byte : viewOf(data, length)) {
        // Bits already written are not cleared: they drift up and out of the word, and the mask
        // hides them meanwhile.
        bits = bits << 8 | static_cast<unsigned char>(byte);
        for (bitCount += 8; bitCount >= 5; bitCount -= 5)
            text += kAlphabet[bits >> (bitCount - 5) & 0x1f];
    }
    // Left-over bits are padded with zeros on the right. A digest's 128 bits give 25 characters
    // and 3 bits over, so 26 in all, without padding characters.
    if (bitCount > 0)
        text += kAlphabet[bits << (5 - bitCount) & 0x1f];
    return text;
}

std::string zv_md5::toBase64(const void* data, std::size_t length, bool urlSafe) {
    constexpr std::size_t kLineLength = 76;
    std::string text;
    base64Encode(data, length, text, kBase64LinesOf76);
    // Closes a last line that is exactly full: 57 bytes make 76 characters and get an LF, while a
    // shorter last line gets none.
    if (text.size() % (kLineLength + 1) == kLineLength)
        text += '\n';
    if (urlSafe) {
        std::ranges::replace(text, '+', '-');
        std::ranges::replace(text, '/', '_');
        std::erase(text, '=');
    }
    return text;
}

std::string zv_md5::hashPassword(const std::string& salt, const std::string& password) {
    // A salt of any other length is replaced by a random one, so an empty salt asks for a fresh
    // hash.
    const std::string usedSalt = salt.size() == kSaltLength ? salt : drawSalt();
    return concat(kPasswordMarker, usedSalt, base64Encode(digest(usedSalt + password)));
}

int zv_md5::verifyPassword(const std::string& stored, const std::string& password) {
    if (stored.size() < kShortestStoredForm)
        return kStoredFormTooShort;
    // The length check above keeps substr's start within the text. A stored text too short to hold
    // a full salt is hashed with a drawn one.
    const std::string salt = stored.substr(kPasswordMarker.size(), kSaltLength);
    return equalInConstantTime(hashPassword(salt, password), stored) ? kPasswordMatches
                                                                     : kPasswordDiffers;
}

} // namespace kestrix_internal
