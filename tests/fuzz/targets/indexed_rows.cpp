// Damaged results databases whose matches a summary reads from the pages of the file: the summary
// is built through the public classes, and each kind of block that the pages serve is read both
// from them and through SQLite alone, which must agree; so must the places of the rows of matches
// and the rows found at them. The usual report is also written to the summary cache and read back,
// which reads the matches of its hits again by key.

#include "sql/indexed_rows.hpp"
#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "report_walk.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/psm_blocks.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "targets.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace zentavo;
using namespace kestrix_internal::vxq_cached_data;

// The first blocks show the damage as well as all of them would.
constexpr int kQueriesCompared = 30;
constexpr int kKinds[] = {zv_peptide::PSM_STANDARD, zv_peptide::PSM_DECOY};

/// Every field of a row of a match, as text.
std::string fieldsOf(const PeptideRow& row) {
    std::ostringstream text;
    text.precision(17);
    text << row.missedCleavages << " " << row.peptideMr << " " << row.delta << " " << row.ionsScore
         << " " << row.ionsMatched << " " << row.peaksUsedFromIons1 << " " << row.peaksUsedFromIons2
         << " " << row.peaksUsedFromIons3 << " '" << row.sequence << "' '" << row.varModsString
         << "' '" << row.primaryNl << "' '" << row.summedModsString << "' '"
         << row.summedModsPrimaryNl << "' '" << row.localModsString << "' '"
         << row.localModsPrimaryNl << "' '" << row.ionSeriesFound << "' '" << row.quantComponentName
         << "'";
    return text.str();
}

/// What the peptide slots hold of kind `type`.
void showSlots(const std::array<QueryPeptideSlot, kBlockSize>& slots, int type,
               std::vector<std::string>& shown) {
    for (const QueryPeptideSlot& slot : slots) {
        for (int part = 0; part < kNumPsmParts; ++part) {
            for (const auto& [rank, row] : slot.byType[type].byPart[part])
                shown.push_back(std::to_string(slot.query) + (slot.loaded ? " " : " unloaded ") +
                                std::to_string(part) + "/" + std::to_string(rank) + " " +
                                fieldsOf(row));
        }
    }
}

/// A value with its storage class: "integer 5", "real 0x1.8p+0", "text 'a'", "blob 'a'", "null".
std::string valueText(std::string_view type, const std::string& value) {
    return std::string(type) + " " + value;
}

std::string realText(double value) {
    std::ostringstream text;
    text << std::hexfloat << value;
    return text.str();
}

std::string storedText(const kestrix_internal::StoredValue& value) {
    using Kind = kestrix_internal::StoredValue::Kind;
    switch (value.kind) {
    case Kind::Null:
        return "null";
    case Kind::Integer:
        return valueText("integer", std::to_string(value.integer));
    case Kind::Real:
        return valueText("real", realText(value.real));
    case Kind::Text:
        return valueText("text", "'" + std::string(value.bytes) + "'");
    case Kind::Blob:
        return valueText("blob", "'" + std::string(value.bytes) + "'");
    }
    return "?";
}

/// The columns of psm__peptides that the rows of matches sought by their places take.
constexpr int kRowColumns = 23;

/// Whether each of the first columns of psm__peptides has REAL affinity: its record may hold a
/// whole number as an integer, which SQLite reads as a real.
std::vector<bool> realColumns(kestrix_internal::zv_sqlpp11_connection& connection) {
    std::vector<bool> real;
    for (auto row = connection.run(
             "SELECT upper(type) FROM pragma_table_info('psm__peptides') ORDER BY cid LIMIT ?",
             {kRowColumns});
         row; row.next()) {
        const std::string type = row.text(0);
        const auto has = [&](const char* word) { return type.find(word) != std::string::npos; };
        real.push_back(!has("INT") && !has("CHAR") && !has("CLOB") && !has("TEXT") &&
                       !has("BLOB") && (has("REAL") || has("FLOA") || has("DOUB")));
    }
    return real;
}

/// The rows of psm__peptides at `rowids` as SQLite gives them, sought one after another, each
/// value with its storage class.
std::vector<std::string> rowsBySqlite(kestrix_internal::zv_sqlpp11_connection& connection,
                                      const std::vector<std::int64_t>& rowids) {
    std::string statement = "SELECT placed.column1";
    for (auto row = connection.run(
             "SELECT name FROM pragma_table_info('psm__peptides') ORDER BY cid LIMIT ?",
             {kRowColumns});
         row; row.next()) {
        const std::string column = "psm__peptides.\"" + row.text(0) + "\"";
        statement += ",typeof(" + column + ")," + column;
    }
    statement += " FROM (VALUES ";
    std::vector<kestrix_internal::SqlValue> values;
    for (const std::int64_t rowid : rowids) {
        statement += values.empty() ? "(?)" : ",(?)";
        values.emplace_back(rowid);
    }
    statement += ") AS placed CROSS JOIN psm__peptides WHERE psm__peptides.rowid=placed.column1";
    std::vector<std::string> rows;
    for (auto row = connection.runWith(statement, values); row; row.next()) {
        std::string shown = std::to_string(row.integer(0));
        for (int column = 1; column + 1 < row.columnCount(); column += 2) {
            const std::string type = row.text(column);
            const int at = column + 1;
            if (type == "integer")
                shown += " " + valueText(type, std::to_string(row.integer(at)));
            else if (type == "real")
                shown += " " + valueText(type, realText(row.real(at)));
            else if (type == "text" || type == "blob")
                shown += " " + valueText(type, "'" + std::string(row.textView(at)) + "'");
            else
                shown += " null";
        }
        rows.push_back(shown);
    }
    return rows;
}

