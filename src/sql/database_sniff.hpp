#pragma once

#include <cstddef>
#include <string>

namespace kestrix_internal {

/// Up to `count` bytes from the start of a file; fewer for a shorter file, none for one that
/// cannot be read. The file is read through SQLite's own descriptor. Closing a descriptor of our
/// own would drop the locks that open databases of this process hold on the file, since POSIX
/// drops a process's locks on a file when any of its descriptors is closed; SQLite keeps track of
/// that.
std::string firstBytesOfFile(const std::string& path, std::size_t count);

} // namespace kestrix_internal
