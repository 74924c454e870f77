/*
 * Describes the layout of the SQLite cache as data and turns it into the statements that create
 * it. createStatement makes one CREATE TABLE from each entry of kTables, and buildSchema keeps
 * them in array order and adds the version row at the end. createSchema runs that list under the
 * write lock, and only in a database that holds nothing yet. Three tables outside kTables have
 * statements of their own, which can also run on a cache that already exists. The read indexes
 * form two groups, to be made before and after the rows, and createReadIndexes runs whichever
 * group it is given.
 */
#include "summary/sql_cache/schema.hpp"

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <array>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrix_internal {
namespace {

// Shared by the table's own entry in kTables, by the foreign keys that point at it and by
// hasParamsTable, which takes its presence as the sign of a laid-out cache. With another name
// here, existing cache files would look as if they had no layout.
constexpr std::string_view kParamsTable = "cached_protein_inference__pepsum_params";

// One FOREIGN KEY clause. Both column fields go into the SQL as they stand, so a key over several
// columns is a single text with commas, such as "params_id, hit_id", and the two sides must list
// their columns in the same order.
struct ForeignKey {
    std::string_view columns;
    std::string_view table;
    std::string_view referenced;
};

/// The foreign key that most tables have.
constexpr ForeignKey kByParams{"params_id", kParamsTable, "params_id"};

// One entry of kTables. The lists only refer to arrays that live as long as the object the braces
// initialize; copying a Table does not copy their elements, so a copy must not outlive its source.
struct Table {
    std::string_view name;
    /// "name type [NOT NULL]"; the name is written apart from the rest.
    std::initializer_list<std::string_view> columns;
    // Comma-separated columns, or empty for a table without a key. Three tables have none:
    // br_checkbox, family_members and protein_hit_tree. Nothing in them refuses duplicate rows,
    // and without a key SQLite makes no index of its own for them, which is why kReadIndexes has
    // one for each.
    std::string_view primaryKey;
    // May be empty. A table may refer to one that stands further down in kTables, as SQLite does
    // not look for the parent table when it creates the child.
    std::initializer_list<ForeignKey> foreignKeys;
};

// Keywords among the column names stand between double quotes.
const Table kTables[] = {
    {"schema_version",
     {"major_version integer NOT NULL", "minor_version integer NOT NULL",
      "product_name text NOT NULL", "product_version text NOT NULL"},
     "major_version, minor_version",
     {}},
    {"cached_data__component_intensities",
     {"params_id integer NOT NULL", "query_id integer NOT NULL", "rank_id integer NOT NULL",
      "component_id integer NOT NULL", "intensity real", "raw_intensity real"},
     "params_id, query_id, rank_id, component_id",
     {kByParams, {"component_id", "cached_data__components", "component_id"}}},
    {"cached_data__components",
     {"params_id integer NOT NULL", "component_id integer NOT NULL", "component_name text"},
     "params_id, component_id",
     {kByParams}},
    {"cached_data__misc",
     {"params_id integer NOT NULL", "src_ranks_active_sec blob", "src_ranks_inactive_sec blob",
      "query_has_significant_1st_pass_target blob", "query_has_significant_1st_pass_decoy blob"},
     "params_id",
     {kByParams}},
    {"cached_data__percolator_input_files",
     {"file_name text NOT NULL", "file_size integer", "file_date text"},
     "file_name",
     {}},
    {"cached_data__percolator_output_files",
     {"percolator_params_id integer NOT NULL", "input_file_name text", "file_name text",
      "file_size integer", "file_date text"},
     "percolator_params_id",
     {{"percolator_params_id", kParamsTable, "percolator_params_id"},
      {"input_file_name", "cached_data__percolator_input_files", "file_name"}}},
    {"cached_data__percolator_scores",
     {"percolator_params_id integer NOT NULL", "\"offset\" integer NOT NULL", "score real NOT NULL",
      "q_value real NOT NULL", "pep real NOT NULL", "vorlex_score real NOT NULL",
      "found_in_pop_file boolean NOT NULL"},
     "percolator_params_id, \"offset\"",
     {{"percolator_params_id", kParamsTable, "percolator_params_id"}}},
    {"cached_data__q_p_info",
     {"params_id integer NOT NULL", "query_id integer NOT NULL", "rank_id integer NOT NULL",
      "pretty_rank integer", "prot_first_appeared_in integer", "is_unique boolean",
      "protein_hit_ids text", "ambiguity_group_id integer", "ambiguity_siblings text"},
     "params_id, query_id, rank_id",
     {kByParams}},
    {"cached_data__query_list",
     {"params_id integer NOT NULL", "flag integer NOT NULL", "query_list text"},
     "params_id, flag",
     {kByParams}},
    {"cached_protein_inference__accessions",
     {"params_id integer NOT NULL", "hit_id integer NOT NULL", "protein_index integer NOT NULL",
      "protein_id integer NOT NULL"},
     "params_id, hit_id, protein_index",
     {kByParams}},
    {"cached_protein_inference__br_checkbox",
     {"params_id integer", "hit_id integer", "p integer", "is_bold bool",
      "show_checkbox bool NOT NULL"},
     "",
     {kByParams}},
    {"cached_protein_inference__family_members",
     {"params_id integer NOT NULL", "hit_id integer", "q integer", "p integer", "family_id integer",
      "dupe_status integer"},
     "",
     {kByParams}},
    {"cached_protein_inference__master_accessions",
     {"params_id integer NOT NULL", "db_id integer NOT NULL", "accession_str text NOT NULL",
      "hit_id integer NOT NULL"},
     "params_id, db_id, accession_str, hit_id",
     {{"params_id, hit_id", "cached_protein_inference__accessions", "params_id, hit_id"}}},
    {kParamsTable,
     {"params_id integer NOT NULL", "percolator_params_id integer", "flags integer",
      "flags2 integer", "resfiles text", "max_hits_to_report integer",
      "min_pep_len_in_pep_summary integer", "unigene_idx_file bool", "single_hit text",
      "percolator_features text", "min_probability real", "target_fdr real", "fdr_type integer",
      "ignore_ions_score_below real", "min_num_sig_unique_seq integer", "valid_data bool"},
     "params_id",
     {}},
    {"cached_protein_inference__protein_all_subset",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "member_id integer NOT NULL",
      "all_subset_protein_id integer"},
     "params_id, protein_id, member_id",
     {kByParams}},
    {"cached_protein_inference__protein_components",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "member_id integer NOT NULL",
      "component_protein_id integer"},
     "params_id, protein_id, member_id",
     {kByParams}},
    {"cached_protein_inference__protein_data",
     {"params_id integer NOT NULL",
      "protein_id integer NOT NULL",
      "score real",
      "non_mud_pit_score real",
      "\"group\" integer",
      "protein_summary_hit integer",
      "hit_number integer",
      "longest_peptide_len integer",
      "is_pmf_mixture bool",
      "is_unigene bool",
      "is_update_score_from_pep_scores bool",
      "n_peptides integer",
      "n_display_peptides integer",
      "n_display_peptides_above_threshold integer",
      "n_distinct_peptides integer",
      "n_distinct_peptides_above_threshold integer",
      "frame integer",
      "longest_significant_peptide_length integer",
      "n_observed_for_empai integer",
      "n_distinct_unique_peptides integer",
      "n_distinct_unique_peptides_above_threshold integer",
      "coverage integer",
      "score_with_et real"},
     "params_id, protein_id",
     {kByParams}},
    {"cached_protein_inference__protein_families",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "member_id integer NOT NULL",
      "family_protein_id integer"},
     "params_id, protein_id, member_id",
     {kByParams}},
    {"cached_protein_inference__protein_hit_tree",
     {"params_id integer", "protein_id integer", "tree_cluster_method integer", "\"left\" integer",
      "\"right\" integer", "distance real"},
     "",
     {kByParams}},
    {"cached_protein_inference__protein_sameset",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "member_id integer NOT NULL",
      "sameset_protein_id integer"},
     "params_id, protein_id, member_id",
     {kByParams}},
    {"cached_protein_inference__protein_subset",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "member_id integer NOT NULL",
      "subset_protein_id integer"},
     "params_id, protein_id, member_id",
     {kByParams}},
    {"cached_protein_inference__proteins_superset",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "member_id integer NOT NULL",
      "superset_protein_id integer"},
     "params_id, protein_id, member_id",
     {kByParams}},
    {"cached_protein_inference__q_p_list",
     {"params_id integer NOT NULL", "hit_id integer NOT NULL", "query_shift integer NOT NULL",
      "local_q integer NOT NULL", "p integer NOT NULL", "ignored boolean NOT NULL", "score real",
      "intensity real"},
     "params_id, hit_id, query_shift, local_q, p",
     {kByParams}},
    {"cached_protein_inference__q_p_proteins",
     {"params_id integer NOT NULL", "protein_id integer NOT NULL", "q integer NOT NULL",
      "p integer NOT NULL", "ignored boolean NOT NULL"},
     "params_id, protein_id, q, p",
     {kByParams}},
    {"cached_stats__et_mod_count",
     {"params_id integer NOT NULL", "mod_name text NOT NULL", "\"position\" text NOT NULL",
      "residue text NOT NULL", "residue_count integer"},
     "params_id, mod_name, \"position\", residue",
     {kByParams}},
    {"cached_stats__et_mod_deltas",
     {"params_id integer NOT NULL", "delta_index integer NOT NULL", "delta text"},
     "params_id, delta_index",
     {kByParams}},
    {"cached_stats__fixed_mod_count",
     {"params_id integer NOT NULL", "mod_index integer NOT NULL", "residue text NOT NULL",
      "residue_count integer"},
     "params_id, mod_index, residue",
     {kByParams}},
    {"cached_stats__general_stats",
     {"params_id integer NOT NULL",
      "avg_identity_threshold integer",
      "avg_identity_threshold_sl integer",
      "decoy_one_in_x_prob_rnd real",
      "ions_score_histogram_top_match_vorlex text",
      "ions_score_histogram_top_10_vorlex text",
      "ions_score_histogram_top_match_sl text",
      "ions_score_histogram_top_10_sl text",
      "sl_score_stats_vorlex_mean real",
      "sl_score_stats_vorlex_stdev real",
      "sl_score_stats_library_mean real",
      "sl_score_stats_library_stdev real",
      "target_fdr_min_probability real",
      "err_tol_min_probability real",
      "top_50_scores text",
      "non_specific_cleavage_count integer",
      "empai_min_cleavage integer",
      "empai_max_cleavage integer",
      "unassigned_count integer",
      "num_hits integer",
      "is_na boolean",
      "num_family_members integer"},
     "params_id",
     {kByParams}},
    {"cached_stats__hit_counts_above_threshold",
     {"params_id integer NOT NULL", "is_decoy boolean NOT NULL", "threshold_type integer NOT NULL",
      "total integer NOT NULL", "seq_fasta integer", "psm_sl integer", "psm_both integer",
      "seq_sl integer", "seq_both integer", "psm_et_first_pass integer",
      "psm_et_second_pass integer", "seq_et_first_pass integer", "seq_et_second_pass integer"},
     "params_id, is_decoy, threshold_type",
     {kByParams}},
    {"cached_stats__intact_link_count",
     {"params_id integer NOT NULL", "mod_num_1 integer NOT NULL", "mod_num_2 integer NOT NULL",
      "residue_1 text NOT NULL", "residue_2 text NOT NULL", "count integer"},
     "params_id, mod_num_1, mod_num_2, residue_1, residue_2",
     {kByParams}},
    {"cached_stats__library_mod_count",
     {"params_id integer NOT NULL", "mod_index integer NOT NULL", "residue text NOT NULL",
      "residue_count integer"},
     "params_id, mod_index, residue",
     {kByParams}},
    {"cached_stats__local_mod_count",
     {"params_id integer NOT NULL", "mod_name text NOT NULL", "\"position\" text NOT NULL",
      "residue text NOT NULL", "residue_count integer"},
     "params_id, mod_name, \"position\", residue",
     {kByParams}},
    {"cached_stats__local_mod_deltas",
     {"params_id integer NOT NULL", "delta_index integer NOT NULL", "delta text"},
     "params_id, delta_index",
     {kByParams}},
    {"cached_stats__looplink_count",
     {"params_id integer NOT NULL", "mod_num_1 integer NOT NULL", "mod_num_2 integer NOT NULL",
      "residue_1 text NOT NULL", "residue_2 text NOT NULL", "count integer"},
     "params_id, mod_num_1, mod_num_2, residue_1, residue_2",
     {kByParams}},
    {"cached_stats__monolink_count",
     {"params_id integer NOT NULL", "mod_num integer NOT NULL", "monolink_idx integer NOT NULL",
      "residue text NOT NULL", "residue_count integer"},
     "params_id, mod_num, monolink_idx, residue",
     {kByParams}},
    {"cached_stats__var_mod_count",
     {"params_id integer NOT NULL", "mod_index integer NOT NULL", "residue text NOT NULL",
      "residue_count integer"},
     "params_id, mod_index, residue",
     {kByParams}},
    {"cached_stats__var_mod_position_types",
     {"params_id integer NOT NULL", "type_index integer NOT NULL", "position_type text"},
     "params_id, type_index",
     {kByParams}},
};

