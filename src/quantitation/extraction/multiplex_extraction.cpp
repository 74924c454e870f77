// Measuring one match of a multiplex method.

#include "kestrix/fragments/fragment.hpp"
#include "kestrix/fragments/mass_calculator.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/statistics/quant_stats.hpp"
#include "kestrix/summary/peptide.hpp"
#include "quantitation/extraction/multiplex_extractor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kestrix_internal {

using namespace zentavo;

namespace {

constexpr char kNTerminus = '0';
constexpr char kCTerminus = '1';
// The low four bits of a site's position mark the N-terminus and the next four the C-terminus, so
// any bit set in a half is enough.
constexpr std::uint32_t kNTerminalBits = 0x0F;
constexpr std::uint32_t kCTerminalBits = 0xF0;
// A group counts as intense only above this, so zero, negative and subnormal sums do not pass.
constexpr double kSmallestNormal = std::numeric_limits<double>::min();
/// The Poisson model of a fragment's isotopes: the expected number of heavy atoms grows with
/// its mass.
constexpr double kHeavyAtomsPerDalton = 0.00064351882402758 / 1.0028927486819;
constexpr double kNegligibleIsotope = 0.001;
constexpr int kInternalSeries[] = {zv_fragmentationrules::FRAG_INTERNAL_YB,
                                   zv_fragmentationrules::FRAG_INTERNAL_YA};
/// Series left out of the other series: the immonium ions and the precursor-related ones.
constexpr int kNeverOtherSeries[] = {1, 2, 3, 19, 20};

bool isNTerminalPosition(std::uint32_t position) {
    return (position & kNTerminalBits) != 0;
}

bool isCTerminalPosition(std::uint32_t position) {
    return (position & kCTerminalBits) != 0;
}

/// Whether only copy 0 is needed for a series: one that cannot hold the labelled terminus.
bool holdsNoLabel(int series, std::optional<char> labelledTerminus) {
    // An empty `labelledTerminus` equals neither character, so the answer is then false and the
    // series is computed for every copy.
    if (labelledTerminus == kCTerminus)
        return (series >= 5 && series <= 11) || series == 20;
    if (labelledTerminus == kNTerminus)
        return (series >= 12 && series <= 16) || series == 19 || (series >= 21 && series <= 23);
    return false;
}

} // namespace

/// What one match needs while it is measured.
struct zv_quant_multiplex_extractor::Match {
    // `sequence` and `varMods` are both read at the terminal ends: the first and last characters
    // of `varMods` are the codes at the N- and C-terminus.
    std::string sequence;
    std::string varMods;
    std::vector<zv_peptide> copies;
    double minInternalMass = 0.0;
    double maxInternalMass = 0.0;
    SeriesFlags series;
    int chargeLimit = 1;
};

