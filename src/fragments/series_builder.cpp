/*
 * Computes the fragment ions of one series for one chain and appends them to the caller's vector.
 * The constructor fixes the series' mass change and the range of residues; addIons() then walks
 * that range over a ladder of running masses and losses. For each residue, addIonsAt() checks
 * where the ladder may break, and prefix(), suffix() or stretch() turns ladder entries into an
 * ion. The add functions for each kind drop repeats, then ions outside the mass window, and log
 * what they add or reject. seenLosses_ carries over from one addIons() call to the next, so
 * repeats are also caught between ladders.
 */
#include "fragments/series_builder.hpp"

#include "fragments/columns.hpp"
#include "logging/log_macros.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// Ions with the same numbers are one ion if neither m/z nor loss differs by more than this.
constexpr double kSameIonTolerance = 1e-6;

// What remains of the residue whose side chain breaks.
constexpr Atoms kStubOfD{.carbon = 3, .hydrogen = 5, .nitrogen = 1, .oxygen = 1};
// Without the side chain, only the backbone of the residue is left.
constexpr Atoms kStubOfV{.carbon = 2, .hydrogen = 1, .nitrogen = 1, .oxygen = 1};
// No nitrogen here: the ion starts after the residue's amino group.
constexpr Atoms kStubOfW{.carbon = 3, .hydrogen = 2, .oxygen = 1};

// The standard residues except glycine, which has no side chain to lose.
constexpr std::string_view kFormV = "ARDNCQEHILKMFPSTWYV";
// Leucine belongs here although its side chain forks, because the fork lies beyond the bond that
// breaks.
constexpr std::string_view kStraightSideChains = "CDEKLMNPQRS";

/// A forked side chain loses one branch and keeps the other. One of them is always a methyl group.
constexpr std::string_view kForkedSideChains = "ITV";
// The stub already has a hydrogen where the branch attaches, so a kept CH3 adds only CH2. By the
// same count ethyl adds C2H4 and hydroxyl adds O in secondBranchOf().
constexpr Atoms kMethylBranch{.carbon = 1, .hydrogen = 2};

/// The branch that a d' or w' ion keeps. Valine has none: both of its branches are methyl groups.
std::optional<Atoms> secondBranchOf(char residue) {
    // Isoleucine keeps its ethyl group, threonine its hydroxyl group. Lower-case residues are
    // accepted too.
    switch (asciiUpper(residue)) {
    case 'I':
        return Atoms{.carbon = 2, .hydrogen = 4};
    case 'T':
        return Atoms{.oxygen = 1};
    default:
        return std::nullopt;
    }
}

bool isOneOf(char residue, std::string_view residues) {
    return contains(residues, asciiUpper(residue));
}

} // namespace

// weigh() already runs in the initialiser list and reads request_ and masses_, and its argument
// comes from series_. Members are initialised in the order of their declaration, so these three
// must be declared before change_.
SeriesBuilder::SeriesBuilder(const IonRequest& request, const Chain& chain,
                             const std::string& peptide, const zv_masses& masses, zv_errs& log,
                             std::vector<zv_fragment>& ions)
    : request_(request), chain_(chain), peptide_(peptide), masses_(masses), log_(log), ions_(ions),
      series_(ionSeries(request.series)), change_(weigh(series_.change)) {
    findRange();
    // Room for one ion per residue on top of those already in the vector. It is an estimate:
    // internal series can yield more, and the vector then grows.
    ions_.reserve(ions_.size() + peptide.size());
}

double SeriesBuilder::weigh(Atoms atoms) const {
    const MASS_TYPE type = request_.massType;
    return atoms.carbon * masses_.getCarbonMass(type) +
           atoms.hydrogen * masses_.getHydrogenMass(type) +
           atoms.nitrogen * masses_.getNitrogenMass(type) +
           atoms.oxygen * masses_.getOxygenMass(type);
}

// The mass of the linked partner counts only for an ion that contains the linked residue, and is
// added before the charge is applied.
double SeriesBuilder::toMz(double neutralMass, bool holdsLink) const {
    return massToCharge(neutralMass + (holdsLink ? chain_.linkedMass : 0), request_.charge, masses_,
                        request_.massType);
}

