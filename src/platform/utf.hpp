#pragma once

// Conversion between UTF-8 and UTF-16 or UTF-32, from one range of memory into another.

#include <cstddef>
#include <cwchar>
#include <locale>

namespace kestrix_internal {

enum class UtfResult { kOk, kSourceExhausted, kTargetExhausted, kSourceIllegal };

// These advance `source` and `target` past every whole character converted. A surrogate without its
// partner is illegal if `strict` is set, and is otherwise converted like a character. So is a high
// surrogate that ends the source, in either mode.

UtfResult utf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                      char* targetEnd, bool strict);

UtfResult utf8ToUtf16(const char*& source, const char* sourceEnd, char16_t*& target,
                      char16_t* targetEnd, bool strict);

/// Whether one complete, well-formed UTF-8 sequence starts at `position`.
bool isValidUtf8Sequence(const char* position, const char* end);

/// The facet that makes a locale's narrow text UTF-8. It is strict and keeps no state.
///
/// Wide text is UTF-32, though a surrogate pair in it is read as the character it stands for.
class CodeCvtUTF8 : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    /// With `references` 0, the locales that hold the facet delete it.
    explicit CodeCvtUTF8(std::size_t references = 0) : codecvt(references) {}

protected:
    result do_in(std::mbstate_t&, const char* from, const char* fromEnd, const char*& fromNext,
                 wchar_t* to, wchar_t* toEnd, wchar_t*& toNext) const override;
    result do_out(std::mbstate_t&, const wchar_t* from, const wchar_t* fromEnd,
                  const wchar_t*& fromNext, char* to, char* toEnd, char*& toNext) const override;
    result do_unshift(std::mbstate_t&, char* to, char*, char*& toNext) const override;
    int do_length(std::mbstate_t&, const char* from, const char* fromEnd,
                  std::size_t maxCharacters) const override;
    bool do_always_noconv() const noexcept override { return false; }
    int do_encoding() const noexcept override { return 0; }
    int do_max_length() const noexcept override { return 6; }
};

} // namespace kestrix_internal
