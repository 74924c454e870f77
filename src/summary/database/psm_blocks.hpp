#pragma once

// The rows of ten queries at a time that a results-database summary reads its matches from.

#include "kestrix/summary/linker_site.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/thread_lookup.hpp"
#include "summary/engine/hit_read_ahead.hpp"
#include "summary/engine/summary_data.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentavo {
class zv_errs;
class zv_vorlexresfile_vxq;
} // namespace zentavo

namespace kestrix_internal {
class IndexedRows;
class zv_sqlpp11_connection;
} // namespace kestrix_internal

namespace kestrix_internal::vxq_cached_data {

/// The number of queries that one block holds: 10k+1 to 10k+10 of the query's own file.
inline constexpr int kBlockSize = 10;
/// The kinds of match (PSM_TYPE) and the parts of a match (zv_peptide::PSM).
inline constexpr int kNumPsmTypes = 6;
inline constexpr int kNumPsmParts = 3;

struct MonolinkSite {
    int site = 0;
    int modNum = 0;
    int neutralLossIndex = 0;
};

struct Substitution {
    int site = 0;
    char ambiguous = '\0';
    char residue = '\0';
};

/// One row of `psm__peptides`, with the links, monolinks and substitutions that hang off it. A row
/// made for a link that has no peptide row has missed cleavages -1.
struct PeptideRow {
    int missedCleavages = -1;
    int peaksUsedFromIons1 = 0;
    int peaksUsedFromIons2 = 0;
    int peaksUsedFromIons3 = 0;
    int ionsMatched = 0;
    zentavo::zv_linker_site_vector linkerSites;
    std::vector<MonolinkSite> monolinks;
    std::vector<Substitution> substitutions;
    std::string ionSeriesFound;
    std::string sequence;
    std::string quantComponentName;
    std::string varModsString;
    std::string summedModsString;
    std::string summedModsPrimaryNl;
    std::string localModsString;
    std::string primaryNl;
    std::string localModsPrimaryNl;
    double peptideMr = 0;
    double delta = 0;
    double ionsScore = 0;

    /// Makes it what PeptideRow() makes, keeping the storage of its texts and lists.
    void reset();
};

/// The rows of one part of a query's matches, by their rank in the results file. Emptying it
/// keeps the rows' storage, texts included, for the block that the slot holds next: a summary
/// fills every slot again for each block that it reads.
class RankedRows {
public:
    using Entry = std::pair<int, PeptideRow>;

    /// Null when there is no row of that rank.
    const PeptideRow* find(int rank) const;
    /// The row of that rank; throws std::out_of_range when there is none.
    const PeptideRow& at(int rank) const;
    /// The row of that rank; a new one, as PeptideRow() makes it, where there is none.
    PeptideRow& operator[](int rank);
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }
    std::size_t size() const { return used_; }
    /// The rows with their ranks, in order of rank.
    std::vector<Entry>::const_iterator begin() const { return rows_.begin(); }
    std::vector<Entry>::const_iterator end() const {
        return rows_.begin() + static_cast<std::ptrdiff_t>(used_);
    }

private:
    /// The first `used_` are the rows, in order of rank; those after them are spare.
    std::vector<Entry> rows_;
    std::size_t used_ = 0;
};

/// The matches of one kind of one query. The query's charge and mass are the results file's,
/// which reads them ahead as long as it is asked for one query after another.
struct PsmTypePeptides {
    /// By zv_peptide::PSM, then by the rank in the results file.
    std::array<RankedRows, kNumPsmParts> byPart;
    /// The link between the two peptides of a crosslinked match, by rank.
    std::map<int, zentavo::zv_linker_site> intactLinks;
};

/// The matches of one query. A slot whose query is the one asked for but that is not loaded stands
/// for a query without matches.
struct QueryPeptideSlot {
    int query = -1;
    /// Above 0 when the slot holds only the match of this rank in the file.
    int onlyRank = 0;
    /// Whether the slot holds only the matches of rank 1 in the file, as all the slots of its block
    /// do then.
    bool topOnly = false;
    /// Whether its rows are lean: they have the missed cleavages, calculated mass, score,
    /// sequence and modification strings of their match, and none of the details that only a
    /// match holding its reloadable part takes (delta, ions and peaks, neutral losses,
    /// component), as all the slots of its block then. Ranking a query reads the best match
    /// lean as well, since its details came with the first pass.
    bool lean = false;
    bool loaded = false;
    std::array<PsmTypePeptides, kNumPsmTypes> byType;
};

