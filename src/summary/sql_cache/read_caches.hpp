#pragma once

// What the SQL summary cache keeps of the rows it has read, so that a summary walked hit by hit,
// from one thread or several, does not run a statement for every question.
//
// Everything here belongs to one cache object and is guarded by that object's mutex, unless its
// comment says otherwise.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "summary/cache/packed_numbers.hpp"
#include "summary/engine/summary_data.hpp"
#include "summary/records/protein_restore.hpp"

namespace kestrix_internal {

/// A protein as the summary engine names it: its database number and its accession.
using DbAccession = std::pair<int, std::string>;

/// One match of a hit.
struct QpListData {
    bool ignored = false;
    int query = 0;
    int rank = 0;
};

/// What is stored of one match.
struct QPinfoData {
    int prettyRank = 0;
    int firstProtAppearedIn = 0;
    int ambiguityGroupId = 0;
    bool unique = false;
    std::vector<int> proteinHitIds;
    std::vector<int> ambiguitySiblings;
};

/// The columns of the table of match information, in the order the writer lays them out; the
/// first three are its key.
inline constexpr std::string_view kQPinfoColumns[] = {"params_id",
                                                      "query_id",
                                                      "rank_id",
                                                      "pretty_rank",
                                                      "prot_first_appeared_in",
                                                      "is_unique",
                                                      "protein_hit_ids",
                                                      "ambiguity_group_id",
                                                      "ambiguity_siblings"};
inline constexpr std::size_t kQPinfoKeyColumns = 3;

struct StoredMatchInfo;
struct StoredValue;
class IndexedRows;
class zv_sqlpp11_connection;

/// Reads into `into`, whose lists keep their storage, what a row of that table, read from the
/// file's pages, stores of its match, as a statement reads it; false where a column holds a kind
/// of value that the writer does not store there, which leaves `into` with some of the values.
bool storedQPinfoInto(std::span<const StoredValue> row, QPinfoData& into);

/// What is stored of every match of a set, read in one pass over the table, since a summary walked
/// hit by hit asks for nearly all of it. Each match is one record of a few bytes, and the records
/// of a query lie together in order of rank, so that a look-up reads the place of its query in a
/// table by query number and then one or two lines of memory, without a search.
class AllQPinfo {
public:
    /// The match's key: query in the high 32 bits, then the rank.
    static std::int64_t keyOf(int query, int rank) {
        return (std::int64_t{query} << 32) | static_cast<std::uint32_t>(rank);
    }
    /// Adds a match of a query from 1 on; those of one key after the first are not kept.
    void add(int query, int rank, const QPinfoData& stored);
    /// Sorts what add() gave, once all of it is given.
    void finish();
    /// What is stored of the match; empty for a match that the table does not hold.
    std::optional<QPinfoData> find(int query, int rank) const;
    /// find() into `into`, whose lists keep their storage; false, leaving `into` as it was, for
    /// a match that the table does not hold.
    bool findInto(int query, int rank, QPinfoData& into) const;
    /// find() into `into`, without the siblings, which is not read: false, leaving it as it was,
    /// for a match that the table does not hold.
    bool findInto(int query, int rank, StoredMatchInfo& into) const;
    /// Says that findInto() into a StoredMatchInfo is about to be asked for these matches, as
    /// (query, rank). A large set's records lie beyond the processor's caches, and each look-up
    /// waits for memory twice, for the place of its query and for the records; asking for many
    /// in step waits for all of them at once. Reads nothing that findInto() does not.
    void prefetch(std::span<const std::pair<int, int>> matches) const;

private:
    /// Where the records of a query begin in records_, while they are added.
    struct QueryStart {
        std::uint32_t query;
        std::uint64_t start;
    };
    /// The fixed part of a record: what comes before its lists, in as many varints.
    static constexpr std::size_t kFixedFields = 6;
    struct Fixed {
        int rank = 0;
        bool unique = false;
        int prettyRank = 0;
        int firstProtAppearedIn = 0;
        int ambiguityGroupId = 0;
        std::uint64_t hitCount = 0;
        std::uint64_t siblingCount = 0;
    };

