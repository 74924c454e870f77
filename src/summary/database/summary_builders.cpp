// How a results database makes the engines behind the public summaries.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/database/database_protein_summary.hpp"

namespace zentavo {

using kestrix_internal::zv_peptidesummarybase;
using kestrix_internal::zv_proteinsummarybase;
using kestrix_internal::zv_vorlexresultsbase;

// Matches and proteins ask the public summary while they are loaded, so it must have its engine
// before that engine is initialised.

void zv_vorlexresfile_vxq::buildPeptideSummaryImpl(
    zv_peptidesummary& summary, const zv_vorlexresults_params& params,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_peptidesummarybase>& summaryEngine) const {
    // makeValidParams fills this in next to the settled parameters. The constructor does not take
    // it, so it is carried separately to initialiseSummary.
    double cacheMinProbability = 0;
    const auto valid = zv_peptidesummarybase::makeValidParams(*this, params, &cacheMinProbability);
    const auto engine = std::make_shared<kestrix_internal::zv_peptidesummary_vxq>(
        valid, *this, summary, static_cast<std::uint32_t>(instanceSerial()));
    // Both out-parameters share ownership of one engine, each seen through a different base, so
    // the engine lives until the last of them lets go. They are references to the caller's
    // pointers, so they stay set even if initialiseSummary throws.
    summaryEngine = engine;
    resultsEngine = engine;
    engine->initialiseSummary(valid, cacheMinProbability);
}

void zv_vorlexresfile_vxq::buildProteinSummaryImpl(
    zv_proteinsummary& summary, const zv_vorlexresults_params& params,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_proteinsummarybase>& summaryEngine) const {
    // The parameters are settled while the arguments are evaluated, so the engine is constructed
    // with the settled set and not with what the caller passed in.
    const auto engine = std::make_shared<kestrix_internal::zv_proteinsummary_vxq>(
        zv_proteinsummarybase::getProteinSummaryParams(*this, params), *this, summary);
    summaryEngine = engine;
    resultsEngine = engine;
    // Has to stay last, for the reason given above for peptide summaries: both pointers must
    // already lead to the engine.
    engine->initialise();
}

std::string
zv_vorlexresfile_vxq::getPepSumCacheFilename(const zv_vorlexresults_params& params) const {
    // Asks the engine class and not an engine, so no summary is built here just to learn the name.
    return kestrix_internal::zv_peptidesummary_vxq::getPepSumCacheFilename(*this, params);
}

std::string
zv_vorlexresfile_vxq::getPepSumCacheFilename(unsigned int flags, double minProbability,
                                             int maxHitsToReport, const char* unigeneIndexFile,
                                             double ignoreIonsScoreBelow, int minPepLenInPepSummary,
                                             const char* singleHit, unsigned int flags2) const {
    // After the results file, the arguments go on in the order of the signature. Several of them
    // convert silently to one another, so a swapped pair would still compile.
    return kestrix_internal::zv_peptidesummary_vxq::getPepSumCacheFilename(
        *this, flags, minProbability, maxHitsToReport, unigeneIndexFile, ignoreIonsScoreBelow,
        minPepLenInPepSummary, singleHit, flags2);
}

} // namespace zentavo
