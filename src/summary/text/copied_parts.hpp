#pragma once

#include "kestrix/summary/peptide.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kestrix_internal {

class zv_peptide_impl_reloadable;

/// The reloadable parts that the latest copies of matches read from the results file.
///
/// A report copies the matches of each member of a hit in turn, and the members of a family share
/// most of their matches: a match copied again soon after is copied from here rather than read and
/// parsed again. Only the latest kMaxParts are kept, so that the memory stays small however many
/// matches are copied; nothing here is shared with a copy, which gets a part of its own.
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
    /// Keeps `part` for the next copies of the match at `key`, and lets go of the oldest part
    /// kept once there are kMaxParts.
    void keep(const Key& key, std::unique_ptr<zv_peptide_impl_reloadable> part);

    /// More than the matches of nearly every hit and its family, and about 1 MiB at most.
    static constexpr std::size_t kMaxParts = 4096;

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    std::unordered_map<Key, std::unique_ptr<zv_peptide_impl_reloadable>, KeyHash> parts_;
    /// The keys kept, oldest first from `oldest_` on, once there are kMaxParts.
    std::vector<Key> order_;
    std::size_t oldest_ = 0;
};

} // namespace kestrix_internal
