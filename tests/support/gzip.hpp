/*
 * Compresses a whole text in memory, calling again with empty input until no more bytes come out.
 */
#pragma once

#include "kestrix/system/zip.hpp"

#include <string>

namespace kestrix_test {

inline std::string gzipped(const std::string& text) {
    zentavo::zv_zip zip(/*decompress=*/false);
    std::string bytes = zip.compressMore(text);
    for (std::string chunk; !(chunk = zip.compressMore("")).empty();)
        bytes += chunk;
    return bytes;
}

} // namespace kestrix_test
