#pragma once

#include <cstddef>

namespace kestrix_internal {

/// The size of the large pages that the system backs anonymous memory with on request.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// Whether the system's setting lets a process have large pages at all: false where it says
/// never, or where the system has none. Read once.
bool largePagesAllowed() noexcept;

/// Turns the pages of a range of anonymous memory, whole large pages from a large page's start,
/// into large pages now, copying what is in use; whether the system did. It does so whether or
/// not the range was advised, unless the setting says never: callers ask largePagesAllowed().
bool collapseIntoLargePages(void* start, std::size_t bytes) noexcept;

} // namespace kestrix_internal