// Collects the columns and constraints as separate lines and joins them at the end, so that commas
// stand between lines and never after the last. SQLite keeps the text inside the statement in
// sqlite_master, so a change of spacing here shows in the files, though it changes no column.
std::string createStatement(const Table& table, bool first) {
    // The version table is written as it always was, one blank between a column's name and type.
    const std::string_view gap = first ? " " : "  ";
    // Constraints go into the same list after the columns, the order that SQL asks for.
    std::vector<std::string> lines;
    for (const std::string_view column : table.columns) {
        // Splits at the first blank only: "score real NOT NULL" gives the name "score" and the
        // rest "real NOT NULL", written with two blanks between them in all tables but the first.
        // Each column text needs that blank. Without one, find gives npos, npos + 1 wraps to 0,
        // and the whole text would be written twice.
        const auto blank = column.find(' ');
        lines.push_back(std::string(column.substr(0, blank)) + std::string(gap) +
                        std::string(column.substr(blank + 1)));
    }
    if (!table.primaryKey.empty())
        lines.push_back("PRIMARY KEY (" + std::string(table.primaryKey) + ")");
    // Deferred keys are checked at commit and not at each row, so one transaction may write child
    // rows before their parents. SQLite checks them at all only on a connection with foreign_keys
    // switched on.
    for (const ForeignKey& key : table.foreignKeys)
        lines.push_back("FOREIGN KEY (" + std::string(key.columns) + ") REFERENCES " +
                        std::string(key.table) + " (" + std::string(key.referenced) +
                        ") DEFERRABLE INITIALLY DEFERRED");

    std::string text = first ? "" : "\n";
    text += "CREATE TABLE " + std::string(table.name) + " (\n";
    // The test adds 1 to i instead of taking 1 from size(), which would wrap around for an empty
    // list. With three lines, those at 0 and 1 get a comma and the one at 2 only a line break.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    // Closes the column list without a semicolon; each text is run as a statement by itself.
    return text + ")";
}

} // namespace

