// The intensities of the components of a reporter or multiplex method, measured match by match in
// the fragment spectra while a peptide summary is made. A member of the summary's engine that
// needs the extractors of this module.

#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "kestrix/results/input_query.hpp"
#include "logging/log_macros.hpp"
#include "quantitation/extraction/multiplex_extractor.hpp"
#include "quantitation/extraction/reporter_extractor.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// Progress is reported every so many queries.
constexpr int kProgressInterval = 1000;
/// Mismatched lists are reported this often in the life of the process, and then no more.
constexpr int kMaxLengthMismatchReports = 3;

std::atomic<int>& lengthMismatches() {
    static std::atomic<int> count{0};
    return count;
}

struct ExtractorChoice {
    std::unique_ptr<zv_quant_extractor> extractor;
    int maxRank = 0;
};

/// Reporter ions are read for the best match of a spectrum only: they do not depend on it.
/// Multiplex fragments do, and every rank is measured.
ExtractorChoice chooseExtractor(const zv_vorlexresfilebase& resfile, const zv_quant_method& method,
                                int maxRank) {
    const std::string protocol = method.getProtocol()->getType();
    if (protocol == "reporter")
        return {std::make_unique<zv_quant_reporter_extractor>(resfile, method), 1};
    if (protocol == "multiplex")
        return {std::make_unique<zv_quant_multiplex_extractor>(resfile, method), maxRank};
    return {};
}

} // namespace

void zv_peptidesummarybase::extractComponentIntensities(const zv_quant_method& method,
                                                        bool& ok) const {
    const zv_vorlexresfilebase& resfile = getResfile();
    ExtractorChoice choice = chooseExtractor(resfile, method, getMaxRankValue());
    if (!choice.extractor)
        return;
    zv_quant_extractor& extractor = *choice.extractor;
    if (extractor.hasError()) {
        setResfileError(zv_errs::ERR_KTX_MS2QUANTITATION_FAILEDINIT, extractor.errorText());
        ok = false;
        return;
    }
    ComponentIntensities& held = componentIntensities_;
    for (int c = 0; c < method.getNumberOfComponents(); ++c)
        held.componentNumbers.emplace(method.getComponentByNumber(c)->getName(), c);

    zv_umod_configfile unimod;
    if (!resfile.getUnimod(&unimod, true))
        return;
    // A peptide engine always serves a peptide summary.
    const zv_quant_helper eligibility(static_cast<const zv_peptidesummary&>(getResults()), method,
                                      unimod, -1);
    if (!eligibility.isValid()) {
        setResfileError(zv_errs::ERR_KTX_MS2QUANTITATION_FAILEDINIT,
                        eligibility.getLastErrorString());
        return;
    }

    const int queries = numQueries();
    int counted = 0;
    std::vector<double> corrected;
    std::vector<double> raw;
    std::string reason;
    for (int q = 1; q <= queries; ++q) {
        if (q % kProgressInterval == 0)
            resfile.outputKeepAlive(zv_vorlexresfilebase::KA_QUANTITATION, (100 * q) / queries, "",
                                    0, q);
        // Read once for all the ranks of the query, and only if one of them has a match.
        std::optional<zv_inputquery> query;
        bool warnedOfPeaks = false;
        for (int p = 1; p <= choice.maxRank; ++p) {
            zv_peptide* match = nullptr;
            if (!getPeptide(q, p, match) || match == nullptr)
                continue;
            reason.clear();
            if (eligibility.isPeptideQuantifiable(q, p, nullptr, 0, reason) !=
                zv_quant_helper::PEPTIDE_IS_QUANTIFIABLE) {
                KESTRIX_LOG(getLogger(), zv_log::LOGMSG_QUANT_EXCLUDING_PEPTIDE, q, p, reason);
                continue;
            }
            if (!query)
                query.emplace(resfile, q);
            if (query->getNumVals() <= 0)
                continue;
            ++counted;
            reason.clear();
            if (extractor.extract(*query, match, corrected, raw, &reason) !=
                zv_quant_extractor::kIntensities) {
                KESTRIX_LOG(getLogger(), zv_log::LOGMSG_QUANT_EXCLUDING_PEPTIDE, q, p, reason);
                continue;
            }
            if (corrected.size() != raw.size() &&
                lengthMismatches().fetch_add(1) < kMaxLengthMismatchReports)
                setResfileError(zv_errs::ERR_KTX_MS2QUANTITATION_COMPONENTS, q, p);
            bool unmeasured = false;
            for (std::size_t c = 0; c < corrected.size(); ++c) {
                // A corrected value without a raw one keeps a raw value of 0.
                const double rawValue = c < raw.size() ? raw[c] : 0.0;
                // An unmeasured component has no intensity, so every ratio that uses it is
                // missing.
                if (std::isnan(corrected[c]) || std::isnan(rawValue)) {
                    unmeasured = true;
                    continue;
                }
                held.intensities.try_emplace(
                    {q, static_cast<std::int16_t>(p), static_cast<std::int16_t>(c)}, corrected[c],
                    rawValue);
            }
            if (unmeasured && !warnedOfPeaks) {
                setResfileError(zv_errs::ERR_KTX_MS2QUANTITATION_PEAK_NOT_FINITE, q);
                warnedOfPeaks = true;
            }
        }
    }
    if (counted == 0)
        setResfileError(zv_errs::ERR_KTX_MS2QUANTITATION_QUERY_SECS);
}

} // namespace kestrix_internal
