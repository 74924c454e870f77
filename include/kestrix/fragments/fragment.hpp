#pragma once

#include "kestrix/summary/peptide.hpp"

#include <string>
#include <vector>

namespace zentavo {

/// One calculated fragment ion of a peptide, and the peaks of a spectrum that it matches.
///
/// A *regular* ion is what remains on one side of a single break: b(3) is the first three residues
/// and y(3) the last three. An *internal* ion lies between two breaks, an *immonium* ion stands for
/// one residue, and the *precursor* is the unbroken peptide. Any of them may have shed an uncharged
/// piece, the neutral loss.
///
/// In every constructor `series` is a `zv_fragmentationrules::FRAG_SERIES`, positions count
/// residues from 1, and `mz` and `intensity` record a matched peak if `mz` is above 0.
class zv_fragment {
public:
    enum LABEL_FORMAT : int {
        LABEL_FORMAT_TRADITIONAL = 0,  ///< "y(5)++ -98"
        LABEL_FORMAT_PEPTIDE_VIEW = 1, ///< "y(5)-98++"
    };

    /// An ion of no kind, with column and end -1.
    zv_fragment() = default;

    /// A regular ion. A number that is no regular series gives an ion of no kind and no name.
    zv_fragment(int series, double mass, double neutralLoss, int column, int charge = 1,
                double mz = 0, double intensity = 0);
    zv_fragment(zv_peptide::PSM part, int series, double mass, double neutralLoss, int column,
                int charge, double mz = 0, double intensity = 0);

    /// A regular ion of a series given by name, whose first letter tells its terminus.
    zv_fragment(const char* seriesName, double mass, double neutralLoss, int column, int charge = 1,
                double mz = 0, double intensity = 0);
    zv_fragment(zv_peptide::PSM part, const char* seriesName, double mass, double neutralLoss,
                int column, int charge, double mz = 0, double intensity = 0);

    /// An internal ion: residues `start` to `end` of `peptide`, both included. It has no residues
    /// if the peptide does not hold that stretch.
    zv_fragment(int series, double mass, double neutralLoss, const char* peptide, int start,
                int end, int charge = 1, double mz = 0, double intensity = 0);
    zv_fragment(zv_peptide::PSM part, int series, double mass, double neutralLoss,
                const char* peptide, int start, int end, int charge, double mz = 0,
                double intensity = 0);

    /// An immonium ion.
    zv_fragment(char residue, double mass, double neutralLoss, int column = -1, int charge = 1,
                double mz = 0, double intensity = 0);
    zv_fragment(zv_peptide::PSM part, char residue, double mass, double neutralLoss, int column,
                int charge, double mz = 0, double intensity = 0);

    /// The precursor after a neutral loss.
    zv_fragment(double mass, double neutralLoss, int charge, double mz = 0, double intensity = 0);

    void copyFrom(const zv_fragment* src);

    /// The mass-to-charge ratio (m/z) at which the ion appears; for charge 0, its neutral mass.
    double getMass() const { return mass_; }
    /// In daltons, whatever the charge; `getMass` has it taken off already.
    double getNeutralLoss() const { return neutralLoss_; }
    int getCharge() const { return charge_; }

    /// A regular ion's number in its series, or an immonium ion's position; 0 for the precursor.
    int getColumn() const { return column_; }
    /// The first and last position of an internal ion. Others give their column and -1.
    int getStart() const { return column_; }
    int getEnd() const { return end_; }

    /// Such as "b", "y*" (less NH3), "y0" (less H2O), "yb", "immonium" or "precursor".
    std::string getSeriesName() const { return seriesName_; }
    /// The residues of an internal or immonium ion, "M" for the precursor, otherwise empty.
    std::string getPeptideSubstring() const { return residues_; }
    /// The text to show beside a peak. Ions of a crosslinked match begin with "[A]" or "[B]".
    std::string getLabel(LABEL_FORMAT format = LABEL_FORMAT_TRADITIONAL) const;

    bool isRegular() const { return kind_ == Kind::Regular; }
    bool isInternal() const { return kind_ == Kind::Internal; }
    bool isImmonium() const { return kind_ == Kind::Immonium; }
    bool isPrecursorNL() const { return kind_ == Kind::Precursor; }

    /// Whether a regular ion holds the start, or the end, of the peptide.
    bool isNTerminal() const;
    bool isCTerminal() const;

    /// Which peptide of a crosslinked match was broken; neither for a linear match.
    bool isFromAlpha() const { return part_ == zv_peptide::PSM_CROSSLINK_ALPHA; }
    bool isFromBeta() const { return part_ == zv_peptide::PSM_CROSSLINK_BETA; }

    /// The most intense matched peak, the earliest among equals; 0 if there is none.
    double getMatchedIonMass() const { return strongestPeak().mz; }
    double getMatchedIonIntensity() const { return strongestPeak().intensity; }
    /// Replaces the lists with every matched peak, in the order recorded, and returns their number.
    int getAllMatchedIons(std::vector<double>& mz, std::vector<double>& intensities) const;

    /// Records one more matched peak.
    void setMatchedIon(double mz, double intensity) { peaks_.push_back({mz, intensity}); }
    void clearMatchedIon() { peaks_.clear(); }

private:
    enum class Kind { None, Regular, Internal, Immonium, Precursor };
    struct Peak {
        double mz = 0;
        double intensity = 0;
    };

    zv_fragment(Kind kind, zv_peptide::PSM part, double mass, double neutralLoss, int column,
                int charge, Peak peak);
    Peak strongestPeak() const;

    Kind kind_ = Kind::None;
    zv_peptide::PSM part_ = zv_peptide::PSM_COMPLETE;
    double mass_ = 0;
    double neutralLoss_ = 0;
    int column_ = -1;
    int end_ = -1;
    int charge_ = 0;
    std::string seriesName_;
    std::string residues_;
    std::vector<Peak> peaks_;
};

} // namespace zentavo
