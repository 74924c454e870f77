#pragma once

#include "summary/engine/match_table.hpp"
#include "summary/records/protein_state.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// Remembers the proteins that each match was added to, which saves reading its line again.
///
/// A large search adds millions of matches to proteins. Each protein is kept once, and a match's
/// list holds numbers of them: 16-bit numbers while the proteins numbered so far fit in them, as in
/// all but the largest searches, and 32-bit ones from then on. Matches are remembered query by
/// query, each query's ranks in order, as a summary loads them, so the lists of one query follow
/// one another: a query keeps where its lists start, and each of its ranks no more than the length
/// of its list, in a byte. The numbers lie in blocks of a fixed size rather than one array: an
/// array that doubles holds up to twice what it needs, and three times while it moves. The few
/// lists that do not fit in this, a match out of that order, a match remembered again or one with
/// hundreds of proteins, are kept apart, by query and rank.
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
            /// Keeps what the view points to rather than the view, which may be a temporary.
            iterator(const Proteins& list, std::size_t at)
                : narrow_(list.narrow_), wide_(list.wide_), proteins_(list.proteins_), at_(at) {}
            value_type operator*() const { return proteins_[wide_ ? wide_[at_] : narrow_[at_]]; }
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
            const std::uint16_t* narrow_ = nullptr;
            const std::uint32_t* wide_ = nullptr;
            const zentavo::zv_protein* const* proteins_ = nullptr;
            std::size_t at_ = 0;
        };

        Proteins() = default;
        Proteins(std::span<const std::uint16_t> numbers, const zentavo::zv_protein* const* proteins)
            : narrow_(numbers.data()), size_(numbers.size()), proteins_(proteins) {}
        Proteins(std::span<const std::uint32_t> numbers, const zentavo::zv_protein* const* proteins)
            : wide_(numbers.data()), size_(numbers.size()), proteins_(proteins) {}

        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        /// The number of the protein at place i, from 0: a protein has the same one in every list.
        std::uint32_t number(std::size_t i) const { return wide_ ? wide_[i] : narrow_[i]; }
        const zentavo::zv_protein* operator[](std::size_t i) const { return proteins_[number(i)]; }
        iterator begin() const { return {*this, 0}; }
        iterator end() const { return {*this, size_}; }

    private:
        /// Exactly one of the two is set, unless the list is empty.
        const std::uint16_t* narrow_ = nullptr;
        const std::uint32_t* wide_ = nullptr;
        std::size_t size_ = 0;
        const zentavo::zv_protein* const* proteins_ = nullptr;
    };

    ProteinsOfMatches(int numQueries, int maxRank) : numQueries_(numQueries), maxRank_(maxRank) {}

    /// The query and rank must exist. Each protein must be one that the summary owns.
    void remember(int query, int rank, std::span<const zentavo::zv_protein* const> proteins) {
        if (lengths_.empty() && proteins.empty())
            return;
        if (lengths_.empty()) {
            lengths_.assign(static_cast<std::size_t>(numQueries_ + 1) * ranksPerQuery(), 0);
            firsts_.assign(static_cast<std::size_t>(numQueries_) + 1, kNone);
        }
        const bool inOrder = query > lastQuery_ || (query == lastQuery_ && rank > lastRank_);
        if (inOrder) {
            // Whatever becomes of it, the match is now out of order, should it be remembered
            // again: its new list then goes apart too, and stands in place of this one.
            lastQuery_ = query;
            lastRank_ = rank;
        }
        if (!inOrder || proteins.size() >= kApartLength) {
            rememberApart(slotOf(query, rank), proteins);
            return;
        }
        if (proteins.empty() || !numberEach(proteins, numbers_))
            return;
        const bool narrow = std::ranges::all_of(
            numbers_, [](std::uint32_t number) { return number < kNarrowLimit; });
        if (!makeRoom(query, proteins.size(), narrow))
            return;
        Block& block = blocks_.back();
        if (block.wide)
            std::ranges::copy(numbers_, block.wide.get() + used_);
        else
            std::ranges::transform(numbers_, block.narrow.get() + used_, [](std::uint32_t number) {
                return static_cast<std::uint16_t>(number);
            });
        lengths_[slotOf(query, rank)] = static_cast<std::uint8_t>(proteins.size());
        used_ += proteins.size();
    }

    /// Empty if nothing was remembered. The query and rank must exist. Valid until the next
    /// remember() or clear(): a protein remembered for the first time may move the table of
    /// proteins that the list points into.
    Proteins of(int query, int rank) const {
        if (lengths_.empty())
            return {};
        const std::size_t slot = slotOf(query, rank);
        if (!apart_.empty()) {
            if (const auto found = apart_.find(slot); found != apart_.end())
                return {std::span(apartNumbers_).subspan(found->second.first, found->second.second),
                        proteins_.data()};
        }
        const std::uint32_t first = firsts_[static_cast<std::size_t>(query)];
        const std::uint8_t length = lengths_[slot];
        if (first == kNone || length == 0)
            return {};
        std::size_t start = first % kBlockSize;
        for (std::size_t before = slot - static_cast<std::size_t>(rank); before < slot; ++before)
            start += lengths_[before];
        const Block& block = blocks_[first / kBlockSize];
        if (block.wide)
            return {std::span<const std::uint32_t>(block.wide.get() + start, length),
                    proteins_.data()};
        return {std::span<const std::uint16_t>(block.narrow.get() + start, length),
                proteins_.data()};
    }

    /// Forgets every match, and gives back the room.
    void clear() {
        std::vector<std::uint8_t>().swap(lengths_);
        std::vector<std::uint32_t>().swap(firsts_);
        decltype(apart_)().swap(apart_);
        std::vector<std::uint32_t>().swap(apartNumbers_);
        decltype(blocks_)().swap(blocks_);
        decltype(proteins_)().swap(proteins_);
        std::vector<std::uint32_t>().swap(numbers_);
        used_ = 0;
        lastQuery_ = 0;
        lastRank_ = 0;
        // Proteins numbered before keep their numbers, which now mean nothing.
        cleared_ = true;
    }

