#pragma once

#include <string>
#include <string_view>

namespace kestrix_test {

/// A new, empty directory that is removed with everything in it when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }

    /// The path that `name` has in this directory, whether or not it exists.
    std::string path(std::string_view name) const;

    /// Writes the file `name`, and the folders above it, and returns its path.
    std::string write(std::string_view name, std::string_view content) const;

private:
    std::string path_;
};

/// The bytes of a file. Throws if it cannot be read.
std::string readFile(const std::string& path);

/// Creates or replaces a file. Throws if it cannot be written.
void writeFile(const std::string& path, std::string_view content);

/// The full path of a file of the repository, such as "schemas/unimod_2.xsd".
std::string sourcePath(std::string_view relativePath);

} // namespace kestrix_test
