// The score of any match of either side. Decoy counting wants those of every query, so they are
// taken from the cache a rank at a time, or from what creating the summary loaded, and those that
// cost a parse are remembered.

#include "summary/text/field_reader.hpp"
#include "summary/text/match_parser.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <optional>

namespace kestrix_internal {

namespace {

constexpr double kUnknownScore = -1;
/// Of the main value of a match's line.
constexpr int kSequenceField = 4;
/// The score of the empty match.
constexpr double kNoScore = 0;

/// Those of `loaded` that are known, where `scores` has room for one for every query.
void takeLoadedScores(const std::vector<double>& loaded, ScoreColumn& scores) {
    if (loaded.size() != scores.size())
        return;
    for (std::size_t query = 1; query < loaded.size(); ++query) {
        if (loaded[query] >= 0)
            scores.set(query, loaded[query]);
    }
}

} // namespace

double zv_peptidesummary_dat::scoreOf(int rank, bool decoy, int query) const {
    // Asked for a million times: a rank already read is taken as it stands.
    const auto& ranks = ionsScores_[decoy];
    const auto at = static_cast<std::size_t>(rank);
    const ScoreColumn& scores =
        at < ranks.size() && !ranks[at].empty() ? ranks[at] : scoresOfRank(rank, decoy);
    return scores.at(static_cast<std::size_t>(query)).value_or(kUnknownScore);
}

double zv_peptidesummary_dat::getIonsScore(int query, int rank, bool decoy) const {
    if (!isValidQandP(query, rank))
        return 0;
    const bool shown = decoy == hasFlag(ZVRES_DECOY);
    if (!shown || isCacheOpen()) {
        if (const double known = scoreOf(rank, decoy, query); known >= 0)
            return known;
    }
    if (shown) {
        zv_peptide* match = nullptr;
        return getPeptide(query, rank, match) ? match->getIonsScore() : 0;
    }

    // Whoever looks past the best match wants them all, and their lines are at hand only now.
    const int lastRank = rank == 1 ? 1 : getMaxRankValue();
    std::optional<double> loaded;
    for (int each = 1; each <= lastRank; ++each) {
        if (!(scoreOf(each, decoy, query) >= 0)) {
            const double score = loadCounterpartScore(query, each);
            scoresOfRank(each, decoy).set(static_cast<std::size_t>(query), score);
            if (each == rank)
                loaded = score;
        }
    }
    // The column keeps no NaN, which a file may give: the score is returned as it was read.
    return loaded.value_or(scoreOf(rank, decoy, query));
}

ScoreColumn& zv_peptidesummary_dat::scoresOfRank(int rank, bool decoy) const {
    auto& ranks = ionsScores_[decoy];
    ranks.resize(getMaxRankValue() + 1);
    ScoreColumn& scores = ranks[rank];
    if (scores.empty()) {
        const auto size = static_cast<std::size_t>(numQueries()) + 1;
        scores.reset(size);
        const bool trustworthy =
            cacheHasFix(BUGFIX_11425) || (rank == 1 && cacheHasFix(BUGFIX_11018));
        if (trustworthy) {
            // A rank that cannot be read whole is not taken at all.
            std::vector<double> read;
            if (cache().getRankIonsScores(decoy, rank, read, numQueries())) {
                for (std::size_t query = 1; query < size; ++query)
                    scores.set(query, read[query]);
            }
        } else if (rank == 1 && decoy != hasFlag(ZVRES_DECOY)) {
            takeLoadedScores(loadedCounterpartBestScores(), scores);
        }
    }
    return scores;
}

void zv_peptidesummary_dat::forgetIonsScores() {
    ionsScores_ = {};
}

void zv_peptidesummary_dat::readCounterparts(int query, std::vector<std::string>& sequences) const {
    const int maxRank = getMaxRankValue();
    sequences.resize(static_cast<std::size_t>(std::max(maxRank, 0)) + 1);
    const bool decoy = !hasFlag(ZVRES_DECOY);
    const int pastBest = std::min(2, maxRank);
    // As getIonsScore(query, pastBest, decoy) does: all ranks' scores, or only the best's.
    int lastScored = 0;
    if (isValidQandP(query, pastBest) && !(scoreOf(pastBest, decoy, query) >= 0))
        lastScored = pastBest == 1 ? 1 : maxRank;
    const bool sequencesCached = cacheHasFix(BUGFIX_11481);
    for (int rank = 1; rank <= maxRank; ++rank) {
        std::string& sequence = sequences[static_cast<std::size_t>(rank)];
        sequence.clear();
        // Where the score is still to be learnt.
        ScoreColumn* scores = rank <= lastScored && !(scoreOf(rank, decoy, query) >= 0)
                                  ? &scoresOfRank(rank, decoy)
                                  : nullptr;
        const auto place = static_cast<std::size_t>(query);
        if (sequencesCached) {
            sequence = cachedCounterpartSequence(query, rank);
            if (scores)
                scores->set(place, loadCounterpartScore(query, rank));
            continue;
        }
        PSM_TYPE type = N_PSM_TYPES;
        bool noMatch = false;
        const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch, /*counterpart=*/true);
        if (noMatch || type == N_PSM_TYPES) {
            if (scores)
                scores->set(place, 0);
            continue;
        }
        const std::string_view value =
            recentQueries_.linesOf({file_, type, query, srcRank})->values(srcRank)[MatchKey::Main];
        sequence = fieldOf(value, kSequenceField);
        if (scores)
            scores->set(place, loadCounterpartScore(type, query, srcRank, rank, value));
    }
}

double zv_peptidesummary_dat::loadCounterpartScore(int query, int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch, /*counterpart=*/true);
    if (noMatch || type == N_PSM_TYPES)
        return 0;
    return loadCounterpartScore(type, query, srcRank, rank);
}

double zv_peptidesummary_dat::loadCounterpartScore(PSM_TYPE type, int query, int srcRank, int rank,
                                                   std::optional<std::string_view> value) const {
    if (const std::optional<double> score = readCounterpartScore(type, query, srcRank, rank, value))
        return *score;
    return loadPeptideFromFile(type, query, srcRank, rank)->getIonsScore();
}

std::optional<double>
zv_peptidesummary_dat::readCounterpartScore(PSM_TYPE type, int query, int srcRank, int rank,
                                            std::optional<std::string_view> known) const {
    // Percolator replaces scores, a crosslink has its own line, and where the passes are merged
    // a match that is not significant is not loaded at all: those take the whole match.
    if (type == PSM_CROSSLINK || hasFlag2(ZVPEPSUM_PERCOLATOR) ||
        errTolMode() == ErrTolMode::Integrated)
        return std::nullopt;
    const std::string_view value = known ? *known
                                         : recentQueries_.linesOf({file_, type, query, srcRank})
                                               ->values(srcRank)[MatchKey::Main];
    if (isAbsent(value))
        return kNoScore;
    const std::optional<LinearMatchScore> read = readLinearMatchScore(value);
    if (!read)
        return std::nullopt;
    // Past the first rank, a line that says "no match" loads as the empty match.
    return read->missedCleavages == kNoMatch && rank != 1 ? kNoScore : read->ionsScore;
}

} // namespace kestrix_internal
