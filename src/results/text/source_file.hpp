#pragma once

#include "platform/file.hpp"
#include "results/text/format.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// An open results file, read at given offsets by any number of threads.
///
/// It is taken to have the size that it had when it was opened. If it shrinks or cannot be read,
/// `ERR_READINGFILE` is recorded and the text asked for comes back empty.
class SourceFile {
public:
    SourceFile(File file, std::string name, zentavo::zv_errs& errors);

    std::int64_t size() const { return size_; }
    zentavo::zv_errs& errors() const { return *errors_; }
    void reportTo(zentavo::zv_errs& errors) { errors_ = &errors; }

    /// Whether the bytes could be read into `destination`.
    bool readInto(Extent extent, char* destination) const;

    /// The bytes, in `buffer`.
    std::string_view read(Extent extent, std::string& buffer) const;

    /// The line that starts at `offset`, with its line end, in `buffer`.
    std::string_view readLine(std::int64_t offset, std::string& buffer) const;

    /// As many whole lines from the start of `extent` as fit in `blockSize` bytes, but at least
    /// one, in `buffer`.
    std::string_view readLines(Extent extent, std::int64_t blockSize, std::string& buffer) const;

    /// Calls `visit(text, offset)` for each block of whole lines, until it returns false. The
    /// result is false only if reading failed.
    template <typename Visit>
    bool forEachBlock(Extent extent, Visit visit) const {
        std::string buffer;
        while (extent.size() > 0) {
            const std::string_view block = readLines(extent, kBlockSize, buffer);
            if (block.empty())
                return false;
            if (!visit(block, extent.begin))
                break;
            extent.begin += std::ssize(block);
        }
        return true;
    }

private:
    /// Small enough to stay in the processor's cache while it is worked on.
    static constexpr std::int64_t kBlockSize = 256 * 1024;

    File file_;
    std::string name_;
    std::int64_t size_;
    zentavo::zv_errs* errors_;
};

} // namespace kestrix_internal
