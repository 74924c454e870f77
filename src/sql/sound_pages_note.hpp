#pragma once

// Notes kept beside a database file, saying that a look at it found what it looked for while the
// file had a given stamp: that every page of its trees was sound, or that counts of its rows
// agreed. A later reader of the same, unchanged file need not read it again to know that.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace kestrix_internal {

/// What the file system tells of a file that any change to it moves: a write moves its
/// modification time, and a change of that time or of anything else moves its change time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const;
};

/// The stamp of the file that `path` names, following symbolic links; nothing if it cannot be
/// examined.
std::optional<FileStamp> fileStampOf(const std::string& path);

/// Writes the file's pages out to the disk; false where that failed. The connection that reads the
/// file does it through its own descriptor: one opened and closed beside it would give up every
/// lock that the process holds on the file, those of its other connections too.
using SyncFile = std::function<bool()>;

/// The name of the note kept beside the database `path`.
std::string soundPagesNoteName(const std::string& path);

/// Whether the note beside `path` was made for a file of stamp `stamp`, that is for this file,
/// unchanged since its pages were looked at. False when there is no note, or one that cannot be
/// read, is not a plain file or is not one of ours.
bool isNotedSound(const std::string& path, const FileStamp& stamp);

/// Notes beside `path` that its pages were found sound in a look that began at `lookBegan` (the
/// system's real-time clock) on the file of stamp `stamp`, taken after it began. Nothing is noted
/// for a file written or otherwise changed shortly before the look: a file system's clock ticks
/// seldom, and a change in the tick of the last one may leave the stamp as it was. The note holds
/// until the system starts again, where the system says which start it is in; elsewhere the file
/// is synced to the disk first by `syncFile` and the note holds on. The file itself is not opened.
/// It is replaced as a whole, a link in its place with it; one that cannot be written is not made,
/// and the next reader looks at the pages again.
void noteSound(const std::string& path, const FileStamp& stamp, const timespec& lookBegan,
               const SyncFile& syncFile);

/// Removes the note beside `path`, if there is one.
void forgetSound(const std::string& path);

// A second kind of note says that what a reader counts in the file agreed with what the file
// says of itself, for one part of it that the reader names by a number (`subject`): a reader of
// the same, unchanged file need not count it again. It holds, is made and is kept as the note of
// sound pages is, and names one subject at a time: noting another replaces it.

/// The name of that note beside the database `path`.
std::string agreeingCountsNoteName(const std::string& path);
/// Whether the note beside `path` was made for `subject` of a file of stamp `stamp`, as
/// isNotedSound() tells.
bool isNotedAgreeing(const std::string& path, const FileStamp& stamp, std::int64_t subject);
/// Notes beside `path` that the counts of `subject` agreed in a look that began at `lookBegan`,
/// on the terms of noteSound().
void noteAgreeing(const std::string& path, const FileStamp& stamp, const timespec& lookBegan,
                  std::int64_t subject, const SyncFile& syncFile);
/// Removes that note beside `path`, if there is one.
void forgetAgreeing(const std::string& path);

} // namespace kestrix_internal
