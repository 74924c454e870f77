// Loading the blocks of ten queries from which a results-database summary reads its matches.

#include "summary/database/psm_blocks.hpp"

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "platform/prefetch.hpp"
#include "platform/text.hpp"
#include "platform/varint.hpp"
#include "results/database/database_state.hpp"
#include "sql/indexed_rows.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/block_pages.hpp"
#include "summary/database/psm_statements.hpp"
#include "summary/database/query_block.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace kestrix_internal::vxq_cached_data {

using zentavo::zv_linker_site;
using zentavo::zv_peptide;
using zentavo::zv_protein_match_data;
using zentavo::zv_vorlexresfile_vxq;
namespace sql = psm_statements;

namespace {

/// The score and sequence of each match of a block, which every protein row of the match would
/// otherwise repeat. A crosslinked match has protein rows only for its two peptides; its score
/// and sequence are those of the whole.
constexpr std::string_view kMatchScores =
    "SELECT psm__peptides.query_id,psm__peptides.rank_id,psm__peptides.psm_type,"
    "psm__peptides.ions_score,psm__peptides.sequence FROM psm__peptides "
    "WHERE ((((psm__peptides.query_id>=?) AND (psm__peptides.query_id<=?)) AND "
    "(psm__peptides.sequence_idx=0)) AND (+psm__peptides.psm_type=?))";

/// The same for one match: query, rank, kind of match.
constexpr std::string_view kMatchScoreOfMatch =
    "SELECT psm__peptides.query_id,psm__peptides.rank_id,psm__peptides.psm_type,"
    "psm__peptides.ions_score,psm__peptides.sequence FROM psm__peptides "
    "WHERE ((((psm__peptides.query_id=?) AND (psm__peptides.rank_id=?)) AND "
    "(psm__peptides.sequence_idx=0)) AND (psm__peptides.psm_type=?))";
/// What a protein row of a match takes from `protein__data`: whether it is a decoy's and a
/// target's protein, as the joined statement compares them, its database and accession.
constexpr std::string_view kProteinData =
    "SELECT (protein__data.is_decoy=1),(protein__data.is_decoy=0),protein__data.db_id,"
    "protein__data.accession_str FROM protein__data WHERE (protein__data.protein_id=?)";
/// The same for every protein, in the table's order.
constexpr std::string_view kAllProteinData =
    "SELECT protein__data.protein_id,(protein__data.is_decoy=1),(protein__data.is_decoy=0),"
    "protein__data.db_id,protein__data.accession_str FROM protein__data "
    "WHERE (typeof(protein__data.protein_id)='integer')";

/// A range statement of `table` that keeps only the rows of rank 1. The rank is tested on each
/// row, as the kind is, so that SQLite still reads the rows in the order of the key.
std::string ofTopRank(std::string_view range, std::string_view table) {
    std::string text(range);
    const std::string kind = concat("(+", table, ".psm_type=?)");
    if (const std::size_t at = text.find(kind); at != std::string::npos)
        text.replace(at, kind.size(), concat("(", kind, " AND (+", table, ".rank_id=1))"));
    return text;
}

/// The statements that read the rows of a block of one table: for all its ranks, or rank 1 alone.
struct RangeStatements {
    RangeStatements(std::string_view range, std::string_view table)
        : all(range), top(ofTopRank(range, table)) {}
    std::string_view all;
    std::string top;

    std::string_view of(bool topOnly) const { return topOnly ? std::string_view(top) : all; }
};

/// A range statement of `table` with its test of the block's first and last query replaced by
/// `queries`, and the kind of match tested through the key.
std::string withQueries(std::string_view range, std::string_view table, std::string_view queries) {
    std::string text(range);
    const std::string t(table);
    const auto replace = [&](const std::string& from, std::string_view to) {
        if (const std::size_t at = text.find(from); at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("(" + t + ".query_id>=?) AND (" + t + ".query_id<=?)", queries);
    replace("(+" + t + ".psm_type=?)", "(" + t + ".psm_type=?)");
    return text;
}

/// A range statement of `table` as it reads for one match: query, rank and kind of match, in that
/// order, rather than the first and last query and the kind.
std::string ofOneMatch(std::string_view range, std::string_view table) {
    return withQueries(range, table,
                       concat("(", table, ".query_id=?) AND (", table, ".rank_id=?)"));
}

/// A range statement of `table` that walks a list named `list` of `count` rows of values, each
/// `row`, and reads the rows of `table` that `condition` joins to each through the key: the list's
/// values first, then the kind of match. SQLite walks the list as it goes, where a list after IN
/// would first be built into a table of its own each time that the statement runs. The rows come
/// in the list's order, those of each of its rows in the order of the key, so that the statement
/// need not sort them.
std::string overListOfValues(std::string_view range, std::string_view table, std::string_view list,
                             std::string_view row, int count, std::string_view condition) {
    std::string values;
    for (int n = 0; n < count; ++n)
        values += concat(n == 0 ? "" : ",", row);
    std::string text = withQueries(range, table, condition);
    if (const std::size_t order = text.find(" ORDER BY "); order != std::string::npos)
        text.erase(order);
    const std::string from = concat(" FROM ", table, " ");
    if (const std::size_t at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(),
                     concat(" FROM (VALUES ", values, ") AS ", list, " CROSS JOIN ", table, " "));
    return text;
}

/// A range statement of `table` that reads the matches of rank 1 of a block's queries through the
/// key, each query by its own value, rather than stepping over all the ranks of both kinds: the
/// block's queries from its first, then the kind of match.
std::string ofTopOfEachQuery(std::string_view range, std::string_view table) {
    constexpr std::string_view kList = "block_query";
    return overListOfValues(
        range, table, kList, "(?)", kBlockSize,
        concat("(", table, ".query_id=", kList, ".column1) AND (", table, ".rank_id=1)"));
}

std::optional<Block> blockOf(const zv_vorlexresfile_vxq& resfile, int query, bool wholeBlock,
                             BlockReaders* readers) {
    int srcQuery = 0;
    int file = 0;
    if (!resfile.getSrcQueryAndFileIdForMultiFile(query, srcQuery, file) || srcQuery < 1)
        return std::nullopt;
    const zv_vorlexresfile_vxq* own = resfile.getResfile(file);
    if (!own)
        return std::nullopt;
    Block block;
    if (readers) {
        block.lease.emplace(readers->lease(*own));
        block.connection = &block.lease->connection();
    } else {
        block.connection = &own->sqlite3_connection();
    }
    block.first = wholeBlock ? srcQuery - (srcQuery + kBlockSize - 1) % kBlockSize : srcQuery;
    block.last = wholeBlock ? block.first + kBlockSize - 1 : srcQuery;
    block.shift = query - srcQuery;
    block.numInFile = resfile.getNumQueries(file);
    block.file = file;
    return block;
}

/// Fills `row` from the statement's row, reusing its storage. Its lists, which other tables fill
/// once the block's rows have all been read, are left as they are. A `lean` row leaves the
/// details that only a match holding its reloadable part takes as they are.
void readPeptideRow(const SqlRows& rows, PeptideRow& row, bool lean) {
    const auto integer = [&](int column) { return static_cast<int>(rows.integer(column)); };
    // Most matches have no summed or local modifications: an empty text costs no copy.
    const auto text = [&](int column, std::string& into) {
        if (const std::string_view value = rows.textView(column); value.empty())
            into.clear();
        else
            into.assign(value);
    };
    row.missedCleavages = integer(sql::kMissedCleavages);
    row.peptideMr = rows.real(sql::kPeptideMr);
    row.ionsScore = rows.real(sql::kIonsScore);
    text(sql::kSequence, row.sequence);
    text(sql::kVarmodsString, row.varModsString);
    text(sql::kSummedModsString, row.summedModsString);
    text(sql::kLocalModsString, row.localModsString);
    if (lean)
        return;
    row.delta = rows.real(sql::kDelta);
    text(sql::kPrimaryNl, row.primaryNl);
    text(sql::kSummedModsPrimaryNl, row.summedModsPrimaryNl);
    text(sql::kLocalModsPrimaryNl, row.localModsPrimaryNl);
    row.ionsMatched = integer(sql::kIonsMatched);
    text(sql::kIonSeriesFound, row.ionSeriesFound);
    row.peaksUsedFromIons1 = integer(sql::kPeaksUsedFromIons1);
    row.peaksUsedFromIons2 = integer(sql::kPeaksUsedFromIons2);
    row.peaksUsedFromIons3 = integer(sql::kPeaksUsedFromIons3);
    text(sql::kQuantComponentName, row.quantComponentName);
}

/// The columns that a lean row leaves as they are.
constexpr sql::PeptideColumn kDetailColumns[] = {
    sql::kDelta,
    sql::kPrimaryNl,
    sql::kSummedModsPrimaryNl,
    sql::kLocalModsPrimaryNl,
    sql::kIonsMatched,
    sql::kIonSeriesFound,
    sql::kPeaksUsedFromIons1,
    sql::kPeaksUsedFromIons2,
    sql::kPeaksUsedFromIons3,
    sql::kQuantComponentName,
};

/// kPeptidesRange with NULL for the columns that lean rows do not take: SQLite reads every column
/// that a statement names for each row, whether or not it is asked for.
std::string leanPeptidesRange() {
    const std::string_view range = sql::kPeptidesRange;
    constexpr std::string_view kSelect = "SELECT ";
    const std::size_t from = range.find(" FROM ");
    std::vector<std::string_view> columns;
    for (std::size_t at = kSelect.size(); at < from;) {
        const std::size_t end = std::min(range.find(',', at), from);
        columns.push_back(range.substr(at, end - at));
        at = end + 1;
    }
    for (const sql::PeptideColumn column : kDetailColumns)
        columns.at(static_cast<std::size_t>(column)) = "NULL";
    std::string text(kSelect);
    for (std::size_t n = 0; n < columns.size(); ++n)
        text += concat(n == 0 ? "" : ",", columns[n]);
    return text += range.substr(from);
}

/// Empties what storePeptides() put in the slots for kind `wanted`.
void clearPeptides(const Block& block, int wanted,
                   std::array<QueryPeptideSlot, kBlockSize>& slots) {
    for (int n = block.first + block.shift; n <= lastSummaryQuery(block); ++n) {
        QueryPeptideSlot& slot = slots[static_cast<std::size_t>(slotOf(n))];
        slot.loaded = false;
        for (RankedRows& rows : slot.byType[static_cast<std::size_t>(wanted)].byPart)
            rows.clear();
    }
}

/// With `lean`, the rows are read lean.
void storePeptides(const Block& block, int wanted, bool topOnly, bool lean,
                   std::array<QueryPeptideSlot, kBlockSize>& slots) {
    static const std::string ofMatch = ofOneMatch(sql::kPeptidesRange, "psm__peptides");
    static const std::string ofRange(sql::kPeptidesRange);
    static const std::string leanOfRange = leanPeptidesRange();
    static const std::string topOfEachQuery = ofTopOfEachQuery(ofRange, "psm__peptides");
    // Every rank of the block's queries is read from the pages of the file where it can be.
    if (!topOnly && block.rank == 0 && block.lease && isPsmType(wanted)) {
        if (IndexedRows* pages = block.lease->rowsOfPages(PagedTable::Peptides);
            pages && readPeptidesOfPages(*pages, block, wanted, lean, slots))
            return;
        clearPeptides(block, wanted, slots);
    }
    const std::string& range = lean ? leanOfRange : ofRange;
    for (auto rows = topOnly && block.rank == 0 ? block.runTop(topOfEachQuery, wanted)
                                                : block.run(range, ofMatch, wanted);
         rows; rows.next()) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, rows.integer(sql::kQueryId));
        const std::int64_t part = rows.integer(sql::kSequenceIdx);
        // A row that names no kind or part of a match has no place to go.
        if (!slot || !isPsmType(wanted) || !isPsmPart(part))
            continue;
        PsmTypePeptides& peptides = slot->byType[static_cast<std::size_t>(wanted)];
        const auto rank = static_cast<int>(rows.integer(sql::kRankId));
        readPeptideRow(rows, peptides.byPart[static_cast<std::size_t>(part)][rank], lean);
        slot->loaded = true;
    }
}

/// The partner of a kind of linear match: the decoy kind of a target kind of one pass, and the
/// other way round; none (-1) for other kinds.
int partnerKind(int type) {
    switch (type) {
    case zv_peptide::PSM_STANDARD:
        return zv_peptide::PSM_DECOY;
    case zv_peptide::PSM_DECOY:
        return zv_peptide::PSM_STANDARD;
    case zv_peptide::PSM_ERRTOL:
        return zv_peptide::PSM_ERRTOLDECOY;
    case zv_peptide::PSM_ERRTOLDECOY:
        return zv_peptide::PSM_ERRTOL;
    default:
        return -1;
    }
}

/// The statement of the best matches of a block's queries, ofTopOfEachQuery(), for two kinds of
/// match, which it takes after the queries, and with the kind of each row as its last column.
/// The kinds are tested on each row: the best matches of both kinds of a query stand next to each
/// other in the key.
std::string ofTopOfEachQueryOfTwoKinds() {
    std::string text = ofTopOfEachQuery(sql::kPeptidesRange, "psm__peptides");
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("(psm__peptides.psm_type=?)", "(+psm__peptides.psm_type IN (?,?))");
    replace(" FROM ", ",psm__peptides.psm_type FROM ");
    return text;
}

/// Whether the rows of the block's queries leave nothing for the tables that hang off matches.
bool hasOnlyPeptideRows(const Block& block) {
    return block.lease && !block.lease->mayHaveRows("psm__linked_sites") &&
           !block.lease->mayHaveRows("psm__monolinks") &&
           !block.lease->mayHaveRows("psm__substitutions");
}

/// Reads the best matches of the block's queries of kind `wanted` into `slots`, and those of its
/// partner kind into `ahead`, from the pages of the file where it can be.
void storeBestOfTwoKinds(const Block& block, int wanted, int partner,
                         std::array<QueryPeptideSlot, kBlockSize>& slots, BestMatchesAhead& ahead) {
    static const std::string statement = ofTopOfEachQueryOfTwoKinds();
    constexpr int kKindColumn = sql::kQuantComponentName + 1;
    std::vector<SqlValue> values;
    values.reserve(kBlockSize + 2);
    for (int n = 0; n < kBlockSize; ++n)
        values.emplace_back(block.first + n);
    values.emplace_back(wanted);
    values.emplace_back(partner);
    if (ahead.type != partner) {
        ahead.clear();
        ahead.type = partner;
    }
    auto& held = ahead.byBlock[block.first + block.shift];
    held.clear();
    held.reserve(kBlockSize);
    if (IndexedRows* pages = block.lease->rowsOfPages(PagedTable::Peptides);
        pages && readBestOfTwoKindsOfPages(*pages, block, wanted, partner, slots, held))
        return;
    clearPeptides(block, wanted, slots);
    held.clear();
    for (auto rows = block.connection->runWith(statement, values); rows; rows.next()) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, rows.integer(sql::kQueryId));
        const std::int64_t part = rows.integer(sql::kSequenceIdx);
        if (!slot || !isPsmPart(part))
            continue;
        const auto rank = static_cast<int>(rows.integer(sql::kRankId));
        if (rows.integer(kKindColumn) == wanted) {
            readPeptideRow(rows,
                           slot->byType[static_cast<std::size_t>(wanted)]
                               .byPart[static_cast<std::size_t>(part)][rank],
                           /*lean=*/false);
            slot->loaded = true;
            continue;
        }
        // The statement gives rank 1 alone, which is where takeBestAhead() puts the rows.
        if (rank != 1)
            continue;
        BestMatchesAhead::Row& row =
            held.emplace_back(BestMatchesAhead::Row{slot->query, static_cast<int>(part), {}});
        readPeptideRow(rows, row.row, /*lean=*/false);
    }
}