// Runs the steps in a fixed order, since each leaves its result in a member for the next:
// fragments, their peak intensities, the removal of ambiguous ones, the matrices for this
// sequence, then grouping and correction. Both output vectors stay empty on each return code
// except `kIntensities`.
int zv_quant_multiplex_extractor::extract(const zv_inputquery& query, const zv_peptide* match,
                                          std::vector<double>& corrected, std::vector<double>& raw,
                                          std::string* reason) {
    corrected.clear();
    raw.clear();
    if (hasError())
        return unavailable(reason);
    Match state;
    state.sequence = match->getPeptideStr(true, zv_peptide::PSM_COMPLETE);
    state.varMods = match->getVarModsStr(zv_peptide::PSM_COMPLETE);
    // Exactly one component has to fit. This also ensures that there is at least one component, on
    // which the later calls of `copies.front()` rely.
    if (const int matching = matchingComponents(state); matching != 1) {
        if (reason != nullptr)
            *reason = matching == 0 ? "Peptide does not match any component"
                                    : "Peptide matches more than one component";
        return matching == 0 ? kNoComponentMatches : kManyComponentsMatch;
    }
    makeCopies(*match, state);

    // A query without bounds of its own takes the search's.
    state.minInternalMass = query.hasINTERNALS() ? query.getMinInternalMass() : -1.0;
    state.maxInternalMass = query.hasINTERNALS() ? query.getMaxInternalMass() : -1.0;
    // Each bound falls back by itself, and a negative bound given by the query counts as none.
    if (state.minInternalMass < 0)
        state.minInternalMass = minInternalMass_;
    if (state.maxInternalMass < 0)
        state.maxInternalMass = maxInternalMass_;
    const std::string rules = query.getRULES();
    state.series = rules.empty() ? searchSeries_ : parseIonSeriesRules(rules);
    const int charge = match->getCharge();
    // Fragments are computed at charge 1, or at 1 and 2. A 2+ match gets charge 2 only through
    // flag 2, while a 3+ match gets it through flag 2 or 3. This has to be read before the loop
    // below clears both flags.
    state.chargeLimit =
        (charge > 1 && state.series.test(2)) || (charge >= 3 && state.series.test(3)) ? 2 : 1;
    for (const int series : kNeverOtherSeries)
        state.series.reset(static_cast<std::size_t>(series));
    // The quantitation series must not stay among the others, or each fragment would be found
    // masked by itself in `removeMaskedByOtherSeries`.
    for (const std::size_t row : quantitationSeries_)
        state.series.reset(static_cast<std::size_t>(quantitationSeriesNumber(row)));

    collectQuantitationFragments(state);
    collectPeaks(query, -std::numeric_limits<double>::infinity(),
                 std::numeric_limits<double>::infinity(), peaks_);
    matchPeaks(peaks_);
    if (excludeIsobaricFragments_) {
        // Other series go first: a fragment they remove can no longer take a neighbour with it in
        // the second pass.
        removeMaskedByOtherSeries(state);
        removeMaskedByEachOther();
    }
    // Which labels apply depends on the terminal residues, so the label matrices are filled anew
    // for each match, before any group is corrected.
    fillLabelMatrices(state.sequence);
    groupAndCorrect();

    const auto sumIntense = [this](const std::set<std::vector<double>>& lists,
                                   std::vector<double>& total) {
        // The lists hold one value per component and are never empty, so `max_element` can be
        // dereferenced. With no lists at all, the totals stay 0 and the count is 0.
        double largest = 0.0;
        for (const auto& list : lists)
            largest = std::max(largest, *std::ranges::max_element(list));
        const double threshold = largest * ionIntensityThreshold_;
        int passing = 0;
        total.assign(size(), 0.0);
        for (const auto& list : lists) {
            // One component at the threshold keeps the whole list. With a largest value of 5000
            // and a threshold of 0.1 the limit is 500: {40, 620} is summed in full, {40, 480} is
            // left out.
            if (std::ranges::none_of(list, [&](double value) { return value >= threshold; }))
                continue;
            for (std::size_t c = 0; c < size(); ++c)
                total[c] += list[c];
            ++passing;
        }
        return passing;
    };
    // Which groups pass depends on the most intense of them all, so such a peak reaches every
    // component.
    if (unreadablePeak_) {
        corrected.assign(size(), std::numeric_limits<double>::quiet_NaN());
        raw = corrected;
        return kIntensities;
    }
    const int pairs = sumIntense(correctedSet_, corrected);
    // The raw lists are held against their own largest value, so the kinds summed here can differ
    // from those in `corrected`. Only the corrected count decides whether there are enough pairs.
    sumIntense(rawSet_, raw);
    if (pairs < minIonPairs_) {
        corrected.clear();
        raw.clear();
        return kTooFewIonPairs;
    }
    markNonFiniteUnmeasured(corrected, raw);
    return kIntensities;
}

