/*
 * Turns report ratios into pairs of coefficient vectors and evaluates them against one intensity
 * per component. setRatio does the name matching and number parsing once; calculateRatio then only
 * sums products and divides. A caller either evaluates by name or takes a pointer from findRatio
 * and evaluates that repeatedly. Evaluation changes no member, while setRatio, removeRatio and
 * copyFrom change the map of ratios that it reads.
 */
#include "quantitation/ratio_calculator.hpp"

#include "kestrix/quant_config/ratio.hpp"
#include "platform/value_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix_internal {

using namespace zentavo;

// The count is read before the names are moved away: componentCount_ is declared first in the
// class, so it is initialised first. With the two members swapped, the count would come from a
// moved-from list.
zv_ms2ratiocalculator::zv_ms2ratiocalculator(std::vector<std::string> componentNames)
    : componentCount_(componentNames.size()), componentNames_(std::move(componentNames)) {}

void zv_ms2ratiocalculator::copyFrom(const zv_ms2ratiocalculator* source) {
    if (source && source != this)
        *this = *source;
}

void zv_ms2ratiocalculator::setRatio(const std::string& name, const zv_quant_ratio& ratio) {
    // Both vectors get one slot per component, filled with 0, so a component that no term names
    // keeps weight 0 and calculateRatio skips it.
    Coefficients coefficients{std::vector<double>(componentCount_, 0.0),
                              std::vector<double>(componentCount_, 0.0)};
    for (int i = 0; i < ratio.getNumberOfNumerators(); ++i) {
        const zv_quant_numerator& term = *ratio.getNumeratorByNumber(i);
        if (const int index = componentNameToIndex(term.getName()); index >= 0)
            coefficients.numerator[index] = parseCoefficient(term);
    }
    for (int i = 0; i < ratio.getNumberOfDenominators(); ++i) {
        const zv_quant_numerator& term = *ratio.getDenominatorByNumber(i);
        if (const int index = componentNameToIndex(term.getName()); index >= 0)
            coefficients.denominator[index] = parseCoefficient(term);
    }
    ratios_.insert_or_assign(name, std::move(coefficients));
}

void zv_ms2ratiocalculator::removeRatio(const std::string& name) {
    ratios_.erase(name);
}

bool zv_ms2ratiocalculator::calculateRatio(const std::string& name,
                                           const std::vector<double>& intensities, bool* isInfinite,
                                           double* value) const {
    const Coefficients* ratio = findRatio(name);
    return ratio != nullptr && calculateRatio(*ratio, intensities, isInfinite, value);
}

const zv_ms2ratiocalculator::Coefficients*
zv_ms2ratiocalculator::findRatio(const std::string& name) const {
    const auto found = ratios_.find(name);
    return found == ratios_.end() ? nullptr : &found->second;
}

bool zv_ms2ratiocalculator::calculateRatio(const Coefficients& ratio,
                                           const std::vector<double>& intensities, bool* isInfinite,
                                           double* value) const {
    if (intensities.size() != componentCount_)
        return false;
    double numerator = 0.0;
    double denominator = 0.0;
    // A component outside the ratio adds nothing, whatever its intensity.
    for (std::size_t i = 0; i < componentCount_; ++i) {
        // The test is more than a shortcut: infinity or NaN times 0 is NaN, which would spoil the
        // whole sum.
        if (ratio.numerator[i] != 0.0)
            numerator += intensities[i] * ratio.numerator[i];
        if (ratio.denominator[i] != 0.0)
            denominator += intensities[i] * ratio.denominator[i];
    }
    // An intensity that is not finite measures nothing: the ratio that it reaches is missing.
    if (!std::isfinite(numerator) || !std::isfinite(denominator))
        return false;
    // Two negative sums would give a positive quotient that looks real: -2 over -4 is 0.5. A
    // single negative sum passes, so -2 over 4 yields -0.5.
    if (numerator < 0 && denominator < 0)
        return false;
    // Intensities {100, 200} with numerator weights {0, 1} and denominator weights {1, 0} give 200
    // / 100 = 2. 1e300 over 1e-300 overflows and 0 over 0 is NaN; both end in the infinite branch
    // below.
    const double quotient = numerator / denominator;
    // A quotient beyond the largest double counts as the division by zero that it nearly is.
    if (denominator == 0.0 || !std::isfinite(quotient)) {
        if (isInfinite)
            *isInfinite = true;
        return true;
    }
    if (value)
        *value = quotient;
    if (isInfinite)
        *isInfinite = false;
    return true;
}

int zv_ms2ratiocalculator::componentNameToIndex(const std::string& name) const {
    const auto found = std::ranges::find(componentNames_, name);
    return found == componentNames_.end() ? -1 : static_cast<int>(found - componentNames_.begin());
}

double zv_ms2ratiocalculator::parseCoefficient(const zv_quant_numerator& term) const {
    if (!term.haveCoefficient())
        return 1.0;
    // A coefficient that is not a number drops its component from that side of the ratio.
    double coefficient = 0.0;
    strToDoubleChecked(term.getCoefficient(), coefficient, 0.0);
    return coefficient;
}

} // namespace kestrix_internal
