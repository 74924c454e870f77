#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace kestrix_internal {

class zv_peptide_implbase;

/// The copies of an engine's matches that are still to read their reloadable parts.
///
/// A copy of a match costs what copying its fields costs: where the match holds no reloadable
/// part, neither does its copy, which reads the part through the engine the first time that it
/// is asked for one. The copy is the caller's, who may keep it longer than the engine: when the
/// engine goes, it reads the part of each copy that is still without one. So the engine that
/// lends its matches' parts so holds one of these, and closes it first thing in its destructor,
/// while all that reading needs is still there.
///
/// A walk takes a copy of each of a million matches and lets it go soon after: the copies are
/// kept in a table of their own addresses, which allocates nothing once it has grown. Any thread
/// may add and remove copies.
class LazyCopies {
public:
    LazyCopies() = default;
    LazyCopies(const LazyCopies&) = delete;
    LazyCopies& operator=(const LazyCopies&) = delete;
    ~LazyCopies() { close(); }

    /// False once closed: the copy must then read its part at once.
    bool add(zv_peptide_implbase& copy);
    void remove(zv_peptide_implbase& copy);
    /// Has every copy left read its part, and takes no more.
    void close();

private:
    std::size_t slotOf(const zv_peptide_implbase* copy) const;
    void grow();

    std::mutex lock_;
    /// Open addressing, null for a free slot; at most half full.
    std::vector<zv_peptide_implbase*> slots_;
    std::size_t count_ = 0;
    bool closed_ = false;
};

} // namespace kestrix_internal