/// Fills `slots` with the best matches of kind `wanted` of the block that `ahead` holds, which
/// it then no longer does. False if it does not hold the block.
bool takeBestAhead(const Block& block, int wanted, std::array<QueryPeptideSlot, kBlockSize>& slots,
                   BestMatchesAhead& ahead) {
    if (ahead.type != wanted)
        return false;
    const auto found = ahead.byBlock.find(block.first + block.shift);
    if (found == ahead.byBlock.end())
        return false;
    for (BestMatchesAhead::Row& row : found->second) {
        QueryPeptideSlot& slot = slots[static_cast<std::size_t>(slotOf(row.query))];
        if (slot.query != row.query)
            continue;
        slot.byType[static_cast<std::size_t>(wanted)]
            .byPart[static_cast<std::size_t>(row.part)][1] = std::move(row.row);
        slot.loaded = true;
    }
    ahead.byBlock.erase(found);
    return true;
}

enum LinkColumn {
    kLinkQuery,
    kLinkRank,
    kLinkType,
    kLinkage,
    kSiteFrom,
    kLinkFrom,
    kModNumFrom,
    kSiteTo,
    kLinkTo,
    kModNumTo,
};

void storeLinks(const zv_vorlexresfile_vxq& resfile, const Block& block, int wanted, bool topOnly,
                std::array<QueryPeptideSlot, kBlockSize>& slots) {
    static const std::string ofMatch = ofOneMatch(sql::kLinkedSitesRange, "psm__linked_sites");
    static const RangeStatements ofRange(sql::kLinkedSitesRange, "psm__linked_sites");
    for (auto rows = block.run(ofRange.of(topOnly), ofMatch, wanted); rows; rows.next()) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, rows.integer(kLinkQuery));
        const std::int64_t type = rows.integer(kLinkType);
        const std::int64_t from = rows.integer(kLinkFrom);
        const std::int64_t to = rows.integer(kLinkTo);
        if (!slot || !isPsmType(type) || !isPsmPart(from) || !isPsmPart(to))
            continue;
        const int modFrom = static_cast<int>(rows.integer(kModNumFrom));
        const zv_linker_site site(
            static_cast<zv_peptide::PSM>(from), static_cast<zv_peptide::PSM>(to),
            static_cast<int>(rows.integer(kSiteFrom)), static_cast<int>(rows.integer(kSiteTo)),
            modFrom, static_cast<int>(rows.integer(kModNumTo)),
            resfile.params().getVarModsDelta(modFrom));
        PsmTypePeptides& peptides = slot->byType[static_cast<std::size_t>(type)];
        const int rank = static_cast<int>(rows.integer(kLinkRank));
        if (from == to)
            peptides.byPart[static_cast<std::size_t>(from)][rank].linkerSites.push(site);
        else
            peptides.intactLinks.insert_or_assign(rank, site);
    }
}

void storeMonolinks(const Block& block, int wanted, bool topOnly,
                    std::array<QueryPeptideSlot, kBlockSize>& slots) {
    enum { kQuery, kRank, kType, kLinkageIdx, kSite, kFrom, kModNum, kNeutralLoss };
    static const std::string ofMatch = ofOneMatch(sql::kMonolinksRange, "psm__monolinks");
    static const RangeStatements ofRange(sql::kMonolinksRange, "psm__monolinks");
    for (auto rows = block.run(ofRange.of(topOnly), ofMatch, wanted); rows; rows.next()) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, rows.integer(kQuery));
        const std::int64_t type = rows.integer(kType);
        const std::int64_t part = rows.integer(kFrom);
        if (!slot || !isPsmType(type) || !isPsmPart(part))
            continue;
        PeptideRow& row =
            slot->byType[static_cast<std::size_t>(type)]
                .byPart[static_cast<std::size_t>(part)][static_cast<int>(rows.integer(kRank))];
        row.monolinks.push_back({static_cast<int>(rows.integer(kSite)),
                                 static_cast<int>(rows.integer(kModNum)),
                                 static_cast<int>(rows.integer(kNeutralLoss))});
    }
}

void storeSubstitutions(const Block& block, int wanted, bool topOnly,
                        std::array<QueryPeptideSlot, kBlockSize>& slots) {
    enum { kQuery, kRank, kType, kSite, kAmbiguous, kResidue };
    static const std::string ofMatch = ofOneMatch(sql::kSubstitutionsRange, "psm__substitutions");
    static const RangeStatements ofRange(sql::kSubstitutionsRange, "psm__substitutions");
    for (auto rows = block.run(ofRange.of(topOnly), ofMatch, wanted); rows; rows.next()) {
        QueryPeptideSlot* slot = slotInBlock(slots, block, rows.integer(kQuery));
        const std::int64_t type = rows.integer(kType);
        if (!slot || !isPsmType(type))
            continue;
        PeptideRow& row =
            slot->byType[static_cast<std::size_t>(type)]
                .byPart[zv_peptide::PSM_COMPLETE][static_cast<int>(rows.integer(kRank))];
        row.substitutions.push_back({static_cast<int>(rows.integer(kSite)),
                                     rows.firstByte(kAmbiguous), rows.firstByte(kResidue)});
    }
}

/// What the spectral-library filter has seen of the rows of one match.
struct LibraryMatch {
    PsmProteinRecord* record = nullptr;
    bool hasReferenceProtein = false;
    std::vector<std::int64_t> libraryProteins;

    /// A match with a protein of a library's reference database keeps only such proteins.
    void finish() {
        if (record && hasReferenceProtein) {
            for (const std::int64_t key : libraryProteins)
                record->eraseProtein(key);
        }
        *this = {};
    }
};