    /// The records of the query, [first, last) in records_; empty for a query without any.
    std::pair<std::size_t, std::size_t> recordsOf(int query) const;
    /// Where the record of the match begins, past its length, and where it ends; null for none.
    const std::uint8_t* recordOf(int query, int rank) const;
    /// Reads the fixed part of the record at `at`, and moves `at` to its hits.
    static Fixed readFixed(const std::uint8_t*& at);
    /// Appends the record of a match.
    void putRecord(int rank, const QPinfoData& stored);
    /// Puts the records in order of key, without those of a key after the first.
    void sortRecords();
    /// Builds the places of the queries from where each query's records begin, once the records
    /// are in order and each query has one run of them.
    void placeQueries(const std::vector<QueryStart>& starts);

    /// Every match's record, by query, each query's by rank once finished: its length past the
    /// length itself, then as varints the rank (zigzag) with the match's uniqueness in its lowest
    /// bit, the pretty rank, the first protein and the ambiguity group (zigzag), the number of
    /// hits and of siblings, and the hits and siblings themselves (zigzag).
    std::vector<std::uint8_t> records_;
    /// While the records are added: where each query's begin, and whether they came in order of
    /// key so far, with the key of the last.
    std::vector<QueryStart> added_;
    bool inOrder_ = true;
    std::int64_t lastKey_ = 0;
    /// Once finished, the queries from firstQuery_ for as many places as denseStarts_ has but
    /// one: where each query's records begin, the next query's start being where they end. The
    /// queries beyond, which only a damaged cache stores so far apart, are listed in
    /// sparseQueries_ with their starts in the same way.
    std::uint64_t firstQuery_ = 0;
    NarrowNumbers denseStarts_;
    std::vector<std::uint32_t> sparseQueries_;
    NarrowNumbers sparseStarts_;
};

/// The family members of a hit that hold one match, as four lists of one length.
struct FamilyDataEntry {
    std::vector<int> databases;
    std::vector<std::string> accessions;
    std::vector<std::int64_t> proteinIds;
    std::vector<int> dupeStatus;
};

/// A match of a protein, and whether the protein ignores it.
struct IgnoredQueryData {
    bool ignored = false;
    int query = 0;
    int rank = 0;
};

/// A row of a protein's matches as it is read: its rowid, which gives the protein's order of its
/// matches, and its query and rank as stored.
struct ProteinMatchRow {
    std::int64_t rowid = 0;
    std::int64_t query = 0;
    std::int64_t rank = 0;
    bool ignored = false;
};

/// The matches of every protein of a set, read in one pass over the table once a walk lists many
/// proteins. Held as two columns of narrow numbers in stored order, each protein's matches
/// together: five bytes a match where a list of them takes twelve.
class AllProteinMatches {
public:
    AllProteinMatches() = default;
    // last_ points into proteins_, whose entries stay put when the map moves but not in a copy.
    AllProteinMatches(const AllProteinMatches&) = delete;
    AllProteinMatches& operator=(const AllProteinMatches&) = delete;
    AllProteinMatches(AllProteinMatches&&) = default;
    AllProteinMatches& operator=(AllProteinMatches&&) = default;

    /// Adds the next stored row; false where it cannot be held: a protein whose rows do not lie
    /// together, or a rank too far from 0 to share its place with the flag.
    bool add(std::int64_t protein, std::int64_t query, std::int64_t rank, bool ignored);
    /// Gives back the room that adding left spare.
    void finish();
    /// Hands `visit` each match of the protein in stored order, its query and rank as stored and
    /// whether it is ignored. Nothing for a protein without rows.
    template <typename Visit>
    void forEachOf(std::int64_t protein, Visit&& visit) const {
        const std::pair<std::size_t, std::size_t>* const found = matchesOf(protein);
        if (!found)
            return;
        for (std::size_t match = found->first; match < found->second; ++match) {
            const std::uint64_t rank = ranks_[match];
            visit(unzigzag(queries_[match]), unzigzag(rank >> 1), (rank & 1) != 0);
        }
    }

private:
    /// The first of the protein's matches and the one after its last; null for none.
    const std::pair<std::size_t, std::size_t>* matchesOf(std::int64_t protein) const;

