#include "kestrix/logging/error_list.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/schema.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::StartsWith;
using testing::UnorderedElementsAre;

/// A table as PRAGMA table_info describes it: "name type", " NN" for NOT NULL and " PKn" for the
/// n-th column of the primary key, columns separated by "|".
const std::map<std::string, std::string> kExpectedTables = {
    {"schema_version", "major_version integer NN PK1|minor_version integer NN PK2|"
                       "product_name text NN|product_version text NN"},
    {"cached_data__component_intensities",
     "params_id integer NN PK1|query_id integer NN PK2|rank_id integer NN PK3|"
     "component_id integer NN PK4|intensity real|raw_intensity real"},
    {"cached_data__components",
     "params_id integer NN PK1|component_id integer NN PK2|component_name text"},
    {"cached_data__misc",
     "params_id integer NN PK1|src_ranks_active_sec blob|src_ranks_inactive_sec blob|"
     "query_has_significant_1st_pass_target blob|query_has_significant_1st_pass_decoy blob"},
    {"cached_data__percolator_input_files",
     "file_name text NN PK1|file_size integer|file_date text"},
    {"cached_data__percolator_output_files",
     "percolator_params_id integer NN PK1|input_file_name text|file_name text|"
     "file_size integer|file_date text"},
    {"cached_data__percolator_scores",
     "percolator_params_id integer NN PK1|offset integer NN PK2|score real NN|q_value real NN|"
     "pep real NN|vorlex_score real NN|found_in_pop_file boolean NN"},
    {"cached_data__q_p_info",
     "params_id integer NN PK1|query_id integer NN PK2|rank_id integer NN PK3|"
     "pretty_rank integer|prot_first_appeared_in integer|is_unique boolean|"
     "protein_hit_ids text|ambiguity_group_id integer|ambiguity_siblings text"},
    {"cached_data__query_list", "params_id integer NN PK1|flag integer NN PK2|query_list text"},
    {"cached_protein_inference__accessions",
     "params_id integer NN PK1|hit_id integer NN PK2|protein_index integer NN PK3|"
     "protein_id integer NN"},
    {"cached_protein_inference__br_checkbox",
     "params_id integer|hit_id integer|p integer|is_bold bool|show_checkbox bool NN"},
    {"cached_protein_inference__family_members",
     "params_id integer NN|hit_id integer|q integer|p integer|family_id integer|"
     "dupe_status integer"},
    {"cached_protein_inference__master_accessions",
     "params_id integer NN PK1|db_id integer NN PK2|accession_str text NN PK3|"
     "hit_id integer NN PK4"},
    {"cached_protein_inference__pepsum_params",
     "params_id integer NN PK1|percolator_params_id integer|flags integer|flags2 integer|"
     "resfiles text|max_hits_to_report integer|min_pep_len_in_pep_summary integer|"
     "unigene_idx_file bool|single_hit text|percolator_features text|min_probability real|"
     "target_fdr real|fdr_type integer|ignore_ions_score_below real|"
     "min_num_sig_unique_seq integer|valid_data bool"},
    {"cached_protein_inference__protein_all_subset",
     "params_id integer NN PK1|protein_id integer NN PK2|member_id integer NN PK3|"
     "all_subset_protein_id integer"},
    {"cached_protein_inference__protein_components",
     "params_id integer NN PK1|protein_id integer NN PK2|member_id integer NN PK3|"
     "component_protein_id integer"},
    {"cached_protein_inference__protein_data",
     "params_id integer NN PK1|protein_id integer NN PK2|score real|non_mud_pit_score real|"
     "group integer|protein_summary_hit integer|hit_number integer|longest_peptide_len integer|"
     "is_pmf_mixture bool|is_unigene bool|is_update_score_from_pep_scores bool|"
     "n_peptides integer|n_display_peptides integer|n_display_peptides_above_threshold integer|"
     "n_distinct_peptides integer|n_distinct_peptides_above_threshold integer|frame integer|"
     "longest_significant_peptide_length integer|n_observed_for_empai integer|"
     "n_distinct_unique_peptides integer|n_distinct_unique_peptides_above_threshold integer|"
     "coverage integer|score_with_et real"},
    {"cached_protein_inference__protein_families",
     "params_id integer NN PK1|protein_id integer NN PK2|member_id integer NN PK3|"
     "family_protein_id integer"},
    {"cached_protein_inference__protein_hit_tree",
     "params_id integer|protein_id integer|tree_cluster_method integer|left integer|"
     "right integer|distance real"},
    {"cached_protein_inference__protein_sameset",
     "params_id integer NN PK1|protein_id integer NN PK2|member_id integer NN PK3|"
     "sameset_protein_id integer"},
    {"cached_protein_inference__protein_subset",
     "params_id integer NN PK1|protein_id integer NN PK2|member_id integer NN PK3|"
     "subset_protein_id integer"},
    {"cached_protein_inference__proteins_superset",
     "params_id integer NN PK1|protein_id integer NN PK2|member_id integer NN PK3|"
     "superset_protein_id integer"},
    {"cached_protein_inference__q_p_list",
     "params_id integer NN PK1|hit_id integer NN PK2|query_shift integer NN PK3|"
     "local_q integer NN PK4|p integer NN PK5|ignored boolean NN|score real|intensity real"},
    {"cached_protein_inference__q_p_proteins",
     "params_id integer NN PK1|protein_id integer NN PK2|q integer NN PK3|p integer NN PK4|"
     "ignored boolean NN"},
    {"cached_stats__et_mod_count",
     "params_id integer NN PK1|mod_name text NN PK2|position text NN PK3|residue text NN PK4|"
     "residue_count integer"},
    {"cached_stats__et_mod_deltas",
     "params_id integer NN PK1|delta_index integer NN PK2|delta text"},
    {"cached_stats__fixed_mod_count",
     "params_id integer NN PK1|mod_index integer NN PK2|residue text NN PK3|"
     "residue_count integer"},
    {"cached_stats__general_stats",
     "params_id integer NN PK1|avg_identity_threshold integer|avg_identity_threshold_sl integer|"
     "decoy_one_in_x_prob_rnd real|ions_score_histogram_top_match_vorlex text|"
     "ions_score_histogram_top_10_vorlex text|ions_score_histogram_top_match_sl text|"
     "ions_score_histogram_top_10_sl text|sl_score_stats_vorlex_mean real|"
     "sl_score_stats_vorlex_stdev real|sl_score_stats_library_mean real|"
     "sl_score_stats_library_stdev real|target_fdr_min_probability real|"
     "err_tol_min_probability real|top_50_scores text|non_specific_cleavage_count integer|"
     "empai_min_cleavage integer|empai_max_cleavage integer|unassigned_count integer|"
     "num_hits integer|is_na boolean|num_family_members integer"},
    {"cached_stats__hit_counts_above_threshold",
     "params_id integer NN PK1|is_decoy boolean NN PK2|threshold_type integer NN PK3|"
     "total integer NN|seq_fasta integer|psm_sl integer|psm_both integer|seq_sl integer|"
     "seq_both integer|psm_et_first_pass integer|psm_et_second_pass integer|"
     "seq_et_first_pass integer|seq_et_second_pass integer"},
    {"cached_stats__intact_link_count",
     "params_id integer NN PK1|mod_num_1 integer NN PK2|mod_num_2 integer NN PK3|"
     "residue_1 text NN PK4|residue_2 text NN PK5|count integer"},
    {"cached_stats__library_mod_count",
     "params_id integer NN PK1|mod_index integer NN PK2|residue text NN PK3|"
     "residue_count integer"},
    {"cached_stats__local_mod_count",
     "params_id integer NN PK1|mod_name text NN PK2|position text NN PK3|residue text NN PK4|"
     "residue_count integer"},
    {"cached_stats__local_mod_deltas",
     "params_id integer NN PK1|delta_index integer NN PK2|delta text"},
    {"cached_stats__looplink_count",
     "params_id integer NN PK1|mod_num_1 integer NN PK2|mod_num_2 integer NN PK3|"
     "residue_1 text NN PK4|residue_2 text NN PK5|count integer"},
    {"cached_stats__monolink_count",
     "params_id integer NN PK1|mod_num integer NN PK2|monolink_idx integer NN PK3|"
     "residue text NN PK4|residue_count integer"},
    {"cached_stats__var_mod_count",
     "params_id integer NN PK1|mod_index integer NN PK2|residue text NN PK3|"
     "residue_count integer"},
    {"cached_stats__var_mod_position_types",
     "params_id integer NN PK1|type_index integer NN PK2|position_type text"},
};

