/*
 * Builds and describes a single fragment ion: its mass, charge, column or residue range, and the
 * experimental peaks matched to it. The constructors here lead to one that sets the shared fields,
 * and then add the series name or residues that suit their kind of ion. That kind later decides
 * how getLabel writes the ion and whether it can count as N- or C-terminal.
 */
#include "kestrix/fragments/fragment.hpp"

#include "fragments/series_table.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <cmath>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr double kSmallestLabelledLoss = 0.001;

/// The change in mass, in whole daltons and with its sign; empty if there is no loss to speak of.
std::string lossLabel(double neutralLoss) {
    // Written as a negated comparison so that a NaN also ends here and gets no label.
    if (!(std::abs(neutralLoss) > kSmallestLabelledLoss))
        return "";
    // A loss lowers the mass, so the sign is turned: a neutral loss of 97.977 becomes "-98", and a
    // negative loss, which is a gain, gets a "+".
    const int change = saturatingCast(-std::round(neutralLoss));
    return (change < 0 ? "" : "+") + std::to_string(change);
}

// The emptiness test must come first, because front() on an empty view is undefined.
bool beginsWithOneOf(std::string_view text, std::string_view letters) {
    return !text.empty() && contains(letters, text.front());
}

} // namespace

zv_fragment::zv_fragment(Kind kind, zv_peptide::PSM part, double mass, double neutralLoss,
                         int column, int charge, Peak peak)
    : kind_(kind), part_(part), mass_(mass), neutralLoss_(neutralLoss), column_(column),
      charge_(charge) {
    // An m/z of zero or less stands for no matched peak, so peaks_ stays empty.
    if (peak.mz > 0)
        peaks_.push_back(peak);
}

zv_fragment::zv_fragment(int series, double mass, double neutralLoss, int column, int charge,
                         double mz, double intensity)
    : zv_fragment(zv_peptide::PSM_COMPLETE, series, mass, neutralLoss, column, charge, mz,
                  intensity) {}

zv_fragment::zv_fragment(zv_peptide::PSM part, int series, double mass, double neutralLoss,
                         int column, int charge, double mz, double intensity)
    : zv_fragment(Kind::None, part, mass, neutralLoss, column, charge, Peak{mz, intensity}) {
    // A series that is not regular leaves the kind at None and sets no name; getLabel still writes
    // such an ion in the regular way.
    if (const IonSeries known = ionSeries(series); known.isRegular()) {
        kind_ = Kind::Regular;
        seriesName_ = known.name;
    }
}

zv_fragment::zv_fragment(const char* seriesName, double mass, double neutralLoss, int column,
                         int charge, double mz, double intensity)
    : zv_fragment(zv_peptide::PSM_COMPLETE, seriesName, mass, neutralLoss, column, charge, mz,
                  intensity) {}

zv_fragment::zv_fragment(zv_peptide::PSM part, const char* seriesName, double mass,
                         double neutralLoss, int column, int charge, double mz, double intensity)
    : zv_fragment(Kind::Regular, part, mass, neutralLoss, column, charge, Peak{mz, intensity}) {
    // The name is taken as given, without a look in the series table, and the ion counts as
    // regular whatever it says.
    seriesName_ = viewOf(seriesName);
}

zv_fragment::zv_fragment(int series, double mass, double neutralLoss, const char* peptide,
                         int start, int end, int charge, double mz, double intensity)
    : zv_fragment(zv_peptide::PSM_COMPLETE, series, mass, neutralLoss, peptide, start, end, charge,
                  mz, intensity) {}

zv_fragment::zv_fragment(zv_peptide::PSM part, int series, double mass, double neutralLoss,
                         const char* peptide, int start, int end, int charge, double mz,
                         double intensity)
    : zv_fragment(Kind::Internal, part, mass, neutralLoss, start, charge, Peak{mz, intensity}) {
    // The start position was passed on as the column, so column_ and end_ together hold the range.
    end_ = end;
    if (const IonSeries known = ionSeries(series); known.shape == IonShape::Internal)
        seriesName_ = known.name;
    // Positions count from 1 and include both ends: 2 to 4 of "PEPTIDE" gives substr(1, 3), "EPT".
    // With a range that does not fit the peptide, no residues are set.
    if (const std::string_view all = viewOf(peptide);
        1 <= start && start <= end && end <= std::ssize(all))
        residues_ = all.substr(start - 1, end - start + 1);
}

zv_fragment::zv_fragment(char residue, double mass, double neutralLoss, int column, int charge,
                         double mz, double intensity)
    : zv_fragment(zv_peptide::PSM_COMPLETE, residue, mass, neutralLoss, column, charge, mz,
                  intensity) {}

zv_fragment::zv_fragment(zv_peptide::PSM part, char residue, double mass, double neutralLoss,
                         int column, int charge, double mz, double intensity)
    : zv_fragment(Kind::Immonium, part, mass, neutralLoss, column, charge, Peak{mz, intensity}) {
    seriesName_ = ionSeries(zv_fragmentationrules::FRAG_IMMONIUM).name;
    residues_ = residue;
}

zv_fragment::zv_fragment(double mass, double neutralLoss, int charge, double mz, double intensity)
    : zv_fragment(Kind::Precursor, zv_peptide::PSM_COMPLETE, mass, neutralLoss, 0, charge,
                  Peak{mz, intensity}) {
    seriesName_ = "precursor";
    // getLabel writes residues_ for a precursor, so this letter is what appears in its label.
    residues_ = 'M';
}

void zv_fragment::copyFrom(const zv_fragment* src) {
    if (src != nullptr)
        *this = *src;
}

// A regular ion y in column 5 with charge 2 and a loss of 97.977 reads "y(5)-98++" in the peptide
// view and "y(5)++ -98" otherwise, after any chain prefix.
std::string zv_fragment::getLabel(LABEL_FORMAT format) const {
    std::string label = isFromAlpha() ? "[A]" : isFromBeta() ? "[B]" : "";
    if (kind_ == Kind::Regular || kind_ == Kind::None) {
        label += seriesName_;
        if (column_ >= 0)
            label += concat('(', std::to_string(column_), ')');
    } else {
        label += residues_;
    }

    const std::string loss = lossLabel(neutralLoss_);
    if (format == LABEL_FORMAT_PEPTIDE_VIEW)
        return concat(label, loss, charge_ == 2 ? "++" : charge_ == -2 ? "--" : "");
    return concat(label, charge_ == 2 ? "++" : "", loss.empty() ? "" : " ", loss);
}

bool zv_fragment::isNTerminal() const {
    // The first letter of the name decides, so longer names that begin with it count too.
    return isRegular() && beginsWithOneOf(seriesName_, "abcd");
}

bool zv_fragment::isCTerminal() const {
    return isRegular() && beginsWithOneOf(seriesName_, "vwxyz");
}

int zv_fragment::getAllMatchedIons(std::vector<double>& mz,
                                   std::vector<double>& intensities) const {
    // Earlier contents are dropped, and both lists are filled in step, so that one index means the
    // same peak in each.
    mz.clear();
    intensities.clear();
    for (const Peak& peak : peaks_) {
        mz.push_back(peak.mz);
        intensities.push_back(peak.intensity);
    }
    return static_cast<int>(peaks_.size());
}

zv_fragment::Peak zv_fragment::strongestPeak() const {
    // An empty list has no element to dereference, hence the default Peak. Among equally strong
    // peaks the first one wins.
    return peaks_.empty() ? Peak{} : *std::ranges::max_element(peaks_, {}, &Peak::intensity);
}

} // namespace zentavo