/// One protein of one match.
struct ProteinEntry {
    /// A group for each place of the peptide; a place of the other peptide of a crosslinked match
    /// joins the first group.
    std::vector<zentavo::zv_protein_match_data> groups;
    int database = 0;
    std::string accession;

    /// Makes it the entry of one group of one place, keeping the storage it has.
    void restart(const zentavo::zv_protein_match_data::PEPPOS& place, int database,
                 std::string_view accession);
};

/// A list whose items keep their storage when it is emptied, for the items that it holds next:
/// a summary fills every slot of a thread again for each block that it reads, with a few records
/// for every match and several proteins for each, which would otherwise be allocated and freed
/// again block after block.
template <typename Item>
class ReusedList {
public:
    using iterator = typename std::vector<Item>::iterator;
    using const_iterator = typename std::vector<Item>::const_iterator;

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.begin() + static_cast<std::ptrdiff_t>(used_); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.begin() + static_cast<std::ptrdiff_t>(used_); }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    Item& front() { return items_.front(); }
    const Item& front() const { return items_.front(); }
    Item& back() { return items_[used_ - 1]; }
    const Item& back() const { return items_[used_ - 1]; }
    void reserve(std::size_t size) { items_.reserve(size); }
    void clear() { used_ = 0; }

    /// A new last item. What it holds is left over from an earlier one: the caller makes it new.
    Item& append() {
        if (used_ == items_.size())
            items_.emplace_back();
        return items_[used_++];
    }
    /// The same at `place`, before the item that stood there.
    Item& insert(const_iterator place) {
        const auto offset = place - begin();
        append();
        std::rotate(begin() + offset, end() - 1, end());
        return items_[static_cast<std::size_t>(offset)];
    }
    /// Keeps the item's storage for a later one.
    void erase(const_iterator place) {
        const auto offset = place - begin();
        std::rotate(begin() + offset, begin() + offset + 1, end());
        --used_;
    }

private:
    /// The first `used_` are the items; those after them are spare.
    std::vector<Item> items_;
    std::size_t used_ = 0;
};

struct PsmProteinRecord {
    int rank = 0; ///< In the results file.
    int type = 0; ///< PSM_TYPE.
    double ionsScore = 0;
    std::string sequence;
    /// By zv_peptidesumsql::packCacheKey() of the file and the protein_id, in order of the key.
    ReusedList<std::pair<std::int64_t, ProteinEntry>> proteins;

    /// Null when the match has no such protein.
    ProteinEntry* protein(std::int64_t key);
    /// The entry of that key; where there is none, a new one (`added`) for the caller to restart.
    ProteinEntry& proteinFor(std::int64_t key, bool& added);
    void eraseProtein(std::int64_t key);
    /// Makes it the empty record of that match, keeping the storage it has.
    void restart(int rank, int type);
};

struct QueryProteinSlot {
    bool loaded = false;
    /// Whether the records have the scores and sequences of their matches: a query read alone
    /// gets them only when asked, by completeMatchScores().
    bool scoresRead = true;
    int query = -1;
    /// In order of the rank in the results file, then of PSM_TYPE: one kind in a slot.
    ReusedList<PsmProteinRecord> records;

    /// Null when there is no such record.
    const PsmProteinRecord* find(int rank, int type) const;
    PsmProteinRecord* find(int rank, int type);
    /// The record of that match, made empty where there is none. Rows come in order of rank, so
    /// a new one is mostly the last.
    PsmProteinRecord& recordFor(int rank, int type);
};

/// The peptide slots of the ten queries of one block.
using PeptideBlock = std::array<QueryPeptideSlot, kBlockSize>;

/// The slot of a query (from 1) in its block.
inline int slotOf(int query) {
    return (query - 1) % kBlockSize;
}

