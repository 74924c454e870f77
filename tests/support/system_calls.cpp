#include "support/system_calls.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrix_test {
namespace {

std::vector<WatchedCalls::Call>* watched = nullptr;

} // namespace

WatchedCalls::WatchedCalls() {
    watched = &calls_;
}

WatchedCalls::~WatchedCalls() {
    watched = nullptr;
}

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

std::uint64_t inodeOf(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

} // namespace kestrix_test

// These take the place of the C library's, for the whole test program.

extern "C" int fsync(int descriptor) {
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