// Counts the components whose labels all agree with the match's modification codes, stopping at 2
// because the caller only tells none, one and several apart.
int zv_quant_multiplex_extractor::matchingComponents(const Match& match) const {
    const std::string& s = match.sequence;
    const std::string& v = match.varMods;
    const auto holds = [&v](bool first, char code) {
        // An empty modification string holds no code, not even the '0' of an unmodified terminus.
        return !v.empty() && (first ? v.front() : v.back()) == code;
    };
    int matching = 0;
    for (std::size_t c = 0; c < size() && matching < 2; ++c) {
        bool agrees = true;
        for (const zv_quant_label_mod& label : labels_[c]) {
            for (const zv_quant_mod_site& site : label.sites) {
                if (site.site == kNTerminus) {
                    agrees = agrees && holds(true, label.code);
                } else if (site.site == kCTerminus) {
                    agrees = agrees && holds(false, label.code);
                } else if (isNTerminalPosition(site.position)) {
                    // A label tied to a residue demands something only if the peptide has that
                    // residue at the terminus. A C-terminal 'K' label asks nothing of a sequence
                    // ending in 'R', and the component still agrees.
                    if (!s.empty() && s.front() == site.site)
                        agrees = agrees && holds(true, label.code);
                } else if (!s.empty() && s.back() == site.site) {
                    agrees = agrees && holds(false, label.code);
                }
            }
        }
        if (agrees)
            ++matching;
    }
    return matching;
}

// Gives each component its own copy of the match, with the code at the labelled terminus
// overwritten by that component's label and the other modifications left alone. The copies are in
// component order, so `copies[c]` belongs to `labels_[c]`.
void zv_quant_multiplex_extractor::makeCopies(const zv_peptide& match, Match& state) const {
    const std::string& s = state.sequence;
    state.copies.clear();
    state.copies.reserve(size());
    for (std::size_t c = 0; c < size(); ++c) {
        zv_peptide& copy = state.copies.emplace_back(match);
        std::string v = copy.getVarModsStr(zv_peptide::PSM_COMPLETE);
        std::string n = copy.getPrimaryNlStr(zv_peptide::PSM_COMPLETE);
        // Without a neutral loss string, one of '0's is made as long as the modification string,
        // so that the label's loss code has a place to go.
        if (n.empty())
            n.assign(v.size(), '0');
        for (const zv_quant_label_mod& label : labels_[c]) {
            for (const zv_quant_mod_site& site : label.sites) {
                std::optional<std::size_t> position;
                if (site.site == kNTerminus ||
                    (isNTerminalPosition(site.position) && !s.empty() && s.front() == site.site))
                    position = 0;
                else if (site.site == kCTerminus || (isCTerminalPosition(site.position) &&
                                                     !s.empty() && s.back() == site.site))
                    position = v.empty() ? 0 : v.size() - 1;
                // Covers sites that do not apply to this sequence, and an empty modification
                // string, for which position 0 is already out of range.
                if (!position || *position >= v.size())
                    continue;
                v[*position] = label.code;
                if (*position < n.size())
                    n[*position] = label.neutralLossCode;
            }
        }
        copy.setVarModsStr(v, zv_peptide::PSM_COMPLETE);
        copy.setPrimaryNlStr(n, zv_peptide::PSM_COMPLETE);
    }
}

// Collects one series at charges 1 to `chargeLimit` into `out`, replacing what it held. A charge
// for which the calculation fails adds nothing and does not stop the others.
void zv_quant_multiplex_extractor::computeFragments(const zv_peptide& copy, int series, double low,
                                                    double high, int chargeLimit,
                                                    std::vector<zv_fragment>& out) const {
    out.clear();
    std::vector<zv_fragment> ions;
    for (int charge = 1; charge <= chargeLimit; ++charge) {
        if (calculator_->calcFragmentsEx(&copy, series, charge, low, high, massType_, &ions,
                                         nullptr, zv_aahelper::FRAG_NL_PRIMARY))
            out.insert(out.end(), ions.begin(), ions.end());
    }
}

