#pragma once

#include "quantitation/extraction/extractor.hpp"

namespace zentavo {
class zv_vorlexresfilebase;
}

namespace kestrix_internal {

/// Reporter quantitation: each component's label breaks off as a small ion of its own m/z, the
/// reporter. Its intensity is the sum of the peaks within the tolerance of that m/z, corrected for
/// the isotopes of one label that appear at the m/z of another.
///
/// The method's corrections say, for each component, what share of its reporter signal appears
/// how many daltons away ("shift"): they fill the columns of the correction matrix M, and the
/// corrected intensities x solve M · x = raw. A component without corrections keeps its whole
/// signal.
///
/// Ready extractors may serve several threads at once.
class zv_quant_reporter_extractor : public zv_quant_extractor {
public:
    /// The results file is only read during the call.
    zv_quant_reporter_extractor(const zentavo::zv_vorlexresfilebase& resfile,
                                const zentavo::zv_quant_method& method);

    /// Looks only at the query's peaks: the match does not matter.
    int extract(const zentavo::zv_inputquery& query, const zentavo::zv_peptide* match,
                std::vector<double>& corrected, std::vector<double>& raw,
                std::string* reason) override;

    /// In daltons, after conversion from the unit of the method or the search.
    double tolerance() const { return tolerance_; }
    double windowLow() const { return windowLow_; }
    double windowHigh() const { return windowHigh_; }

private:
    bool readReporterMz(const zentavo::zv_quant_method& method, bool monoisotopic);
    bool fillCorrectionMatrix(const zentavo::zv_quant_method& method);
    bool readTolerance(const zentavo::zv_vorlexresfilebase& resfile,
                       const zentavo::zv_quant_method& method);

    /// The LU factors of the correction matrix; empty in the error state.
    SquareMatrix correction_;
    PivotList pivots_;
    std::vector<double> reporterMz_;
    double smallestMz_ = 0.0;
    double largestMz_ = 0.0;
    double tolerance_ = 0.0;
    double windowLow_ = 0.0;
    double windowHigh_ = 0.0;
};

} // namespace kestrix_internal