// The table name is spelled out here and again in kProteinMarksTable, and the two must stay equal,
// or readers would ask for a table that this never makes. IF NOT EXISTS lets a writer run it each
// time. The table is not in kTables, so cacheTableNames leaves it out.
std::string_view proteinMarksTableStatement() {
    return "CREATE TABLE IF NOT EXISTS cached_protein_inference__protein_marks (params_id integer "
           "NOT NULL, db_id integer NOT NULL, accession_str text NOT NULL, marks text, "
           "unlisted_matches text, PRIMARY KEY (params_id, db_id, accession_str))";
}

// Has the same key columns as cached_data__q_p_info, so a row here belongs to the match with the
// same three numbers there. The name must stay equal to kUniqueWithSubsetsTable.
std::string_view uniqueWithSubsetsTableStatement() {
    return "CREATE TABLE IF NOT EXISTS cached_data__q_p_unique_with_subsets (params_id integer NOT "
           "NULL, query_id integer NOT NULL, rank_id integer NOT NULL, is_unique boolean, PRIMARY "
           "KEY (params_id, query_id, rank_id))";
}

// The key is the only column: a row says all there is to say by being there, and a parameter set
// without one counts as written the older way. The name must stay equal to
// kSummaryUniquenessSetsTable.
std::string_view summaryUniquenessSetsTableStatement() {
    return "CREATE TABLE IF NOT EXISTS cached_data__q_p_unique_as_summary (params_id integer NOT "
           "NULL, PRIMARY KEY (params_id))";
}

