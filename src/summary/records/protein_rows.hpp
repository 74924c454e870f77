#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/mapped_array.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

/// The entries and places of all the proteins of a set while a summary loads its matches.
///
/// Loading adds millions of entries to tens of thousands of proteins, a few at a time to each.
/// Each protein growing a list of its own would scatter the writes, and lists that grow by half
/// hold spare room until they are trimmed into copies. Here they are appended to one array in the
/// order they come, and group() sorts that array by protein in place, keeping each protein's
/// entries in the order they were added; each protein's list is then a range of it. Rows added
/// after that go to the protein's own list.
class ProteinRows {
public:
    /// From now on, until group(), the proteins enrolled leave their new rows here.
    void collect() { collecting_ = true; }
    bool collecting() const { return collecting_; }

    /// Numbers a protein that has no entries yet, so that its rows can be collected.
    void enrol(ProteinState& protein);
    /// The protein is destroyed, and its rows are to be left out.
    void forget(const ProteinState& protein);

    /// An entry of an enrolled protein, with its places, already numbered as the protein's.
    void add(const ProteinState& protein, const PEPINFO& entry,
             std::span<const StoredPlace> places);

    /// Hands every enrolled protein its rows as a range of this set's arrays, and stops collecting.
    void group();

private:
    struct Counts {
        std::vector<std::uint32_t> entries;
        std::vector<std::uint32_t> places;
    };
    /// For each protein from 0, where its rows start in the arrays once grouped, and one beyond.
    Counts starts() const;

    bool collecting_ = false;
    /// By number. Null for one that was forgotten.
    std::vector<ProteinState*> proteins_;
    struct Arrays {
        /// Until grouped, each entry's `firstPlace` is its protein's number, and an entry's places
        /// follow those of the entry before.
        MappedArray<PEPINFO> entries;
        MappedArray<StoredPlace> places;
    };
    /// Shared with the lists that are ranges of it, since a protein moved out of the set takes its
    /// list along.
    std::shared_ptr<Arrays> arrays_ = std::make_shared<Arrays>();
};

} // namespace kestrix_internal
