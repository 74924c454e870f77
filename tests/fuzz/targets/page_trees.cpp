// Damaged pages of an SQLite database, looked at before SQLite reads their records.

#include "sql/page_trees.hpp"
#include "sql/shared_connection.hpp"
#include "support/files.hpp"
#include "targets.hpp"

#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;

constexpr int kCode = zentavo::zv_errs::ERR_KTX_VXQ_READING_FILE;

/// The roots of the file's trees as its list of tables gives them, if SQLite can read it.
std::vector<std::int64_t> rootsOf(zv_sqlpp11_connection& reader) {
    std::vector<std::int64_t> roots{1};
    for (auto rows = reader.run("SELECT rootpage FROM sqlite_master WHERE rootpage>0"); rows;
         rows.next())
        roots.push_back(rows.integer(0));
    return roots;
}

/// The bytes of a database file.
void run(std::string_view input) {
    static const TemporaryDirectory directory;
    const std::string path = directory.write("trees.db", input);
    zentavo::zv_errs errors;
    zv_sqlpp11_connection reader(SqliteConnectionConfig{.path = path}, &errors, kCode);
    SqlTransaction reading(reader, "BEGIN");
    const std::vector<std::int64_t> roots = rootsOf(reader);
    damageOfPageTrees(reader, roots);
    // A root of each page in turn, for one that SQLite's list would never name.
    for (std::int64_t page = 1; page <= 8; ++page) {
        const std::int64_t alone[] = {page};
        damageOfPageTrees(reader, alone);
    }
}

/// Small pages, so that a file of a few dozen of them has trees three levels deep, cells that
/// spill, free blocks, fragments and free pages.
Inputs seeds() {
    const TemporaryDirectory directory;
    Inputs inputs;
    for (const char* vacuum : {"NONE", "FULL"}) {
        const std::string path = directory.path(std::string("seed-") + vacuum + ".db");
        {
            zentavo::zv_errs errors;
            zv_sqlpp11_connection writer(
                {.path = path, .flags = SqliteConnectionConfig::kReadWriteCreate}, &errors, kCode);
            writer.execute(
                std::string("PRAGMA page_size = 512; PRAGMA auto_vacuum = ") + vacuum +
                ";"
                "CREATE TABLE t(id INTEGER PRIMARY KEY, text TEXT);"
                "CREATE INDEX t_by_text ON t(text);"
                "CREATE TABLE w(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                "INSERT INTO t SELECT i, printf('%.*c%d', i * 37 % 60, 'x', i) FROM n;"
                "INSERT INTO t VALUES (1000, zeroblob(1500));"
                "INSERT INTO w SELECT text, id FROM t WHERE id < 1000;"
                "DELETE FROM t WHERE id % 3 = 0;");
        }
        inputs.push_back(readFile(path));
    }
    return inputs;
}

} // namespace

const FuzzTarget kPageTrees{"page_trees", run, seeds};

} // namespace kestrix_test
