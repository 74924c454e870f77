#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace kestrix_internal {
namespace {

/// The decoy bit of the summary flags: target and decoy summaries never share Percolator rows.
constexpr unsigned int kDecoyFlag = zv_vorlexresults::ZVRES_DECOY;

/// Whether a stored setting is close enough to this summary's; a NaN never is.
bool isClose(double stored, double wanted) {
    return std::abs(stored - wanted) < zv_peptidesumsql::kParameterTolerance;
}

} // namespace

std::string zv_peptidesumsql::percolatorFeatures() const {
    return (flags2_ & ZVPEPSUM_PERCOLATOR) != 0 ? resultsFile_.getEncodedPercolatorFeatures()
                                                : std::string();
}

bool zv_peptidesumsql::findParamsRow() {
    if (!connection_)
        return false;
    const std::string features = percolatorFeatures();
    int found = -1;
    int foundPercolator = -1;
    for (auto row = connection_->run(
             "SELECT params_id, percolator_params_id, min_probability, target_fdr, "
             "ignore_ions_score_below FROM cached_protein_inference__pepsum_params WHERE "
             "flags=? AND flags2=? AND resfiles=? AND max_hits_to_report=? AND "
             "min_pep_len_in_pep_summary=? AND unigene_idx_file=? AND single_hit=? AND "
             "percolator_features=? AND min_num_sig_unique_seq=? AND fdr_type=? AND "
             "valid_data=1 ORDER BY params_id",
             {flags_, flags2_, resfiles_, maxHitsToReport_, minPepLenInPeptideSummary_,
              !unigeneIndexFile_.empty(), singleHit_, features, minNumSigUniqueSequences_,
              targetFdrType_});
         row; row.next()) {
        if (isClose(row.real(2), minProbability_) && isClose(row.real(3), targetFdr_) &&
            isClose(row.real(4), ignoreIonsScoreBelow_)) {
            found = static_cast<int>(row.integer(0));
            foundPercolator = static_cast<int>(row.integer(1));
            break;
        }
    }
    if (found < 0)
        return false;
    paramsId_ = found;
    percolatorParamsId_ = foundPercolator;
    attachResultsFiles();
    openForReading_ = connection_->ok();
    return true;
}

std::string zv_peptidesumsql::damageOfCounts() {
    // Each count against the rows that it counts: a hit's lead has protein index 0, and the
    // unassigned matches stand under hit 0 of the q/p list.
    auto rows = connection_->run(
        "SELECT cached_stats__general_stats.num_hits, "
        "(SELECT COUNT(1) FROM cached_protein_inference__accessions WHERE "
        "cached_protein_inference__accessions.params_id=?1 AND "
        "cached_protein_inference__accessions.protein_index=0), "
        "cached_stats__general_stats.num_family_members, "
        "(SELECT COUNT(1) FROM cached_protein_inference__protein_families WHERE "
        "cached_protein_inference__protein_families.params_id=?1), "
        "cached_stats__general_stats.unassigned_count, "
        "(SELECT COUNT(1) FROM cached_protein_inference__q_p_list WHERE "
        "cached_protein_inference__q_p_list.params_id=?1 AND "
        "cached_protein_inference__q_p_list.hit_id=0) "
        "FROM cached_stats__general_stats WHERE cached_stats__general_stats.params_id=?1",
        {paramsId_});
    // A statement that failed has recorded its own failure, which need not be damage.
    if (!rows)
        return connection_->ok()
                   ? "parameter set " + std::to_string(paramsId_) + " has no statistics"
                   : std::string();
    constexpr std::array<std::string_view, 3> kCounts = {"num_hits", "num_family_members",
                                                         "unassigned_count"};
    for (int count = 0; count < std::ssize(kCounts); ++count) {
        const std::int64_t stored = rows.integer(2 * count);
        const std::int64_t held = rows.integer(2 * count + 1);
        if (stored != held)
            return std::string(kCounts[count]) + " of parameter set " + std::to_string(paramsId_) +
                   " is " + std::to_string(stored) + ", but the set holds " + std::to_string(held);
    }
    // Every hit's proteins have their figures: a set of hits without any has lost them.
    if (rows.integer(1) > 0 &&
        connection_->selectInteger("SELECT EXISTS (SELECT 1 FROM "
                                   "cached_protein_inference__protein_data WHERE "
                                   "cached_protein_inference__protein_data.params_id=?)",
                                   {paramsId_}, 1) == 0)
        return "parameter set " + std::to_string(paramsId_) + " has " +
               std::to_string(rows.integer(1)) + " hits, but no figures of their proteins";
    rows = SqlRows();
    // The summary is made with the counts of its hits: read now, rather than once the summary
    // has been taken from the set, whose hits a malformed record among them would lose.
    if (!loadHitCounts())
        return "the counts of hits above the thresholds of parameter set " +
               std::to_string(paramsId_) +
               " in cached_stats__hit_counts_above_threshold cannot be read";
    return {};
}

void zv_peptidesumsql::insertParamsRow() {
    if (!connection_ || !connection_->ok())
        return;
    const std::int64_t count = connection_->selectInteger(
        "SELECT COUNT(1) AS count_ FROM cached_protein_inference__pepsum_params", {}, -1);
    if (count < 0)
        return;
    paramsId_ = static_cast<int>(count);
    percolatorParamsId_ = -1;
    const std::string features = percolatorFeatures();
    if ((flags2_ & ZVPEPSUM_PERCOLATOR) != 0) {
        // Only a complete set has its Percolator rows: one whose write was cut short has none.
        const std::int64_t shared = connection_->selectInteger(
            "SELECT percolator_params_id FROM cached_protein_inference__pepsum_params WHERE "
            "(flags & 128)=? AND resfiles=? AND percolator_features=? AND valid_data=1 "
            "ORDER BY params_id LIMIT 1",
            {flags_ & kDecoyFlag, resfiles_, features}, -1);
        percolatorParamsId_ = shared >= 0 ? static_cast<int>(shared) : paramsId_;
    }
    connection_->run(
        "INSERT INTO cached_protein_inference__pepsum_params (params_id, percolator_params_id, "
        "flags, flags2, resfiles, max_hits_to_report, min_pep_len_in_pep_summary, "
        "unigene_idx_file, single_hit, percolator_features, min_probability, target_fdr, "
        "fdr_type, ignore_ions_score_below, min_num_sig_unique_seq, valid_data) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
        {paramsId_, percolatorParamsId_, flags_, flags2_, resfiles_, maxHitsToReport_,
         minPepLenInPeptideSummary_, !unigeneIndexFile_.empty(), singleHit_, features,
         minProbability_, targetFdr_, targetFdrType_, ignoreIonsScoreBelow_,
         minNumSigUniqueSequences_});
}

} // namespace kestrix_internal
