/*
 * Holds a list of fragments and a list of experimental peaks, and assigns peaks to fragments whose
 * mass lies close enough. Peaks arrive as text, as a map or from a results file; the unit name is
 * looked up first, then peaks_ is filled, then matchPeaks runs. Matching searches by bisection, so
 * peaks_ must be in ascending m/z whenever it starts. It visits the fragments present at that
 * moment, so they have to be in the list beforehand.
 */
#include "kestrix/fragments/fragment_vector.hpp"

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// The divisor brings a tolerance to daltons or, for a relative unit, to a fraction of the mass.
constexpr struct {
    zv_fragmentvector::TOLERANCE_UNIT unit;
    std::string_view name;
    bool isRelative;
    double divisor;
} kUnits[] = {
    {zv_fragmentvector::TOLERANCE_DALTON, "Da", false, 1},
    {zv_fragmentvector::TOLERANCE_MMU, "mmu", false, 1e3},
    {zv_fragmentvector::TOLERANCE_PERCENT, "%", true, 1e2},
    {zv_fragmentvector::TOLERANCE_PPM, "ppm", true, 1e6},
};

std::optional<zv_fragmentvector::TOLERANCE_UNIT> unitNamed(std::string_view name) {
    for (const auto& known : kUnits) {
        if (known.name == name)
            return known.unit;
    }
    return std::nullopt;
}

std::optional<double> takeNumber(std::string_view& rest) {
    const auto number = readDouble(rest);
    rest.remove_prefix(number.length);
    // Infinite and NaN values are refused; a NaN has no place in an order and would upset the
    // sorting by m/z.
    return number && std::isfinite(number.value) ? std::optional(number.value) : std::nullopt;
}

/// The next character that is not white space; '\0' at the end.
char takeCharacter(std::string_view& rest) {
    rest = trimLeft(rest);
    if (rest.empty())
        return '\0';
    const char character = rest.front();
    rest.remove_prefix(1);
    return character;
}

/// A query's second and third lists begin with two characters that name their ion series.
std::string_view withoutSeriesPrefix(std::string_view peakList) {
    // A text of two characters or fewer is handed back whole.
    constexpr std::size_t kPrefixLength = 2;
    return peakList.size() > kPrefixLength ? peakList.substr(kPrefixLength) : peakList;
}

} // namespace

zv_fragmentvector& zv_fragmentvector::operator=(const zv_fragmentvector& src) {
    // Just the fragments are taken over; this object's own peaks_ stays as it was.
    fragments_ = src.fragments_;
    return *this;
}

void zv_fragmentvector::copyFrom(const zv_fragmentvector* src) {
    if (src != nullptr)
        *this = *src;
}

void zv_fragmentvector::appendFragment(const zv_fragment* fragment) {
    if (fragment != nullptr)
        fragments_.push_back(*fragment);
}

const zv_fragment* zv_fragmentvector::getFragmentByNumber(unsigned int index) const {
    // Counts from 0. The pointer leads into the vector, so appending a fragment can invalidate it.
    return index < fragments_.size() ? &fragments_[index] : nullptr;
}

bool zv_fragmentvector::addExperimentalData(const std::string& peakList, int maxPeaks,
                                            double tolerance, const std::string& unit, bool match) {
    // Checked before anything changes, and even without matching, so an unknown unit leaves the
    // peaks untouched.
    const auto knownUnit = unitNamed(unit);
    if (!knownUnit)
        return false;
    // Adds to the peaks already held, unlike the overload that takes a map.
    addPeaks(peakList, maxPeaks);
    if (match)
        matchPeaks(tolerance, *knownUnit);
    return true;
}

bool zv_fragmentvector::addExperimentalData(const std::map<double, double>& peaks, double tolerance,
                                            const std::string& unit, bool match) {
    const auto knownUnit = unitNamed(unit);
    if (!knownUnit)
        return false;
    peaks_.clear();
    // A map yields its keys in ascending order and without duplicates, so no sorting is needed
    // here.
    for (const auto& [mz, intensity] : peaks)
        peaks_.push_back({mz, intensity});
    if (match)
        matchPeaks(tolerance, *knownUnit);
    return true;
}

bool zv_fragmentvector::addExperimentalData(const zv_vorlexresfilebase* resfile, int query, int,
                                            int maxPeaks1, int maxPeaks2, int maxPeaks3) {
    // Queries count from 1.
    if (resfile == nullptr || !resfile->isValid() || query < 1 || query > resfile->getNumQueries())
        return false;
    // A search without spectra has no fragment tolerance, and nothing to match.
    if (const auto unit = unitNamed(resfile->params().getITOLU())) {
        const zv_inputquery input = resfile->getInputQuery(query);
        // The three lists are merged into one. Where they share an m/z, the peak added first
        // stays, so the order of these calls matters.
        addPeaks(input.getStringIons1(), maxPeaks1);
        addPeaks(withoutSeriesPrefix(input.getStringIons2()), maxPeaks2);
        addPeaks(withoutSeriesPrefix(input.getStringIons3()), maxPeaks3);
        matchPeaks(resfile->params().getITOL(), *unit);
    }
    return true;
}

void zv_fragmentvector::getMassesWithinTolerance(double mass, double tolerance, TOLERANCE_UNIT unit,
                                                 double& low, double& high) {
    double halfWidth = 0;
    for (const auto& known : kUnits) {
        // For mass 1000, 20 ppm gives 1000 * 20 / 1e6 = 0.02, so 999.98 to 1000.02; 50 mmu gives
        // 0.05 at any mass.
        if (known.unit == unit)
            halfWidth = (known.isRelative ? mass * tolerance : tolerance) / known.divisor;
    }
    low = mass - halfWidth;
    high = mass + halfWidth;
}

void zv_fragmentvector::addPeaks(std::string_view text, int maxPeaks) {
    // Reads pairs such as "100.1:5,200.2:7". Zero takes nothing, and a negative maxPeaks sets no
    // practical limit. The first malformed pair ends the reading, but the pairs before it are
    // kept.
    for (int count = 0; count != maxPeaks; ++count) {
        const auto mz = takeNumber(text);
        if (!mz || takeCharacter(text) != ':')
            break;
        const auto intensity = takeNumber(text);
        if (!intensity)
            break;
        peaks_.push_back({*mz, *intensity});
        // Steps over the separator, whichever character it is.
        takeCharacter(text);
    }
    // The stable sort leaves peaks of equal m/z in order of arrival, so that unique, which needs
    // equal ones side by side, keeps the earliest.
    if (!std::ranges::is_sorted(peaks_, {}, &Peak::mz))
        std::ranges::stable_sort(peaks_, {}, &Peak::mz);
    peaks_.erase(std::ranges::unique(peaks_, {}, &Peak::mz).begin(), peaks_.end());
}

void zv_fragmentvector::matchPeaks(double tolerance, TOLERANCE_UNIT unit) {
    for (zv_fragment& fragment : fragments_) {
        double low = 0;
        double high = 0;
        getMassesWithinTolerance(fragment.getMass(), tolerance, unit, low, high);
        // Removes the result of an earlier match before the new peaks are handed over.
        fragment.clearMatchedIon();
        auto peak = std::ranges::lower_bound(peaks_, low, {}, &Peak::mz);
        // Both limits are included, and each peak within them is passed on, not just the nearest.
        for (; peak != peaks_.end() && peak->mz <= high; ++peak)
            fragment.setMatchedIon(peak->mz, peak->intensity);
    }
}

} // namespace zentavo