/// The residues at which an ion of the series can end (a prefix) or begin (any other).
void SeriesBuilder::findRange() {
    const auto qualifies = [this](int index) {
        return series_.needsOneOf.empty() || isOneOf(peptide_[index], series_.needsOneOf);
    };
    if (series_.shape == IonShape::Immonium) {
        lastIndex_ = length() - 1;
    } else if (series_.shape == IonShape::Internal) {
        // Neither terminal residue may take part, and an ion has at least two residues. In a chain
        // of 6 the first index runs from 1 to 3.
        firstIndex_ = 1;
        lastIndex_ = length() - 3;
    } else if (series_.holdsCTerminus()) {
        firstIndex_ = 1;
        lastIndex_ = length() - 1;
        // A suffix contains a required residue only if it starts at or before the last one. In
        // AGKLE with K required, the starts are indices 1 and 2. If none qualifies, lastIndex_
        // ends at -1 and the loop in addIons() does not run.
        while (lastIndex_ >= 0 && !qualifies(lastIndex_))
            --lastIndex_;
    } else {
        lastIndex_ = length() - 2;
        // The mirror image: a prefix must reach the first required residue. In AGKLE with K
        // required, the ends are indices 2 and 3. If none qualifies, firstIndex_ passes lastIndex_
        // and no ion results.
        while (firstIndex_ < length() && !qualifies(firstIndex_))
            ++firstIndex_;
    }
}

void SeriesBuilder::addIons(const Ladder& ladder) {
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_SERIES_PARAMS, series_.number, change_, firstIndex_,
                lastIndex_, series_.shape != IonShape::None && !series_.holdsCTerminus());
    for (int index = firstIndex_; index <= lastIndex_; ++index)
        addIonsAt(ladder, index);
}

// ladder[index] describes the chain before this residue and ladder[index + 1] the chain including
// it. Entry length() + 1 is the total that suffixes are subtracted from, so a ladder needs
// length() + 2 entries.
void SeriesBuilder::addIonsAt(const Ladder& ladder, int index) {
    const bool breaksBefore = ladder[index].breakable;
    const bool breaksAfter = ladder[index + 1].breakable;
    switch (series_.shape) {
    case IonShape::Prefix:
        if (breaksAfter)
            addRegular(prefix(ladder, index, ladder[index + 1].mass));
        break;
    case IonShape::Suffix:
        if (breaksBefore)
            addRegular(suffix(ladder, index, ladder[length() + 1].mass - ladder[index].mass));
        break;
    case IonShape::Immonium:
        if (breaksBefore && breaksAfter)
            addImmonium(stretch(ladder, index, index));
        break;
    case IonShape::Internal:
        // Both ends must be breakable, and the last residue of the chain stays out. In a chain of
        // 6, index 1 gives the ions 2-3, 2-4 and 2-5.
        for (int last = index + 1; breaksBefore && last < length() - 1; ++last) {
            if (ladder[last + 1].breakable)
                addInternal(stretch(ladder, index, last));
        }
        break;
    // Side-chain ions replace the mass of this residue by a stub. The d mass builds on
    // ladder[index], the v and w masses on ladder[index + 1], and each case tests the entry it
    // builds on.
    case IonShape::SideChainD:
        if (breaksBefore)
            addD(ladder, index);
        break;
    case IonShape::SideChainV:
        if (breaksAfter)
            addV(ladder, index);
        break;
    case IonShape::SideChainW:
        if (breaksAfter)
            addW(ladder, index);
        break;
    case IonShape::None:
        break;
    }
}

// The caller supplies the mass because a d ion does not take it straight from the ladder. The link
// column counts from 1, like the ion number, so the link is inside if its column is no greater
// than that number.
SeriesBuilder::Ion SeriesBuilder::prefix(const Ladder& ladder, int index, double mass) const {
    const int number = index + 1;
    return {toMz(mass + change_, chain_.linkColumn <= number), ladder[number].loss, number, number};
}