/// What the proteins of matches take from `protein__data`.
struct ProteinData {
    bool decoy = false;  ///< Its is_decoy is 1.
    bool target = false; ///< Its is_decoy is 0.
    int database = 0;
    std::string accession;
};

/// What the loader takes from one protein row of a match.
struct ProteinRow {
    std::int64_t query = 0;
    std::int64_t rank = 0;
    std::int64_t part = 0;
    std::int64_t type = 0;
    std::int64_t proteinId = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t frame = 0;
    std::int64_t multiplicity = 0;
    char residueBefore = '\0';
    char residueAfter = '\0';
    bool librarySource = false; ///< Its sl_src_db_id is not NULL.
    /// The protein's own columns: from the reader's table, or a joined row's own.
    const ProteinData* protein = nullptr;
    int database = 0;
    std::string_view accession;
};

/// The protein rows of the block being read. Kept from block to block, since a block's rows would
/// otherwise be allocated anew; `accessions` holds the text that the rows' views point into.
struct ProteinRowBuffer {
    std::vector<ProteinRow> rows;
    std::deque<std::string> accessions;
};

/// The best matches (rank 1 in the file) of one kind of linear match, read with those of its
/// partner kind (target and decoy of one pass) while a summary reads the best match of every query
/// of the partner: it then reads those of this kind, one query after another, from the same rows.
struct BestMatchesAhead {
    /// The kind whose rows are held; -1 for none.
    int type = -1;
    /// A row with the summary's query and the part of the match that it is.
    struct Row {
        int query = 0;
        int part = 0;
        PeptideRow row;
    };
    /// By the summary's first query of the block.
    std::unordered_map<int, std::vector<Row>> byBlock;

    void clear() {
        type = -1;
        byBlock = {};
    }
};

/// Rows held by a key until they are taken. A row without links, monolinks or substitutions, as
/// nearly all are, is held packed: its numbers and texts coded one after another in blocks of
/// bytes shared by all, in about a fifth of the memory that the row with its own texts takes. A
/// text of digits alone, as the modification strings and the ion series are, takes half a byte a
/// digit. The keys are held in one open table, so that no row makes an allocation of its own. Its
/// texts are held in full, as a row not read lean has them. The memory of the rows taken, and of
/// a row put again under its key, comes back only once the last row is taken or all are cleared,
/// as a read ahead is when the next is read.
class PackedRows {
public:
    /// The texts that a PeptideRow has.
    static constexpr std::size_t kTextsOfRow = 9;

    bool empty() const { return held_ == 0; }
    /// Whether the rows put from now on are held lean: with the missed cleavages, calculated
    /// mass, score, sequence and modification strings of their match, as a lean slot holds them,
    /// and none of its details, which a row given back then has as PeptideRow() makes them. A
    /// lean packed row takes about two thirds of the memory of one held in full. A row held whole
    /// keeps its details. Rows held stay as they were put.
    void holdLean(bool lean) { lean_ = lean; }
    bool holdsLean() const { return lean_; }
    bool contains(std::uint64_t key) const;
    void reserve(std::size_t rows);
    /// Holds `row` under `key`, in place of any row held under it.
    void put(std::uint64_t key, const PeptideRow& row);
    /// Fills `into` with the row held under `key`, reusing its storage; false when none is held.
    bool copyTo(std::uint64_t key, PeptideRow& into) const;
    /// copyTo(), and lets the row go.
    bool take(std::uint64_t key, PeptideRow& into);
    /// take() into the row that `into()` gives, which is asked for only where a row is held under
    /// `key`: a caller that lends a row of its own leaves it as it was when there is none.
    template <typename Into>
    bool takeInto(std::uint64_t key, Into&& into) {
        const std::optional<std::size_t> slot = heldSlot(key);
        if (!slot)
            return false;
        copyOut(places_[*slot], into());
        letGo(*slot);
        return true;
    }
    void erase(std::uint64_t key);
    /// Lets every row go, and the memory they took.
    void clear();
    /// Says that the rows of these keys are about to be taken. Rows are held long before their
    /// matches take them, and a take waits for memory twice, for the key's slot and for the
    /// row's bytes; asking for many in step waits for all of them at once.
    void prefetch(std::span<const std::uint64_t> keys) const;

private:
    /// Where a key's row is: the place of its coded bytes, or with kWhole set a row held whole.
    static constexpr std::uint32_t kWhole = 0x80000000U;
    /// The place of a slot of the table that no key has taken, and of one whose row is let go.
    static constexpr std::uint32_t kFree = 0xFFFFFFFFU;
    static constexpr std::uint32_t kLetGo = 0xFFFFFFFEU;
    /// The most bytes of a block of coded rows, and of the place in it: a row that does not fit
    /// in the rest of a block starts the next, and a row that does not fit in the largest block
    /// is held whole. The first block is the smallest, and each after it twice the one before up
    /// to the largest, so that a few rows take little.
    static constexpr int kBlockBits = 16;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kFirstBlockBytes = 4096;

