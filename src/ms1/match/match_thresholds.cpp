// The quality thresholds of a match's ratios, and the copy of a match for another quantitation.

#include "kestrix/ms1/match.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/integration.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/results/results_file.hpp"
#include "platform/numbers.hpp"

#include <cmath>

namespace zentavo {

namespace {

using Body = zv_ms1quant_match_body;
using Ratio = zv_ms1quant_match_ratio;

/// An elution-profile threshold of 0 or below stands for no limit worth the name.
constexpr double kNoFitThreshold = 999.0;
/// The bits that make a ratio's value meaningless.
constexpr int kInvalidValueBits =
    Ratio::RS_NODATA | Ratio::RS_NEGATIVERATIO | Ratio::RS_INFINITERATIO | Ratio::RS_ZERORATIO;

double threshold(const std::string& text) {
    return kestrix_internal::toDouble(text);
}

/// The status of a ratio after the tests, starting from its own.
int judge(const Ratio& ratio, const zv_quant_method& method,
          const zv_ms1quant_charge_state& chargeState) {
    // Clears the bits that the tests below decide afresh, so an old failure of these kinds is not
    // in the result unless it happens again. Bits outside the mask, such as RS_ZERORATIO, pass
    // through from the ratio's own status.
    int status =
        ratio.getStatus() & ~(Ratio::RS_ISOLATEDPRECURSORFAILED | Ratio::RS_TOTALINTENSITYFAILED |
                              Ratio::RS_INTEFERENCEFAILED | Ratio::RS_INFINITERATIO |
                              Ratio::RS_NEGATIVERATIO | Ratio::RS_NODATA | Ratio::RS_FITEXYSIGMA);
    const zv_quant_quality* quality = method.getQuality();
    // The test runs only when the quality section exists and the setting is both present and
    // switched on. The comparison is strict: with a threshold of 0.5, a matched fraction of 0.5
    // passes and 0.4 sets the bit.
    if (quality != nullptr && quality->haveIsolatedPrecursor() && quality->isIsolatedPrecursor() &&
        threshold(quality->getIsolatedPrecursorThreshold()) > chargeState.getMatchedFraction())
        status |= Ratio::RS_ISOLATEDPRECURSORFAILED;
    if (quality != nullptr && quality->haveTotalIntensity() && quality->isTotalIntensity() &&
        threshold(quality->getTotalIntensityThreshold()) > chargeState.getTotalIntensity())
        status |= Ratio::RS_TOTALINTENSITYFAILED;
    const zv_quant_integration* integration = method.getIntegration();
    // This setting has no separate switch: its presence alone turns the test on.
    if (integration != nullptr && integration->haveMatchedRho() &&
        threshold(integration->getMatchedRho()) > chargeState.getMatchedRho())
        status |= Ratio::RS_INTEFERENCEFAILED;
    const double value = ratio.getValue();
    if (std::isinf(value))
        status |= Ratio::RS_INFINITERATIO;
    // A ratio of exactly 0 gets this bit too, and minus infinity gets it besides RS_INFINITERATIO.
    // NaN compares false here, so it needs the test of its own below.
    if (value <= 0.0)
        status |= Ratio::RS_NEGATIVERATIO;
    if (std::isnan(value))
        status |= Ratio::RS_NODATA;
    if (integration != nullptr && integration->haveElutionProfileCorrelationThreshold()) {
        double limit = threshold(integration->getElutionProfileCorrelationThreshold());
        // A larger quality value is the worse one in this test. With a limit of 0.1 a value of 0.2
        // fails; with a limit of 0 the limit becomes 999 and 0.2 passes.
        if (limit <= 0.0)
            limit = kNoFitThreshold;
        if (ratio.getQuality() > limit)
            status |= Ratio::RS_FITEXYSIGMA;
    }
    return status;
}

} // namespace

void Body::applyThresholds() {
    if (quantitation == nullptr)
        return;
    for (auto& [name, ratio] : peptideRatios)
        applyThresholds(ratio);
}

// Needs `quantitation` to be set, because the method is read through it; the overload above
// returns early when it is null.
void Body::applyThresholds(Ratio& ratio) {
    const int status = judge(ratio, quantitation->getQuantitationMethod(), chargeStateData);
    // Validity and inclusion are separate. A ratio that fails only the precursor fraction keeps a
    // valid value but is left out, while a NaN ratio loses both.
    ratio.setValid((status & kInvalidValueBits) == 0);
    if (status > Ratio::RS_OK) {
        // Failures found before stay: a ratio is never cleared of them here.
        ratio.setStatus(ratio.getStatus() | status);
        ratio.setInclude(false);
    } else if (ratio.getStatus() == Ratio::RS_OK) {
        // Fine before and fine now: returning here leaves the include flag and the hits' exclusion
        // sets as they were, so an exclusion made elsewhere survives another run.
        return;
    } else {
        ratio.setStatus(status);
        ratio.setInclude(true);
    }
    // Brings the exclusion sets of the hits into line with the flag just set, under the ratio's
    // name. References that no longer resolve to a hit are skipped.
    for (const HitRef& hit : hits) {
        if (findHit(hit) == nullptr)
            continue;
        if (ratio.isIncluded())
            clearHitRatioSet(excluded, hit, ratio.getRatioName());
        else
            setHitRatioSet(excluded, hit, ratio.getRatioName());
    }
}

// The copy belongs to `owner` and takes the new key and data source. `hits` and `excluded` are not
// taken from the source, while the ratios come over with the status they had.
Body::zv_ms1quant_match_body(const Body& source, zv_ms1quantitation& owner,
                             const zv_vorlexresfilebase& resfile, int key, int dataSource,
                             bool queriesFromMergedResults)
    : quantitation(&owner), keyId(key), dataSourceId(dataSource),
      firstXicScanId(source.firstXicScanId), lastXicScanId(source.lastXicScanId),
      displayIntensity(source.displayIntensity), chargeState(source.chargeState),
      chargeType(source.chargeType), chargeStateData(source.chargeStateData),
      peptideString(source.peptideString), varMods(source.varMods),
      readableVarMods(source.readableVarMods), conciseVarMods(source.conciseVarMods),
      correctionMatrix(source.correctionMatrix),
      perfectObservedMatrix(source.perfectObservedMatrix),
      predictionMatrix(source.predictionMatrix), peptideRatios(source.peptideRatios) {
    for (const zv_ms1quant_match_component& from : source.components) {
        zv_ms1quant_match_component_body copy(from, source.chargeState);
        for (std::size_t i = 0; i < copy.records.size(); ++i) {
            // The records of the copy and of the source run in parallel, so one index serves both.
            const auto& fromRecord = from.getBody().records[i];
            auto& record = copy.records[i];
            const int fileIndex = from.getFileIndex(static_cast<int>(i));
            record.fileIndex = fileIndex;
            record.identification = from.isComponentIdentified(fileIndex)
                                        ? zv_ms1quant_match_component_body::kIdentified
                                        : zv_ms1quant_match_component_body::kCreated;
            record.hasAbsoluteValue = fromRecord.hasAbsoluteValue;
            record.absoluteValue = fromRecord.absoluteValue;
            record.hasMatchedRho = fromRecord.hasMatchedRho;
            record.matchedRho = fromRecord.matchedRho;
            record.hasMatchedFraction = fromRecord.hasMatchedFraction;
            record.matchedFraction = fromRecord.matchedFraction;
            // The keys are rebuilt from nothing; otherwise the source's query numbers would stay
            // beside the renumbered ones.
            record.peptides.clear();
            for (int k = 1; k <= from.getNumPeptides(fileIndex); ++k) {
                int query = 0;
                int rank = 0;
                from.getPeptideKey(fileIndex, k, query, rank);
                // Queries numbered within one data source are translated to their numbers in the
                // merged results. Those already numbered that way are kept, as a second
                // translation would point to other queries.
                if (!queriesFromMergedResults)
                    query = resfile.getMultiFileQueryNumber(query, dataSource);
                record.peptides.insert(zv_peptide_quant_key(query, rank));
            }
        }
        components.emplace_back(copy);
    }
}

} // namespace zentavo
