// The summary parameters with which the server's own reports would show a results file.

#include <algorithm>

#include "kestrix/results/search_params.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"

namespace zentavo {
namespace {

using namespace kestrix_internal;

/// A report program of the server, and the flags that it summarises with.
struct Report {
    std::string script;
    unsigned int flags = ZVRES_MAXHITS_OVERRIDES_MINPROB;
    unsigned int flags2 = ZVPEPSUM_NONE;
};

double significanceLevel(const zv_vorlexresfilebase& resfile, const zv_vorlexoptions& options) {
    const double firstPass = resfile.getFirstPassThreshold();
    const bool usable = firstPass > zv_vorlexresultsbase::probability_lower_bound && firstPass <= 1;
    return usable ? firstPass : options.getSigThreshold();
}

double ignoreIonsScoreBelow(const zv_vorlexoptions& options) {
    switch (options.getDisplayNonSignificantMatches()) {
    case 0:
        return -1.0; // Ignore all that is not significant.
    case 1:
        return 0.0;
    default:
        return options.getIgnoreIonsScoreBelow();
    }
}

bool usesPercolator(const zv_vorlexresfilebase& resfile, const zv_vorlexoptions& options) {
    const bool possible = resfile.params().getDECOY() > 0 && !resfile.isErrorTolerant() &&
                          resfile.getNumQueries() >= options.getPercolatorMinQueries() &&
                          resfile.getNumSeqsAfterTax() >= options.getPercolatorMinSequences();
    // A search that says neither yes (1) nor no (0) leaves it to the server.
    const int asked = resfile.params().getPERCOLATE();
    return possible && (asked == 1 || (asked != 0 && options.isPercolator()));
}

Report fingerprintReport(const zv_vorlexoptions& options) {
    Report report{options.getResultsPerlScript()};
    report.flags |= ZVRES_GROUP_PROTEINS | ZVRES_SHOW_SUBSETS;
    return report;
}

Report smallSearchReport(const zv_vorlexresfilebase& resfile, const zv_vorlexoptions& options) {
    Report report{options.getResultsPerlScript()};
    report.flags |= ZVRES_GROUP_PROTEINS;
    if (options.getShowSubsets() > 0)
        report.flags |= ZVRES_SHOW_SUBSETS;
    if (options.isRequireBoldRed())
        report.flags |= ZVRES_REQUIRE_BOLD_RED;
    const int sequences = resfile.getNumSeqsAfterTax();
    if (sequences > 0 && options.getMudpitSwitch() < resfile.getNumQueries() / sequences)
        report.flags |= ZVRES_MUDPIT_PROTEIN_SCORE;
    return report;
}

Report familyReport(const zv_vorlexoptions& options) {
    Report report{options.getResultsPerlScript_2()};
    report.flags |= ZVRES_CLUSTER_PROTEINS | ZVRES_MUDPIT_PROTEIN_SCORE | ZVRES_SHOW_SUBSETS;
    report.flags2 |= ZVPEPSUM_USE_HOMOLOGY_THRESH;
    return report;
}

Report peptideReport(const zv_vorlexresfilebase& resfile, const zv_vorlexoptions& options) {
    Report report = resfile.getNumQueries() < options.getProteinFamilySwitch()
                        ? smallSearchReport(resfile, options)
                        : familyReport(options);
    if (resfile.isErrorTolerant() && resfile.params().getErrTolParentFilename().empty())
        report.flags |= ZVRES_INTEGRATED_ERR_TOL;
    if (usesPercolator(resfile, options))
        report.flags2 |= ZVPEPSUM_PERCOLATOR;
    if (resfile.versionGreaterOrEqual(2, 4, 100))
        report.flags2 |= ZVPEPSUM_REMOVE_CHIMERIC_DUPES;
    if (contains(options.getResultsCache(), fileNameOf(report.script)))
        report.flags2 |= ZVPEPSUM_USE_CACHE;
    return report;
}

} // namespace

std::string
zv_vorlexresfilebase::get_zv_vorlexresults_params(const zv_vorlexoptions& options,
                                                  zv_vorlexresults_params& summaryParams) const {
    const bool usePeptideSummary = anyMSMS() || anyTag();
    const Report report =
        usePeptideSummary ? peptideReport(*this, options) : fingerprintReport(options);

    summaryParams.setUsePeptideSummary(usePeptideSummary);
    summaryParams.setFlags(report.flags);
    summaryParams.setFlags2(report.flags2);
    summaryParams.setMinProbability(significanceLevel(*this, options));
    summaryParams.setTargetFDR(params().getTARGET_FDR_PERCENT() / 100);
    summaryParams.setTargetFDRType(DS_COUNT_SEQUENCE);
    summaryParams.setMaxHitsToReport(std::max(0, params().getREPORT()));
    summaryParams.setIgnoreIonsScoreBelow(ignoreIonsScoreBelow(options));
    summaryParams.setMinPepLenInPeptideSummary(options.getMinPepLenInPepSummary());
    return report.script;
}

std::string zv_vorlexresfilebase::get_zv_vorlexresults_params(
    const zv_vorlexoptions& options, unsigned int* flags, double* minProbability,
    int* maxHitsToReport, double* ignoreIonsScoreBelow, unsigned int* minPepLenInPepSummary,
    bool* usePeptideSummary, unsigned int* flags2) const {
    zv_vorlexresults_params chosen;
    std::string script = get_zv_vorlexresults_params(options, chosen);
    storeIfWanted(flags, chosen.getFlags());
    storeIfWanted(minProbability, chosen.getMinProbability());
    storeIfWanted(maxHitsToReport, chosen.getMaxHitsToReport());
    storeIfWanted(ignoreIonsScoreBelow, chosen.getIgnoreIonsScoreBelow());
    storeIfWanted(minPepLenInPepSummary,
                  static_cast<unsigned int>(chosen.getMinPepLenInPeptideSummary()));
    storeIfWanted(usePeptideSummary, chosen.isUsePeptideSummary());
    storeIfWanted(flags2, chosen.getFlags2());
    return script;
}

} // namespace zentavo
