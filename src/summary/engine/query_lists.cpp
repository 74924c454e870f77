// The queries that a search has not explained, as lists for searching them again.

#include <algorithm>
#include <cmath>

#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {
namespace {

using QL_FLAG = zv_peptidesummary::QL_FLAG;
using enum zv_peptidesummary::QL_FLAG;

/// By QL_FLAG.
constexpr const char* kListNames[] = {"All", "Unassigned", "Below identity", "Below homology",
                                      "ignoreIonsScoreBelow"};

/// The queries without a best match that reaches `limitOf(query, matchType)`.
template <typename Limit>
std::vector<int> queriesBelow(const zv_peptidesummarybase& summary, Limit limitOf) {
    std::vector<int> queries;
    // Queries count from 1, so the last one is numQueries() itself.
    for (int query = 1; query <= summary.numQueries(); ++query) {
        zv_peptide* best = nullptr;
        // A query without a match at rank 1 is listed whatever the limit, and `limitOf` is not
        // called for it.
        if (!summary.getPeptide(query, 1, best)) {
            queries.push_back(query);
            continue;
        }
        const double score = best->getIonsScore();
        // The comparison is strict: with a limit of 30, a score of 29.9 is listed and one of 30 is
        // not.
        if (score < limitOf(query, best->getIsFromLibrary() ? DM_SPECTRAL_LIBRARY : DM_FASTA))
            queries.push_back(query);
    }
    return queries;
}

std::vector<int> insignificantQueries(const zv_peptidesummarybase& summary, bool byHomology) {
    // The thresholds take the probability as "one in X", so 0.05 becomes 20. At 0 or below the
    // division has no useful result, and 1 or more sets no level, so the list is then empty.
    if (summary.minProbability() <= 0 || summary.minProbability() >= 1)
        return {};
    const double oneInX = 1 / summary.minProbability();
    return queriesBelow(summary, [&](int query, DB_MATCH_TYPE matchType) {
        // A homology threshold of 0 means there is none, and the identity threshold takes its
        // place: with homology 0 and identity 38 the limit is 38. The same 0 steers the identity
        // list straight to its own threshold.
        const int homology = byHomology ? summary.getHomologyThreshold(query, oneInX, 1) : 0;
        return homology != 0 ? homology
                             : summary.getPeptideIdentityThreshold(query, oneInX, matchType);
    });
}

} // namespace

std::string zv_peptidesummarybase::getQueryList(QL_FLAG flag, bool list) {
    constexpr const char* name = "kestrix_internal::zv_peptidesummarybase::getQueryList";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, name, flag);
    if (!checkCreated(name, CT_ALLDONE))
        return {};
    // Only the list of queries is read from the cache. The title, asked for with `list` false, is
    // put together below even when a cache is open.
    if (list && isCacheOpen()) {
        std::string stored = cache_->getQueryList(flag);
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, name, stored);
        return stored;
    }

    std::string text;
    // The flag is also the index into `kListNames`, hence the range check before it is used; a
    // flag outside the range gives an empty text. QL_ALL gives its name for either value of
    // `list`, as no queries are gathered for it here.
    if (flag == QL_ALL)
        text = kListNames[flag];
    else if (flag > QL_ALL && flag <= QL_LAST)
        text = list ? join(listQueries(flag), ", ", [](int query) { return std::to_string(query); })
                    : kListNames[flag] + describeParameters();
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, name);
    return text;
}

// Expects a flag after QL_ALL and up to QL_LAST, as getQueryList() checks. What is neither of the
// two flags named here is taken as homology or identity.
std::vector<int> zv_peptidesummarybase::listQueries(QL_FLAG flag) {
    if (flag == QL_UNASSIGNED)
        return unassignedQueries();
    if (flag != QL_IGNORE_IONS_SCORE_BELOW)
        return insignificantQueries(*this, flag == QL_BELOW_HOMOLOGY);
    // Without this return, a summary with no such limit would still list its queries that have no
    // match, since queriesBelow() adds those before it looks at the limit.
    if (ignoreIonsScoreBelow_ == 0)
        return {};
    return queriesBelow(*this, [&](int query, DB_MATCH_TYPE) {
        // From 1 up the setting is itself a score. Below 1 it is turned into a threshold for each
        // query, rounded down: 27.8 becomes 27, so a score of 27.3 is not listed.
        return ignoreIonsScoreBelow_ >= 1
                   ? ignoreIonsScoreBelow_
                   : std::floor(getIgnoreIonsScoreThreshold(query, typeSummary()));
    });
}

// Begins with a space because getQueryList() appends it directly to the list's name.
std::string zv_peptidesummarybase::describeParameters() const {
    return concat(" flags=", std::to_string(getFlags()),
                  " minProbability=", formatGeneral(minProbability()),
                  " maxHitsToReport=", std::to_string(maxHitsToReport()),
                  " unigeneIndexFile=", formatAccess().unigeneIndexFile(),
                  " ignoreIonsScoreBelow=", formatGeneral(ignoreIonsScoreBelow_),
                  " minPepLenInPepSummary=", std::to_string(getMinPepLenInPepSummary()),
                  " singleHit=", singleHit_, " flags2=", std::to_string(getFlags2()));
}

} // namespace kestrix_internal
