// What the SQL summary cache gives of each hit and each protein of protein inference: the
// proteins of a hit, the marks of its matches, its family data and the matches of a protein.
// Each is read ten hits (or ten protein keys) at a time.

#include <algorithm>
#include <span>
#include <utility>

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"
#include "summary/cache/cache_text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/table_pages.hpp"

namespace kestrix_internal {

namespace {

/// A protein asks for its matches twice, those shown and those ignored, when it first lists them,
/// and keeps them from then on: enough for every thread of a process to list the proteins of a
/// few hits each, and no more, since a whole walk's lists would stay in memory beside the
/// proteins' own copies. A walk that reads more proteins than this reads every protein's
/// matches in one pass instead, held compactly.
constexpr std::size_t kMostProteinsKept = 256;

// A block is read by a range of hits, which takes in a hit number stored as a fraction, in a
// damaged cache. Such a row names no hit: a statement that asks for one hit by its number never
// finds it, and a row is taken only where its hit is stored as a whole number.

/// The rows of one block, fetched whole: a statement must be finished before another one, which
/// may attach a results database, runs on the connection. `read` is given each row whose hit, in
/// column `hitColumn`, is stored as a whole number, with that number.
template <class Row>
std::vector<Row> fetchAll(SqlRows rows, int hitColumn,
                          Row (*read)(const SqlRows&, std::int64_t hit)) {
    std::vector<Row> all;
    for (; rows; rows.next()) {
        if (const std::optional<std::int64_t> hit = rows.wholeNumber(hitColumn))
            all.push_back(read(rows, *hit));
    }
    return all;
}

/// The rows of the hits from `first` to `last`, as fetchAll() gives them, of `statement`, whose
/// values are the set, the first hit and the last. A malformed record spoils the hit that it
/// belongs to alone: where the statement fails on one, each hit is read by itself, and a hit
/// that fails so gives no row and is passed to `unreadable`. A failure of another kind stops the
/// connection, as that of any statement does.
template <class Row, class Unreadable>
std::vector<Row> fetchHitsSparingDamage(zv_sqlpp11_connection& connection,
                                        std::string_view statement, int paramsId,
                                        std::int64_t first, std::int64_t last,
                                        Row (*read)(const SqlRows&, std::int64_t hit),
                                        const Unreadable& unreadable) {
    const auto fetch = [&](std::int64_t from, std::int64_t to, bool& damaged) {
        SqlRows rows = connection.runUnrecorded(statement, {paramsId, from, to});
        std::vector<Row> all;
        for (; rows; rows.next()) {
            if (const std::optional<std::int64_t> hit = rows.wholeNumber(0))
                all.push_back(read(rows, *hit));
        }
        damaged = rows.failedOnDamage();
        if (!rows.failed() || damaged)
            return all;
        rows = SqlRows();
        return fetchAll(connection.run(statement, {paramsId, from, to}), 0, read);
    };
    bool damaged = false;
    std::vector<Row> all = fetch(first, last, damaged);
    if (!damaged)
        return all;
    all.clear();
    for (std::int64_t hit = first; hit <= last && connection.ok(); ++hit) {
        std::vector<Row> ofHit = fetch(hit, hit, damaged);
        if (damaged)
            unreadable(hit);
        else
            all.insert(all.end(), ofHit.begin(), ofHit.end());
    }
    return all;
}

struct AccessionRow {
    std::int64_t hit;
    std::int64_t proteinIndex;
    std::int64_t proteinKey;
};

struct FamilyRow {
    std::int64_t hit;
    int query;
    int rank;
    int familyId;
    int dupeStatus;
};

int asInt(std::int64_t value) {
    return static_cast<int>(value);
}

/// Matches read a batch at a time before the whole table may be read instead.
constexpr std::size_t kLeastBatchedBeforeWholeTable = 1024;

/// What is stored of a match, or that nothing is.
struct StoredMatch {
    std::pair<int, int> match;
    std::optional<QPinfoData> stored;
};

/// What the table of match information stores of each of `wanted`, in order, read by key from
/// the pages of the file through `pages` as the batched statement gives it: each row of a match,
/// and none for a match without a row. None where the pages hold what the writer does not write,
/// which is left to SQLite. The caller holds the read lock.
std::optional<std::vector<StoredMatch>>
readQPinfoOfPages(IndexedRows& pages, int paramsId, std::span<const std::pair<int, int>> wanted) {
    std::vector<StoredMatch> found;
    found.reserve(wanted.size());
    // Made once for every match: the match sought is the one at `at`.
    std::size_t at = 0;
    // The statement reads the key's columns from the index, the others from the row: where the
    // two differ the table is damaged.
    const IndexedRows::Take take = [&](std::span<const StoredValue> entry,
                                       std::span<const StoredValue> row) {
        if (row.size() < std::size(kQPinfoColumns))
            return false;
        for (std::size_t n = 0; n < kQPinfoKeyColumns; ++n) {
            if (!row[n].isInteger() || row[n].integer != entry[n].integer)
                return false;
        }
        StoredMatch& match = found.emplace_back(StoredMatch{wanted[at], QPinfoData()});
        return storedQPinfoInto(row, *match.stored);
    };
    for (; at < wanted.size(); ++at) {
        const std::int64_t key[kQPinfoKeyColumns] = {paramsId, wanted[at].first, wanted[at].second};
        const std::size_t before = found.size();
        if (!pages.seek(key, static_cast<int>(std::size(kQPinfoColumns)), take))
            return std::nullopt;
        if (found.size() == before)
            found.push_back({wanted[at], std::nullopt});
    }
    return found;
}

/// The columns of the table of the proteins' matches, in the order the writer lays them out; the
/// first four are its key, and a protein's rows are sought by the first two.
constexpr std::string_view kProteinMatchColumns[] = {"params_id", "protein_id", "q", "p",
                                                     "ignored"};
constexpr std::size_t kProteinMatchKeyColumns = 4;
constexpr std::size_t kProteinMatchSoughtColumns = 2;

/// The rows of the protein's matches, read by key from the pages of the file through `pages` as
/// the statement that seeks the protein gives them, in the order of the key. False where the
/// pages hold what the writer does not write, which is left to SQLite. The caller holds the read
/// lock.
bool seekProteinMatchesOfPages(IndexedRows& pages, int paramsId, std::int64_t protein,
                               std::vector<ProteinMatchRow>& rows) {
    const std::int64_t key[kProteinMatchSoughtColumns] = {paramsId, protein};
    // The index gives a protein's matches by query and rank, and the table holds them in the
    // protein's own order, on a leaf or two: a row looked up for each entry in turn would have
    // the reader go back and forth between those leaves, reading one anew each time. The entries
    // come first, and then their rows in the order of the table.
    struct Entry {
        std::int64_t rowid;
        std::int64_t query;
        std::int64_t rank;
    };
    std::vector<Entry> entries;
    const IndexedRows::Select listEntry = [&](std::span<const StoredValue> entry) {
        if (entry.size() != kProteinMatchKeyColumns + 1 ||
            !std::ranges::all_of(entry, &StoredValue::isInteger))
            return IndexedRows::Choice::Fail;
        entries.push_back({entry.back().integer, entry[2].integer, entry[3].integer});
        return IndexedRows::Choice::Skip;
    };
    const IndexedRows::Take noRow = [](std::span<const StoredValue>, std::span<const StoredValue>) {
        return false;
    };
    if (!pages.seek(key, static_cast<int>(std::size(kProteinMatchColumns)), listEntry, noRow))
        return false;
    std::ranges::stable_sort(entries, {}, &Entry::rowid);
    std::vector<std::int64_t> rowids;
    rowids.reserve(entries.size());
    for (const Entry& entry : entries)
        rowids.push_back(entry.rowid);
    // The statement may read the key's columns from the index and the others from the row:
    // where the two differ the table is damaged, as it is where an entry names no row.
    std::size_t taken = 0;
    const auto take = [&](std::size_t at, std::span<const StoredValue> row) {
        const Entry& entry = entries[at];
        if (row.size() < std::size(kProteinMatchColumns))
            return false;
        const std::int64_t keyOfEntry[kProteinMatchKeyColumns] = {paramsId, protein, entry.query,
                                                                  entry.rank};
        for (std::size_t n = 0; n < kProteinMatchKeyColumns; ++n) {
            if (!row[n].isInteger() || row[n].integer != keyOfEntry[n])
                return false;
        }
        const std::optional<std::int64_t> ignored = storedInteger(row[4]);
        if (!ignored)
            return false;
        rows.push_back({entry.rowid, entry.query, entry.rank, *ignored != 0});
        ++taken;
        return true;
    };
    return pages.readRows(rowids, static_cast<int>(std::size(kProteinMatchColumns)), take) &&
           taken == entries.size();
}

/// The columns of the table of the families' matches that a hit's rows are read by and give, in
/// the order the writer lays them out, and the index that holds them by hit.
constexpr std::string_view kFamilyMemberColumns[] = {"params_id", "hit_id", "q", "p"};
constexpr std::string_view kFamilyMembersByHit = "cached_protein_inference__family_members_by_hit";
constexpr std::size_t kFamilyMemberKeyColumns = 2;
/// The most hits whose rows are sought one after the other; a longer stretch is left to the
/// statement, which walks it in one go.
constexpr std::int64_t kMostHitsSought = 4096;

/// The rows of the hits from `first` to `last`, read by key from the pages of the file through
/// `pages` as the statement that reads them by hit gives them: by hit, and in stored order within
/// a hit. False where the pages hold what the writer does not write, which is left to SQLite;
/// `apart` is set where a hit's rows do not lie one after the other. The caller holds the read
/// lock.
bool seekMemberMatchesOfPages(IndexedRows& pages, int paramsId, int first, int last,
                              std::vector<zv_peptidesumsql::MemberMatch>& matches, bool& apart) {
    for (std::int64_t hit = first; hit <= last; ++hit) {
        const std::int64_t key[kFamilyMemberKeyColumns] = {paramsId, hit};
        std::int64_t firstRowid = 0;
        std::int64_t lastRowid = 0;
        std::size_t rows = 0;
        // The statement may read the hit from the index and the rest from the row: where the two
        // differ the table is damaged.
        const auto take = [&](std::span<const StoredValue> entry,
                              std::span<const StoredValue> row) {
            if (entry.size() != kFamilyMemberKeyColumns + 1 ||
                row.size() < std::size(kFamilyMemberColumns) || !entry.back().isInteger())
                return false;
            for (std::size_t n = 0; n < kFamilyMemberKeyColumns; ++n) {
                if (!entry[n].isInteger() || !row[n].isInteger() ||
                    row[n].integer != entry[n].integer)
                    return false;
            }
            const std::optional<std::int64_t> query = storedInteger(row[2]);
            const std::optional<std::int64_t> rank = storedInteger(row[3]);
            if (!query || !rank)
                return false;
            const std::int64_t rowid = entry.back().integer;
            if (rows++ == 0)
                firstRowid = rowid;
            lastRowid = rowid;
            matches.push_back({asInt(hit), asInt(*query), asInt(*rank)});
            return true;
        };
        if (!pages.seek(key, static_cast<int>(std::size(kFamilyMemberColumns)), take))
            return false;
        // In the order of the index, which is that of the rowids within a hit.
        if (rows > 0 &&
            static_cast<std::uint64_t>(lastRowid) - static_cast<std::uint64_t>(firstRowid) >= rows)
            apart = true;
    }
    return true;
}

/// Says, for as long as it lives, whether a read of the cache's pages holds the file's read lock
/// for the reads within it; what was said before holds again once it goes.
class PagesLockScope {
public:
    PagesLockScope(bool& holds, bool held) : holds_(holds), before_(holds) {
        holds_ = held || holds;
    }
    ~PagesLockScope() { holds_ = before_; }

