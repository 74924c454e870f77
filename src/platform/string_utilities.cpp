#include "platform/string_utilities.hpp"

#include "platform/numbers.hpp"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cstring>

namespace kestrix_internal {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

/// The position of the first double quote at or after `from` that `separator` follows.
std::size_t findClosingQuote(std::string_view input, std::size_t from, std::string_view separator) {
    std::size_t at = input.find('"', from);
    while (at != kNone && !input.substr(at + 1).starts_with(separator))
        at = input.find('"', at + 1);
    return at;
}

template <typename Consume>
void forEachListedNumber(std::string_view text, Consume consume) {
    for (std::size_t at = 0; at < text.size();) {
        double value = 0;
        const auto read =
            fast_float::from_chars(text.data() + at, text.data() + text.size(), value);
        if (read.ec != std::errc())
            return;
        consume(value);
        at = static_cast<std::size_t>(read.ptr - text.data()) + 1;
    }
}

} // namespace

bool getNextSubStr(std::string_view input, std::size_t& position, std::string_view& field,
                   std::string_view separator, bool quoted) {
    field = "";
    if (position == kNone)
        return false;
    std::size_t start = std::min(position, input.size());
    while (start < input.size() && (input[start] == ' ' || input[start] == '\t'))
        ++start;
    if (quoted && start < input.size() && input[start] == '"')
        ++start;

    const std::size_t end =
        quoted ? findClosingQuote(input, start, separator) : input.find(separator, start);
    field = input.substr(start, end - start);
    position = end == kNone ? kNone : end + separator.size() + (quoted ? 1 : 0);
    return true;
}

bool getNextSubStr(std::string_view input, std::size_t& position, std::string& field,
                   std::string_view separator, bool quoted) {
    std::string_view view;
    const bool found = getNextSubStr(input, position, view, separator, quoted);
    field = view;
    return found;
}

std::vector<std::string> splitString(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    for (std::size_t at; (at = text.find_first_of(delimiters)) != kNone; text.remove_prefix(at + 1))
        pieces.emplace_back(text.substr(0, at));
    pieces.emplace_back(text);
    return pieces;
}

std::string extractLastBetween(std::string_view text, std::string_view open,
                               std::string_view close) {
    const std::size_t end = text.rfind(close);
    if (end == kNone)
        return {};
    const std::string_view before = text.substr(0, end);
    const std::size_t start = before.rfind(open);
    return start == kNone ? std::string() : std::string(before.substr(start + open.size()));
}

void stripTrailingAndLeadingSpaces(std::string& text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
}

void stripTrailingDoubleZeroes(std::string& text) {
    while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
}

std::string escapeSpaces(std::string_view text) {
    return replaceAll(text, " ", "%20");
}

std::string escapeString(std::string_view text) {
    return escapeString2(text, "_");
}

std::string escapeString2(std::string_view text, std::string_view keep) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 2);
    for (const char c : text) {
        if (isAsciiAlphanumeric(c) || contains(keep, c))
            escaped += c;
        else
            escaped += '%' + formatHex(static_cast<unsigned char>(c), 2);
    }
    return escaped;
}

std::string unescapeString(std::string_view text) {
    const auto digit = [&](std::size_t at) { return std::max(hexDigitValue(text[at]), 0); };
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            plain += text[at];
        } else if (at + 2 < text.size()) {
            plain += static_cast<char>(digit(at + 1) * 16 + digit(at + 2));
            at += 2;
        }
    }
    return plain;
}

int strToInt(std::string_view text) {
    return text.empty() ? -1 : toInt(text);
}

double strToDouble(std::string_view text) {
    return toDouble(text);
}

std::string extractNumberString(const char* text) {
    return text ? std::string(text, std::strspn(text, "0123456789 \t.-+")) : std::string();
}

int extractObservedCharge(std::string_view value) {
    takeField(value, ',');
    const std::string_view charge = trimLeft(takeField(value, ','), kBlanks);
    if (charge == "Mr")
        return 0;
    if (charge.ends_with('+'))
        return toInt(charge);
    if (charge.ends_with('-'))
        return saturatingCast(-static_cast<double>(toInt(charge)));
    return kUnreadableCharge;
}

std::vector<double> parseDoubleVec(std::string_view text) {
    std::vector<double> values;
    forEachListedNumber(text, [&](double value) { values.push_back(value); });
    return values;
}

std::vector<int> parseIntVec(std::string_view text) {
    std::vector<int> values;
    parseIntVec(text, values);
    return values;
}

namespace {

/// Reads a list of plain whole numbers, each of a few digits with an optional '-' and all but the
/// last followed by a comma, as the caches store their lists; false, with some of them read, for
/// any other text. Most lists are such, and read so without the general reader of numbers.
bool readPlainIntegers(std::string_view text, std::vector<int>& into) {
    // Fewer digits than overflow an int.
    constexpr std::ptrdiff_t kMostDigits = 9;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const bool negative = *at == '-';
        const char* const digits = negative ? at + 1 : at;
        const char* stop = digits;
        int value = 0;
        while (stop != end && *stop >= '0' && *stop <= '9' && stop - digits < kMostDigits) {
            value = 10 * value + (*stop - '0');
            ++stop;
        }
        if (stop == digits || (stop != end && *stop != ','))
            return false;
        into.push_back(negative ? -value : value);
        at = stop == end ? end : stop + 1;
    }
    return true;
}

} // namespace

void parseIntVec(std::string_view text, std::vector<int>& into) {
    into.clear();
    if (readPlainIntegers(text, into))
        return;
    into.clear();
    forEachListedNumber(text, [&](double value) { into.push_back(saturatingCast(value)); });
}

std::vector<int> parseIntList(int count, std::string_view text) {
    std::vector<int> values(static_cast<std::size_t>(std::max(count + 2L, 0L)));
    while (!text.empty()) {
        const bool isLast = !contains(text, ',');
        const std::string_view pair = takeField(text, ',');
        const std::size_t colon = pair.find(':');
        // A pair without a value is skipped, except that the last one stores 0.
        if (colon == kNone || (colon + 1 == pair.size() && !isLast))
            continue;
        const int index = toInt(pair);
        if (index >= 0 && index < std::ssize(values))
            values[static_cast<std::size_t>(index)] = toInt(pair.substr(colon + 1));
    }
    return values;
}

std::string joinInts(const std::vector<int>& values, std::string_view separator) {
    std::string joined;
    for (const int value : values)
        joined.append(std::to_string(value)).append(separator);
    return joined;
}

} // namespace kestrix_internal