// GoogleTest makes a new fixture object for each test, and with it a new connection. A ":memory:"
// database belongs to its connection and vanishes with it, so rows and indexes written by one test
// do not reach the next.
class CacheSchema : public testing::Test {
protected:
    // The order of the statements matters: the last one inserts into schema_version, which the
    // first one creates. A statement that fails throws, and GoogleTest then leaves out the test
    // body, so no test runs on half a schema.
    void SetUp() override {
        for (const std::string& statement : cacheSchemaStatements())
            connection.executeOrThrow(statement);
    }

    // Gives a table's columns in the notation of kExpectedTables. For cached_data__components the
    // three rows become "params_id integer NN PK1|component_id integer NN PK2|component_name
    // text". A table that does not exist has no rows and gives an empty string.
    std::string describe(const std::string& table) {
        std::string text;
        for (auto row = connection.run("SELECT name, type, \"notnull\", pk FROM "
                                       "pragma_table_info(?) ORDER BY cid",
                                       {table});
             row; row.next()) {
            // The separator goes in front of each column but the first, so the text has no "|" at
            // its end.
            if (!text.empty())
                text += '|';
            // SQLite reports the declared types in capitals.
            std::string type = row.text(1);
            // The lambda takes an unsigned char because std::tolower is undefined for negative
            // values other than EOF, which a plain char could hold.
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            text += row.text(0) + ' ' + type;
            // NOT NULL is reported apart from the key because SQLite lets a column of an ordinary
            // primary key hold NULL unless it is declared otherwise; "PK" does not imply "NN".
            if (row.integer(2) != 0)
                text += " NN";
            // pk is 0 outside the key and otherwise the column's place in it, counted from 1. The
            // number matters because the order of the key columns decides which searches the key's
            // index can serve.
            if (row.integer(3) != 0)
                text += " PK" + std::to_string(row.integer(3));
        }
        return text;
    }