namespace {

// Gives 38 statements, one for each of the 37 entries of kTables and then the INSERT, which has to
// follow the creation of schema_version.
std::vector<std::string> buildSchema() {
    std::vector<std::string> statements;
    // True for the first entry alone, which createStatement writes with its own spacing.
    // schema_version therefore has to stay at the head of kTables; another table put before it
    // would take over that spacing.
    bool first = true;
    for (const Table& table : kTables) {
        statements.push_back(createStatement(table, first));
        first = false;
    }
    // Single quotes: a build of SQLite may refuse double-quoted texts as string literals.
    statements.push_back("\nINSERT INTO schema_version (major_version, minor_version, "
                         "product_name, product_version) VALUES (1, 0, 'Vorlex Kestrix', "
                         "'3.0.0')");
    return statements;
}

// Those whose rows come in their own order first.
constexpr std::string_view kReadIndexes[] = {
    "CREATE INDEX IF NOT EXISTS cached_protein_inference__br_checkbox_by_hit ON "
    "cached_protein_inference__br_checkbox (params_id, hit_id)",
    "CREATE INDEX IF NOT EXISTS cached_protein_inference__family_members_by_hit ON "
    "cached_protein_inference__family_members (params_id, hit_id)",
    "CREATE INDEX IF NOT EXISTS cached_protein_inference__protein_hit_tree_by_protein ON "
    "cached_protein_inference__protein_hit_tree (params_id, protein_id)",
    "CREATE INDEX IF NOT EXISTS cached_protein_inference__q_p_list_by_query ON "
    "cached_protein_inference__q_p_list (params_id, query_shift, local_q)",
};
// How many entries at the head of kReadIndexes belong to the group made before the rows:
// br_checkbox and family_members. The other two, protein_hit_tree and q_p_list, come after. An
// index that is added or moved must stay on its side of this border, and the count must not exceed
// the length of the array, since both spans below are cut with it.
constexpr std::size_t kIndexesOfRowsInOrder = 2;

} // namespace