    /// Zigzag; the rank's with the ignored flag in its lowest bit.
    NarrowNumbers queries_;
    NarrowNumbers ranks_;
    /// By protein key, the first of its matches and the one after its last.
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> proteins_;
    /// The same by place, once finished, where the keys lie close together from 0 on, as the
    /// writer numbers them: a protein without matches has none. proteins_ is then empty.
    std::vector<std::pair<std::size_t, std::size_t>> byKey_;
    bool placedByKey_ = false;
    /// The protein of the last row added, and its entry, which stays where it is as others come.
    std::int64_t lastProtein_ = 0;
    std::pair<std::size_t, std::size_t>* last_ = nullptr;
};

/// The proteins of each hit's family as the set stores them, by their keys: the hit's own protein,
/// then the members of its family in order. Two small tables give them all, where the table of the
/// families' matches would take a row for every match of every member.
class FamilyProteins {
public:
    /// Adds the hit's own protein.
    void addLead(std::int64_t hit, std::int64_t protein) { leads_[hit] = protein; }
    /// Adds a member of the family of protein `lead`; members come in their order.
    void addMember(std::int64_t lead, std::int64_t member) { members_[lead].push_back(member); }
    /// Hands `visit` the keys of the proteins of the hit's family, its own protein first. Nothing
    /// for a hit that the set does not hold.
    template <typename Visit>
    void forEachOf(std::int64_t hit, Visit&& visit) const {
        const auto lead = leads_.find(hit);
        if (lead == leads_.end())
            return;
        visit(lead->second);
        if (const auto members = members_.find(lead->second); members != members_.end()) {
            for (const std::int64_t member : members->second)
                visit(member);
        }
    }

private:
    std::unordered_map<std::int64_t, std::int64_t> leads_;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> members_;
};

/// The rows of ten consecutive keys, loaded by one statement. Hits count from 1, so the blocks of
/// hits start at 1, 11, 21...; protein keys from 0, at 0, 10, 20...
template <class Slot>
class BlockCache {
public:
    static constexpr int kKeys = 10;
    using Block = std::array<Slot, kKeys>;

    explicit BlockCache(std::int64_t firstKey) : firstKey_(firstKey) {}

    std::int64_t blockStart(std::int64_t key) const { return key - (key - firstKey_) % kKeys; }
    /// The slot of a key in its block, or nothing for a key outside `block`'s ten.
    std::optional<std::size_t> slotOf(std::int64_t block, std::int64_t key) const {
        if (key < block || key >= block + kKeys)
            return std::nullopt;
        return static_cast<std::size_t>(key - block);
    }

    /// The data of `key`, if its block has been loaded.
    const Slot* find(std::int64_t key) const {
        if (key < firstKey_)
            return nullptr;
        const auto found = blocks_.find(blockStart(key));
        return found == blocks_.end() ? nullptr : &found->second[*slotOf(found->first, key)];
    }
    void store(std::int64_t block, Block slots) {
        // Enough for every thread of a process walking its own stretch of hits.
        if (blocks_.size() >= kMostBlocks)
            blocks_.clear();
        blocks_.insert_or_assign(block, std::move(slots));
    }
    /// The last key of the block that starts at `block`.
    static std::int64_t blockEnd(std::int64_t block) {
        return block > std::numeric_limits<std::int64_t>::max() - (kKeys - 1)
                   ? std::numeric_limits<std::int64_t>::max()
                   : block + (kKeys - 1);
    }
    void clear() { blocks_.clear(); }

private:
    static constexpr std::size_t kMostBlocks = 256;

    std::int64_t firstKey_;
    std::unordered_map<std::int64_t, Block> blocks_;
};

/// The relatives of the proteins of one hit, by protein key, as the inference-group loader
/// found them.
struct InferenceGroups {
    std::map<std::int64_t, std::vector<DbAccession>> family;
    std::map<std::int64_t, std::vector<DbAccession>> sameSet;
    std::map<std::int64_t, std::vector<DbAccession>> subSet;
    std::map<std::int64_t, std::vector<DbAccession>> allSubSet;

    void clear() {
        family.clear();
        sameSet.clear();
        subSet.clear();
        allSubSet.clear();
    }
};

/// Every row of the set that inference groups are made of, read in one pass of each table, and
/// held as sorted lists.
struct StoredGroups {
    struct MasterHit {
        int database;
        std::string accession;
        std::int64_t hit;
    };
    /// A protein related to another, with its place in that protein's list.
    struct Relation {
        std::int64_t protein;
        std::int64_t member;
        std::int64_t related;
    };

