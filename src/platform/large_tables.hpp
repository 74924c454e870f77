#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace kestrix_internal {

/// Gives memory for a table that is read at random places all over it, such as a hash table over
/// the lines of a large file. Once such a table is much larger than a processor's caches, most of
/// its reads miss the processor's table of page addresses too, and each miss walks the page
/// tables: on a table of this size the system is asked to back it with large pages where it can,
/// which a page walk covers many times over. Only the large pages that the table fills whole are
/// asked for, since one takes all of its memory at once: the rest of the table takes memory only
/// where it is used. Smaller blocks come from the ordinary heap. Throws std::bad_alloc where the
/// memory cannot be had.
void* allocateLargeTable(std::size_t bytes);
void freeLargeTable(void* memory, std::size_t bytes) noexcept;

/// An allocator for `std::vector` that uses allocateLargeTable() and freeLargeTable().
template <class T>
struct LargeTableAllocator {
    using value_type = T;

    LargeTableAllocator() = default;
    template <class U>
    LargeTableAllocator(const LargeTableAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateLargeTable(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        freeLargeTable(memory, count * sizeof(T));
    }

    template <class U>
    bool operator==(const LargeTableAllocator<U>&) const noexcept {
        return true;
    }
};

/// A vector for such a table.
template <class T>
using LargeTable = std::vector<T, LargeTableAllocator<T>>;

} // namespace kestrix_internal
