#include "platform/secrets.hpp"

#include "platform/string_utilities.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <ranges>
#include <span>

namespace kestrix_internal {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kReplacement = "***";

/// What stands before a secret in a request, a form or a reply.
constexpr struct {
    std::string_view name;
    bool isInPath; ///< The value ends the path of a submission, and is no query parameter.
} kSecretMarks[] = {
    {"password=", false},  {"newpw1=", false},      {"newpw2=", false},
    {"sessionID=", false}, {"+--sessionID+", true},
};

/// How a log excerpt shows the ends of lines.
constexpr std::string_view kShownLineEnds[] = {"[\\n]", "[\\r]"};

/// Characters that a URL holds only escaped, so that they end a value in one.
constexpr std::string_view kAfterUrlValue = " \t\r\n\"'<>";

constexpr std::array<std::string_view, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
constexpr char32_t kFirstLatin1Entity = 160;

/// The names that HTML gives to ASCII characters.
constexpr struct {
    std::string_view name;
    char character;
} kAsciiEntities[] = {
    {"Tab", '\t'},         {"NewLine", '\n'}, {"excl", '!'},   {"quot", '"'},   {"QUOT", '"'},
    {"num", '#'},          {"dollar", '$'},   {"percnt", '%'}, {"amp", '&'},    {"AMP", '&'},
    {"apos", '\''},        {"lpar", '('},     {"rpar", ')'},   {"ast", '*'},    {"midast", '*'},
    {"plus", '+'},         {"comma", ','},    {"period", '.'}, {"sol", '/'},    {"colon", ':'},
    {"semi", ';'},         {"lt", '<'},       {"LT", '<'},     {"equals", '='}, {"gt", '>'},
    {"GT", '>'},           {"quest", '?'},    {"commat", '@'}, {"lsqb", '['},   {"lbrack", '['},
    {"bsol", '\\'},        {"rsqb", ']'},     {"rbrack", ']'}, {"Hat", '^'},    {"lowbar", '_'},
    {"grave", '`'},        {"lcub", '{'},     {"lbrace", '{'}, {"verbar", '|'}, {"vert", '|'},
    {"VerticalLine", '|'}, {"rcub", '}'},     {"rbrace", '}'},
};

constexpr std::size_t kLongestEntity = 16;

/// One way to read the text at a place: the bytes that it stands for, and how long it is there.
struct Reading {
    std::array<char, 4> bytes{};
    std::size_t size = 0;
    std::size_t length = 0;

    std::string_view text() const { return {bytes.data(), size}; }
};

Reading byteReading(char byte, std::size_t length) {
    Reading reading;
    reading.bytes[0] = byte;
    reading.size = 1;
    reading.length = length;
    return reading;
}

std::optional<Reading> utf8Reading(char32_t character, std::size_t length) {
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    Reading reading;
    reading.length = length;
    auto& bytes = reading.bytes;
    const auto continuation = [](char32_t bits) { return static_cast<char>(0x80 | (bits & 0x3F)); };
    if (character < 0x80) {
        bytes[0] = static_cast<char>(character);
        reading.size = 1;
    } else if (character < 0x800) {
        bytes = {static_cast<char>(0xC0 | (character >> 6)), continuation(character)};
        reading.size = 2;
    } else if (character < 0x10000) {
        bytes = {static_cast<char>(0xE0 | (character >> 12)), continuation(character >> 6),
                 continuation(character)};
        reading.size = 3;
    } else {
        bytes = {static_cast<char>(0xF0 | (character >> 18)), continuation(character >> 12),
                 continuation(character >> 6), continuation(character)};
        reading.size = 4;
    }
    return reading;
}

/// The number that `digits` spell in `base`, if they are all digits of it and it is not too large.
std::optional<char32_t> numberOf(std::string_view digits, int base) {
    constexpr char32_t kLargest = 0x10FFFF;
    if (digits.empty())
        return std::nullopt;
    char32_t number = 0;
    for (const char digit : digits) {
        const int value = hexDigitValue(digit);
        if (value < 0 || value >= base)
            return std::nullopt;
        number = number * base + value;
        if (number > kLargest)
            return std::nullopt;
    }
    return number;
}

/// "&amp;", "&#38;" or "&#x26;" at the start of `text`.
std::optional<Reading> entityReading(std::string_view text) {
    const std::size_t end = text.substr(0, kLongestEntity + 2).find(';');
    if (end == kNone || end < 2)
        return std::nullopt;
    const std::string_view name = text.substr(1, end - 1);
    std::string_view number = name;
    if (consumePrefix(number, "#")) {
        const bool isHex = consumePrefixIgnoringCase(number, "x");
        const std::optional<char32_t> character = numberOf(number, isHex ? 16 : 10);
        return character ? utf8Reading(*character, end + 1) : std::nullopt;
    }
    for (const auto& entity : kAsciiEntities) {
        if (entity.name == name)
            return byteReading(entity.character, end + 1);
    }
    const auto latin1 = std::ranges::find(kLatin1Entities, name);
    if (latin1 == kLatin1Entities.end())
        return std::nullopt;
    return utf8Reading(kFirstLatin1Entity + static_cast<char32_t>(latin1 - kLatin1Entities.begin()),
                       end + 1);
}

/// "\u0026", with the second half of a surrogate pair if one follows, or "\"", "\\", "\/", "\'".
std::optional<Reading> scriptEscapeReading(std::string_view text) {
    constexpr std::size_t kUnicodeEscapeLength = 6;
    if (text.size() >= 2 && contains("\"\\/'", text[1]))
        return byteReading(text[1], 2);
    if (text.size() < kUnicodeEscapeLength || text[1] != 'u')
        return std::nullopt;
    const std::optional<char32_t> unit = numberOf(text.substr(2, 4), 16);
    if (!unit)
        return std::nullopt;
    if (*unit < 0xD800 || *unit > 0xDBFF)
        return utf8Reading(*unit, kUnicodeEscapeLength);
    const std::string_view next = text.substr(kUnicodeEscapeLength, kUnicodeEscapeLength);
    const std::optional<char32_t> low =
        next.size() == kUnicodeEscapeLength && next.starts_with("\\u")
            ? numberOf(next.substr(2), 16)
            : std::nullopt;
    if (!low || *low < 0xDC00 || *low > 0xDFFF)
        return std::nullopt;
    return utf8Reading(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00),
                       2 * kUnicodeEscapeLength);
}

