#pragma once

#include "kestrix/http/connection_settings.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

/// Fetches configuration files from a server. `baseUrl` is always the URL of its CGI folder.
///
/// Each request gives true when `text` holds the file. It gives false after recording why not, or
/// at once if the error list already holds an error.
class zv_remotefile {
public:
    /// `errors` is borrowed. Null `settings` means the defaults.
    zv_remotefile(zentavo::zv_errs* errors, const zentavo::zv_connection_settings* settings);

    bool getVorlexDat(const char* baseUrl) { return get(baseUrl, "ZV_VORLEX_DAT"); }
    bool getEnzymes(const char* baseUrl) { return get(baseUrl, "ZV_ENZYMES"); }
    bool getFragmentationRules(const char* baseUrl) {
        return get(baseUrl, "ZV_FRAGMENTATION_RULES");
    }
    bool getMasses(const char* baseUrl) { return get(baseUrl, "ZV_MASSES"); }
    bool getModFile(const char* baseUrl, bool substitutions) {
        return get(baseUrl, substitutions ? "ZV_SUBSTITUTIONS" : "ZV_MOD_FILE");
    }
    bool getUnimodXml(const char* baseUrl) {
        return getCompressed(baseUrl, "ZV_UNIMODXML_COMPRESSED");
    }
    bool getTaxonomy(const char* baseUrl) { return get(baseUrl, "ZV_TAXONOMY"); }
    bool getCrosslinkingXml(const char* baseUrl) { return get(baseUrl, "ZV_CROSSLINKINGXML"); }
    bool getQuantitationXml(const char* baseUrl) { return get(baseUrl, "ZV_QUANTITATIONXML"); }

    /// The file of `key`, which the server sends in the format of `zv_zip`.
    bool getCompressed(const char* baseUrl, const char* key);

    /// Whatever is at `relativeUrl`.
    bool download(const char* baseUrl, const char* relativeUrl);

    const std::string& text() const& { return text_; }
    std::string text() && { return std::move(text_); }

private:
    bool get(const char* baseUrl, std::string_view key);

    std::string text_;
    zentavo::zv_errs* errors_;
    zentavo::zv_connection_settings settings_;
};

} // namespace kestrix_internal
