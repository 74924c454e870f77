/*
 * Converts bytes to base64 text and back, three bytes to four characters at a time. Encoding sizes
 * the whole text first and then fills it, with line breaks between groups if asked. Decoding skips
 * white space between groups, writes into the caller's buffer and throws with the position of the
 * first fault.
 */
#include "platform/base64.hpp"

#include "kestrix/platform/exceptions.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace kestrix_internal {
namespace {

using NARROW_CHAR_PAL::AssertFailure;
using NARROW_CHAR_PAL::StrDecodeError;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupCharacters = 4;

/// The value of each character, or -1.
constexpr auto kDigitValues = [] {
    // There is an entry for every unsigned char, so looking up any input character stays in range.
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t value = 0; value < kAlphabet.size(); ++value)
        values[static_cast<unsigned char>(kAlphabet[value])] = static_cast<std::int8_t>(value);
    return values;
}();

// Gives 19 groups for lines of 76 and 16 for lines of 64. For one line the result is so large that
// no break is ever due.
std::size_t groupsPerLine(unsigned flags) {
    switch (flags) {
    case kBase64LinesOf76:
        return 76 / kGroupCharacters;
    case kBase64LinesOf64:
        return 64 / kGroupCharacters;
    case kBase64OneLine:
        return std::numeric_limits<std::size_t>::max();
    default:
        throw AssertFailure("Unknown flag(s)", __LINE__, __FILE__);
    }
}

/// Writes the four characters of a group of one to three bytes at `text`.
void encodeGroup(const unsigned char* bytes, std::size_t count, char* text) {
    if (count == kGroupBytes) {
        // The bytes 77, 97, 110 split into the values 19, 22, 5, 46 and give "TWFu".
        const std::uint32_t bits =
            std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]};
        for (std::size_t i = 0; i < kGroupCharacters; ++i)
            text[i] = kAlphabet[bits >> (18 - 6 * i) & 0x3f];
        return;
    }
    // Missing bytes count as zero bits, and count + 1 characters carry data: the single byte 77
    // gives "TQ==".
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kGroupBytes; ++i)
        bits = bits << 8 | (i < count ? bytes[i] : 0u);
    for (std::size_t i = 0; i < kGroupCharacters; ++i)
        text[i] = i <= count ? kAlphabet[bits >> (18 - 6 * i) & 0x3f] : kPadding;
}

struct DecodedGroup {
    std::uint32_t bits = 0;
    std::size_t byteCount = kGroupBytes;
};

// White space inside a group is illegal, as only base64Decode skips it, and only between groups.
DecodedGroup decodeGroup(std::string_view text, std::size_t start) {
    if (text.size() - start < kGroupCharacters)
        throw StrDecodeError(StrDecodeError::kInputExhausted, start, __LINE__, __FILE__);
    DecodedGroup group;
    for (std::size_t at = start; at < start + kGroupCharacters; ++at) {
        group.bits <<= 6;
        if (text[at] == kPadding) {
            // One or two padding characters leave 2 or 1 bytes; a third one throws.
            if (--group.byteCount == 0)
                throw StrDecodeError(StrDecodeError::kExcessivePadding, at, __LINE__, __FILE__);
            continue;
        }
        const int value = kDigitValues[static_cast<unsigned char>(text[at])];
        // The second test rejects a character that follows padding, as in "TQ=A".
        if (value < 0 || group.byteCount < kGroupBytes)
            throw StrDecodeError(StrDecodeError::kIllegalCharacter, at, __LINE__, __FILE__);
        group.bits |= static_cast<std::uint32_t>(value);
    }
    return group;
}

} // namespace

void base64Encode(const void* bytes, std::size_t count, std::string& text, unsigned flags) {
    const std::size_t perLine = groupsPerLine(flags);
    // Rounds up, so 4 bytes make 2 groups. Breaks stand only between lines: 19 groups of a 76 line
    // need none, 20 need one, for 81 characters in all.
    const std::size_t groups = (count + kGroupBytes - 1) / kGroupBytes;
    const std::size_t lineBreaks = groups == 0 ? 0 : (groups - 1) / perLine;
    text.assign(groups * kGroupCharacters + lineBreaks, '\0');
    char* out = text.data();
    std::size_t onLine = 0;
    for (std::size_t group = 0; group < groups; ++group) {
        if (onLine == perLine) {
            *out++ = '\n';
            onLine = 0;
        }
        const std::size_t start = group * kGroupBytes;
        encodeGroup(static_cast<const unsigned char*>(bytes) + start,
                    std::min(kGroupBytes, count - start), out);
        out += kGroupCharacters;
        ++onLine;
    }
}

std::string base64Encode(std::string_view bytes) {
    std::string text;
    base64Encode(bytes.data(), bytes.size(), text, kBase64OneLine);
    return text;
}

std::size_t base64Decode(std::string_view text, std::size_t capacity, void* bytes) {
    if (!bytes)
        throw AssertFailure("bytes is NULL", __LINE__, __FILE__);
    auto* const output = static_cast<unsigned char*>(bytes);
    std::size_t written = 0;
    for (std::size_t at = 0; (at = text.find_first_not_of(" \t\n\r", at)) != std::string_view::npos;
         at += kGroupCharacters) {
        const DecodedGroup group = decodeGroup(text, at);
        // written never exceeds capacity, so the difference cannot wrap. A group that does not fit
        // is not written in part, but earlier groups are already in the buffer.
        if (group.byteCount > capacity - written)
            throw StrDecodeError(StrDecodeError::kOutputExhausted, at, __LINE__, __FILE__);
        for (std::size_t i = 0; i < group.byteCount; ++i)
            output[written++] = static_cast<unsigned char>(group.bits >> (16 - 8 * i));
    }
    return written;
}

} // namespace kestrix_internal
