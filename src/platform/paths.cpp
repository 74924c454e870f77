#include "platform/paths.hpp"

#include "platform/text.hpp"

#include <algorithm>

namespace kestrix_internal {

bool isAbsolutePath(std::string_view path) {
    const bool hasDrive = path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
    return hasDrive || (!path.empty() && isPathSeparator(path.front()));
}

std::string joinPath(std::string_view directory, std::string_view name) {
    const bool needsSeparator = !directory.empty() && !isPathSeparator(directory.back());
    return concat(directory, needsSeparator ? "/" : "", name);
}

std::string withForwardSlashes(std::string_view path) {
    std::string converted(path);
    std::ranges::replace(converted, '\\', '/');
    return converted;
}

} // namespace kestrix_internal
