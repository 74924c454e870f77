#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix_test {

/// While this object lives, the calls of `fsync` and `rename` that the library makes are listed,
/// in order. They still do their work.
class WatchedCalls {
public:
    struct Call {
        std::string name;      ///< "fsync" or "rename"
        bool ofFolder = false; ///< for fsync: whether the descriptor is that of a folder
        std::uint64_t inode = 0;
    };

    WatchedCalls();
    ~WatchedCalls();
    WatchedCalls(const WatchedCalls&) = delete;
    WatchedCalls& operator=(const WatchedCalls&) = delete;

    const std::vector<Call>& calls() const { return calls_; }

private:
    std::vector<Call> calls_;
};

/// What a save did to the disk: the inodes of the files it synced, in order, and for each rename
/// how many files it had synced before it. Syncs of folders are left out.
struct SyncsAndRenames {
    std::vector<std::uint64_t> syncedFiles;
    std::vector<std::size_t> renamesAfter;
};
SyncsAndRenames syncsAndRenamesOf(const WatchedCalls& watched);

/// While this object lives, the file at `path` is cut to `size` bytes as soon as the library's
/// `count`th read (`pread`) of it that takes in the byte at `offset` returns, as another process
/// might cut it while the library reads it. That read still gives what it read.
class CutShortOnRead {
public:
    CutShortOnRead(std::string path, std::int64_t offset, std::int64_t size, int count = 1);
    ~CutShortOnRead();
    CutShortOnRead(const CutShortOnRead&) = delete;
    CutShortOnRead& operator=(const CutShortOnRead&) = delete;

    /// Whether the file has been cut.
    bool hasCut() const { return countLeft_ == 0; }

    /// Called by the reads of every file.
    void noteRead(int descriptor, std::int64_t offset, std::int64_t length);

private:
    std::string path_;
    std::uint64_t inode_;
    std::int64_t offset_;
    std::int64_t size_;
    int countLeft_;
};

/// While this object lives, the library's reads (`pread`) of the file at `path` are counted.
class CountedReads {
public:
    explicit CountedReads(const std::string& path);
    ~CountedReads();
    CountedReads(const CountedReads&) = delete;
    CountedReads& operator=(const CountedReads&) = delete;

    std::int64_t reads() const { return reads_; }
    std::int64_t bytes() const { return bytes_; }

    /// Called by the reads of every file.
    void noteRead(int descriptor, std::int64_t length);

private:
    std::uint64_t inode_;
    std::int64_t reads_ = 0;
    std::int64_t bytes_ = 0;
};

/// While this object lives, the library's calls that give mapped pages back to the system
/// (`madvise` with `MADV_DONTNEED`) are counted. They still do their work.
class CountedReleases {
public:
    CountedReleases();
    ~CountedReleases();
    CountedReleases(const CountedReleases&) = delete;
    CountedReleases& operator=(const CountedReleases&) = delete;

    std::int64_t releases() const { return releases_; }

    /// Called by every such call.
    void noteRelease() { ++releases_; }

private:
    std::int64_t releases_ = 0;
};

/// The inode number of a file, or 0.
std::uint64_t inodeOf(const std::string& path);

} // namespace kestrix_test
