#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// Keeps, for each protein, the marks of its matches and the matches that its hit's lists leave
/// out. Not in caches made before it, so its readers first ask whether it is there.
inline constexpr std::string_view kProteinMarksTable = "cached_protein_inference__protein_marks";

/// Makes that table in a cache that lacks it. Its writer runs it before its first row.
std::string_view proteinMarksTableStatement();

/// Keeps, for each match, whether it is unique when subset proteins count too: is_unique of the
/// match information counts them out, and the proteins that would tell are not all in the cache.
/// Not in caches made before it either.
inline constexpr std::string_view kUniqueWithSubsetsTable = "cached_data__q_p_unique_with_subsets";

/// Makes that table in a cache that lacks it. Its writer runs it before its first row.
std::string_view uniqueWithSubsetsTableStatement();

/// Names the parameter sets whose is_unique of the match information is the summary's own answer
/// for every match. Sets written before it store 1 for every match of a query that no protein
/// asked about while the set was written, whatever the summary answers; readers of those sets
/// trust only what the stored flags prove.
inline constexpr std::string_view kSummaryUniquenessSetsTable =
    "cached_data__q_p_unique_as_summary";

/// Makes that table in a cache that lacks it. Its writer runs it before its row.
std::string_view summaryUniquenessSetsTableStatement();

/// The statements that lay out an empty cache database, in the order they must run: the 37
/// tables, then the version row.
std::span<const std::string> cacheSchemaStatements();

/// The names of those 37 tables.
std::span<const std::string_view> cacheTableNames();

/// The indexes that keep block reads of the keyless tables and point reads of the q/p list from
/// scanning a table; they change no answer.
std::span<const std::string_view> cacheReadIndexStatements();

/// Those of them whose rows are written in the index's own order, hit by hit: made before the
/// rows, each row extends the index at its end, which costs less than sorting all rows after.
std::span<const std::string_view> cacheIndexesBeforeRows();

/// The others, made once the rows are in.
std::span<const std::string_view> cacheIndexesAfterRows();

} // namespace kestrix_internal