/// Every way to read `text` at `at`: the byte itself, and what an escape there stands for.
int readingsAt(std::string_view text, std::size_t at, std::array<Reading, 2>& readings) {
    readings[0] = byteReading(text[at], 1);
    const std::string_view rest = text.substr(at);
    std::optional<Reading> escape;
    switch (text[at]) {
    case '+':
        escape = byteReading(' ', 1);
        break;
    case '%':
        if (rest.size() >= 3 && hexDigitValue(rest[1]) >= 0 && hexDigitValue(rest[2]) >= 0)
            escape = byteReading(
                static_cast<char>(hexDigitValue(rest[1]) * 16 + hexDigitValue(rest[2])), 3);
        break;
    case '&':
        escape = entityReading(rest);
        break;
    case '\\':
        escape = scriptEscapeReading(rest);
        break;
    default:
        break;
    }
    if (!escape)
        return 1;
    readings[1] = *escape;
    return 2;
}

bool sameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? equalsIgnoringCase(a, b) : a == b;
}

/// Where the longest spelling of `wanted` that begins at `at` ends; kNone if none begins there.
std::size_t spellingEnd(std::string_view text, std::size_t at, std::string_view wanted,
                        bool ignoreCase) {
    struct State {
        std::size_t matched;
        std::size_t position;
        bool operator==(const State&) const = default;
    };
    std::array<Reading, 2> readings;
    const auto fits = [&](const Reading& reading, std::size_t matched) {
        return sameBytes(reading.text(), wanted.substr(matched, reading.size), ignoreCase);
    };
    // Most places begin no spelling at all, and are passed over at once.
    if (at >= text.size() || wanted.empty())
        return kNone;
    const int first = readingsAt(text, at, readings);
    if (!fits(readings[0], 0) && (first == 1 || !fits(readings[1], 0)))
        return kNone;

    std::vector<State> waiting = {{0, at}};
    std::vector<State> seen;
    std::size_t end = kNone;
    while (!waiting.empty()) {
        const State state = waiting.back();
        waiting.pop_back();
        if (state.matched == wanted.size()) {
            end = end == kNone ? state.position : std::max(end, state.position);
            continue;
        }
        if (state.position >= text.size() || std::ranges::count(seen, state) > 0)
            continue;
        seen.push_back(state);
        const int count = readingsAt(text, state.position, readings);
        for (int i = 0; i < count; ++i) {
            if (fits(readings[i], state.matched))
                waiting.push_back(
                    {state.matched + readings[i].size, state.position + readings[i].length});
        }
    }
    return end;
}

bool isQueryParameterAt(std::string_view text, std::size_t at) {
    const std::string_view before = text.substr(0, at);
    return before.ends_with('?') || before.ends_with('&') || before.ends_with(';') ||
           endsWithIgnoringCase(before, "%3F") || endsWithIgnoringCase(before, "%26");
}

/// Where the value that begins at `at` ends.
std::size_t valueEnd(std::string_view text, std::size_t at, bool endsAtUrlSyntax,
                     bool endsAtEscapedAmpersand) {
    std::size_t end =
        text.find_first_of(endsAtUrlSyntax ? concat(kAfterUrlValue, "&#?") : "\r\n", at);
    for (const std::string_view lineEnd : kShownLineEnds)
        end = std::min(end, text.find(lineEnd, at));
    if (endsAtEscapedAmpersand)
        end = std::min(end, findIgnoringCase(text, "%26", at));
    return std::min(end, text.size());
}

