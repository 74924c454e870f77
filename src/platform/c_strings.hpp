#pragma once

// Searching and stepping through C strings and byte ranges in place. In a range [text, end) a NUL
// is an ordinary byte; a null `end` means that the text ends at its terminator instead.

#include <cstddef>

namespace kestrix_internal {

/// The first `pattern` that lies wholly within `limit` bytes, or null. A null pattern gives `text`.
char* zentavoStrStr(char* text, const char* pattern, int limit);

/// Negative, 0 or positive, comparing letters in lower case.
int zentavoStrcasecmp(const char* a, const char* b);

/// 0 if both texts have at least `length` characters and these agree apart from case, else -1.
int zentavoStrnicmp(const char* a, const char* b, std::size_t length);

/// The first byte equal to `character`, or null.
const char* strchr_end(const char* text, int character, const char* end);

/// The first byte that is in `set`, or null.
const char* strpbrk_end(const char* text, const char* set, const char* end);

/// The first byte that is in `eolChars`, or, with `backUpOverSpaces`, the first of the spaces just
/// before it. Null if there is no such byte or `text` is null.
const char* findEOLFast(const char* text, bool backUpOverSpaces, const char* eolChars);

/// The byte after the first CR, LF, CR LF or LF CR. Null if no line follows or `text` is null.
char* movePointerToStartOfNextLine(char* text);

/// The first byte that is not in `set`, perhaps the terminator. Null for a null text.
char* skipLeadingCharacters(char* text, const char* set);

/// 1 if `line` is null or holds only spaces, tabs and DOS end-of-file marks up to its end, else 0.
int isEmptyLine(const char* line);

/// Overwrites trailing spaces, tabs, CRs and LFs with NUL.
void stripTrailingSpaces(char* text);

/// Reverses `text` and returns it. With `mirrorBrackets`, "a(b]" becomes "[b)a".
char* reverseStr(char* text, bool mirrorBrackets);

} // namespace kestrix_internal
