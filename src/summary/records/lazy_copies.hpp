#pragma once

#include <mutex>
#include <unordered_set>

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
/// Any thread may add and remove copies.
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
    std::mutex lock_;
    std::unordered_set<zv_peptide_implbase*> copies_;
    bool closed_ = false;
};

} // namespace kestrix_internal
