#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zentavo {
class zv_quant_numerator;
class zv_quant_ratio;
} // namespace zentavo

namespace kestrix_internal {

/// A report ratio as two weights a component: numerator and denominator.
struct RatioCoefficients {
    std::vector<double> numerator;
    std::vector<double> denominator;
};

/// The report ratios of one method as weighted sums of component intensities.
///
/// Each ratio becomes two coefficient vectors over the method's components once, so that
/// evaluating it for a peptide is two dot products. Components are numbered from 0 in the order of
/// the list the calculator was built with. Const members may run on several threads at once.
class zv_ms2ratiocalculator {
public:
    explicit zv_ms2ratiocalculator(std::vector<std::string> componentNames);
    zv_ms2ratiocalculator(const zv_ms2ratiocalculator&) = default;
    zv_ms2ratiocalculator& operator=(const zv_ms2ratiocalculator&) = default;
    virtual ~zv_ms2ratiocalculator() = default;

    void copyFrom(const zv_ms2ratiocalculator* source);

    /// Stores the ratio under `name`, in place of any ratio of that name. A term that names no
    /// component is ignored; of two terms that name one component, the later one holds.
    void setRatio(const std::string& name, const zentavo::zv_quant_ratio& ratio);

    /// Forgets the ratio; nothing happens if there is none of that name.
    void removeRatio(const std::string& name);

    /// Evaluates the ratio for one intensity a component. False, with neither output written, when
    /// the count of intensities is wrong, no ratio has that name, numerator or denominator is not
    /// finite (an intensity that the ratio uses is not), or both are negative. A denominator of
    /// exactly 0, or a quotient beyond the largest double, sets `isInfinite` and leaves `value`
    /// alone. Components with a coefficient of 0 are not read.
    bool calculateRatio(const std::string& name, const std::vector<double>& intensities,
                        bool* isInfinite, double* value) const;

    using Coefficients = RatioCoefficients;
    /// The ratio of that name, for evaluating it many times; null when there is none. Valid until
    /// the ratios change.
    const Coefficients* findRatio(const std::string& name) const;
    /// As `calculateRatio` by name, for a ratio that `findRatio` gave.
    bool calculateRatio(const Coefficients& ratio, const std::vector<double>& intensities,
                        bool* isInfinite, double* value) const;

private:
    /// The first component of exactly that name, or -1.
    int componentNameToIndex(const std::string& name) const;
    double parseCoefficient(const zentavo::zv_quant_numerator& term) const;

    std::size_t componentCount_ = 0;
    std::vector<std::string> componentNames_;
    std::map<std::string, Coefficients> ratios_;
};

} // namespace kestrix_internal