zv_protein_match_data::PEPPOS placeOf(const ProteinRow& row) {
    zv_protein_match_data::PEPPOS place;
    place.start = static_cast<int>(row.start);
    place.end = static_cast<int>(row.end);
    place.multiplicity = static_cast<int>(row.multiplicity);
    place.psm = static_cast<zv_peptide::PSM>(row.part);
    place.residueBefore = row.residueBefore;
    place.residueAfter = row.residueAfter;
    // A frame is a signed five-bit number.
    const auto frame = static_cast<std::uint32_t>(row.frame) & 0x1f;
    place.frame = static_cast<int>(frame) - ((frame & 0x10) != 0 ? 0x20 : 0);
    return place;
}

void addPlace(PsmProteinRecord& record, std::int64_t key, const ProteinRow& row) {
    const zv_protein_match_data::PEPPOS place = placeOf(row);
    bool added = false;
    ProteinEntry& entry = record.proteinFor(key, added);
    if (added) {
        entry.restart(place, row.database, row.accession);
        return;
    }
    std::vector<zv_protein_match_data>& groups = entry.groups;
    if (groups.front().places.front().psm == place.psm)
        groups.push_back({{place}});
    else
        groups.front().places.push_back(place);
}

/// Whether a row is kept under the summary's spectral-library flags; notes what it says of the
/// match's proteins. A protein of a library's reference database stands under the library that
/// names the database as its reference, whatever entry names it, so that each protein has one
/// database number, as a summary read back from its cache shows it; the protein's details are
/// looked up under the library's reference database.
bool passesLibraryFilter(const zv_vorlexresfile_vxq& resfile, const BlockFilter& filter,
                         ProteinRow& row, std::int64_t key, LibraryMatch& match) {
    const bool libraryOnly = (filter.flags2 & zentavo::zv_peptidesummary::ZVPEPSUM_SL_ONLY) != 0;
    if (!libraryOnly && (filter.flags2 & zentavo::zv_peptidesummary::ZVPEPSUM_SL_INTEGRATED) == 0)
        return true;
    if (row.type != zv_peptide::PSM_LIBRARY)
        return !libraryOnly;
    const zentavo::DATABASE_TYPE type = resfile.getDatabaseType(row.database);
    if (type == zentavo::SLREF) {
        // A reference database that no library names stands under none.
        int library = 0;
        if (filter.libraryOfReference) {
            if (const auto found = filter.libraryOfReference->find(row.database);
                found != filter.libraryOfReference->end())
                library = found->second;
        }
        row.database = library;
    }
    if (!row.librarySource)
        return !libraryOnly;
    switch (type) {
    case zentavo::SLREF:
        match.hasReferenceProtein = true;
        break;
    case zentavo::SL:
        match.libraryProteins.push_back(key);
        break;
    default:
        break;
    }
    return true;
}

/// Gives the block's records the score and sequence of their match.
void storeMatchScores(const Block& block, int wanted,
                      std::array<QueryProteinSlot, kBlockSize>& slots) {
    enum { kQuery, kRank, kType, kScore, kSequence };
    for (auto rows = block.run(kMatchScores, kMatchScoreOfMatch, wanted); rows; rows.next()) {
        QueryProteinSlot* slot = slotInBlock(slots, block, rows.integer(kQuery));
        if (!slot || !slot->loaded)
            continue;
        PsmProteinRecord* record = slot->find(static_cast<int>(rows.integer(kRank)),
                                              static_cast<int>(rows.integer(kType)));
        if (!record)
            continue;
        record->ionsScore = rows.real(kScore);
        record->sequence = rows.text(kSequence);
    }
}

/// Gives the block's records the score and sequence of their match from the peptide slots, if
/// these hold all of the block's queries: those of its rows of the whole match, or a row's
/// defaults where there is none. False if they do not hold them.
bool takeMatchScores(const Block& block, const std::array<QueryPeptideSlot, kBlockSize>& peptides,
                     std::array<QueryProteinSlot, kBlockSize>& slots) {
    for (int n = block.first + block.shift; n <= lastSummaryQuery(block); ++n) {
        const QueryPeptideSlot& held = peptides[static_cast<std::size_t>(slotOf(n))];
        if (held.query != n || held.onlyRank != 0 || held.topOnly)
            return false;
    }
    for (int n = block.first + block.shift; n <= lastSummaryQuery(block); ++n) {
        QueryProteinSlot& slot = slots[static_cast<std::size_t>(slotOf(n))];
        const QueryPeptideSlot& held = peptides[static_cast<std::size_t>(slotOf(n))];
        if (!slot.loaded || slot.query != n)
            continue;
        for (PsmProteinRecord& record : slot.records) {
            if (!isPsmType(record.type))
                continue;
            const auto& rows =
                held.byType[static_cast<std::size_t>(record.type)].byPart[zv_peptide::PSM_COMPLETE];
            const PeptideRow* row = rows.find(record.rank);
            if (!row)
                continue;
            record.ionsScore = row->ionsScore;
            record.sequence = row->sequence;
        }
    }
    return true;
}

void clearProteinSlots(const Block& block, std::array<QueryProteinSlot, kBlockSize>& slots) {
    for (int n = block.first + block.shift; n <= lastSummaryQuery(block); ++n) {
        QueryProteinSlot& slot = slots[static_cast<std::size_t>(slotOf(n))];
        slot.query = n;
        slot.loaded = false;
        slot.scoresRead = true;
        slot.records.clear();
    }
}

/// Whether the spectral-library filter looks at where the protein rows of matches of kind `wanted`
/// come from.
bool readsLibrarySource(const BlockFilter& filter, int wanted) {
    return wanted == zv_peptide::PSM_LIBRARY &&
           (filter.flags2 & (zentavo::zv_peptidesummary::ZVPEPSUM_SL_ONLY |
                             zentavo::zv_peptidesummary::ZVPEPSUM_SL_INTEGRATED)) != 0;
}

/// A protein-row statement that gives NULL for the library source of each row, which costs less
/// than reading a column that nobody looks at.
std::string withoutLibrarySource(std::string_view statement) {
    std::string text(statement);
    if (const std::size_t at = text.find(sql::kSlSrcDbIdColumn); at != std::string::npos)
        text.replace(at, sql::kSlSrcDbIdColumn.size(), "NULL");
    return text;
}

/// The statements for the protein rows of a block: for its range of queries and for one match.
struct ProteinRowStatements {
    ProteinRowStatements(std::string_view ofRange, std::string_view ofMatch, bool librarySource)
        : range(librarySource ? std::string(ofRange) : withoutLibrarySource(ofRange)),
          match(librarySource ? std::string(ofMatch) : withoutLibrarySource(ofMatch)) {}
    std::string range;
    std::string match;
};

/// Adds the protein rows of the block's matches of kind `wanted`, in the order of the statement. A
/// reader's connection gives each protein's own columns from its table rather than from a join;
/// `accessions` keeps the joined rows' own.
void readProteinRows(const Block& block, int wanted, bool librarySource, ProteinRowBuffer& buffer) {
    static const ProteinRowStatements kOwn[] = {
        {sql::kProteinsRange, sql::kProteinsOfMatch, false},
        {sql::kProteinsRange, sql::kProteinsOfMatch, true},
    };
    static const ProteinRowStatements kJoined[] = {
        {sql::kProteinsRangeJoin, sql::kProteinsOfMatchJoin, false},
        {sql::kProteinsRangeJoin, sql::kProteinsOfMatchJoin, true},
    };
    std::vector<ProteinRow>& read = buffer.rows;
    std::deque<std::string>& accessions = buffer.accessions;
    read.clear();
    accessions.clear();
    const bool cached = block.lease && block.lease->cachesProteins();
    const ProteinRowStatements& statements = (cached ? kOwn : kJoined)[librarySource ? 1 : 0];
    // A block of queries is read from the pages where it can be, the library source aside.
    if (cached && block.rank == 0 && !librarySource) {
        if (IndexedRows* pages = block.lease->rowsOfPages(PagedTable::Proteins);
            pages && readProteinRowsOfPages(*pages, block, wanted, read))
            return;
        read.clear();
    }
    for (auto rows = block.run(statements.range, statements.match, wanted); rows; rows.next()) {
        ProteinRow row;
        row.proteinId = rows.integer(sql::kProteinId);
        if (cached) {
            // A NULL protein_id reads as 0, which is asked about only then.
            if (row.proteinId == 0 && rows.isNull(sql::kProteinId))
                continue;
            row.protein = block.lease->protein(row.proteinId);
            if (!row.protein)
                continue;
            // The proteins lie all over their table: the row's own are looked at once the
            // block's rows have all been read.
            prefetchMemory(row.protein, sizeof(ProteinData));
        } else {
            row.database = static_cast<int>(rows.integer(sql::kDbId));
            row.accession = accessions.emplace_back(rows.textView(sql::kAccessionStr));
        }
        row.query = rows.integer(sql::kProteinQueryId);
        row.rank = rows.integer(sql::kProteinRankId);
        row.part = rows.integer(sql::kProteinSequenceIdx);
        row.type = wanted;
        row.start = rows.integer(sql::kStartIdx);
        row.end = rows.integer(sql::kEndIdx);
        row.frame = rows.integer(sql::kFrameNumber);
        row.multiplicity = rows.integer(sql::kMultiplicity);
        row.residueBefore = rows.firstByte(sql::kResidueBefore);
        row.residueAfter = rows.firstByte(sql::kResidueAfter);
        row.librarySource = librarySource && !rows.isNull(sql::kSlSrcDbId);
        read.push_back(row);
    }
}

/// Reads the proteins of the block's matches of kind `wanted` into its slots.
void storeProteins(const zv_vorlexresfile_vxq& resfile, const BlockFilter& filter,
                   const Block& block, int wanted, std::array<QueryProteinSlot, kBlockSize>& slots,
                   bool& nucleicAcid, ProteinRowBuffer& buffer) {
    constexpr int kNumReadingFrames = 6;
    // Only a match of a decoy kind has decoy proteins.
    const bool decoyKind = wanted == zv_peptide::PSM_DECOY || wanted == zv_peptide::PSM_ERRTOLDECOY;
    readProteinRows(block, wanted, readsLibrarySource(filter, wanted), buffer);
    LibraryMatch match;
    std::tuple<int, std::int64_t, std::int64_t> current{-1, -1, -1};
    for (ProteinRow& row : buffer.rows) {
        if (row.protein) {
            if (!(decoyKind ? row.protein->decoy : row.protein->target))
                continue;
            row.database = row.protein->database;
            row.accession = row.protein->accession;
        }
        QueryProteinSlot* slot = slotInBlock(slots, block, row.query);
        if (!slot || !isPsmType(row.type) || !isPsmPart(row.part))
            continue;
        const int rank = static_cast<int>(row.rank);
        if (const std::tuple next{slot->query, std::int64_t{rank}, row.type}; next != current) {
            match.finish();
            current = next;
        }
        const std::int64_t key = zv_peptidesumsql::packCacheKey(block.file - 1, row.proteinId);
        if (!passesLibraryFilter(resfile, filter, row, key, match))
            continue;
        slot->loaded = true;
        PsmProteinRecord& record = slot->recordFor(rank, static_cast<int>(row.type));
        match.record = &record;
        addPlace(record, key, row);
        if (row.frame >= 1 && row.frame <= kNumReadingFrames)
            nucleicAcid = true;
    }
    match.finish();
}

} // namespace

