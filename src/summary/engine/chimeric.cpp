/*
 * Groups queries by the index of their spectrum, then lets one query of a group keep each peptide
 * sequence and flags the other queries' matches to it. Summary creation calls the first function
 * for each file's range of queries and the second for each group, once per side. All those calls
 * add to the same flags, which ranking is given afterwards.
 */
#include "summary/engine/chimeric.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "kestrix/results/input_query.hpp"

namespace kestrix_internal {

std::vector<std::vector<int>> queriesSharingSpectra(const zv_vorlexresfilebase& resfile, int first,
                                                    int last) {
    std::map<int, std::vector<int>> queriesOfSpectrum;
    for (int query = first; query <= last; ++query) {
        const int spectrum = resfile.getInputQuery(query).getIndex();
        // A query with a negative index joins no group; otherwise all such queries would count as
        // sharing a spectrum.
        if (spectrum >= 0)
            queriesOfSpectrum[spectrum].push_back(query);
    }

    std::vector<std::vector<int>> groups;
    for (auto& [spectrum, queries] : queriesOfSpectrum) {
        if (queries.size() > 1)
            groups.push_back(std::move(queries));
    }
    return groups;
}

void removeChimericDupes(const zv_peptidesummarybase& summary, const std::vector<int>& queries,
                         SideLoader& side, RemovedSlots& removed) {
    struct Match {
        int query;
        int slot;
        SideLoader::Details details;
    };
    std::vector<Match> matches;
    for (const int query : queries) {
        for (int slot = 1; slot <= summary.getMaxRankValue(); ++slot) {
            if (side.match(query, slot).getAnyMatch())
                matches.push_back({query, slot, side.details(query, slot)});
        }
    }
    // Smallest mass error first, whatever its sign. Being stable, the sort leaves ties to the
    // query listed first.
    std::ranges::stable_sort(matches, std::less(),
                             [](const Match& match) { return std::abs(match.details.delta); });

    // Keeps the flags set by earlier groups and by the other side.
    removed.resize(storedSize(summary.numQueries(), summary.getMaxRankValue()));
    std::unordered_map<std::string_view, int> bestQuery;
    for (const Match& match : matches) {
        const std::string& sequence = match.details.sequence;
        // The first match of a sequence claims it. With deltas of 0.01 in query 4 and -0.30 in
        // query 5, query 4 wins and query 5's slot is flagged. The keys view strings inside
        // `matches`, which must not change from here on.
        if (!sequence.empty() &&
            bestQuery.try_emplace(sequence, match.query).first->second != match.query)
            removed[storedIndex(match.query, match.slot, summary.numQueries())] = true;
    }
}

} // namespace kestrix_internal
