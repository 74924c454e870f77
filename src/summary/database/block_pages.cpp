// Reading the rows of a block of queries from the pages of the file rather than through SQLite:
// the lean rows of its matches, the best match of each query, and the protein rows of its matches.

#include "summary/database/block_pages.hpp"

#include "platform/prefetch.hpp"
#include "platform/text.hpp"
#include "sql/indexed_rows.hpp"
#include "summary/database/query_block.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix_internal::vxq_cached_data {

namespace {

enum PeptideRowColumn : std::size_t {
    kRowMissedCleavages = 4,
    kRowPeptideMr = 5,
    kRowDelta = 6,
    kRowIonsScore = 7,
    kRowSequence = 8,
    kRowVarmodsString = 9,
    kRowPrimaryNl = 10,
    kRowSummedModsString = 11,
    kRowSummedModsPrimaryNl = 12,
    kRowLocalModsString = 13,
    kRowLocalModsPrimaryNl = 14,
    kRowIonsMatched = 15,
    kRowIonSeriesFound = 16,
    kRowPeaksUsedFromIons1 = 17,
    kRowPeaksUsedFromIons2 = 18,
    kRowPeaksUsedFromIons3 = 19,
    kRowQuantComponentName = 22,
};

/// The columns of psm__proteins as a row of its file holds them, from the first, up to the
/// residue after the peptide.
constexpr std::string_view kProteinRowColumns[] = {
    "query_id",  "rank_id", "sequence_idx", "psm_type",       "protein_id",    "frame_number",
    "start_idx", "end_idx", "multiplicity", "residue_before", "residue_after",
};
/// The columns of its key, in the order of its index and of kProteinsRange.
constexpr std::string_view kProteinKeyColumns[] = {
    "query_id",   "rank_id",   "sequence_idx", "psm_type",
    "protein_id", "start_idx", "end_idx",      "frame_number",
};
enum ProteinKeyColumn {
    kKeyQuery,
    kKeyRank,
    kKeyPart,
    kKeyType,
    kKeyProtein,
    kKeyStart,
    kKeyEnd,
    kKeyFrame,
    kKeyRowid,
};
constexpr std::size_t kMultiplicityOfRow = 8;
constexpr std::size_t kResidueBeforeOfRow = 9;
constexpr std::size_t kResidueAfterOfRow = 10;

/// A table of matches as its pages are read: its name, its first columns as a row holds them,
/// and the columns of its key.
struct PagedLayout {
    std::string_view table;
    std::span<const std::string_view> columns;
    std::span<const std::string_view> key;
};
/// By PagedTable.
constexpr PagedLayout kPagedLayouts[] = {
    {"psm__peptides", kPeptideRowColumns, kPeptideKeyColumns},
    {"psm__proteins", kProteinRowColumns, kProteinKeyColumns},
};

/// Gives `into` a text as SqlRows::textView() gives it, for a value that is text or NULL; false
/// for another.
bool assignText(const StoredValue& value, std::string& into) {
    if (value.kind == StoredValue::Kind::Null ||
        (value.kind == StoredValue::Kind::Text && value.bytes.empty())) {
        into.clear();
        return true;
    }
    if (value.kind != StoredValue::Kind::Text)
        return false;
    // The text lies in a page, never in `into`: appended to, it is copied without the longer
    // way of an assignment, which allows for a source inside the text itself.
    into.clear();
    into.append(value.bytes.data(), value.bytes.size());
    return true;
}

/// An integer as SqlRows::integer() gives it, for a value that is an integer or NULL.
std::optional<int> integerOf(const StoredValue& value) {
    const std::optional<std::int64_t> integer = storedInteger(value);
    return integer ? std::optional<int>(static_cast<int>(*integer)) : std::nullopt;
}

/// Whether an index entry read from the pages holds `columns` values, each an integer: the key's
/// columns and the rowid, as the page readers take them. Any other entry is for SQLite to read.
bool isWholeKeyEntry(std::span<const StoredValue> entry, std::size_t columns) {
    return entry.size() == columns &&
           std::ranges::all_of(entry, [](const StoredValue& value) { return value.isInteger(); });
}

/// The first byte of a text as SqlRows::firstByte() gives it, for a value that is text or NULL.
std::optional<char> firstByteOf(const StoredValue& value) {
    if (value.kind == StoredValue::Kind::Null)
        return '\0';
    if (value.kind != StoredValue::Kind::Text)
        return std::nullopt;
    return value.bytes.empty() ? '\0' : value.bytes.front();
}

} // namespace