// The list is built at the first call and kept until the program ends, so the span stays valid for
// callers that hold on to it. Initialization of a local static is also safe when several threads
// make the first call together.
std::span<const std::string> cacheSchemaStatements() {
    static const std::vector<std::string> statements = buildSchema();
    return statements;
}

// Follows the order of kTables, as the CREATE statements do. That order does not put parents
// before children: component_intensities stands ahead of components, to which it refers. Code that
// goes through the names to fill or empty tables cannot rely on it for foreign keys.
std::span<const std::string_view> cacheTableNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const Table& table : kTables)
            all.push_back(table.name);
        return all;
    }();
    return names;
}

std::span<const std::string_view> cacheReadIndexStatements() {
    return kReadIndexes;
}

// Together with cacheIndexesAfterRows this covers each entry of kReadIndexes exactly once, because
// both cut the array at the same count.
std::span<const std::string_view> cacheIndexesBeforeRows() {
    return std::span(kReadIndexes).first(kIndexesOfRowsInOrder);
}

std::span<const std::string_view> cacheIndexesAfterRows() {
    return std::span(kReadIndexes).subspan(kIndexesOfRowsInOrder);
}

// Tells whether the layout is there by looking for one table, not for all 37. That is enough for a
// file made by createSchema, which creates them in one transaction. prepareSearchDatabase asks
// this before it creates the schema and the params row. Gives false without a connection.
bool zv_peptidesumsql::hasParamsTable() {
    if (!connection_)
        return false;
    // A file that is not an SQLite database fails here, and fails the connection.
    return connection_->selectInteger("select count(name) from sqlite_master where name=?",
                                      {kParamsTable}, 0) > 0;
}

