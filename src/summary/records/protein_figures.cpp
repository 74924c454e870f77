// The figures that are derived from a protein's matches. A protein that came from a cache knows
// most of them from its record, and does not load its matches for those.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "platform/numbers.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr int kNotComputed = ProteinState::kNotComputed;
constexpr int kMixedFrames = -1;

// Counts each residue once however many spans cover it, by sorting the spans by start and sweeping
// along them. Spans 3-10, 8-15 and 20-22 give 8, then 16 - 11 = 5, then 3: 16 residues.
long coveredResidues(const ProteinState& state) {
    std::vector<std::pair<long, long>> spans;
    state.forEachDisplayed([&](const PEPINFO& entry) {
        for (const StoredPlace& place : state.placesOf(entry))
            spans.emplace_back(state.residuesAt(place));
    });
    std::ranges::sort(spans);

    long covered = 0;
    long firstUncovered = std::numeric_limits<int>::min();
    for (const auto& [start, end] : spans) {
        // Ends are inclusive, hence the + 1. A span inside an earlier one, such as 4-6 after 3-10,
        // gives 7 - 11 = -4, which the 0 keeps from lowering the sum.
        covered += std::max(0L, end + 1 - std::max(start, firstUncovered));
        firstUncovered = std::max(firstUncovered, end + 1);
    }
    return covered;
}

/// emPAI compares with the peptides that an ordinary search of the protein could have found.
/// Where no match of the summary is linked, the number of the match's modifications says whether
/// it has local ones: its details, which it may have to read from the file again, say no more.
bool countsForEmPAI(const zv_peptide& match, const zv_peptidesummarybase* withoutLinks) {
    if (match.getIsFromErrorTolerant())
        return false;
    const zv_peptide_implbase& impl = zv_peptide_implbase::of(match);
    // A nonzero id settles the question without the match's details; an id of 0 decides nothing,
    // and the test below is made.
    if (withoutLinks && impl.queryFreeModificationsId(*withoutLinks) != 0)
        return true;
    return match.getNumberOfLinkedPeptides() == 0 &&
           isVarModStrEmpty(impl.text(PeptideText::LocalMods));
}

/// The number of different calculated masses among the significant matches that count for emPAI.
/// Masses equal as numbers are one, and each mass that is no number is one of its own.
int countDifferentMasses(const ProteinState& state) {
    std::vector<double> masses;
    // NaN masses stay out of the vector: they compare false with everything, so the sort would
    // have no valid order to work with.
    int unordered = 0;
    state.forEachDisplayed([&](const PEPINFO& entry) {
        if (!entry.isCountable() || entry.isErrorTolerant() || !state.isSignificant(entry))
            return;
        const zv_peptide* match = state.matchOf(entry);
        // Asked once the match is loaded, which notes its own links.
        const zv_peptidesummarybase* withoutLinks =
            match && state.engine ? summaryWithoutLinks(*state.engine) : nullptr;
        if (match && countsForEmPAI(*match, withoutLinks)) {
            const std::optional<double> kept =
                state.engine ? state.engine->keptCalculatedMass(*match) : std::nullopt;
            const double mass = kept ? *kept : match->getMrCalc();
            if (std::isnan(mass))
                ++unordered;
            else
                masses.push_back(mass);
        }
    });
    std::ranges::sort(masses);
    // unique returns the leftover tail, whose size is the number of repeats. Masses 500.2, 500.2
    // and 731.4 with one NaN give 1 + (3 - 1) = 3. Equality is exact, with no tolerance.
    return unordered + static_cast<int>(masses.size() - std::ranges::unique(masses).size());
}

// Lists the observed masses of the queries that selects accepts, in query order and separated by
// commas; the text is empty when it accepts none.
template <class Selects>
std::string observedMasses(const zv_vorlexresfilebase& resfile, int precision, Selects selects) {
    std::string text;
    for (int query = 1; query <= resfile.getNumQueries(); ++query) {
        if (!selects(query))
            continue;
        if (!text.empty())
            text += ", ";
        text += formatText("%#.*f", precision, resfile.getObservedMass(query));
    }
    return text;
}

} // namespace

