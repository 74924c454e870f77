#pragma once

#include "platform/file.hpp"

#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// How saving a file ended. Converts to true on success.
struct SaveResult {
    /// The `errno` of the first failure, or 0.
    int errorNumber = 0;
    /// The failure came before anything could be written.
    bool failedToOpen = false;
    /// Everything was written, but could not be put in the target's place.
    bool failedToRename = false;

    explicit operator bool() const { return errorNumber == 0; }
};

/// Writes a file so that readers see either all of the old content or all of the new.
///
/// The bytes go to a temporary file beside the target, and `commit` renames it. Without a
/// successful `commit` the target stays as it was. The old file's mode is kept, and so is its owner
/// where the system allows. A symbolic link is followed, a write-protected file is refused, and a
/// device or pipe is written directly.
///
/// The temporary file has a name that nobody can foresee and is created only if nothing has that
/// name, so another user cannot make it a link to a file of theirs. `commit` waits until the new
/// file, and then its name in the folder, are on the disk: after a power loss the target holds the
/// old content or the new.
///
/// With `LinkAtName::Replace` the name itself is replaced, whatever it names: a symbolic link, a
/// device or a pipe there is not followed or written but gives way to the new file, for a file that
/// the library keeps beside another and that nobody else has a reason to point elsewhere.
///
/// A save that is killed leaves its temporary behind. The names of a target's temporaries say
/// whose they are, and a save holds a lock on its own, so that the next save of the same target
/// removes those that no save holds, with what SQLite kept beside them.
class FileReplacement {
public:
    /// What a save does with a name that is not a plain file.
    enum class LinkAtName { Follow, Replace };

    explicit FileReplacement(const std::string& path, LinkAtName atName = LinkAtName::Follow);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    /// The outcome so far. After a failure further writes do nothing.
    SaveResult result() const { return result_; }
    explicit operator bool() const { return static_cast<bool>(result_); }

    /// Buffered, so small pieces are cheap. False once anything has failed.
    bool write(std::string_view bytes);

    /// For a library that writes the new file by name. Empty for a device or a pipe.
    const std::string& temporaryPath() const { return temporary_; }

    /// For a library that removes the file at `temporaryPath` and makes it anew: the file now
    /// there is the one that `commit` syncs and puts in place, with the old file's mode and owner.
    /// Call it once that library has closed or finished the file, and write nothing more. False
    /// once anything has failed.
    bool reopenTemporary();

    /// Puts the new file in place. Call it once.
    [[nodiscard]] SaveResult commit();

private:
    /// The mode and owner of the file being replaced.
    struct OldFile {
        unsigned mode = 0;
        unsigned owner = 0;
        unsigned group = 0;
    };

    bool open();
    bool createTemporary(unsigned mode);
    void keepOldFile();
    void flush();
    void writeOut(std::string_view bytes);
    void check(bool succeeded);

    std::string target_;
    LinkAtName atName_;
    std::string temporary_;
    std::optional<OldFile> old_;
    File file_;
    /// Holds the lock that marks the save as under way from the temporary's making until it is
    /// renamed or removed, across the moments when `file_` is closed.
    File saveUnderWay_;
    std::uint64_t written_ = 0;
    std::string buffer_;
    SaveResult result_;
};

/// Lets a `std::ostream` write through a `FileReplacement`, which does the buffering.
class FileReplacementBuffer : public std::streambuf {
public:
    explicit FileReplacementBuffer(FileReplacement& replacement) : replacement_(replacement) {}

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

private:
    FileReplacement& replacement_;
};

/// Creates or replaces a file through a `FileReplacement`.
[[nodiscard]] SaveResult
saveWholeFile(const std::string& path, std::string_view content,
              FileReplacement::LinkAtName atName = FileReplacement::LinkAtName::Follow);

} // namespace kestrix_internal
