// Matches of one query that explain its spectrum equally well.
//
// A run of equal scores shares the *pretty rank* of its first match. An *ambiguity group* goes
// further where a search used both a library and a sequence database: it also joins the matches
// by which the two found the same peptide.

#include <algorithm>
#include <cmath>

#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/score_scales.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {
namespace {

// Lower sorting scores stand for better matches, so this large value puts a rank without a match
// far behind.
constexpr double kSortingScoreOfNoMatch = 1'000'000;
// Group numbers and pretty ranks start at 1, which leaves 0 free for this.
constexpr int kNoGroup = 0;

// Matches come by falling score, so "not above this one" amounts to equal. A score of 0 ties with
// nothing, nor does a library match. `previous` is null for the first match and after an empty
// rank, which also rules out a tie.
bool tiesWithPrevious(const zv_peptide& match, const zv_peptide* previous) {
    return previous && !previous->getIsFromLibrary() && !match.getIsFromLibrary() &&
           match.getIonsScore() != 0 && previous->getIonsScore() <= match.getIonsScore();
}

/// Numbers the ambiguity groups of a query, given its matches in order of rank.
class AmbiguityGroups {
public:
    // Call in order of rank, with the pretty rank already set. The match takes the group of the
    // first earlier member that it joins, or else opens a new one, so the order of calls decides
    // the numbers. A match without a sequence gets no group and is not kept for later ones to
    // join.
    int place(const zv_peptide& match) {
        Member member{sequenceOf(match), match.getIsFromLibrary(), match.getPrettyRank(), kNoGroup};
        if (member.sequence.empty())
            return kNoGroup;
        const auto partner = std::ranges::find_if(
            members_, [&](const Member& earlier) { return joins(member, earlier); });
        member.group = partner != members_.end() ? partner->group : ++numGroups_;
        members_.push_back(member);
        return member.group;
    }

private:
    struct Member {
        // A view, not a copy: the text must outlive the numbering of its query.
        std::string_view sequence;
        bool library;
        int prettyRank;
        int group;
    };

    // Within one source, equal pretty ranks join, except for two library matches of the same
    // sequence. Across sources the sequence decides, but a group takes only one library match of a
    // sequence that way. If a database match opens group 1 and two library matches have its
    // sequence, the first joins group 1 and the second is refused by both members, so it opens
    // group 2.
    bool joins(const Member& member, const Member& earlier) const {
        const bool sameSequence = member.sequence == earlier.sequence;
        if (member.library == earlier.library)
            return member.prettyRank == earlier.prettyRank && !(member.library && sameSequence);
        return sameSequence && !(member.library && hasLibraryMatch(earlier.group, member.sequence));
    }

    bool hasLibraryMatch(int group, std::string_view sequence) const {
        return std::ranges::any_of(members_, [&](const Member& member) {
            return member.library && member.group == group && member.sequence == sequence;
        });
    }

    std::vector<Member> members_;
    int numGroups_ = 0;
};

/// What a cache knows of one match's ties.
struct CachedTies {
    // If it stays -1, getPepsWithSameScore() takes the rank as having no ties to list.
    int prettyRank = -1;
    std::set<int> ambiguitySiblings;
};

CachedTies readTies(const zv_peptidesumcache& cache, int query, int rank) {
    CachedTies ties;
    int firstHit = 0;
    bool unique = false;
    int group = 0;
    cache.getQPinfo(query, rank, &ties.prettyRank, &firstHit, &unique, &group,
                    &ties.ambiguitySiblings);
    return ties;
}

} // namespace

bool zv_peptidesummarybase::isMixedSearch() const {
    // Worked out on the first call and then kept. The two sides are equal when both kinds of match
    // are present, and also when neither is.
    if (!mixedSearch_)
        mixedSearch_ = getResfile().anySpectralLibraryMatches() == getResfile().anyFastaMatches();
    return *mixedSearch_;
}

void zv_peptidesummarybase::setPrettyRanksAndAmbiguityGroups(int query, MatchTable& table) const {
    if (!table.contains(query, 1))
        return;
    const bool mixed = isMixedSearch();
    AmbiguityGroups groups;
    const zv_peptide* previous = nullptr;
    int rank = 0;
    int prettyRank = 0;
    for (const MatchTable::Slot& match : table.ranksOf(query)) {
        // Empty ranks and placeholders count too, so `rank` stays the true rank. Scores of 45, 45
        // and 30 get the pretty ranks 1, 1 and 3.
        ++rank;
        if (match && !tiesWithPrevious(*match, previous))
            prettyRank = rank;
        previous = match.get();
        if (!match || isPlaceholder(*match))
            continue;
        // Must come before place(), which reads the pretty rank back from the match.
        match->setPrettyRank(prettyRank);
        if (mixed)
            match->setAmbiguityGroupId(groups.place(*match));
        else
            match->setAmbiguityGroupId(match->getAnyMatch() ? prettyRank : kNoGroup);
    }
}

