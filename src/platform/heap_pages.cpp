#include "platform/heap_pages.hpp"

// Before the test for the C library: its headers are what define __GLIBC__.
#include <cstddef>
#include <cstdlib>

#include "platform/large_pages.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace kestrix_internal {

void returnFreeHeapPages() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#if defined(__linux__) && defined(__GLIBC__)

namespace {

std::uintptr_t heapEnd() {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

std::uintptr_t largePageUp(std::uintptr_t address) {
    return (address + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

/// Whether this thread's blocks come from the main heap, which ends at the program's break;
/// another heap lies in memory mapped apart from it, above. The probe is too large for the
/// thread's cache of freed blocks, which may hold blocks of any heap.
bool allocatesFromMainHeap() {
    constexpr std::size_t kProbeBytes = 4096;
    void* const probe = std::malloc(kProbeBytes);
    // Used only in a comparison, the block might be left out with its allocation.
    asm volatile("" : : "r"(probe) : "memory");
    const bool below = probe != nullptr && reinterpret_cast<std::uintptr_t>(probe) < heapEnd();
    std::free(probe);
    return below;
}

} // namespace

HeapGrowth::HeapGrowth() noexcept {
    if (largePagesAllowed() && allocatesFromMainHeap())
        backedEnd_ = largePageUp(heapEnd());
}

void HeapGrowth::backWithLargePages() noexcept {
    if (backedEnd_ == 0)
        return;
    const std::uintptr_t end = heapEnd();
    // What the heap grows by again is new.
    if (end < backedEnd_) {
        backedEnd_ = largePageUp(end);
        return;
    }
    const std::uintptr_t wholeEnd = end / kLargePageBytes * kLargePageBytes;
    if (wholeEnd < backedEnd_ + kLargePageBytes)
        return;
    // A range that other code advised against large pages stops the whole request: then each
    // page is asked for alone. Where the system cannot, small pages work the same.
    if (!collapseIntoLargePages(reinterpret_cast<void*>(backedEnd_), wholeEnd - backedEnd_)) {
        for (std::uintptr_t page = backedEnd_; page < wholeEnd; page += kLargePageBytes)
            collapseIntoLargePages(reinterpret_cast<void*>(page), kLargePageBytes);
    }
    backedEnd_ = wholeEnd;
}

#else

HeapGrowth::HeapGrowth() noexcept = default;

void HeapGrowth::backWithLargePages() noexcept {}

#endif

} // namespace kestrix_internal
