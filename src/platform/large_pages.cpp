/*
 * Reads the kernel's large page setting and asks it to collapse ranges of memory; where either is
 * impossible the answer is false, so callers simply carry on with small pages.
 */
#include "platform/large_pages.hpp"

#include <fstream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrix_internal {

bool largePagesAllowed() noexcept {
    static const bool allowed = [] {
        try {
            std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
            std::string modes;
            // The kernel puts the mode in force in brackets: "always [madvise] never" allows large
            // pages. A file that cannot be read gives false.
            return std::getline(setting, modes) && modes.find("[never]") == std::string::npos;
        } catch (...) {
            return false;
        }
    }();
    return allowed;
}

bool collapseIntoLargePages(void* start, std::size_t bytes) noexcept {
#if defined(__linux__)
    // Older C libraries' headers lack the name.
#if defined(MADV_COLLAPSE)
    constexpr int kCollapse = MADV_COLLAPSE;
#else
    constexpr int kCollapse = 25;
#endif
    return madvise(start, bytes, kCollapse) == 0;
#else
    static_cast<void>(start);
    static_cast<void>(bytes);
    return false;
#endif
}

} // namespace kestrix_internal
