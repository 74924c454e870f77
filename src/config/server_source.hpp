#pragma once

#include <optional>
#include <string>

namespace zentavo {
class zv_connection_settings;
class zv_errs;
} // namespace zentavo

namespace kestrix_internal {

/// The configuration files that a server hands out.
enum class ServerFile {
    VorlexDat,
    Enzymes,
    FragmentationRules,
    Masses,
    Modifications,
    Substitutions,
    Unimod,
    Taxonomy,
    Crosslinking,
    Quantitation,
};

/// The text of `file` from the server whose CGI folder is at `url`; on failure nothing, with the
/// reason in `errors`. Every configuration class that is given a URL comes through here.
std::optional<std::string> downloadConfigFile(const std::string& url, ServerFile file,
                                              const zentavo::zv_connection_settings& settings,
                                              zentavo::zv_errs* errors);

} // namespace kestrix_internal
