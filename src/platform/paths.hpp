#pragma once

// Paths as text; nothing here looks at the disk. Files written on Windows servers hold paths too,
// so both '/' and '\' separate folders. A returned view points into the argument.

#include <string>
#include <string_view>

namespace kestrix_internal {

inline constexpr std::string_view kPathSeparators = "/\\";

constexpr bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

/// What follows the last separator: "F1.dat" of "../data/F1.dat".
constexpr std::string_view fileNameOf(std::string_view path) {
    return path.substr(path.find_last_of(kPathSeparators) + 1);
}

/// Everything up to and including the last separator: "../data/". Empty for a bare name.
constexpr std::string_view directoryPrefixOf(std::string_view path) {
    return path.substr(0, path.find_last_of(kPathSeparators) + 1);
}

/// What precedes the last separator: "../data". Empty for a bare name, and "/" for "/name".
constexpr std::string_view directoryOf(std::string_view path) {
    const std::string_view prefix = directoryPrefixOf(path);
    return prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
}

/// The file name from its last dot on: ".dat". Empty if it has no dot.
constexpr std::string_view extensionOf(std::string_view path) {
    const std::string_view name = fileNameOf(path);
    const std::size_t dot = name.rfind('.');
    return name.substr(dot == std::string_view::npos ? name.size() : dot);
}

/// The path without its extension: "../data/F1".
constexpr std::string_view withoutExtension(std::string_view path) {
    return path.substr(0, path.size() - extensionOf(path).size());
}

/// Whether the path starts with a separator or a drive such as "C:".
bool isAbsolutePath(std::string_view path);

/// Puts '/' between the two, unless `directory` is empty or already ends with a separator.
std::string joinPath(std::string_view directory, std::string_view name);

std::string withForwardSlashes(std::string_view path);

} // namespace kestrix_internal