    static bool holds(std::uint32_t place) { return place < kLetGo; }
    /// The slot of the table that holds `key`, or the free one where it would go. The table
    /// has slots.
    std::size_t slotOf(std::uint64_t key) const;
    /// The first slot that `key` tries, in a table of `slots` slots.
    static std::size_t slotOf(std::uint64_t key, std::size_t slots);
    /// The place of the row of `key`; kFree where none is held.
    std::uint32_t placeOf(std::uint64_t key) const;
    /// The slot of the table that holds the row of `key`; none where no row is held under it.
    std::optional<std::size_t> heldSlot(std::uint64_t key) const;
    /// Fills `into` with the row at `place`, one that is held.
    void copyOut(std::uint32_t place, PeptideRow& into) const;
    /// Lets the row of slot `slot` go, one that is held.
    void letGo(std::size_t slot);
    /// Makes the table `slots` slots that hold the keys held.
    void rehash(std::size_t slots);
    /// The place of `row` coded into the blocks; kFree where it is to be held whole.
    std::uint32_t pack(const PeptideRow& row);
    void unpack(std::uint32_t place, PeptideRow& into) const;

    /// By slot, open addressed and probed in turn: a key, and the place of its row.
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> places_;
    /// The slots that keys have taken, and the keys whose rows are held.
    std::size_t used_ = 0;
    std::size_t held_ = 0;
    /// The coded rows, the last block, of `lastBytes_` bytes, filled up to `lastUsed_`.
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t lastBytes_ = 0;
    std::size_t lastUsed_ = 0;
    std::vector<PeptideRow> whole_;
    bool lean_ = false;
};

/// The matches that a walk over the hits of a summary read back from its cache is about to
/// reload, read ahead one at a time in the order of the file, and held until their hit takes
/// them.
struct MatchesAhead {
    /// One match that a hit, or a member of its family, holds, as the summary's cache lists it.
    struct MemberMatch {
        int hit = 0;
        int query = 0;
        int rank = 0;
    };

    /// When to read ahead, and how many: the rows are held packed until their matches take them,
    /// at most four for every query.
    HitReadAhead rule{{.atLeast = 8192, .perQuery = 4, .queries = 1}};
    /// The matches of the members of the hits from `firstMember` to `lastMember`, by hit, as they
    /// were read last: a read ahead mostly ends among them, and the next begins there.
    std::vector<MemberMatch> members;
    int firstMember = 0;
    int lastMember = -1;
    /// The rows read ahead, by key(); each is let go of as its match takes it.
    PackedRows rows;
    /// Whether a match asked for its row with the details that only a match holding its
    /// reloadable part takes, since the rows held were read. The rows read next are held lean
    /// where none did, as none does in a walk that builds its matches without those parts; a
    /// match that asks for the details of a lean row reads it as though none were held.
    bool detailsAsked = true;
    /// Lends the match that takes a row the slot that a block would have held it in.
    QueryPeptideSlot lent;

    static std::uint64_t key(int query, int type, int rank) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(query)) << 32) |
               (static_cast<std::uint64_t>(static_cast<std::uint16_t>(rank)) << 8) |
               static_cast<std::uint64_t>(static_cast<std::uint8_t>(type));
    }
};

