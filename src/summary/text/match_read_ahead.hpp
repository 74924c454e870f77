#pragma once

#include "kestrix/results/text_results_file.hpp"
#include "summary/engine/match_table.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

class PartStore;

/// The lines of the matches that the next hits of a walk will read again, read ahead in the order
/// of the file.
///
/// A summary read back from its cache reads a match's lines when a hit needs it, and the matches
/// of a hit lie all over the file: each would be a call to the system of a few hundred bytes. Read
/// together, a few thousand hits' worth at a time, they lie close enough for one read to span many.
class MatchReadAhead {
public:
    using File = zentavo::zv_vorlexresfile_dat;

    /// The lines of one match, in the file that holds `query`.
    struct Wanted {
        MatchLineExtent extent;
        int query;
        /// That file's, which tells the extents of appended files apart.
        const PartStore* store = nullptr;
    };

    /// Lets go of what is held, and reads the lines of `wanted` (whose order is changed) in the
    /// order of the file, in blocks that span several where they lie close together. Lines that
    /// cannot be read are passed over: whoever wants them reads them alone.
    void read(const File& file, std::vector<Wanted>& wanted);

    /// read() in steps, for lines of which some are at hand already: start() lets go of what is
    /// held, readMore() reads `wanted` as read() does, take() keeps `text` as the lines that
    /// `extent` of `store` spans, and finish() makes what was kept since start() available
    /// through textOf(). Lines kept twice are found by either.
    void start();
    void readMore(const File& file, std::vector<Wanted>& wanted);
    void take(const PartStore* store, const MatchLineExtent& extent, std::string_view text);
    void finish();

    /// The text read for exactly these lines of the file that holds `query`, valid until the next
    /// read(); nothing if none was.
    std::optional<std::string_view> textOf(const File& file, int query,
                                           const MatchLineExtent& extent) const;

    /// Lets go of what is held, and of the room it took.
    void clear();

private:
    struct Held {
        const PartStore* store = nullptr;
        std::int64_t first = 0;
        std::int64_t end = 0;
        std::size_t at = 0; ///< where the text starts in `text_`
    };

    /// Reads the lines of `block`, which lie in one file in this order, in one read.
    void readBlock(const File& file, std::span<const Wanted> block);

    /// Moves `held_` into `slots_`, by hash, in a table at most half full.
    void index();
    std::size_t slotOf(const PartStore* store, std::int64_t first) const;

    /// By file and `first`: the extents of the matches of one file never overlap. Only while they
    /// are read: a lookup then finds each in its slot, with no second place to fetch.
    std::vector<Held> held_;
    /// By the hash of their file and start; with no file where there is none.
    std::vector<Held> slots_;
    std::size_t mask_ = 0;
    std::string text_;
    std::string block_;
};

} // namespace kestrix_internal
