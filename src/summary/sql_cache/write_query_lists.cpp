// Writes the summary's lists of queries, and its unassigned matches as the matches of hit 0.

#include "kestrix/results/results_database.hpp"
#include "sql/batch_insert.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/unassigned.hpp"
#include "summary/sql_cache/inference_rows.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/summary_rows.hpp"

#include <string>

namespace kestrix_internal {

// Writes one row for each flag, also where its list is empty, all in one transaction.
void writeQueryListRows(zv_sqlpp11_connection& connection, int paramsId,
                        zv_peptidesummarybase& summary) {
    WriterTransaction transaction(connection);
    const std::string statement = "INSERT INTO cached_data__query_list (params_id,flag,query_list) "
                                  "VALUES (" +
                                  std::to_string(paramsId) + ",?,?)";
    // Both ends are included. Counting up and casting back needs the values of the enum to run
    // without gaps between them.
    for (int flag = zv_peptidesummary::QL_FIRST; flag <= zv_peptidesummary::QL_LAST; ++flag) {
        const std::string list =
            summary.getQueryList(static_cast<zv_peptidesummary::QL_FLAG>(flag), true);
        connection.run(statement, {flag, list});
    }
    transaction.commit();
}

void writeUnassignedRows(zv_sqlpp11_connection& connection, int paramsId,
                         const zv_vorlexresfilebase& resultsFile,
                         std::span<const UnassignedMatch> matches) {
    WriterTransaction transaction(connection);
    {
        // The hit and the ignored mark are fixed at 0 in the row's text, and the five placeholders
        // take the values of add() in order. Real hits count from 1, so hit 0 cannot clash with
        // them.
        SqlBatchInsert rows(connection,
                            "INSERT INTO cached_protein_inference__q_p_list (params_id,hit_id,"
                            "query_shift,local_q,p,ignored,score,intensity) VALUES",
                            "(" + std::to_string(paramsId) + ",0,?,?,?,0,?,?)");
        for (const UnassignedMatch& match : matches) {
            // The table keeps the query number in two parts, which is why each number is split
            // first.
            const SplitQuery query = splitQueryNumber(resultsFile, match.query);
            rows.add(query.shift, query.local, match.rank, match.score, match.intensity);
        }
    }
    transaction.commit();
}

// Has the list built if the summary does not have one yet. If there is still none afterwards, the
// result is empty.
std::vector<UnassignedMatch> unassignedMatchesOf(const zv_peptidesummarybase& summary) {
    std::vector<UnassignedMatch> matches;
    if (!summary.unassigned())
        summary.getResults().createUnassignedList(zv_vorlexresults::QUERY);
    // Fetched again, because the call above may just have created it.
    zv_unassigned* list = summary.unassigned();
    if (!list)
        return matches;
    const int size = list->size();
    // A negative size would turn into a huge unsigned number; it reserves nothing instead.
    matches.reserve(static_cast<std::size_t>(std::max(size, 0)));
    // Items are numbered from 1. One that getItem() refuses is passed over, so the result can be
    // shorter than `size`.
    for (int number = 1; number <= size; ++number) {
        UnassignedMatch match;
        if (list->getItem(number, match.query, match.rank, match.score, match.intensity))
            matches.push_back(match);
    }
    return matches;
}

void zv_peptidesumsql::writeQueryLists(zv_peptidesummarybase& summary) {
    if (connection_)
        writeQueryListRows(*connection_, paramsId_, summary);
}

void zv_peptidesumsql::writeUnassigned(const std::vector<UnassignedMatch>& unassigned) {
    if (connection_)
        writeUnassignedRows(*connection_, paramsId_, resultsFile_, unassigned);
}

} // namespace kestrix_internal
