// Turns the matches that were added to a protein into its scores and the lists that callers see.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/text.hpp"
#include "summary/engine/protein_set.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/inference/observed_masses.hpp"
#include "summary/records/duplicates.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;
using zentavo::zv_vorlexresfilebase;
using zentavo::zv_vorlexresults;

namespace {

// Bits 22 to 31 of the flags. They are tested together, so one set bit is enough.
constexpr unsigned kDuplicateRemovalFlags = 0xffc00000;
// A report goes out only when more than this has passed since the last one, or since work on the
// protein began.
constexpr std::chrono::seconds kKeepAliveInterval{1};

/// Whether one match at two places of the protein is ranked twice.
bool placesAreRankedApart(unsigned flags) {
    // When this holds, the lowest start becomes part of the ranking key: one match entered twice,
    // at 10 and at 50, then stays as two entries instead of collapsing into the first.
    return (flags & kDuplicateRemovalFlags) && !(flags & zv_vorlexresults::ZVRES_DUPE_REMOVE_A);
}

// An entry without places gives INT_MAX, and so ranks after an otherwise equal entry that has one.
int lowestStart(const ProteinState& state, const PEPINFO& entry) {
    int lowest = INT_MAX;
    for (const StoredPlace& place : state.placesOf(entry))
        lowest = std::min(lowest, state.residuesAt(place).first);
    return lowest;
}

/// The entries best first; of those that rank the same, only the one that was added first.
std::vector<RankedEntry> rankEntries(ProteinState& state, const zv_vorlexresultsbase& engine) {
    // Library scores are on another scale; only the sorting score compares them with the rest.
    const bool bySortingScore = engine.getResfile().anySpectralLibraryMatches(false);
    // The ranked entries point into `state.entries`, which must not grow while they are in use. An
    // entry whose match is not found is left out here, and so has no part in the scores or the
    // lists.
    std::vector<RankedEntry> ranked;
    ranked.reserve(state.entries.size());
    engine.prefetchMatches(state.entries);
    for (PEPINFO& entry : state.entries) {
        if (const zv_peptide* match = findMatch(engine, entry.query, entry.rank))
            ranked.push_back({&entry, match, match->getInternalSortingScore(),
                              zv_peptide_implbase::of(*match).sequenceId(),
                              zv_peptide_implbase::of(*match).modificationsId()});
    }

    // Each entry's key once, beside it, rather than through its entry at every comparison.
    const bool byStart = placesAreRankedApart(engine.getFlags());
    struct Keyed {
        double score;
        long negativeQuery;
        int rank;
        int start;
        std::uint32_t at; ///< In `ranked`.
    };
    std::vector<Keyed> keyed;
    keyed.reserve(ranked.size());
    for (std::uint32_t at = 0; at < ranked.size(); ++at) {
        const PEPINFO& info = *ranked[at].info;
        // The sort is ascending, so a raw score is negated to put the best first, while a sorting
        // score is already better the lower it is. On equal scores the higher query leads: queries
        // 7 and 12 that both score 40 have keys (-40, -7) and (-40, -12), and 12 comes first.
        keyed.push_back({bySortingScore ? ranked[at].sortingScore : -state.rawScoreOf(info),
                         -static_cast<long>(info.query), info.rank,
                         byStart ? lowestStart(state, info) : 0, at});
    }
    // The position in `ranked` is left out of the key, since with it no two entries would compare
    // equal and no repeat would be found.
    const auto keyOf = [](const Keyed& entry) {
        return std::tuple(entry.score, entry.negativeQuery, entry.rank, entry.start);
    };
    // The sort has to be stable: unique() keeps the first of each run of equal keys, which is the
    // first added only if the sort kept their order.
    std::ranges::stable_sort(keyed, {}, keyOf);
    const auto repeats = std::ranges::unique(keyed, {}, keyOf);
    keyed.erase(repeats.begin(), repeats.end());
    std::vector<RankedEntry> best;
    best.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        best.push_back(ranked[entry.at]);
    return best;
}

/// The score that a match must exceed to add to the MudPIT score.
double scoringThreshold(const zv_vorlexresultsbase& engine, const PEPINFO& entry) {
    const bool fromLibrary = entry.searchPhase == zv_peptide::SEARCH_PHASE_LIBRARY;
    // With this flag one mean serves as the threshold of every library match, whatever its query
    // and rank.
    if (fromLibrary && (engine.getFlags2() & zv_peptidesummary::ZVPEPSUM_SL_INTEGRATED))
        return engine.slScoreStatsVorlexMean();
    return engine.scoringThreshold(entry.query, entry.rank, fromLibrary);
}

// Sums the ranked matches in two ways at once, as plain scores and as the excess over each
// threshold, and the engine's flags choose which becomes the protein's score. Error tolerant
// matches are kept out of both sums and only raise `scoreWithET`.
void computeScores(ProteinState& state, const std::vector<RankedEntry>& ranked,
                   const zv_vorlexresultsbase& engine) {
    double plain = 0;
    double errorTolerant = 0;
    double aboveThresholds = 0;
    double thresholds = 0;
    int numAbove = 0;
    for (const RankedEntry& entry : ranked) {
        const PEPINFO& info = *entry.info;
        if (info.ignored)
            continue;
        // A library match's sorting score is its threshold less its score.
        const bool fromLibrary = info.searchPhase == zv_peptide::SEARCH_PHASE_LIBRARY;
        if (info.isErrorTolerant()) {
            errorTolerant += state.ionsScoreOf(info);
            continue;
        }
        const double threshold = scoringThreshold(engine, info);
        // With a threshold of 20 and a library score of 35 the sorting score is -15, which gives
        // back 20 + 15 = 35 as the score and 15 as the excess. For other matches the plain sum
        // takes the ions score, but the excess is measured on the raw score.
        const double score = fromLibrary ? threshold - entry.sortingScore : state.ionsScoreOf(info);
        const double above = fromLibrary ? -entry.sortingScore : state.rawScoreOf(info) - threshold;
        if (score > 0 && engine.queryScoreThisPeptide(info.duplicateNoErrTol.relations))
            plain += score;
        // A match marked as a duplicate within its own query is left out, so that one query does
        // not add its excess twice.
        if (above > 0 && !info.duplicateNoErrTol.isSameQuery()) {
            aboveThresholds += above;
            thresholds += threshold;
            ++numAbove;
        }
    }
    // The excesses plus the average threshold of the matches that had one. Scores of 50 and 40
    // over thresholds of 30 and 20 give 20 + 20 + 50 / 2 = 65. With no match above its threshold
    // the score is 0, which also avoids dividing by zero.
    const double mudpit = numAbove == 0 ? 0 : aboveThresholds + thresholds / numAbove;
    state.nonMudpitScore = plain;
    state.score = engine.getFlags() & zv_vorlexresults::ZVRES_MUDPIT_PROTEIN_SCORE ? mudpit : plain;
    state.scoreWithET = errorTolerant + state.score;
}

struct DisplayKey {
    double mass; ///< 0 when unknown.
    int query;
    int rank;
    const PEPINFO* entry;
};

/// Orders by observed mass, then query and rank. Entries without a mass go by query among the rest.
std::vector<DisplayKey> inDisplayOrder(std::vector<DisplayKey> keys) {
    // False sorts before true, so the entries without a mass end up together at the tail, by query
    // and rank, where the merge below can take them in turn.
    std::ranges::stable_sort(keys, {}, [](const DisplayKey& key) {
        return std::tuple(key.mass == 0, key.mass, key.query, key.rank);
    });
    const auto firstUnknown = std::ranges::find(keys, 0.0, &DisplayKey::mass);
    if (firstUnknown == keys.end())
        return keys;

    std::vector<DisplayKey> merged;
    auto unknown = firstUnknown;
    // Each entry without a mass goes in before the first remaining entry of a higher query. If the
    // known ones are queries 5 and 2 by mass, and the unknown ones 3 and 8, the result is 3, 5, 2,
    // 8.
    for (auto known = keys.begin(); known != firstUnknown; ++known) {
        while (unknown != keys.end() && unknown->query < known->query)
            merged.push_back(*unknown++);
        merged.push_back(*known);
    }
    merged.insert(merged.end(), unknown, keys.end());
    return merged;
}

// Splits the ranked entries into the displayed and the ignored, both in display order. Lists from
// an earlier sort are cleared first.
void fillLists(ProteinState& state, const std::vector<RankedEntry>& ranked,
               const zv_vorlexresfilebase& resfile, ObservedMasses& masses) {
    std::vector<DisplayKey> keys;
    keys.reserve(ranked.size());
    for (const RankedEntry& entry : ranked)
        keys.push_back({masses.of(resfile, entry.info->query), entry.info->query, entry.info->rank,
                        entry.info});
    state.clearLists();
    // Proteins hold millions of entries between them, so each list gets just the room it needs.
    const auto numIgnored =
        std::ranges::count_if(ranked, [](const RankedEntry& entry) { return entry.info->ignored; });
    state.display.reserve(ranked.size() - static_cast<std::size_t>(numIgnored));
    if (numIgnored != 0)
        state.makeIgnored().reserve(static_cast<std::size_t>(numIgnored));
    // The lists hold indices into `entries`, worked out from each entry's address, so `entries`
    // must not have been reallocated since the ranking took its pointers.
    for (const auto& [mass, query, rank, entry] : inDisplayOrder(std::move(keys)))
        (entry->ignored ? state.makeIgnored() : state.display)
            .add(static_cast<std::uint32_t>(entry - state.entries.data()));
}

} // namespace

