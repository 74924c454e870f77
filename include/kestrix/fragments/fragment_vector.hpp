#pragma once

#include "kestrix/fragments/fragment.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {

class zv_vorlexresfilebase;

/// A list of fragment ions, and the peaks of a spectrum to match them against.
///
/// Fill it with `zv_aahelper::calcFragments`, then call `addExperimentalData`: each fragment then
/// holds every peak within the tolerance of its mass, bounds included, in ascending order.
///
/// A tolerance unit is one of the texts "Da", "mmu" (thousandths of a dalton), "ppm" and "%".
/// Peaks given as text or taken from a results file add to those held, and of several at one m/z
/// the first stays; so use a new list for each spectrum.
class zv_fragmentvector {
public:
    enum TOLERANCE_UNIT : int {
        TOLERANCE_DALTON = 0,
        TOLERANCE_MMU = 1,
        TOLERANCE_PERCENT = 2,
        TOLERANCE_PPM = 3,
    };

    zv_fragmentvector() = default;

    /// Copying takes the fragments, with their matches, and leaves this list's own peaks alone.
    zv_fragmentvector(const zv_fragmentvector& src) : fragments_(src.fragments_) {}
    zv_fragmentvector& operator=(const zv_fragmentvector& src);
    void copyFrom(const zv_fragmentvector* src);
    virtual ~zv_fragmentvector() = default;

    /// Appends a copy, which the next `addExperimentalData` will match. Null is ignored.
    void appendFragment(const zv_fragment* fragment);
    /// The peaks stay.
    void clearFragments() { fragments_.clear(); }

    int getNumberOfFragments() const { return static_cast<int>(fragments_.size()); }
    /// Counts from 0; null if there is no such fragment.
    const zv_fragment* getFragmentByNumber(unsigned int index) const;
    const std::vector<zv_fragment>* getVector() const { return &fragments_; }
    std::vector<zv_fragment>* getVector() { return &fragments_; }

    /// Adds the first `maxPeaks` (-1: all) pairs of m/z and intensity of a text such as
    /// "100.1:25,200.2:70", up to the first that cannot be read, and with `match` matches every
    /// fragment afresh. False, with nothing changed, for an unknown unit.
    bool addExperimentalData(const std::string& peakList, int maxPeaks, double tolerance,
                             const std::string& unit, bool match = true);

    /// Likewise, but `peaks`, from m/z to intensity, replaces the peaks held.
    bool addExperimentalData(const std::map<double, double>& peaks, double tolerance,
                             const std::string& unit, bool match = true);

    /// Adds the three peak lists of a query (from 1), each up to its limit, and matches with the
    /// search's fragment tolerance. False if the file is not valid or has no such query.
    bool addExperimentalData(const zv_vorlexresfilebase* resfile, int query, int unused = 0,
                             int maxPeaks1 = -1, int maxPeaks2 = -1, int maxPeaks3 = -1);

    /// The window around `mass`. An unknown unit gives the mass itself for both bounds.
    static void getMassesWithinTolerance(double mass, double tolerance, TOLERANCE_UNIT unit,
                                         double& low, double& high);

private:
    struct Peak {
        double mz;
        double intensity;
    };

    void addPeaks(std::string_view text, int maxPeaks);
    void matchPeaks(double tolerance, TOLERANCE_UNIT unit);

    std::vector<zv_fragment> fragments_;
    std::vector<Peak> peaks_; ///< by ascending m/z, each m/z once
};

} // namespace zentavo
