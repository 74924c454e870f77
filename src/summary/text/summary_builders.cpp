// How a text results file makes the engines behind the public summaries.

#include "kestrix/summary/protein_summary.hpp"
#include "summary/text/text_peptide_summary.hpp"
#include "summary/text/text_protein_summary.hpp"

namespace zentavo {

using kestrix_internal::zv_peptidesummarybase;
using kestrix_internal::zv_proteinsummarybase;
using kestrix_internal::zv_vorlexresultsbase;

// Matches and proteins ask the public summary while they are loaded, so it must have its engine
// before that engine is initialised.

void zv_vorlexresfile_dat::buildPeptideSummaryImpl(
    zv_peptidesummary& summary, const zv_vorlexresults_params& params,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_peptidesummarybase>& summaryEngine) const {
    double cacheMinProbability = 0;
    const auto valid = zv_peptidesummarybase::makeValidParams(*this, params, &cacheMinProbability);
    summaryEngine =
        std::make_shared<kestrix_internal::zv_peptidesummary_dat>(valid, *this, summary);
    resultsEngine = summaryEngine;
    summaryEngine->initialiseSummary(valid, cacheMinProbability);
}

void zv_vorlexresfile_dat::buildProteinSummaryImpl(
    zv_proteinsummary& summary, const zv_vorlexresults_params& params,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_proteinsummarybase>& summaryEngine) const {
    const auto engine = std::make_shared<kestrix_internal::zv_proteinsummary_dat>(
        zv_proteinsummarybase::getProteinSummaryParams(*this, params), *this, summary);
    summaryEngine = engine;
    resultsEngine = engine;
    engine->initialise();
}

} // namespace zentavo
