/*
 * Replaces five C library functions for the test program, so that watcher objects can see the
 * calls of the code under test. A watcher registers itself in a file-level pointer when built and
 * clears it when destroyed; the replacements report to it and pass the call on. With no watcher
 * alive they only do the call's own work. There is one pointer for each kind, so no two watchers
 * of the same kind may be alive at once.
 */
#include "support/system_calls.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrix_test {
namespace {

std::vector<WatchedCalls::Call>* watched = nullptr;
CutShortOnRead* cutter = nullptr;
CountedReads* counter = nullptr;
CountedReleases* releaseCounter = nullptr;

} // namespace

WatchedCalls::WatchedCalls() {
    watched = &calls_;
}

WatchedCalls::~WatchedCalls() {
    watched = nullptr;
}

// A sync of file 11, a rename, a sync of a folder and a sync of file 12 give syncedFiles {11, 12}
// and renamesAfter {1}. The parameter hides the pointer of the same name.
SyncsAndRenames syncsAndRenamesOf(const WatchedCalls& watched) {
    SyncsAndRenames result;
    for (const WatchedCalls::Call& call : watched.calls()) {
        if (call.name == "rename")
            result.renamesAfter.push_back(result.syncedFiles.size());
        else if (!call.ofFolder)
            result.syncedFiles.push_back(call.inode);
    }
    return result;
}

// The file must exist by now, as its inode is read once, here. `inodeOf` takes the member path_,
// which is declared before inode_ and so filled first; the parameter has been moved from by then.
CutShortOnRead::CutShortOnRead(std::string path, std::int64_t offset, std::int64_t size, int count)
    : path_(std::move(path)), inode_(inodeOf(path_)), offset_(offset), size_(size),
      countLeft_(count) {
    cutter = this;
}

CutShortOnRead::~CutShortOnRead() {
    cutter = nullptr;
}

// Counts down only for a read that holds the byte: with offset_ 100, a read of 37 bytes from 64
// ends at byte 100 and counts, one of 36 does not. A countdown at 0 returns at once, so the file
// is cut no more than once.
void CutShortOnRead::noteRead(int descriptor, std::int64_t offset, std::int64_t length) {
    struct stat status;
    if (countLeft_ == 0 || offset_ < offset || offset_ >= offset + length ||
        ::fstat(descriptor, &status) != 0 || status.st_ino != inode_)
        return;
    if (--countLeft_ == 0 && ::truncate(path_.c_str(), static_cast<off_t>(size_)) != 0)
        std::perror(path_.c_str());
}

CountedReads::CountedReads(const std::string& path) : inode_(inodeOf(path)) {
    counter = this;
}

CountedReads::~CountedReads() {
    counter = nullptr;
}

void CountedReads::noteRead(int descriptor, std::int64_t length) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || status.st_ino != inode_)
        return;
    ++reads_;
    bytes_ += length;
}

CountedReleases::CountedReleases() {
    releaseCounter = this;
}

CountedReleases::~CountedReleases() {
    releaseCounter = nullptr;
}

std::uint64_t inodeOf(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

} // namespace kestrix_test

// These take the place of the C library's, for the whole test program.

extern "C" int fsync(int descriptor) {
    // Listed before the sync is tried, so a failing one is listed too. The work goes through the
    // system call, since calling fsync here would come back to this function.
    struct stat status;
    if (kestrix_test::watched && ::fstat(descriptor, &status) == 0)
        kestrix_test::watched->push_back({"fsync", S_ISDIR(status.st_mode), status.st_ino});
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (kestrix_test::watched)
        kestrix_test::watched->push_back({"rename"});
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

// The sanitizers' own stand-ins, where the program has them: they check the buffer, and are
// called in their place so that the reads stay checked.
extern "C" ssize_t __interceptor_pread(int descriptor, void* buffer, size_t length, off_t offset)
    __attribute__((weak));
extern "C" ssize_t __interceptor_pread64(int descriptor, void* buffer, size_t length,
                                         off64_t offset) __attribute__((weak));

namespace {

/// A read by the C library's `pread` or by `interceptor` where there is one, noted by the
/// watchers. SQLite reads its files through `pread64`, the library through `pread`.
template <typename Interceptor>
ssize_t notedRead(Interceptor* interceptor, int descriptor, void* buffer, size_t length,
                  off64_t offset) {
    const ssize_t count =
        interceptor != nullptr
            ? interceptor(descriptor, buffer, length, offset)
            : static_cast<ssize_t>(::syscall(SYS_pread64, descriptor, buffer, length, offset));
    if (kestrix_test::cutter && count > 0)
        kestrix_test::cutter->noteRead(descriptor, offset, count);
    // A read at the end of the file counts as one read of 0 bytes; a failed one, with -1, is not
    // counted.
    if (kestrix_test::counter && count >= 0)
        kestrix_test::counter->noteRead(descriptor, count);
    return count;
}

} // namespace

extern "C" ssize_t pread(int descriptor, void* buffer, size_t length, off_t offset) {
    return notedRead(__interceptor_pread, descriptor, buffer, length, offset);
}

extern "C" ssize_t pread64(int descriptor, void* buffer, size_t length, off64_t offset) {
    return notedRead(__interceptor_pread64, descriptor, buffer, length, offset);
}

extern "C" int madvise(void* start, size_t length, int advice) noexcept {
    if (kestrix_test::releaseCounter && advice == MADV_DONTNEED)
        kestrix_test::releaseCounter->noteRelease();
    return static_cast<int>(::syscall(SYS_madvise, start, length, advice));
}
