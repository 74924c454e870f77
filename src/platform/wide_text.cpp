/*
 * Converts text between wide and narrow form and reads numbers and truth values out of wide text.
 * The four conversion functions differ in the facet and direction they hand to `convert`, which
 * works through the input chunk by chunk. The readers pick a stream manipulator and leave
 * trimming, extraction and the check for leftovers to `readWhole`.
 */
#include "platform/wide_text.hpp"

#include "kestrix/platform/exceptions.hpp"
#include "platform/utf.hpp"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <sstream>

namespace kestrix_internal {
namespace {

using NARROW_CHAR_PAL::AssertFailure;
using NARROW_CHAR_PAL::StrCodeCvtError;
using NARROW_CHAR_PAL::StrCvtError;
using Facet = std::codecvt<wchar_t, char, std::mbstate_t>;

constexpr std::size_t kSmallestChunk = 128;
constexpr std::size_t kLargestChunk = 1024;

/// Runs the facet's `in` or `out` over the text, a chunk at a time.
template <typename To, typename From, typename Direction>
std::basic_string<To> convert(std::basic_string_view<From> text, const Facet& facet,
                              Direction direction) {
    std::basic_string<To> converted;
    if (text.empty())
        return converted;
    // Sized by the input in bytes, within the two limits: 10 wide characters of 4 bytes ask for 40
    // and get 128, while 1000 get 1024.
    std::basic_string<To> chunk(
        std::clamp(text.size() * sizeof(From), kSmallestChunk, kLargestChunk), To());
    // The chunk must exceed the facet's longest character, or a call might lack the room to write
    // even one.
    if (std::ssize(chunk) <= facet.max_length())
        throw AssertFailure("Buffer is not big enough", __LINE__, __FILE__);

    // Carried over from chunk to chunk, so that a conversion resumes in the shift state where it
    // paused.
    std::mbstate_t state{};
    const From* const end = text.data() + text.size();
    for (const From* next = text.data(); next != end;) {
        const From* const start = next;
        To* filled = chunk.data();
        const auto result = (facet.*direction)(state, start, end, next, chunk.data(),
                                               chunk.data() + chunk.size(), filled);
        const auto offset = static_cast<std::uint64_t>(next - text.data());
        // The facet has written nothing to the chunk in this case, so the rest of the input is
        // appended as it stands.
        if (result == Facet::noconv)
            return converted.append(start, end);
        if (result == Facet::error)
            throw StrCodeCvtError(StrCodeCvtError::kInvalidSequence, offset, __LINE__, __FILE__);
        if (result != Facet::ok && result != Facet::partial)
            throw AssertFailure("Unexpected codecvt result", __LINE__, __FILE__);
        // `partial` is normal when the chunk is full, and the loop goes on. If a call neither
        // reads nor writes, the input ends inside a character and the loop would never finish.
        if (next == start && filled == chunk.data())
            throw StrCodeCvtError(StrCodeCvtError::kInputExhausted, offset, __LINE__, __FILE__);
        converted.append(chunk.data(), filled);
    }
    return converted;
}

/// Reads the whole text as one value, from a stream prepared by `manipulator`.
template <typename Value>
Value readWhole(std::wstring_view text, const std::locale& locale, auto manipulator) {
    // Extraction stops before trailing blanks, which the `peek` below would report as extra input
    // if they were not trimmed.
    std::wistringstream stream{std::wstring(trimWide(text, locale))};
    stream.imbue(locale);
    Value value{};
    if (!(stream >> manipulator >> value))
        throw StrCvtError(StrCvtError::kInvalidInput, __LINE__, __FILE__);
    if (stream.peek() != std::wistringstream::traits_type::eof())
        throw StrCvtError(StrCvtError::kTrailingInput, __LINE__, __FILE__);
    return value;
}

} // namespace

std::string narrow(std::wstring_view text, const std::locale& locale) {
    return convert<char>(text, std::use_facet<Facet>(locale), &Facet::out);
}

std::wstring widen(std::string_view text, const std::locale& locale) {
    return convert<wchar_t>(text, std::use_facet<Facet>(locale), &Facet::in);
}

std::string toUTF8(std::wstring_view text) {
    return convert<char>(text, CodeCvtUTF8(), &Facet::out);
}

std::wstring fromUTF8(std::string_view text) {
    return convert<wchar_t>(text, CodeCvtUTF8(), &Facet::in);
}

std::wstring_view trimWide(std::wstring_view text, const std::locale& locale) {
    while (!text.empty() && std::isspace(text.front(), locale))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(text.back(), locale))
        text.remove_suffix(1);
    return text;
}

int wstrToInt(std::wstring_view text, int base, const std::locale& locale) {
    // Read as unsigned because "ffffffff" is 4294967295, which an `int` extraction would reject;
    // the cast then gives -1.
    if (base == 16)
        return static_cast<int>(readWhole<std::uint32_t>(text, locale, std::hex));
    return readWhole<int>(text, locale, std::setbase(base));
}

double wstrToDouble(std::wstring_view text, const std::locale& locale) {
    return readWhole<double>(text, locale, std::dec);
}

bool wstrToBool(std::wstring_view text, bool allowWords, const std::locale& locale) {
    const std::wstring_view trimmed = trimWide(text, locale);
    // `boolalpha` would match "1" against the locale's words, so text starting with a digit is
    // read as a number even when words are allowed.
    const bool isWord = allowWords && (trimmed.empty() || !std::isdigit(trimmed.front(), locale));
    return readWhole<bool>(trimmed, locale, isWord ? std::boolalpha : std::noboolalpha);
}

} // namespace kestrix_internal
