/*
 * Files each protein under a single key, the rarest among its peptides that are long enough, and
 * finds candidates by looking up the keys of a given protein. The constructor gathers the keys and
 * counts how many proteins hold each. candidatesAfter then reads the filings and thins them out as
 * it goes, by position and by the grouping state the proteins have at that moment.
 */
#include "summary/inference/subset_index.hpp"

#include <algorithm>
#include <functional>

#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

SubsetIndex::SubsetIndex(const InferenceContext& context, std::span<zv_protein* const> proteins)
    : proteins_(proteins), keysOfProtein_(proteins.size()) {
    // A peptide that is too short to count need not be in the parent, so it cannot serve.
    std::vector<std::vector<Key>> longKeys(proteins.size());
    std::vector<Key> allKeys;
    for (std::size_t position = 0; position < proteins.size(); ++position) {
        const zv_protein& protein = *proteins[position];
        std::vector<Key>& keys = keysOfProtein_[position];
        for (int n = 1; n <= protein.getNumPeptides(); ++n) {
            zv_peptide* match = context.match(protein, n);
            if (!match)
                continue;
            keys.push_back(context.settings.pmfOnly
                               ? static_cast<Key>(queryOf(protein, n))
                               : std::hash<std::string_view>()(sequenceOf(*match)));
            if (!match->getLessThanMinPepLen())
                longKeys[position].push_back(keys.back());
            match->clearReloadableInfo();
        }
        std::ranges::sort(keys);
        // With each key once per protein, the frequency below counts proteins and not matches.
        keys.erase(std::ranges::unique(keys).begin(), keys.end());
        allKeys.insert(allKeys.end(), keys.begin(), keys.end());
    }

    std::ranges::sort(allKeys);
    const auto frequency = [&](Key key) { return std::ranges::equal_range(allKeys, key).size(); };
    for (std::size_t position = 0; position < proteins.size(); ++position) {
        const std::vector<Key>& keys = longKeys[position];
        // A protein without a long enough peptide is not filed, so it does not come up as a
        // candidate.
        if (keys.empty())
            continue;
        // Frequencies of 5, 2 and 7 file the protein under the key with 2. A frequency of 1 ends
        // the search, since the protein's own key already counts as one.
        std::pair rarest(frequency(keys.front()), keys.front());
        for (auto key = keys.begin(); key != keys.end() && rarest.first > 1; ++key)
            rarest = std::min(rarest, {frequency(*key), *key});
        filedUnder_[rarest.second].push_back(position);
    }
}

// A candidate is only known to share one key with the protein, so the two still have to be
// compared in full.
std::vector<std::size_t> SubsetIndex::candidatesAfter(std::size_t position) {
    // Forgetting these keeps a peptide that thousands of hits share from costing each of them a
    // look at all its subsets.
    const auto isSettled = [&](std::size_t other) {
        return other <= position || proteins_[other]->getGrouping() > zv_protein::GROUP_NO;
    };
    std::vector<std::size_t> candidates;
    for (const Key key : keysOfProtein_[position]) {
        const auto found = filedUnder_.find(key);
        if (found == filedUnder_.end())
            continue;
        // Settled entries are removed for good. After a call for position 5, a call for position 3
        // could miss the protein at 4.
        std::erase_if(found->second, isSettled);
        candidates.insert(candidates.end(), found->second.begin(), found->second.end());
    }
    // No position occurs twice, as a protein is filed under one key and each key is looked up
    // once. Sorting restores the order across keys.
    std::ranges::sort(candidates);
    return candidates;
}

} // namespace kestrix_internal
