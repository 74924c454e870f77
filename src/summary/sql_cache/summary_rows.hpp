#pragma once

// The rows in which the SQL summary cache keeps a summary's modification counts, Percolator data,
// query lists and unassigned matches.

#include "sql/batch_insert.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/summary_data.hpp"
#include "summary/engine/vocabulary.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

class zv_peptidesummarybase;
struct UnassignedMatch;

/// The rows of `table` under one parameter set: the set's number goes into the statement as
/// `setColumn`, and the `columns` (separated by commas) are bound per row.
inline SqlInsertForm insertOfSet(std::string_view table, int setId, std::string_view columns,
                                 std::string_view setColumn = "params_id") {
    std::string row = "(" + std::to_string(setId);
    for (auto values = std::count(columns.begin(), columns.end(), ',') + 1; values > 0; --values)
        row += ",?";
    return {.head = "INSERT INTO " + std::string(table) + " (" + std::string(setColumn) + "," +
                    std::string(columns) + ") VALUES",
            .row = row + ")"};
}

/// A transaction for one writer's rows, unless the caller has one open already, whose rows these
/// then become.
class WriterTransaction {
public:
    explicit WriterTransaction(zv_sqlpp11_connection& connection) {
        if (!connection.isInTransaction())
            own_.emplace(connection);
    }

    void commit() {
        if (own_)
            own_->commit();
    }

private:
    std::optional<SqlTransaction> own_;
};

/// The counters of `counts`, each in its own table. Nothing, not even a transaction, when no
/// modification was counted.
void writeModificationCountRows(zv_sqlpp11_connection& connection, int paramsId,
                                const zv_mod_instances_count& counts);

/// The Percolator results of every match, numbered from 0 in list order.
void writePercolatorScoreRows(zv_sqlpp11_connection& connection, int percolatorParamsId,
                              std::span<const PercolatorScores> scores);

/// The sizes and dates of the Percolator files that a summary read: the input file, and the
/// output file of the side shown. A file that is missing gets no row; an earlier row of the same
/// input file, or for the same Percolator parameter set, stays as it is.
/// `errors` takes a failure to read a modification time.
void writePercolatorFileRows(zv_sqlpp11_connection& connection, int percolatorParamsId,
                             const std::vector<std::string>& fileNames, bool decoy,
                             zentavo::zv_errs* errors);

/// The date of a file as it is stored: the modification time in UTC as asctime writes it, with
/// its line end; empty if there is none.
std::string storedFileDate(const std::string& fileName, zentavo::zv_errs* errors);

/// The five query lists of the summary, by QL_FLAG.
void writeQueryListRows(zv_sqlpp11_connection& connection, int paramsId,
                        zv_peptidesummarybase& summary);

/// The unassigned matches, as the matches of hit 0.
void writeUnassignedRows(zv_sqlpp11_connection& connection, int paramsId,
                         const zv_vorlexresfilebase& resultsFile,
                         std::span<const UnassignedMatch> matches);

/// The summary's unassigned list, made if need be.
std::vector<UnassignedMatch> unassignedMatchesOf(const zv_peptidesummarybase& summary);

} // namespace kestrix_internal