struct BlockReaders::Reader {
    std::mutex lock;
    /// Null when the file could not be opened again.
    std::unique_ptr<zv_sqlpp11_connection> connection;
    /// Under `lock`.
    Lease::ProteinCache proteins;
    Lease::RowsCache tables;
    Lease::PageRows pageRows;
};

BlockReaders::BlockReaders() = default;
BlockReaders::~BlockReaders() = default;

BlockReaders::Lease::Lease(zv_sqlpp11_connection& own, zv_sqlpp11_connection& connection,
                           std::unique_lock<std::mutex> lock, ProteinCache* proteins,
                           RowsCache* tables, PageRows* pageRows)
    : proteins_(proteins), tables_(tables), pageRows_(pageRows), own_(&own),
      connection_(&connection), lock_(std::move(lock)),
      errors_(&own != &connection ? own.errorList() : nullptr) {
    if (errors_) {
        connection_->setErrorCode(own.errorCode());
        connection_->addErrorList(errors_);
    }
}

BlockReaders::Lease::Lease(Lease&& other) noexcept
    : proteins_(other.proteins_), tables_(other.tables_), pageRows_(other.pageRows_),
      own_(other.own_), connection_(other.connection_), lock_(std::move(other.lock_)),
      errors_(std::exchange(other.errors_, nullptr)) {}

BlockReaders::Lease::~Lease() {
    if (!errors_)
        return;
    connection_->removeErrorList(errors_);
    own_->stopAfterFailureOf(*connection_);
}

BlockReaders::Lease BlockReaders::lease(const zv_vorlexresfile_vxq& file) {
    zv_sqlpp11_connection& own = file.sqlite3_connection();
    Reader* reader = nullptr;
    {
        const std::lock_guard lock(lock_);
        std::unique_ptr<Reader>& held = readers_[&file];
        if (!held) {
            held = std::make_unique<Reader>();
            held->connection = openSingleThreadReader(file);
        }
        reader = held.get();
    }
    // The pages and the kept tables give what the statements give only where each statement
    // that reads them runs as it should: a file that lacks a column that one of them names is
    // read by every statement in turn, each failing where the file fails it.
    if (!reader->connection || !own.ok() || DatabaseFileAccess::state(file).lacksReadColumn)
        return Lease(own, own, {}, nullptr, nullptr, nullptr);
    return Lease(own, *reader->connection, std::unique_lock(reader->lock), &reader->proteins,
                 &reader->tables, &reader->pageRows);
}

bool BlockReaders::Lease::mayHaveRows(std::string_view table) const {
    if (!tables_)
        return true;
    auto found = tables_->find(table);
    if (found == tables_->end()) {
        // A table that cannot be read is read all the same, and its failure is that of its rows.
        const bool readable = connection_->ok();
        const bool any = connection_->selectInteger("SELECT count(1) FROM (SELECT 1 FROM " +
                                                        std::string(table) + " LIMIT 1)",
                                                    {}, 1) != 0;
        found = tables_->emplace(std::string(table), any || !readable || !connection_->ok()).first;
    }
    return found->second;
}

IndexedRows* BlockReaders::Lease::rowsOfPages(PagedTable table) const {
    if (!pageRows_)
        return nullptr;
    auto& rows = (*pageRows_)[static_cast<std::size_t>(table)];
    if (!rows.has_value())
        rows = openPageRows(*connection_, table);
    return rows.value().get();
}

const ProteinData* BlockReaders::Lease::protein(std::int64_t proteinId) const {
    return proteins_ ? proteins_->find(*connection_, proteinId) : nullptr;
}

const ProteinData* ProteinTable::find(zv_sqlpp11_connection& connection, std::int64_t proteinId) {
    if (!whole_ && single_.size() >= kSingleLookups)
        readAll(connection);
    if (whole_) {
        if (ids_.empty() || proteinId < ids_.front() || proteinId > ids_.back())
            return nullptr;
        if (dense_)
            return &rows_[static_cast<std::size_t>(proteinId - ids_.front())];
        const auto at = std::ranges::lower_bound(ids_, proteinId);
        return at != ids_.end() && *at == proteinId
                   ? &rows_[static_cast<std::size_t>(at - ids_.begin())]
                   : nullptr;
    }
    auto [entry, added] = single_.try_emplace(proteinId);
    if (added) {
        if (const auto rows = connection.run(kProteinData, {proteinId}))
            entry->second = ProteinData{.decoy = rows.integer(0) != 0,
                                        .target = rows.integer(1) != 0,
                                        .database = static_cast<int>(rows.integer(2)),
                                        .accession = rows.text(3)};
    }
    return entry->second ? &*entry->second : nullptr;
}

void ProteinTable::readAll(zv_sqlpp11_connection& connection) {
    struct Row {
        std::int64_t id;
        std::size_t order;
        ProteinData data;
    };
    std::vector<Row> read;
    // A protein_id that is not an integer equals no integer that a match names.
    for (auto rows = connection.run(kAllProteinData); rows; rows.next())
        read.push_back({rows.integer(0), read.size(),
                        ProteinData{.decoy = rows.integer(1) != 0,
                                    .target = rows.integer(2) != 0,
                                    .database = static_cast<int>(rows.integer(3)),
                                    .accession = rows.text(4)}});
    // A failed read leaves the look-ups one at a time.
    if (!connection.ok())
        return;
    // Of several rows with one protein_id, the look-up of one finds the first in the table.
    std::ranges::sort(read, [](const Row& a, const Row& b) {
        return std::tie(a.id, a.order) < std::tie(b.id, b.order);
    });
    const auto duplicates = std::ranges::unique(read, {}, &Row::id);
    read.erase(duplicates.begin(), duplicates.end());
    ids_.reserve(read.size());
    rows_.reserve(read.size());
    for (Row& row : read) {
        ids_.push_back(row.id);
        rows_.push_back(std::move(row.data));
    }
    dense_ = !ids_.empty() &&
             static_cast<std::uint64_t>(ids_.back()) - static_cast<std::uint64_t>(ids_.front()) ==
                 ids_.size() - 1;
    // What was found one at a time stays where its callers were given it.
    whole_ = true;
}

namespace {

constexpr std::size_t kUsualProteinsOfMatch = 4;

/// Where the record of (rank, type) stands in `records`, or would stand.
template <typename Records>
auto recordPlace(Records& records, int rank, int type) {
    return std::ranges::lower_bound(
        records, std::pair(rank, type), {},
        [](const PsmProteinRecord& record) { return std::pair(record.rank, record.type); });
}

auto proteinPlace(ReusedList<std::pair<std::int64_t, ProteinEntry>>& proteins, std::int64_t key) {
    return std::ranges::lower_bound(proteins, key, {},
                                    &std::pair<std::int64_t, ProteinEntry>::first);
}

} // namespace

const PsmProteinRecord* QueryProteinSlot::find(int rank, int type) const {
    const auto at = recordPlace(records, rank, type);
    return at != records.end() && at->rank == rank && at->type == type ? &*at : nullptr;
}

PsmProteinRecord* QueryProteinSlot::find(int rank, int type) {
    return const_cast<PsmProteinRecord*>(std::as_const(*this).find(rank, type));
}

PsmProteinRecord& QueryProteinSlot::recordFor(int rank, int type) {
    const auto byMatch = [](const PsmProteinRecord& record) {
        return std::pair(record.rank, record.type);
    };
    if (records.empty() || byMatch(records.back()) < std::pair(rank, type)) {
        PsmProteinRecord& record = records.append();
        record.restart(rank, type);
        return record;
    }
    const auto at = recordPlace(records, rank, type);
    if (at != records.end() && at->rank == rank && at->type == type)
        return *at;
    PsmProteinRecord& record = records.insert(at);
    record.restart(rank, type);
    return record;
}

void PsmProteinRecord::restart(int rank, int type) {
    this->rank = rank;
    this->type = type;
    ionsScore = 0;
    sequence.clear();
    proteins.clear();
}

ProteinEntry* PsmProteinRecord::protein(std::int64_t key) {
    const auto at = proteinPlace(proteins, key);
    return at != proteins.end() && at->first == key ? &at->second : nullptr;
}

ProteinEntry& PsmProteinRecord::proteinFor(std::int64_t key, bool& added) {
    added = false;
    if (!proteins.empty() && proteins.back().first == key)
        return proteins.back().second;
    if (proteins.empty() || proteins.back().first < key) {
        // Most matches have a few proteins: one allocation rather than one for each doubling.
        if (proteins.empty())
            proteins.reserve(kUsualProteinsOfMatch);
        added = true;
        auto& entry = proteins.append();
        entry.first = key;
        return entry.second;
    }
    const auto at = proteinPlace(proteins, key);
    if (at != proteins.end() && at->first == key)
        return at->second;
    added = true;
    auto& entry = proteins.insert(at);
    entry.first = key;
    return entry.second;
}

void ProteinEntry::restart(const zv_protein_match_data::PEPPOS& place, int database,
                           std::string_view accession) {
    groups.resize(1);
    groups.front().places.assign(1, place);
    this->database = database;
    this->accession.assign(accession);
}

void PsmProteinRecord::eraseProtein(std::int64_t key) {
    const auto at = proteinPlace(proteins, key);
    if (at != proteins.end() && at->first == key)
        proteins.erase(at);
}

namespace {

/// The texts of a row, in the order that a packed row holds them.
constexpr std::string PeptideRow::*kRowTexts[] = {
    &PeptideRow::sequence,           &PeptideRow::varModsString,
    &PeptideRow::summedModsString,   &PeptideRow::summedModsPrimaryNl,
    &PeptideRow::localModsString,    &PeptideRow::primaryNl,
    &PeptideRow::localModsPrimaryNl, &PeptideRow::ionSeriesFound,
    &PeptideRow::quantComponentName,
};
static_assert(std::size(kRowTexts) == PackedRows::kTextsOfRow);
/// By the texts of kRowTexts, whether it is a detail, which a lean row does not hold.
constexpr bool kDetailOfRow[] = {false, false, false, true, false, true, true, true, true};
static_assert(std::size(kDetailOfRow) == PackedRows::kTextsOfRow);

} // namespace

