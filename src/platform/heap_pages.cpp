#include "platform/heap_pages.hpp"

// Before the test for the C library: its headers are what define __GLIBC__.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrix_internal {

void returnFreeHeapPages() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kestrix_internal
