/*
 * Sets up a precursor quantitation from a peptide summary and a quantitation method, and answers
 * basic questions about its contents. The constructor reports an unsuitable protocol or an unknown
 * reference database through the error handler, and construction still completes. Matches are
 * looked up by peptide key and statuses by query and rank. Clearing them also marks the cached
 * orders as stale, which the numbered lookups depend on. The list of ratio names made here drives
 * the rebuilding of peptide ratios after a load.
 */
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/logging/error_list.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "ms1/quantitation/kept_match_values.hpp"
#include "ms1/quantitation/modification_names.hpp"
#include "ms1/quantitation/ratio_names.hpp"
#include "ms1/quantitation/reference_database.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace zentavo {

namespace {

// The number stands between spaces, and isDataCached searches for it with them, so it can't match
// inside a longer number such as 124091.
constexpr const char* kAllFixes = " 12409 ";

// The comparison is exact, so a type in other letter case is rejected and the constructor reports
// it.
bool isPrecursorProtocol(const std::string& type) {
    return type == "precursor" || type == "average" || type == "replicate";
}

/// The average protocol finds its reference protein only in the database it names, if it names
/// one: a name that is no database of the search leaves every protein without a ratio.
void warnOfUnknownReferenceDatabase(const zv_ms1quantitation& quantitation,
                                    const zv_quant_average* average) {
    if (average == nullptr || !average->haveReferenceDatabase())
        return;
    const std::string name = average->getReferenceDatabase();
    const zv_searchparams& params = quantitation.getSummary().getResfile().params();
    if (kestrix_internal::databaseNumberNamed(params, name) < 0)
        quantitation.getErrorHandler()->setError(zv_errs::ERR_KTX_MS1QUANTITATION_NO_REF_DATABASE,
                                                 name, average->getReferenceAccession());
}

} // namespace

// Keeps a pointer to the summary, which must therefore outlive this object. The status table is
// sized by the number of queries in the results file.
zv_ms1quantitation::zv_ms1quantitation(const zv_peptidesummary& summary,
                                       const zv_quant_method& method)
    : zv_customquantitation(method), summary_(&summary),
      peptideStatuses(summary.getResfile().getNumQueries()), fixesApplied(kAllFixes) {
    const zv_quant_protocol* protocol = method.getProtocol();
    if (protocol == nullptr) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_MS1QUANTITATION_FAILEDINIT,
                                    "results file quantitation method has no protocol");
    } else if (!isPrecursorProtocol(protocol->getType())) {
        getErrorHandler()->setError(
            zv_errs::ERR_KTX_MS1QUANTITATION_FAILEDINIT,
            "results file quantitation method protocol is not Precursor, Average or Replicate");
    } else {
        // The check reads the summary through this object, which works because the initialiser
        // list has already set the pointer.
        warnOfUnknownReferenceDatabase(*this, protocol->getAverage());
    }
}

zv_ms1quantitation::~zv_ms1quantitation() {
    // The merged results' files close with the last chromatogram that reads from them.
    mergedCacheFiles.clear();
}

// The presence of average settings decides, not the protocol's type text. Ratio names, protein
// ratios and matched statuses all branch on this answer.
bool zv_ms1quantitation::isAverageProtocol() const {
    const zv_quant_protocol* protocol = getQuantitationMethod().getProtocol();
    return protocol != nullptr && protocol->getAverage() != nullptr;
}

void zv_ms1quantitation::clearMatches() {
    peptideStatuses.clear();
    matches.clear();
    matchesByText.clear();
    // The cached orders hold pointers to matches and places in the status table. Both refer to
    // what was just cleared, so they must be rebuilt before the next numbered lookup.
    matchOrderStale_ = statusOrderStale_ = true;
}

// Writes a copy to the output only when the key is found; otherwise the caller's object keeps its
// old content.
bool zv_ms1quantitation::findMatch(zv_peptide_quant_key key, zv_ms1quant_match* match) const {
    const auto found = matches.find(key);
    if (found == matches.end())
        return false;
    *match = found->second;
    return true;
}

bool zv_ms1quantitation::findPeptideStatus(int query, int rank,
                                           zv_ms1quant_peptide_status* status) const {
    const std::uint32_t place = peptideStatuses.placeOf(query, rank);
    if (place == StatusTable::kNone)
        return false;
    *status = peptideStatuses.handleAt(place);
    return true;
}

// Counts different sequences among the keys. Keys without a stored match are ignored, while empty
// matches together count as one sequence: AAK, AAK, CCR and one empty match give 3.
int zv_ms1quantitation::countDistinctPeptides(const std::vector<zv_peptide_quant_key>& keys) const {
    // Views of the stored matches' own texts, which stay while this object is not changed.
    std::vector<std::string_view> sequences;
    sequences.reserve(keys.size());
    for (const zv_peptide_quant_key& key : keys) {
        // An empty match reads as the empty sequence.
        if (const zv_ms1quant_match* match = findStoredMatch(key))
            sequences.push_back(match->isEmpty()
                                    ? std::string_view()
                                    : std::string_view(match->getBody()->peptideString));
    }
    // Only neighbouring duplicates are dropped by the next step, so the sequences must be sorted
    // first.
    std::ranges::sort(sequences);
    return static_cast<int>(
        std::ranges::distance(sequences.begin(), std::ranges::unique(sequences).begin()));
}

// Keeps running sums and a count for each key, leaving the division to the reader. Two fits with
// chi2 of 2 and 4 leave a sum of 6 and a count of 2.
void zv_ms1quantitation::accumulateFit(FitAccumulator& sums, const zv_peptide_quant_key& key,
                                       const zv_fitexy_result& fit) {
    FitSums& entry = sums[key];
    ++entry.count;
    entry.sigmaB += fit.getSigmaB();
    entry.chi2 += fit.getChi2();
    entry.q += fit.getQ();
}

bool zv_ms1quantitation::isDataCached(MS1QUANT_BUGFIX_NUM fix) const {
    struct FixText {
        MS1QUANT_BUGFIX_NUM fix;
        const char* text;
    };
    static constexpr FixText kFixes[] = {{BUGFIX_12409, " 12409 "}};
    const auto* row = std::ranges::find(kFixes, fix, &FixText::fix);
    // A fix without a row in the table gives false, and the first test keeps the end of the table
    // from being dereferenced.
    return row != std::end(kFixes) && fixesApplied.find(row->text) != std::string::npos;
}

} // namespace zentavo

namespace kestrix_internal {

// The average protocol yields exactly one empty name, so callers that loop over the names still
// run once. Otherwise the names come in the method's report order, numbered from 0.
std::vector<std::string> reportRatioNames(const zentavo::zv_ms1quantitation& quantitation) {
    if (quantitation.isAverageProtocol())
        return {std::string()};
    const zentavo::zv_quant_method& method = quantitation.getQuantitationMethod();
    std::vector<std::string> names;
    for (int r = 0; r < method.getNumberOfReportRatios(); ++r)
        names.push_back(method.getReportRatioByNumber(r)->getName());
    return names;
}

} // namespace kestrix_internal