void PeptideRow::reset() {
    missedCleavages = -1;
    peaksUsedFromIons1 = 0;
    peaksUsedFromIons2 = 0;
    peaksUsedFromIons3 = 0;
    ionsMatched = 0;
    linkerSites.clear();
    monolinks.clear();
    substitutions.clear();
    for (std::string PeptideRow::*text : kRowTexts)
        (this->*text).clear();
    peptideMr = 0;
    delta = 0;
    ionsScore = 0;
}

namespace {

bool hasLists(const PeptideRow& row) {
    return !row.linkerSites.empty() || !row.monolinks.empty() || !row.substitutions.empty();
}

} // namespace

namespace {

/// A table of keys is at most this full, in tenths, counting the slots of rows let go.
constexpr std::size_t kFullestTenths = 7;
constexpr std::size_t kFewestSlots = 64;
/// A full table is made anew at its size where the slots of rows let go are at least one in this
/// many of its slots, and twice as large where they are fewer.
constexpr std::size_t kFreedShare = 8;

/// The slots that a table takes for `keys` keys.
std::size_t slotsFor(std::size_t keys) {
    return std::max(kFewestSlots, keys * 10 / kFullestTenths + 1);
}

/// How a packed row holds each of its texts, in two bits of a number: not at all, as it stands,
/// or as digits, two to a byte.
enum class TextForm : std::uint32_t { Empty = 0, Bytes = 1, Digits = 2 };
constexpr int kFormBits = 2;
/// A text of digits alone shorter than this is held as it stands: packed, it would take as many
/// bytes.
constexpr std::size_t kFewestPackedDigits = 2;
/// The bytes of the forms of a packed row's texts, which come first.
constexpr std::size_t kFormsBytes = 3;
static_assert(kFormBits * PackedRows::kTextsOfRow < 8 * kFormsBytes);
/// Set in the forms of a row held lean, past those of its texts.
constexpr std::uint32_t kLeanForm = std::uint32_t{1} << (8 * kFormsBytes - 1);
/// The numbers of a packed row: three as the eight bytes of their doubles, five as varints.
constexpr std::size_t kRealsOfRow = 3;
constexpr std::size_t kIntegersOfRow = 5;

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

/// Writes `text` at `out` two digits to a byte, the first in the low half and an odd one out in
/// a byte alone, and moves `out` past them. False, with what is at `out` left to be written over,
/// for a text that is not of digits alone or too short to take fewer bytes packed.
bool packDigits(const std::string& text, std::uint8_t*& out) {
    // Most texts are either digits alone or begin with a letter.
    if (text.size() < kFewestPackedDigits || !isDigit(text.front()))
        return false;
    std::uint8_t* at = out;
    const std::size_t pairs = text.size() / 2;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const char first = text[2 * pair];
        const char second = text[2 * pair + 1];
        if (!isDigit(first) || !isDigit(second))
            return false;
        *at++ = static_cast<std::uint8_t>((first - '0') | (second - '0') << 4);
    }
    if (text.size() % 2 != 0) {
        if (!isDigit(text.back()))
            return false;
        *at++ = static_cast<std::uint8_t>(text.back() - '0');
    }
    out = at;
    return true;
}

/// The two digits that a byte of a packed text holds, the first in its low half, as text.
constexpr auto kDigitPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte)
        pairs[byte] = {static_cast<char>('0' + (byte & 0x0FU)),
                       static_cast<char>('0' + (byte >> 4))};
    return pairs;
}();

/// An int as a varint, small negative numbers in few bytes as well.
std::uint64_t zigzag(int number) {
    const auto wide = static_cast<std::int64_t>(number);
    return (static_cast<std::uint64_t>(wide) << 1) ^ static_cast<std::uint64_t>(wide >> 63);
}
int unzigzag(std::uint64_t coded) {
    return static_cast<int>(static_cast<std::int64_t>(coded >> 1) ^
                            -static_cast<std::int64_t>(coded & 1));
}

std::uint8_t* putReal(std::uint8_t* out, double number) {
    std::memcpy(out, &number, sizeof number);
    return out + sizeof number;
}
double readReal(const std::uint8_t*& at) {
    double number = 0;
    std::memcpy(&number, at, sizeof number);
    at += sizeof number;
    return number;
}

} // namespace

std::size_t PackedRows::slotOf(std::uint64_t key, std::size_t slots) {
    // The keys of one query differ in their low bits alone: the product spreads them into its
    // high bits, which pick the slot.
    constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15U;
    const std::uint64_t hash = (key * kSpread) >> 32;
    return static_cast<std::size_t>((hash * slots) >> 32);
}

std::size_t PackedRows::slotOf(std::uint64_t key) const {
    const std::size_t slots = keys_.size();
    std::size_t slot = slotOf(key, slots);
    while (places_[slot] != kFree && keys_[slot] != key)
        slot = slot + 1 == slots ? 0 : slot + 1;
    return slot;
}

std::optional<std::size_t> PackedRows::heldSlot(std::uint64_t key) const {
    if (held_ == 0)
        return std::nullopt;
    const std::size_t slot = slotOf(key);
    if (!holds(places_[slot]))
        return std::nullopt;
    return slot;
}

std::uint32_t PackedRows::placeOf(std::uint64_t key) const {
    const std::optional<std::size_t> slot = heldSlot(key);
    return slot ? places_[*slot] : kFree;
}

void PackedRows::prefetch(std::span<const std::uint64_t> keys) const {
    if (held_ == 0)
        return;
    // Most coded rows take two cache lines or less.
    constexpr std::size_t kRowBytes = 128;
    constexpr std::size_t kInStep = 32;
    for (std::size_t first = 0; first < keys.size(); first += kInStep) {
        const auto batch = keys.subspan(first, std::min(kInStep, keys.size() - first));
        const std::size_t slots = keys_.size();
        for (const std::uint64_t key : batch) {
            const std::size_t slot = slotOf(key, slots);
            prefetchMemory(&keys_[slot], sizeof(std::uint64_t));
            prefetchMemory(&places_[slot], sizeof(std::uint32_t));
        }
        // The slots are on their way, and most keys are found in the first that they try.
        for (const std::uint64_t key : batch) {
            const std::uint32_t place = placeOf(key);
            if (holds(place) && (place & kWhole) == 0)
                prefetchMemory(blocks_[place >> kBlockBits].get() + (place & (kBlockBytes - 1)),
                               kRowBytes);
        }
    }
}

bool PackedRows::contains(std::uint64_t key) const {
    return placeOf(key) != kFree;
}

void PackedRows::rehash(std::size_t slots) {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::uint32_t> places = std::move(places_);
    keys_.assign(slots, 0);
    places_.assign(slots, kFree);
    used_ = 0;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        if (!holds(places[n]))
            continue;
        const std::size_t slot = slotOf(keys[n]);
        keys_[slot] = keys[n];
        places_[slot] = places[n];
        ++used_;
    }
}

void PackedRows::reserve(std::size_t rows) {
    if (const std::size_t slots = slotsFor(rows); slots > keys_.size())
        rehash(slots);
}

std::uint32_t PackedRows::pack(const PeptideRow& row) {
    if (hasLists(row))
        return kFree;
    // The most bytes that the row takes coded: a varint of an int takes five at most.
    std::size_t most = kFormsBytes + kRealsOfRow * sizeof(double) + kIntegersOfRow * 5;
    for (std::string PeptideRow::*text : kRowTexts)
        most += kMaxVarintBytes + (row.*text).size();
    if (most > kBlockBytes)
        return kFree;
    if (lastBytes_ - lastUsed_ < most) {
        // The block's place takes the bits below kWhole that the place in it leaves.
        if (blocks_.size() >= (kWhole >> kBlockBits))
            return kFree;
        std::size_t bytes = blocks_.empty() ? kFirstBlockBytes : 2 * lastBytes_;
        while (bytes < most)
            bytes *= 2;
        bytes = std::min(bytes, kBlockBytes);
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes));
        lastBytes_ = bytes;
        lastUsed_ = 0;
    }
    const auto place = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | lastUsed_);
    std::uint8_t* const start = blocks_.back().get() + lastUsed_;
    // The forms of the texts come first, once they are known.
    std::uint8_t* out = start + kFormsBytes;
    out = putReal(out, row.peptideMr);
    out = putReal(out, row.ionsScore);
    out = putVarint(out, zigzag(row.missedCleavages));
    // A lean row's details are held as empty texts, which take no bytes, and no numbers.
    if (!lean_) {
        out = putReal(out, row.delta);
        for (const int number : {row.ionsMatched, row.peaksUsedFromIons1, row.peaksUsedFromIons2,
                                 row.peaksUsedFromIons3})
            out = putVarint(out, zigzag(number));
    }
    std::uint32_t forms = 0;
    for (std::size_t n = 0; n < std::size(kRowTexts); ++n) {
        const std::string& text = row.*kRowTexts[n];
        if (text.empty() || (lean_ && kDetailOfRow[n]))
            continue;
        out = putVarint(out, text.size());
        TextForm form = TextForm::Digits;
        if (!packDigits(text, out)) {
            form = TextForm::Bytes;
            out = std::copy(text.begin(), text.end(), out);
        }
        forms |= static_cast<std::uint32_t>(form) << (kFormBits * n);
    }
    if (lean_)
        forms |= kLeanForm;
    for (std::size_t n = 0; n < kFormsBytes; ++n)
        start[n] = static_cast<std::uint8_t>(forms >> (8 * n));
    lastUsed_ += static_cast<std::size_t>(out - start);
    return place;
}

void PackedRows::unpack(std::uint32_t place, PeptideRow& into) const {
    const std::uint8_t* at = blocks_[place >> kBlockBits].get() + (place & (kBlockBytes - 1));
    std::uint32_t forms = 0;
    for (std::size_t n = 0; n < kFormsBytes; ++n)
        forms |= static_cast<std::uint32_t>(*at++) << (8 * n);
    into.peptideMr = readReal(at);
    into.ionsScore = readReal(at);
    into.missedCleavages = unzigzag(readVarint(at));
    if ((forms & kLeanForm) != 0) {
        into.delta = 0;
        into.ionsMatched = 0;
        into.peaksUsedFromIons1 = 0;
        into.peaksUsedFromIons2 = 0;
        into.peaksUsedFromIons3 = 0;
    } else {
        into.delta = readReal(at);
        into.ionsMatched = unzigzag(readVarint(at));
        into.peaksUsedFromIons1 = unzigzag(readVarint(at));
        into.peaksUsedFromIons2 = unzigzag(readVarint(at));
        into.peaksUsedFromIons3 = unzigzag(readVarint(at));
    }
    for (std::size_t n = 0; n < std::size(kRowTexts); ++n) {
        std::string& text = into.*kRowTexts[n];
        const auto form = static_cast<TextForm>((forms >> (kFormBits * n)) & 3U);
        if (form == TextForm::Empty) {
            text.clear();
            continue;
        }
        const auto length = static_cast<std::size_t>(readVarint(at));
        if (form == TextForm::Bytes) {
            // Emptied and appended to: an assignment takes the longer way of a replacement,
            // which allows for a source inside the text itself.
            text.clear();
            text.append(reinterpret_cast<const char*>(at), length);
            at += length;
            continue;
        }
        text.resize(length);
        char* out = text.data();
        const std::size_t pairs = length / 2;
        for (std::size_t pair = 0; pair < pairs; ++pair, out += 2)
            std::memcpy(out, kDigitPairs[*at++].data(), 2);
        if (length % 2 != 0)
            *out = kDigitPairs[*at++][0];
    }
}

