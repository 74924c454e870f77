#include "results/text/source_file.hpp"

#include <algorithm>
#include <ctime>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix_internal {
namespace {

std::int64_t pageSize() {
    static const std::int64_t size = sysconf(_SC_PAGESIZE);
    return size;
}

/// Changes once a clock tick, and costs no system call.
std::int64_t coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

} // namespace

SourceFile::SourceFile(File file, std::string name, zentavo::zv_errs& errors)
    : file_(std::move(file)), name_(std::move(name)), identity_(currentIdentity()),
      size_(std::max<std::int64_t>(identity_.size, 0)), errors_(&errors) {}

SourceFile::~SourceFile() {
    if (!mapping_.empty())
        munmap(const_cast<char*>(mapping_.data()), mapping_.size());
}

SourceFile::Identity SourceFile::currentIdentity() const {
    struct stat status {};
    if (fstat(file_.descriptor(), &status) != 0)
        return {};
    return {status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

bool SourceFile::lookAgain() const {
    const std::int64_t now = coarseNow();
    return lastLook_.exchange(now, std::memory_order_relaxed) != now;
}

bool SourceFile::isUnchanged(bool now) const {
    if (changed_.load(std::memory_order_acquire))
        return false;
    if (now)
        lastLook_.store(coarseNow(), std::memory_order_relaxed);
    else if (!lookAgain())
        return true;
    if (currentIdentity() == identity_)
        return true;
    if (!changed_.exchange(true, std::memory_order_acq_rel))
        errors_->setError(zentavo::zv_errs::ERR_READINGFILE, name_);
    return false;
}

bool SourceFile::readInto(Extent extent, char* destination) const {
    if (!isUnchanged())
        return false;
    if (file_.readExactlyAt(extent.begin, destination, extent.size()))
        return true;
    errors_->setError(zentavo::zv_errs::ERR_READINGFILE, name_);
    return false;
}

std::string_view SourceFile::read(Extent extent, std::string& buffer) const {
    if (extent.size() <= 0)
        return {};
    if (std::ssize(buffer) < extent.size())
        buffer.resize(extent.size());
    if (!readInto(extent, buffer.data()))
        return {};
    return std::string_view(buffer).substr(0, extent.size());
}

std::string_view SourceFile::readLine(std::int64_t offset, std::string& buffer) const {
    constexpr std::int64_t kUsualLineLength = 256;
    const std::string_view lines = readLines({offset, size_}, kUsualLineLength, buffer);
    const std::size_t lineFeed = lines.find('\n');
    return lineFeed == std::string_view::npos ? lines : lines.substr(0, lineFeed + 1);
}

std::string_view SourceFile::readLines(Extent extent, std::int64_t blockSize,
                                       std::string& buffer) const {
    constexpr int kGrowth = 4;
    for (; blockSize < extent.size(); blockSize *= kGrowth) {
        const std::string_view block = read({extent.begin, extent.begin + blockSize}, buffer);
        if (block.empty())
            return {};
        if (const std::size_t lineFeed = block.rfind('\n'); lineFeed != std::string_view::npos)
            return block.substr(0, lineFeed + 1);
    }
    return read(extent, buffer);
}

bool SourceFile::map() {
    if (size_ == 0 || !mapping_.empty())
        return true;
    void* start = mmap(nullptr, size_, PROT_READ, MAP_SHARED, file_.descriptor(), 0);
    if (start == MAP_FAILED)
        return false;
    mapping_ = {static_cast<const char*>(start), static_cast<std::size_t>(size_)};
    return true;
}

void SourceFile::noteRead(std::int64_t bytes) const {
    const std::int64_t counted = std::max(bytes, pageSize());
    if (readSinceRelease_.fetch_add(counted, std::memory_order_relaxed) + counted > kTouchBudget)
        releasePages();
}

void SourceFile::releasePages(Extent extent) const {
    if (mapping_.empty())
        return;
    const std::int64_t page = pageSize();
    const std::int64_t begin = (std::max<std::int64_t>(extent.begin, 0) + page - 1) / page * page;
    // The last page is wholly the file's, whatever its size.
    const std::int64_t end = extent.end >= size_ ? size_ : extent.end / page * page;
    if (end <= begin)
        return;
    if (begin == 0 && end == size_)
        readSinceRelease_.store(0, std::memory_order_relaxed);
    madvise(const_cast<char*>(mapping_.data()) + begin, end - begin, MADV_DONTNEED);
}

} // namespace kestrix_internal
