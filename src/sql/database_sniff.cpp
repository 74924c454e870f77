#include "sql/database_sniff.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kestrix_internal {

namespace {

/// A file opened through SQLite's file layer, which closes it as it closes a database's.
class SqliteFile {
public:
    explicit SqliteFile(sqlite3_vfs& vfs) : storage_(storageFor(vfs)) {}
    ~SqliteFile() {
        // The layer asks for a close whenever it has set the methods, even after a failed open.
        if (file()->pMethods != nullptr)
            file()->pMethods->xClose(file());
    }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(storage_.data()); }

private:
    /// Zeroed, so that the methods are null until an open sets them.
    static std::vector<std::max_align_t> storageFor(const sqlite3_vfs& vfs) {
        const auto size = static_cast<std::size_t>(std::max(vfs.szOsFile, 0));
        return std::vector<std::max_align_t>(std::max<std::size_t>(
            1, (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)));
    }

    std::vector<std::max_align_t> storage_;
};

} // namespace

std::string firstBytesOfFile(const std::string& path, std::size_t count) {
    sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->mxPathname <= 0)
        return {};
    std::string fullPath(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
    // A path through a symbolic link is answered with a success code of its own.
    if (const int resolved =
            vfs->xFullPathname(vfs, path.c_str(), vfs->mxPathname + 1, fullPath.data());
        resolved != SQLITE_OK && resolved != SQLITE_OK_SYMLINK)
        return {};
    SqliteFile opened(*vfs);
    sqlite3_file* const file = opened.file();
    int flags = 0;
    if (vfs->xOpen(vfs, fullPath.c_str(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                   &flags) != SQLITE_OK ||
        file->pMethods == nullptr)
        return {};
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size <= 0)
        return {};
    std::string bytes(std::min<std::size_t>(count, static_cast<std::size_t>(size)), '\0');
    if (file->pMethods->xRead(file, bytes.data(), static_cast<int>(bytes.size()), 0) != SQLITE_OK)
        return {};
    return bytes;
}

} // namespace kestrix_internal
