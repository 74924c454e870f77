#pragma once

#include "platform/file.hpp"
#include "results/text/format.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// An open results file, read at given offsets by any number of threads, and if asked mapped
/// into memory read-only.
///
/// It is taken to have the size and the modification time that it had when it was opened. If it
/// shrinks, changes or cannot be read, `ERR_READINGFILE` is recorded and the text asked for comes
/// back empty. Once it has changed, it stays changed.
///
/// A mapped page past a new end of the file ends the process (SIGBUS) when it is touched, so a
/// reader of the mapping asks isUnchanged() before each use. That looks at the file again only
/// after a clock tick (a few milliseconds) has passed since it last did; isUnchanged(true) looks
/// at once, as does a read from the file that fails. A file cut short in that time, or while a
/// view is being read, can still fault.
///
/// Mapped pages that have been read cost memory as the heap does, until they are released. They
/// are released once the views handed out come to `kTouchBudget` bytes, or when a caller asks;
/// a released page is read again from the file when it is touched, so views stay valid.
class SourceFile {
public:
    SourceFile(File file, std::string name, zentavo::zv_errs& errors);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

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

    // The mapping.

    /// Maps the whole file; false if there is no room for it. An empty file maps to nothing.
    bool map();
    /// The whole file, as it was mapped. Read it only after isUnchanged().
    std::string_view mapping() const { return mapping_; }

    /// Whether the file still has the size and modification time it had when it was opened.
    bool isUnchanged(bool now = false) const;

    /// Counts `extent` of the mapping as read, and releases all pages when the budget is spent.
    /// Only what has not been read since the last release counts, in the pieces that a fault maps.
    void noteRead(Extent extent) const;
    /// noteRead(), unless the pieces of `extent` not read since the last release would spend the
    /// budget: then nothing is counted, and the caller reads the bytes from the file instead. True
    /// where nothing is mapped.
    bool noteReadWithinBudget(Extent extent) const;
    /// Releases the mapped pages that lie wholly inside `extent` of the file.
    void releasePages(Extent extent) const;
    /// Releases every mapped page.
    void releasePages() const { releasePages({0, size_}); }

private:
    /// Small enough to stay in the processor's cache while it is worked on.
    static constexpr std::int64_t kBlockSize = 256 * 1024;
    /// What the mapped pages may hold before they are given back.
    static constexpr std::int64_t kTouchBudget = 16 << 20;
    /// What Linux maps at most around a faulting page of a file, by default.
    static constexpr std::int64_t kFaultAround = 64 << 10;

    /// Of the file as opened, to tell a change.
    struct Identity {
        std::int64_t size = -1;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity currentIdentity() const;
    bool lookAgain() const;
    /// The piece of `kFaultAround` bytes of memory in which the byte at `offset` is mapped,
    /// counted from that of the mapping's start.
    std::size_t pieceOf(std::int64_t offset) const;
    /// How many pieces of `extent` of the mapping have not been read since the last release; if
    /// `markRead`, they count as read from now on.
    std::int64_t freshPiecesOf(Extent extent, bool markRead) const;

    File file_;
    std::string name_;
    Identity identity_;
    std::int64_t size_;
    zentavo::zv_errs* errors_;
    std::string_view mapping_;

    mutable std::atomic<bool> changed_ = false;
    /// Of the coarse monotonic clock, in its ticks, when the file was last looked at.
    mutable std::atomic<std::int64_t> lastLook_ = -1;
    mutable std::atomic<std::int64_t> readSinceRelease_ = 0;
    /// A bit for each piece, set once the piece has been read since the last release.
    std::unique_ptr<std::atomic<std::uint64_t>[]> readPieces_;
    std::size_t numPieceWords_ = 0;
};

} // namespace kestrix_internal
