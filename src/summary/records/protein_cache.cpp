// A protein's record in a summary cache, and the loading of its matches when it came from one.
//
// The record is a line of fields, each followed by a space. Doubles are their bytes in hexadecimal.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/protein_state.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::size_t kHexDoubleLength = 16;

class RecordReader {
public:
    explicit RecordReader(std::string_view text) : rest_(text) {}

    /// Each is false, and leaves the value alone, when the next field is missing or no number.
    template <std::integral Integer>
    bool read(Integer& value) {
        const auto number = parseInteger<Integer>(takeWord(rest_));
        value = number.value_or(value);
        return number.has_value();
    }
    bool read(double& value) {
        const std::string_view field = takeWord(rest_);
        if (!field.empty())
            value = hexToDouble(field);
        return !field.empty();
    }
    bool readAll(auto&... values) { return (read(values) && ...); }

    /// Skips to the last field, and reads it if it is a double.
    void readLast(double& value) {
        const auto fields = splitWords(rest_);
        if (!fields.empty() && fields.back().size() == kHexDoubleLength)
            value = hexToDouble(fields.back());
    }

private:
    std::string_view rest_;
};

/// The fields that newer writers added, each announced by a number in the cache's list of fixes.
void readLaterFields(RecordReader& reader, std::string_view fixes, ProteinState& state) {
    if (contains(fixes, " 11002 "))
        reader.read(state.longestSigPeptideLen);
    if (contains(fixes, " 11235 "))
        reader.read(state.numObservedForEmPAI);
    if (contains(fixes, " 11483 "))
        reader.readAll(state.numDistinctUnique.all, state.numDistinctUnique.significant);
    if (contains(fixes, " 11513 "))
        reader.read(state.coverage);
    // Caches hold this field without listing its number, 12429.
    reader.readLast(state.scoreWithET);
}

bool readRecord(std::string_view record, std::string_view fixes, ProteinState& state) {
    // The accession may contain spaces.
    if (!consumePrefix(record, state.accession) || !consumePrefix(record, " "))
        return false;

    RecordReader reader(record);
    double score = 0;
    double nonMudpitScore = 0;
    int grouping = 0;
    int isMixture = 0;
    int isUnigene = 0;
    int scoreFromPeptides = 0;
    if (!reader.readAll(state.database, score, nonMudpitScore, grouping, state.proteinSummaryHit,
                        state.hitNumber, state.longestPeptideLen, isMixture, isUnigene,
                        scoreFromPeptides, state.numPepsFromCache, state.numDisplayed.all,
                        state.numDisplayed.significant, state.numDistinct.all,
                        state.numDistinct.significant, state.frame))
        return false;
    readLaterFields(reader, fixes, state);

    state.score = score;
    state.nonMudpitScore = nonMudpitScore;
    if (!(state.scoreWithET > 0))
        state.scoreWithET = score;
    state.grouping = static_cast<zv_protein::GROUP>(grouping);
    state.isPmfMixture = isMixture == 1;
    state.isUnigene = isUnigene == 1;
    state.scoreFromPeptides = scoreFromPeptides == 1;
    return true;
}

void warnIfCountDiffers(const ProteinState& state) {
    if (state.numPepsFromCache != ProteinState::kNotComputed &&
        state.numPepsFromCache != state.display.size())
        KESTRIX_LOG(state.engine->getResfile(), zv_errs::ERR_KTX_CACHE_PROT_NUMPEPTIDES_RELOAD,
                    state.accession, state.numPepsFromCache, state.display.size());
}

void addQueriesAndRanks(ProteinState& state, const std::vector<std::pair<int, int>>& pairs,
                        bool ignored) {
    for (const auto& [query, rank] : pairs) {
        const PEPINFO entry{
            .query = query, .rank = static_cast<std::uint8_t>(rank), .ignored = ignored};
        (ignored ? state.makeIgnored() : state.display)
            .add(static_cast<std::uint32_t>(state.entries.size()));
        state.entries.push_back(entry);
    }
}

} // namespace

std::string zv_protein::getForCache(std::vector<std::pair<int, std::string>>& similar,
                                    std::vector<std::pair<int, std::string>>& components) const {
    similar = state_->relatives().similar().keys;
    components = state_->relatives().components.keys;

    std::string record = getAccession() + ' ';
    const auto addScore = [&](double score) { record.append(doubleToHex(score)).append(" "); };
    const auto add = [&](std::initializer_list<long> numbers) {
        for (const long number : numbers)
            record.append(std::to_string(number)).append(" ");
    };

    add({getDB()});
    addScore(getScore());
    addScore(getNonMudpitScore());
    add({getGrouping(), getProteinSummaryHit(), getHitNumber(), getLongestPeptideLen(),
         isPMFMixture(), isUnigene(), isUpdateScoreFromPepScores()});
    const ProteinFigures figures = figuresOf(*this);
    add({figures.numPeptides, figures.displayed.all, figures.displayed.significant,
         figures.distinct.all, figures.distinct.significant, figures.frame,
         figures.longestSigPeptideLen, figures.numObservedForEmPAI, figures.distinctUnique.all,
         figures.distinctUnique.significant, figures.coverage});
    addScore(getScoreWithET());
    return record;
}

