#pragma once

#include "kestrix/config/custom_property.hpp"

#include <bitset>
#include <string>

namespace zentavo {

class zv_errs;

/// One instrument definition: the kinds of fragment that a mass spectrometer's spectra show.
///
/// A peptide that breaks at a bond of its backbone leaves an N-terminal fragment (of the a, b or c
/// series, by the bond) and a C-terminal one (x, y or z). A definition is a set of numbered rules:
/// 1 to 3 concern the fragments' charge, 19 and 20 the scoring, and the rest, up to 25, each admit
/// one series. Other numbers are never used and cannot be set.
///
/// The base class holds the entry's lines in the file; the setters keep them in step.
class zv_fragmentationrules : public zv_customproperty {
public:
    enum FRAG_SERIES {
        FRAG_IMMONIUM = 4, ///< a single residue
        FRAG_A_SERIES = 5,
        FRAG_A_MINUS_NH3 = 6,
        FRAG_A_MINUS_H2O = 7,
        FRAG_B_SERIES = 8,
        FRAG_B_MINUS_NH3 = 9,
        FRAG_B_MINUS_H2O = 10,
        FRAG_C_SERIES = 11,
        FRAG_X_SERIES = 12,
        FRAG_Y_SERIES = 13,
        FRAG_Y_MINUS_NH3 = 14,
        FRAG_Y_MINUS_H2O = 15,
        FRAG_Z_SERIES = 16,
        FRAG_INTERNAL_YB = 17, ///< internal fragments lie between two breaks
        FRAG_INTERNAL_YA = 18,
        FRAG_Z_PLUS_1 = 21,
        FRAG_D_SERIES = 22, ///< d, v and w fragments have also lost part of a side chain
        FRAG_V_SERIES = 23,
        FRAG_W_SERIES = 24,
        FRAG_Z_PLUS_2 = 25,
    };

    enum ACQUISITION_MODE : int {
        ACQUISITION_MODE_DDA = 0, ///< data-dependent: one chosen peptide is fragmented at a time
        ACQUISITION_MODE_DIA = 1, ///< data-independent: all in a window of masses at once
    };

    zv_fragmentationrules();

    void copyFrom(const zv_fragmentationrules* src);
    void defaultValues();

    std::string getTitle() const { return title_; }
    void setTitle(const char* title);

    bool isSeriesUsed(int series) const;
    void setSeriesUsed(int series, bool used);

    /// Rule 1: singly charged fragments.
    bool isSinglyCharged() const;
    void setSinglyCharged(bool used);

    /// Rule 2: doubly charged fragments if the peptide has two or more charges.
    bool isCharged2Plus() const;
    void setCharged2Plus(bool used);

    /// Rule 3: doubly charged fragments if the peptide has three or more charges.
    bool isCharged3Plus() const;
    void setCharged3Plus(bool used);

    /// For the a, b or y series, whether its form less NH3 or less H2O is used.
    bool anyNLseriesUsed(int series) const;

    /// Turns off the rules 4 to 25. Comments and every other setting stay.
    void clearSeries();

    /// The mass range of internal fragments, 0 to 700 by default. Saved with one decimal.
    double getMinInternalMass() const { return minInternalMass_; }
    void setMinInternalMass(double mass);
    double getMaxInternalMass() const { return maxInternalMass_; }
    void setMaxInternalMass(double mass);

    ACQUISITION_MODE getAcquisitionMode() const { return acquisitionMode_; }
    void setAcquisitionMode(ACQUISITION_MODE mode);

    /// 1 if searches with this instrument are rescored by machine learning, otherwise 0.
    int getOption_PERCOLATE() const { return percolate_; }
    void setOption_PERCOLATE(int percolate);

    /// A parameter for that rescoring; the library only stores it.
    std::string getOption_ML_ADAPTER_PARAM() const { return mlAdapterParam_; }
    void setOption_ML_ADAPTER_PARAM(const std::string& param);

    /// Whether title, series, mass range and mode make sense together.
    bool isValid() const;

    /// Records each inconsistency in `errs` and, if `fix`, corrects those that can be corrected.
    /// False if one remains, though a missing title is only recorded.
    bool verifyRule(zv_errs* errs, bool fix);

    /// "b", "y*" and so on; empty for a number outside 1 to 25.
    static std::string getSeriesName(int series);
    static std::string getSeriesDescription(int series);

    /// Whether the series comes from one break of the backbone and keeps its side chains.
    static bool isBackboneSeries(int series);

    /// Whether the series is another one less NH3 or H2O.
    static bool isNeutralLossSeries(int series);

    static int getFirstSeries() { return FRAG_IMMONIUM; }
    static int getLastSeries() { return FRAG_Z_PLUS_2; }
    static int getFirstSerie() { return getFirstSeries(); }
    static int getLastSerie() { return getLastSeries(); }

    /// The length of the "series used" text that a results file gives for a match.
    static int getTotalSeriesOutput() { return 17; }

private:
    static constexpr double kDefaultMaxInternalMass = 700;

    bool anyIonSeriesUsed() const;
    bool anyMainSeriesUsed() const;
    bool hasKnownAcquisitionMode() const;
    void setLine(const char* name, const std::string& value);

    std::string title_;
    std::bitset<FRAG_Z_PLUS_2 + 1> seriesUsed_;
    double minInternalMass_ = 0;
    double maxInternalMass_ = kDefaultMaxInternalMass;
    ACQUISITION_MODE acquisitionMode_ = ACQUISITION_MODE_DDA;
    int percolate_ = 0;
    std::string mlAdapterParam_;
};

} // namespace zentavo
