#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// MD5 digests (RFC 1321) as short texts, and the form in which a server stores passwords.
class zv_md5 {
public:
    /// The results of `verifyPassword`.
    enum Verdict { kPasswordMatches = 0, kPasswordDiffers = 1, kStoredFormTooShort = 2 };

    /// The 16 bytes of the digest.
    static std::string digest(std::string_view data);

    /// The digest as 26 characters of base32 or 22 of URL-safe base64; both suit a file name.
    static std::string md5Text(std::string_view data, bool base32);
    static std::string md5Text(const void* data, std::size_t length, bool base32);

    /// The base32 of RFC 4648, in lower case and without padding. Empty for null.
    static std::string toBase32(const void* data, std::size_t length);

    /// Base64 with a line feed after every 76 characters, also at the very end. The URL-safe form
    /// has '-' and '_' for '+' and '/', and no padding.
    static std::string toBase64(const void* data, std::size_t length, bool urlSafe);

    /// "$1$", the salt, and the base64 digest of salt and password. Unless `salt` has exactly eight
    /// characters, a random one is drawn.
    ///
    /// One round of MD5 is a weak guard, but it is what the user files of existing servers hold.
    static std::string hashPassword(const std::string& salt, const std::string& password);

    /// Checks a password against a result of `hashPassword`, and returns a Verdict.
    static int verifyPassword(const std::string& stored, const std::string& password);
};

} // namespace kestrix_internal
