// The Percolator results and the quantitation intensities of the matches of a summary, as the
// SQL summary cache gives them back. Neither is kept: each call reads its rows again.

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

// Gives all rows of the Percolator set, whichever offset is asked for, and selects them by
// percolatorParamsId_ rather than paramsId_. A score's place in the list is its place in the
// sorted order: stored offsets 0, 1 and 3 fill places 0, 1 and 2. Without rows the list is left
// empty.
void zv_peptidesumsql::getPercolatorScores(std::vector<PercolatorScores>& scores,
                                           int /*offset*/) const {
    scores.clear();
    const std::lock_guard lock(mutex_);
    for (auto rows = connection_->run(
             "SELECT cached_data__percolator_scores.score, cached_data__percolator_scores.q_value, "
             "cached_data__percolator_scores.pep, cached_data__percolator_scores.vorlex_score, "
             "cached_data__percolator_scores.found_in_pop_file FROM cached_data__percolator_scores "
             "WHERE (cached_data__percolator_scores.percolator_params_id=?) "
             "ORDER BY cached_data__percolator_scores.\"offset\" ASC",
             {percolatorParamsId_});
         rows; rows.next())
        scores.push_back({rows.real(0), rows.real(1), rows.real(2), rows.real(3), rows.boolean(4)});
}

// Fills both maps from one joined statement: component name to number, and query, rank and
// component to a pair of intensities. The inner join drops an intensity whose component has no row
// under the same params_id, so each number used in a key came with a name.
bool zv_peptidesumsql::getComponentIntensities(
    std::map<std::string, short>& componentNumbers,
    std::map<zv_component_intensity_key, std::pair<double, double>>& intensities) const {
    componentNumbers.clear();
    intensities.clear();
    bool any = false;
    const std::lock_guard lock(mutex_);
    for (auto rows = connection_->run(
             "SELECT cached_data__component_intensities.component_id, "
             "cached_data__components.component_name, "
             "cached_data__component_intensities.query_id, "
             "cached_data__component_intensities.rank_id, "
             "cached_data__component_intensities.intensity, "
             "cached_data__component_intensities.raw_intensity "
             "FROM cached_data__component_intensities INNER JOIN cached_data__components ON "
             "((cached_data__component_intensities.params_id=cached_data__components.params_id) "
             "AND (cached_data__component_intensities.component_id="
             "cached_data__components.component_id)) "
             "WHERE (cached_data__component_intensities.params_id=?) "
             "ORDER BY cached_data__component_intensities.rowid ASC",
             {paramsId_});
         rows; rows.next()) {
        any = true;
        // Ranks and component numbers are kept in 16 bits.
        const auto component = static_cast<std::int16_t>(rows.integer(0));
        const zv_component_intensity_key key{static_cast<std::int32_t>(rows.integer(2)),
                                             static_cast<std::int16_t>(rows.integer(3)), component};
        // The pair holds the intensity first and the raw intensity second. Rows come by rowid, so
        // the first stored row of a key counts.
        intensities.try_emplace(key, rows.real(4), rows.real(5));
        // A component's name comes again with each of its intensities; only the first adds an
        // entry. Should two components share a name, it keeps the number met first, while the
        // intensities of both stay under their own numbers.
        componentNumbers.try_emplace(rows.text(1), component);
    }
    // False means that both maps are empty.
    return any;
}

} // namespace kestrix_internal
