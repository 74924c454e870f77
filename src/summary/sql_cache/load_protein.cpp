// A protein of a summary rebuilt from what the SQL summary cache stored of it.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "logging/log_macros.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/match_table.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/protein_restore.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace {

StoredProteinFigures readFigures(const SqlRows& row) {
    const auto integer = [&](int column) { return static_cast<int>(row.integer(column)); };
    StoredProteinFigures figures;
    figures.proteinId = row.integer(1);
    figures.score = row.real(2);
    figures.nonMudpitScore = row.real(3);
    figures.grouping = integer(4);
    figures.proteinSummaryHit = integer(5);
    figures.hitNumber = integer(6);
    figures.longestPeptideLen = integer(7);
    figures.isPmfMixture = row.boolean(8);
    figures.isUnigene = row.boolean(9);
    figures.updateScoreFromPepScores = row.boolean(10);
    figures.numPeptides = integer(11);
    figures.numDisplayPeptides = integer(12);
    figures.numDisplayPeptidesSignificant = integer(13);
    figures.numDistinctPeptides = integer(14);
    figures.numDistinctPeptidesSignificant = integer(15);
    figures.frame = integer(16);
    figures.longestSigPeptideLen = integer(17);
    figures.numObservedForEmPAI = integer(18);
    figures.numDistinctUniquePeptides = integer(19);
    figures.numDistinctUniquePeptidesSignificant = integer(20);
    figures.coverage = integer(21);
    figures.scoreWithET = row.real(22);
    return figures;
}

} // namespace

std::vector<DbAccession> zv_peptidesumsql::relatedProteins(std::string_view table,
                                                           std::string_view column,
                                                           std::int64_t key) const {
    const std::string name(table);
    std::vector<std::int64_t> keys;
    for (auto rows = connection_->run("SELECT " + name + '.' + std::string(column) + " FROM " +
                                          name + " WHERE ((" + name + ".params_id=?) AND (" + name +
                                          ".protein_id=?)) ORDER BY " + name + ".member_id ASC",
                                      {paramsId_, key});
         rows; rows.next())
        keys.push_back(rows.integer(0));
    // Looked up only once the statement is done, as a look-up may attach a results database.
    std::vector<DbAccession> proteins;
    for (const std::int64_t related : keys)
        proteins.push_back(lookupProtein(related));
    return proteins;
}

bool zv_peptidesumsql::knownProteinKey(const std::string& accession, int db,
                                       std::int64_t& key) const {
    const SqlReadCaches& caches = readCaches();
    if (!caches.groupsLoaded)
        return false;
    const auto database = caches.accessionIndex.find(db);
    if (database == caches.accessionIndex.end())
        return false;
    const auto found = database->second.find(accession);
    if (found == database->second.end())
        return false;
    key = found->second;
    return true;
}

zv_protein zv_peptidesumsql::getProtein(const std::string& accession, int db,
                                        const zv_vorlexresultsbase& owner) const {
    std::unique_lock lock(mutex_);
    std::int64_t key = kNoProteinId;
    if (!knownProteinKey(accession, db, key))
        findHitOfAccession(accession, db, key);

    auto rows = connection_->run(
        "SELECT cached_protein_inference__protein_data.params_id, "
        "cached_protein_inference__protein_data.protein_id, "
        "cached_protein_inference__protein_data.score, "
        "cached_protein_inference__protein_data.non_mud_pit_score, "
        "cached_protein_inference__protein_data.\"group\", "
        "cached_protein_inference__protein_data.protein_summary_hit, "
        "cached_protein_inference__protein_data.hit_number, "
        "cached_protein_inference__protein_data.longest_peptide_len, "
        "cached_protein_inference__protein_data.is_pmf_mixture, "
        "cached_protein_inference__protein_data.is_unigene, "
        "cached_protein_inference__protein_data.is_update_score_from_pep_scores, "
        "cached_protein_inference__protein_data.n_peptides, "
        "cached_protein_inference__protein_data.n_display_peptides, "
        "cached_protein_inference__protein_data.n_display_peptides_above_threshold, "
        "cached_protein_inference__protein_data.n_distinct_peptides, "
        "cached_protein_inference__protein_data.n_distinct_peptides_above_threshold, "
        "cached_protein_inference__protein_data.frame, "
        "cached_protein_inference__protein_data.longest_significant_peptide_length, "
        "cached_protein_inference__protein_data.n_observed_for_empai, "
        "cached_protein_inference__protein_data.n_distinct_unique_peptides, "
        "cached_protein_inference__protein_data.n_distinct_unique_peptides_above_threshold, "
        "cached_protein_inference__protein_data.coverage, "
        "cached_protein_inference__protein_data.score_with_et "
        "FROM cached_protein_inference__protein_data "
        "WHERE ((cached_protein_inference__protein_data.params_id=?) AND "
        "(cached_protein_inference__protein_data.protein_id=?))",
        {paramsId_, key});
    // The owner keeps only proteins that have an id.
    if (!rows)
        return zv_protein(0.0, std::string(), true, 0);
    const StoredProteinFigures figures = readFigures(rows);
    rows = SqlRows();
    zv_protein record(figures.score, accession, true, 0);
    auto components = relatedProteins("cached_protein_inference__protein_components",
                                      "component_protein_id", figures.proteinId);
    auto similar = relatedProteins("cached_protein_inference__proteins_superset",
                                   "superset_protein_id", figures.proteinId);
    lock.unlock();

    KESTRIX_LOG(owner.getResfile(), zentavo::zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1,
                "kestrix_internal::zv_peptidesumsql::getProtein", std::to_string(db) + accession);
    // No protein has more matches than the search has ranks.
    const auto mostMatches = static_cast<std::int64_t>(
        storedSize(resultsFile_.getNumQueries(0), 2 * zentavo::zv_peptidesummary::PEPS_PER_QUERY));
    restoreStoredProtein(record, figures, db, owner, std::move(similar), std::move(components),
                         mostMatches);
    return record;
}

} // namespace kestrix_internal