    // Gives one "column>parent.column" string for each column of a foreign key, so a key over two
    // columns yields two entries that look the same as two separate keys.
    std::vector<std::string> foreignKeys(const std::string& table) {
        std::vector<std::string> keys;
        // SQLite numbers a table's foreign keys from the last declared to the first, so descending
        // id brings back the order of declaration; seq then orders the columns within one key.
        // "from", "table" and "to" are SQL keywords and have to be quoted as column names.
        for (auto row = connection.run("SELECT \"from\", \"table\", \"to\", seq FROM "
                                       "pragma_foreign_key_list(?) ORDER BY id DESC, seq",
                                       {table});
             row; row.next())
            keys.push_back(row.text(0) + ">" + row.text(1) + "." + row.text(2));
        return keys;
    }

    // Declared before the connection, which takes its address: members are destroyed in reverse
    // order, so the error list is still there while the connection closes.
    zentavo::zv_errs errors;
    zv_sqlpp11_connection connection{{.path = ":memory:", .flags = 6}, &errors, 0x25};
};

// The 38 statements are 37 tables and the insert of the version row.
TEST_F(CacheSchema, HoldsExactlyTheTablesAndColumnsOfTheFormat) {
    EXPECT_EQ(cacheSchemaStatements().size(), 38u);
    // In this freshly built database the rowid order of sqlite_master is the order in which the
    // tables were created, which the checks at the end rely on.
    std::vector<std::string> tables;
    for (auto row = connection.run("SELECT name FROM sqlite_master WHERE type='table' "
                                   "ORDER BY rowid");
         row; row.next())
        tables.push_back(row.text(0));
    // Table names are unique, so equal counts together with the lookup of each name below prove
    // that the two sets match, with no table missing and none added. The count also ensures that
    // front() and begin() + 1 are valid further down.
    ASSERT_EQ(tables.size(), kExpectedTables.size());
    for (const std::string& table : tables) {
        // An assertion and not an expectation, because at() on the next line would throw for an
        // unknown name.
        ASSERT_TRUE(kExpectedTables.contains(table)) << table;
        EXPECT_EQ(describe(table), kExpectedTables.at(table)) << table;
    }
    // The version table first, then each family in alphabetical order.
    EXPECT_EQ(tables.front(), "schema_version");
    // The first entry is left out because "schema_version" sorts after the names that start with
    // "cached_". The prefixes cached_data, cached_protein_inference and cached_stats are
    // themselves in alphabetical order, so one check over the whole rest is enough.
    EXPECT_TRUE(std::is_sorted(tables.begin() + 1, tables.end()));
    EXPECT_TRUE(connection.ok());
}

