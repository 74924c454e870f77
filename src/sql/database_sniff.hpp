#pragma once

#include <cstddef>
#include <string>

namespace kestrix_internal {

/// Up to `count` bytes from the start of a file; fewer for a shorter file, none for one that
/// cannot be read. The file is read through SQLite's file layer, not through a descriptor of our
/// own: POSIX drops a process's locks on a file when any of its descriptors is closed, which would
/// drop those that open databases of this process hold on it, and that layer holds such a close
/// back until they are released. It opens no database connection, which a text results file, the
/// usual case, does not need.
std::string firstBytesOfFile(const std::string& path, std::size_t count);

} // namespace kestrix_internal