    PagesLockScope(const PagesLockScope&) = delete;
    PagesLockScope& operator=(const PagesLockScope&) = delete;

private:
    bool& holds_;
    bool before_;
};

} // namespace

bool zv_peptidesumsql::holdPagesLock(SqlRows& lock) const {
    // A statement that failed meanwhile may have rolled back the read transaction that the lock
    // is held by, and the connection runs nothing more: nor is the file read past it.
    if (holdsPagesLock_)
        return connection_->ok();
    lock = holdReadLock(*connection_);
    return static_cast<bool>(lock);
}

const std::vector<DbAccession>& zv_peptidesumsql::loadAccessionsBlock(int hit) const {
    auto& cache = readCaches().accessions;
    if (const auto* slot = cache.find(hit))
        return *slot;
    const std::int64_t start = cache.blockStart(hit);
    const auto rows = fetchHitsSparingDamage<AccessionRow>(
        *connection_,
        "SELECT cached_protein_inference__accessions.hit_id, "
        "cached_protein_inference__accessions.protein_index, "
        "cached_protein_inference__accessions.protein_id "
        "FROM cached_protein_inference__accessions "
        "WHERE (((cached_protein_inference__accessions.params_id=?) AND "
        "(cached_protein_inference__accessions.hit_id>=?)) AND "
        "(cached_protein_inference__accessions.hit_id<=?)) "
        "ORDER BY cached_protein_inference__accessions.hit_id ASC, "
        "cached_protein_inference__accessions.protein_index ASC",
        paramsId_, start, cache.blockEnd(start),
        [](const SqlRows& row, std::int64_t hit) {
            return AccessionRow{hit, row.integer(1), row.integer(2)};
        },
        [this](std::int64_t hit) {
            warnOfUnreadableRow(concat("the proteins of hit ", std::to_string(hit),
                                       " in cached_protein_inference__accessions"));
        });
    std::decay_t<decltype(cache)>::Block block;
    std::vector<std::pair<int, std::int64_t>> proteinsOfHits;
    for (const AccessionRow& row : rows) {
        const auto slot = cache.slotOf(start, row.hit);
        if (!slot)
            continue;
        if (row.proteinIndex == 0)
            block[*slot].clear();
        block[*slot].push_back(lookupProtein(row.proteinKey));
        proteinsOfHits.emplace_back(static_cast<int>(row.hit), row.proteinKey);
    }
    cache.store(start, std::move(block));
    recordLeadingHits(start, cache.blockEnd(start), proteinsOfHits);
    return *cache.find(hit);
}

AccessionSet zv_peptidesumsql::getAccessions(int hit, std::string& firstAccession,
                                             int& firstDb) const {
    if (hit < 1)
        return {};
    const std::lock_guard lock(mutex_);
    const std::vector<DbAccession>& proteins = loadAccessionsBlock(hit);
    if (!proteins.empty()) {
        firstAccession = proteins.front().second;
        firstDb = proteins.front().first;
    }
    AccessionSet accessions;
    for (const auto& [database, accession] : proteins)
        accessions.emplace(accession, database);
    return accessions;
}

std::vector<std::pair<bool, bool>> zv_peptidesumsql::getBoldAndCheckbox(int hit) const {
    if (hit < 1)
        return {};
    const std::lock_guard lock(mutex_);
    auto& cache = readCaches().boldAndCheckbox;
    if (const auto* slot = cache.find(hit))
        return *slot;
    const std::int64_t start = cache.blockStart(hit);
    std::decay_t<decltype(cache)>::Block block;
    for (auto rows =
             connection_->run("SELECT cached_protein_inference__br_checkbox.params_id, "
                              "cached_protein_inference__br_checkbox.hit_id, "
                              "cached_protein_inference__br_checkbox.p, "
                              "cached_protein_inference__br_checkbox.is_bold, "
                              "cached_protein_inference__br_checkbox.show_checkbox "
                              "FROM cached_protein_inference__br_checkbox "
                              "WHERE (((cached_protein_inference__br_checkbox.params_id=?) AND "
                              "(cached_protein_inference__br_checkbox.hit_id>=?)) AND "
                              "(cached_protein_inference__br_checkbox.hit_id<=?)) "
                              "ORDER BY cached_protein_inference__br_checkbox.hit_id ASC, "
                              "cached_protein_inference__br_checkbox.p ASC, "
                              "cached_protein_inference__br_checkbox.rowid ASC",
                              {paramsId_, start, cache.blockEnd(start)});
         rows; rows.next()) {
        const std::optional<std::int64_t> hit = rows.wholeNumber(1);
        if (const auto slot = hit ? cache.slotOf(start, *hit) : std::nullopt)
            block[*slot].emplace_back(rows.boolean(3), rows.boolean(4));
    }
    cache.store(start, std::move(block));
    return *cache.find(hit);
}

void zv_peptidesumsql::warnOfUnreadableFamilyMembers(std::int64_t hit) const {
    warnOfUnreadableRow(concat("the family members of hit ", std::to_string(hit),
                               " in cached_protein_inference__family_members"));
}

bool zv_peptidesumsql::hasTable(std::string_view table, std::optional<bool>& known) const {
    // Caches made before such a table have none of it; asking them would fail the connection.
    if (!known)
        known = connection_->selectInteger("select count(name) from sqlite_master where name=?",
                                           {table}, 0) > 0;
    return *known;
}

std::pair<std::string, std::string> zv_peptidesumsql::readProteinMarks(const std::string& accession,
                                                                       int db) const {
    const std::lock_guard lock(mutex_);
    if (!isOpenForReading() || !connection_ || !connection_->ok())
        return {};
    if (!hasTable(kProteinMarksTable, hasProteinMarks_))
        return {};
    auto rows =
        connection_->run("SELECT cached_protein_inference__protein_marks.marks, "
                         "cached_protein_inference__protein_marks.unlisted_matches "
                         "FROM cached_protein_inference__protein_marks "
                         "WHERE (((cached_protein_inference__protein_marks.params_id=?) AND "
                         "(cached_protein_inference__protein_marks.db_id=?)) AND "
                         "(cached_protein_inference__protein_marks.accession_str=?))",
                         {paramsId_, db, accession});
    if (!rows)
        return {};
    return {rows.text(0), rows.text(1)};
}

std::string zv_peptidesumsql::getProteinMarks(const std::string& accession, int db) const {
    return readProteinMarks(accession, db).first;
}

QueryRankList zv_peptidesumsql::getUnlistedMatches(const std::string& accession, int db) const {
    return readPairList(readProteinMarks(accession, db).second);
}

int zv_peptidesumsql::getFamilyData(const zv_vorlexresultsbase* summary, int hit, int query,
                                    int rank, std::vector<int>& dbs,
                                    std::vector<std::string>& accessions,
                                    std::vector<std::int64_t>& proteinIds,
                                    std::vector<int>& dupeStatus) const {
    if (hit < 1)
        return 0;
    std::unique_lock lock(mutex_);
    auto& cache = readCaches().familyData;
    if (!cache.find(hit)) {
        const std::int64_t start = cache.blockStart(hit);
        const auto rows = fetchHitsSparingDamage<FamilyRow>(
            *connection_,
            "SELECT cached_protein_inference__family_members.hit_id, "
            "cached_protein_inference__family_members.q, "
            "cached_protein_inference__family_members.p, "
            "cached_protein_inference__family_members.family_id, "
            "cached_protein_inference__family_members.dupe_status "
            "FROM cached_protein_inference__family_members "
            "WHERE (((cached_protein_inference__family_members.params_id=?) AND "
            "(cached_protein_inference__family_members.hit_id>=?)) AND "
            "(cached_protein_inference__family_members.hit_id<=?)) "
            "ORDER BY cached_protein_inference__family_members.hit_id ASC, "
            "cached_protein_inference__family_members.q ASC, "
            "cached_protein_inference__family_members.p ASC, "
            "cached_protein_inference__family_members.rowid ASC",
            paramsId_, start, cache.blockEnd(start),
            [](const SqlRows& row, std::int64_t hit) {
                return FamilyRow{hit, asInt(row.integer(1)), asInt(row.integer(2)),
                                 asInt(row.integer(3)), asInt(row.integer(4))};
            },
            [this](std::int64_t hit) { warnOfUnreadableFamilyMembers(hit); });
        const int params = paramsId_;
        // The engine takes its own locks.
        lock.unlock();
        std::decay_t<decltype(cache)>::Block block;
        for (const FamilyRow& row : rows) {
            const auto slot = cache.slotOf(start, row.hit);
            if (!slot || !summary)
                continue;
            const int rowHit = asInt(row.hit);
            const zentavo::zv_protein* member =
                row.familyId != 0 ? summary->getNextFamilyProtein(rowHit, row.familyId)
                                  : summary->getHit(rowHit);
            if (!member)
                continue;
            FamilyDataEntry& entry = block[*slot][{row.query, row.rank}];
            entry.databases.push_back(member->getDB());
            entry.accessions.push_back(member->getAccession());
            entry.proteinIds.push_back(member->getProteinId());
            entry.dupeStatus.push_back(row.dupeStatus);
        }
        lock.lock();
        // Another thread may have moved the cache to another parameter set meanwhile.
        if (readCaches().paramsId == params)
            cache.store(start, std::move(block));
        else
            return 0;
    }
    const auto& matches = *cache.find(hit);
    const auto found = matches.find({query, rank});
    static const FamilyDataEntry kNone;
    const FamilyDataEntry& entry = found == matches.end() ? kNone : found->second;
    dbs = entry.databases;
    accessions = entry.accessions;
    proteinIds = entry.proteinIds;
    dupeStatus = entry.dupeStatus;
    return static_cast<int>(dbs.size());
}

std::vector<zv_peptidesumsql::MemberMatch> zv_peptidesumsql::getMemberMatches(int first,
                                                                              int last) const {
    if (last < first)
        return {};
    const std::lock_guard lock(mutex_);
    // Once every protein's matches are held, those of the hits' families come from there: the
    // table of the families' matches repeats them, a row for each, all over its pages.
    if (readFamilyProteins()) {
        const SqlReadCaches& caches = readCaches();
        std::vector<MemberMatch> matches;
        for (std::int64_t hit = first; hit <= last; ++hit) {
            caches.familyProteins->forEachOf(hit, [&](std::int64_t protein) {
                caches.allProteinMatches->forEachOf(
                    protein, [&](std::int64_t query, std::int64_t rank, bool /*ignored*/) {
                        // No match bears numbers beyond an int, though a damaged cache may.
                        if (std::in_range<int>(query) && std::in_range<int>(rank))
                            matches.push_back({asInt(hit), asInt(query), asInt(rank)});
                    });
            });
        }
        return matches;
    }
    if (std::vector<MemberMatch> matches; readMemberMatchesOfPages(first, last, matches))
        return matches;
    // The index of the table by hit gives the rows in this order, and in the order in which they
    // were written within a hit: SQLite sorts nothing.
    return fetchHitsSparingDamage<MemberMatch>(
        *connection_,
        "SELECT members.hit_id, members.q, members.p "
        "FROM cached_protein_inference__family_members AS members "
        "WHERE (((members.params_id=?) AND (members.hit_id>=?)) AND "
        "(members.hit_id<=?)) "
        "ORDER BY members.hit_id ASC, members.rowid ASC",
        paramsId_, first, last,
        [](const SqlRows& row, std::int64_t hit) {
            return MemberMatch{asInt(hit), asInt(row.integer(1)), asInt(row.integer(2))};
        },
        [this](std::int64_t hit) { warnOfUnreadableFamilyMembers(hit); });
}

bool zv_peptidesumsql::readMemberMatchesOfPages(int first, int last,
                                                std::vector<MemberMatch>& matches) const {
    // As for the proteins' matches: our own reader of the pages of a set that is read, kept with
    // the pages it holds while the file stays as it was.
    SqlReadCaches& caches = readCaches();
    if (caches.noMemberPages || !isOpenForReading() ||
        std::int64_t{last} - std::int64_t{first} >= kMostHitsSought)
        return false;
    const SqlRows held = holdReadLock(*connection_);
    if (!held)
        return false;
    if (caches.memberPages &&
        (caches.memberPagesConnection.lock() != connection_ || !caches.memberPages->stillCurrent()))
        caches.memberPages.reset();
    if (!caches.memberPages) {
        caches.memberPages =
            openIndexPages(*connection_, "cached_protein_inference__family_members",
                           kFamilyMemberColumns, kFamilyMembersByHit, kFamilyMemberKeyColumns);
        caches.memberPagesConnection = connection_;
        if (!caches.memberPages) {
            caches.noMemberPages = true;
            return false;
        }
    }
    bool apart = false;
    if (!seekMemberMatchesOfPages(*caches.memberPages, paramsId_, first, last, matches, apart)) {
        matches.clear();
        caches.memberPages.reset();
        caches.noMemberPages = true;
        return false;
    }
    // The reader keeps no leaf from one read to the next: where a hit's rows lie apart, each read
    // may go over the leaves of the whole table again, which SQLite's cache of pages holds for
    // the statements instead.
    if (apart) {
        caches.memberPages.reset();
        caches.noMemberPages = true;
    }
    return true;
}

bool zv_peptidesumsql::readFamilyProteins() const {
    SqlReadCaches& caches = readCaches();
    if (caches.familyProteins)
        return true;
    if (!caches.allProteinMatches || caches.noFamilyProteins)
        return false;
    // Both passes read the rows of hits that no question may ask for: one that fails, as on a
    // malformed record, leaves the families' matches to be read by hit.
    FamilyProteins proteins;
    auto leads = connection_->runUnrecorded("SELECT accessions.hit_id, accessions.protein_id "
                                            "FROM cached_protein_inference__accessions AS "
                                            "accessions WHERE ((accessions.params_id=?) AND "
                                            "(accessions.protein_index=0))",
                                            {paramsId_});
    for (; leads; leads.next())
        proteins.addLead(leads.integer(0), leads.integer(1));
    // The members of each family in their order, which the statement leaves to the key's index.
    struct Member {
        std::int64_t lead;
        std::int64_t order;
        std::int64_t protein;
    };
    std::vector<Member> members;
    auto rows = leads.failed() ? SqlRows()
                               : connection_->runUnrecorded(
                                     "SELECT families.protein_id, families.member_id, "
                                     "families.family_protein_id "
                                     "FROM cached_protein_inference__protein_families AS families "
                                     "WHERE (families.params_id=?)",
                                     {paramsId_});
    for (; rows; rows.next())
        members.push_back({rows.integer(0), rows.integer(1), rows.integer(2)});
    if (!connection_->ok() || leads.failed() || rows.failed()) {
        caches.noFamilyProteins = true;
        return false;
    }
    std::ranges::stable_sort(
        members, {}, [](const Member& member) { return std::pair(member.lead, member.order); });
    for (const Member& member : members)
        proteins.addMember(member.lead, member.protein);
    caches.familyProteins = std::move(proteins);
    // The families' matches are read from the proteins' from now on.
    caches.memberPages.reset();
    return true;
}

std::vector<IgnoredQueryData>
zv_peptidesumsql::readProteinMatches(std::int64_t proteinKey,
                                     std::vector<std::pair<int, int>>& numbered) const {
    std::vector<ProteinMatchRow> rows;
    if (!readProteinMatchesOfPages(proteinKey, rows)) {
        rows.clear();
        static constexpr std::string_view kOfProtein =
            "SELECT matches.rowid, matches.q, matches.p, matches.ignored "
            "FROM cached_protein_inference__q_p_proteins AS matches "
            "WHERE ((matches.params_id=?) AND (matches.protein_id=?))";
        // A malformed record spoils its own protein alone, which then lists the matches read
        // before it. A failure of another kind stops the connection, as that of any statement
        // does.
        const auto readAll = [&](SqlRows row) {
            rows.clear();
            for (; row; row.next())
                rows.push_back({row.integer(0), row.integer(1), row.integer(2), row.boolean(3)});
            return row;
        };
        SqlRows read = readAll(connection_->runUnrecorded(kOfProtein, {paramsId_, proteinKey}));
        if (read.failed() && !read.failedOnDamage())
            read = readAll(connection_->run(kOfProtein, {paramsId_, proteinKey}));
        if (read.failedOnDamage())
            warnOfUnreadableRow(concat("the matches of protein ", std::to_string(proteinKey),
                                       " in cached_protein_inference__q_p_proteins"));
    }
    // In the order the rows were stored, which is the protein's order of its matches. Sorted here
    // rather than by the statement, which would build a table of its own to sort them in.
    std::ranges::sort(rows, {}, &ProteinMatchRow::rowid);
    std::vector<IgnoredQueryData> matches;
    matches.reserve(rows.size());
    for (const ProteinMatchRow& row : rows) {
        const IgnoredQueryData match(row.ignored, asInt(row.query), asInt(row.rank));
        matches.push_back(match);
        // A number beyond an int, in a damaged cache, is left to loadQPinfo().
        if (match.query == row.query && match.rank == row.rank)
            numbered.emplace_back(match.query, match.rank);
    }
    return matches;
}

bool zv_peptidesumsql::readProteinMatchesOfPages(std::int64_t proteinKey,
                                                 std::vector<ProteinMatchRow>& rows) const {
    // As for the match information: our own reader of the pages of a set that is read, and so
    // written no more, kept with the pages it holds while the file stays as it was.
    SqlReadCaches& caches = readCaches();
    if (caches.noProteinMatchPages || !isOpenForReading())
        return false;
    SqlRows held;
    if (!holdPagesLock(held))
        return false;
    if (caches.proteinMatchPages && (caches.proteinMatchPagesConnection.lock() != connection_ ||
                                     !caches.proteinMatchPages->stillCurrent()))
        caches.proteinMatchPages.reset();
    if (!caches.proteinMatchPages) {
        caches.proteinMatchPages =
            openKeyPages(*connection_, "cached_protein_inference__q_p_proteins",
                         kProteinMatchColumns, kProteinMatchSoughtColumns);
        caches.proteinMatchPagesConnection = connection_;
        if (!caches.proteinMatchPages) {
            caches.noProteinMatchPages = true;
            return false;
        }
    }
    if (!seekProteinMatchesOfPages(*caches.proteinMatchPages, paramsId_, proteinKey, rows)) {
        caches.proteinMatchPages.reset();
        caches.noProteinMatchPages = true;
        return false;
    }
    // The writer stores a protein's rows one after the other, which few leaves of the table
    // hold. The reader keeps no leaf from one protein to the next: where a protein's rows lie
    // apart, each protein may read the leaves of the whole table again, which SQLite's cache of
    // pages holds for the statements instead.
    if (!rows.empty()) {
        const auto [first, last] = std::ranges::minmax(rows, {}, &ProteinMatchRow::rowid);
        if (static_cast<std::uint64_t>(last.rowid) - static_cast<std::uint64_t>(first.rowid) >=
            rows.size()) {
            caches.proteinMatchPages.reset();
            caches.noProteinMatchPages = true;
        }
    }
    return true;
}

void zv_peptidesumsql::keepQPinfoOf(std::vector<std::pair<int, int>> matches) const {
    // A protein's matches that are not known yet, read in the order of the table's key, a
    // batch at a time: the rows that fill a batch beyond its matches name query 0, which no
    // match has. Each row of a batch costs a seek of the key, the filling ones too, so the last
    // batch of a protein is the smallest of a few sizes that holds its matches.
    static constexpr std::size_t kBatchSizes[] = {4, 8, 16, 32, 64};
    constexpr std::size_t kBatch = kBatchSizes[std::size(kBatchSizes) - 1];
    static const std::vector<std::string> kStatements = [] {
        std::vector<std::string> statements;
        for (const std::size_t size : kBatchSizes) {
            std::string values;
            for (std::size_t n = 0; n < size; ++n)
                values += n == 0 ? "(?,?)" : ",(?,?)";
            statements.push_back(
                "SELECT wanted.column1, wanted.column2, info.query_id, info.pretty_rank, "
                "info.prot_first_appeared_in, info.is_unique, info.protein_hit_ids, "
                "info.ambiguity_group_id, info.ambiguity_siblings FROM (VALUES " +
                values +
                ") AS wanted CROSS JOIN cached_data__q_p_info AS info "
                "WHERE (((info.params_id=?) AND (info.query_id=wanted.column1)) AND "
                "(info.rank_id=wanted.column2))");
        }
        return statements;
    }();
    SqlReadCaches& caches = readCaches();
    if (caches.allQPinfo)
        return;
    const auto& known = caches.qpInfo;
    std::vector<std::pair<int, int>>& wanted = matches;
    std::erase_if(wanted, [&](const std::pair<int, int>& match) {
        return match.first < 1 || known.contains(AllQPinfo::keyOf(match.first, match.second));
    });
    std::ranges::sort(wanted);
    const auto duplicates = std::ranges::unique(wanted);
    wanted.erase(duplicates.begin(), duplicates.end());
    // A summary walked hit by hit asks for nearly every match, each on pages of its own: past as
    // many as the file has queries, a pass over the whole table is cheaper.
    caches.qpInfoBatched += wanted.size();
    const auto mostBatched = std::max<std::size_t>(
        kLeastBatchedBeforeWholeTable, static_cast<std::size_t>(resultsFile_.getNumQueries()));
    if (caches.qpInfoBatched > mostBatched && readAllQPinfo())
        return;
    if (wanted.empty())
        return;
    if (keepQPinfoOfPages(wanted))
        return;
    std::vector<SqlValue> values;
    values.reserve(2 * kBatch + 1);
    for (std::size_t first = 0; first < wanted.size(); first += kBatch) {
        const std::size_t last = std::min(first + kBatch, wanted.size());
        const auto size = static_cast<std::size_t>(
            std::ranges::find_if(kBatchSizes,
                                 [&](std::size_t fits) { return fits >= last - first; }) -
            std::begin(kBatchSizes));
        values.clear();
        for (std::size_t n = first; n < first + kBatchSizes[size]; ++n) {
            values.emplace_back(n < last ? wanted[n].first : 0);
            values.emplace_back(n < last ? wanted[n].second : 0);
        }
        values.emplace_back(paramsId_);
        const auto batch = std::span(wanted).subspan(first, last - first);
        std::vector<bool> hasRow(batch.size());
        // A batch that fails, as on a malformed record in a damaged cache, leaves the matches
        // that it did not give to their own statements, so that the record spoils its own
        // match alone.
        auto rows = connection_->runWithUnrecorded(kStatements[size], values);
        for (; rows; rows.next()) {
            const std::pair match(asInt(rows.integer(0)), asInt(rows.integer(1)));
            if (const auto at = std::ranges::lower_bound(batch, match);
                at != batch.end() && *at == match)
                hasRow[static_cast<std::size_t>(at - batch.begin())] = true;
            keepQPinfo(match.first, match.second, rows, 2);
        }
        if (!connection_->ok())
            return;
        if (rows.failed())
            continue;
        // A match without a row is known to have none, as the join of its protein's rows says.
        // Those with a row are left alone: reaching the limit of what is kept may have dropped
        // what was read of them, which is then read again when it is asked for.
        for (std::size_t n = 0; n < batch.size(); ++n) {
            if (!hasRow[n])
                keepNoQPinfo(batch[n].first, batch[n].second);
        }
    }
}

void zv_peptidesumsql::keepQPinfoWhenAsked(std::vector<std::pair<int, int>> matches) const {
    // A walk that never asks lets go of those listed before: one that then asks for one of them
    // reads it alone.
    constexpr std::size_t kMostPending = std::size_t{1} << 16;
    SqlReadCaches& caches = readCaches();
    if (caches.allQPinfo)
        return;
    if (caches.qpInfoPending.size() + matches.size() > kMostPending) {
        caches.qpInfoPending.clear();
        caches.qpInfoPendingKeys.clear();
    }
    for (const auto& [query, rank] : matches) {
        if (caches.qpInfoPendingKeys.insert(AllQPinfo::keyOf(query, rank)).second)
            caches.qpInfoPending.emplace_back(query, rank);
    }
}

bool zv_peptidesumsql::keepPendingQPinfo(std::int64_t key) const {
    SqlReadCaches& caches = readCaches();
    if (!caches.qpInfoPendingKeys.contains(key))
        return false;
    std::vector<std::pair<int, int>> pending = std::exchange(caches.qpInfoPending, {});
    caches.qpInfoPendingKeys.clear();
    keepQPinfoOf(std::move(pending));
    return true;
}

bool zv_peptidesumsql::keepQPinfoOfPages(std::span<const std::pair<int, int>> wanted) const {
    // The pages of the file, read by our own reader, cost a small part of what a seek through
    // SQLite costs. Only a set that is read, and so written no more, is read from the file: the
    // pages of a set being written may stand in SQLite's memory alone.
    SqlReadCaches& caches = readCaches();
    if (caches.noQPinfoPages || !isOpenForReading())
        return false;
    SqlRows held;
    if (!holdPagesLock(held))
        return false;
    // The read lock is given back between proteins, and another connection may write the file
    // meanwhile: the pages held are then no longer its pages, nor perhaps the roots its roots.
    // A reader opened on a connection that has since been replaced reads that one's file.
    if (caches.qpInfoPages &&
        (caches.qpInfoPagesConnection.lock() != connection_ || !caches.qpInfoPages->stillCurrent()))
        caches.qpInfoPages.reset();
    if (!caches.qpInfoPages) {
        caches.qpInfoPages =
            openKeyPages(*connection_, "cached_data__q_p_info", kQPinfoColumns, kQPinfoKeyColumns);
        caches.qpInfoPagesConnection = connection_;
        if (!caches.qpInfoPages) {
            caches.noQPinfoPages = true;
            return false;
        }
    }
    std::optional<std::vector<StoredMatch>> found =
        readQPinfoOfPages(*caches.qpInfoPages, paramsId_, wanted);
    if (!found) {
        caches.qpInfoPages.reset();
        caches.noQPinfoPages = true;
        return false;
    }
    for (StoredMatch& match : *found)
        keepStoredQPinfo(match.match.first, match.match.second, std::move(match.stored));
    return true;
}

bool zv_peptidesumsql::holdsOtherSets(std::string_view table) const {
    // Both seeks go through the index of the table's key, which begins with the set.
    const std::string statement =
        concat("SELECT EXISTS (SELECT 1 FROM ", table, " AS stored WHERE stored.params_id<?) OR ",
               "EXISTS (SELECT 1 FROM ", table, " AS stored WHERE stored.params_id>?)");
    return connection_->selectInteger(statement, {paramsId_, paramsId_}, 1) != 0 ||
           !connection_->ok();
}

namespace {

/// How a pass over the proteins' matches from the pages of the file ended.
enum class PagesPass { Read, CannotHold, LeftToSqlite };

/// The set's rows of the table of the proteins' matches, from the pages of the file in stored
/// order, as the statement that reads the table alone gives them; LeftToSqlite where the pages
/// hold what the writer does not write.
PagesPass readAllProteinMatchesOfPages(zv_sqlpp11_connection& connection, int paramsId,
                                       AllProteinMatches& all) {
    const SqlRows held = holdReadLock(connection);
    if (!held)
        return PagesPass::LeftToSqlite;
    const std::unique_ptr<IndexedRows> pages =
        openTablePages(connection, "cached_protein_inference__q_p_proteins", kProteinMatchColumns);
    if (!pages)
        return PagesPass::LeftToSqlite;
    bool fits = true;
    const auto take = [&](std::int64_t /*rowid*/, std::span<const StoredValue> row) {
        if (row.size() < std::size(kProteinMatchColumns) || !row[0].isInteger())
            return false;
        // A protein number that is no whole number, in a damaged cache, equals no protein's key.
        if (row[0].integer != paramsId || !row[1].isInteger())
            return true;
        const auto query = storedInteger(row[2]);
        const auto rank = storedInteger(row[3]);
        const auto ignored = storedInteger(row[4]);
        if (!query || !rank || !ignored)
            return false;
        fits = all.add(row[1].integer, *query, *rank, *ignored != 0);
        return fits;
    };
    if (pages->readTable(static_cast<int>(std::size(kProteinMatchColumns)), take))
        return PagesPass::Read;
    return fits ? PagesPass::LeftToSqlite : PagesPass::CannotHold;
}

} // namespace

bool zv_peptidesumsql::readAllProteinMatches() const {
    SqlReadCaches& caches = readCaches();
    // A pass in the table's own order reads the rows of every set that it holds, where the key
    // would give this set's alone: it is made only where the table holds no other set.
    if (holdsOtherSets("cached_protein_inference__q_p_proteins")) {
        caches.noProteinMatchesPass = true;
        return false;
    }
    AllProteinMatches all;
    // The pages of the file, read by our own reader, cost a small part of what each row costs
    // through SQLite; a statement reads them where the reader cannot. Only a set that is read,
    // and so written no more, is read from the file: the pages of a set being written may stand
    // in SQLite's memory alone.
    const PagesPass ofPages = isOpenForReading()
                                  ? readAllProteinMatchesOfPages(*connection_, paramsId_, all)
                                  : PagesPass::LeftToSqlite;
    if (ofPages == PagesPass::CannotHold) {
        caches.noProteinMatchesPass = true;
        return false;
    }
    if (ofPages == PagesPass::LeftToSqlite) {
        all = AllProteinMatches();
        // In stored order, which the table's own pages give without the key's index: the index
        // lacks the ignored flag, and a seek of the table for each row would cost more than the
        // pass. A protein number that is no whole number, in a damaged cache, equals no protein's
        // key, though it would read as one. The pass reads the rows of proteins that no question
        // may ask for: one that fails, as on a malformed record, leaves the proteins to their own
        // statements.
        auto rows = connection_->runUnrecorded(
            "SELECT matches.protein_id, matches.q, matches.p, matches.ignored "
            "FROM cached_protein_inference__q_p_proteins AS matches NOT INDEXED "
            "WHERE ((matches.params_id=?) AND "
            "(typeof(matches.protein_id)='integer')) ORDER BY matches.rowid ASC",
            {paramsId_});
        for (; rows; rows.next()) {
            if (!all.add(rows.integer(0), rows.integer(1), rows.integer(2), rows.boolean(3))) {
                caches.noProteinMatchesPass = true;
                return false;
            }
        }
        if (rows.failed()) {
            caches.noProteinMatchesPass = true;
            return false;
        }
    }
    if (!connection_->ok()) {
        caches.noProteinMatchesPass = true;
        return false;
    }
    all.finish();
    caches.allProteinMatches = std::move(all);
    caches.ignoredQueries = {};
    // No protein is read alone any more: the pages held for it are given back.
    caches.proteinMatchPages.reset();
    return true;
}

QueryRankList zv_peptidesumsql::getQPlistForAccession(int /*db*/, const std::string& /*accession*/,
                                                      bool ignored, std::int64_t proteinKey) const {
    if (proteinKey < 0)
        return {};
    const std::lock_guard lock(mutex_);
    // The matches of a protein read alone, and what is stored of each, come from two tables.
    const std::unique_ptr<SqlSharedReads> reads = holdReadsUnderLock();
    SqlReadCaches& caches = readCaches();
    auto& cache = caches.ignoredQueries;
    auto found = cache.find(proteinKey);
    // A walk that lists more proteins than are kept lists most of them: one pass over the table
    // reads them all, and what is stored of their matches likewise.
    if (found == cache.end() && !caches.allProteinMatches && !caches.noProteinMatchesPass &&
        caches.proteinsReadAlone >= kMostProteinsKept && readAllProteinMatches() &&
        !caches.allQPinfo)
        readAllQPinfo();
    if (caches.allProteinMatches) {
        QueryRankList matches;
        std::vector<std::pair<int, int>> numbered;
        caches.allProteinMatches->forEachOf(
            proteinKey, [&](std::int64_t query, std::int64_t rank, bool matchIgnored) {
                const std::pair match(asInt(query), asInt(rank));
                if (matchIgnored == ignored)
                    matches.push_back(match);
                // A number beyond an int, in a damaged cache, is left to loadQPinfo().
                if (!caches.allQPinfo && match.first == query && match.second == rank)
                    numbered.push_back(match);
            });
        if (!numbered.empty())
            keepQPinfoWhenAsked(std::move(numbered));
        return matches;
    }
    if (found == cache.end()) {
        ++caches.proteinsReadAlone;
        // Both reads below read pages of the file under its read lock, which costs a statement,
        // a look at the file's header and journal and two calls to lock it each time it is
        // taken: it is taken once for the two.
        SqlRows held;
        const PagesLockScope scope(holdsPagesLock_, isOpenForReading() && holdPagesLock(held));
        std::vector<std::pair<int, int>> numbered;
        std::vector<IgnoredQueryData> proteinMatches = readProteinMatches(proteinKey, numbered);
        // What is stored of each match is read with the first ask for one of them: a statement
        // for each would cost a read of the file's locks and journal apiece.
        keepQPinfoWhenAsked(std::move(numbered));
        if (cache.size() >= kMostProteinsKept)
            cache.clear();
        found = cache.emplace(proteinKey, std::move(proteinMatches)).first;
    }
    const auto* slot = &found->second;
    QueryRankList matches;
    for (const IgnoredQueryData& match : *slot) {
        if (match.ignored == ignored)
            matches.emplace_back(match.query, match.rank);
    }
    return matches;
}

} // namespace kestrix_internal
