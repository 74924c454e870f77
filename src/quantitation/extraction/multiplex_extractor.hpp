#pragma once

#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/chemistry/mass_type.hpp"
#include "quantitation/extraction/extractor.hpp"
#include "quantitation/modification_sites.hpp"

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <set>

namespace zentavo {
class zv_aahelper;
class zv_fragment;
class zv_modification;
class zv_quant_modgroup;
class zv_umod_composition;
class zv_umod_configfile;
class zv_vorlexresfilebase;
} // namespace zentavo

namespace kestrix_internal {

/// One label of a multiplex component: a modification, or the lack of one, at a terminus.
struct zv_quant_label_mod {
    /// As the search's variable modifications name it, or "Unmodified".
    std::string name;
    QuantModSites sites;
    /// The label's code in a match's modification string; '0' for "Unmodified".
    char code = '0';
    /// The code of its first neutral loss of mass 0, or '0'.
    char neutralLossCode = '0';
    /// How the label's nominal mass spreads when some of its labelled atoms are light: (shift in
    /// daltons, share). Empty unless impurities are corrected.
    std::vector<std::pair<int, double>> impurity;
    /// The label's mass, rounded to whole daltons.
    int delta = 0;
};

/// The series number of row `row` of the table of series that can carry a label: a, b, c, x, y, z,
/// z+1 and z+2.
int quantitationSeriesNumber(std::size_t row);
/// '0' for the series that hold the N-terminus, '1' for those that hold the C-terminus.
char quantitationSeriesTerminus(std::size_t row);

/// Multiplex quantitation: the components are the same peptide with different labels at one
/// terminus, told apart by the fragments that hold that terminus. Each fragment kind (b(3), y(5)++
/// and so on) gives one intensity a component; those of the kinds intense enough are summed.
///
/// A fragment's isotopes overlap the next heavier component's signal; the isotope matrix, from a
/// Poisson model of the fragment's mass, undoes that. If the method states the purity of its heavy
/// isotope ("impurity" corrections), label matrices undo the share of labels that came out lighter.
///
/// `extract` reuses working storage: one thread at a time.
class zv_quant_multiplex_extractor : public zv_quant_extractor {
public:
    /// The number of ion-series flags: series 1 to the last, and an unused 0.
    static constexpr std::size_t kSeriesFlags = zentavo::zv_fragmentationrules::FRAG_Z_PLUS_2 + 1;
    using SeriesFlags = std::bitset<kSeriesFlags>;

    /// The results file is only read during the call.
    zv_quant_multiplex_extractor(const zentavo::zv_vorlexresfilebase& resfile,
                                 const zentavo::zv_quant_method& method);
    ~zv_quant_multiplex_extractor() override;

    int extract(const zentavo::zv_inputquery& query, const zentavo::zv_peptide* match,
                std::vector<double>& corrected, std::vector<double>& raw,
                std::string* reason) override;

    /// Ion series numbers separated by commas, such as "1,2,8,13". At most two digits make a
    /// number; reading stops at any other character, and numbers beyond the series are ignored.
    static SeriesFlags parseIonSeriesRules(std::string_view rules);

    // What construction settled, for tests and diagnosis.
    double isotopeSpacing() const { return isotopeSpacing_; }
    double fragmentTolerance() const { return fragmentTolerance_; }
    double heavyFraction() const { return heavyFraction_; }
    double lightFraction() const { return lightFraction_; }
    int shiftPerLightAtom() const { return shiftPerLightAtom_; }
    const SeriesFlags& searchSeries() const { return searchSeries_; }
    const std::vector<std::vector<zv_quant_label_mod>>& labels() const { return labels_; }
    const std::array<std::vector<int>, 2>& terminalShifts() const { return terminalShifts_; }
    /// The isotope matrix of a fragment, for the shifts of one terminus (0 N, 1 C).
    SquareMatrix isotopeMatrix(int charge, double mz, int terminus) const;