/// The places of the rows of the first queries' matches of each kind, and the rows at those
/// places, read from the pages of the file through `readers`, or by SQLite alone: where the
/// pages fail a read, the library reads through SQLite, so SQLite's rows are shown.
std::vector<std::string> placesOf(const zv_vorlexresfile_vxq& file, BlockReaders* readers) {
    BlockReaders own;
    BlockReaders::Lease lease = (readers ? *readers : own).lease(file);
    kestrix_internal::IndexedRows* pages =
        readers ? lease.rowsOfPages(PagedTable::Peptides) : nullptr;
    constexpr int kRanks = 10;
    std::vector<std::string> shown;
    std::vector<std::int64_t> rowids;
    for (const int type : kKinds) {
        RowPlaces places;
        shown.push_back("places " + std::to_string(places.read(lease.connection(), type,
                                                               kQueriesCompared, kRanks, pages)));
        for (int query = 1; query <= kQueriesCompared; ++query) {
            for (int rank = 1; rank <= kRanks; ++rank) {
                if (const std::optional<std::int64_t> place = places.find(query, rank)) {
                    shown.push_back(std::to_string(query) + "/" + std::to_string(rank) + " at " +
                                    std::to_string(*place));
                    rowids.push_back(*place);
                }
            }
        }
    }
    if (rowids.empty())
        return shown;
    // Rowids of no row, and one row twice.
    rowids.insert(rowids.end(), {0, -1, rowids.front()});
    // A row of fewer columns than it takes, the library reads through SQLite.
    const std::vector<bool> real = realColumns(lease.connection());
    std::vector<std::string> rows;
    const auto take = [&](std::size_t at, std::span<const kestrix_internal::StoredValue> values) {
        if (values.size() < static_cast<std::size_t>(kRowColumns))
            return false;
        std::string row = std::to_string(rowids.at(at));
        for (std::size_t column = 0; column < values.size(); ++column) {
            kestrix_internal::StoredValue value = values[column];
            if (value.isInteger() && column < real.size() && real[column]) {
                value.kind = kestrix_internal::StoredValue::Kind::Real;
                value.real = static_cast<double>(value.integer);
            }
            row += " " + storedText(value);
        }
        rows.push_back(row);
        return true;
    };
    const bool read = pages && pages->readRows(rowids, kRowColumns, take);
    if (!read)
        rows = rowsBySqlite(lease.connection(), rowids);
    shown.insert(shown.end(), rows.begin(), rows.end());
    return shown;
}

/// The three kinds of block read of the uncached summary, of the first queries, through
/// `readers` or through SQLite alone; and whether the file reported no error.
std::vector<std::string> blocksOf(const std::string& path, BlockReaders* readers) {
    const zv_vorlexresfile_vxq file(path.c_str());
    std::vector<std::string> shown;
    if (!file.isValid())
        return {"not opened"};
    const int queries = std::min(file.getNumQueries(), kQueriesCompared);
    BestMatchesAhead ahead;
    for (int first = 1; first <= queries; first += kBlockSize) {
        const int query = std::min(first + kBlockSize - 1, queries);
        for (const int type : kKinds) {
            std::array<QueryPeptideSlot, kBlockSize> lean;
            shown.push_back("lean " + std::to_string(loadPeptideBlock(file, lean, query, type, true,
                                                                      readers, 0, false, true)));
            showSlots(lean, type, shown);
            std::array<QueryPeptideSlot, kBlockSize> best;
            shown.push_back("best " + std::to_string(loadPeptideBlock(file, best, query, type, true,
                                                                      readers, 1, true, false,
                                                                      readers ? &ahead : nullptr)));
            showSlots(best, type, shown);
            std::array<QueryProteinSlot, kBlockSize> proteins;
            bool nucleicAcid = false;
            shown.push_back("proteins " +
                            std::to_string(loadProteinBlock(file, {}, proteins, query, type,
                                                            nucleicAcid, true, readers)));
            for (const QueryProteinSlot& slot : proteins) {
                for (const PsmProteinRecord& record : slot.records) {
                    for (const auto& [key, entry] : record.proteins) {
                        for (const zv_protein_match_data& group : entry.groups) {
                            for (const zv_protein_match_data::PEPPOS& place : group.places) {
                                std::ostringstream text;
                                text << record.rank << " " << key << " " << entry.accession << " "
                                     << place.start << "-" << place.end << " x"
                                     << place.multiplicity << " part" << place.psm << " "
                                     << static_cast<int>(place.residueBefore) << ","
                                     << static_cast<int>(place.residueAfter) << " f" << place.frame;
                                shown.push_back(text.str());
                            }
                        }
                    }
                }
            }
        }
    }
    const std::vector<std::string> placed = placesOf(file, readers);
    shown.insert(shown.end(), placed.begin(), placed.end());
    shown.push_back(file.isValid() ? "valid" : "invalid");
    return shown;
}