void zv_quant_multiplex_extractor::collectQuantitationFragments(Match& state) {
    fragments_.clear();
    const double high = state.copies.front().getMrCalc(zv_peptide::PSM_COMPLETE);
    std::vector<zv_fragment> ions;
    for (std::size_t c = 0; c < size(); ++c) {
        for (const std::size_t row : quantitationSeries_) {
            computeFragments(state.copies[c], quantitationSeriesNumber(row), 0.0, high,
                             state.chargeLimit, ions);
            for (const zv_fragment& ion : ions) {
                // The intensity starts at 0 and is filled by `matchPeaks`. The label names series,
                // position and charge but not the component, which lets `groupAndCorrect` bring
                // the copies' fragments together by it.
                fragments_.push_back({.component = static_cast<std::uint32_t>(c),
                                      .charge = ion.getCharge(),
                                      .mz = ion.getMass(),
                                      .label = ion.getLabel(zv_fragment::LABEL_FORMAT_TRADITIONAL),
                                      .nTerminal = ion.isNTerminal(),
                                      .cTerminal = ion.isCTerminal()});
            }
        }
    }
    // `matchPeaks` searches this order by bisection and `removeMaskedByEachOther` compares
    // neighbours in it, so both depend on the sort by m/z. Later removals keep the order.
    std::ranges::stable_sort(
        fragments_, [](const zv_quant_frag_intensity& a, const zv_quant_frag_intensity& b) {
            return a.mz != b.mz ? a.mz < b.mz : a.component < b.component;
        });
}

// Adds each peak to every fragment within the tolerance, both ends included. With a tolerance of
// 0.5, a peak at 300.2 reaches the fragments from 299.7 to 300.7, and one fragment may gather
// several peaks.
void zv_quant_multiplex_extractor::matchPeaks(const PeakList& peaks) {
    for (const auto& [mz, intensity] : peaks) {
        auto fragment = std::ranges::lower_bound(fragments_, mz - fragmentTolerance_, {},
                                                 &zv_quant_frag_intensity::mz);
        for (; fragment != fragments_.end() && fragment->mz <= mz + fragmentTolerance_; ++fragment)
            fragment->intensity += intensity;
    }
}

// Drops quantitation fragments that lie too near a computed fragment of another series. The
// computed m/z alone decides, whether or not a peak was found there.
void zv_quant_multiplex_extractor::removeMaskedByOtherSeries(Match& state) {
    // Only with a single quantitation series is the labelled terminus certain. Otherwise this
    // stays empty and no series is skipped for the later copies.
    const std::optional<char> labelled =
        quantitationSeries_.size() == 1
            ? std::optional(quantitationSeriesTerminus(quantitationSeries_.front()))
            : std::nullopt;
    const double copyMass = state.copies.front().getMrCalc(zv_peptide::PSM_COMPLETE);
    std::vector<double> masses;
    std::vector<zv_fragment> ions;
    for (std::size_t c = 0; c < size(); ++c) {
        for (int series = 1; series < static_cast<int>(kSeriesFlags); ++series) {
            // A series without the labelled terminus has the same masses in each copy, so copy 0
            // speaks for all of them.
            if (!state.series.test(static_cast<std::size_t>(series)) ||
                (c > 0 && holdsNoLabel(series, labelled)))
                continue;
            const bool internal =
                std::ranges::find(kInternalSeries, series) != std::end(kInternalSeries);
            computeFragments(state.copies[c], series, internal ? state.minInternalMass : 0.0,
                             internal ? state.maxInternalMass : copyMass, state.chargeLimit, ions);
            for (const zv_fragment& ion : ions)
                masses.push_back(ion.getMass());
        }
    }
    if (masses.empty())
        return;
    std::ranges::sort(masses);
    // The margin is widened by one isotope step, so a fragment is also dropped when it sits next
    // to another's first isotope peak. With a tolerance of 0.02 and a spacing of 1.0033, a
    // fragment at 500 falls to any mass from 498.9767 to 501.0233.
    const double reach = fragmentTolerance_ + isotopeSpacing_;
    std::erase_if(fragments_, [&](const zv_quant_frag_intensity& fragment) {
        // The masses are sorted, so the first one at or above the lower end decides alone: if it
        // lies beyond the upper end, none is in between.
        const auto nearest = std::ranges::lower_bound(masses, fragment.mz - reach);
        return nearest != masses.end() && *nearest <= fragment.mz + reach;
    });
}

