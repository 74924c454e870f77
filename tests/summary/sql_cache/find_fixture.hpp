/*
 * Sets up an in-memory SQLite database and the answers a search asks of its summary, so that the
 * peptide searches can run against known rows. The main schema holds the cache tables that say
 * which matches and proteins belong to a hit, while one attached schema per results file holds the
 * matches themselves. A search reads the rows through the connection and takes the rest, such as
 * ranks, tolerances and the number of hits, from the overridden methods, which mostly return
 * public fields a test may change between searches. A file must be added before its matches are
 * listed, because the listing needs the file's query shift.
 */
#pragma once

// A small cache and results database for the searches of the SQL summary cache, filled by SQL.
//
// Results file 0 (queries 1 to 4 of the summary):
//
//   query rank type  sequence    varmods      peptide_mr  proteins
//   1     1    0     PEPTIDEK    0000000010   1000.0      1 ALBU_HUMAN
//   1     2    0     WWWK        000000       600.0       3 KERA_HUMAN
//   1     3    0     AMCDEFK     002000000    1100.0      1 ALBU_HUMAN, 3 KERA_HUMAN
//   2     1    4     LLCKR       0000000      1500.5      2 ALBU_BOVIN         (library match)
//   3     1    0     NQMSTR      000A0000     800.25      3 KERA_HUMAN
//   3     1    1     DECOYSEQ    0000000000   800.25      9 DECOY_1            (decoy)
//   4     1    2     ETPEPK      00000000     700.0       4 ALBU_HUMAN (db 2)  (error tolerant)
//   4     2    0     UNASSIGNEDK 0000000000000 1200.0     -
//
// The summary's rank 2 of query 1 is the file's rank 3: the summary dropped rank 2.
//
//   hit 1: (1,1) (2,1)    proteins ALBU_HUMAN, ALBU_BOVIN (a subset)
//   hit 2: (3,1) (1,2)    proteins KERA_HUMAN, ALBU_HUMAN
//   hit 3: (4,1)          protein  ALBU_HUMAN of database 2
//   hit 0: (4,2)          the unassigned matches

#include "kestrix/logging/error_list.hpp"
#include "summary/sql_cache/sql_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_test {

using namespace kestrix_internal;

// The cache tables are keyed by this set first, and the rows written here and the searches must
// agree on it.
inline constexpr int kParams = 1;
// Handed to the connection as the code to record when a statement fails, so a test can recognise a
// failed read by it.
inline constexpr int kReadError = zentavo::zv_errs::ERR_MISSING_CDB_FILE;