/// The whole rows of the matches that a walk over the hits is about to copy, read ahead in the
/// order of the file, and the hits they were read for.
struct CopiesAhead {
    /// The hit walked, and how many copies in a row were made from well before it.
    int lastHit = 0;
    std::size_t behind = 0;
    /// The rows by MatchesAhead::key(), a match copied twice taking its row twice, and when to
    /// read them: the rows are held until the next read, at most two for every query, as many
    /// as a read back from the cache holds. A read ahead takes no more hits than the copies have
    /// walked through, and the first hits are the largest: a caller who copies the first page or
    /// two of a report reads ahead fewer matches than it has copied.
    MatchesAhead rows{.rule = HitReadAhead({.atLeast = 8192, .perQuery = 2, .queries = 1},
                                           {.queriesForEachMatchBefore = 4,
                                            .afterAShareOfTheHits = false,
                                            .noFurtherThanWalked = true})};
    /// The rows of the matches of hit `hitRowsOf`, the hit walked, that no read ahead served:
    /// read together once a second of its matches was to be read alone, the first being
    /// `hitReadAlone`'s.
    PackedRows hitRows;
    int hitRowsOf = 0;
    int hitReadAlone = 0;
    /// The slot that the copy about to be built reads its row from, and the MatchesAhead::key()
    /// of that row, while it is lent.
    QueryPeptideSlot lent;
    std::optional<std::uint64_t> lentKey;
};

/// Where a walk over the hits stands that copies the matches of a summary that keeps the parts
/// read for copies: each query's rows are read once, and give every match of the query in a hit
/// its part. The queries of the matches of the next hits are read together, in the order of the
/// file, where the copies walk on hit after hit.
struct CopiedQueries {
    /// The hit walked, and how many copies in a row were made from well before it.
    int lastHit = 0;
    std::size_t behind = 0;
    /// The hit of the last match whose query was read alone, and the last hit whose matches'
    /// queries were read together.
    int hitReadAlone = 0;
    int hitReadTogether = 0;
    /// When to read ahead, and how many matches' queries. A read ahead takes no more hits than
    /// the copies have walked through, and the first hits are the largest: a caller who copies
    /// the first page or two of a report reads ahead the queries of no more matches than it has
    /// copied, with the other queries of each block that holds several of them.
    HitReadAhead rule{{.atLeast = 8192, .perQuery = 2, .queries = 1},
                      {.queriesForEachMatchBefore = 4,
                       .afterAShareOfTheHits = false,
                       .noFurtherThanWalked = true}};
    /// The rows read from the pages for the parts of the queries read together, by the index
    /// of their match in that read; their storage is kept for the next.
    ReusedList<std::pair<std::size_t, PeptideRow>> rows;
};

/// Where the complete rows of one kind of linear match of one results file stand in its table, by
/// query and rank in the file: found by its place, a row costs a seek of the table alone, where
/// through the key it costs a walk of the key's index as well. The places are read in one pass
/// over that index, which holds them; a query's rows stand mostly side by side, so each query
/// keeps the place of its first row and each rank its distance from there, in a byte.
class RowPlaces {
public:
    /// Reads the places of the rows of kind `type` of queries 1 to `numQueries` and ranks 1 to
    /// `maxRank` on `connection`, none where the table has no rowids; false when a statement
    /// failed. With `pages`, the key's index is read from the pages of the file where it can be.
    bool read(zv_sqlpp11_connection& connection, int type, int numQueries, int maxRank,
              IndexedRows* pages = nullptr);
    /// The rowid of the match's row; none where it is not known, as for a row further from its
    /// query's first than a byte reaches.
    std::optional<std::int64_t> find(int query, int rank) const;

private:
    /// No row of the match is seen yet.
    static constexpr std::uint8_t kUnknown = 0xFF;
    /// The match's row is found through the key: it is far from its query's first, or the match
    /// has more than one.
    static constexpr std::uint8_t kThroughKey = 0xFE;

    /// Reads the places from the pages of the file; false where they hold what SQLite is to
    /// read, with some of the places taken. `seen` tells the queries whose first row is known.
    bool readOfPages(IndexedRows& pages, int type, std::vector<bool>& seen);
    /// Takes the place of a row of the key's index, as the rows come in the order of the key.
    void place(std::int64_t query, std::int64_t rank, std::int64_t rowid, std::int64_t part,
               std::vector<bool>& seen);

