#include "summary/inference/family_holdings.hpp"

#include "summary/inference/protein_inference.hpp"
#include "summary/records/protein_state.hpp"

#include <algorithm>
#include <vector>

namespace kestrix_internal {
namespace {

/// A family member that lists or ignores a match, with its number in the family; -1 if it has
/// none.
struct Holder {
    std::pair<int, int> match;
    const zv_protein* member;
    int number;
    int entry; ///< The number of the member's entry that lists the match, or 0 if it ignores it
};

/// For each match, the lead and family members that list or ignore it, in family order.
std::vector<Holder> holdersOf(const zv_proteininference& inference, int hit,
                              const MemberNumbers& numbers) {
    std::vector<Holder> holders;
    int id = 0;
    for (const zv_protein* member = inference.getHit(hit); member;
         member = inference.getNextFamilyProtein(hit, ++id)) {
        const auto found = numbers.find({member->getDB(), member->getAccession()});
        const int number = found == numbers.end() ? -1 : found->second;
        for (int n = 1; n <= member->getNumPeptides(); ++n)
            holders.push_back({matchAt(*member, n), member, number, n});
        for (const auto& ignored : member->getIgnoredQPs())
            holders.push_back({ignored, member, number, 0});
    }
    // Stable: a member's first holder of a match is then its first entry that lists it, if any,
    // which is the one that the member's own search for the match would find.
    std::ranges::stable_sort(holders, {}, &Holder::match);
    return holders;
}

/// How a family member holds a match: as its entry `n`, from 1, or as one it ignores (0).
int duplicateState(const zv_protein& member, int n) {
    return n == 0 ? zv_protein::DUPE_Ignored : duplicateOf(member, n, true);
}

} // namespace

std::pair<int, int> matchAt(const zv_protein& protein, int n) {
    if (const PEPINFO* entry = loadedEntry(protein, n))
        return {entry->query, entry->rank};
    return {protein.getPeptideQuery(n), protein.getPeptideP(n)};
}

void visitFamilyHoldings(
    const zv_proteininference& inference, int hit, const QueryRankList& matches,
    const MemberNumbers& numbers,
    const std::function<void(std::pair<int, int>, std::span<const FamilyHolding>)>& visit) {
    const std::vector<Holder> holders = holdersOf(inference, hit, numbers);
    auto holder = holders.begin();
    std::vector<FamilyHolding> holdings;
    for (const auto& match : matches) {
        while (holder != holders.end() && holder->match < match)
            ++holder;
        holdings.clear();
        // A member is named once for each run of its entries.
        const zv_protein* previous = nullptr;
        for (; holder != holders.end() && holder->match == match; ++holder) {
            if (holder->member == previous)
                continue;
            previous = holder->member;
            if (holder->number >= 0)
                holdings.push_back(
                    {holder->number, duplicateState(*holder->member, holder->entry)});
        }
        visit(match, holdings);
    }
}

} // namespace kestrix_internal
