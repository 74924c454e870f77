#pragma once

#include "platform/numbers.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestrix_internal {

/// How many bytes of `text` come before the first `delimiter`; all if there is none. Fields are a
/// few bytes long, too short for memchr to pay, but sequences and modification strings are long
/// enough for a byte-by-byte search to cost more than looking at sixteen at once.
[[gnu::always_inline]] inline std::size_t lengthBefore(std::string_view text, char delimiter) {
    const char* const first = text.data();
    const char* const end = first + text.size();
    const char* at = first;
#ifdef __SSE2__
    constexpr std::ptrdiff_t kBlock = 16;
    const __m128i wanted = _mm_set1_epi8(delimiter);
    for (; end - at >= kBlock; at += kBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))
            return static_cast<std::size_t>(at - first + __builtin_ctz(found));
    }
#endif
    while (at != end && *at != delimiter)
        ++at;
    return static_cast<std::size_t>(at - first);
}

/// The number that a whole field holds when it is up to 9 decimal digits, which no int overflows;
/// nothing for any other field, which then needs the general reader.
constexpr std::optional<int> plainIntegerField(std::string_view field) {
    constexpr std::size_t kSafeDigits = 9;
    if (field.empty() || field.size() > kSafeDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// Reads the fields of one value from left to right, as `getNextSubStr` cuts them, and remembers
/// the name of the first that is missing. A missing field reads as empty, or 0.
///
/// It is all inline because a summary reads tens of millions of fields.
class FieldReader {
public:
    explicit FieldReader(std::string_view value) : rest_(value) {}

    /// Whether the last field has been read. Even an empty value has one field.
    bool atEnd() const { return atEnd_; }

    /// The name of the first field that was asked for past the end; null if all were there.
    const char* missing() const { return missing_; }

    [[gnu::always_inline]] std::string_view text(const char* name, char delimiter = ',') {
        if (!begin(name))
            return {};
        return take(lengthBefore(rest_, delimiter));
    }

    /// As `toInt` reads the field, which most fields of a match need not go through.
    [[gnu::always_inline]] int integer(const char* name, char delimiter = ',') {
        const std::string_view field = text(name, delimiter);
        if (const auto plain = plainIntegerField(field))
            return *plain;
        return toInt(field);
    }

    /// As `toDouble` reads the field, which most fields of a match need not go through.
    [[gnu::always_inline]] double real(const char* name, char delimiter = ',') {
        const std::string_view field = text(name, delimiter);
        if (const auto plain = readPlainDecimal(field); plain && plain->length == field.size())
            return plain->value;
        return toDouble(field);
    }

    /// A field in double quotes, which may hold the delimiter itself.
    std::string_view quoted(const char* name, char delimiter) {
        if (!begin(name))
            return {};
        if (rest_.starts_with('"'))
            rest_.remove_prefix(1);
        const char closing[] = {'"', delimiter};
        return take(rest_.find(std::string_view(closing, sizeof closing)), sizeof closing);
    }

private:
    [[gnu::always_inline]] bool begin(const char* name) {
        if (atEnd_) {
            missing_ = missing_ ? missing_ : name;
            return false;
        }
        std::size_t blanks = 0;
        while (blanks < rest_.size() && (rest_[blanks] == ' ' || rest_[blanks] == '\t'))
            ++blanks;
        rest_.remove_prefix(blanks);
        return true;
    }

    /// The field of `length` bytes at the front, and the delimiter after it unless it is the last.
    [[gnu::always_inline]] std::string_view take(std::size_t length,
                                                 std::size_t delimiterLength = 1) {
        atEnd_ = length >= rest_.size();
        const std::string_view field(rest_.data(), atEnd_ ? rest_.size() : length);
        rest_.remove_prefix(atEnd_ ? rest_.size() : length + delimiterLength);
        return field;
    }

    std::string_view rest_;
    const char* missing_ = nullptr;
    bool atEnd_ = false;
};

/// A results file writes "-1" where there is nothing to say, or leaves the line out.
constexpr bool isAbsent(std::string_view value) {
    return value.empty() || value == "-1";
}

} // namespace kestrix_internal
