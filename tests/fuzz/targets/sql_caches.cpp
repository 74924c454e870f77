// Damaged and hostile summary caches of a results database: rows of a sound cache changed, each
// cache then read back through the summaries that a report and a first look make of it.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "report_walk.hpp"
#include "support/files.hpp"
#include "support/many_proteins.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "support/spoiled_record.hpp"
#include "targets.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace zentavo;

/// The tables that the whole-table passes and the blocks of hits read, then those that say which
/// summary a cache holds and how far its writer got, which a cache from another build or a write
/// that stopped leaves otherwise.
constexpr const char* kTables[] = {
    "cached_data__q_p_info",
    "cached_protein_inference__q_p_proteins",
    "cached_protein_inference__protein_data",
    "cached_protein_inference__accessions",
    "cached_protein_inference__protein_families",
    "cached_protein_inference__family_members",
    "cached_protein_inference__q_p_list",
    "cached_data__q_p_unique_with_subsets",
    "cached_protein_inference__proteins_superset",
    "cached_protein_inference__pepsum_params",
    "cached_data__misc",
    "cached_data__query_list",
    "cached_protein_inference__protein_hit_tree",
    "schema_version",
};

/// Enough queries for every whole-table pass to be made while the hits are walked.
constexpr int kQueries = 400;
/// The hits that a first look reads.
constexpr int kFirstHits = 50;

const SummaryOptions kCached = {
    .flags = kCachedReport.flags, .flags2 = kCachedReport.flags2, .maxHits = 0};

/// A results database and the sound summary cache that a walk wrote of it, made once.
class SoundCache {
public:
    static const SoundCache& get() {
        static const SoundCache cache;
        return cache;
    }

    const std::string& resultsDatabase() const { return resultsDatabase_; }
    const std::string& bytes() const { return bytes_; }
    /// Where the cache of a copy of the results database in `directory` stands.
    std::string cacheIn(const std::string& directory) const {
        return directory + "/cache/" + relativeCache_;
    }

private:
    SoundCache() {
        resultsDatabase_ = directory_.path("F000042.vxq");
        writeResultsDatabase(resultsDatabase_, manyProteinsSearch(kQueries));
        const std::string cacheDirectory = directory_.path("cache");
        std::string cache;
        {
            zv_vorlexresfile_vxq file(resultsDatabase_.c_str(), 0, "", 0, cacheDirectory.c_str());
            zv_peptidesummary summary(file, kCached.params());
            cache = summary.getCacheFileName();
            for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
                summary.getHit(hit);
        }
        bytes_ = readFile(cache);
        relativeCache_ = std::filesystem::relative(cache, cacheDirectory).string();
    }

    TemporaryDirectory directory_;
    std::string resultsDatabase_;
    std::string bytes_;
    std::string relativeCache_;
};

/// Runs `sql` on `db`, with `rowid` bound last and `value` before it where there is one, of the
/// kind that `kind` names (see Change); a failure changes nothing.
void runOnRow(sqlite3* db, const std::string& sql, const std::string& rowid,
              const std::string* value = nullptr, char kind = 'i') {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        int position = 1;
        if (value) {
            const int size = static_cast<int>(value->size());
            if (kind == 'i')
                sqlite3_bind_int64(statement, position, std::strtoll(value->c_str(), nullptr, 10));
            else if (kind == 'r')
                sqlite3_bind_double(statement, position, std::strtod(value->c_str(), nullptr));
            else if (kind == 'b')
                sqlite3_bind_blob(statement, position, value->data(), size, SQLITE_TRANSIENT);
            else if (kind == 'n')
                sqlite3_bind_null(statement, position);
            else
                sqlite3_bind_text(statement, position, value->data(), size, SQLITE_TRANSIENT);
            ++position;
        }
        sqlite3_bind_int64(statement, position, std::strtoll(rowid.c_str(), nullptr, 10));
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
}

/// The name of column `choice` (modulo their number) of `table`; empty for none.
std::string columnOf(sqlite3* db, const std::string& table, std::size_t choice) {
    std::vector<std::string> columns;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT name FROM pragma_table_info('" + table + "')";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return columns.empty() ? std::string() : columns[choice % columns.size()];
}

/// One change of a row: a letter for the table, one for the column, one for what is done, the
/// rowid, a '\x1f', the value and a '\x1e'. 'i', 'r', 't', 'b' and 'n' set the column to an
/// integer, real, text, blob or NULL; 'd' deletes the row, 'c' stores it twice, and 's' spoils
/// its record.
struct Change {
    std::string table;
    std::size_t column = 0;
    char kind = 'i';
    std::string rowid;
    std::string value;
};

constexpr char kEndOfRowid = '\x1f', kEndOfChange = '\x1e';

std::vector<Change> readChanges(std::string_view input) {
    std::vector<Change> changes;
    while (input.size() >= 3) {
        Change change;
        change.table = kTables[takeChoice(input, std::size(kTables))];
        change.column = takeChoice(input, 64);
        change.kind = input.front();
        input.remove_prefix(1);
        const std::size_t end = input.find(kEndOfChange);
        const std::string_view body = input.substr(0, end);
        const std::size_t split = body.find(kEndOfRowid);
        change.rowid = std::string(body.substr(0, split));
        if (split != std::string_view::npos)
            change.value = std::string(body.substr(split + 1));
        changes.push_back(std::move(change));
        if (end == std::string_view::npos)
            break;
        input.remove_prefix(end + 1);
    }
    return changes;
}

