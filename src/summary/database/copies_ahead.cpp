// Reads ahead, in the order of the file, the rows of the matches that a caller who copies the
// matches of one hit after another is about to copy.

#include "summary/database/database_peptide_summary.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/peptide_impl.hpp"

#include <algorithm>

namespace kestrix_internal {

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_vxq::loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const {
    lendRowToCopy(type, query, srcRank, rank);
    auto part = zv_peptidesummarybase::loadReloadablePart(type, query, srcRank, rank);
    // A row lent to a match that was not built from it is not left for another.
    if (!isCacheOpen())
        blocks_.ofThisThread().matchesAhead.rows.erase(
            vxq_cached_data::MatchesAhead::key(query, type, srcRank));
    return part;
}

void zv_peptidesummary_vxq::lendRowToCopy(PSM_TYPE type, int query, int srcRank, int rank) const {
    // A copy reads the whole row of its match, which the summary holds only in part: a statement
    // of its own that reads a few pages all over the file. Copies of the matches of one hit after
    // another read those of the next hits together in the order of the file, where one match's
    // pages are mostly those that the match before it read. Each read ahead takes twice as many
    // matches as the one before, up to a most that costs little memory beside the summary's, and
    // its rows are held only until the walk has passed their hits and the next are read. A summary
    // read back from its cache reads the matches of its hits ahead as it reloads them.
    constexpr std::size_t kCopiesInOrderBefore = 64;
    constexpr std::size_t kFewestMatches = 256;
    constexpr std::size_t kMostMatchesAtLeast = 8192;
    constexpr std::size_t kQueriesForEachMatchHeld = 4;
    // A hit whose matches were all copied with the hits before it asks for no row.
    constexpr int kHitsSkipped = 4;
    if (isCacheOpen() || !inference() || type < 0 || type >= N_PSM_TYPES || type == PSM_CROSSLINK ||
        srcRank < 1)
        return;
    const zv_peptide* held = matches_.find(query, rank);
    const int hit = held ? held->getFirstProtAppearedIn() : 0;
    if (hit < 1)
        return;
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    vxq_cached_data::CopiesAhead& ahead = blocks.copiesAhead;
    const std::uint64_t key = vxq_cached_data::MatchesAhead::key(query, type, srcRank);
    if (const auto found = ahead.rows.rows.find(key); found != ahead.rows.rows.end()) {
        blocks.matchesAhead.rows.insert_or_assign(key, found->second);
        return;
    }

    // The hit walked is the latest first hit of the matches copied: a hit holds matches of the
    // hits before it too. Many copies in a row from well before it begin a walk again.
    if (hit + kHitsSkipped < ahead.lastHit) {
        if (++ahead.behind == kCopiesInOrderBefore) {
            ahead = {};
            ahead.lastHit = hit;
        }
        return;
    }
    ahead.behind = 0;
    ahead.inOrder = hit <= ahead.lastHit + kHitsSkipped ? ahead.inOrder + 1 : 0;
    ahead.lastHit = std::max(ahead.lastHit, hit);
    // Within the hits read for, only a match that could not be read ahead is read alone.
    if (ahead.inOrder < kCopiesInOrderBefore || ahead.lastHit < ahead.endHit)
        return;
    const int first = ahead.lastHit;
    const bool walksOn = ahead.endHit > 0 && first <= ahead.endHit + kHitsSkipped;
    const std::size_t mostMatches = std::max(
        kMostMatchesAtLeast, static_cast<std::size_t>(numQueries()) / kQueriesForEachMatchHeld);
    ahead.matches = walksOn ? std::min(ahead.matches * 2, mostMatches) : kFewestMatches;
    std::vector<WantedMatch> wanted;
    const int numHits = inference()->getNumberOfHits();
    int end = first;
    for (; end <= numHits && wanted.size() < ahead.matches; ++end) {
        if (!addMatchesToCopy(end, wanted))
            break;
    }
    std::ranges::sort(wanted);
    wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());
    readMatchesAhead(wanted, ahead.rows);
    ahead.endHit = end;
    if (const auto found = ahead.rows.rows.find(key); found != ahead.rows.rows.end())
        blocks.matchesAhead.rows.insert_or_assign(key, found->second);
}

bool zv_peptidesummary_vxq::addMatchesToCopy(int hit, std::vector<WantedMatch>& wanted) const {
    const zv_protein* member = inference()->getHit(hit);
    if (!member)
        return false;
    for (int id = 1; member; member = inference()->getNextFamilyProtein(hit, id++)) {
        for (int n = 1; n <= member->getNumPeptides(); ++n) {
            const int query = member->getPeptideQuery(n);
            const int rank = member->getPeptideP(n);
            const zv_peptide* held = matches_.find(query, rank);
            if (!held || isPlaceholder(*held) || zv_peptide_implbase::of(*held).holdsReloadable())
                continue;
            PSM_TYPE type = N_PSM_TYPES;
            bool noMatch = false;
            const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch);
            if (!noMatch && type >= 0 && type < N_PSM_TYPES && type != PSM_CROSSLINK &&
                srcRank >= 1)
                wanted.push_back({type, query, srcRank});
        }
    }
    return true;
}

} // namespace kestrix_internal