/// readPeptideRow() from the values of a row of psm__peptides; false for a row with fewer
/// columns than it takes or a value of another storage class than SqlRows converts alike, which
/// leaves `into` with some of the values.
bool readPeptideRowOfPages(std::span<const StoredValue> row, PeptideRow& into, bool lean) {
    if (row.size() <= (lean ? kRowLocalModsString : kRowQuantComponentName) ||
        !row[kRowMissedCleavages].isInteger())
        return false;
    const std::optional<double> peptideMr = storedReal(row[kRowPeptideMr]);
    const std::optional<double> ionsScore = storedReal(row[kRowIonsScore]);
    if (!peptideMr || !ionsScore)
        return false;
    into.missedCleavages = static_cast<int>(row[kRowMissedCleavages].integer);
    into.peptideMr = *peptideMr;
    into.ionsScore = *ionsScore;
    if (!assignText(row[kRowSequence], into.sequence) ||
        !assignText(row[kRowVarmodsString], into.varModsString) ||
        !assignText(row[kRowSummedModsString], into.summedModsString) ||
        !assignText(row[kRowLocalModsString], into.localModsString))
        return false;
    if (lean)
        return true;
    const std::optional<double> delta = storedReal(row[kRowDelta]);
    const std::optional<int> ionsMatched = integerOf(row[kRowIonsMatched]);
    const std::optional<int> peaks1 = integerOf(row[kRowPeaksUsedFromIons1]);
    const std::optional<int> peaks2 = integerOf(row[kRowPeaksUsedFromIons2]);
    const std::optional<int> peaks3 = integerOf(row[kRowPeaksUsedFromIons3]);
    if (!delta || !ionsMatched || !peaks1 || !peaks2 || !peaks3)
        return false;
    into.delta = *delta;
    into.ionsMatched = *ionsMatched;
    into.peaksUsedFromIons1 = *peaks1;
    into.peaksUsedFromIons2 = *peaks2;
    into.peaksUsedFromIons3 = *peaks3;
    return assignText(row[kRowPrimaryNl], into.primaryNl) &&
           assignText(row[kRowSummedModsPrimaryNl], into.summedModsPrimaryNl) &&
           assignText(row[kRowLocalModsPrimaryNl], into.localModsPrimaryNl) &&
           assignText(row[kRowIonSeriesFound], into.ionSeriesFound) &&
           assignText(row[kRowQuantComponentName], into.quantComponentName);
}

std::unique_ptr<IndexedRows> openPageRows(zv_sqlpp11_connection& connection, PagedTable paged) {
    const PagedLayout& layout = kPagedLayouts[static_cast<std::size_t>(paged)];
    return IndexedRows::openByKey(connection, layout.table, layout.columns, layout.key);
}

bool readPeptidesOfPages(IndexedRows& pages, const Block& block, int wanted, bool lean,
                         std::array<QueryPeptideSlot, kBlockSize>& slots) {
    using Choice = IndexedRows::Choice;
    const auto select = [&](std::span<const StoredValue> entry) {
        if (!isWholeKeyEntry(entry, std::size(kPeptideKeyColumns) + 1))
            return Choice::Fail;
        // A row that names no part of a match has no place to go.
        return entry[kPeptideKeyType].integer == wanted &&
                       slotInBlock(slots, block, entry[kPeptideKeyQuery].integer) &&
                       isPsmPart(entry[kPeptideKeyPart].integer)
                   ? Choice::Read
                   : Choice::Skip;
    };
    const auto take = [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, entry[kPeptideKeyQuery].integer);
        PeptideRow& into =
            slot->byType[static_cast<std::size_t>(wanted)].byPart[static_cast<std::size_t>(
                entry[kPeptideKeyPart].integer)][static_cast<int>(entry[kPeptideKeyRank].integer)];
        if (!readPeptideRowOfPages(row, into, lean))
            return false;
        slot->loaded = true;
        return true;
    };
    const std::size_t columns = lean ? kRowLocalModsString + 1 : std::size(kPeptideRowColumns);
    return pages.read(block.first, block.last, static_cast<int>(columns), select, take,
                      /*seeksEach=*/false);
}

