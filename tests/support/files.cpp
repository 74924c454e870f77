/*
 * Gives tests scratch directories and whole-file reading and writing, with failures thrown as
 * exceptions, so that a test need not check results.
 */
#include "support/files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrix_test {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory() : path_(fs::temp_directory_path() / "kestrix-XXXXXX") {
    // `mkdtemp` replaces the X's in place, so `path_` then holds the real name.
    if (mkdtemp(path_.data()) == nullptr)
        throw std::runtime_error("cannot create " + path_);
}

TemporaryDirectory::~TemporaryDirectory() {
    // Taking an error code keeps `remove_all` from throwing filesystem errors out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TemporaryDirectory::path(std::string_view name) const {
    return fs::path(path_) / name;
}

std::string TemporaryDirectory::write(std::string_view name, std::string_view content) const {
    const fs::path file = path(name);
    fs::create_directories(file.parent_path());
    writeFile(file, content);
    return file;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    // An empty file sets the fail bit of `content`, which is harmless here: the result is an empty
    // string.
    content << file.rdbuf();
    return std::move(content).str();
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
    // Closing flushes the buffer, so a write that fails only then is still seen by the check
    // below.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string sourcePath(std::string_view relativePath) {
    return fs::path(KESTRIX_SOURCE_DIR) / relativePath;
}

} // namespace kestrix_test
