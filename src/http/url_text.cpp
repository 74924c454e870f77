#include "http/url_text.hpp"

#include "platform/string_utilities.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <vector>

namespace kestrix_internal {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

/// What stands before each secret in a request or a reply.
constexpr std::string_view kSecretMarks[] = {
    "password=", "newpw1=", "newpw2=", "sessionID=", "+--sessionID+"};

template <typename Predicate>
std::string percentEncodeIf(std::string_view text, Predicate isSpecial) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isSpecial(c))
            encoded += {'%', kDigits[byte / 16], kDigits[byte % 16]};
        else
            encoded += c;
    }
    return encoded;
}

/// The "user:password@host:port" of a whole URL, as a view into it; else an empty one at its start.
std::string_view authorityOf(std::string_view url) {
    const std::size_t colon = url.find_first_of(":/?");
    if (colon == kNone || !url.substr(colon).starts_with("://"))
        return url.substr(0, 0);
    const std::string_view rest = url.substr(colon + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

/// Removes the value after each secret mark from `text`, and returns the values.
std::vector<std::string> takeSecrets(std::string& text) {
    std::vector<std::string> secrets;
    for (const std::string_view mark : kSecretMarks) {
        std::string kept;
        std::string_view rest = text;
        for (std::size_t at; (at = rest.find(mark)) != kNone;) {
            const bool isParameter = at > 0 && contains("?&", rest[at - 1]);
            kept += rest.substr(0, at + mark.size());
            rest.remove_prefix(at + mark.size());
            const std::string_view value =
                rest.substr(0, rest.find_first_of(isParameter ? "&\r\n" : "\r\n"));
            secrets.emplace_back(value);
            rest.remove_prefix(value.size());
        }
        text = concat(kept, rest);
    }
    return secrets;
}

} // namespace

bool hasScheme(std::string_view url, std::string_view scheme) {
    return consumePrefixIgnoringCase(url, scheme) && url.starts_with(':');
}

bool isHttpUrl(std::string_view url) {
    return hasScheme(url, "http") || hasScheme(url, "https");
}

std::string joinUrl(std::string_view base, std::string_view relative) {
    if (relative.empty())
        return std::string(base);
    consumePrefix(relative, "/");
    return concat(base, base.ends_with('/') ? "" : "/", relative);
}

std::string percentEncode(std::string_view text, std::string_view special) {
    return percentEncodeIf(text, [special](char c) { return contains(special, c); });
}

std::string encodeQueryValue(std::string_view value) {
    return percentEncode(value, "&=+#% \r\n\"");
}

std::string escapeUrl(std::string_view url) {
    const std::string_view authority = authorityOf(url);
    const auto pathStart = static_cast<std::size_t>(authority.end() - url.begin());
    return concat(url.substr(0, pathStart), percentEncodeIf(url.substr(pathStart), [](char c) {
                      const auto byte = static_cast<unsigned char>(c);
                      return byte <= ' ' || byte > '~' || contains("\"<>\\^`{|}", c);
                  }));
}

std::string urlWithoutSecrets(std::string_view url) {
    std::string text(url);
    const std::string_view authority = authorityOf(url);
    const std::size_t colon = authority.find(':');
    const std::size_t at = authority.rfind('@');
    if (at != kNone && colon < at)
        text.erase(static_cast<std::size_t>(authority.begin() - url.begin()) + colon, at - colon);
    takeSecrets(text);
    return text;
}

std::string replyWithoutSecrets(std::string_view reply, std::string_view url) {
    std::string text(reply);
    takeSecrets(text);

    std::string request(url);
    std::vector<std::string> secrets = takeSecrets(request);
    // The longest first, because an old password may be a part of the new one.
    std::ranges::sort(secrets, std::ranges::greater(), &std::string::size);
    for (const std::string& secret : secrets) {
        for (const std::string& form : {escapeUrl(secret), secret, unescapeString(secret)})
            text = replaceAll(text, form, "***");
    }
    return text;
}

} // namespace kestrix_internal