SeriesBuilder::Ion SeriesBuilder::suffix(const Ladder& ladder, int index, double mass) const {
    // Counted from the C-terminal end: in a chain of 5, index 3 gives ion 2, which holds columns 4
    // and 5. Both are greater than the index, which is the test for the link.
    const int number = length() - index;
    return {toMz(mass + change_, chain_.linkColumn > index),
            ladder[length() + 1].loss - ladder[index].loss, number, number};
}

// Takes indices from 0, both inclusive, and gives the ion columns from 1. Subtracting the entry
// before the first residue removes all that precedes it; an immonium ion is the case where both
// indices are equal.
SeriesBuilder::Ion SeriesBuilder::stretch(const Ladder& ladder, int firstIndex,
                                          int lastIndex) const {
    const int first = firstIndex + 1;
    const int last = lastIndex + 1;
    const bool holdsLink = first <= chain_.linkColumn && chain_.linkColumn <= last;
    return {toMz(ladder[last].mass - ladder[first - 1].mass + change_, holdsLink),
            ladder[last].loss - ladder[first - 1].loss, first, last};
}

void SeriesBuilder::addD(const Ladder& ladder, int index) {
    const char residue = peptide_[index];
    const double mass = ladder[index].mass + weigh(kStubOfD);
    if (isOneOf(residue, kStraightSideChains)) {
        addRegular(prefix(ladder, index, mass));
    } else if (isOneOf(residue, kForkedSideChains)) {
        // The regular ion keeps the methyl group and the primed one the other branch, so
        // isoleucine gives two ions that differ by CH2. Valine gives the regular ion alone, and
        // the missing one is logged.
        addRegular(prefix(ladder, index, mass + weigh(kMethylBranch)));
        if (const auto branch = secondBranchOf(residue)) {
            addPrime(prefix(ladder, index, mass + weigh(*branch)), "d'");
        } else {
            KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CALC_MASS_SKIP_D_PRIME_RES, series_.number,
                        index + 1, residue);
        }
    } else {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CALC_MASS_SKIP_D_RESIDUE, series_.number,
                    index + 1, residue);
    }
}

void SeriesBuilder::addV(const Ladder& ladder, int index) {
    const char residue = peptide_[index];
    // Residues after this one, plus the stub. The ion number still counts the residue itself, as
    // its backbone remains.
    const double mass = ladder[length() + 1].mass - ladder[index + 1].mass + weigh(kStubOfV);
    if (isOneOf(residue, kFormV)) {
        addRegular(suffix(ladder, index, mass));
    } else {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CALC_MASS_SKIP_V_RESIDUE, series_.number,
                    length() - index, residue);
    }
}

void SeriesBuilder::addW(const Ladder& ladder, int index) {
    const char residue = peptide_[index];
    const double mass = ladder[length() + 1].mass - ladder[index + 1].mass + weigh(kStubOfW);
    if (isOneOf(residue, kStraightSideChains)) {
        addRegular(suffix(ladder, index, mass));
    } else if (isOneOf(residue, kForkedSideChains)) {
        // Branches are handled as in addD(): methyl for the regular ion, the other one for w'.
        addRegular(suffix(ladder, index, mass + weigh(kMethylBranch)));
        if (const auto branch = secondBranchOf(residue)) {
            addPrime(suffix(ladder, index, mass + weigh(*branch)), "w'");
        } else {
            KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CALC_MASS_SKIP_W_PRIME_RES, series_.number,
                        length() - index, residue);
        }
    } else {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CALC_MASS_SKIP_W_RESIDUE, series_.number,
                    length() - index, residue);
    }
}

/// A single ladder gives each pair of numbers once, but a d' or w' ion shares its number.
bool SeriesBuilder::canRepeat() const {
    return request_.losses == zv_aahelper::FRAG_NL_SECONDARY ||
           series_.shape == IonShape::SideChainD || series_.shape == IonShape::SideChainW;
}