// This thread's scopes are a chain through the scopes themselves, so that nothing here is destroyed
// when a thread ends: the main thread's objects go before a program's static objects, and those may
// still exchange with a server while the process ends.
thread_local constinit const SecretScope* innermostScope = nullptr;

/// A secret value in `text`, and the name before it, which stays.
struct MarkedValue {
    std::size_t nameStart;
    std::size_t valueStart;
    std::size_t valueEnd;
};

std::optional<MarkedValue> markedValueAt(std::string_view text, std::size_t at,
                                         std::span<const std::string_view> known) {
    for (const auto& mark : kSecretMarks) {
        const std::size_t nameEnd = spellingEnd(text, at, mark.name, /*ignoreCase=*/true);
        if (nameEnd == kNone)
            continue;
        const bool isEscaped = nameEnd - at != mark.name.size();
        std::size_t end =
            valueEnd(text, nameEnd, mark.isInPath || isQueryParameterAt(text, at), isEscaped);
        // A value may be escaped with the very characters that end one.
        for (const std::string_view secret : known) {
            if (const std::size_t spelled = spellingEnd(text, nameEnd, secret, false);
                spelled != kNone)
                end = std::max(end, spelled);
        }
        return MarkedValue{at, nameEnd, end};
    }
    return std::nullopt;
}

/// `text` with each of `known` replaced, and without the passwords of URLs.
std::string withoutKnownSecrets(std::string_view text, std::span<const std::string_view> known) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = kNone;
        for (const std::string_view secret : known) {
            if ((end = spellingEnd(text, at, secret, false)) != kNone)
                break;
        }
        if (end != kNone) {
            kept += kReplacement;
            at = end;
        } else {
            kept += text[at++];
        }
    }
    return kept;
}

/// `text` without the password of each URL's user.
std::string withoutUrlPasswords(std::string text) {
    for (std::size_t scheme = 0; (scheme = text.find("://", scheme)) != kNone;) {
        const std::size_t start = scheme + 3;
        const std::size_t end =
            std::min(text.find_first_of(concat(kAfterUrlValue, "/?#"), start), text.size());
        const std::string_view authority = std::string_view(text).substr(start, end - start);
        const std::size_t at = authority.rfind('@');
        const std::size_t colon = authority.find(':');
        if (at != kNone && colon < at)
            text.erase(start + colon, at - colon);
        scheme = start;
    }
    return text;
}

} // namespace

std::string withoutSecrets(std::string_view text) {
    const std::vector<std::string_view> known = SecretScope::ofThisThread();
    std::string kept;
    std::size_t copied = 0;
    const auto keepUpTo = [&](std::size_t end) {
        kept += withoutUrlPasswords(withoutKnownSecrets(text.substr(copied, end - copied), known));
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<MarkedValue> marked = markedValueAt(text, at, known);
        if (!marked) {
            ++at;
            continue;
        }
        keepUpTo(marked->nameStart);
        kept += text.substr(marked->nameStart, marked->valueStart - marked->nameStart);
        copied = at = marked->valueEnd;
    }
    keepUpTo(text.size());
    return kept;
}

std::vector<std::string> secretsIn(std::string_view url) {
    std::vector<std::string> secrets;
    const auto add = [&](std::string_view secret) {
        for (std::string form : {std::string(secret), unescapeString(secret)}) {
            if (!form.empty() && std::ranges::count(secrets, form) == 0)
                secrets.push_back(std::move(form));
        }
    };
    for (std::size_t at = 0; at < url.size(); ++at) {
        if (const std::optional<MarkedValue> marked = markedValueAt(url, at, {})) {
            add(url.substr(marked->valueStart, marked->valueEnd - marked->valueStart));
            at = marked->valueEnd;
        }
    }
    if (const std::size_t scheme = url.find("://"); scheme != kNone) {
        const std::string_view rest = url.substr(scheme + 3);
        const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
        const std::size_t userEnd = authority.rfind('@');
        const std::size_t colon = authority.find(':');
        if (userEnd != kNone && colon < userEnd)
            add(authority.substr(colon + 1, userEnd - colon - 1));
    }
    return secrets;
}

SecretScope::SecretScope(std::vector<std::string> secrets)
    : secrets_(std::move(secrets)), outer_(innermostScope) {
    std::erase(secrets_, std::string());
    innermostScope = this;
}

SecretScope::~SecretScope() {
    innermostScope = outer_;
}

std::vector<std::string_view> SecretScope::ofThisThread() {
    std::vector<const SecretScope*> chain;
    for (const SecretScope* scope = innermostScope; scope; scope = scope->outer_)
        chain.push_back(scope);
    std::vector<std::string_view> secrets;
    for (const SecretScope* scope : std::views::reverse(chain))
        secrets.insert(secrets.end(), scope->secrets_.begin(), scope->secrets_.end());
    std::ranges::sort(secrets, std::ranges::greater(), &std::string_view::size);
    return secrets;
}

} // namespace kestrix_internal