    int numQueries_ = 0;
    int maxRank_ = 0;
    /// By query from 1 (0 unused); of no meaning where no distance of the query is kept.
    std::vector<std::int64_t> firstOfQuery_;
    /// By query and rank, (query - 1) * maxRank_ + rank - 1: a distance below kThroughKey.
    std::vector<std::uint8_t> distances_;
};

/// The row places of each results file and kind of match that the threads of one summary have
/// read, made as they are first asked for and shared by them all. Each is read once, under a lock
/// that the other threads asking for places wait on, and never changed after: a thread that has
/// one reads it without the lock.
class RowPlacesOfFiles {
public:
    /// Fills the places of a file and kind on the caller's connection; false when a statement
    /// failed.
    using Reader = std::function<bool(RowPlaces&)>;

    /// The places of the rows of kind `type` of `file`; null where no thread has read them.
    const RowPlaces* find(const zentavo::zv_vorlexresfile_vxq* file, int type) const;
    /// The same, read by `read` first where no thread has read them. Null where that failed:
    /// nothing is kept then, and a later call reads them again.
    const RowPlaces* findOrRead(const zentavo::zv_vorlexresfile_vxq* file, int type,
                                const Reader& read);
    /// How many files and kinds have their places read.
    std::size_t size() const;

private:
    using Key = std::pair<const zentavo::zv_vorlexresfile_vxq*, int>;
    mutable std::mutex lock_;
    /// Boxed, so that a thread's pointer stays valid while another adds places.
    std::map<Key, std::unique_ptr<const RowPlaces>> places_;
};

/// The blocks of one thread, and the queries last asked of them: a query far from the last one
/// is read alone, since its neighbours are unlikely to follow.
struct ThreadBlocks {
    /// At most this many matches of queries read alone are kept.
    static constexpr std::size_t kMostScattered = 2048;

    /// By PSM_TYPE: a summary reads the matches of one kind of all queries, then those of another.
    std::array<std::array<QueryPeptideSlot, kBlockSize>, kNumPsmTypes> peptides;
    /// By PSM_TYPE as well, for the same reason.
    std::array<std::array<QueryProteinSlot, kBlockSize>, kNumPsmTypes> proteins;
    /// The query last asked for matches, and for proteins, of each kind.
    std::array<int, kNumPsmTypes> lastPeptideQuery{};
    /// The rank in the file last asked for matches of each kind.
    std::array<int, kNumPsmTypes> lastPeptideRank{};
    /// By kind of match, the query whose sequences are to be fetched ahead once its rows are read;
    /// 0 for none.
    std::array<int, kNumPsmTypes> sequencesToPrefetch{};
    /// Storage for the sequences that are fetched ahead.
    std::vector<std::string_view> prefetchedSequences;
    std::array<int, kNumPsmTypes> lastProteinQuery{};
    /// A query read alone, the rank in the file of its one match that was read, and the kind.
    struct ScatteredKey {
        int query = 0;
        int rank = 0;
        int type = 0;
        bool operator==(const ScatteredKey&) const = default;
    };
    struct ScatteredHash {
        std::size_t operator()(const ScatteredKey& key) const {
            const auto mixed =
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.query)) << 32) ^
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.rank)) << 3) ^
                static_cast<std::uint64_t>(key.type);
            return std::hash<std::uint64_t>()(mixed);
        }
    };
    /// The proteins of one match of each query read alone.
    std::unordered_map<ScatteredKey, QueryProteinSlot, ScatteredHash> scatteredProteins;
    ProteinRowBuffer proteinRows;
    /// Read while a summary that loads its matches reads the best matches of one kind, and dropped
    /// once a block of all ranks is read or the loading is over.
    BestMatchesAhead bestMatchesAhead;
    MatchesAhead matchesAhead;
    CopiesAhead copiesAhead;
    CopiedQueries copiedQueries;
    /// Storage that the handing of one match's proteins to the summary lends and gives back, as it
    /// does for every match: the accessions it reads ahead, and the proteins it added to.
    std::vector<std::string_view> accessions;
    std::vector<const zentavo::zv_protein*> addedProteins;
};

