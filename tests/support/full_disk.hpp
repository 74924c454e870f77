#pragma once

#include <csignal>
#include <cstddef>
#include <sys/resource.h>

namespace kestrix_test {

/// While this object lives, writing beyond `maxFileSize` bytes of any file fails, as on a full
/// disk.
class FullDisk {
public:
    explicit FullDisk(std::size_t maxFileSize) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &oldLimit_);
        const rlimit limit{maxFileSize, oldLimit_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &oldLimit_);
        std::signal(SIGXFSZ, oldHandler_);
    }

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    void (*oldHandler_)(int);
    rlimit oldLimit_{};
};

} // namespace kestrix_test
