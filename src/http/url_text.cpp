#include "http/url_text.hpp"

#include "platform/string_utilities.hpp"
#include "platform/text.hpp"

namespace kestrix_internal {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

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

} // namespace kestrix_internal