/// The summary side of a search, as plain values.
class FakeSearch : public SqlSearchContext {
public:
    // The order matters: the connection comes first, then the cache tables, then file 0 with its
    // schema, and only then the rows. A statement that fails ends just its own run() call, since
    // ASSERT_TRUE returns from the function it stands in; the constructor carries on and the test
    // is marked as failed.
    FakeSearch() {
        connection_ = std::make_unique<zv_sqlpp11_connection>(
            SqliteConnectionConfig{.path = ":memory:",
                                   .flags = SqliteConnectionConfig::kReadWriteCreate},
            &errors, kReadError);
        // hit_id has integer affinity, not a strict type, so SQLite still keeps a value such as
        // 1.5 in it as a real. One test depends on that.
        run("CREATE TABLE cached_protein_inference__q_p_list (params_id integer NOT NULL, "
            "hit_id integer NOT NULL, query_shift integer NOT NULL, local_q integer NOT NULL, "
            "p integer NOT NULL, ignored boolean NOT NULL, score real, intensity real, "
            "PRIMARY KEY (params_id, hit_id, query_shift, local_q, p));"
            "CREATE TABLE cached_protein_inference__accessions (params_id integer NOT NULL, "
            "hit_id integer NOT NULL, protein_index integer NOT NULL, protein_id integer NOT "
            "NULL, PRIMARY KEY (params_id, hit_id, protein_index));"
            "CREATE TABLE cached_protein_inference__protein_data (params_id integer NOT NULL, "
            "protein_id integer NOT NULL, score real, \"group\" integer, "
            "PRIMARY KEY (params_id, protein_id));");
        addFile();
        // Rows are matched up by query, rank and match type together, so the type has to agree
        // across the tables. Query 3 has both a type 0 and a type 1 match at rank 1, and only the
        // type tells their proteins 3 and 9 apart.
        run("INSERT INTO vxq_db_0.psm__peptides VALUES"
            "(1,1,0,0,1000.0,0.01,'PEPTIDEK','0000000010',''),"
            "(1,2,0,0,600.0,0.0,'WWWK','000000',''),"
            "(1,3,0,0,1100.0,0.0,'AMCDEFK','002000000','Oxidation'),"
            "(2,1,0,4,1500.5,0.0,'LLCKR','0000000',''),"
            "(3,1,0,0,800.25,0.0,'NQMSTR','000A0000',''),"
            "(3,1,0,1,800.25,0.0,'DECOYSEQ','0000000000',''),"
            "(4,1,0,2,700.0,0.0,'ETPEPK','00000000',''),"
            "(4,2,0,0,1200.0,0.0,'UNASSIGNEDK','0000000000000','');"
            "INSERT INTO vxq_db_0.query__summary VALUES"
            "(1,0,1000.0,501.0,2),(2,4,1500.0,751.0,2),(3,0,800.0,401.13,2),(3,1,800.0,401.13,2),"
            "(4,2,700.0,351.0,2),(4,0,700.0,351.0,2);"
            "INSERT INTO vxq_db_0.psm__et_mods VALUES (4,1,2,15.995);"
            "INSERT INTO vxq_db_0.search__spectral_library_mods VALUES (1,'Carbamidomethyl');"
            "INSERT INTO vxq_db_0.psm__sl_mods VALUES (2,1,4,3,1);"
            "INSERT INTO vxq_db_0.search__variable_mods VALUES"
            "(1,'Acetyl (K)'),(2,'Oxidation (M)'),(10,'Phospho (ST)');"
            "INSERT INTO vxq_db_0.psm__proteins VALUES"
            "(1,1,0,0,1),(1,2,0,0,3),(1,3,0,0,1),(1,3,0,0,3),(2,1,0,4,2),(3,1,0,0,3),"
            "(3,1,0,1,9),(4,1,0,2,4);"
            "INSERT INTO vxq_db_0.protein__data VALUES"
            "(1,0,1,'ALBU_HUMAN','Serum albumin'),(2,0,1,'ALBU_BOVIN','Albumin (bovine)'),"
            "(3,0,1,'KERA_HUMAN','Keratin'),(4,0,2,'ALBU_HUMAN','Serum albumin'),"
            "(9,1,1,'DECOY_1','Decoy');");
        // Each row is hit, query, rank, with the rank as the summary counts it: {2, 1, 2} is
        // AMCDEFK, although the file stores that match at rank 3.
        listMatches(0, {{1, 1, 1}, {1, 2, 1}, {2, 3, 1}, {2, 1, 2}, {3, 4, 1}, {0, 4, 2}});
        listProteins({{1, 1, 0}, {1, 2, 2}, {2, 3, 0}, {2, 1, 0}, {3, 4, 0}});
        // Only matches whose rank or type differs from the summary's plain view need an entry.
        // Without this one, rank 2 of query 1 would lead to WWWK instead of AMCDEFK.
        sources[{1, 2}] = {3, PSM_STANDARD};
        sources[{2, 1}] = {1, PSM_LIBRARY};
        sources[{4, 1}] = {1, PSM_ERRTOL};
    }

    /// Runs SQL that must succeed.
    void run(const std::string& sql) { ASSERT_TRUE(connection_->execute(sql)) << lastError(); }

