// How a results database makes the engines behind the public summaries. Until its peptide
// summaries exist, a results database gets the peptide summary of a file that could not be read:
// no matches, and no cache to make.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "summary/database/database_protein_summary.hpp"
#include "summary/null/null_summary.hpp"

namespace zentavo {

using kestrix_internal::zv_peptidesummarybase;
using kestrix_internal::zv_proteinsummarybase;
using kestrix_internal::zv_vorlexresultsbase;

void zv_vorlexresfile_vxq::buildPeptideSummaryImpl(
    zv_peptidesummary& summary, const zv_vorlexresults_params&,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_peptidesummarybase>& summaryEngine) const {
    summaryEngine = kestrix_internal::makeNullSummary(*this, summary);
    resultsEngine = summaryEngine;
}

void zv_vorlexresfile_vxq::buildProteinSummaryImpl(
    zv_proteinsummary& summary, const zv_vorlexresults_params& params,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_proteinsummarybase>& summaryEngine) const {
    const auto engine = std::make_shared<kestrix_internal::zv_proteinsummary_vxq>(
        zv_proteinsummarybase::getProteinSummaryParams(*this, params), *this, summary);
    summaryEngine = engine;
    resultsEngine = engine;
    engine->initialise();
}

std::string zv_vorlexresfile_vxq::getPepSumCacheFilename(const zv_vorlexresults_params&) const {
    return {};
}

std::string zv_vorlexresfile_vxq::getPepSumCacheFilename(unsigned int, double, int, const char*,
                                                         double, int, const char*,
                                                         unsigned int) const {
    return {};
}

bool zv_vorlexresfile_vxq::willCreatePepSumCache(const zv_vorlexresults_params&,
                                                 const zv_vorlexoptions&,
                                                 std::string& cacheFileName, unsigned int&) const {
    cacheFileName.clear();
    return false;
}

bool zv_vorlexresfile_vxq::willCreatePepSumCache(const zv_vorlexresults_params&) const {
    return false;
}

bool zv_vorlexresfile_vxq::willCreatePepSumCache(unsigned int, double, int, const char*, double,
                                                 int, const char*, unsigned int) const {
    return false;
}

} // namespace zentavo
