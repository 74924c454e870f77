#include "results/text/source_file.hpp"

#include <algorithm>
#include <ctime>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix_internal {
namespace {

constexpr std::size_t kBitsPerWord = 64;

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
    // A file cut short shows here first: looking at once keeps the mapping from being read past
    // its new end before the next clock tick.
    if (isUnchanged(/*now=*/true))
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
    numPieceWords_ = pieceOf(size_ - 1) / kBitsPerWord + 1;
    readPieces_ = std::make_unique<std::atomic<std::uint64_t>[]>(numPieceWords_);
    return true;
}

std::size_t SourceFile::pieceOf(std::int64_t offset) const {
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_.data());
    const auto piece = static_cast<std::uintptr_t>(kFaultAround);
    return (start + static_cast<std::uintptr_t>(offset)) / piece - start / piece;
}

std::int64_t SourceFile::freshPiecesOf(Extent extent, bool markRead) const {
    const std::int64_t begin = std::clamp<std::int64_t>(extent.begin, 0, size_ - 1);
    const std::int64_t last = std::clamp<std::int64_t>(extent.end - 1, begin, size_ - 1);
    std::int64_t fresh = 0;
    for (std::size_t piece = pieceOf(begin), end = pieceOf(last) + 1; piece < end; ++piece) {
        std::atomic<std::uint64_t>& word = readPieces_[piece / kBitsPerWord];
        const std::uint64_t bit = std::uint64_t{1} << (piece % kBitsPerWord);
        const std::uint64_t before = markRead ? word.fetch_or(bit, std::memory_order_relaxed)
                                              : word.load(std::memory_order_relaxed);
        if (!(before & bit))
            ++fresh;
    }
    return fresh;
}

void SourceFile::noteRead(Extent extent) const {
    // A fault on one page maps the neighbours that the kernel already holds too, up to
    // `kFaultAround` bytes, so a short read far from the others costs that much memory, and one
    // close to an earlier read may cost none.
    if (mapping_.empty() || extent.size() <= 0)
        return;
    const std::int64_t counted = freshPiecesOf(extent, /*markRead=*/true) * kFaultAround;
    if (counted > 0 &&
        readSinceRelease_.fetch_add(counted, std::memory_order_relaxed) + counted > kTouchBudget)
        releasePages();
}

bool SourceFile::noteReadWithinBudget(Extent extent) const {
    if (mapping_.empty() || extent.size() <= 0)
        return true;
    // Threads that look at once may all find room, and together spend more: then noteRead()
    // gives the pages back, as for any other read, and views stay valid.
    const std::int64_t fresh = freshPiecesOf(extent, /*markRead=*/false);
    if (fresh > 0 &&
        readSinceRelease_.load(std::memory_order_relaxed) + fresh * kFaultAround > kTouchBudget)
        return false;
    noteRead(extent);
    return true;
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
    if (begin == 0 && end == size_) {
        readSinceRelease_.store(0, std::memory_order_relaxed);
        for (std::size_t word = 0; word < numPieceWords_; ++word)
            readPieces_[word].store(0, std::memory_order_relaxed);
    } else {
        // The pieces wholly released count again when next read. What the others held stays
        // counted: a few pieces too many only bring the next release forward.
        for (std::size_t piece = pieceOf(begin) + 1, last = pieceOf(end - 1); piece < last; ++piece)
            readPieces_[piece / kBitsPerWord].fetch_and(
                ~(std::uint64_t{1} << (piece % kBitsPerWord)), std::memory_order_relaxed);
    }
    madvise(const_cast<char*>(mapping_.data()) + begin, end - begin, MADV_DONTNEED);
}

} // namespace kestrix_internal
