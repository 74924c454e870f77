// The per-summary row of the SQL summary cache: the source-rank codes of both sides and the
// queries whose first-pass match is significant, each kept in a blob.

#include <cstddef>

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/match_table.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

const MiscData& zv_peptidesumsql::loadMisc() const {
    SqlReadCaches& caches = readCaches();
    if (caches.misc)
        return *caches.misc;
    static const MiscData kNone;
    auto rows = connection_->run(
        "SELECT cached_data__misc.params_id, cached_data__misc.src_ranks_active_sec, "
        "cached_data__misc.src_ranks_inactive_sec, "
        "cached_data__misc.query_has_significant_1st_pass_target, "
        "cached_data__misc.query_has_significant_1st_pass_decoy FROM cached_data__misc "
        "WHERE (cached_data__misc.params_id=?)",
        {paramsId_});
    // Without a row, the next question asks again.
    if (!rows)
        return kNone;
    // The engine keeps a code for each rank its queries may have, and no more.
    const std::size_t mostCodes =
        storedSize(resultsFile_.getNumQueries(0), 2 * zentavo::zv_peptidesummary::PEPS_PER_QUERY);
    MiscData misc;
    // A damaged blob gives what its bytes hold.
    decodeSourceRanks(rows.blob(1), misc.srcRanksActive, mostCodes);
    decodeSourceRanks(rows.blob(2), misc.srcRanksInactive, mostCodes);
    decodeFlags(rows.blob(3), misc.significant1stPassTarget);
    decodeFlags(rows.blob(4), misc.significant1stPassDecoy);
    return caches.misc.emplace(std::move(misc));
}

void zv_peptidesumsql::getQueryHasSignificant1stPass(std::vector<bool>& target,
                                                     std::vector<bool>& decoy) const {
    const std::lock_guard lock(mutex_);
    const MiscData& misc = loadMisc();
    target = misc.significant1stPassTarget;
    decoy = misc.significant1stPassDecoy;
}

void zv_peptidesumsql::getSrcRankAndSection(std::vector<unsigned short>& active,
                                            std::vector<unsigned short>& inactive) const {
    const std::lock_guard lock(mutex_);
    const MiscData& misc = loadMisc();
    active = misc.srcRanksActive;
    inactive = misc.srcRanksInactive;
}

} // namespace kestrix_internal