bool zv_protein::setFromCache(const std::string& record, zv_vorlexresultsbase& engine,
                              const std::vector<std::pair<int, std::string>>& similar,
                              const std::vector<std::pair<int, std::string>>& components,
                              const std::string& fixes) {
    constexpr const char* kName = "zentavo::zv_protein::setFromCache";
    KESTRIX_LOG(engine.getResfile(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, kName,
                record);
    state_->fromCache = true;
    state_->engine = &engine;
    state_->restoreRelatives(similar, components, /*keepIds=*/true);

    const bool restored = readRecord(record, fixes, *state_);
    KESTRIX_LOG(engine.getResfile(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kName,
                restored ? 1 : 0);
    return restored;
}

void zv_protein::checkFromCache(const char* caller) const {
    const ProteinState& state = *state_;
    if (!state.engine)
        return;
    KESTRIX_LOG(state.engine->getResfile(), zv_log::LOGMSG_REPORT_FUNCTION_CALLED_BY,
                "zentavo::zv_protein::checkFromCache", caller);
    if (!state.fromCache || state.sorted || !state.engine->hasProtein(this))
        return;
    state.engine->loadPepMatchesForProteinFromCache(const_cast<zv_protein*>(this), true);
    warnIfCountDiffers(state);
}

void zv_protein::checkQPFromCache(const char* caller) const {
    ProteinState& state = *state_;
    if (!state.engine)
        return;
    KESTRIX_LOG(state.engine->getResfile(), zv_log::LOGMSG_REPORT_FUNCTION_CALLED_BY,
                "zentavo::zv_protein::checkQPFromCache", caller);
    if (!state.fromCache || state.sorted || state.queriesFromCache ||
        !(state.engine->getFlags2() & zv_peptidesummary::ZVPEPSUM_USE_CACHE))
        return;

    const auto pairsOf = [&](bool ignored) {
        return state.engine->getQPlistForAccession(state.database, state.accession, ignored,
                                                   state.proteinId);
    };
    const auto displayed = pairsOf(false);
    if (displayed.empty()) {
        checkFromCache(caller);
        return;
    }
    state.clearEntries();
    addQueriesAndRanks(state, displayed, false);
    addQueriesAndRanks(state, pairsOf(true), true);
    warnIfCountDiffers(state);
    state.queriesFromCache = true;
}

} // namespace zentavo

namespace kestrix_internal {

namespace {

/// The most displayed matches whose details are fetched ahead for the figures: those of more would
/// push the first out of the processor's caches before the walks reach them again.
constexpr int kMostFetchedAhead = 32 * ProteinState::kReadAheadBatch;

/// Each figure walks the displayed matches, and the first walk would wait for each match and its
/// threshold in turn: they lie all over memory. Asked for together, they arrive together.
void fetchDisplayedAhead(const ProteinState& state) {
    if (!state.engine)
        return;
    const int last = std::min(state.display.size(), kMostFetchedAhead);
    for (int n = 1; n <= last; n += ProteinState::kReadAheadBatch)
        state.readAheadBatchFrom(n);
    for (const std::uint32_t entry : state.display.range(0, static_cast<std::size_t>(last)))
        state.engine->prefetchSignificanceThreshold(state.entries[entry].query,
                                                    state.entries[entry].rank);
}

} // namespace

ProteinFigures figuresOf(const zv_protein& protein) {
    constexpr auto kUnique = zv_protein::DPF_SEQUENCE | zv_protein::DPF_UNIQUE;
    fetchDisplayedAhead(ProteinState::of(protein));
    ProteinFigures figures;
    figures.numPeptides = protein.getNumPeptides();
    // Each second call of a pair reads the count that the first worked out.
    figures.displayed = {protein.getNumDisplayPeptides(false), protein.getNumDisplayPeptides(true)};
    // The unique sequences first: when neither is known, both are counted in one walk.
    figures.distinctUnique = {protein.getNumDistinctPeptides(false, kUnique),
                              protein.getNumDistinctPeptides(true, kUnique)};
    figures.distinct = {protein.getNumDistinctPeptides(false),
                        protein.getNumDistinctPeptides(true)};
    figures.frame = protein.getFrame();
    figures.longestSigPeptideLen = protein.getLongestSigPeptideLen();
    figures.numObservedForEmPAI = protein.getNumObservedForEmPAI();
    figures.coverage = protein.getCoverage();
    return figures;
}

bool forgetImpossibleCounts(ProteinState& state, std::int64_t limit) {
    constexpr int kNotComputed = ProteinState::kNotComputed;
    // The number of matches bounds the other counts.
    const int matches = state.numPepsFromCache;
    const auto isPossible = [](int count, std::int64_t most) {
        return count >= kNotComputed && count <= most;
    };
    std::vector<int*> counts{&state.numObservedForEmPAI};
    for (ProteinState::Counts* pair :
         {&state.numDisplayed, &state.numDistinct, &state.numDistinctUnique}) {
        counts.push_back(&pair->all);
        counts.push_back(&pair->significant);
    }
    if (matches >= 0 && matches <= limit &&
        std::ranges::all_of(counts, [&](const int* count) { return isPossible(*count, matches); }))
        return true;
    // One impossible count makes the others doubtful too.
    state.numPepsFromCache = kNotComputed;
    for (int* count : counts)
        *count = kNotComputed;
    return false;
}

} // namespace kestrix_internal