bool readBestOfTwoKindsOfPages(IndexedRows& pages, const Block& block, int wanted, int partner,
                               std::array<QueryPeptideSlot, kBlockSize>& slots,
                               std::vector<BestMatchesAhead::Row>& held) {
    using Choice = IndexedRows::Choice;
    const auto select = [&](std::span<const StoredValue> entry) {
        if (!isWholeKeyEntry(entry, std::size(kPeptideKeyColumns) + 1))
            return Choice::Fail;
        const std::int64_t type = entry[kPeptideKeyType].integer;
        return entry[kPeptideKeyRank].integer == 1 && (type == wanted || type == partner) &&
                       slotInBlock(slots, block, entry[kPeptideKeyQuery].integer) &&
                       isPsmPart(entry[kPeptideKeyPart].integer)
                   ? Choice::Read
                   : Choice::Skip;
    };
    const auto take = [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, entry[kPeptideKeyQuery].integer);
        const auto part = static_cast<std::size_t>(entry[kPeptideKeyPart].integer);
        if (entry[kPeptideKeyType].integer == wanted) {
            PeptideRow& into = slot->byType[static_cast<std::size_t>(wanted)].byPart[part][1];
            if (!readPeptideRowOfPages(row, into, /*lean=*/false))
                return false;
            slot->loaded = true;
            return true;
        }
        BestMatchesAhead::Row& ahead =
            held.emplace_back(BestMatchesAhead::Row{slot->query, static_cast<int>(part), {}});
        return readPeptideRowOfPages(row, ahead.row, /*lean=*/false);
    };
    // The statement seeks the best match of each query of the block on its own.
    return pages.read(block.first, block.last, static_cast<int>(std::size(kPeptideRowColumns)),
                      select, take, /*seeksEach=*/true);
}

bool readProteinRowsOfPages(IndexedRows& pages, const Block& block, int wanted,
                            std::vector<ProteinRow>& read) {
    using Choice = IndexedRows::Choice;
    const auto select = [wanted](std::span<const StoredValue> entry) {
        if (!isWholeKeyEntry(entry, kKeyRowid + 1))
            return Choice::Fail;
        return entry[kKeyType].integer == wanted ? Choice::Read : Choice::Skip;
    };
    const auto take = [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
        if (row.size() <= kResidueAfterOfRow)
            return false;
        const StoredValue& multiplicity = row[kMultiplicityOfRow];
        const std::optional<char> before = firstByteOf(row[kResidueBeforeOfRow]);
        const std::optional<char> after = firstByteOf(row[kResidueAfterOfRow]);
        if (!multiplicity.isInteger() || !before || !after)
            return false;
        ProteinRow& added = read.emplace_back();
        added.proteinId = entry[kKeyProtein].integer;
        added.protein = block.lease->protein(added.proteinId);
        if (!added.protein) {
            read.pop_back();
            return true;
        }
        prefetchMemory(added.protein, sizeof(ProteinData));
        added.query = entry[kKeyQuery].integer;
        added.rank = entry[kKeyRank].integer;
        added.part = entry[kKeyPart].integer;
        added.type = wanted;
        added.start = entry[kKeyStart].integer;
        added.end = entry[kKeyEnd].integer;
        added.frame = entry[kKeyFrame].integer;
        added.multiplicity = multiplicity.integer;
        added.residueBefore = *before;
        added.residueAfter = *after;
        return true;
    };
    return pages.read(block.first, block.last, static_cast<int>(kResidueAfterOfRow + 1), select,
                      take, /*seeksEach=*/false);
}

} // namespace kestrix_internal::vxq_cached_data
