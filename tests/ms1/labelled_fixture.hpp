#pragma once

// What the tests of precursor quantitation share: a caller that feeds a labelled search's
// peptides to a quantitation and gives its matches ratios.

#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "support/labelled_search.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace zentavo {

using kestrix_test::LabelledPeptide;

/// A peptide of the search with the H/L ratio and matched area fraction its match is given.
struct Quantified {
    LabelledPeptide peptide;
    double ratio;
    double matchedFraction = 0.9;
};

inline std::vector<LabelledPeptide> peptidesOf(const std::vector<Quantified>& quantified) {
    std::vector<LabelledPeptide> peptides;
    for (const Quantified& q : quantified)
        peptides.push_back(q.peptide);
    return peptides;
}

/// Feeds every query's peptide to the quantitation as a caller that measured it would: the
/// component it was identified as, and for a light peptide its heavy partner. (A heavy peptide's
/// light partner would be keyed by its labelled modifications, and so make a match of its own.)
inline void addPeptides(zv_ms1quantitation& quant, const zv_peptidesummary& summary,
                        const zv_quant_method& method, int queries) {
    const zv_quant_component& light = *method.getComponentByNumber(0);
    const zv_quant_component& heavy = *method.getComponentByNumber(1);
    for (int query = 1; query <= queries; ++query) {
        zv_peptide* peptide = nullptr;
        ASSERT_TRUE(summary.getPeptide(query, 1, peptide));
        const zv_protein* hit = summary.getProtein(peptide->getProtein(1)->getAccessionStr(), 1);
        const bool isHeavy = peptide->getVarModsStr().find('2') != std::string::npos;
        const zv_quant_component& identified = isHeavy ? heavy : light;
        quant.addMatchPeptide(hit, peptide, identified, identified.getName());
        if (!isHeavy)
            quant.addMatchPeptide(hit, peptide, heavy, light.getName());
    }
}

/// Gives each match the ratio and matched fraction of its peptide and charge, and judges it.
inline void measure(zv_ms1quantitation& quant, const std::vector<Quantified>& quantified) {
    for (int n = 1; n <= quant.getNumMatches(); ++n) {
        zv_ms1quant_match match = quant.getMatch(n);
        const auto q = std::ranges::find_if(quantified, [&](const Quantified& entry) {
            return entry.peptide.sequence == match.getPeptideString() &&
                   entry.peptide.charge == match.getChargeState();
        });
        ASSERT_NE(q, quantified.end());
        zv_ms1quant_match_ratio ratio;
        ratio.setValue("H/L", q->ratio, 0.1, false, true);
        match.setPeptideRatio("H/L", ratio);
        match.getChargeStateData().setMatchedFraction(q->matchedFraction);
        match.applyThresholds();
    }
}

/// Everything a match holds, as text, so that two matches compare field by field. XML does not
/// keep a partner's own modification texts, and always writes its absolute value.
inline std::string describe(const zv_ms1quant_match_body& match, bool asXmlKeepsIt = false) {
    std::ostringstream out;
    out.precision(17);
    out << match.keyId << ' ' << match.dataSourceId << ' ' << match.firstXicScanId << ' '
        << match.lastXicScanId << ' ' << match.displayIntensity << ' ' << match.chargeState << ' '
        << match.chargeType << ' ' << match.peptideString << ' ' << match.varMods << " ["
        << match.readableVarMods << "] [" << match.conciseVarMods << "]\n";
    for (const zv_matrix* matrix :
         {&match.correctionMatrix, &match.perfectObservedMatrix, &match.predictionMatrix}) {
        out << "matrix";
        for (const auto& column : matrix->data()) {
            out << " |";
            for (const double value : column)
                out << ' ' << value;
        }
        out << '\n';
    }
    const auto& charge = match.chargeStateData.getBody();
    out << "charge " << charge.matchedRho << ' ' << charge.matchedFraction << ' '
        << charge.totalIntensity << ' ' << charge.correctedSPPwidth << '\n';
    for (const auto& component : match.components) {
        const auto& body = component.getBody();
        // XML keeps the m/z to six decimals, and the mass follows from it.
        if (asXmlKeepsIt) {
            std::ostringstream mz;
            mz << std::fixed << std::setprecision(6) << body.mz;
            out << "partner " << body.name << ' ' << mz.str();
        } else
            out << "partner " << body.name << ' ' << body.relativeMass << ' ' << body.mz << ' '
                << body.varMods << ' ' << body.summedMods;
        out << '\n';
        for (const auto& record : body.records) {
            out << "  file " << record.fileIndex << ' ' << record.identification << ' '
                << (asXmlKeepsIt || record.hasAbsoluteValue) << record.absoluteValue << ' '
                << record.hasMatchedRho << record.matchedRho << ' ' << record.hasMatchedFraction
                << record.matchedFraction << " xic " << record.xic.getPeakStartIndex() << ' '
                << record.xic.getPeakEndScanId() << ' ' << record.xic.getNumPoints() << " peptides";
            // XML lists the peptide matches of an identified partner only.
            for (const auto& key : record.peptides) {
                if (!asXmlKeepsIt || record.identification == 1)
                    out << ' ' << key.serialise();
            }
            for (const auto& range : record.ranges) {
                const auto& r = range.getBody();
                out << " range " << r.startRt << '-' << r.endRt << ':' << r.startScan << '-'
                    << r.endScan;
            }
            out << '\n';
        }
    }
    for (const auto& [name, ratio] : match.peptideRatios) {
        const auto& r = ratio.getBody();
        out << "ratio " << name << ' ' << r.value << ' ' << r.quality << ' ' << r.status << ' '
            << r.valid << r.set << r.include << r.usedForAverage << '\n';
    }
    for (const auto& [hit, member] : match.hits)
        out << "hit " << hit << '.' << member << '\n';
    for (const auto* marks : {&match.excluded, &match.outliers, &match.usedForAverage}) {
        out << "marks";
        for (const auto& [name, refs] : *marks) {
            for (const auto& [hit, member] : refs)
                out << ' ' << name << '@' << hit << '.' << member;
        }
        out << '\n';
    }
    return out.str();
}

} // namespace zentavo