// Compares the text itself, blanks and line breaks included, and not just its effect. SQLite keeps
// the text of a CREATE TABLE statement in sqlite_master, so the layout becomes part of the
// database.
TEST_F(CacheSchema, StatementsAreLaidOutOneColumnALine) {
    const auto statements = cacheSchemaStatements();
    // The first statement has no line break in front and single blanks between name and type,
    // unlike the one checked next.
    EXPECT_EQ(statements[0], "CREATE TABLE schema_version (\n"
                             "major_version integer NOT NULL,\n"
                             "minor_version integer NOT NULL,\n"
                             "product_name text NOT NULL,\n"
                             "product_version text NOT NULL,\n"
                             "PRIMARY KEY (major_version, minor_version)\n"
                             ")");
    // Position 2 follows from the order of creation: schema_version, then component_intensities,
    // then components. DEFERRABLE INITIALLY DEFERRED means that, where keys are enforced, the
    // check waits for the commit, so a transaction may write these rows before their parameter
    // set.
    EXPECT_EQ(statements[2], "\nCREATE TABLE cached_data__components (\n"
                             "params_id  integer NOT NULL,\n"
                             "component_id  integer NOT NULL,\n"
                             "component_name  text,\n"
                             "PRIMARY KEY (params_id, component_id),\n"
                             "FOREIGN KEY (params_id) REFERENCES "
                             "cached_protein_inference__pepsum_params (params_id) DEFERRABLE "
                             "INITIALLY DEFERRED\n"
                             ")");
    // The insert comes last, after the 37 tables at positions 0 to 36. Its start is enough here,
    // since the values are read back in the test of the version row.
    EXPECT_THAT(statements[37], StartsWith("\nINSERT INTO schema_version"));
}

TEST_F(CacheSchema, HasOneVersionRow) {
    // Collecting all rows makes a second version row fail as well as a wrong one. The table would
    // accept a second row, because its key is the pair of major and minor number, not a single
    // fixed value.
    std::vector<std::string> rows;
    for (auto row = connection.run("SELECT major_version, minor_version, product_name, "
                                   "product_version FROM schema_version");
         row; row.next())
        rows.push_back(row.text(0) + " " + row.text(1) + " " + row.text(2) + " " + row.text(3));
    EXPECT_THAT(rows, ElementsAre("1 0 Vorlex Kestrix 3.0.0"));
}

