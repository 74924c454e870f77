#include "platform/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix_internal {
namespace {

FileStatus toFileStatus(const struct stat& status) {
    return {status.st_size,          status.st_mtime, S_ISDIR(status.st_mode),
            S_ISREG(status.st_mode), status.st_dev,   status.st_ino};
}

/// Calls `transfer` with the count of bytes moved so far until all are moved or it moves none.
template <typename Transfer>
std::int64_t transferAll(std::size_t length, Transfer transfer) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t moved = transfer(done);
        if (moved == 0)
            break;
        if (moved > 0)
            done += static_cast<std::size_t>(moved);
        else if (errno != EINTR)
            return -1;
    }
    return static_cast<std::int64_t>(done);
}

} // namespace

std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return toFileStatus(status);
}

bool pathExists(const std::string& path) {
    return fileStatus(path).has_value();
}

bool directoryExists(const std::string& path) {
    const auto status = fileStatus(path);
    return status && status->isDirectory;
}

bool mayAppendToFile(const std::string& path) {
    if (File::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK))
        return true;
    return errno != EACCES && errno != EPERM && errno != EROFS && errno != EISDIR;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    File file = File::openForReading(path);
    if (!file)
        return std::nullopt;
    // A device such as /dev/zero may never end, and reading it whole would take every byte of
    // memory. One that ends at once, /dev/null, is the empty file that users name it for. Pipes
    // and the files of /proc end, and are read.
    struct stat status;
    if (::fstat(file.descriptor(), &status) == 0 &&
        (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
        char first;
        const std::int64_t count = file.read(&first, 1);
        if (count == 0)
            return std::string();
        if (count > 0)
            errno = EINVAL;
        return std::nullopt;
    }
    return file.readToEnd();
}

void syncFolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "." : path.substr(0, slash + 1));
    if (File directory = File::open(folder, O_RDONLY | O_DIRECTORY))
        directory.sync();
}

std::string unpredictableName(std::string_view prefix) {
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    constexpr int kLength = 16; // over 80 bits
    // The system's source: a generator seeded once could be worked out from the names it gave.
    std::random_device random;
    std::string name(prefix);
    for (int i = 0; i < kLength; ++i)
        name += kDigits[random() % kDigits.size()];
    return name;
}

PrivateTemporaryFile::PrivateTemporaryFile(std::string_view besides, std::string_view name)
    : folder_(std::string(besides.substr(0, besides.rfind('/') + 1)) + ".kestrix-XXXXXX") {
    if (::mkdtemp(folder_.data()) == nullptr) {
        folder_.clear();
        return;
    }
    path_ = folder_ + '/' + std::string(name);
}

PrivateTemporaryFile::~PrivateTemporaryFile() {
    const int savedErrno = errno;
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    errno = savedErrno;
}

File::~File() {
    // The caller may be about to report the failure that made it give the file up.
    const int savedErrno = errno;
    close();
    errno = savedErrno;
}

File& File::operator=(File&& other) noexcept {
    File previous(std::exchange(descriptor_, std::exchange(other.descriptor_, -1)));
    return *this;
}

File File::open(const std::string& path, int flags, unsigned mode) {
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return File(descriptor);
}

File File::openForReading(const std::string& path) {
    File file = open(path, O_RDONLY);
    if (file && file.status().value_or(FileStatus{}).isDirectory) {
        errno = EISDIR;
        return {};
    }
    return file;
}

File File::create(const std::string& path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

File File::openForAppending(const std::string& path) {
    return open(path, O_WRONLY | O_CREAT | O_APPEND);
}

std::optional<FileStatus> File::status() const {
    struct stat status;
    if (::fstat(descriptor_, &status) != 0)
        return std::nullopt;
    return toFileStatus(status);
}

std::int64_t File::size() const {
    const auto current = status();
    return current ? current->size : -1;
}

std::int64_t File::read(void* buffer, std::size_t length) {
    return transferAll(length, [&](std::size_t done) {
        return ::read(descriptor_, static_cast<char*>(buffer) + done, length - done);
    });
}

std::int64_t File::readAt(std::int64_t offset, void* buffer, std::size_t length) const {
    return transferAll(length, [&](std::size_t done) {
        return ::pread(descriptor_, static_cast<char*>(buffer) + done, length - done,
                       offset + static_cast<off_t>(done));
    });
}

std::optional<std::string> File::readToEnd() {
    // The size is only a hint: pipes and the files of /proc report none.
    constexpr std::int64_t kSmallestBlock = 4096;
    std::string bytes(static_cast<std::size_t>(std::max(size() + 1, kSmallestBlock)), '\0');
    for (std::size_t filled = 0;; bytes.resize(2 * filled)) {
        const std::int64_t count = read(bytes.data() + filled, bytes.size() - filled);
        if (count < 0)
            return std::nullopt;
        filled += static_cast<std::size_t>(count);
        if (filled < bytes.size()) {
            bytes.resize(filled);
            return bytes;
        }
    }
}

bool File::writeAll(std::string_view bytes) {
    const auto written = transferAll(bytes.size(), [&](std::size_t done) {
        return ::write(descriptor_, bytes.data() + done, bytes.size() - done);
    });
    return written == std::ssize(bytes);
}

bool File::writeAllAt(std::int64_t offset, std::string_view bytes) {
    const auto written = transferAll(bytes.size(), [&](std::size_t done) {
        return ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                        offset + static_cast<off_t>(done));
    });
    return written == std::ssize(bytes);
}

bool File::sync() {
    int result = 0;
    do {
        result = ::fsync(descriptor_);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

File File::duplicate() const {
    return File(descriptor_ >= 0 ? ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0) : -1);
}

bool File::close() {
    return descriptor_ < 0 || ::close(std::exchange(descriptor_, -1)) == 0;
}

bool hasName(const File& file, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(file.descriptor(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace kestrix_internal
