#include "platform/file_replacement.hpp"

#include "platform/text.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix_internal {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

/// Where a chain of symbolic links ends, whether or not a file is there yet.
std::string followLinks(std::filesystem::path path) {
    constexpr int kMaxLinks = 40;
    for (int followed = 0; followed < kMaxLinks; ++followed) {
        std::error_code notALink;
        const auto destination = std::filesystem::read_symlink(path, notALink);
        if (notALink)
            break;
        path = path.parent_path() / destination;
    }
    return path;
}

/// A name in the folder of `target` that nobody can foresee, so nobody can put a link in its way.
/// It is not derived from the target's, which may be as long as a name can be.
std::string temporaryBeside(std::string_view target) {
    return unpredictableName(concat(target.substr(0, target.rfind('/') + 1), ".kestrix-")) + ".tmp";
}

/// Only root may give a file away, but a member of the old group may still keep the group.
bool keepOwnership(const File& file, uid_t owner, gid_t group) {
    return ::fchown(file.descriptor(), owner, group) == 0 ||
           ::fchown(file.descriptor(), static_cast<uid_t>(-1), group) == 0;
}

} // namespace

FileReplacement::FileReplacement(const std::string& path) : target_(path) {
    check(open());
    result_.failedToOpen = !result_;
}

FileReplacement::~FileReplacement() {
    const int savedErrno = errno;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    errno = savedErrno;
}

bool FileReplacement::open() {
    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (!exists && (errno != ENOENT || target_.empty()))
        return false;
    if (exists && !S_ISREG(old.st_mode)) {
        file_ = File::open(target_, O_WRONLY);
        return static_cast<bool>(file_);
    }

    target_ = followLinks(target_);
    if (!exists)
        return createTemporary(0666);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 || !createTemporary(0600))
        return false;
    old_ = OldFile{old.st_mode & ALLPERMS, old.st_uid, old.st_gid};
    keepOldFile();
    return true;
}

void FileReplacement::keepOldFile() {
    if (!old_)
        return;
    keepOwnership(file_, old_->owner, old_->group);
    // A file system without modes refuses this, and has none to keep.
    ::fchmod(file_.descriptor(), old_->mode);
}

bool FileReplacement::reopenTemporary() {
    if (!result_ || temporary_.empty())
        return static_cast<bool>(result_);
    // Nothing was written through the first file, which is gone from the folder. Nothing is
    // written through this one either: syncing it needs no write access, which a file made under
    // a umask that takes the owner's may lack.
    file_.close();
    file_ = File::open(temporary_, O_RDONLY | O_NOFOLLOW);
    check(static_cast<bool>(file_));
    if (file_) {
        keepOldFile();
        // The disk may start on the whole file, as for the bytes that pass through `write`.
        ::sync_file_range(file_.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return static_cast<bool>(result_);
}

bool FileReplacement::createTemporary(unsigned mode) {
    do {
        std::string name = temporaryBeside(target_);
        file_ = File::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (file_)
            temporary_ = std::move(name);
    } while (!file_ && errno == EEXIST);
    return static_cast<bool>(file_);
}

bool FileReplacement::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kBufferSize)
        flush();
    if (!result_)
        return false;
    if (bytes.size() > kBufferSize)
        writeOut(bytes);
    else
        buffer_ += bytes;
    return static_cast<bool>(result_);
}

SaveResult FileReplacement::commit() {
    flush();
    // Without this a power loss soon after the rename could leave an empty file in the old one's
    // place, since the system may write the folder before the file.
    if (result_ && !temporary_.empty())
        check(file_.sync());
    check(file_.close());
    if (result_ && !temporary_.empty()) {
        check(::rename(temporary_.c_str(), target_.c_str()) == 0);
        result_.failedToRename = !result_;
        if (result_)
            syncFolderOf(target_);
    }
    if (result_)
        temporary_.clear();
    else
        errno = result_.errorNumber;
    return result_;
}

void FileReplacement::flush() {
    if (result_)
        writeOut(buffer_);
    buffer_.clear();
}

void FileReplacement::writeOut(std::string_view bytes) {
    check(file_.writeAll(bytes));
    if (!result_ || temporary_.empty())
        return;
    // The disk starts on these bytes while the rest are made, so the sync before the rename has
    // less to wait for. Only a hint: the sync still checks that everything arrived.
    ::sync_file_range(file_.descriptor(), static_cast<off_t>(written_),
                      static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    written_ += bytes.size();
}

void FileReplacement::check(bool succeeded) {
    if (!succeeded && result_)
        result_.errorNumber = errno != 0 ? errno : EIO;
}

FileReplacementBuffer::int_type FileReplacementBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char byte = traits_type::to_char_type(character);
    return replacement_.write({&byte, 1}) ? character : traits_type::eof();
}

std::streamsize FileReplacementBuffer::xsputn(const char* bytes, std::streamsize count) {
    return replacement_.write({bytes, static_cast<std::size_t>(count)}) ? count : 0;
}

SaveResult saveWholeFile(const std::string& path, std::string_view content) {
    FileReplacement replacement(path);
    replacement.write(content);
    return replacement.commit();
}

} // namespace kestrix_internal
