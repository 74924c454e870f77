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

// These three move files into place. Each failure is described by a text appended to `message`.

/// Moves `source` onto `target` in one step, so that a failure leaves both as they were. It waits
/// until the file is on the disk before the move, and until its new name is after it.
bool replaceFile(const std::string& source, const std::string& target, std::string& message);

/// Creates `folder` if it is missing, then calls `replaceFile`.
bool makeDirectory(const std::string& folder, const std::string& source, const std::string& target,
                   std::string& message);

/// Moves every entry of `sourceFolder` whose name is not in `namesToKeep` into `targetFolder`. It
/// goes on after a failure, and gives each a line of `message`.
bool moveFolderContents(const std::string& sourceFolder, const std::string& targetFolder,
                        std::string& message, const std::vector<std::string>& namesToKeep);

} // namespace kestrix_internal
