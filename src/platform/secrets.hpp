#pragma once

// Keeping passwords and session identifiers out of error texts and log lines.
//
// Text from outside may carry a secret in any of the forms that a form or a web page uses: as it
// is; URL-encoded, with "%" and two hexadecimal digits of either case and "+" for a blank;
// HTML-escaped, by an entity name ("&amp;", "&eacute;") or a decimal or hexadecimal character
// reference ("&#38;", "&#x26;"); or escaped as in a script's string ("\u0026", "\""). Each
// character of a secret may be written in any of these forms, mixed.

#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// `text` without the secrets that it may hold, in any of the forms above:
/// - the value after each secret parameter or reply key ("password=", "newpw1=", "newpw2=",
///   "sessionID=", in any letter case) and after "+--sessionID+" in a submission path is left out;
///   a query parameter's value ends at the next parameter, a blank or a quotation mark, any other
///   at the end of its line, which a log excerpt may show as "[\n]" or "[\r]";
/// - the password of a URL's user ("http://user:password@host") is left out, with its colon;
/// - each secret of a `SecretScope` of this thread is replaced by "***" wherever it stands.
std::string withoutSecrets(std::string_view text);

/// The secrets that a URL or a part of one carries: the values of its secret parameters and the
/// password of its user, each as it stands and URL-decoded.
std::vector<std::string> secretsIn(std::string_view url);

/// While it lives, `withoutSecrets` in this thread also replaces `secrets`, which an exchange with
/// a server has at stake. Empty ones are ignored. Scopes end in the reverse order of their start.
class SecretScope {
public:
    explicit SecretScope(std::vector<std::string> secrets);
    ~SecretScope();
    SecretScope(const SecretScope&) = delete;
    SecretScope& operator=(const SecretScope&) = delete;

    /// The secrets of this thread's scopes, the longest first, because one may be a part of
    /// another.
    static std::vector<std::string_view> ofThisThread();

private:
    std::vector<std::string> secrets_;
    const SecretScope* outer_; ///< The scope that was innermost when this one started.
};

} // namespace kestrix_internal
