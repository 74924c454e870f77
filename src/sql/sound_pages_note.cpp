#include "sql/sound_pages_note.hpp"

#include "platform/file.hpp"
#include "platform/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kestrix_internal {

namespace {

/// A kind of note: the first word of its text, which tells ours from any other file and says how
/// it is laid out, and what its name adds to the file's.
struct NoteKind {
    std::string_view format;
    std::string_view suffix;
};
constexpr NoteKind kSoundPages{"sound-pages-1", "-checked"};
constexpr NoteKind kAgreeingCounts{"agreeing-counts-1", "-counted"};
/// The word that follows it in a note made after the file was synced to the disk, in place of the
/// identity of the system's start in which the note was made.
constexpr std::string_view kSynced = "synced";
/// The numbers that follow that: device, inode, size, then seconds and nanoseconds of the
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

/// The identity that the system gives this start of it, if it gives one. Until the system starts
/// again a file reads as the pages that a look at it saw, whether or not they have reached the
/// disk; a crash that loses them starts the system anew.
const std::optional<std::string>& thisStartOfTheSystem() {
    static const std::optional<std::string> identity = []() -> std::optional<std::string> {
        File file = File::openForReading("/proc/sys/kernel/random/boot_id");
        std::array<char, kLongestNote> buffer{};
        const std::int64_t length = file ? file.readAt(0, buffer.data(), buffer.size()) : -1;
        if (length <= 0 || length == static_cast<std::int64_t>(buffer.size()))
            return std::nullopt;
        std::string text(buffer.data(), static_cast<std::size_t>(length));
        if (text.back() == '\n')
            text.pop_back();
        // Letters, digits and dashes, as the system writes it: one word of the note.
        const auto isIdentityCharacter = [](unsigned char c) {
            return std::isalnum(c) || c == '-';
        };
        if (text.empty() || text == kSynced || !std::ranges::all_of(text, isIdentityCharacter))
            return std::nullopt;
        return text;
    }();
    return identity;
}

/// The note's text; `subject`, where there is one, ends it.
std::string noteText(const NoteKind& kind, const FileStamp& stamp, std::string_view madeIn,
                     std::optional<std::int64_t> subject) {
    std::string text(kind.format);
    text += ' ';
    text += madeIn;
    const std::array<std::int64_t, kNoteNumbers> numbers{static_cast<std::int64_t>(stamp.device),
                                                         static_cast<std::int64_t>(stamp.inode),
                                                         stamp.size,
                                                         stamp.modified.tv_sec,
                                                         stamp.modified.tv_nsec,
                                                         stamp.changed.tv_sec,
                                                         stamp.changed.tv_nsec};
    for (const std::int64_t number : numbers)
        text += ' ' + std::to_string(number);
    if (subject)
        text += ' ' + std::to_string(*subject);
    return text + '\n';
}

std::string noteName(const NoteKind& kind, const std::string& path) {
    return path + std::string(kind.suffix);
}

bool isNoted(const NoteKind& kind, const std::string& path, const FileStamp& stamp,
             std::optional<std::int64_t> subject) {
    // Only a plain file under the note's own name is a note: a link would let the note of one
    // file speak for another, and a pipe would keep the reader waiting.
    File note = File::open(noteName(kind, path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!note || !note.status().value_or(FileStatus{}).isRegularFile)
        return false;
    std::array<char, kLongestNote> buffer{};
    const std::int64_t length = note.readAt(0, buffer.data(), buffer.size());
    if (length <= 0 || length == static_cast<std::int64_t>(buffer.size()))
        return false;
    // The note is compared as text with the one that this stamp makes: the same numbers, in the
    // same order, written the same way, made in this start of the system or after a sync.
    const std::string_view text(buffer.data(), static_cast<std::size_t>(length));
    const std::optional<std::string>& start = thisStartOfTheSystem();
    return text == noteText(kind, stamp, kSynced, subject) ||
           (start && text == noteText(kind, stamp, *start, subject));
}

void note(const NoteKind& kind, const std::string& path, const FileStamp& stamp,
          const timespec& lookBegan, std::optional<std::int64_t> subject,
          const SyncFile& syncFile) {
    // Both times: a file whose modification time was just set back holds a change time of this
    // tick, which a write and another such setting in the same tick would leave as it is.
    const std::time_t settled = lookBegan.tv_sec - kStampSettlesSeconds;
    if (std::max(stamp.modified.tv_sec, stamp.changed.tv_sec) >= settled)
        return;
    // The name must still lead to the file. It is looked up, not opened: closing a descriptor of
    // the file would give up the locks that the process holds on it, readers' and writers'.
    const std::optional<FileStamp> now = fileStampOf(path);
    if (!now || now->device != stamp.device || now->inode != stamp.inode)
        return;
    // A note kept over a crash must never speak for pages that were lost in it: it holds for the
    // start of the system in which it was made, or the pages looked at reach the disk before it
    // does (a sync of a file just written costs as long as writing it out).
    const std::optional<std::string>& start = thisStartOfTheSystem();
    if (!start && !syncFile())
        return;
    const std::string text =
        noteText(kind, stamp, start ? std::string_view(*start) : kSynced, subject);
    // A note that cannot be saved costs the next reader a look at the file, and nothing else.
    // A link or anything else under the note's name is replaced, never written through.
    (void)saveWholeFile(noteName(kind, path), text, FileReplacement::LinkAtName::Replace);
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
    return noteName(kSoundPages, path);
}

bool isNotedSound(const std::string& path, const FileStamp& stamp) {
    return isNoted(kSoundPages, path, stamp, std::nullopt);
}

void noteSound(const std::string& path, const FileStamp& stamp, const timespec& lookBegan,
               const SyncFile& syncFile) {
    note(kSoundPages, path, stamp, lookBegan, std::nullopt, syncFile);
}

void forgetSound(const std::string& path) {
    ::unlink(soundPagesNoteName(path).c_str());
}

std::string agreeingCountsNoteName(const std::string& path) {
    return noteName(kAgreeingCounts, path);
}

bool isNotedAgreeing(const std::string& path, const FileStamp& stamp, std::int64_t subject) {
    return isNoted(kAgreeingCounts, path, stamp, subject);
}

void noteAgreeing(const std::string& path, const FileStamp& stamp, const timespec& lookBegan,
                  std::int64_t subject, const SyncFile& syncFile) {
    note(kAgreeingCounts, path, stamp, lookBegan, subject, syncFile);
}

void forgetAgreeing(const std::string& path) {
    ::unlink(agreeingCountsNoteName(path).c_str());
}

} // namespace kestrix_internal