    /// Attaches one more results file, with empty tables.
    void addFile() {
        // The schema is named by the count before it is raised, so the files become vxq_db_0,
        // vxq_db_1 and so on, as attach() names them. Each ATTACH of ':memory:' opens a separate
        // empty database, which lets every file use the same table names.
        const std::string schema = "vxq_db_" + std::to_string(files_);
        run("ATTACH ':memory:' AS " + schema +
            ";"
            "CREATE TABLE " +
            schema +
            ".psm__peptides (query_id INTEGER, rank_id INTEGER, "
            "sequence_idx INTEGER, psm_type INTEGER, peptide_mr REAL, delta REAL, sequence "
            "TEXT, varmods_string TEXT, summed_mods_string TEXT);"
            "CREATE TABLE " +
            schema +
            ".query__summary (query_id INTEGER, psm_type INTEGER, "
            "observed_mr REAL, observed_m_z REAL, charge INTEGER);"
            "CREATE TABLE " +
            schema +
            ".psm__et_mods (query_id INTEGER, rank_id INTEGER, "
            "psm_type INTEGER, mass REAL);"
            "CREATE TABLE " +
            schema +
            ".search__spectral_library_mods (mod_num INTEGER, "
            "mod_name TEXT);"
            "CREATE TABLE " +
            schema +
            ".psm__sl_mods (query_id INTEGER, rank_id INTEGER, "
            "psm_type INTEGER, site INTEGER, mod_num INTEGER);"
            "CREATE TABLE " +
            schema +
            ".search__variable_mods (mod_num INTEGER, mod_name TEXT);"
            "CREATE TABLE " +
            schema +
            ".psm__proteins (query_id INTEGER, rank_id INTEGER, "
            "sequence_idx INTEGER, psm_type INTEGER, protein_id INTEGER);"
            "CREATE TABLE " +
            schema +
            ".protein__data (protein_id INTEGER, is_decoy BOOLEAN, "
            "db_id INTEGER, accession_str TEXT, title TEXT);");
        // Each file is given four query numbers of the summary: the shifts are 0, 4, 8, and query
        // 3 of file 1 is query 7 of the summary. A file with more than four queries would overlap
        // the next one.
        shifts_.push_back(shifts_.empty() ? 0 : shifts_.back() + 4);
        ++files_;
    }

    /// Rows (hit, query of the file, rank) of the list of file `file`.
    void listMatches(int file, std::vector<std::tuple<int, int, int>> rows) {
        // The query is stored as the file counts it, with the shift in a column of its own.
        // shifts_.at() throws for a file that addFile() has not added.
        for (const auto& [hit, query, rank] : rows)
            run("INSERT INTO cached_protein_inference__q_p_list VALUES (" +
                std::to_string(kParams) + "," + std::to_string(hit) + "," +
                std::to_string(shifts_.at(file)) + "," + std::to_string(query) + "," +
                std::to_string(rank) + ",0,NULL,NULL)");
    }

    /// Rows (hit, protein key, group): each hit's proteins in order.
    void listProteins(std::vector<std::tuple<int, std::int64_t, int>> rows) {
        for (const auto& [hit, key, group] : rows) {
            const std::string set = std::to_string(kParams);
            // The number of proteins the hit already has becomes the index of the new one, so the
            // first gets 0 and the next 1, also across separate calls. COUNT(*) without GROUP BY
            // gives one row even when nothing matches, which is what lets a hit's first protein be
            // inserted at all.
            run("INSERT INTO cached_protein_inference__accessions SELECT " + set + "," +
                std::to_string(hit) + ",COUNT(*)," + std::to_string(key) +
                " FROM cached_protein_inference__accessions WHERE params_id=" + set +
                " AND hit_id=" + std::to_string(hit));
            // A protein may be in several hits but has one data row per parameter set, so listing
            // it again replaces that row and the last group given wins. Protein 1 is listed for
            // hits 1 and 2, both times with group 0.
            run("INSERT OR REPLACE INTO cached_protein_inference__protein_data VALUES (" +
                std::to_string(kParams) + "," + std::to_string(key) + ",0," +
                std::to_string(group) + ")");
        }
    }

    std::string lastError() const { return errors.getLastErrorString(); }

    // What the searches ask