// Two neighbours within the tolerance could share a peak, and its intensity cannot be divided
// between them, so neither is kept. The fragment kinds they belonged to are then incomplete and
// are passed over by `groupAndCorrect`.
void zv_quant_multiplex_extractor::removeMaskedByEachOther() {
    std::vector<zv_quant_frag_intensity> kept;
    kept.reserve(fragments_.size());
    for (std::size_t i = 0; i < fragments_.size();) {
        if (i + 1 == fragments_.size() ||
            fragments_[i + 1].mz - fragments_[i].mz > fragmentTolerance_) {
            kept.push_back(std::move(fragments_[i]));
            i += 1;
        } else {
            i += 2;
        }
    }
    fragments_ = std::move(kept);
}

// Builds one matrix per terminus, in which entry [j][c] is the share of component c's label that
// shows up at the mass of component j.
void zv_quant_multiplex_extractor::fillLabelMatrices(const std::string& sequence) {
    if (!labelMatrix_[0] && !labelMatrix_[1])
        return;
    const std::size_t n = size();
    // Starting from the identity leaves a component without a label at this terminus with all of
    // its signal in its own channel.
    for (std::size_t t = 0; t < 2; ++t)
        labelMatrix_[t] = diagonalMatrix(n, 1.0);
    for (std::size_t c = 0; c < n; ++c) {
        for (const zv_quant_label_mod& label : labels_[c]) {
            for (const zv_quant_mod_site& site : label.sites) {
                std::size_t t = 0;
                if (site.site == kNTerminus || (isNTerminalPosition(site.position) &&
                                                !sequence.empty() && sequence.front() == site.site))
                    t = 0;
                else if (site.site == kCTerminus ||
                         (isCTerminalPosition(site.position) && !sequence.empty() &&
                          sequence.back() == site.site))
                    t = 1;
                else
                    continue;
                for (const auto& [shift, fraction] : label.impurity) {
                    for (std::size_t j = 0; j < n; ++j) {
                        // A share lands where its nominal mass equals a component's shift. For a
                        // label of delta 8, the share listed under shift -1 goes to the component
                        // at shift 7. If no component has that shift, the share enters no row.
                        if (terminalShifts_[t][j] == shift + label.delta)
                            (*labelMatrix_[t])[j][c] = fraction;
                    }
                }
            }
        }
    }
    // The filled matrices stay as they are for the product with the isotope matrix.
    for (std::size_t t = 0; t < 2; ++t) {
        labelFactors_[t] = labelMatrix_[t];
        // If the matrix cannot be factored, the terminus is marked unusable and `correctGroup`
        // works without its label correction.
        labelUsable_[t] = decomposeLU(*labelFactors_[t], labelPivots_[t]);
    }
}

// Column c tells how the signal of component c spreads over the components, from the Poisson
// shares of its heavier isotopes.
SquareMatrix zv_quant_multiplex_extractor::isotopeMatrix(int charge, double mz,
                                                         int terminus) const {
    const std::size_t n = size();
    SquareMatrix matrix = diagonalMatrix(n, 1.0);
    // Charge times m/z stands for the fragment's mass. At 1000 and charge 1 the expected number is
    // about 0.64, and the loop below ends after k = 5, whose share of about 0.0005 is under the
    // limit.
    const double lambda = charge * mz * kHeavyAtomsPerDalton;
    const auto kmax = static_cast<long long>(lambda);
    std::vector<double> p;
    double sum = 0.0;
    for (unsigned int k = 0;; ++k) {
        p.push_back(zv_quant_stats::poissonDensity(lambda, k));
        sum += p.back();
        // A small share ends the series only once k has reached the whole part of the mean. For a
        // mean of 10 the share at k = 0 is already below 0.001, and without the first test the
        // loop would stop there.
        if (static_cast<long long>(k) + 1 > kmax && p.back() < kNegligibleIsotope)
            break;
    }
    // The series was cut off, so the shares are scaled to add up to 1 again.
    for (double& value : p)
        value /= sum;
    const std::vector<int>& shifts = terminalShifts_[static_cast<std::size_t>(terminus)];
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t j = 0; j < n; ++j) {
            // Isotopes only add mass, so signal moves to equal or heavier components. With shifts
            // 0 and 4, matrix[1][0] becomes p[4] while matrix[0][1] keeps its 0.
            const int d = shifts[j] - shifts[c];
            if (d >= 0 && static_cast<std::size_t>(d) < p.size())
                matrix[j][c] = p[static_cast<std::size_t>(d)];
        }
    }
    return matrix;
}