/// Whether to read the whole block of `query`, given the query asked for before it (0 for none),
/// which becomes `query`.
bool readsWholeBlock(int& lastQuery, int query);

/// The rows of `protein__data` that the proteins of matches take, looked up by protein_id: one at
/// a time at first, and all at once for a reader that asks for many, since a summary asks for
/// nearly all of them.
class ProteinTable {
public:
    /// The first row in the table's order with that protein_id; null if there is none.
    const ProteinData* find(zv_sqlpp11_connection& connection, std::int64_t proteinId);

private:
    /// After this many proteins looked up one at a time, the whole table is read.
    static constexpr std::size_t kSingleLookups = 1024;

    void readAll(zv_sqlpp11_connection& connection);

    std::unordered_map<std::int64_t, std::optional<ProteinData>> single_;
    bool whole_ = false;
    /// Once `whole_`: sorted, with the rows in the same order.
    std::vector<std::int64_t> ids_;
    std::vector<ProteinData> rows_;
    /// Whether ids_ runs without gaps, so that an id finds its row by subtraction.
    bool dense_ = false;
};

/// The tables of matches whose rows a block may read from the pages of the file.
enum class PagedTable { Peptides, Proteins };

/// Connections on which the blocks of a summary's files are read, one thread at a time: each
/// block's rows and values are read under one lock, rather than SQLite taking one for each value.
/// A file that cannot be opened a second time is read on its own connection.
class BlockReaders {
public:
    /// The connection to read a block of `file` on, held by the caller alone while it lives.
    /// Failures are recorded where those of the file's own connection are, and stop that one too.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        zv_sqlpp11_connection& connection() const { return *connection_; }
        /// Whether the proteins of matches are read through protein() rather than joined.
        bool cachesProteins() const { return proteins_ != nullptr; }
        /// The row of `protein__data` with that protein_id, read once; null if there is none.
        const ProteinData* protein(std::int64_t proteinId) const;
        /// Whether the table (of those that hang off matches) may have rows: false only when
        /// it has none.
        bool mayHaveRows(std::string_view table) const;
        /// The rows of a table of matches as the pages of the file hold them, read past SQLite
        /// in the order of the table's key; null where the file or the table is not such that
        /// they can be.
        IndexedRows* rowsOfPages(PagedTable table) const;

    private:
        friend class BlockReaders;
        using ProteinCache = ProteinTable;
        /// By table name, whether it has rows.
        using RowsCache = std::map<std::string, bool, std::less<>>;
        /// By PagedTable, opened when first asked for: null where it cannot be.
        using PageRows = std::array<std::optional<std::unique_ptr<IndexedRows>>, 2>;
        Lease(zv_sqlpp11_connection& own, zv_sqlpp11_connection& connection,
              std::unique_lock<std::mutex> lock, ProteinCache* proteins, RowsCache* tables,
              PageRows* pageRows);

        ProteinCache* proteins_;
        RowsCache* tables_;
        PageRows* pageRows_;
        zv_sqlpp11_connection* own_;
        zv_sqlpp11_connection* connection_;
        std::unique_lock<std::mutex> lock_;
        zentavo::zv_errs* errors_;
    };

    BlockReaders();
    ~BlockReaders();
    BlockReaders(const BlockReaders&) = delete;
    BlockReaders& operator=(const BlockReaders&) = delete;

    Lease lease(const zentavo::zv_vorlexresfile_vxq& file);

private:
    struct Reader;
    std::mutex lock_;
    std::map<const zentavo::zv_vorlexresfile_vxq*, std::unique_ptr<Reader>> readers_;
};

/// What the loaders need to know of the summary.
struct BlockFilter {
    /// The summary's second flags word: its spectral-library bits decide which rows are kept.
    unsigned int flags2 = 0;
    /// Of a spectral-library summary: the library that each reference database stands under,
    /// the one that the summary cache names for it. A reference database that it lacks, or all
    /// of them where it is null, stand under database 0.
    const std::map<int, int>* libraryOfReference = nullptr;
};