/// Sameness within a tolerance is not transitive and cannot order a container. So the ions are
/// ordered by their exact m/z, and those nearby are compared one by one.
bool SeriesBuilder::isNew(const Ion& ion) {
    // NaN would break the ordering of the keys, so it skips the search. It is not lost:
    // isInWindow() is false for NaN, and the ion is rejected and logged.
    if (!canRepeat() || std::isnan(ion.mz))
        return true;
    const auto end = seenLosses_.upper_bound({ion.first, ion.last, ion.mz + kSameIonTolerance});
    for (auto seen = seenLosses_.lower_bound({ion.first, ion.last, ion.mz - kSameIonTolerance});
         seen != end; ++seen) {
        // Equal m/z is not enough. With the same numbers, ions at 500.0 and 500.0000005 are one if
        // their losses agree, but two if the losses are 0 and 18.
        if (std::abs(seen->second - ion.loss) <= kSameIonTolerance)
            return false;
    }
    // Recorded before the window is tested, so a repeat of a rejected ion is not logged again. The
    // search left end just past the nearby keys, which makes it a good hint.
    seenLosses_.emplace_hint(end, std::tuple(ion.first, ion.last, ion.mz), ion.loss);
    return true;
}

bool SeriesBuilder::isInWindow(const Ion& ion) const {
    // Both limits are inclusive.
    return ion.mz >= request_.minMass && ion.mz <= request_.maxMass;
}

// The order matters here and in the three functions below: the repeat check comes first, then the
// window, and only an ion that passes both is stored.
void SeriesBuilder::addRegular(const Ion& ion) {
    if (!isNew(ion))
        return;
    if (!isInWindow(ion)) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_REGULAR_ION_REJECT, ion.mz, ion.loss, chain_.part,
                    series_.number, ion.first, request_.charge, request_.minMass, request_.maxMass);
        return;
    }
    ions_.emplace_back(chain_.part, series_.number, ion.mz, ion.loss, ion.first, request_.charge);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_REGULAR_ION_ADD, ion.mz, ion.loss, chain_.part,
                series_.number, ion.first, request_.charge);
}

void SeriesBuilder::addPrime(const Ion& ion, const char* name) {
    if (!isNew(ion))
        return;
    if (!isInWindow(ion)) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_REGULAR_PRIME_ION_REJECT, ion.mz, ion.loss,
                    chain_.part, series_.number, name, ion.first, request_.charge, request_.minMass,
                    request_.maxMass);
        return;
    }
    // The name takes the place of the series number, which tells a d' or w' ion from the regular
    // ion with the same number.
    ions_.emplace_back(chain_.part, name, ion.mz, ion.loss, ion.first, request_.charge);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_REGULAR_PRIME_ION_ADD, ion.mz, ion.loss, chain_.part,
                series_.number, name, ion.first, request_.charge);
}

void SeriesBuilder::addImmonium(const Ion& ion) {
    if (!isNew(ion))
        return;
    // ion.first is a column that counts from 1, unlike the indices used with peptide_[index]. The
    // residue letter identifies the ion in place of a series number.
    const char residue = symbolAt(peptide_, ion.first);
    if (!isInWindow(ion)) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_IMMONIUM_ION_REJECT, ion.mz, ion.loss,
                    chain_.part, ion.first, residue, request_.charge, request_.minMass,
                    request_.maxMass);
        return;
    }
    ions_.emplace_back(chain_.part, residue, ion.mz, ion.loss, ion.first, request_.charge);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_IMMONIUM_ION_ADD, ion.mz, ion.loss, chain_.part,
                ion.first, residue, request_.charge);
}

void SeriesBuilder::addInternal(const Ion& ion) {
    if (!isNew(ion))
        return;
    if (!isInWindow(ion)) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_INTERNAL_ION_REJECT, ion.mz, ion.loss,
                    chain_.part, series_.number, ion.first, ion.last, request_.charge,
                    request_.minMass, request_.maxMass);
        return;
    }
    // An internal ion needs both ends to be identified, so the peptide and the two columns are
    // passed along.
    ions_.emplace_back(chain_.part, series_.number, ion.mz, ion.loss, peptide_.c_str(), ion.first,
                       ion.last, request_.charge);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_INTERNAL_ION_ADD, ion.mz, ion.loss, chain_.part,
                series_.number, ion.first, ion.last, request_.charge);
}

} // namespace kestrix_internal