    /// By database, accession and hit.
    std::vector<MasterHit> masterHits;
    /// (hit, key of its first protein), by hit.
    std::vector<std::pair<std::int64_t, std::int64_t>> firstProteins;
    /// By protein, then member.
    std::vector<Relation> families;
    std::vector<Relation> sameSets;
    std::vector<Relation> subSets;
    std::vector<Relation> allSubSets;
};

/// The statistics of one parameter set.
struct GeneralStats {
    int averageIdentityThreshold = 0;
    int averageIdentityThresholdLibrary = 0;
    double decoyOneInX = 0;
    IonsScoreHistograms histograms;
    LibraryScoreStats libraryScoreStats;
    double targetFdrMinProbability = 0;
    double errTolMinProbability = 0;
    std::vector<double> top50Scores;
    int nonSpecificCleavageCount = 0;
    int empaiMinCleavage = 0;
    int empaiMaxCleavage = 0;
    int unassignedCount = 0;
    int numHits = 0;
    bool isNucleicAcid = false;
    int numFamilyMembers = 0;
};

/// Ten counts of matches above a threshold, in the column order of their table.
struct HitCountsData {
    std::array<int, 10> counts{};
};

/// The per-summary row of codes and flags, decoded.
struct MiscData {
    std::vector<unsigned short> srcRanksActive;
    std::vector<unsigned short> srcRanksInactive;
    std::vector<bool> significant1stPassTarget;
    std::vector<bool> significant1stPassDecoy;
};

/// Database, then accession, to the first hit that holds the protein and the protein's key.
using HitsOfProteins =
    std::unordered_map<int, std::unordered_map<std::string, std::pair<int, std::int64_t>>>;

/// What a set stores of each of its proteins, read in one pass: the figures, sorted by key, and
/// the keys of each protein's components and supersets, sorted by protein and then member. Keys
/// that are stored as no integer are left out: no question finds them.
struct StoredProteins {
    std::vector<StoredProteinFigures> figures;
    /// (protein, related protein) pairs.
    std::vector<std::pair<std::int64_t, std::int64_t>> components;
    std::vector<std::pair<std::int64_t, std::int64_t>> supersets;
};

/// What a set stores of one protein: its figures and its relatives' keys, in member order.
struct StoredProteinRows {
    StoredProteinFigures figures;
    std::vector<std::int64_t> components;
    std::vector<std::int64_t> supersets;
};

/// All of it, for one cache object. Blocks and lists are for the parameter set in `paramsId`;
/// a change of set forgets them.
struct SqlReadCaches {
    int paramsId = -1;

    /// The database and accession of every protein key looked up, with the number of the
    /// database that stores it (a spectral library's reference database, where the summary names
    /// the library); they never change.
    struct ProteinRef {
        DbAccession protein;
        int storedDatabase = -1;
    };
    std::unordered_map<std::int64_t, ProteinRef> proteinRefs;
    /// Database, then accession, to protein key, of the proteins of the last inference groups.
    std::unordered_map<int, std::unordered_map<std::string, std::int64_t>> accessionIndex;
    InferenceGroups groups;
    bool groupsLoaded = false;
    /// The groups loaded with statements of their own so far.
    std::size_t groupsReadAlone = 0;
    /// Every group's rows, once more groups have been loaded than a few hits' proteins need.
    std::optional<StoredGroups> storedGroups;
    /// Set once the tables are seen to hold what the pass cannot give, or the pass failed.
    bool noStoredGroups = false;
    std::optional<HitsOfProteins> hitsOfProteins;
    /// The same, by stored database, of the hits from 1 to `leadingHitsEnd` only: of the blocks
    /// of accessions that were loaded in order from the first hit on. A protein found there is
    /// in no earlier hit, so that a caller who walks the first hits learns where their proteins
    /// are without a pass over every hit.
    HitsOfProteins leadingHits;
    std::int64_t leadingHitsEnd = 0;
    /// False once a hit is seen to hold two proteins of one accession, or the set is seen to
    /// hold hits below 1, which the pass orders in ways that the blocks do not show.
    bool leadingHitsHold = true;
    std::optional<bool> hasHitsBelowFirst;

