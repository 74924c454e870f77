#pragma once

#include "fragments/ladder.hpp"
#include "fragments/series_table.hpp"
#include "kestrix/fragments/mass_calculator.hpp"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kestrix_internal {

/// The ions that a caller wants.
struct IonRequest {
    int series = 0;
    int charge = 1;
    double minMass = 0;
    double maxMass = 0;
    zentavo::MASS_TYPE massType = zentavo::MASS_TYPE_MONO;
    zentavo::zv_aahelper::FRAG_NL losses = zentavo::zv_aahelper::FRAG_NL_PRIMARY;
};

/// The peptide of a match that is being broken, and what a crosslink hangs on it.
struct Chain {
    zentavo::zv_peptide::PSM part = zentavo::zv_peptide::PSM_COMPLETE;
    int linkColumn = 0;
    double linkedMass = 0; ///< the linker and the other peptide
};

/// Makes the ions of one series of one peptide, each once however many ladders give it.
class SeriesBuilder {
public:
    /// Ions are appended to `ions`. All arguments must outlive the object.
    SeriesBuilder(const IonRequest& request, const Chain& chain, const std::string& peptide,
                  const zentavo::zv_masses& masses, zentavo::zv_errs& log,
                  std::vector<zentavo::zv_fragment>& ions);

    void addIons(const Ladder& ladder);

private:
    /// An ion, and the numbers that it goes by.
    struct Ion {
        double mz;
        double loss;
        int first; ///< its number in a regular series, otherwise its first column
        int last;
    };

    int length() const { return static_cast<int>(peptide_.size()); }
    double weigh(Atoms atoms) const;
    double toMz(double neutralMass, bool holdsLink) const;
    void findRange();

    // `index` counts residues from 0, so that residue `index` follows column `index`.
    Ion prefix(const Ladder& ladder, int index, double mass) const;
    Ion suffix(const Ladder& ladder, int index, double mass) const;
    Ion stretch(const Ladder& ladder, int firstIndex, int lastIndex) const;
    void addIonsAt(const Ladder& ladder, int index);
    void addD(const Ladder& ladder, int index);
    void addV(const Ladder& ladder, int index);
    void addW(const Ladder& ladder, int index);

    bool canRepeat() const;
    bool isNew(const Ion& ion);
    bool isInWindow(const Ion& ion) const;
    void addRegular(const Ion& ion);
    void addPrime(const Ion& ion, const char* name);
    void addImmonium(const Ion& ion);
    void addInternal(const Ion& ion);

    const IonRequest& request_;
    const Chain& chain_;
    const std::string& peptide_;
    const zentavo::zv_masses& masses_;
    zentavo::zv_errs& log_;
    std::vector<zentavo::zv_fragment>& ions_;

    IonSeries series_;
    double change_;
    int firstIndex_ = 0;
    int lastIndex_ = 0;

    /// The neutral loss of each ion so far, by its first number, last number and m/z.
    std::multimap<std::tuple<int, int, double>, double> seenLosses_;
};

} // namespace kestrix_internal
