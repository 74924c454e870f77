#pragma once

#include "summary/engine/match_table.hpp"
#include "summary/records/protein_state.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kestrix_internal {

/// Remembers the proteins that each match was added to, which saves reading its line again.
///
/// A large search adds millions of matches to proteins. Each protein is kept once, and a match's
/// list holds 32-bit numbers of them, the last one marked, in blocks of a fixed size rather than
/// one array: an array that doubles holds up to twice what it needs, and three times while it
/// moves. Each query and rank has no more than where its list starts.
class ProteinsOfMatches {
public:
    /// The proteins of one match, as pointers.
    class Proteins {
    public:
        class iterator {
        public:
            using value_type = const zentavo::zv_protein*;
            using difference_type = std::ptrdiff_t;

            iterator() = default;
            iterator(const std::uint32_t* at, const zentavo::zv_protein* const* proteins)
                : at_(at), proteins_(proteins) {}
            value_type operator*() const { return proteins_[*at_ & ~kLastMark]; }
            iterator& operator++() {
                ++at_;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++at_;
                return before;
            }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

        private:
            const std::uint32_t* at_ = nullptr;
            const zentavo::zv_protein* const* proteins_ = nullptr;
        };

        Proteins() = default;
        Proteins(std::span<const std::uint32_t> numbers, const zentavo::zv_protein* const* proteins)
            : numbers_(numbers), proteins_(proteins) {}

        std::size_t size() const { return numbers_.size(); }
        bool empty() const { return numbers_.empty(); }
        const zentavo::zv_protein* operator[](std::size_t i) const {
            return proteins_[numbers_[i] & ~kLastMark];
        }
        iterator begin() const { return {numbers_.data(), proteins_}; }
        iterator end() const { return {numbers_.data() + numbers_.size(), proteins_}; }

    private:
        std::span<const std::uint32_t> numbers_;
        const zentavo::zv_protein* const* proteins_ = nullptr;
    };

    ProteinsOfMatches(int numQueries, int maxRank) : numQueries_(numQueries), maxRank_(maxRank) {}

    /// The query and rank must exist. Each protein must be one that the summary owns.
    void remember(int query, int rank, std::span<const zentavo::zv_protein* const> proteins) {
        const std::size_t slot = storedIndex(query, rank, numQueries_);
        if (proteins.empty()) {
            if (!starts_.empty())
                starts_[slot] = kNone;
            return;
        }
        // Past what a block can hold, a match is simply not remembered.
        if (proteins.size() > kBlockSize ||
            (blocks_.size() >= kMaxBlocks && kBlockSize - used_ < proteins.size()))
            return;
        if (blocks_.empty() || kBlockSize - used_ < proteins.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kBlockSize));
            used_ = 0;
        }
        std::uint32_t* const numbers = blocks_.back().get() + used_;
        for (std::size_t i = 0; i < proteins.size(); ++i) {
            const std::optional<std::uint32_t> number = numberOf(*proteins[i]);
            if (!number)
                return;
            numbers[i] = *number;
        }
        numbers[proteins.size() - 1] |= kLastMark;
        starts_.resize(storedSize(numQueries_, maxRank_), kNone);
        // From 1, so that 0 is none.
        starts_[slot] = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockSize + used_ + 1);
        used_ += proteins.size();
    }

    /// Empty if nothing was remembered. The query and rank must exist. Valid until the next
    /// remember() or clear(): a protein remembered for the first time may move the table of
    /// proteins that the list points into.
    Proteins of(int query, int rank) const {
        if (starts_.empty())
            return {};
        const std::uint32_t start = starts_[storedIndex(query, rank, numQueries_)];
        if (start == kNone)
            return {};
        const std::uint32_t* const first =
            blocks_[(start - 1) / kBlockSize].get() + (start - 1) % kBlockSize;
        const std::uint32_t* last = first;
        while ((*last & kLastMark) == 0)
            ++last;
        return {std::span(first, last + 1), proteins_.data()};
    }

    /// Forgets every match, and gives back the room.
    void clear() {
        std::vector<std::uint32_t>().swap(starts_);
        decltype(blocks_)().swap(blocks_);
        decltype(proteins_)().swap(proteins_);
        used_ = 0;
        // Proteins numbered before keep their numbers, which now mean nothing.
        cleared_ = true;
    }

private:
    static constexpr std::uint32_t kNone = 0;
    /// On the last number of a list.
    static constexpr std::uint32_t kLastMark = std::uint32_t{1} << 31;
    static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
    /// So that every start, counted from 1, fits in 32 bits.
    static constexpr std::size_t kMaxBlocks = std::size_t{UINT32_MAX} / kBlockSize;

    /// The protein's number in `proteins_`, which it is given when first remembered; none once
    /// the numbers have run out.
    std::optional<std::uint32_t> numberOf(const zentavo::zv_protein& protein) {
        ProteinState& state = ProteinState::of(protein);
        std::uint32_t& number = state.numberAmongLoaded;
        // The state tells whether the number is this protein's, which spares a look into the
        // table, a wait for memory in a large search; only after clear() does the table tell.
        if (number != 0 && number <= proteins_.size() && state.numberedBy == this &&
            state.numberedAs == &protein && (!cleared_ || proteins_[number - 1] == &protein))
            return number - 1;
        if (proteins_.size() >= kLastMark)
            return std::nullopt;
        proteins_.push_back(&protein);
        number = static_cast<std::uint32_t>(proteins_.size());
        state.numberedBy = this;
        state.numberedAs = &protein;
        return number - 1;
    }

    int numQueries_;
    int maxRank_;
    /// By query and rank, as `storedIndex` has them: where the list starts, from 1, or `kNone`.
    std::vector<std::uint32_t> starts_;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    /// In the last block.
    std::size_t used_ = 0;
    /// By number.
    std::vector<const zentavo::zv_protein*> proteins_;
    bool cleared_ = false;
};

} // namespace kestrix_internal