/// Fills the peptide slots of the query's block with its matches of kind `type`, unless its own
/// slot holds it already. False when the query is not in the file. With `wholeBlock` false only
/// the query's own slot is read; the others keep what they hold.
/// The rows are read through `readers` when one is given. With `wholeBlock` false and `rank`
/// above 0, only the query's match of that rank in the file is read. With `topOnly`, a whole
/// block asked for a match of rank 1 holds only the matches of rank 1 of its queries. With
/// `lean`, a whole block of linear matches that is not `topOnly` is read lean; a lean slot does
/// not hold a match for a caller that asks without `lean`.
/// With `ahead`, a whole `topOnly` block of a linear kind also reads the best matches of its
/// partner kind into `ahead`, and one of the partner kind is taken from there if it holds it.
bool loadPeptideBlock(const zentavo::zv_vorlexresfile_vxq& resfile,
                      std::array<QueryPeptideSlot, kBlockSize>& slots, int query, int type,
                      bool wholeBlock = true, BlockReaders* readers = nullptr, int rank = 0,
                      bool topOnly = false, bool lean = false, BestMatchesAhead* ahead = nullptr);
/// The same for the proteins of the matches of kind `type`. `nucleicAcid` becomes true when a
/// protein is read in a reading frame. With `wholeBlock` false only the query itself is read, and
/// with `rank` above 0 only its match of that rank in the file. The scores and sequences of the
/// matches come from `peptides`, the peptide slots of the same kind, when they hold the queries.
/// The rows are read into `buffer` when given, the calling thread's own for the file.
bool loadProteinBlock(const zentavo::zv_vorlexresfile_vxq& resfile, const BlockFilter& filter,
                      std::array<QueryProteinSlot, kBlockSize>& slots, int query, int type,
                      bool& nucleicAcid, bool wholeBlock = true, BlockReaders* readers = nullptr,
                      int rank = 0,
                      const std::array<QueryPeptideSlot, kBlockSize>* peptides = nullptr,
                      ProteinRowBuffer* buffer = nullptr);

/// One linear match to read: the summary's query (from 1) and the match's rank in the results
/// file.
struct ListedMatch {
    int query = 0;
    int rank = 0;
    auto operator<=>(const ListedMatch&) const = default;
};

/// Reads the whole rows of the linear matches `matches` of kind `type`, sorted and each once, many
/// in one statement, and hands each row found to `take` with its match; a match without a row
/// is left out. The matches of a file that has rows in the tables that hang off matches, or that
/// cannot be read on a reader of its own, are added to `unread` instead, for the caller to read
/// one by one with loadPeptideBlock(). False when a statement failed. With `places`, the rows are
/// sought by their places where it holds those of their file and kind, and with `readsPlaces` as
/// well, where it does not, after the places are read into it.
bool loadListedMatches(const zentavo::zv_vorlexresfile_vxq& resfile, int type,
                       std::span<const ListedMatch> matches, BlockReaders& readers,
                       const std::function<void(const ListedMatch&, PeptideRow&)>& take,
                       std::vector<ListedMatch>& unread, RowPlacesOfFiles* places = nullptr,
                       bool readsPlaces = true);

/// Gives the records of a slot of a query read alone by loadProteinBlock() the scores and
/// sequences of their matches, unless it has them; `type` and `rank` as given to that.
void completeMatchScores(const zentavo::zv_vorlexresfile_vxq& resfile, QueryProteinSlot& slot,
                         int type, BlockReaders* readers, int rank);

} // namespace kestrix_internal::vxq_cached_data

namespace kestrix_internal {

/// The blocks of every thread that reads one summary; they all go when the summary does.
class PsmBlocks {
public:
    vxq_cached_data::ThreadBlocks& ofThisThread() const { return byThread_.ofThisThread(); }
    /// Shared by the threads.
    vxq_cached_data::BlockReaders& readers() const { return readers_; }
    /// Shared by the threads: read once a walk reads many matches ahead, and kept from then on.
    vxq_cached_data::RowPlacesOfFiles& rowPlaces() const { return rowPlaces_; }

private:
    PerThread<vxq_cached_data::ThreadBlocks> byThread_;
    mutable vxq_cached_data::BlockReaders readers_;
    mutable vxq_cached_data::RowPlacesOfFiles rowPlaces_;
};

} // namespace kestrix_internal