void PackedRows::put(std::uint64_t key, const PeptideRow& row) {
    // The slots of rows let go count towards how full the table is, since a key probes past
    // them: they are dropped when it is made anew. It is made anew at its size only where that
    // frees a good share of it: rows held just under the fullest, taken and put in turn, would
    // else have it made anew on nearly every put. A table that grows at least doubles, so that
    // rows put past the room reserved make it anew only now and then.
    if ((used_ + 1) * 10 > keys_.size() * kFullestTenths) {
        std::size_t slots = slotsFor(held_ + 1);
        if (slots > keys_.size() || used_ - held_ < keys_.size() / kFreedShare)
            slots = std::max(slots, 2 * keys_.size());
        rehash(std::max(keys_.size(), slots));
    }
    // Rows past what the places of the blocks reach, or longer than a block, are held whole.
    std::uint32_t place = pack(row);
    if (place == kFree) {
        if (whole_.size() >= (kLetGo & ~kWhole))
            throw std::length_error("too many rows held whole");
        place = kWhole | static_cast<std::uint32_t>(whole_.size());
        whole_.push_back(row);
    }
    // A row put again leaves its old place unused until the rows are cleared.
    const std::size_t slot = slotOf(key);
    if (places_[slot] == kFree) {
        keys_[slot] = key;
        ++used_;
    }
    if (!holds(places_[slot]))
        ++held_;
    places_[slot] = place;
}

void PackedRows::copyOut(std::uint32_t place, PeptideRow& into) const {
    if ((place & kWhole) != 0) {
        into = whole_[place & ~kWhole];
        return;
    }
    // A packed row has no lists.
    into.linkerSites.clear();
    into.monolinks.clear();
    into.substitutions.clear();
    unpack(place, into);
}

bool PackedRows::copyTo(std::uint64_t key, PeptideRow& into) const {
    const std::optional<std::size_t> slot = heldSlot(key);
    if (!slot)
        return false;
    copyOut(places_[*slot], into);
    return true;
}

bool PackedRows::take(std::uint64_t key, PeptideRow& into) {
    return takeInto(key, [&]() -> PeptideRow& { return into; });
}

void PackedRows::letGo(std::size_t slot) {
    places_[slot] = kLetGo;
    // The storage goes once the last row is taken, as a walk takes them all.
    if (--held_ == 0)
        clear();
}

void PackedRows::erase(std::uint64_t key) {
    if (const std::optional<std::size_t> slot = heldSlot(key))
        letGo(*slot);
}

void PackedRows::clear() {
    keys_ = {};
    places_ = {};
    used_ = 0;
    held_ = 0;
    blocks_.clear();
    blocks_.shrink_to_fit();
    lastBytes_ = 0;
    lastUsed_ = 0;
    whole_ = {};
}

namespace {

auto rankPlace(auto& rows, std::size_t used, int rank) {
    return std::ranges::lower_bound(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(used),
                                    rank, {}, &std::pair<int, PeptideRow>::first);
}

} // namespace

const PeptideRow* RankedRows::find(int rank) const {
    const auto at = rankPlace(rows_, used_, rank);
    return at != rows_.begin() + static_cast<std::ptrdiff_t>(used_) && at->first == rank
               ? &at->second
               : nullptr;
}

const PeptideRow& RankedRows::at(int rank) const {
    if (const PeptideRow* row = find(rank))
        return *row;
    throw std::out_of_range("no row of rank " + std::to_string(rank));
}

PeptideRow& RankedRows::operator[](int rank) {
    const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(used_);
    // Rows come in order of rank, so a new one is mostly the last.
    const auto at =
        used_ == 0 || rows_[used_ - 1].first < rank ? end : rankPlace(rows_, used_, rank);
    if (at != end && at->first == rank)
        return at->second;
    const auto offset = at - rows_.begin();
    if (used_ == rows_.size())
        rows_.emplace_back();
    std::pair<int, PeptideRow>& spare = rows_[used_];
    spare.first = rank;
    spare.second.reset();
    ++used_;
    const auto place = rows_.begin() + offset;
    std::rotate(place, rows_.begin() + static_cast<std::ptrdiff_t>(used_) - 1,
                rows_.begin() + static_cast<std::ptrdiff_t>(used_));
    return place->second;
}

bool loadPeptideBlock(const zv_vorlexresfile_vxq& resfile,
                      std::array<QueryPeptideSlot, kBlockSize>& slots, int query, int type,
                      bool wholeBlock, BlockReaders* readers, int rank, bool topOnly, bool lean,
                      BestMatchesAhead* ahead) {
    const int asked = rank;
    if (wholeBlock || rank < 0)
        rank = 0;
    // A slot holds only a query of the file.
    if (query >= 1) {
        const QueryPeptideSlot& held = slots[static_cast<std::size_t>(slotOf(query))];
        const bool holds =
            held.topOnly ? asked == 1 : held.onlyRank == 0 || (rank != 0 && held.onlyRank == rank);
        const bool detailed = !held.lean || lean;
        if (held.query == query && holds && detailed)
            return true;
    }
    auto block = blockOf(resfile, query, wholeBlock, readers);
    if (!block)
        return false;
    block->rank = rank;
    topOnly = topOnly && wholeBlock && asked == 1;
    // The peptides of a crosslinked match take all the details of their rows.
    lean = lean && wholeBlock && !topOnly && type != zv_peptide::PSM_CROSSLINK;
    for (int n = block->first + block->shift; n <= lastSummaryQuery(*block); ++n) {
        QueryPeptideSlot& slot = slots[static_cast<std::size_t>(slotOf(n))];
        slot.query = n;
        slot.onlyRank = rank;
        slot.topOnly = topOnly;
        slot.lean = lean;
        slot.loaded = false;
        for (PsmTypePeptides& peptides : slot.byType) {
            for (RankedRows& rows : peptides.byPart)
                rows.clear();
            peptides.intactLinks.clear();
        }
    }
    // The best matches of the two kinds of a pass are read together, when their rows are all.
    const int partner = partnerKind(type);
    if (ahead && topOnly && partner >= 0 && hasOnlyPeptideRows(*block)) {
        if (!takeBestAhead(*block, type, slots, *ahead))
            storeBestOfTwoKinds(*block, type, partner, slots, *ahead);
        return true;
    }
    storePeptides(*block, type, topOnly, lean, slots);
    // Most searches have no links, monolinks or substitutions.
    const auto mayHaveRows = [&](std::string_view table) {
        return !block->lease || block->lease->mayHaveRows(table);
    };
    if (mayHaveRows("psm__linked_sites"))
        storeLinks(resfile, *block, type, topOnly, slots);
    if (mayHaveRows("psm__monolinks"))
        storeMonolinks(*block, type, topOnly, slots);
    if (mayHaveRows("psm__substitutions"))
        storeSubstitutions(*block, type, topOnly, slots);
    return true;
}

