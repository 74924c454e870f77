#pragma once

#include "kestrix/summary/peptide.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace kestrix_internal {

class zv_peptide_impl_reloadable;

/// The reloadable parts that the latest copies of matches read from the results file.
///
/// A report copies the matches of each member of a hit in turn, and the members of a family share
/// most of their matches: a match copied again soon after is copied from here rather than read and
/// parsed again. Each match has one of kSlots places, where the part last read for a match with
/// that place is kept, so that the memory stays small however many matches are copied; nothing
/// here is shared with a copy, which gets a part of its own. It is the summary's, and is used by
/// the one thread at a time that reads the summary.
class CopiedParts {
public:
    /// Where a match's part stands in the file, and the rank in the summary that it is read for.
    struct Key {
        zentavo::zv_peptide::PSM_TYPE type;
        int query;
        int sourceRank;
        int rank;
        bool operator==(const Key&) const = default;
    };

    /// A part of its own for a copy of the match at `key`; null if none is kept.
    std::unique_ptr<zv_peptide_impl_reloadable> copyOf(const Key& key) const;
    /// Keeps `part` for the next copies of the match at `key`, in place of the part kept in its
    /// place.
    void keep(const Key& key, std::unique_ptr<zv_peptide_impl_reloadable> part);

    /// Far more than the matches of nearly every hit and its family, and about 1 MiB at most.
    static constexpr std::size_t kSlots = 4096;

private:
    struct Slot {
        Key key{};
        std::unique_ptr<zv_peptide_impl_reloadable> part;
    };
    static std::size_t slotOf(const Key& key);

    /// Made when the first part is kept.
    std::vector<Slot> slots_;
};

} // namespace kestrix_internal
