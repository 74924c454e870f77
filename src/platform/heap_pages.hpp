#pragma once

namespace kestrix_internal {

/// Hands the pages of the heap that are free back to the system, where the C library can; the
/// heap keeps them otherwise. It acts on the whole process, every arena of its heap and not only
/// what this library freed, and takes time in proportion to the free blocks: call it after a
/// large free, not in a loop.
void returnFreeHeapPages() noexcept;

} // namespace kestrix_internal
