// Writes the counts of the modifications found among the significant matches of a summary.

#include "sql/batch_insert.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/summary_rows.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {
namespace {

using Counts = zv_mod_instances_count;

// Writes each list of counts to its own table. Every method opens a batch through rowsOf(), which
// supplies the id of the set, so the calls of add() pass the other columns only. The batch goes at
// the end of its method, before the caller commits.
class ModificationCountWriter {
public:
    ModificationCountWriter(zv_sqlpp11_connection& connection, int paramsId)
        : connection_(connection), paramsId_(paramsId) {}

    void write(const Counts& counts) {
        writeByIndex("cached_stats__fixed_mod_count", counts.fixedModCounts);
        writeByIndex("cached_stats__var_mod_count", counts.varModCounts);
        writeMonoLinks(counts.monoLinkCounts);
        writeLinks("cached_stats__intact_link_count", counts.intactLinkCounts);
        writeLinks("cached_stats__looplink_count", counts.loopLinkCounts);
        writePositionTypes(counts.varModSiteTexts);
        writeNamed("cached_stats__local_mod_count", counts.localModCounts);
        writeDeltas("cached_stats__local_mod_deltas", counts.localModDeltas);
        writeNamed("cached_stats__et_mod_count", counts.errTolModCounts);
        writeDeltas("cached_stats__et_mod_deltas", counts.errTolModDeltas);
        writeByIndex("cached_stats__library_mod_count", counts.libraryModCounts);
    }

private:
    // The names in `columns` must stand in the order in which the caller passes its values to
    // add().
    SqlBatchInsert rowsOf(std::string_view table, std::string_view columns) const {
        return SqlBatchInsert(connection_, insertOfSet(table, paramsId_, columns));
    }

    /// Entry 0 of these lists stands for no modification and is not written.
    void writeByIndex(std::string_view table, const std::vector<Counts::SiteCounts>& list) {
        // One row for each pair of modification and residue. A list of three entries whose last
        // two have two residues each gives four rows, with mod_index 1, 1, 2 and 2. An empty list
        // gives none.
        SqlBatchInsert rows = rowsOf(table, "mod_index,residue,residue_count");
        for (std::size_t index = 1; index < list.size(); ++index) {
            // The string of length one stores the residue as a text of one letter; a bare char
            // could pass for a number.
            for (const auto& [residue, count] : list[index])
                rows.add(index, std::string(1, residue), count);
        }
    }

    // The two halves of the key become mod_num and monolink_idx, in that order.
    void writeMonoLinks(const std::map<std::pair<int, int>, Counts::SiteCounts>& links) {
        SqlBatchInsert rows =
            rowsOf("cached_stats__monolink_count", "mod_num,monolink_idx,residue,residue_count");
        for (const auto& [key, sites] : links) {
            for (const auto& [residue, count] : sites)
                rows.add(key.first, key.second, std::string(1, residue), count);
        }
    }

    void writeLinks(std::string_view table, const Counts::LinkCounts& links) {
        SqlBatchInsert rows = rowsOf(table, "mod_num_1,mod_num_2,residue_1,residue_2,count");
        // Both levels are keyed by pairs: the first residue belongs to the first modification and
        // the second to the second, so neither pair may be swapped alone.
        for (const auto& [modifications, sites] : links) {
            for (const auto& [residues, count] : sites)
                rows.add(modifications.first, modifications.second, std::string(1, residues.first),
                         std::string(1, residues.second), count);
        }
    }

    void writePositionTypes(const std::vector<std::string>& texts) {
        SqlBatchInsert rows =
            rowsOf("cached_stats__var_mod_position_types", "type_index,position_type");
        // Starts at 1 as writeByIndex() does, so that type_index is the position in the list.
        for (std::size_t index = 1; index < texts.size(); ++index)
            rows.add(index, texts[index]);
    }

    // Unfolds three nested maps, from name to position to residue, into one row for each count.
    void writeNamed(std::string_view table, const Counts::NamedCounts& counts) {
        SqlBatchInsert rows = rowsOf(table, "mod_name,\"position\",residue,residue_count");
        for (const auto& [name, positions] : counts) {
            for (const auto& [position, sites] : positions) {
                for (const auto& [residue, count] : sites)
                    rows.add(name, position, std::string(1, residue), count);
            }
        }
    }

    void writeDeltas(std::string_view table, const std::vector<std::string>& deltas) {
        SqlBatchInsert rows = rowsOf(table, "delta_index,delta");
        // Unlike the lists by index, this one has a real entry at 0, and delta_index counts from
        // there.
        for (std::size_t index = 0; index < deltas.size(); ++index)
            rows.add(index, deltas[index]);
    }

    zv_sqlpp11_connection& connection_;
    int paramsId_;
};

} // namespace

void writeModificationCountRows(zv_sqlpp11_connection& connection, int paramsId,
                                const zv_mod_instances_count& counts) {
    // A summary without modifications leaves no rows in any of these tables.
    if (!counts.anyModsFound)
        return;
    WriterTransaction transaction(connection);
    // The temporary writer and its batches are gone by the end of this statement, ahead of the
    // commit.
    ModificationCountWriter(connection, paramsId).write(counts);
    transaction.commit();
}

// Makes the counts even when there is no connection to write them to, since they belong to the
// summary. That is why the summary is not const here.
void zv_peptidesumsql::writeModificationCounts(zv_peptidesummarybase& summary) {
    if (!summary.modificationCounts().countsDone)
        summary.ensureModificationCounts();
    if (connection_)
        writeModificationCountRows(*connection_, paramsId_, summary.modificationCounts());
}

} // namespace kestrix_internal
