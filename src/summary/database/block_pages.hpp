#pragma once

// The rows of a block of queries read from the pages of the file, past SQLite, where the file and
// its tables are as searches write them. Each reader gives the rows that its statement would
// give, in the same order; where the pages hold what only SQLite is to read, it fails, and the
// caller reads the block through SQLite instead.

#include "sql/indexed_rows.hpp"
#include "summary/database/psm_blocks.hpp"

#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kestrix_internal {
class zv_sqlpp11_connection;
} // namespace kestrix_internal

namespace kestrix_internal::vxq_cached_data {

struct Block;

/// The columns of psm__peptides as a row of its file holds them: a reader of the pages finds
/// each where this list says.
inline constexpr std::string_view kPeptideRowColumns[] = {
    "query_id",
    "rank_id",
    "sequence_idx",
    "psm_type",
    "missed_cleavages",
    "peptide_mr",
    "delta",
    "ions_score",
    "sequence",
    "varmods_string",
    "primary_nl",
    "summed_mods_string",
    "summed_mods_primary_nl",
    "local_mods_string",
    "local_mods_primary_nl",
    "ions_matched",
    "ion_series_found",
    "peaks_used_from_ions1",
    "peaks_used_from_ions2",
    "peaks_used_from_ions3",
    "drange_start_pos",
    "drange_end_pos",
    "quant_component_name",
};
/// The columns of its key, in the order of its index and of kPeptidesRange; the index's entries
/// end with the rowid.
inline constexpr std::string_view kPeptideKeyColumns[] = {"query_id", "rank_id", "psm_type",
                                                          "sequence_idx"};
enum PeptideKeyColumn { kPeptideKeyQuery, kPeptideKeyRank, kPeptideKeyType, kPeptideKeyPart };

/// readPeptideRow() from the values of a row of psm__peptides read from the pages, in the order of
/// kPeptideRowColumns; false for a row with fewer columns than it takes or a value of another
/// storage class than SqlRows converts alike, which leaves `into` with some of the values.
bool readPeptideRowOfPages(std::span<const StoredValue> row, PeptideRow& into, bool lean);

/// The reader of the pages of a table of matches and of its key's index, where the schema is the
/// one that searches write: its first columns stored in that order, none of them computed, the
/// key's columns of INTEGER affinity (that of a type that names INT), so that they compare as
/// numbers, and the key ascending in SQLite's own order of values.
std::unique_ptr<IndexedRows> openPageRows(zv_sqlpp11_connection& connection, PagedTable paged);

/// storePeptides() of every rank of the queries of a block, from the pages of the file: the rows
/// that the statement would give, in its order, as readPeptideRow() reads them, `lean` or whole.
/// False where the pages hold what SQLite is to read: a value of the key that is not an integer, a
/// number that is text, a text that is a number, a page not as SQLite writes it; the slots then
/// hold some of the rows.
bool readPeptidesOfPages(IndexedRows& pages, const Block& block, int wanted, bool lean,
                         std::array<QueryPeptideSlot, kBlockSize>& slots);

/// storeBestOfTwoKinds() from the pages of the file: the same rows, in the same order, as the
/// statement of the best match of each query gives them, read whole. False where the pages hold
/// what SQLite is to read, as for readPeptidesOfPages(); the slots and `held` then hold some
/// of the rows.
bool readBestOfTwoKindsOfPages(IndexedRows& pages, const Block& block, int wanted, int partner,
                               std::array<QueryPeptideSlot, kBlockSize>& slots,
                               std::vector<BestMatchesAhead::Row>& held);

/// readProteinRows() for a block of queries, from the pages of the file: the rows that the
/// statement would give, in its order. False where the pages hold what SQLite is to read: a
/// value of the key that is not an integer, a row without its residues, a page not as SQLite
/// writes it. The rows read are then to be read again through SQLite.
bool readProteinRowsOfPages(IndexedRows& pages, const Block& block, int wanted,
                            std::vector<ProteinRow>& read);

} // namespace kestrix_internal::vxq_cached_data