// The lower the result, the better the match. For a database match it is the threshold less the
// score: a threshold of 40 and a score of 55 give -15.
double zv_vorlexresultsbase::internalSortingScore(const SortedMatch& match) const {
    const double score = match.ionsScore;
    const auto shortfall = [&](DB_MATCH_TYPE matchType) {
        const auto errorTolerant = match.fromErrorTolerant ? ETPEP_YES : ETPEP_NO;
        return getPeptideThresholdProtected(match.query, 1 / minProbability(), match.rank,
                                            errorTolerant, typeSummary(), TT_PEPSUM_DEFAULT,
                                            matchType) -
               score;
    };

    if (!match.anyMatch)
        return kSortingScoreOfNoMatch;
    if (!match.fromLibrary)
        return shortfall(DM_FASTA);
    if (hasFlag2(ZVPEPSUM_SL_ONLY))
        return shortfall(DM_SPECTRAL_LIBRARY);
    // Measuring the excess needs a spread for both score distributions. Without one, the score's
    // probability is set against the significance level on a logarithmic scale: 0.005 against 0.05
    // gives -10, and a probability equal to the level gives 0.
    if (libraryScoreStats_.vorlexStdev == 0 || libraryScoreStats_.libraryStdev == 0) {
        // As for the thresholds, a summary without a significance level goes by the usual one.
        const double level = minProbability() > 0 ? minProbability() : kDefaultProbability;
        return 10 * std::log10(probabilityOfLibraryScore(score) / level);
    }
    // Negated, so that here too a better match gets a lower value.
    return -excessOfLibraryScore(score, libraryScoreStats_);
}

void zv_peptidesummarybase::updateInternalSortingScore(zv_peptide& match) const {
    match.setInternalSortingScore(internalSortingScore({
        .query = match.getQuery(),
        .rank = match.getRank(),
        .ionsScore = match.getIonsScore(),
        .anyMatch = match.getAnyMatch(),
        .fromLibrary = match.getIsFromLibrary(),
        .fromErrorTolerant = match.getIsFromErrorTolerant(),
    }));
}

void zv_peptidesummarybase::deferInternalSortingScore(zv_peptide& match) const {
    zv_peptide_implbase& implementation = zv_peptide_implbase::of(match);
    // The score is put off only for a match whose engine is this summary; for any other it is
    // worked out now, with this summary's thresholds.
    if (implementation.engine().get() == this)
        implementation.deferSortingScore();
    else
        updateInternalSortingScore(match);
}

std::vector<int> zv_peptidesummarybase::getPepsWithSameScore(int query, int rank) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummarybase::getPepsWithSameScore",
                      CT_LOADQUERIES))
        return {};
    // Tries the matches in memory first, then the cache, and calls getPeptide() only when neither
    // can answer. -1 means that there is no such match.
    const auto prettyRankOf = [&](int ofRank) {
        // An empty rank is its own pretty rank; asking getPeptide() would build a stand-in for it.
        if (const zv_peptide* loaded = matches_.find(query, ofRank))
            return isPlaceholder(*loaded) ? ofRank : loaded->getPrettyRank();
        if (isCacheOpen() && isValidQandP(query, ofRank))
            return readTies(*cache_, query, ofRank).prettyRank;
        zv_peptide* match = nullptr;
        return getPeptide(query, ofRank, match) ? match->getPrettyRank() : -1;
    };

    std::vector<int> ranks;
    const int wanted = prettyRankOf(rank);
    // The ranks returned include the one asked about. Pretty ranks do not fall as ranks rise, so
    // the first larger one ends the search: with 1, 1, 3, 3, 5 and rank 4, `wanted` is 3 and the
    // result is 3 and 4.
    for (int other = 1; wanted >= 1 && other <= maxRank_; ++other) {
        const int prettyRank = prettyRankOf(other);
        if (prettyRank > wanted)
            break;
        if (prettyRank == wanted)
            ranks.push_back(other);
    }
    return ranks;
}

std::vector<int> zv_peptidesummarybase::getPeptideAmbiguityRanks(int query, int rank) const {
    if (!matches_.contains(query, rank))
        return {};
    if (!isMixedSearch())
        return getPepsWithSameScore(query, rank);

    if (isCacheOpen()) {
        // The stored siblings are used only if the cache has this fix; otherwise the query is
        // reloaded and the group numbers on its matches are used. The rank is added in case the
        // siblings leave it out, and the set keeps the result ascending and without duplicates.
        if (isDataCached(BUGFIX_12538)) {
            std::set<int> group = readTies(*cache_, query, rank).ambiguitySiblings;
            group.insert(rank);
            return {group.begin(), group.end()};
        }
        reloadQuery(query);
    }

    const zv_peptide* match = findOrReload(query, rank);
    if (!match)
        return {};
    const int group = match->getAmbiguityGroupId();
    // Zero marks the lack of a group, not a shared one. Without this return, every ungrouped match
    // of the query would be listed as a sibling.
    if (group == kNoGroup)
        return {rank};
    std::vector<int> ranks;
    // Unlike pretty ranks, groups need not be contiguous, since a library match and a database
    // match of one peptide may lie ranks apart. With groups 1, 2, 1, rank 1 gives 1 and 3, so the
    // loop runs to the last rank.
    for (int other = 1; other <= maxRank_; ++other) {
        const zv_peptide* candidate = matches_.find(query, other);
        if (candidate && candidate->getAmbiguityGroupId() == group)
            ranks.push_back(other);
    }
    return ranks;
}

} // namespace kestrix_internal
