#pragma once

#include <cstdint>

namespace kestrix_internal {

/// Hands the pages of the heap that are free back to the system, where the C library can; the
/// heap keeps them otherwise. It acts on the whole process, every arena of its heap and not only
/// what this library freed, and takes time in proportion to the free blocks: call it after a
/// large free, not in a loop.
void returnFreeHeapPages() noexcept;

/// Backs what the main heap, the one that the process's first thread allocates from, grows by
/// while the object lives with large pages.
///
/// A summary holds millions of small blocks that its walks read in no order. Once the heap is much
/// larger than what the processor's table of page addresses covers, each such read also walks the
/// page tables; over large pages that walk is short and mostly cached. The heap is the process's:
/// what other code allocates from it meanwhile is backed too. The object does nothing for a
/// thread whose blocks come from a heap of its own, nor where the system's setting allows no
/// large pages. One thread's.
class HeapGrowth {
public:
    HeapGrowth() noexcept;

    /// Turns what the heap has grown by since the last call, or since the object was made, into
    /// large pages, whole ones only, copying what is in use. Cheap while it has grown by less
    /// than a large page: call it every so often while a large structure is built. A heap that
    /// shrinks below what was backed and grows back between two calls keeps small pages where it
    /// grew back, up to the end that was backed.
    void backWithLargePages() noexcept;

private:
    /// Where the part of the heap that is backed, or was there when the object was made, ends;
    /// 0 where the object does nothing.
    std::uintptr_t backedEnd_ = 0;
};

} // namespace kestrix_internal