// Does its work once, until `sorted` is cleared. The steps build on each other: ranking picks the
// entries, marking finds the duplicates among them, and only what is left is scored and listed.
void sortMatchesOfProtein(zv_protein& protein, const zv_vorlexresultsbase& engine, bool keepAlive,
                          int percent, const char* accession, int hit) {
    ProteinState& state = ProteinState::of(protein);
    if (state.sorted)
        return;

    using Clock = std::chrono::steady_clock;
    auto lastReport = Clock::now();
    const auto stillWorking = [&] {
        if (!keepAlive || Clock::now() - lastReport <= kKeepAliveInterval)
            return;
        lastReport = Clock::now();
        engine.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP, percent,
                                            accession, hit, 0);
    };
    // A run of inference reads each query's mass once for all its proteins.
    ObservedMasses* masses = engine.proteins().observedMasses();
    // Declared outside the branch so that the masses live as long as the pointer to them, which
    // fillLists still uses.
    std::optional<ObservedMasses> ownMasses;
    if (!masses)
        masses = &ownMasses.emplace(0);

    // Asked for after the duplicates are marked, by which time they have arrived.
    for (const PEPINFO& entry : state.entries) {
        masses->prefetch(entry.query);
        if (state.scoreFromPeptides)
            engine.prefetchScoringThreshold(entry.query);
    }
    std::vector<RankedEntry> ranked = rankEntries(state, engine);
    markDuplicates(state, ranked, state.scoreFromPeptides ? &engine : nullptr,
                   std::ref(stillWorking));
    // Done before scoring, so a removed match adds to neither the scores nor the lists. Its entry
    // stays in `entries`.
    std::erase_if(ranked, [](const RankedEntry& entry) { return entry.removed; });
    // Otherwise the scores already in the state are left as they are.
    if (state.scoreFromPeptides)
        computeScores(state, ranked, engine);
    fillLists(state, ranked, engine.getResfile(), *masses);

    // This waits until the scores and lists are finished with the matches. It goes through all
    // entries, including those that ranking or duplicate removal dropped.
    if (engine.getFlags2() & zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE) {
        for (const PEPINFO& entry : state.entries) {
            if (zv_peptide* match = findMatch(engine, entry.query, entry.rank))
                match->clearReloadableInfo();
        }
    }
    state.sorted = true;
}

} // namespace kestrix_internal

namespace zentavo {

void zv_protein::sortPeptides(const zv_vorlexresults& results, bool keepAlive, int percent,
                              const char* accession, int hit) {
    kestrix_internal::sortMatchesOfProtein(*this, *results.getEngine(), keepAlive, percent,
                                           accession, hit);
}

} // namespace zentavo
