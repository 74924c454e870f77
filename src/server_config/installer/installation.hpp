#pragma once

#include "kestrix/server_config/dat_file.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

/// What the installer knows and wants. Folders and the URL have no "/" at their end.
struct Installation {
    zentavo::zv_errs& errors;
    const zentavo::zv_datfile& templateFile;
    unsigned int flags;
    bool isUpgrade;

    std::string rootFolder;
    std::string sequenceFolder;
    std::string serverUrl;
    std::string computerName;
    std::string webUserGroup;
    std::string monitorGroup;
    zentavo::zv_datfile::WST webServer;
    bool clusterEnabled;

    bool wants(zentavo::zv_datfile::INSTALL_FLAGS step) const { return (flags & step) != 0; }

    /// Fills in the first ###ROOT###, ###HOSTNAME### and ###URL### of each line.
    void replaceHashes(zentavo::zv_customproperty& section) const;
};

/// Whether `text` held `from`, and its first occurrence was replaced.
bool replaceFirst(std::string& text, std::string_view from, std::string_view to);

void updateOptionsForInstaller(zentavo::zv_vorlexoptions& options,
                               const Installation& installation);

} // namespace kestrix_internal
