#pragma once

// A results database with a handful of proteins of known ids, and an SQL summary cache of it
// whose rows a test writes itself.

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"
#include "support/results_database_sql.hpp"
#include "support/results_database_writer.hpp"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <string_view>

namespace kestrix_test {

using kestrix_internal::zv_peptidesumsql;

/// Protein ids of the results database, each its protein key too (file 0).
inline constexpr std::int64_t kAlpha = 1001;
inline constexpr std::int64_t kBeta = 1002;
inline constexpr std::int64_t kGamma = 1003;
inline constexpr std::int64_t kQuoted = 1004;      ///< Accession AB'12.
inline constexpr std::int64_t kDecoyOnly = 1005;   ///< Only a decoy protein has this id.
inline constexpr std::int64_t kFromLibrary = 1006; ///< In the reference database of a library.
/// The library is database 2; the sequences it refers to are database 3, which was not searched.
inline constexpr int kLibrary = 2;

class SqlCacheReading : public testing::Test {
protected:
    static Search search() {
        return {
            .queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALPHA"}}}}},
                        {.matches = {{"AEFVEVTK", 40, {{"BETA"}}}}}},
            .databases = {{}, {.name = "Lib", .type = "SL", .reference = 3}},
        };
    }

    SqlCacheReading() {
        writeResultsDatabase(
            path(), search(),
            {.sql = {"INSERT INTO protein__data (protein_id, is_decoy, db_id, accession_str) "
                     "VALUES (1001, 0, 1, 'ALPHA'), (1002, 0, 1, 'BETA'), (1003, 0, 1, 'GAMMA'), "
                     "(1004, 0, 1, 'AB''12'), (1005, 1, 1, 'DECOY'), (1006, 0, 3, 'LIBPROT')",
                     "INSERT INTO pmf_hit__proteins (hit_id, psm_type, protein_id) "
                     "VALUES (3, 0, 1001), (4, 0, 1002)"}});
        file_ = std::make_unique<zentavo::zv_vorlexresfile_vxq>(path().c_str(), 0, "", 0,
                                                                directory_.path("cache").c_str());
    }

    /// Runs `sql` on the results database, closed meanwhile.
    void changeResultsDatabase(const std::string& sql) {
        file_.reset();
        runSql(path(), sql);
        file_ = std::make_unique<zentavo::zv_vorlexresfile_vxq>(path().c_str(), 0, "", 0,
                                                                directory_.path("cache").c_str());
    }

    std::string path() const { return directory_.path("F000042.vxq"); }
    const zentavo::zv_vorlexresfile_vxq& file() const { return *file_; }

    /// Appends results files 1 to `count` (0 is the first), each of the same search, with
    /// the protein of id 1001 named FILE1, FILE2 and so on, or SHARED in each; `more` is run on
    /// each of them too.
    void appendFiles(int count, bool shared = false, const std::string& more = "SELECT 1") {
        for (int index = 1; index <= count; ++index) {
            const std::string name = directory_.path("F1000" + std::to_string(index) + ".vxq");
            writeResultsDatabase(
                name, search(),
                {.sql = {"INSERT INTO protein__data (protein_id, is_decoy, db_id, "
                         "accession_str) VALUES (1001, 0, 1, '" +
                             (shared ? "SHARED" : "FILE" + std::to_string(index)) + "')",
                         more}});
            ASSERT_NE(file_->appendResfile(name.c_str()), 0) << name;
        }
    }

    static zentavo::zv_vorlexresults_params params() {
        return SummaryOptions{.flags2 = zentavo::zv_peptidesummary::ZVPEPSUM_USE_CACHE}.params();
    }

    /// Makes the cache file and runs `sql` on it under a new parameter set, whose id stands for
    /// each "$P" of the text; then marks the set complete.
    void store(std::string sql) {
        zv_peptidesumsql writer(file(), params(), true, kMinProbability);
        writer.createDirectoryAndOpenCacheFile();
        ASSERT_TRUE(writer.prepareToCreate());
        const std::string id = std::to_string(writer.paramsId());
        for (auto at = sql.find("$P"); at != std::string::npos; at = sql.find("$P", at))
            sql.replace(at, 2, id);
        auto& connection = *writer.connection();
        ASSERT_TRUE(connection.execute(sql)) << sql;
        ASSERT_TRUE(connection.execute(
            "UPDATE cached_protein_inference__pepsum_params SET valid_data=1 WHERE params_id=" +
            id));
    }

    /// A cache of the stored rows, open for reading.
    std::unique_ptr<zv_peptidesumsql> reader() const {
        auto cache = std::make_unique<zv_peptidesumsql>(file(), params(), true, kMinProbability);
        EXPECT_TRUE(cache->isOpenForReading());
        return cache;
    }

    /// The texts of the results file's errors and warnings so far.
    std::vector<std::string> errors() const {
        std::vector<std::string> texts;
        for (int entry = 1; entry <= file().getNumberOfErrors(); ++entry)
            texts.push_back(file().getErrorString(entry));
        return texts;
    }

    static constexpr double kMinProbability = 0.05;

private:
    TemporaryDirectory directory_;
    std::unique_ptr<zentavo::zv_vorlexresfile_vxq> file_;
};

} // namespace kestrix_test
