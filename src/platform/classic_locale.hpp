#pragma once

#include <clocale>

namespace kestrix_internal {

/// The "C" locale, for the C library's functions that take one.
inline locale_t classicLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace kestrix_internal
