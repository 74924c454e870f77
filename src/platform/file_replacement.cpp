#include "platform/file_replacement.hpp"

#include "platform/md5.hpp"
#include "platform/text.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>
#include <vector>

namespace kestrix_internal {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

/// Base32 letters of the digest of a target's name in the names of its temporaries.
constexpr std::size_t kTargetTagLength = 10;
constexpr std::string_view kTemporaryEnd = ".tmp";

/// A save holds a lock on this byte of its temporary until the temporary is gone, which tells the
/// temporary of a save that was killed from one of a save under way. No file comes near it: SQLite
/// and the constant database, which write files under a temporary's name, lock bytes of their
/// own, and a lock of the whole file would shut them out.
constexpr off_t kSaveUnderWayByte = off_t{1} << 62;

bool lockSaveUnderWay(const File& file, short type) {
    struct flock lock = {
        .l_type = type, .l_whence = SEEK_SET, .l_start = kSaveUnderWayByte, .l_len = 1};
    return ::fcntl(file.descriptor(), F_OFD_SETLK, &lock) == 0;
}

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

/// What the names of the temporaries of `target` begin with, its folder included. They hold a
/// digest of the target's name rather than the name, which may be as long as a name can be.
std::string temporaryPrefix(std::string_view target) {
    const std::size_t nameStart = target.rfind('/') + 1;
    const std::string tag =
        zv_md5::md5Text(target.substr(nameStart), true).substr(0, kTargetTagLength);
    return concat(target.substr(0, nameStart), ".kestrix-", tag, "-");
}

/// A name in the folder of `target` that nobody can foresee, so nobody can put a link in its way.
std::string temporaryBeside(std::string_view target) {
    return concat(unpredictableName(temporaryPrefix(target)), kTemporaryEnd);
}

/// Removes the temporary at `path` if no save holds it: its save was killed. The lock taken here
/// keeps a save that has just made the file from taking it up, until the file is gone.
bool removeIfAbandoned(const std::string& path) {
    const File file = File::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat status {};
    if (!file || ::fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
    if (::fcntl(file.descriptor(), F_OFD_SETLK, &whole) != 0 || !hasName(file, path))
        return false;
    return ::unlink(path.c_str()) == 0;
}

/// Removes what saves of `target` that were killed left beside it: their temporaries, and the
/// journals that SQLite kept beside those. Nothing else is touched, and a failure is no concern
/// of the save that asks.
void removeAbandonedTemporaries(const std::string& target) {
    const std::string prefix = temporaryPrefix(target);
    const std::size_t nameStart = prefix.rfind('/') + 1;
    const std::string folder = prefix.substr(0, nameStart);
    const std::string_view namePrefix = std::string_view(prefix).substr(nameStart);
    std::error_code error;
    std::vector<std::string> companions;
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (!name.starts_with(namePrefix))
            continue;
        const std::string path = folder + name;
        if (name.ends_with(kTemporaryEnd))
            removeIfAbandoned(path);
        else if (name.find(kTemporaryEnd) != std::string::npos)
            companions.push_back(path);
    }
    // A journal outlives its temporary only when the save was killed.
    for (const std::string& companion : companions) {
        const std::string temporary =
            companion.substr(0, companion.rfind(kTemporaryEnd) + kTemporaryEnd.size());
        struct stat status {};
        if (::lstat(temporary.c_str(), &status) != 0 && errno == ENOENT &&
            ::lstat(companion.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(companion.c_str());
    }
}

/// Only root may give a file away, but a member of the old group may still keep the group.
bool keepOwnership(const File& file, uid_t owner, gid_t group) {
    return ::fchown(file.descriptor(), owner, group) == 0 ||
           ::fchown(file.descriptor(), static_cast<uid_t>(-1), group) == 0;
}

} // namespace

FileReplacement::FileReplacement(const std::string& path, LinkAtName atName)
    : target_(path), atName_(atName) {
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
    const bool followsLinks = atName_ == LinkAtName::Follow;
    struct stat old;
    const bool exists =
        (followsLinks ? ::stat(target_.c_str(), &old) : ::lstat(target_.c_str(), &old)) == 0;
    if (!exists && (errno != ENOENT || target_.empty()))
        return false;
    if (exists && !S_ISREG(old.st_mode) && followsLinks) {
        file_ = File::open(target_, O_WRONLY);
        return static_cast<bool>(file_);
    }

    if (followsLinks)
        target_ = followLinks(target_);
    removeAbandonedTemporaries(target_);
    // The rename that puts the new file in place takes the name from whatever held it.
    if (!exists || !S_ISREG(old.st_mode))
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
        // A file made anew under the temporary's name has no lock yet; the old file keeps its
        // own when the name still leads to it.
        if (lockSaveUnderWay(file_, F_RDLCK))
            saveUnderWay_ = file_.duplicate();
        keepOldFile();
        // The disk may start on the whole file, as for the bytes that pass through `write`.
        ::sync_file_range(file_.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return static_cast<bool>(result_);
}

bool FileReplacement::createTemporary(unsigned mode) {
    for (;;) {
        std::string name = temporaryBeside(target_);
        file_ = File::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (!file_ && errno == EEXIST)
            continue;
        if (!file_)
            return false;
        // Between the two, another save may have taken the new file for one left behind. Where
        // the file system has no such locks the save goes on without one.
        const bool locked = lockSaveUnderWay(file_, F_WRLCK);
        const bool takenForLeftBehind = !locked && (errno == EAGAIN || errno == EACCES);
        if (!takenForLeftBehind && hasName(file_, name)) {
            temporary_ = std::move(name);
            saveUnderWay_ = file_.duplicate();
            return true;
        }
        if (hasName(file_, name))
            ::unlink(name.c_str());
        file_.close();
    }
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
    if (result_) {
        temporary_.clear();
        saveUnderWay_ = File();
    } else {
        errno = result_.errorNumber;
    }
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

SaveResult saveWholeFile(const std::string& path, std::string_view content,
                         FileReplacement::LinkAtName atName) {
    FileReplacement replacement(path, atName);
    replacement.write(content);
    return replacement.commit();
}

} // namespace kestrix_internal
