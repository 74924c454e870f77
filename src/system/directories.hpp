#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// Whether `name` matches `pattern`, in which '*' stands for any characters and '?' for one. Letter
/// case is ignored, and as on Windows a final ".*" also matches a name without a dot.
bool matchesWildcards(std::string_view name, std::string_view pattern);

/// The names in a folder, without "." and "..", in alphabetical order. None if it cannot be listed.
std::vector<std::string> listDirectory(const std::string& folder);

/// Moves every entry of `sourceFolder` whose name is not in `namesToKeep` into `targetFolder`. It
/// goes on after a failure, and gives each a line of `message`. zv_fileutilities.hpp has the others
/// that move files into place.
bool moveFolderContents(const std::string& sourceFolder, const std::string& targetFolder,
                        std::string& message, const std::vector<std::string>& namesToKeep);

} // namespace kestrix_internal