void applyChanges(const std::string& cache, const std::vector<Change>& changes) {
    std::vector<Change> spoiled;
    sqlite3* db = nullptr;
    if (sqlite3_open(cache.c_str(), &db) == SQLITE_OK) {
        for (const Change& change : changes) {
            const std::string& table = change.table;
            if (change.kind == 's') {
                spoiled.push_back(change);
            } else if (change.kind == 'd') {
                runOnRow(db, "DELETE FROM " + table + " WHERE rowid=?", change.rowid);
            } else if (change.kind == 'c') {
                // The table made anew without its key, which forbids a second row of one key,
                // as a hostile file may be made.
                sqlite3_exec(db,
                             ("CREATE TABLE copied AS SELECT * FROM " + table + "; DROP TABLE " +
                              table + "; ALTER TABLE copied RENAME TO " + table)
                                 .c_str(),
                             nullptr, nullptr, nullptr);
                runOnRow(db, "INSERT INTO " + table + " SELECT * FROM " + table + " WHERE rowid=?",
                         change.rowid);
            } else if (const std::string column = columnOf(db, table, change.column);
                       !column.empty()) {
                runOnRow(db,
                         "UPDATE OR IGNORE " + table + " SET \"" + column + "\"=? WHERE rowid=?",
                         change.rowid, &change.value, change.kind);
            }
        }
    }
    sqlite3_close(db);
    for (const Change& change : spoiled) {
        try {
            spoilRecord(cache, change.table, std::strtoll(change.rowid.c_str(), nullptr, 10));
        } catch (const std::exception&) {
            // No such row, or a table laid out otherwise: nothing is spoiled.
        }
    }
}

/// Walks every match of every hit, by pointer and by copy, as a report does.
void walkReport(zv_peptidesummary& summary, int hits) {
    for (int hit = 1; hit <= std::min(hits, summary.getNumberOfHits()); ++hit) {
        walkMatchesOfHit(summary, hit);
        summary.freeHit(hit);
    }
}

void run(std::string_view input) {
    const SoundCache& sound = SoundCache::get();
    const TemporaryDirectory directory;
    const std::string path = directory.path("F000042.vxq");
    std::filesystem::copy_file(sound.resultsDatabase(), path);
    const std::string cache = sound.cacheIn(directory.path());
    directory.write(std::filesystem::relative(cache, directory.path()).string(), sound.bytes());
    applyChanges(cache, readChanges(input));
    const std::string cacheDirectory = directory.path("cache");
    // Read back whole, then a first look at a cache that the first may have made anew.
    for (const int hits : {kQueries, kFirstHits}) {
        zv_vorlexresfile_vxq file(path.c_str(), 0, "", 0, cacheDirectory.c_str());
        zv_peptidesummary summary(file, kCached.params());
        walkReport(summary, hits);
    }
}

Inputs seeds() {
    const auto change = [](std::size_t table, std::size_t column, char kind,
                           const std::string& rowid, const std::string& value) {
        return std::string{letterFor(table), letterFor(column), kind} + rowid + kEndOfRowid +
               value + kEndOfChange;
    };
    return {
        // Numbers far outside the file, of a match that no hit holds and of one that one does.
        change(0, 1, 'i', "5", "2147483647") + change(0, 1, 'i', "15", "-1"),
        change(0, 2, 'i', "11", "99") + change(0, 1, 'i', "21", "0"),
        // Lists that promise more than a match has, and values of the wrong kind.
        change(0, 6, 't', "11", "1,2,3,4,5,6,7,8,9,10,11,12,13") + change(0, 3, 'b', "12", "xy"),
        change(0, 8, 't', "61", "-5,99999999999,x") + change(0, 5, 'r', "62", "0.5"),
        // Malformed records, among rows asked for and not.
        change(0, 0, 's', "5", "") + change(0, 0, 's', "61", ""),
        change(1, 0, 's', "20", "") + change(2, 0, 's', "7", ""),
        // A protein's list naming a match that does not exist, and a row twice.
        change(1, 2, 'i', "3", "100000") + change(1, 3, 'i', "4", "-7") +
            change(1, 0, 'c', "5", ""),
        change(0, 0, 'c', "61", "") + change(3, 1, 'i', "2", "2147483647"),
        // Rows gone.
        change(0, 0, 'd', "61", "") + change(5, 0, 'd', "3", "") + change(4, 0, 'd', "2", ""),
        change(6, 3, 'i', "9", "2147483647") + change(7, 1, 'n', "4", ""),
        // Malformed records of the rows of hits and of proteins' relatives that a walk asks for.
        change(3, 0, 's', "17", "") + change(5, 0, 's', "23", "") + change(8, 0, 's', "1", ""),
        // The summary's settings, its figures and its lists of queries and of hits otherwise.
        change(9, 2, 'r', "1", "-1") + change(9, 5, 'i', "1", "0") + change(10, 1, 't', "1", "x"),
        change(11, 1, 'i', "3", "2147483647") + change(12, 2, 'i', "2", "-1") +
            change(12, 0, 'd', "1", ""),
        change(9, 0, 's', "1", "") + change(10, 0, 's', "1", "") + change(11, 0, 'c', "2", ""),
        // A cache of another version of its layout.
        change(13, 0, 'i', "1", "99") + change(13, 1, 'i', "1", "-1"),
        change(13, 3, 't', "1", "") + change(13, 0, 'd', "1", ""),
    };
}

} // namespace

const FuzzTarget kSqlCaches{"sql_caches", run, seeds};

} // namespace kestrix_test
