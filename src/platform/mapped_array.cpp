/*
 * Wraps the system calls behind MappedArray, which passes the same byte counts back when it grows
 * or releases a mapping.
 */
#include "platform/mapped_array.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace kestrix_internal {

std::size_t mappedPageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* growMapping(void* memory, std::size_t oldBytes, std::size_t newBytes) {
    void* grown = memory ? mremap(memory, oldBytes, newBytes, MREMAP_MAYMOVE)
                         : mmap(nullptr, newBytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mremap leaves the old mapping intact, and the throw comes before MappedArray stores
    // anything, so its contents survive.
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    return grown;
}

void unmapMapping(void* memory, std::size_t bytes) noexcept {
    munmap(memory, bytes);
}

} // namespace kestrix_internal
