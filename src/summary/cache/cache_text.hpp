#pragma once

// The keys and values of a summary cache are text. These are the means to write and to read it.

#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/vocabulary.hpp"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kestrix_internal {

/// A double of which every bit must survive. A plain one is stored with six significant digits.
struct Exact {
    double value;
};

/// A protein, written as `1:"ALBU_HUMAN"`.
struct QuotedAccession {
    int database;
    std::string_view accession;
};

inline QuotedAccession quotedAccessionOf(const zv_protein& protein) {
    return {protein.getDB(), protein.getAccession()};
}

inline void appendPart(std::string& text, std::string_view part) {
    text += part;
}

/// A `char` is written as itself, a `bool` as 0 or 1, and any other integer in decimal.
template <std::integral Integer>
void appendPart(std::string& text, Integer part) {
    if constexpr (std::same_as<Integer, char>) {
        text += part;
    } else if (const auto number = +part;
               static_cast<std::make_unsigned_t<decltype(number)>>(number) <= 9) {
        // Ranks, flags and counts, much of what a cache holds, take one digit.
        text += static_cast<char>('0' + number);
    } else {
        char digits[std::numeric_limits<Integer>::digits10 + 2];
        const char* end = std::to_chars(digits, std::end(digits), +part).ptr;
        text.append(digits, static_cast<std::size_t>(end - digits));
    }
}

inline void appendPart(std::string& text, double part) {
    text += formatGeneral(part);
}

inline void appendPart(std::string& text, Exact part) {
    appendDoubleHex(text, part.value);
}

void appendPart(std::string& text, const QuotedAccession& part);

/// Integers, characters and texts fixed in the code are the most of what a cache's texts are
/// made of: the room that appendPart() needs for one of them is known beforehand.
template <typename Part>
constexpr std::size_t kMostCharsOf = 0;
template <std::integral Integer>
constexpr std::size_t kMostCharsOf<Integer> =
    std::same_as<Integer, char> ? 1 : std::numeric_limits<Integer>::digits10 + 2;
template <std::size_t size>
constexpr std::size_t kMostCharsOf<char[size]> = size;

/// What append() can put together in room of its own.
template <typename Part>
concept HasMostChars = (kMostCharsOf<Part> != 0);

/// appendPart() into room for kMostCharsOf; gives the end of what it wrote.
template <std::integral Integer>
char* putPart(char* at, Integer part) {
    if constexpr (std::same_as<Integer, char>) {
        *at = part;
        return at + 1;
    } else {
        return std::to_chars(at, at + kMostCharsOf<Integer>, +part).ptr;
    }
}
template <std::size_t size>
char* putPart(char* at, const char (&part)[size]) {
    const std::string_view text(part);
    return std::copy(text.begin(), text.end(), at);
}

/// Such parts are put together in room of their own and added to the text at once: each
/// addition of its own would cost more than the characters that it adds.
template <typename... Parts>
void append(std::string& text, const Parts&... parts) {
    if constexpr (sizeof...(Parts) > 0 && (HasMostChars<Parts> && ...)) {
        char room[(kMostCharsOf<Parts> + ...)];
        char* at = room;
        ((at = putPart(at, parts)), ...);
        text.append(room, static_cast<std::size_t>(at - room));
    } else {
        (appendPart(text, parts), ...);
    }
}

/// Appends each with a blank after it.
template <typename... Tokens>
void appendTokens(std::string& text, const Tokens&... tokens) {
    if constexpr (sizeof...(Tokens) > 0 && (HasMostChars<Tokens> && ...)) {
        char room[((kMostCharsOf<Tokens> + 1) + ...)];
        char* at = room;
        ((at = putPart(at, tokens), *at++ = ' '), ...);
        text.append(room, static_cast<std::size_t>(at - room));
    } else {
        (append(text, tokens, ' '), ...);
    }
}

template <typename... Parts>
std::string textOf(const Parts&... parts) {
    std::string text;
    append(text, parts...);
    return text;
}

/// Takes blank-separated tokens off a value. A read that fails leaves its variable as it was.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : rest_(text) {}

    bool atEnd() const { return trimLeft(rest_).empty(); }

    /// Whether all of them could be read.
    template <typename... Values>
    bool read(Values&... values) {
        return (readOne(values) && ...);
    }

private:
    template <std::integral Integer>
    bool readOne(Integer& value) {
        if (const auto plain = readPlainInteger<Integer>())
            return take(*plain, value);
        return take(readInteger<Integer>(rest_), value);
    }

    /// Most tokens of the long lists are a space and a few digits, too few to overflow: read
    /// those without the general reader, as it reads them. Nothing for any other token.
    template <std::integral Integer>
    std::optional<LeadingNumber<Integer>> readPlainInteger() const {
        constexpr std::ptrdiff_t kSafeDigits = std::numeric_limits<Integer>::digits10;
        const char* const begin = rest_.data();
        const char* const end = begin + rest_.size();
        const char* const digits = begin != end && *begin == ' ' ? begin + 1 : begin;
        const char* at = digits;
        Integer number = 0;
        for (; at != end && at - digits < kSafeDigits && isAsciiDigit(*at); ++at)
            number = static_cast<Integer>(number * 10 + (*at - '0'));
        if (at == digits || (at != end && isAsciiDigit(*at)))
            return std::nullopt;
        return LeadingNumber<Integer>{number, static_cast<std::size_t>(at - begin)};
    }
    bool readOne(double& value) { return take(readDouble(rest_), value); }
    bool readOne(char& value);
    bool readOne(std::string_view& value);
    bool readOne(Exact& value);

    template <typename Number>
    bool take(LeadingNumber<Number> number, Number& value) {
        // A double too small to hold is as good as 0.
        if (!number || (std::integral<Number> && number.outOfRange))
            return false;
        value = number.value;
        rest_.remove_prefix(number.length);
        return true;
    }

    std::string_view rest_;
};

/// `1,1,2,1`: queries and ranks in turn. A comma at the end is allowed.
std::string pairListText(const QueryRankList& pairs);
QueryRankList readPairList(std::string_view text);

/// `1:"ALBU",2:"AFAM",`. An accession that holds a quote followed by a comma is written with its
/// quotes doubled and a mark after its database, as `1~:"A"",x",`; the others as they are.
std::string accessionListText(const ProteinKeyList& proteins);
void readAccessionList(std::string_view text, ProteinKeyList& proteins);

} // namespace kestrix_internal