TEST_F(CacheSchema, ForeignKeysNameTheirRelations) {
    // ElementsAre with one entry also proves that the table has no second foreign key.
    EXPECT_THAT(foreignKeys("cached_data__misc"),
                ElementsAre("params_id>cached_protein_inference__pepsum_params.params_id"));
    EXPECT_THAT(
        foreignKeys("cached_data__component_intensities"),
        UnorderedElementsAre("component_id>cached_data__components.component_id",
                             "params_id>cached_protein_inference__pepsum_params.params_id"));
    // This table hangs on percolator_params_id of the parameter table, not on its params_id, as
    // its own key is percolator_params_id too.
    EXPECT_THAT(
        foreignKeys("cached_data__percolator_output_files"),
        UnorderedElementsAre("input_file_name>cached_data__percolator_input_files.file_name",
                             "percolator_params_id>cached_protein_inference__pepsum_params."
                             "percolator_params_id"));
    // Here the order is checked as well: params_id has to come before hit_id, the order these
    // columns have in the parent's primary key.
    EXPECT_THAT(foreignKeys("cached_protein_inference__master_accessions"),
                ElementsAre("params_id>cached_protein_inference__accessions.params_id",
                            "hit_id>cached_protein_inference__accessions.hit_id"));
    // ElementsAre() without arguments matches only an empty list. SQLite also reports no keys for
    // a name it does not know, so a table that is renamed has to be renamed here too, or its check
    // passes without looking at anything.
    EXPECT_THAT(foreignKeys("schema_version"), ElementsAre());
    EXPECT_THAT(foreignKeys("cached_protein_inference__pepsum_params"), ElementsAre());
    EXPECT_THAT(foreignKeys("cached_data__percolator_input_files"), ElementsAre());
}

// SQLite enforces foreign keys only on a connection where that is switched on. Deferral alone
// would not let the row for parameter set 7 through: outside a transaction each statement commits
// by itself, and the check would come right at its end.
TEST_F(CacheSchema, KeylessTablesTakeRepeatedRowsAndUnenforcedKeysDoNotStopWrites) {
    for (int i = 0; i < 2; ++i) {
        // The second round writes exactly the same rows as the first, which a primary key or
        // unique index without NULLs would refuse. The NULL shows that params_id may be missing
        // here, while show_checkbox is NOT NULL and gets 0.
        EXPECT_TRUE(connection.execute("INSERT INTO cached_protein_inference__br_checkbox "
                                       "VALUES (NULL, 1, 1, 1, 0)"));
        // "left" and "right" are join keywords in SQL and are quoted for that reason. The columns
        // that are not named stay NULL, which this table allows throughout.
        EXPECT_TRUE(connection.execute("INSERT INTO cached_protein_inference__protein_hit_tree "
                                       "(params_id, \"left\", \"right\") VALUES (NULL, 1, 2)"));
        // params_id is NOT NULL in this table, unlike in the two above, so the row uses 0.
        EXPECT_TRUE(connection.execute("INSERT INTO cached_protein_inference__family_members "
                                       "VALUES (0, 1, 2, 3, 0, 0)"));
    }
    // Rows whose parameter set does not exist: the keys document, they do not enforce.
    EXPECT_TRUE(connection.execute("INSERT INTO cached_data__components VALUES (7, 1, 'x')"));
    // Counting shows that both rows were kept; a successful second insert alone would not rule out
    // that it had replaced the first.
    EXPECT_EQ(connection.selectInteger("SELECT COUNT(1) FROM "
                                       "cached_protein_inference__br_checkbox",
                                       {}, -1),
              2);
    EXPECT_TRUE(connection.ok());
}

// The second round runs the same statements on a database that already has the indexes. A plain
// CREATE INDEX would fail there because its name is taken, so the statements have to tolerate an
// existing index.
TEST_F(CacheSchema, ReadIndexesMayBeMadeTwice) {
    for (int i = 0; i < 2; ++i)
        for (const auto statement : cacheReadIndexStatements())
            EXPECT_TRUE(connection.execute(statement)) << statement;
    // The primary key of this table runs params_id, hit_id, query_shift, local_q, p. The query
    // gives no hit_id, and an index is searched from its first column without gaps, so the key's
    // own index could narrow the rows by params_id but not by query.
    EXPECT_TRUE(connection.findsRowsByIndex(
        "SELECT p FROM cached_protein_inference__q_p_list WHERE params_id=1 AND "
        "query_shift=0 AND local_q=5"));
    // This table has no primary key and therefore no index of its own, so an index found here must
    // come from the statements run above.
    EXPECT_TRUE(connection.findsRowsByIndex(
        "SELECT p FROM cached_protein_inference__br_checkbox WHERE params_id=1 AND hit_id=5"));
}

} // namespace
} // namespace kestrix_test