// Works out both counts in one walk, whichever is asked for, so all alone tells whether the pair
// is known. checkFromCache has to come before the walk, since a protein from a cache may not have
// its matches loaded yet.
int zv_protein::getNumDisplayPeptides(bool significantOnly) const {
    if (state_->numDisplayed.all == kNotComputed) {
        checkFromCache("getNumDisplayPeptides");
        ProteinState::Counts counts{0, 0};
        state_->forEachDisplayed([&](const PEPINFO& entry) {
            counts.all += entry.isCountable();
            counts.significant += entry.isCountable() && state_->isSignificant(entry);
        });
        state_->numDisplayed = counts;
    }
    return state_->numDisplayed.get(significantOnly);
}

int zv_protein::getLongestPeptideLen() const {
    return state_->longestPeptideLen;
}

int zv_protein::getLongestSigPeptideLen() const {
    if (state_->longestSigPeptideLen == kNotComputed) {
        checkFromCache("getLongestSigPeptideLen");
        int longest = 0;
        state_->forEachDisplayed([&](const PEPINFO& entry) {
            const int length = state_->longestPlaceOf(entry);
            // The length test comes first, so significance is asked only for entries that could
            // raise the result.
            if (length > longest && entry.query != -1 && !entry.duplicateNoErrTol.isSameQuery() &&
                state_->isSignificant(entry))
                longest = length;
        });
        state_->longestSigPeptideLen = longest;
    }
    return state_->longestSigPeptideLen;
}

long zv_protein::getCoverage() const {
    if (state_->coverage == kNotComputed) {
        checkFromCache("getCoverage");
        state_->coverage = isUnigene() || isPMFMixture() ? 0 : coveredResidues(*state_);
    }
    return state_->coverage;
}

int zv_protein::getFrame() const {
    if (state_->frame == ProteinState::kNoFrame) {
        std::optional<int> common;
        state_->forEachDisplayed([&](const PEPINFO& entry) {
            // The first place sets the frame, and a different one turns it into kMixedFrames,
            // which then stays: 2, 2 gives 2, while 2, 3, 2 gives -1. With no place at all,
            // kNoFrame is stored again and the next call repeats the walk.
            for (const StoredPlace& place : state_->placesOf(entry))
                common = !common || common == place.frame ? place.frame : kMixedFrames;
        });
        state_->frame = common.value_or(ProteinState::kNoFrame);
    }
    return state_->frame;
}

int zv_protein::getNumObservedForEmPAI() const {
    if (state_->numObservedForEmPAI == kNotComputed) {
        checkFromCache("getNumObservedForEmPAI");
        state_->numObservedForEmPAI = countDifferentMasses(*state_);
    }
    return state_->numObservedForEmPAI;
}

// The root mean square of the mass errors in parts per million, worked out anew on each call from
// the matches in the results passed in. Errors of 2 and 4 ppm give sqrt((4 + 16) / 2), about 3.16.
double zv_protein::getRMSDeltas(const zv_vorlexresults& results) const {
    checkFromCache("getRMSDeltas");
    double sum = 0;
    int count = 0;
    for (int n = 1; n <= state_->display.size(); ++n) {
        const PEPINFO& entry = *state_->displayed(n);
        const zv_peptide* match =
            entry.isCountable() ? findMatch(results, entry.query, entry.rank) : nullptr;
        // The mass is a divisor, so it must be positive. A match with a delta of exactly 0 enters
        // neither the sum nor the count.
        if (match && match->getMrCalc() > 0 && match->getDelta() != 0) {
            const double ppm = match->getDelta() * 1e6 / match->getMrCalc();
            sum += ppm * ppm;
            ++count;
        }
    }
    // With nothing counted this returns 0 instead of dividing 0 by 0.
    return sum > 0 ? std::sqrt(sum / count) : 0;
}

std::string zv_protein::getMasses(zv_vorlexresfilebase& resfile, const zv_proteinsummary& summary,
                                  unsigned int which, int precision) const {
    checkFromCache("getMasses");
    return observedMasses(resfile, precision, [&](int query) {
        // A query falls into one of four classes, by whether the summary used it and whether this
        // protein matches it, and is listed when which has the flag of its class.
        const bool selected = summary.isPmfQueryUsed(query);
        if (anyMatchToQuery(query))
            return which & (selected ? MASS_SELECT_MATCH : MASS_NON_SELECT_MATCH);
        return which & (selected ? MASS_SELECT_NON_MATCH : MASS_NON_SELECT_NON_MATCH);
    });
}

std::string zv_protein::getUnmatchedMasses(zv_vorlexresfilebase& resfile, int precision) const {
    checkFromCache("getUnmatchedMasses");
    return observedMasses(resfile, precision, [&](int query) { return !anyMatchToQuery(query); });
}

} // namespace zentavo