private:
    /// Numbers of one width, of which one is made.
    struct Block {
        std::unique_ptr<std::uint16_t[]> narrow;
        std::unique_ptr<std::uint32_t[]> wide;
    };

    static constexpr std::uint32_t kNone = UINT32_MAX;
    /// Lists this long are kept apart, as are those of matches out of order.
    static constexpr std::size_t kApartLength = UINT8_MAX;
    static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
    /// So that every position fits in 32 bits, with `kNone` to spare.
    static constexpr std::size_t kMaxBlocks = std::size_t{UINT32_MAX} / kBlockSize;
    /// More numbers than this are not given to proteins.
    static constexpr std::size_t kMaxProteins = std::size_t{1} << 31;
    /// The numbers that a narrow block holds.
    static constexpr std::uint32_t kNarrowLimit = std::uint32_t{1} << 16;

    std::size_t ranksPerQuery() const { return static_cast<std::size_t>(maxRank_) + 1; }
    /// Query by query, unlike `storedIndex`, so that the lengths of a query lie together.
    std::size_t slotOf(int query, int rank) const {
        return static_cast<std::size_t>(query) * ranksPerQuery() + static_cast<std::size_t>(rank);
    }

    /// Puts the numbers of the proteins in `numbers`, in place of what it held; false if they
    /// have run out.
    bool numberEach(std::span<const zentavo::zv_protein* const> proteins,
                    std::vector<std::uint32_t>& numbers) {
        numbers.clear();
        for (const zentavo::zv_protein* const protein : proteins) {
            const std::optional<std::uint32_t> number = numberOf(*protein);
            if (!number)
                return false;
            numbers.push_back(*number);
        }
        return true;
    }

    /// Remembers the list of a match out of order, or a long one, in place of any list before.
    void rememberApart(std::size_t slot, std::span<const zentavo::zv_protein* const> proteins) {
        if (!numberEach(proteins, numbers_))
            return;
        const std::size_t start = apartNumbers_.size();
        apartNumbers_.insert(apartNumbers_.end(), numbers_.begin(), numbers_.end());
        apart_[slot] = {static_cast<std::uint32_t>(start),
                        static_cast<std::uint32_t>(proteins.size())};
    }

    /// Makes room for `size` more numbers of the query in the last block, where the query's lists
    /// must all lie: those that it has already move to a new block with it. The numbers are
    /// `narrow` if they all fit in a narrow block. False if there is no room.
    bool makeRoom(int query, std::size_t size, bool narrow) {
        std::uint32_t& first = firsts_[static_cast<std::size_t>(query)];
        const bool fits =
            !blocks_.empty() && kBlockSize - used_ >= size && (narrow || blocks_.back().wide);
        if (first == kNone && fits) {
            first = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockSize + used_);
            return true;
        }
        if (first != kNone && fits)
            return true;
        const std::size_t kept =
            first == kNone ? 0 : (blocks_.size() - 1) * kBlockSize + used_ - first;
        if (blocks_.size() >= kMaxBlocks || kept + size > kBlockSize)
            return false;
        // Once the numbers outgrow narrow blocks, every block after is wide.
        Block block;
        if (narrow && proteins_.size() <= kNarrowLimit)
            block.narrow = std::make_unique_for_overwrite<std::uint16_t[]>(kBlockSize);
        else
            block.wide = std::make_unique_for_overwrite<std::uint32_t[]>(kBlockSize);
        if (kept != 0) {
            const Block& last = blocks_.back();
            const std::size_t from = first % kBlockSize;
            if (block.wide && last.wide)
                std::copy_n(last.wide.get() + from, kept, block.wide.get());
            else if (block.wide)
                std::copy_n(last.narrow.get() + from, kept, block.wide.get());
            else
                std::copy_n(last.narrow.get() + from, kept, block.narrow.get());
        }
        blocks_.push_back(std::move(block));
        used_ = kept;
        first = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockSize);
        return true;
    }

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
        if (proteins_.size() >= kMaxProteins)
            return std::nullopt;
        proteins_.push_back(&protein);
        number = static_cast<std::uint32_t>(proteins_.size());
        state.numberedBy = this;
        state.numberedAs = &protein;
        return number - 1;
    }

    int numQueries_;
    int maxRank_;
    /// By query and rank, as slotOf() has them: the length of the list, or 0 for none.
    std::vector<std::uint8_t> lengths_;
    /// By query: where its lists start, as a block's number times `kBlockSize` and a place in the
    /// block; `kNone` for none.
    std::vector<std::uint32_t> firsts_;
    std::vector<Block> blocks_;
    /// In the last block.
    std::size_t used_ = 0;
    /// The numbers of the list being remembered.
    std::vector<std::uint32_t> numbers_;
    /// By slotOf(): where the list starts in `apartNumbers_`, and its length.
    std::unordered_map<std::size_t, std::pair<std::uint32_t, std::uint32_t>> apart_;
    std::vector<std::uint32_t> apartNumbers_;
    /// The match remembered last in order.
    int lastQuery_ = 0;
    int lastRank_ = 0;
    /// By number.
    std::vector<const zentavo::zv_protein*> proteins_;
    bool cleared_ = false;
};

} // namespace kestrix_internal
