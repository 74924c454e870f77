/*
 * Supplies SQL text for small results databases and the means to run it and look at the outcome. A
 * test first runs the schema on a path, then the numbered queries, which need the query__data and
 * query__summary tables to exist. Each run opens and closes a connection of its own, so nothing
 * stays open between calls. Reading a value back works on a connection that the caller holds.
 */
#pragma once

// Small results databases made with plain SQL.

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrix_test {

/// The integer in the first column of the first row that `sql` gives on `db`, -1 for no row.
inline std::int64_t firstInteger(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // Only the first row is stepped to. SQLite converts the column to an integer, so a NULL there
    // gives 0 and not -1.
    const std::int64_t value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    // An unfinalised statement would keep the caller's sqlite3_close from closing the connection.
    sqlite3_finalize(statement);
    return value;
}

/// The tables that the reader of results databases looks at, without keys unless `keyed`.
inline std::string resultsSchema(bool keyed) {
    // Each fragment starts with its comma, because it is appended straight after the last column.
    // With keys, query__seq ends in "seq TEXT, PRIMARY KEY(query_id, idx))"; without, the fragment
    // is empty.
    const std::string key = keyed ? ", PRIMARY KEY(query_id)" : "";
    const std::string summaryKey = keyed ? ", PRIMARY KEY(query_id, psm_type)" : "";
    // Shared by the three tables that hold numbered texts of a query: query__seq, query__comp and
    // query__seq_tag.
    const std::string listKey = keyed ? ", PRIMARY KEY(query_id, idx)" : "";
    // The application id is the decimal form of kApplicationId in results_database_writer.cpp,
    // 0x0FF80C38. The two have to stay equal if both kinds of database are to look alike.
    return "PRAGMA application_id=267914296;"
           "CREATE TABLE schema_version(major_version INTEGER, minor_version INTEGER, "
           "product_name TEXT, product_version TEXT);"
           "INSERT INTO schema_version VALUES(1, 0, 'Vorlex', '3.2.0');"
           "CREATE TABLE search__header(key TEXT, value TEXT);"
           "CREATE TABLE search__parameters(key TEXT, value TEXT);"
           "CREATE TABLE search__config_files(key TEXT, value TEXT);"
           "CREATE TABLE search__symbol_masses(symbol TEXT, mass REAL);"
           "CREATE TABLE header__messages(message_idx INTEGER, severity TEXT, message TEXT);"
           "CREATE TABLE search__databases(db_id INTEGER, db_name TEXT, fasta_file TEXT, "
           "release TEXT, db_type TEXT, sequences INTEGER, sequences_after_tax INTEGER, "
           "residues INTEGER, decoy_type INTEGER, et_sequences INTEGER);"
           "CREATE TABLE search__taxonomy(classification TEXT, include TEXT, exclude TEXT);"
           "CREATE TABLE search__spectral_libraries(db_id INTEGER, sl_exec_command TEXT, "
           "reference_db_id INTEGER, entries INTEGER, itol REAL, itol_units TEXT);"
           "CREATE TABLE search__spectral_library_mods(mod_num INTEGER, mod_name TEXT, "
           "delta REAL);"
           "CREATE TABLE search__variable_mods(mod_num INTEGER, mod_name TEXT, delta REAL);"
           "CREATE TABLE search__variable_mod_nl(mod_num INTEGER, type TEXT, idx INTEGER, "
           "value REAL);"
           "CREATE TABLE search__fixed_mods(mod_num INTEGER, mod_name TEXT, delta REAL, "
           "neutral_loss REAL, residues TEXT);"
           "CREATE TABLE query__data(query_id INTEGER, source_index INTEGER, title TEXT, "
           "pep_tol REAL, pep_tol_units TEXT, instrument TEXT, rules TEXT, "
           "internals_min_mass REAL, internals_max_mass REAL, charge TEXT, rt_in_seconds TEXT, "
           "rt_indices TEXT, scans TEXT, scans_indices TEXT, raw_scans TEXT, "
           "raw_scans_indices TEXT, mass_min REAL, mass_max REAL, int_min TEXT, int_max TEXT, "
           "num_vals INTEGER, ions1 TEXT, ions1_charge TEXT, ions2 TEXT, ions2_charge TEXT, "
           "ions3 TEXT, ions3_charge TEXT, ion_mobility REAL, raw_file TEXT, locus TEXT, "
           "it_mods TEXT" +
           key +
           ");"
           "CREATE TABLE query__summary(query_id INTEGER, psm_type INTEGER, observed_mr REAL, "
           "observed_m_z REAL, charge INTEGER, intensity REAL, qmatch INTEGER, plughole REAL" +
           summaryKey +
           ");"
           "CREATE TABLE query__seq(query_id INTEGER, idx INTEGER, seq TEXT" +
           listKey +
           ");"
           "CREATE TABLE query__comp(query_id INTEGER, idx INTEGER, comp TEXT" +
           listKey +
           ");"
           "CREATE TABLE query__seq_tag(query_id INTEGER, idx INTEGER, tag TEXT" +
           listKey +
           ");"
           "CREATE TABLE psm__peptides(query_id INTEGER, rank_id INTEGER, "
           "sequence_idx INTEGER, psm_type INTEGER);"
           "CREATE TABLE pmf_hit__peptides(hit_id INTEGER, query_id INTEGER, "
           "psm_type INTEGER);";
}

/// Runs SQL on a database file, creating it if need be.
/// Runs SQL on a database file, creating it if need be. Throws if it fails.
inline void runSql(const std::string& path, const std::string& sql) {
    sqlite3* handle = nullptr;
    sqlite3_open(path.c_str(), &handle);
    char* message = nullptr;
    // Runs the statements one after another and stops at the first that fails. What ran before it
    // stays in the file, unless the SQL had opened a transaction, which closing the connection
    // rolls back.
    const int code = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
    // The message belongs to SQLite and is null on success, so it is copied before it is freed.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    // Closed before the result is looked at, so that the throw below does not leave the connection
    // open.
    sqlite3_close(handle);
    if (code != SQLITE_OK)
        throw std::runtime_error(path + ": " + text);
}

/// `count` queries: query q has the title "q<q>", the observed m/z 100 q and the peaks "q:10".
inline std::string numberedQueries(int first, int count) {
    // One transaction for all rows spares a commit for each insert, and a count of 0 gives just
    // "BEGIN;COMMIT;".
    std::string sql = "BEGIN;";
    // Covers first to first + count - 1. With a keyed schema, two calls on one database need
    // ranges that do not overlap.
    for (int q = first; q < first + count; ++q) {
        const std::string n = std::to_string(q);
        // Numbers are made by appending digits to q. Query 7 gets the title q7, the peak 7:10, m/z
        // 700, mass 701, charge 2, qmatch 7 and plughole 7.5.
        sql += "INSERT INTO query__data(query_id, title, num_vals, ions1) VALUES(" + n + ", 'q" +
               n + "', 1, '" + n +
               ":10');"
               "INSERT INTO query__summary(query_id, psm_type, observed_m_z, observed_mr, charge,"
               " qmatch, plughole) VALUES(" +
               n + ", 0, " + n + "00, " + n + "01, 2, " + n + ", " + n + ".5);";
    }
    return sql + "COMMIT;";
}

} // namespace kestrix_test
