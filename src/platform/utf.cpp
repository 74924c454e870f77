/*
 * Converts between UTF-8 and wide units one character at a time. A single loop reads a code point,
 * writes it in the other encoding and only then advances the source; overloads on the unit type
 * pick the reader and writer. When the loop stops early, both positions therefore stand just after
 * the last whole character converted. The public functions return its result as it is, while the
 * locale facet translates it into codecvt terms.
 */
#include "platform/utf.hpp"

#include "kestrix/platform/exceptions.hpp"

#include <algorithm>
#include <bit>

namespace kestrix_internal {
namespace {

constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;
constexpr char32_t kFirstNeedingPair = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

/// By the length of a UTF-8 sequence: the marks of its lead byte, and the least code point that
/// needs so many bytes.
constexpr unsigned char kLeadMarks[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
// Entry 1 is 0, so the search for a length in writeCharacter stops there at the latest, even for
// code point 0.
constexpr char32_t kLeastCodePoint[] = {0, 0, 0x80, 0x800, 0x10000};
constexpr int kLongestSequence = 4;

bool isSurrogate(char32_t unit) {
    return unit >= kFirstHighSurrogate && unit <= kLastLowSurrogate;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= kFirstLowSurrogate && unit <= kLastLowSurrogate;
}

/// One character of a source, and the number of units that it takes there.
struct Character {
    UtfResult result;
    char32_t codePoint = 0;
    int length = 0;
};

/// The length that a lead byte announces, even if no such sequence is well formed.
int announcedLength(unsigned char lead) {
    constexpr int kLongestAnnounced = 6;
    const int marks = std::countl_one(lead);
    return marks < 2 ? 1 : std::min(marks, kLongestAnnounced);
}

Character readCharacter(const char* source, const char* end, bool strict) {
    const auto lead = static_cast<unsigned char>(*source);
    if (lead < 0x80)
        return {UtfResult::kOk, lead, 1};
    const int length = announcedLength(lead);
    // Keeps the loop below from reading past the end. It comes before the check of the length, so
    // a lead byte announcing five or six bytes gives kSourceExhausted if fewer remain.
    if (length > end - source)
        return {UtfResult::kSourceExhausted};
    // Length 1 means a continuation byte, 0x80 to 0xBF, where a lead byte belongs.
    if (length == 1 || length > kLongestSequence)
        return {UtfResult::kSourceIllegal};

    // Taking off the marks leaves the lead's payload, and each further byte adds six bits. For E2
    // 82 AC that is 2, then 0x82, then 0x20AC.
    char32_t codePoint = lead - kLeadMarks[length];
    for (int i = 1; i < length; ++i) {
        if ((source[i] & 0xC0) != 0x80)
            return {UtfResult::kSourceIllegal};
        codePoint = codePoint << 6 | (source[i] & 0x3F);
    }
    // Rejects a code point spelled with more bytes than it needs, such as C0 80 for 0, and one
    // past the last, such as F4 90 80 80 for 0x110000.
    if (codePoint < kLeastCodePoint[length] || codePoint > kLastCodePoint ||
        (strict && isSurrogate(codePoint)))
        return {UtfResult::kSourceIllegal};
    return {UtfResult::kOk, codePoint, length};
}

template <typename WideUnit>
Character readCharacter(const WideUnit* source, const WideUnit* end, bool strict) {
    const auto unit = static_cast<char32_t>(*source);
    if (unit > kLastCodePoint)
        return {UtfResult::kSourceIllegal};
    const bool isHigh = isSurrogate(unit) && !isLowSurrogate(unit);
    // A high surrogate in last place is accepted here, before `strict` is considered; this also
    // keeps source[1] below within the range.
    if (!isSurrogate(unit) || (isHigh && source + 1 == end))
        return {UtfResult::kOk, unit, 1};
    if (isHigh && isLowSurrogate(source[1])) {
        // Each half carries ten bits. D83D DE00 gives 0x3D << 10 | 0x200, or 0xF600, and adding
        // 0x10000 makes U+1F600.
        const char32_t bits = (unit - kFirstHighSurrogate) << 10 | (source[1] - kFirstLowSurrogate);
        return {UtfResult::kOk, kFirstNeedingPair + bits, 2};
    }
    return {strict ? UtfResult::kSourceIllegal : UtfResult::kOk, unit, 1};
}

bool writeCharacter(char32_t codePoint, char*& target, const char* end) {
    // Finds the shortest form by going down from the longest: 0x20AC is below 0x10000 but not
    // below 0x800, so it takes three bytes.
    int length = kLongestSequence;
    while (codePoint < kLeastCodePoint[length])
        --length;
    if (length > end - target)
        return false;
    *target++ = static_cast<char>(kLeadMarks[length] | codePoint >> 6 * (length - 1));
    for (int remaining = length - 2; remaining >= 0; --remaining)
        *target++ = static_cast<char>(0x80 | (codePoint >> 6 * remaining & 0x3F));
    return true;
}

template <typename WideUnit>
bool writeCharacter(char32_t codePoint, WideUnit*& target, const WideUnit* end) {
    // Only 16-bit units need pairs; a wider wchar_t holds any code point in one unit. Room for
    // both halves is checked first, so half a pair is never written.
    const bool needsPair = sizeof(WideUnit) == sizeof(char16_t) && codePoint >= kFirstNeedingPair;
    if (end - target < (needsPair ? 2 : 1))
        return false;
    if (needsPair) {
        const char32_t bits = codePoint - kFirstNeedingPair;
        *target++ = static_cast<WideUnit>(kFirstHighSurrogate + (bits >> 10));
        *target++ = static_cast<WideUnit>(kFirstLowSurrogate + (bits & 0x3FF));
    } else {
        *target++ = static_cast<WideUnit>(codePoint);
    }
    return true;
}

template <typename From, typename To>
UtfResult convert(const From*& source, const From* sourceEnd, To*& target, const To* targetEnd,
                  bool strict) {
    while (source < sourceEnd) {
        const Character character = readCharacter(source, sourceEnd, strict);
        if (character.result != UtfResult::kOk)
            return character.result;
        // The source has not moved yet, so a caller can make room and resume with this same
        // character.
        if (!writeCharacter(character.codePoint, target, targetEnd))
            return UtfResult::kTargetExhausted;
        source += character.length;
    }
    return UtfResult::kOk;
}

// Both kinds of exhaustion become partial, which tells a stream to come back with more input or
// more room.
std::codecvt_base::result toFacetResult(UtfResult result) {
    switch (result) {
    case UtfResult::kOk:
        return std::codecvt_base::ok;
    case UtfResult::kSourceExhausted:
    case UtfResult::kTargetExhausted:
        return std::codecvt_base::partial;
    case UtfResult::kSourceIllegal:
        return std::codecvt_base::error;
    }
    throw NARROW_CHAR_PAL::AssertFailure("Unexpected UTF conversion result", __LINE__, __FILE__);
}

} // namespace

UtfResult utf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                      char* targetEnd, bool strict) {
    return convert(source, sourceEnd, target, targetEnd, strict);
}

UtfResult utf8ToUtf16(const char*& source, const char* sourceEnd, char16_t*& target,
                      char16_t* targetEnd, bool strict) {
    return convert(source, sourceEnd, target, targetEnd, strict);
}

// The range is tested first because readCharacter reads a byte at once. Not being strict, this
// accepts a surrogate encoded in three bytes, such as ED A0 80.
bool isValidUtf8Sequence(const char* position, const char* end) {
    return position < end &&
           readCharacter(position, end, /*strict=*/false).result == UtfResult::kOk;
}

CodeCvtUTF8::result CodeCvtUTF8::do_in(std::mbstate_t&, const char* from, const char* fromEnd,
                                       const char*& fromNext, wchar_t* to, wchar_t* toEnd,
                                       wchar_t*& toNext) const {
    // convert moves these by reference, so they report the progress made even when the result is
    // partial or error.
    fromNext = from;
    toNext = to;
    return toFacetResult(convert(fromNext, fromEnd, toNext, toEnd, /*strict=*/true));
}

CodeCvtUTF8::result CodeCvtUTF8::do_out(std::mbstate_t&, const wchar_t* from,
                                        const wchar_t* fromEnd, const wchar_t*& fromNext, char* to,
                                        char* toEnd, char*& toNext) const {
    fromNext = from;
    toNext = to;
    return toFacetResult(convert(fromNext, fromEnd, toNext, toEnd, /*strict=*/true));
}

CodeCvtUTF8::result CodeCvtUTF8::do_unshift(std::mbstate_t&, char* to, char*, char*& toNext) const {
    toNext = to;
    return ok;
}

int CodeCvtUTF8::do_length(std::mbstate_t&, const char* from, const char* fromEnd,
                           std::size_t maxCharacters) const {
    const char* next = from;
    // Stops early at the end or at a malformed or incomplete sequence. For a sequence that passed
    // the check, the announced length is its real one. The result counts bytes, not characters.
    for (; maxCharacters > 0 && isValidUtf8Sequence(next, fromEnd); --maxCharacters)
        next += announcedLength(static_cast<unsigned char>(*next));
    return static_cast<int>(next - from);
}

} // namespace kestrix_internal
