#include "sql/sound_pages_note.hpp"

#include "platform/file.hpp"
#include "platform/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrix_internal {

namespace {

/// The first word of a note, which tells ours from any other file and says how it is laid out.
constexpr std::string_view kNoteFormat = "sound-pages-1";
constexpr std::string_view kNoteSuffix = "-checked";
/// The numbers that follow it: device, inode, size, then seconds and nanoseconds of the
/// modification and of the change.
constexpr std::size_t kNoteNumbers = 7;
/// A note is a line of a few numbers; anything much longer is not one.
constexpr std::size_t kLongestNote = 256;
/// How long after a file's last write its stamp is taken to show any later one. The clocks of
/// some file systems tick every two seconds, and a file server's may run a little behind ours.
constexpr std::time_t kStampSettlesSeconds = 3;

bool operator==(const timespec& one, const timespec& other) {
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

std::string noteText(const FileStamp& stamp) {
    std::string text(kNoteFormat);
    const std::array<std::int64_t, kNoteNumbers> numbers{static_cast<std::int64_t>(stamp.device),
                                                         static_cast<std::int64_t>(stamp.inode),
                                                         stamp.size,
                                                         stamp.modified.tv_sec,
                                                         stamp.modified.tv_nsec,
                                                         stamp.changed.tv_sec,
                                                         stamp.changed.tv_nsec};
    for (const std::int64_t number : numbers)
        text += ' ' + std::to_string(number);
    return text + '\n';
}

} // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

std::optional<FileStamp> fileStampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

std::string soundPagesNoteName(const std::string& path) {
    return path + std::string(kNoteSuffix);
}

bool isNotedSound(const std::string& path, const FileStamp& stamp) {
    // Only a plain file under the note's own name is a note: a link would let the note of one
    // file speak for another, and a pipe would keep the reader waiting.
    File note = File::open(soundPagesNoteName(path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!note || !note.status().value_or(FileStatus{}).isRegularFile)
        return false;
    std::array<char, kLongestNote> buffer{};
    const std::int64_t length = note.readAt(0, buffer.data(), buffer.size());
    if (length <= 0 || length == static_cast<std::int64_t>(buffer.size()))
        return false;
    // The note is compared as text with the one that this stamp makes: the same numbers, in the
    // same order, written the same way.
    return std::string_view(buffer.data(), static_cast<std::size_t>(length)) == noteText(stamp);
}

void noteSound(const std::string& path, const FileStamp& stamp, const timespec& lookBegan) {
    // Both times: a file whose modification time was just set back holds a change time of this
    // tick, which a write and another such setting in the same tick would leave as it is.
    const std::time_t settled = lookBegan.tv_sec - kStampSettlesSeconds;
    if (std::max(stamp.modified.tv_sec, stamp.changed.tv_sec) >= settled)
        return;
    // The pages looked at reach the disk before the note does, so that a note kept over a crash
    // never speaks for pages that were lost in it.
    File file = File::openForReading(path);
    const std::optional<FileStatus> status = file ? file.status() : std::nullopt;
    if (!status || status->device != stamp.device || status->inode != stamp.inode || !file.sync())
        return;
    // A note that cannot be saved costs the next reader a look at the pages, and nothing else.
    // A link or anything else under the note's name is replaced, never written through.
    (void)saveWholeFile(soundPagesNoteName(path), noteText(stamp),
                        FileReplacement::LinkAtName::Replace);
}

void forgetSound(const std::string& path) {
    ::unlink(soundPagesNoteName(path).c_str());
}

} // namespace kestrix_internal
