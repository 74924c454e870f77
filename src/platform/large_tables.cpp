#include "platform/large_tables.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace kestrix_internal {

namespace {

/// The size of the large pages that the system backs anonymous memory with on request.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
/// Below this a table is left to the heap: it spans few pages anyway.
constexpr std::size_t kSmallestLargeTable = 2 * kLargePage;

bool isLarge(std::size_t bytes) {
    return bytes >= kSmallestLargeTable;
}

} // namespace

void* allocateLargeTable(std::size_t bytes) {
    if (!isLarge(bytes))
        return ::operator new(bytes);
    // Rounding up would come round past the top of the range to a small block.
    if (bytes > std::numeric_limits<std::size_t>::max() - (kLargePage - 1))
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (!memory)
        throw std::bad_alloc();
    // Only advice: without large pages the table works the same, a little slower. A large page
    // takes its whole size in memory as soon as any of it is used, so the part of the table
    // that fills no large page whole stays in small pages, which take memory only where used.
    const std::size_t whole = bytes / kLargePage * kLargePage;
    auto* const start = static_cast<char*>(memory);
    madvise(start, whole, MADV_HUGEPAGE);
    if (whole < rounded)
        madvise(start + whole, rounded - whole, MADV_NOHUGEPAGE);
    return memory;
}

void freeLargeTable(void* memory, std::size_t bytes) noexcept {
    if (!isLarge(bytes)) {
        ::operator delete(memory);
        return;
    }
    std::free(memory);
}

} // namespace kestrix_internal