// Replaces the measured `values` by the solution of the matrix equation, in place. They stay as
// measured if no correction applies, the fragment holds neither terminus, or the matrix cannot be
// factored.
void zv_quant_multiplex_extractor::correctGroup(
    const std::vector<const zv_quant_frag_intensity*>& group, std::vector<double>& values) {
    const bool haveLabel =
        (labelMatrix_[0] && labelUsable_[0]) || (labelMatrix_[1] && labelUsable_[1]);
    if (!isotopeMatrix_ && !haveLabel)
        return;
    // The group shares one label, so its first fragment gives charge and terminus for all. Groups
    // keep the order of `fragments_`, so it is also the one of lowest m/z, on which the isotope
    // model is based.
    const zv_quant_frag_intensity& first = *group.front();
    std::size_t t = 0;
    if (first.nTerminal)
        t = 0;
    else if (first.cTerminal)
        t = 1;
    else
        return;
    const bool label = labelMatrix_[t] && labelUsable_[t];
    if (!isotopeMatrix_) {
        if (label)
            solveLU(*labelFactors_[t], labelPivots_[t], values);
        return;
    }
    *isotopeMatrix_ = isotopeMatrix(first.charge, first.mz, static_cast<int>(t));
    SquareMatrix& matrix = label ? *combined_ : *isotopeMatrix_;
    if (label) {
        // The label matrix as filled: its factors would give a wrong product.
        const SquareMatrix& f = *isotopeMatrix_;
        const SquareMatrix& l = *labelMatrix_[t];
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // The product applies the label matrix first and the isotopes second: impure
                // labels spread the true amounts, and each resulting form then has its own
                // isotopes.
                double sum = 0.0;
                for (std::size_t k = 0; k < n; ++k)
                    sum += f[i][k] * l[k][j];
                matrix[i][j] = sum;
            }
        }
    }
    if (decomposeLU(matrix, combinedPivots_))
        solveLU(matrix, combinedPivots_, values);
}

void zv_quant_multiplex_extractor::groupAndCorrect() {
    rawSet_.clear();
    correctedSet_.clear();
    unreadablePeak_ = false;
    // The keys are views into the labels of `fragments_` and the groups hold pointers to its
    // elements, so `fragments_` must not change while this map is in use.
    std::map<std::string_view, std::vector<const zv_quant_frag_intensity*>> groups;
    for (const zv_quant_frag_intensity& fragment : fragments_)
        groups[fragment.label].push_back(&fragment);
    std::vector<double> values;
    for (const auto& [label, group] : groups) {
        const bool intense =
            std::ranges::any_of(group, [](const zv_quant_frag_intensity* fragment) {
                return fragment->intensity > kSmallestNormal;
            });
        // A kind needs one fragment per component. If masking removed one of them, the rest is
        // skipped, and an unreadable peak in it does not affect the result.
        if (group.size() != size())
            continue;
        // Tested before `intense`, because NaN fails every comparison: a group with nothing else
        // in it would otherwise be dropped as empty and the flag never set.
        if (std::ranges::any_of(group, [](const zv_quant_frag_intensity* fragment) {
                return !std::isfinite(fragment->intensity);
            })) {
            unreadablePeak_ = true;
            continue;
        }
        if (!intense)
            continue;
        values.assign(size(), 0.0);
        for (const zv_quant_frag_intensity* fragment : group)
            values[fragment->component] = fragment->intensity;
        // Stored before `correctGroup` overwrites `values`. Being sets, `rawSet_` and
        // `correctedSet_` hold equal lists once, and such kinds count as one towards the required
        // pairs.
        rawSet_.insert(values);
        correctGroup(group, values);
        correctedSet_.insert(values);
    }
}

} // namespace kestrix_internal
