#pragma once

// The statements of the peptide search in one results file, and the readers of their rows.

#include "summary/sql_cache/sql_search.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// A search statement without its hit bound and order.
struct PeptideStatement {
    /// Whether its rows are rows of the list itself (hit, query, rank in the summary), or matches
    /// of the results database (hit, query, rank and PSM type there).
    enum class Rows { List, Matches };

    BoundSql selectFromWhere;
    Rows rows;
    /// The rank column of the rows, the last key of their order.
    std::string rankColumn;
};

/// The statement of a search item; none for an item that no statement takes.
std::optional<PeptideStatement> peptideSearchStatement(const SearchedFile& file, FIND_FLAGS item,
                                                       unsigned int compareFlags,
                                                       std::string_view text);

/// The statement limited to the hits of a run, in the run's order, then by query and rank.
BoundSql statementForRun(const PeptideStatement& statement, HitWalk::Run run, bool limitToOne);

/// The first hit of the runs whose list rows the statement gives; with FC_SEARCH_ALL_RANKS, the
/// first row's query at its rank and every higher one.
int searchQpListRows(const SearchedFile& file, const PeptideStatement& statement, FIND_FLAGS item,
                     unsigned int compareFlags, const std::vector<HitWalk::Run>& runs,
                     std::vector<int>& queries, std::vector<int>& ranks);

/// The first hit of the runs whose own list holds a match that the statement gives.
int searchPsmRows(const SearchedFile& file, const PeptideStatement& statement,
                  const std::vector<HitWalk::Run>& runs, std::vector<int>& queries,
                  std::vector<int>& ranks);

} // namespace kestrix_internal
