#include "platform/large_tables.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

#include "platform/large_pages.hpp"

namespace kestrix_internal {

namespace {

/// Below this a table is left to the heap: it spans few pages anyway.
constexpr std::size_t kSmallestLargeTable = 2 * kLargePageBytes;

bool isLarge(std::size_t bytes) {
    return bytes >= kSmallestLargeTable;
}

std::size_t roundedToLargePages(std::size_t bytes) {
    return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

/// `bytes`, whole large pages, mapped from a large page's start. Mapped apart from the heap, the
/// table's advice stays its own, and its memory goes back to the system with it.
void* mapFromLargePage(std::size_t bytes) {
    const std::size_t mapped = bytes + kLargePageBytes;
    void* const memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t start = roundedToLargePages(first);
    // The ends that lie outside the large pages go back at once.
    if (start > first)
        munmap(memory, start - first);
    if (const std::uintptr_t end = start + bytes; first + mapped > end)
        munmap(reinterpret_cast<void*>(end), first + mapped - end);
    return reinterpret_cast<void*>(start);
}

} // namespace

void* allocateLargeTable(std::size_t bytes) {
    if (!isLarge(bytes))
        return ::operator new(bytes);
    // Rounding up, and mapping a large page more to start on one, would come round past the top
    // of the range to a small block.
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kLargePageBytes)
        throw std::bad_alloc();
    const std::size_t rounded = roundedToLargePages(bytes);
    void* const memory = mapFromLargePage(rounded);
    // Only advice: without large pages the table works the same, a little slower. A large page
    // takes its whole size in memory as soon as any of it is used, so the part of the table
    // that fills no large page whole stays in small pages, which take memory only where used.
    const std::size_t whole = bytes / kLargePageBytes * kLargePageBytes;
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
    munmap(memory, roundedToLargePages(bytes));
}

} // namespace kestrix_internal