    BlockCache<std::vector<DbAccession>> accessions{1};
    BlockCache<std::vector<std::pair<bool, bool>>> boldAndCheckbox{1};
    BlockCache<std::map<std::pair<int, int>, FamilyDataEntry>> familyData{1};
    /// By protein key. A hit's proteins lie far apart among the keys, so each is read alone.
    std::unordered_map<std::int64_t, std::vector<IgnoredQueryData>> ignoredQueries;
    /// Every protein's matches, once more proteins have been read one at a time than
    /// ignoredQueries keeps. ignoredQueries is then empty.
    std::optional<AllProteinMatches> allProteinMatches;
    /// The proteins whose matches were read one at a time so far.
    std::size_t proteinsReadAlone = 0;
    /// Every protein's figures and relatives, once more proteins have been loaded one at a time
    /// than a few hits hold.
    std::optional<StoredProteins> storedProteins;
    /// Whether that pass failed, and the proteins are loaded with statements of their own.
    bool noStoredProteins = false;
    /// The proteins loaded with statements of their own so far.
    std::size_t proteinRowsReadAlone = 0;
    /// The reader of that table's pages for the proteins read one at a time, kept as qpInfoPages
    /// is, for the connection in proteinMatchPagesConnection alone.
    std::shared_ptr<IndexedRows> proteinMatchPages;
    std::weak_ptr<zv_sqlpp11_connection> proteinMatchPagesConnection;
    bool noProteinMatchPages = false;
    /// Set once the table is seen to hold what one pass cannot give, or the pass failed.
    bool noProteinMatchesPass = false;
    /// The reader of the pages of the table of the families' matches, by hit, kept as
    /// qpInfoPages is, until familyProteins is read.
    std::shared_ptr<IndexedRows> memberPages;
    std::weak_ptr<zv_sqlpp11_connection> memberPagesConnection;
    bool noMemberPages = false;
    /// Read once allProteinMatches is, for the matches of the families of the hits to come.
    std::optional<FamilyProteins> familyProteins;
    /// Set once reading them failed.
    bool noFamilyProteins = false;
    BlockCache<std::vector<QpListData>> qpLists{1};
    /// By query (high 32 bits) and rank; empty for a match that the cache does not hold. The
    /// matches of a hit lie far apart, and a query's other ranks are seldom wanted with it, so
    /// each is read alone.
    std::unordered_map<std::int64_t, std::optional<QPinfoData>> qpInfo;
    /// Every stored match, once so many have been read a batch at a time that one pass over the
    /// table costs less than reading the rest so. qpInfo is then empty.
    std::shared_ptr<const AllQPinfo> allQPinfo;
    /// allQPinfo, where it may be read without the cache's lock: it changes no more while the
    /// cache is open for reading. Null while there is none, and once it is forgotten.
    std::atomic<const AllQPinfo*> sharedAllQPinfo = nullptr;
    /// Every table that sharedAllQPinfo has named, kept for as long as the cache object lives: a
    /// reader without the lock may still hold one that was forgotten in the meantime.
    std::vector<std::shared_ptr<const AllQPinfo>> sharedAllQPinfoKept;
    /// The matches of the proteins listed since the last batch, as (query, rank), whose stored
    /// information nobody has asked for yet: a summary reads it of a match when it is first
    /// asked for, which a walk over the hits mostly never does. The first ask for one of them
    /// reads them all in one batch.
    std::vector<std::pair<int, int>> qpInfoPending;
    /// The same by key (see AllQPinfo::keyOf()).
    std::unordered_set<std::int64_t> qpInfoPendingKeys;
    /// The matches read a batch at a time so far.
    std::size_t qpInfoBatched = 0;
    /// Set once the pass over the whole table failed, as on a malformed record in a damaged
    /// cache: the matches are then read a batch at a time, or alone.
    bool noQPinfoPass = false;
    /// The reader of that table's pages for the batches, kept with the pages that it holds for as
    /// long as the file does not change; none until the first batch, and for good once it cannot
    /// read them.
    std::shared_ptr<IndexedRows> qpInfoPages;
    /// The connection whose file qpInfoPages reads; the reader serves no other.
    std::weak_ptr<zv_sqlpp11_connection> qpInfoPagesConnection;
    bool noQPinfoPages = false;
    /// What loadQPinfo() last gave from allQPinfo.
    std::optional<QPinfoData> lastQPinfo;

    /// The rows warned of as unreadable, so that each is warned of once however often it is
    /// read.
    std::unordered_set<std::string> unreadableRows;

    std::optional<MiscData> misc;
    std::optional<GeneralStats> generalStats;
    /// By decoy flag, then by threshold type (1 identity, 0 homology).
    std::optional<std::map<bool, std::map<int, HitCountsData>>> hitCounts;

    /// Forgets what was read under another parameter set.
    void useParamsId(int id);
    /// Forgets every block and list; what the results databases say of proteins stays.
    void clearRows();
    /// Keeps `all` as allQPinfo, and names it in sharedAllQPinfo where `share`: where the cache is
    /// open for reading, so that neither it nor the parameter set changes before clearRows().
    void keepAllQPinfo(AllQPinfo all, bool share);
};

} // namespace kestrix_internal