    /// One computed fragment of one component's copy of the match.
    struct zv_quant_frag_intensity {
        std::uint32_t component = 0;
        int charge = 0;
        double mz = 0.0;
        double intensity = 0.0;
        std::string label;
        bool nTerminal = false;
        bool cTerminal = false;
    };

private:
    struct Construction;
    struct Match;

    // Construction (multiplex_construction.cpp)
    bool readSearchAndOptions(const zentavo::zv_vorlexresfilebase& resfile,
                              const zentavo::zv_quant_method& method);
    bool readQuantitationSeries(const zentavo::zv_quant_method& method);
    bool readUnimod(const zentavo::zv_vorlexresfilebase& resfile, Construction& state);
    bool readImpurityCorrections(const zentavo::zv_quant_method& method, Construction& state);
    bool settleImpurityFractions(Construction& state);
    bool readComponentLabels(const zentavo::zv_vorlexresfilebase& resfile,
                             const zentavo::zv_quant_method& method, Construction& state);
    bool readGroupLabels(const zentavo::zv_quant_modgroup& group, Construction& state,
                         std::vector<zv_quant_label_mod>& labels);
    bool checkLabelSites(QuantModSites& sites);
    std::vector<std::pair<int, double>>
    impurityDistribution(const zentavo::zv_umod_composition* composition) const;
    bool makeCalculator(const zentavo::zv_vorlexresfilebase& resfile, Construction& state);
    void makeMatrices();

    // Extraction (multiplex_extraction.cpp)
    int matchingComponents(const Match& match) const;
    void makeCopies(const zentavo::zv_peptide& match, Match& state) const;
    void computeFragments(const zentavo::zv_peptide& copy, int series, double low, double high,
                          int chargeLimit, std::vector<zentavo::zv_fragment>& out) const;
    void collectQuantitationFragments(Match& state);
    void matchPeaks(const PeakList& peaks);
    void removeMaskedByOtherSeries(Match& state);
    void removeMaskedByEachOther();
    void fillLabelMatrices(const std::string& sequence);
    void correctGroup(const std::vector<const zv_quant_frag_intensity*>& group,
                      std::vector<double>& values);
    void groupAndCorrect();

    double isotopeSpacing_ = 1.0033;
    double minInternalMass_ = 0.0;
    double maxInternalMass_ = 0.0;
    double fragmentTolerance_ = 0.0;
    zentavo::MASS_TYPE massType_ = zentavo::MASS_TYPE_MONO;
    double ionIntensityThreshold_ = 0.1;
    bool excludeIsobaricFragments_ = true;
    int minIonPairs_ = 4;
    SeriesFlags searchSeries_;
    /// Rows of the quantitation-series table, in the table's order.
    std::vector<std::size_t> quantitationSeries_;
    bool isotopeCorrection_ = true;
    bool labelImpurityCorrection_ = false;
    double lightFraction_ = 0.0;
    double heavyFraction_ = 0.0;
    std::string heavyElement_;
    int shiftPerLightAtom_ = 0;

    /// The label matrices as filled for the match, and their factors; none without impurity
    /// correction.
    std::array<std::optional<SquareMatrix>, 2> labelMatrix_;
    std::array<std::optional<SquareMatrix>, 2> labelFactors_;
    std::array<PivotList, 2> labelPivots_;
    std::array<bool, 2> labelUsable_{};
    std::optional<SquareMatrix> isotopeMatrix_;
    std::optional<SquareMatrix> combined_;
    PivotList combinedPivots_;

    std::vector<std::vector<zv_quant_label_mod>> labels_;
    std::array<std::vector<int>, 2> terminalShifts_;
    std::unique_ptr<zentavo::zv_aahelper> calculator_;

    // Working storage of `extract`, kept for the next match.
    PeakList peaks_;
    std::vector<zv_quant_frag_intensity> fragments_;
    std::set<std::vector<double>> rawSet_;
    std::set<std::vector<double>> correctedSet_;
    /// Whether a complete fragment group holds a peak whose intensity is not finite.
    bool unreadablePeak_ = false;
};

} // namespace kestrix_internal
