#pragma once

// Files on disk. Whatever fails here leaves the reason in `errno`, and nothing throws or records.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

struct FileStatus {
    std::int64_t size = 0;
    /// Seconds since 1970-01-01 00:00:00 UTC.
    std::int64_t modificationTime = 0;
    bool isDirectory = false;
    bool isRegularFile = false;
    /// Equal for two names of one file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool isSameFileAs(const FileStatus& other) const {
        return device == other.device && inode == other.inode;
    }
};

/// Follows symbolic links. Nothing if the path cannot be examined.
std::optional<FileStatus> fileStatus(const std::string& path);

/// Whether the path names a file or a directory.
bool pathExists(const std::string& path);

bool directoryExists(const std::string& path);

/// False only if the system denies writing to the file. The test creates a missing file, empty.
bool mayAppendToFile(const std::string& path);

/// The bytes of a file; nothing if it cannot be opened or read, or is a device that does not end
/// at once (errno EINVAL). /dev/null reads as an empty file.
std::optional<std::string> readWholeFile(const std::string& path);

/// Makes the entries of the folder that holds `path` (renames, new and removed files) survive a
/// power loss. Some file systems cannot, and have nothing to make durable, so failure is ignored.
void syncFolderOf(std::string_view path);

/// A name that nobody can foresee: `prefix` followed by random letters and digits.
std::string unpredictableName(std::string_view prefix);

/// A path for a file that the library writes by name, such as a download, in a new folder beside
/// `besides` that only this user may enter. Nobody else can foresee the path or put anything in
/// its way. The file goes with the object, and so does the folder.
class PrivateTemporaryFile {
public:
    PrivateTemporaryFile(std::string_view besides, std::string_view name);
    ~PrivateTemporaryFile();
    PrivateTemporaryFile(const PrivateTemporaryFile&) = delete;
    PrivateTemporaryFile& operator=(const PrivateTemporaryFile&) = delete;

    /// Empty if the folder could not be made; `errno` then says why.
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

/// An open file descriptor, closed with the object and never inherited by another program.
///
/// Interrupted and partial transfers are continued. The members that take an offset leave the
/// file position alone, so several threads may use them at once.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    File& operator=(File&& other) noexcept;

    /// `flags` and `mode` are those of open(2). On failure the result converts to false.
    static File open(const std::string& path, int flags, unsigned mode = 0666);

    /// Fails for a directory.
    static File openForReading(const std::string& path);

    /// Creates the file, or empties it.
    static File create(const std::string& path);

    /// Creates the file if it is missing.
    static File openForAppending(const std::string& path);

    explicit operator bool() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

    std::optional<FileStatus> status() const;

    /// -1 on failure.
    std::int64_t size() const;

    /// The number of bytes read, which is below `length` only at the end of the file, or -1.
    std::int64_t read(void* buffer, std::size_t length);
    std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t length) const;

    /// Whether all `length` bytes were there to be read.
    bool readExactlyAt(std::int64_t offset, void* buffer, std::size_t length) const {
        return readAt(offset, buffer, length) == static_cast<std::int64_t>(length);
    }

    /// Everything from the file position to the end.
    std::optional<std::string> readToEnd();

    bool writeAll(std::string_view bytes);
    bool writeAllAt(std::int64_t offset, std::string_view bytes);

    /// Waits until the bytes written are on the disk.
    bool sync();

    /// Some file systems report a failed write only here.
    bool close();

    /// A second descriptor of the same open file, which shares its position and its locks: those
    /// last until both are closed. On failure the result converts to false.
    File duplicate() const;

private:
    explicit File(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

/// False once the file has been removed, or replaced by another of that name.
bool hasName(const File& file, const std::string& path);

} // namespace kestrix_internal
