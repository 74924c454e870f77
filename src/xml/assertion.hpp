#pragma once

#include "kestrix/platform/exceptions.hpp"

#include <source_location>

namespace xmlu {

/// How the XML utilities report misuse: an `AssertFailure` with the caller's source position.
inline void require(bool condition, const char* message,
                    std::source_location where = std::source_location::current()) {
    if (!condition) {
        throw NARROW_CHAR_PAL::AssertFailure(message, static_cast<int>(where.line()),
                                             where.file_name());
    }
}

} // namespace xmlu