namespace {

/// The matches that one statement of listedMatchesStatement() reads.
constexpr int kMatchesListed = 128;

/// The ranks of a query whose row places are kept; a match of a rank beyond is found through the
/// key. Searches report ten ranks at most, unless asked for more.
constexpr int kMostRanksPlaced = 10;

/// kPeptidesRange for a list of kMatchesListed matches, each a query of the file and a rank, then
/// the kind of match: each match is found through the key. A list of fewer matches is filled up
/// with query 0, whose rows, should a file hold any, are left out.
std::string listedMatchesStatement() {
    constexpr std::string_view kList = "listed";
    return overListOfValues(sql::kPeptidesRange, "psm__peptides", kList, "(?,?)", kMatchesListed,
                            concat("(psm__peptides.query_id=", kList,
                                   ".column1) AND (psm__peptides.rank_id=", kList, ".column2)"));
}

/// kPeptidesRange for a list of kMatchesListed rowids, then the kind of match: each row is sought
/// by its place. A list of fewer rows is filled up with NULL, which is the place of no row.
std::string placedMatchesStatement() {
    std::string values;
    for (int n = 0; n < kMatchesListed; ++n)
        values += n == 0 ? "(?)" : ",(?)";
    std::string text(sql::kPeptidesRange);
    if (const std::size_t order = text.find(" ORDER BY "); order != std::string::npos)
        text.erase(order);
    if (const std::size_t where = text.find(" WHERE "); where != std::string::npos)
        text.erase(where);
    constexpr std::string_view kFrom = " FROM psm__peptides";
    if (const std::size_t at = text.find(kFrom); at != std::string::npos)
        text.replace(at, kFrom.size(),
                     concat(" FROM (VALUES ", values, ") AS placed CROSS JOIN psm__peptides"));
    return concat(text,
                  " WHERE (psm__peptides.rowid=placed.column1) AND (+psm__peptides.psm_type=?)");
}

/// A run of listed matches that lie in one file, with their queries in that file.
struct ListedRun {
    const zv_vorlexresfile_vxq* file = nullptr;
    int fileId = 0;
    int shift = 0; ///< Added to a query of the file gives the summary's number.
    std::vector<ListedMatch> inFile;
    std::vector<ListedMatch> ofSummary;
};

/// Hands the rows of `statement` run with `values` that are complete rows of the listed matches
/// `listed` of `run` from its `first` on to `take`; false when the statement failed.
bool takeListedRows(const ListedRun& run, std::size_t first, std::span<const ListedMatch> listed,
                    zv_sqlpp11_connection& connection, const std::string& statement,
                    std::span<const SqlValue> values, PeptideRow& row,
                    const std::function<void(const ListedMatch&, PeptideRow&)>& take) {
    for (auto rows = connection.runWith(statement, values); rows; rows.next()) {
        // Linear matches have their complete part alone.
        if (rows.integer(sql::kSequenceIdx) != zv_peptide::PSM_COMPLETE)
            continue;
        const std::int64_t query = rows.integer(sql::kQueryId);
        const std::int64_t rank = rows.integer(sql::kRankId);
        const auto at = std::ranges::lower_bound(
            listed, std::pair(query, rank), {}, [](const ListedMatch& match) {
                return std::pair<std::int64_t, std::int64_t>(match.query, match.rank);
            });
        if (at == listed.end() || at->query != query || at->rank != rank)
            continue;
        row.reset();
        readPeptideRow(rows, row, /*lean=*/false);
        take(run.ofSummary[first + static_cast<std::size_t>(at - listed.begin())], row);
    }
    return connection.ok();
}

/// Where a row of psm__peptides holds the columns of its key.
enum PeptideRowKey : std::size_t {
    kRowQueryId = 0,
    kRowRankId = 1,
    kRowSequenceIdx = 2,
    kRowPsmType = 3,
};

/// Rows read from the pages, by the index in the list of the match that each is the row of.
using PlacedRows = ReusedList<std::pair<std::size_t, PeptideRow>>;

/// The rows that the statement of placedMatchesStatement() gives for the places `rowids` and
/// kind `type`, in its order, that takeListedRows() takes for the listed matches `placed`, read
/// from the pages of the file into `read`. False where the pages hold what SQLite is to read, as
/// for readPeptidesOfPages(): `read` then holds some of the rows, which are to be read again.
bool readPlacedOfPages(IndexedRows& pages, int type, std::span<const std::int64_t> rowids,
                       std::span<const ListedMatch> placed, PlacedRows& read) {
    read.clear();
    const auto take = [&](std::size_t, std::span<const StoredValue> row) {
        if (row.size() <= kRowPsmType)
            return false;
        const StoredValue& query = row[kRowQueryId];
        const StoredValue& rank = row[kRowRankId];
        const StoredValue& part = row[kRowSequenceIdx];
        const StoredValue& kind = row[kRowPsmType];
        // Any other storage class is one that SQLite compares or converts in its own way.
        if (!query.isInteger() || !rank.isInteger() || !part.isInteger() || !kind.isInteger())
            return false;
        // Linear matches have their complete part alone.
        if (kind.integer != type || part.integer != zv_peptide::PSM_COMPLETE)
            return true;
        const auto at = std::ranges::lower_bound(
            placed, std::pair(query.integer, rank.integer), {}, [](const ListedMatch& match) {
                return std::pair<std::int64_t, std::int64_t>(match.query, match.rank);
            });
        if (at == placed.end() || at->query != query.integer || at->rank != rank.integer)
            return true;
        auto& [index, into] = read.append();
        index = static_cast<std::size_t>(at - placed.begin());
        into.reset();
        return readPeptideRowOfPages(row, into, /*lean=*/false);
    };
    return pages.readRows(rowids, static_cast<int>(std::size(kPeptideRowColumns)), take);
}

/// The rows that the statement of listedMatchesStatement() gives for the listed matches `listed`
/// and kind `type`, in its order, that takeListedRows() takes, each with the index in `listed` of
/// its match, read from the pages of the file through the index of the key into `read`. False
/// where the pages hold what SQLite is to read, as for readPeptidesOfPages(): `read` then holds
/// some of the rows, which are to be read again.
bool readListedOfPages(IndexedRows& pages, int type, std::span<const ListedMatch> listed,
                       PlacedRows& read) {
    using Choice = IndexedRows::Choice;
    // Where a row holds each column of the key's entry.
    static constexpr std::pair<PeptideRowKey, PeptideKeyColumn> kKeyInRow[] = {
        {kRowQueryId, kPeptideKeyQuery},
        {kRowRankId, kPeptideKeyRank},
        {kRowSequenceIdx, kPeptideKeyPart},
        {kRowPsmType, kPeptideKeyType},
    };
    read.clear();
    // The statement tests the kind in the index, and looks up only the rows of its kind; the
    // complete part is the one that a linear match takes.
    const auto select = [&](std::span<const StoredValue> entry) {
        if (entry.size() != std::size(kPeptideKeyColumns) + 1 ||
            !entry[kPeptideKeyType].isInteger() || !entry[kPeptideKeyPart].isInteger())
            return Choice::Fail;
        return entry[kPeptideKeyType].integer == type &&
                       entry[kPeptideKeyPart].integer == zv_peptide::PSM_COMPLETE
                   ? Choice::Read
                   : Choice::Skip;
    };
    std::size_t index = 0;
    const auto take = [&](std::span<const StoredValue> entry, std::span<const StoredValue> row) {
        // The statement reads the key's columns from the index, the others from the row: where
        // the two differ the table is damaged.
        if (row.size() <= kRowPsmType)
            return false;
        for (const auto& [inRow, inKey] : kKeyInRow) {
            if (!row[inRow].isInteger() || row[inRow].integer != entry[inKey].integer)
                return false;
        }
        auto& [at, into] = read.append();
        at = index;
        into.reset();
        return readPeptideRowOfPages(row, into, /*lean=*/false);
    };
    for (std::size_t n = 0; n < listed.size(); ++n) {
        // A match listed twice takes the rows of the first, as takeListedRows() finds it.
        index = n > 0 && listed[n] == listed[n - 1] ? index : n;
        const std::int64_t key[] = {listed[n].query, listed[n].rank};
        if (!pages.seek(key, static_cast<int>(std::size(kPeptideRowColumns)), select, take))
            return false;
    }
    return true;
}

/// Reads the matches of `run` by their places in `places`, a list at a time on `connection`, or
/// from the pages of its file through `pages` where they can be, and leaves in `unplaced` those
/// whose place is not known, by their index in the run; false when a statement failed.
bool readPlacedMatches(const ListedRun& run, int type, const RowPlaces& places,
                       zv_sqlpp11_connection& connection, IndexedRows* pages,
                       std::vector<std::size_t>& unplaced,
                       const std::function<void(const ListedMatch&, PeptideRow&)>& take) {
    static const std::string statement = placedMatchesStatement();
    std::vector<SqlValue> values;
    values.reserve(kMatchesListed + 1);
    // The matches placed, in the order of the run, their index there, and their places.
    std::vector<ListedMatch> placed;
    std::vector<std::size_t> indexes;
    std::vector<std::int64_t> rowids;
    PeptideRow row;
    PlacedRows ofPages;
    const auto readPlaced = [&] {
        if (placed.empty())
            return true;
        // The rows are handed over only once all are read, so that those of a read that fails
        // come from SQLite alone.
        if (pages && readPlacedOfPages(*pages, type, rowids, placed, ofPages)) {
            for (auto& [index, read] : ofPages)
                take(run.ofSummary[indexes[index]], read);
            values.clear();
            placed.clear();
            indexes.clear();
            rowids.clear();
            return true;
        }
        while (values.size() < static_cast<std::size_t>(kMatchesListed))
            values.emplace_back(nullptr);
        values.emplace_back(type);
        ListedRun inOrder{.file = run.file, .fileId = run.fileId, .shift = run.shift};
        inOrder.ofSummary.reserve(indexes.size());
        for (const std::size_t index : indexes)
            inOrder.ofSummary.push_back(run.ofSummary[index]);
        const bool read =
            takeListedRows(inOrder, 0, placed, connection, statement, values, row, take);
        values.clear();
        placed.clear();
        indexes.clear();
        rowids.clear();
        return read;
    };
    for (std::size_t index = 0; index < run.inFile.size(); ++index) {
        const ListedMatch& match = run.inFile[index];
        const std::optional<std::int64_t> place = places.find(match.query, match.rank);
        if (!place) {
            unplaced.push_back(index);
            continue;
        }
        values.emplace_back(*place);
        rowids.push_back(*place);
        placed.push_back(match);
        indexes.push_back(index);
        if (placed.size() == static_cast<std::size_t>(kMatchesListed) && !readPlaced())
            return false;
    }
    return readPlaced();
}

/// Reads the matches of `run` a list at a time on `lease`, by their places in `places` where it
/// is given and knows them; false when a statement failed.
bool readListedRun(const ListedRun& run, int type, BlockReaders::Lease& lease,
                   const RowPlaces* places,
                   const std::function<void(const ListedMatch&, PeptideRow&)>& take) {
    static const std::string statement = listedMatchesStatement();
    zv_sqlpp11_connection& connection = lease.connection();
    ListedRun unplacedRun{.file = run.file, .fileId = run.fileId, .shift = run.shift};
    const ListedRun* byKey = &run;
    if (places) {
        std::vector<std::size_t> unplaced;
        if (!readPlacedMatches(run, type, *places, connection,
                               lease.rowsOfPages(PagedTable::Peptides), unplaced, take))
            return false;
        for (const std::size_t index : unplaced) {
            unplacedRun.inFile.push_back(run.inFile[index]);
            unplacedRun.ofSummary.push_back(run.ofSummary[index]);
        }
        byKey = &unplacedRun;
    }
    std::vector<SqlValue> values;
    values.reserve(2 * kMatchesListed + 1);
    PeptideRow row;
    // The pages of the file, read by our own reader, cost less than each row through SQLite, and
    // fewer of them are read again: the reader keeps the upper pages of both trees. A list whose
    // pages the reader cannot read is read by the statement, whole.
    IndexedRows* pages = lease.rowsOfPages(PagedTable::Peptides);
    PlacedRows ofPages;
    for (std::size_t first = 0; first < byKey->inFile.size(); first += kMatchesListed) {
        const std::size_t last = std::min(first + kMatchesListed, byKey->inFile.size());
        const auto listed = std::span(byKey->inFile).subspan(first, last - first);
        // The rows are handed over only once all are read, so that those of a read that fails
        // come from SQLite alone.
        if (pages && readListedOfPages(*pages, type, listed, ofPages)) {
            for (auto& [index, read] : ofPages)
                take(byKey->ofSummary[first + index], read);
            continue;
        }
        values.clear();
        for (std::size_t n = 0; n < kMatchesListed; ++n) {
            values.emplace_back(n < listed.size() ? listed[n].query : 0);
            values.emplace_back(n < listed.size() ? listed[n].rank : 0);
        }
        values.emplace_back(type);
        if (!takeListedRows(*byKey, first, listed, connection, statement, values, row, take))
            return false;
    }
    return true;
}

/// The places of the rows of kind `type` of the file of `run`, which has `numQueries` queries, in
/// `places`, read into it first where `readsPlaces` and it lacks them: on `connection`, or from
/// the pages of the file through `pages` where they can be. Null where it holds none, and with
/// `failed` set where reading them failed.
const RowPlaces* placesOf(const ListedRun& run, int type, int numQueries,
                          zv_sqlpp11_connection& connection, IndexedRows* pages,
                          RowPlacesOfFiles* places, bool readsPlaces, bool& failed) {
    if (!places)
        return nullptr;
    if (!readsPlaces)
        return places->find(run.file, type);
    const RowPlaces* held = places->findOrRead(run.file, type, [&](RowPlaces& read) {
        return read.read(connection, type, numQueries, kMostRanksPlaced, pages);
    });
    failed = held == nullptr;
    return held;
}

/// Whether the rowids of `psm__peptides` are places to seek its rows by: a table without rowids,
/// or with a column that takes the name, has none, and its rows are all found through the key.
/// False as well when the schema could not be read.
bool rowidsArePlaces(zv_sqlpp11_connection& connection) {
    constexpr std::string_view kPlacelessTables =
        "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND lower(name)="
        "'psm__peptides' AND sql LIKE '%WITHOUT%ROWID%')+(SELECT COUNT(*) FROM "
        "pragma_table_info('psm__peptides') WHERE lower(name) IN ('rowid','_rowid_','oid'))";
    return connection.selectInteger(kPlacelessTables, {}, /*fallback=*/1) == 0;
}

} // namespace

