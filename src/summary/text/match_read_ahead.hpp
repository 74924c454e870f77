#pragma once

#include "kestrix/results/text_results_file.hpp"
#include "summary/engine/match_table.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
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

    /// The widest gap between two lines that one read spans: copying this many bytes that
    /// nobody wants costs about what a call to the system does.
    static constexpr std::int64_t kMaxGapBytes = std::int64_t{16} << 10;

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
    /// held and makes room for about `lines` lines, readMore() reads `wanted` as read() does,
    /// take() keeps `text` as the lines that `extent` of `store` spans, and finish() makes what was
    /// kept since start() available through textOf(). Lines kept twice are held once.
    void start(std::size_t lines);
    void readMore(const File& file, std::vector<Wanted>& wanted);
    void take(const PartStore* store, const MatchLineExtent& extent, std::string_view text);
    void finish();

    /// The text read for exactly these lines of the file that holds `query`, valid until the next
    /// read(), start() or clear(); nothing if none was.
    std::optional<std::string_view> textOf(const File& file, int query,
                                           const MatchLineExtent& extent) const;
    /// The text that textOf() views, for whoever keeps views into it past the next read: while
    /// someone holds it, the next start() makes room anew rather than reusing it.
    std::shared_ptr<const std::string> heldText() const { return text_; }

    /// Lets go of what is held, and of the room it took.
    void clear();

    /// Whether any lines are held.
    bool holdsAny() const { return held_ > 0; }
    /// Lines that textOf() is about to be asked for, by the file that holds them and where they
    /// start there.
    struct Place {
        const PartStore* store;
        std::int64_t first;
    };
    /// Fetches ahead where those lines are held, and the start of their text.
    void prefetch(std::span<const Place> places) const;

private:
    struct Held {
        const PartStore* store = nullptr;
        std::int64_t first = 0;
        std::uint32_t length = 0;
        std::uint32_t at = 0; ///< where the text starts in `text_`
    };

    /// Reads the lines of `block`, which lie in one file in this order, in one read.
    void readBlock(const File& file, std::span<const Wanted> block);

    /// Keeps `text` as the lines from `first` of `store`, unless they are kept already.
    void hold(const PartStore* store, std::int64_t first, std::string_view text);
    /// False, with nothing placed, where the slots hold the same lines.
    bool place(const Held& held);
    /// Doubles the slots, which are kept at most three quarters full.
    void grow();
    std::size_t slotOf(const PartStore* store, std::int64_t first) const;
    /// The text held for exactly the lines from `first` up to `end` of `store`.
    std::optional<std::string_view> find(const PartStore* store, std::int64_t first,
                                         std::int64_t end) const;

    /// By the hash of their file and start, with no file where there is none: the extents of the
    /// matches of one file never overlap. A lookup finds the lines in their slot, with no second
    /// place to fetch.
    std::vector<Held> slots_;
    std::size_t mask_ = 0;
    std::size_t held_ = 0;
    std::shared_ptr<std::string> text_;
    std::string block_;
    /// About how many bytes of text the lines of one match took in the last read, and all of them.
    std::size_t bytesPerLines_ = 0;
    std::size_t lastText_ = 0;
};

} // namespace kestrix_internal