/// Every match of every member of every hit, by pointer and by copy.
void walkEveryMatch(const zv_peptidesummary& summary) {
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
        walkMatchesOfHit(summary, hit);
}

/// The usual report through the public classes, uncached, then writing the summary cache and
/// reading it back: the reopened summary reads the matches of its hits again, by key, from the
/// pages of the file.
void summarise(const std::string& path, const std::string& cacheDirectory) {
    {
        const zv_vorlexresfile_vxq file(path.c_str());
        if (!file.isValid())
            return;
        walkEveryMatch(zv_peptidesummary(file, kReport.params()));
    }
    std::filesystem::remove_all(cacheDirectory);
    for (int pass = 0; pass < 2; ++pass) {
        const zv_vorlexresfile_vxq file(
            path.c_str(), 0, "", zv_vorlexresfile_vxq::RESFILE_USE_CACHE, cacheDirectory.c_str());
        if (!file.isValid())
            return;
        walkEveryMatch(zv_peptidesummary(file, kCachedReport.params()));
    }
}

void run(std::string_view input) {
    static const TemporaryDirectory directory;
    const std::string path = directory.write("F000001.vxq", input);
    summarise(path, directory.path("cache"));
    const std::vector<std::string> alone = blocksOf(path, nullptr);
    BlockReaders readers;
    const std::vector<std::string> paged = blocksOf(path, &readers);
    // On a file that SQLite reads without complaint, both must give the same. Where SQLite finds
    // damage that the pages do not show, both report the damage and the rows read differ;
    // KESTRIX_FUZZ_STRICT reports a file whose damage only SQLite reports.
    const bool bothValid = alone.back() == "valid" && paged.back() == "valid";
    const bool onlySqliteFailed =
        alone.front() != "not opened" && alone.back() == "invalid" && paged.back() == "valid";
    if (paged == alone ||
        !(bothValid || (onlySqliteFailed && std::getenv("KESTRIX_FUZZ_STRICT") != nullptr)))
        return;
    std::string differences = "the pages and SQLite disagree:";
    for (std::size_t n = 0; n < std::max(alone.size(), paged.size()); ++n) {
        const std::string& a = n < alone.size() ? alone[n] : "-";
        const std::string& p = n < paged.size() ? paged[n] : "-";
        if (a != p)
            differences += "\n  SQLite: " + a + "\n  pages:  " + p;
    }
    // Thrown out of the target: libFuzzer keeps the input, the replay reports it.
    throw std::logic_error(differences);
}

/// Small searches over small pages, with values of every storage class that the pages serve.
Inputs seeds() {
    const TemporaryDirectory directory;
    Inputs inputs;
    const std::string varied =
        "UPDATE psm__peptides SET delta = rowid * 0.5, primary_nl = 'p' || rowid, "
        "summed_mods_primary_nl = CASE rowid % 2 WHEN 0 THEN NULL ELSE 's' END, "
        "local_mods_primary_nl = '', ions_matched = rowid % 9, peaks_used_from_ions2 = NULL, "
        "quant_component_name = CASE rowid % 3 WHEN 0 THEN 'light' END, "
        "missed_cleavages = rowid % 3, ions_score = CASE rowid % 4 WHEN 0 THEN 40 ELSE "
        "ions_score END";
    const std::string proteins =
        "UPDATE psm__proteins SET residue_before = char(65 + rowid % 26), residue_after = "
        "CASE rowid % 3 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE 'KR' END, multiplicity = rowid % 4";
    for (const int queries : {12, 25}) {
        Search search;
        for (int q = 1; q <= queries; ++q)
            search.queries.push_back(
                {.matches = {{"PEPTIDEK", 30.0 + q, {{"P1"}, {"P2"}}}, {"PEPTIDER", 5.0, {{"P1"}}}},
                 .decoys = {{"KEDITPEP", 20.0 + q % 5, {{"###REV###P1"}}}}});
        const std::string path = directory.path("seed.vxq");
        writeResultsDatabase(path, search, {.pageSize = 512, .sql = {varied, proteins}});
        inputs.push_back(readFile(path));
    }
    return inputs;
}

} // namespace

const FuzzTarget kIndexedRows = {"indexed_rows", run, seeds};

} // namespace kestrix_test