bool loadListedMatches(const zv_vorlexresfile_vxq& resfile, int type,
                       std::span<const ListedMatch> matches, BlockReaders& readers,
                       const std::function<void(const ListedMatch&, PeptideRow&)>& take,
                       std::vector<ListedMatch>& unread, RowPlacesOfFiles* places,
                       bool readsPlaces) {
    ListedRun run;
    const auto finishRun = [&] {
        if (run.inFile.empty())
            return true;
        BlockReaders::Lease lease = readers.lease(*run.file);
        Block block;
        block.connection = &lease.connection();
        block.lease.emplace(std::move(lease));
        bool read = true;
        if (hasOnlyPeptideRows(block)) {
            bool failed = false;
            const RowPlaces* placesOfRun = placesOf(
                run, type, resfile.getNumQueries(run.fileId), block.lease->connection(),
                block.lease->rowsOfPages(PagedTable::Peptides), places, readsPlaces, failed);
            if (failed)
                return false;
            read = readListedRun(run, type, *block.lease, placesOfRun, take);
        } else
            unread.insert(unread.end(), run.ofSummary.begin(), run.ofSummary.end());
        run.inFile.clear();
        run.ofSummary.clear();
        return read;
    };
    for (const ListedMatch& match : matches) {
        int srcQuery = 0;
        int fileId = 0;
        if (!resfile.getSrcQueryAndFileIdForMultiFile(match.query, srcQuery, fileId) ||
            srcQuery < 1)
            continue;
        const zv_vorlexresfile_vxq* file = resfile.getResfile(fileId);
        if (!file)
            continue;
        if (file != run.file || match.query - srcQuery != run.shift) {
            if (!finishRun())
                return false;
            run.file = file;
            run.fileId = fileId;
            run.shift = match.query - srcQuery;
        }
        run.inFile.push_back({srcQuery, match.rank});
        run.ofSummary.push_back(match);
    }
    return finishRun();
}

bool RowPlaces::read(zv_sqlpp11_connection& connection, int type, int numQueries, int maxRank,
                     IndexedRows* pages) {
    numQueries_ = 0;
    maxRank_ = 0;
    firstOfQuery_.clear();
    distances_.clear();
    if (!rowidsArePlaces(connection))
        return connection.ok();
    numQueries_ = std::max(numQueries, 0);
    maxRank_ = std::max(maxRank, 0);
    std::vector<bool> seen;
    const auto restart = [&] {
        firstOfQuery_.assign(static_cast<std::size_t>(numQueries_) + 1, 0);
        distances_.assign(
            static_cast<std::size_t>(numQueries_) * static_cast<std::size_t>(maxRank_), kUnknown);
        seen.assign(static_cast<std::size_t>(numQueries_) + 1, false);
    };
    restart();
    if (pages && readOfPages(*pages, type, seen))
        return true;
    // The pages hold what SQLite is to read: it reads them all again.
    restart();
    // The key's index holds each row's query, rank, kind and part with its rowid, in the order of
    // the key: SQLite reads it alone, in one pass.
    for (auto rows = connection.run("SELECT psm__peptides.query_id,psm__peptides.rank_id,"
                                    "psm__peptides.rowid,psm__peptides.sequence_idx "
                                    "FROM psm__peptides WHERE (psm__peptides.psm_type=?)",
                                    {type});
         rows; rows.next()) {
        // A query or rank that is not a whole number is no match's, though it reads as one.
        const std::optional<std::int64_t> queryStored = rows.wholeNumber(0);
        const std::optional<std::int64_t> rankStored = rows.wholeNumber(1);
        if (queryStored && rankStored)
            place(*queryStored, *rankStored, rows.integer(2), rows.integer(3), seen);
    }
    return connection.ok();
}

bool RowPlaces::readOfPages(IndexedRows& pages, int type, std::vector<bool>& seen) {
    // The entries of the key's index, as the statement reads them: query, rank, kind, part and
    // rowid, in the order of the key. A kind or part stored as another than an integer is one
    // that SQLite compares or converts in its own way.
    using Choice = IndexedRows::Choice;
    const auto select = [&](std::span<const StoredValue> entry) {
        if (entry.size() != std::size(kPeptideKeyColumns) + 1 ||
            !entry[kPeptideKeyType].isInteger() || !entry[kPeptideKeyPart].isInteger())
            return Choice::Fail;
        const StoredValue& query = entry[kPeptideKeyQuery];
        const StoredValue& rank = entry[kPeptideKeyRank];
        if (entry[kPeptideKeyType].integer == type && query.isInteger() && rank.isInteger())
            place(query.integer, rank.integer, entry.back().integer, entry[kPeptideKeyPart].integer,
                  seen);
        return Choice::Skip;
    };
    const auto take = [](std::span<const StoredValue>, std::span<const StoredValue>) {
        return false;
    };
    // Queries outside the file's are no match's, and have no place kept. The statement steps
    // over the whole index: entries that do not ascend, which a walk of a range may see otherwise,
    // are left to it.
    return pages.read(1, numQueries_, 0, select, take, /*seeksEach=*/true);
}

void RowPlaces::place(std::int64_t query, std::int64_t rank, std::int64_t rowid, std::int64_t part,
                      std::vector<bool>& seen) {
    if (query < 1 || query > numQueries_ || rank < 1 || rank > maxRank_)
        return;
    const auto at = static_cast<std::size_t>(query);
    if (!seen[at]) {
        seen[at] = true;
        firstOfQuery_[at] = rowid;
    }
    // The complete part is the one that a match takes, as it reads.
    if (part != zv_peptide::PSM_COMPLETE)
        return;
    std::uint8_t& distance = distances_[(at - 1) * static_cast<std::size_t>(maxRank_) +
                                        static_cast<std::size_t>(rank - 1)];
    // Which of two rows of one match the key finds is SQLite's choice: the key finds it.
    if (distance != kUnknown) {
        distance = kThroughKey;
        return;
    }
    distance = kThroughKey;
    // A row far from the first of its query is left to the key.
    const std::int64_t first = firstOfQuery_[at];
    if (rowid < first)
        return;
    // Apart by more than an int64 holds, the difference wraps to no distance kept.
    if (const std::uint64_t from =
            static_cast<std::uint64_t>(rowid) - static_cast<std::uint64_t>(first);
        from < kThroughKey)
        distance = static_cast<std::uint8_t>(from);
}

const RowPlaces* RowPlacesOfFiles::find(const zv_vorlexresfile_vxq* file, int type) const {
    const std::lock_guard hold(lock_);
    const auto held = places_.find({file, type});
    return held == places_.end() ? nullptr : held->second.get();
}

const RowPlaces* RowPlacesOfFiles::findOrRead(const zv_vorlexresfile_vxq* file, int type,
                                              const Reader& read) {
    // The lock is held while the places are read, so that they are read once however many
    // threads ask at the same time.
    const std::lock_guard hold(lock_);
    auto& held = places_[{file, type}];
    if (!held) {
        auto places = std::make_unique<RowPlaces>();
        if (!read(*places)) {
            places_.erase({file, type});
            return nullptr;
        }
        held = std::move(places);
    }
    return held.get();
}

std::size_t RowPlacesOfFiles::size() const {
    const std::lock_guard hold(lock_);
    return places_.size();
}

std::optional<std::int64_t> RowPlaces::find(int query, int rank) const {
    if (query < 1 || query > numQueries_ || rank < 1 || rank > maxRank_)
        return std::nullopt;
    const std::uint8_t distance =
        distances_[static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
                   static_cast<std::size_t>(rank - 1)];
    if (distance >= kThroughKey)
        return std::nullopt;
    return firstOfQuery_[static_cast<std::size_t>(query)] + distance;
}

bool readsWholeBlock(int& lastQuery, int query) {
    const bool near = lastQuery == 0 || std::abs(query - lastQuery) <= kBlockSize;
    lastQuery = query;
    return near;
}

bool loadProteinBlock(const zv_vorlexresfile_vxq& resfile, const BlockFilter& filter,
                      std::array<QueryProteinSlot, kBlockSize>& slots, int query, int type,
                      bool& nucleicAcid, bool wholeBlock, BlockReaders* readers, int rank,
                      const std::array<QueryPeptideSlot, kBlockSize>* peptides,
                      ProteinRowBuffer* buffer) {
    // A slot holds only a query of the file.
    if (query >= 1 && slots[static_cast<std::size_t>(slotOf(query))].query == query)
        return true;
    auto block = blockOf(resfile, query, wholeBlock, readers);
    if (!block)
        return false;
    if (!wholeBlock)
        block->rank = std::max(rank, 0);
    ProteinRowBuffer ownBuffer;
    ProteinRowBuffer& rows = buffer ? *buffer : ownBuffer;
    clearProteinSlots(*block, slots);
    storeProteins(resfile, filter, *block, type, slots, nucleicAcid, rows);
    if (peptides && takeMatchScores(*block, *peptides, slots))
        return true;
    // A query read alone is mostly asked for its proteins only: the scores wait until asked for.
    if (!wholeBlock) {
        slots[static_cast<std::size_t>(slotOf(query))].scoresRead = false;
        return true;
    }
    storeMatchScores(*block, type, slots);
    return true;
}

void completeMatchScores(const zv_vorlexresfile_vxq& resfile, QueryProteinSlot& slot, int type,
                         BlockReaders* readers, int rank) {
    if (slot.scoresRead)
        return;
    slot.scoresRead = true;
    auto block = blockOf(resfile, slot.query, /*wholeBlock=*/false, readers);
    if (!block)
        return;
    block->rank = std::max(rank, 0);
    std::array<QueryProteinSlot, kBlockSize> slots;
    QueryProteinSlot& held = slots[static_cast<std::size_t>(slotOf(slot.query))];
    held = std::move(slot);
    storeMatchScores(*block, type, slots);
    slot = std::move(held);
}

} // namespace kestrix_internal::vxq_cached_data