// Stricter than its name: sqlite_master also lists indexes, views and triggers, so a database with
// nothing but a view is not empty either. The last argument is -1 because it can never equal 0; a
// read that ends with that value does not pass for an empty database, into which createSchema
// would write.
bool zv_peptidesumsql::holdsNoTable() {
    if (!connection_)
        return false;
    // An empty file counts as a database without objects; one that is not a database fails here.
    return connection_->selectInteger("SELECT count(1) FROM sqlite_master", {}, -1) == 0;
}

// Lays out an empty database and does nothing in one that already has objects. It returns no
// result, so callers look at the state of the connection afterwards, as prepareSearchDatabase
// does. paramsId_ changes only when the run gets to its end.
void zv_peptidesumsql::createSchema() {
    if (!connection_ || !connection_->ok())
        return;
    // The write lock comes first, and the test for tables is made under it: of several makers of
    // one file, each finds either all tables or none. One transaction also spares a sync of the
    // file for each of the 38 statements.
    std::optional<SqlTransaction> transaction;
    // Without the write lock nothing has been changed yet, so there is nothing to undo.
    if (!beginWriting(transaction))
        return;
    // A database with tables but not ours is damaged, and left as it is.
    if (!holdsNoTable()) {
        // Nothing was written; the commit just ends the transaction and gives up the write lock.
        // This is also the way out for a maker that waited while another one finished the same
        // file, and paramsId_ keeps its value.
        transaction->commit();
        return;
    }
    for (const std::string& statement : cacheSchemaStatements()) {
        // Each statement has its own try, so a failure other than a lock is recorded in the
        // results file and the loop goes on to the next statement. A lock ends the whole run
        // instead.
        try {
            connection_->executeOrThrow(statement);
        } catch (const SqlException& failure) {
            // Another maker holds the file: this summary goes without the cache, and no error of
            // the file is recorded.
            if (failure.isLocked()) {
                // Reported to the connection only, where callers see it through ok(). The return
                // skips the commit and leaves paramsId_ as it was.
                connection_->reportException(failure);
                return;
            }
            resultsFile_.setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, failure.what(), errno);
        }
    }
    transaction->commit();
    // The new params table has no rows, so an id from an earlier database would name nothing here.
    // The reset comes after the commit, when the tables are really in place.
    paramsId_ = 0;
}

// Takes any of the three index lists above. Their statements say IF NOT EXISTS, so running a list
// again on a cache that has the indexes changes nothing. The tables must exist by then, but rows
// need not.
void zv_peptidesumsql::createReadIndexes(std::span<const std::string_view> statements) {
    if (!connection_)
        return;
    for (const std::string_view statement : statements)
        connection_->execute(statement);
}

} // namespace kestrix_internal