    zv_sqlpp11_connection* connection() override { return connection_.get(); }
    int errorCode() const override { return connection_->errorCode(); }
    int paramsId() const override { return kParams; }
    bool holdsAllHits() const override { return allHits; }
    int numberOfFiles() const override { return files_; }
    // Attaches nothing itself, since addFile() has done so; it only gives the schema's name, or an
    // empty name for a file past the last. The counter rises on each call, whether or not a name
    // is found.
    std::string attach(int file) override {
        ++attachCalls;
        return file < files_ ? "vxq_db_" + std::to_string(file) : std::string();
    }
    int queryShift(int file) const override { return shifts_.at(file); }
    // A database without an entry in references stands for itself.
    int referenceDatabaseOf(int database) const override {
        const auto found = references.find(database);
        return found == references.end() ? database : found->second;
    }
    int numberOfHits() const override { return hits; }
    int maxRank() const override { return maxRanks; }
    // The rank and type under which the file stores a match of the summary. Without an entry the
    // rank is passed on unchanged with the standard type, even for a match that does not exist, so
    // the result always holds a value.
    std::optional<SourceMatch> sourceOf(int query, int rank) const override {
        if (const auto found = sources.find({query, rank}); found != sources.end())
            return found->second;
        return SourceMatch{rank, PSM_STANDARD};
    }
    bool hasAnyMatch(int query, int rank) const override {
        return matchedPeaks.contains({query, rank});
    }
    std::string fixedModResidues(int modNumber) const override {
        const auto found = fixedMods.find(modNumber);
        return found == fixedMods.end() ? std::string() : found->second;
    }
    double protonMass() const override { return 1.007276; }
    double absoluteTolerance() const override { return absolute; }
    double relativeTolerance() const override { return relative; }

    // Has to stay declared before connection_, which holds a pointer to it: members are destroyed
    // in reverse order, so the connection goes first.
    zentavo::zv_errs errors;
    // When false, a search looks only at the hit it is asked for and leaves the walk to its
    // caller.
    bool allHits = true;
    // Counts the numbered hits, 1 to 3; hit 0 with the unassigned matches is not included.
    // Changing it limits the walk but removes no rows.
    int hits = 3;
    // The highest rank that a search for all ranks may add.
    int maxRanks = 3;
    // Tests use one tolerance at a time and set the other to -1. With 0.5 absolute, a shift of
    // 15.995 is found by 16 but not by 15.4.
    double absolute = 0.5;
    double relative = -1;
    int attachCalls = 0;
    std::map<std::pair<int, int>, SourceMatch> sources;
    // Pairs of query and rank, empty at first, so that no match counts as having matched peaks
    // until a test says so.
    std::set<std::pair<int, int>> matchedPeaks;
    std::map<int, std::string> fixedMods;
    std::map<int, int> references;

private:
    std::unique_ptr<zv_sqlpp11_connection> connection_;
    int files_ = 0;
    std::vector<int> shifts_;
};

/// A crosslinked match of query 5 of file 0, in hit 3: the whole match and its two peptides,
/// LINKAK of ALBU_HUMAN and LINKBK of KERA_HUMAN, which hit 3 holds too.
inline void addCrosslink(FakeSearch& search) {
    // The third column tells the rows of one match apart: 0 is the whole, 1 and 2 its peptides.
    // Only row 2 contains LINKBK, and proteins are attached to rows 1 and 2 alone. Query 5 lies
    // beyond the four numbers file 0 has, so use this with a single file: a second one would
    // number its first query 5 too.
    search.run("INSERT INTO vxq_db_0.psm__peptides VALUES"
               "(5,1,0,5,1800.0,0.0,'LINKAK','00000000',''),"
               "(5,1,1,5,900.0,0.0,'LINKAK','00000000',''),"
               "(5,1,2,5,900.0,0.0,'LINKBK','00000000','');"
               "INSERT INTO vxq_db_0.psm__proteins VALUES (5,1,1,5,1),(5,1,2,5,3);");
    search.listMatches(0, {{3, 5, 1}});
    search.listProteins({{3, 3, 0}});
    // Without this entry sourceOf() would give the standard type, while the rows above are stored
    // with type 5.
    search.sources[{5, 1}] = {1, PSM_CROSSLINK};
}

} // namespace kestrix_test
