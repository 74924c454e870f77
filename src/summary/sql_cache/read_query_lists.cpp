// The matches of each hit, what is stored of each match, and the query lists of a summary, as
// the SQL summary cache gives them back.

#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "platform/varint.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/table_pages.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace kestrix_internal {

namespace {

/// More matches than a few hundred hits bring; kept for as long as they fit.
constexpr std::size_t kMostMatchesKept = 1 << 17;

/// The columns of a match's stored information from `first` on, in the order of loadQPinfo().
QPinfoData readQPinfo(const SqlRows& rows, int first) {
    return QPinfoData{
        static_cast<int>(rows.integer(first)),     static_cast<int>(rows.integer(first + 1)),
        static_cast<int>(rows.integer(first + 4)), rows.boolean(first + 2),
        parseIntVec(rows.textView(first + 3)),     parseIntVec(rows.textView(first + 5))};
}

/// The queries of a set lie close together: those further from the first than twice their
/// number and this many are placed by a search, so that a damaged cache's stray numbers cost no
/// table of their own.
constexpr std::uint64_t kPlacesBeyondQueries = 1024;

std::size_t varintSize(std::uint64_t number) {
    return 1 + static_cast<std::size_t>(std::bit_width(number | 1) - 1) / 7;
}

int readSigned(const std::uint8_t*& at) {
    return static_cast<int>(unzigzag(readVarint(at)));
}

void readList(const std::uint8_t*& at, std::uint64_t count, std::vector<int>& numbers) {
    numbers.resize(static_cast<std::size_t>(count));
    for (int& number : numbers)
        number = readSigned(at);
}

} // namespace

void AllQPinfo::add(int query, int rank, const QPinfoData& stored) {
    // No question names a query before the first.
    if (query < 1)
        return;
    const std::int64_t key = keyOf(query, rank);
    if (!added_.empty() && key <= lastKey_)
        inOrder_ = false;
    lastKey_ = key;
    if (added_.empty() || added_.back().query != static_cast<std::uint32_t>(query))
        added_.push_back({static_cast<std::uint32_t>(query), records_.size()});
    putRecord(rank, stored);
}

void AllQPinfo::putRecord(int rank, const QPinfoData& stored) {
    // An int takes at most five bytes as a varint.
    constexpr std::size_t kMostIntBytes = 5;
    const std::size_t lists = stored.proteinHitIds.size() + stored.ambiguitySiblings.size();
    const std::size_t from = records_.size();
    // One byte is kept for the length, which most records need: a longer one moves the rest.
    records_.resize(from + 1 + kFixedFields * kMaxVarintBytes + lists * kMostIntBytes);
    std::uint8_t* const start = records_.data() + from;
    std::uint8_t* out = start + 1;
    out = putVarint(out, zigzag(rank) << 1 | (stored.unique ? 1 : 0));
    out = putVarint(out, zigzag(stored.prettyRank));
    out = putVarint(out, zigzag(stored.firstProtAppearedIn));
    out = putVarint(out, zigzag(stored.ambiguityGroupId));
    out = putVarint(out, stored.proteinHitIds.size());
    out = putVarint(out, stored.ambiguitySiblings.size());
    for (const int hit : stored.proteinHitIds)
        out = putVarint(out, zigzag(hit));
    for (const int sibling : stored.ambiguitySiblings)
        out = putVarint(out, zigzag(sibling));
    const auto length = static_cast<std::size_t>(out - (start + 1));
    const std::size_t lengthBytes = varintSize(length);
    if (lengthBytes > 1)
        std::memmove(start + lengthBytes, start + 1, length);
    putVarint(start, length);
    records_.resize(from + lengthBytes + length);
}

AllQPinfo::Fixed AllQPinfo::readFixed(const std::uint8_t*& at) {
    Fixed fixed;
    const std::uint64_t rankCode = readVarint(at);
    fixed.rank = static_cast<int>(unzigzag(rankCode >> 1));
    fixed.unique = (rankCode & 1) != 0;
    fixed.prettyRank = readSigned(at);
    fixed.firstProtAppearedIn = readSigned(at);
    fixed.ambiguityGroupId = readSigned(at);
    fixed.hitCount = readVarint(at);
    fixed.siblingCount = readVarint(at);
    return fixed;
}

void AllQPinfo::finish() {
    // The table stores its rows in the order of its key, so that they mostly come sorted.
    if (!inOrder_)
        sortRecords();
    placeQueries(added_);
    // Assigning {} would keep the room.
    std::vector<QueryStart>().swap(added_);
    records_.shrink_to_fit();
}

void AllQPinfo::sortRecords() {
    struct Placed {
        std::int64_t key;
        std::size_t from;
        std::size_t to;
    };
    std::vector<Placed> placed;
    for (std::size_t run = 0; run < added_.size(); ++run) {
        const std::size_t runEnd =
            run + 1 < added_.size() ? added_[run + 1].start : records_.size();
        const std::uint8_t* at = records_.data() + added_[run].start;
        const std::uint8_t* const end = records_.data() + runEnd;
        while (at < end) {
            const std::uint8_t* const from = at;
            const std::uint64_t length = readVarint(at);
            const std::uint8_t* body = at;
            const int rank = readFixed(body).rank;
            at += length;
            placed.push_back({keyOf(static_cast<int>(added_[run].query), rank),
                              static_cast<std::size_t>(from - records_.data()),
                              static_cast<std::size_t>(at - records_.data())});
        }
    }
    // A damaged cache may hold a match twice: the first row read counts, as it does for a match
    // read alone.
    std::ranges::stable_sort(placed, {}, &Placed::key);
    const auto repeated = std::ranges::unique(placed, {}, &Placed::key);
    placed.erase(repeated.begin(), repeated.end());
    std::vector<std::uint8_t> sorted;
    sorted.reserve(records_.size());
    std::vector<QueryStart> starts;
    for (const Placed& record : placed) {
        const auto query = static_cast<std::uint32_t>(record.key >> 32);
        if (starts.empty() || starts.back().query != query)
            starts.push_back({query, sorted.size()});
        sorted.insert(sorted.end(), records_.begin() + static_cast<std::ptrdiff_t>(record.from),
                      records_.begin() + static_cast<std::ptrdiff_t>(record.to));
    }
    records_ = std::move(sorted);
    added_ = std::move(starts);
    inOrder_ = true;
}

void AllQPinfo::placeQueries(const std::vector<QueryStart>& starts) {
    if (starts.empty())
        return;
    firstQuery_ = starts.front().query;
    const std::uint64_t mostPlaces = 2 * std::uint64_t{starts.size()} + kPlacesBeyondQueries;
    std::size_t placed = 0;
    while (placed < starts.size() && starts[placed].query - firstQuery_ < mostPlaces)
        ++placed;
    const std::uint64_t places = starts[placed - 1].query - firstQuery_ + 1;
    std::size_t next = 0;
    for (std::uint64_t place = 0; place < places; ++place) {
        // A query without records begins where the next one with them does.
        while (starts[next].query - firstQuery_ < place)
            ++next;
        denseStarts_.push_back(starts[next].start);
    }
    denseStarts_.push_back(placed < starts.size() ? starts[placed].start : records_.size());
    for (std::size_t beyond = placed; beyond < starts.size(); ++beyond) {
        sparseQueries_.push_back(starts[beyond].query);
        sparseStarts_.push_back(starts[beyond].start);
    }
    sparseStarts_.push_back(records_.size());
    denseStarts_.shrinkToFit();
    sparseStarts_.shrinkToFit();
    sparseQueries_.shrink_to_fit();
}

std::pair<std::size_t, std::size_t> AllQPinfo::recordsOf(int query) const {
    if (query < 1)
        return {0, 0};
    const auto wanted = static_cast<std::uint64_t>(query);
    if (wanted >= firstQuery_ && wanted - firstQuery_ + 1 < denseStarts_.size()) {
        const auto place = static_cast<std::size_t>(wanted - firstQuery_);
        return {static_cast<std::size_t>(denseStarts_[place]),
                static_cast<std::size_t>(denseStarts_[place + 1])};
    }
    const auto found = std::ranges::lower_bound(
        sparseQueries_, wanted, {}, [](std::uint32_t listed) { return std::uint64_t{listed}; });
    if (found == sparseQueries_.end() || *found != wanted)
        return {0, 0};
    const auto place = static_cast<std::size_t>(found - sparseQueries_.begin());
    return {static_cast<std::size_t>(sparseStarts_[place]),
            static_cast<std::size_t>(sparseStarts_[place + 1])};
}

const std::uint8_t* AllQPinfo::recordOf(int query, int rank) const {
    const auto [first, last] = recordsOf(query);
    const std::uint8_t* at = records_.data() + first;
    const std::uint8_t* const end = records_.data() + last;
    // In the order of the key, where a rank is unsigned: a query's records before the one
    // wanted are at most as many as the ranks before it.
    const auto wanted = static_cast<std::uint32_t>(rank);
    while (at < end) {
        const std::uint64_t length = readVarint(at);
        const std::uint8_t* rankAt = at;
        const auto stored = static_cast<std::uint32_t>(unzigzag(readVarint(rankAt) >> 1));
        if (stored == wanted)
            return at;
        if (stored > wanted)
            return nullptr;
        at += length;
    }
    return nullptr;
}

std::optional<QPinfoData> AllQPinfo::find(int query, int rank) const {
    QPinfoData stored;
    if (!findInto(query, rank, stored))
        return std::nullopt;
    return stored;
}

bool AllQPinfo::findInto(int query, int rank, QPinfoData& into) const {
    const std::uint8_t* at = recordOf(query, rank);
    if (!at)
        return false;
    const Fixed fixed = readFixed(at);
    into.prettyRank = fixed.prettyRank;
    into.firstProtAppearedIn = fixed.firstProtAppearedIn;
    into.ambiguityGroupId = fixed.ambiguityGroupId;
    into.unique = fixed.unique;
    readList(at, fixed.hitCount, into.proteinHitIds);
    readList(at, fixed.siblingCount, into.ambiguitySiblings);
    return true;
}

namespace {

/// What readAllQPinfo() takes of a row, whichever way it is read.
void addStoredMatch(AllQPinfo& all, std::optional<std::int64_t> query,
                    std::optional<std::int64_t> rank, const QPinfoData& stored) {
    // A query or rank that is no whole number, in a damaged cache, equals no match's numbers,
    // though it reads as those of one: a match read alone never finds its row, and in stored
    // order it could come before the row of the match's own numbers.
    if (!query || !rank)
        return;
    // No question names a match whose numbers are beyond an int.
    if (*query < 1 || *query > std::numeric_limits<int>::max() ||
        *rank < std::numeric_limits<int>::min() || *rank > std::numeric_limits<int>::max())
        return;
    all.add(static_cast<int>(*query), static_cast<int>(*rank), stored);
}

/// The set's rows of the table of match information, from the pages of the file in stored order,
/// as the statement that reads the table alone gives them. False where the pages hold what the
/// writer does not write, which is left to SQLite.
bool readAllQPinfoOfPages(zv_sqlpp11_connection& connection, int paramsId, AllQPinfo& all) {
    const SqlRows held = holdReadLock(connection);
    if (!held)
        return false;
    const std::unique_ptr<IndexedRows> pages =
        openTablePages(connection, "cached_data__q_p_info", kQPinfoColumns);
    if (!pages)
        return false;
    // Kept from row to row, so that the lists of a row are read into the storage of the last.
    QPinfoData stored;
    const auto take = [&](std::int64_t /*rowid*/, std::span<const StoredValue> row) {
        if (row.size() < std::size(kQPinfoColumns) || !row[0].isInteger())
            return false;
        if (row[0].integer != paramsId)
            return true;
        if (!storedQPinfoInto(row, stored))
            return false;
        const auto wholeNumber = [](const StoredValue& value) {
            return value.isInteger() ? std::optional(value.integer) : std::nullopt;
        };
        addStoredMatch(all, wholeNumber(row[1]), wholeNumber(row[2]), stored);
        return true;
    };
    return pages->readTable(static_cast<int>(std::size(kQPinfoColumns)), take);
}

} // namespace

bool storedQPinfoInto(std::span<const StoredValue> row, QPinfoData& into) {
    if (row.size() < std::size(kQPinfoColumns))
        return false;
    const auto prettyRank = storedInteger(row[3]);
    const auto firstProtein = storedInteger(row[4]);
    const auto unique = storedInteger(row[5]);
    const auto hits = storedText(row[6]);
    const auto group = storedInteger(row[7]);
    const auto siblings = storedText(row[8]);
    if (!prettyRank || !firstProtein || !unique || !hits || !group || !siblings)
        return false;
    into.prettyRank = static_cast<int>(*prettyRank);
    into.firstProtAppearedIn = static_cast<int>(*firstProtein);
    into.ambiguityGroupId = static_cast<int>(*group);
    into.unique = *unique != 0;
    parseIntVec(*hits, into.proteinHitIds);
    parseIntVec(*siblings, into.ambiguitySiblings);
    return true;
}

bool zv_peptidesumsql::readAllQPinfo() const {
    static constexpr std::string_view kColumns =
        "SELECT info.query_id, info.rank_id, info.pretty_rank, info.prot_first_appeared_in, "
        "info.is_unique, info.protein_hit_ids, info.ambiguity_group_id, info.ambiguity_siblings "
        "FROM cached_data__q_p_info AS info";
    // Where the table holds this set alone, its own pages are read in the order they were
    // stored, which is mostly that of the key: through the key, each row would cost a step of
    // the index and a seek of the table. Otherwise the key holds the set's rows together, where a
    // pass would read those of every set.
    static const std::string kInStoredOrder =
        concat(kColumns, " NOT INDEXED WHERE (info.params_id=?) ORDER BY info.rowid ASC");
    static const std::string kByKey = concat(kColumns, " WHERE (info.params_id=?)");
    SqlReadCaches& caches = readCaches();
    if (caches.noQPinfoPass)
        return false;
    const bool otherSets = holdsOtherSets("cached_data__q_p_info");
    if (!connection_->ok())
        return false;
    AllQPinfo all;
    // The pages of the file, read by our own reader, cost a small part of what each row costs
    // through SQLite; a statement reads them where the reader cannot. Only a set that is read,
    // and so written no more, is read from the file: the pages of a set being written may stand
    // in SQLite's memory alone.
    if (otherSets || !isOpenForReading() || !readAllQPinfoOfPages(*connection_, paramsId_, all)) {
        all = AllQPinfo();
        // The pass reads the rows of matches that no question may ask for. One that fails, as on
        // a malformed record in a damaged cache, leaves the matches to the batches and to their
        // own statements, which read only what is asked.
        auto rows = connection_->runUnrecorded(otherSets ? kByKey : kInStoredOrder, {paramsId_});
        for (; rows; rows.next())
            addStoredMatch(all, rows.wholeNumber(0), rows.wholeNumber(1), readQPinfo(rows, 2));
        if (rows.failed()) {
            caches.noQPinfoPass = true;
            return false;
        }
    }
    if (!connection_->ok())
        return false;
    all.finish();
    caches.keepAllQPinfo(std::move(all), isOpenForReading());
    decltype(caches.qpInfo)().swap(caches.qpInfo);
    decltype(caches.qpInfoPending)().swap(caches.qpInfoPending);
    decltype(caches.qpInfoPendingKeys)().swap(caches.qpInfoPendingKeys);
    return true;
}

const std::vector<QpListData>& zv_peptidesumsql::loadQpListBlock(int hit) const {
    auto& cache = readCaches().qpLists;
    if (const auto* slot = cache.find(hit))
        return *slot;
    using Cache = std::decay_t<decltype(cache)>;
    const std::int64_t start = cache.blockStart(hit);
    struct Row {
        std::size_t slot;
        std::int64_t rowid;
        QpListData match;
    };
    std::vector<Row> rows;
    // In the order of the table's key, which its index gives without sorting; the readers' order
    // is made below rather than by the statement, which would build a table of its own to sort in.
    for (auto row = connection_->run(
             "SELECT cached_protein_inference__q_p_list.params_id, "
             "cached_protein_inference__q_p_list.hit_id, "
             "cached_protein_inference__q_p_list.query_shift, "
             "cached_protein_inference__q_p_list.local_q, cached_protein_inference__q_p_list.p, "
             "cached_protein_inference__q_p_list.ignored, "
             "cached_protein_inference__q_p_list.score, "
             "cached_protein_inference__q_p_list.intensity, "
             "cached_protein_inference__q_p_list.rowid "
             "FROM cached_protein_inference__q_p_list "
             "WHERE (((cached_protein_inference__q_p_list.params_id=?) AND "
             "(cached_protein_inference__q_p_list.hit_id>=?)) AND "
             "(cached_protein_inference__q_p_list.hit_id<=?)) "
             "ORDER BY cached_protein_inference__q_p_list.hit_id ASC",
             {paramsId_, start, cache.blockEnd(start)});
         row; row.next()) {
        // A hit stored as a fraction, in a damaged cache, lies in the range but names no hit.
        const std::optional<std::int64_t> hit = row.wholeNumber(1);
        if (const auto slot = hit ? cache.slotOf(start, *hit) : std::nullopt)
            rows.push_back({*slot,
                            row.integer(8),
                            {row.boolean(5), static_cast<int>(row.integer(2) + row.integer(3)),
                             static_cast<int>(row.integer(4))}});
    }
    // A hit's matches come before its ignored matches, each in the order they were stored.
    std::ranges::sort(rows, {}, [](const Row& row) {
        return std::tuple(row.slot, row.match.ignored, row.rowid);
    });
    Cache::Block block;
    for (const Row& row : rows)
        block[row.slot].push_back(row.match);
    cache.store(start, std::move(block));
    return *cache.find(hit);
}

QueryRankList zv_peptidesumsql::getQpList(int hit, bool ignored) const {
    if (hit < 1)
        return {};
    const std::lock_guard lock(mutex_);
    QueryRankList matches;
    for (const QpListData& match : loadQpListBlock(hit)) {
        if (match.ignored == ignored)
            matches.emplace_back(match.query, match.rank);
    }
    return matches;
}

QueryRankList zv_peptidesumsql::getAllQpList(int hit) const {
    if (hit < 1)
        return {};
    const std::lock_guard lock(mutex_);
    QueryRankList matches;
    for (const QpListData& match : loadQpListBlock(hit))
        matches.emplace_back(match.query, match.rank);
    return matches;
}

const std::optional<QPinfoData>& zv_peptidesumsql::loadQPinfo(int query, int rank) const {
    SqlReadCaches& caches = readCaches();
    if (caches.allQPinfo) {
        // The last answer's lists keep their storage for the next.
        static const std::optional<QPinfoData> kNone;
        if (!caches.lastQPinfo)
            caches.lastQPinfo.emplace();
        return caches.allQPinfo->findInto(query, rank, *caches.lastQPinfo) ? caches.lastQPinfo
                                                                           : kNone;
    }
    auto& matches = caches.qpInfo;
    const std::int64_t key = AllQPinfo::keyOf(query, rank);
    if (const auto found = matches.find(key); found != matches.end())
        return found->second;
    // Read with the others of its protein, or of the whole table.
    if (keepPendingQPinfo(key))
        return loadQPinfo(query, rank);
    // One row at most: the table's key is (params_id, query_id, rank_id).
    static constexpr std::string_view kOfMatch =
        "SELECT cached_data__q_p_info.pretty_rank, "
        "cached_data__q_p_info.prot_first_appeared_in, cached_data__q_p_info.is_unique, "
        "cached_data__q_p_info.protein_hit_ids, cached_data__q_p_info.ambiguity_group_id, "
        "cached_data__q_p_info.ambiguity_siblings FROM cached_data__q_p_info "
        "WHERE (((cached_data__q_p_info.params_id=?) AND (cached_data__q_p_info.query_id=?)) "
        "AND (cached_data__q_p_info.rank_id=?))";
    // A malformed record spoils its own match alone, which is then as one that the cache does
    // not know. A failure of another kind stops the connection, as that of any statement does.
    auto rows = connection_->runUnrecorded(kOfMatch, {paramsId_, query, rank});
    if (rows.failed() && !rows.failedOnDamage())
        rows = connection_->run(kOfMatch, {paramsId_, query, rank});
    std::optional<QPinfoData> stored;
    if (rows)
        stored = readQPinfo(rows, 0);
    else if (rows.failedOnDamage())
        warnOfUnreadableRow(concat("the information of query ", std::to_string(query), " rank ",
                                   std::to_string(rank), " in cached_data__q_p_info"));
    if (matches.size() >= kMostMatchesKept)
        matches.clear();
    return matches.emplace(key, std::move(stored)).first->second;
}

SqlRows zv_peptidesumsql::readTellingDamage(std::string_view sql, SqlValues values,
                                            const std::function<void(SqlRows&)>& take,
                                            const std::function<void()>& forget) const {
    SqlRows rows = connection_->runUnrecorded(sql, values);
    take(rows);
    if (rows.failed() && !rows.failedOnDamage()) {
        forget();
        rows = connection_->run(sql, values);
        take(rows);
    }
    return rows;
}

void zv_peptidesumsql::warnOfUnreadableRow(const std::string& row) const {
    warnOfDamage(row + " cannot be read");
}

void zv_peptidesumsql::warnOfDamage(const std::string& damage) const {
    // A connection that has stopped has recorded its own failure.
    if (connection_ && connection_->ok() && readCaches().unreadableRows.insert(damage).second)
        resultsFile_.setError(zv_errs::ERR_INVALID_CDB_FILE, cacheFileName_, damage);
}

void zv_peptidesumsql::keepQPinfo(int query, int rank, const SqlRows& rows, int first) const {
    keepStoredQPinfo(query, rank,
                     rows.isNull(first) ? std::nullopt
                                        : std::optional(readQPinfo(rows, first + 1)));
}

void zv_peptidesumsql::keepNoQPinfo(int query, int rank) const {
    keepStoredQPinfo(query, rank, std::nullopt);
}

void zv_peptidesumsql::keepStoredQPinfo(int query, int rank,
                                        std::optional<QPinfoData> stored) const {
    auto& matches = readCaches().qpInfo;
    const std::int64_t key = AllQPinfo::keyOf(query, rank);
    if (query < 1 || readCaches().allQPinfo || matches.contains(key))
        return;
    if (matches.size() >= kMostMatchesKept)
        matches.clear();
    matches.emplace(key, std::move(stored));
}

std::vector<int> zv_peptidesumsql::getQPinfo(int query, int rank, int* prettyRank,
                                             int* firstProtAppearedIn, bool* isUnique,
                                             int* ambiguityGroupId,
                                             std::set<int>* ambiguitySiblings) const {
    // A match that the cache does not know counts as the only one of its rank, in no hit.
    QPinfoData absent{.prettyRank = rank, .unique = true};
    const std::lock_guard lock(mutex_);
    const QPinfoData* stored = &absent;
    if (query >= 1) {
        if (const auto& found = loadQPinfo(query, rank))
            stored = &*found;
    }
    storeIfWanted(prettyRank, stored->prettyRank);
    storeIfWanted(firstProtAppearedIn, stored->firstProtAppearedIn);
    storeIfWanted(isUnique, stored->unique);
    storeIfWanted(ambiguityGroupId, stored->ambiguityGroupId);
    if (ambiguitySiblings)
        *ambiguitySiblings = {stored->ambiguitySiblings.begin(), stored->ambiguitySiblings.end()};
    return stored->proteinHitIds;
}

std::string zv_peptidesumsql::getQueryList(int flag) const {
    const std::lock_guard lock(mutex_);
    auto rows = connection_->run(
        "SELECT cached_data__query_list.query_list FROM cached_data__query_list "
        "WHERE ((cached_data__query_list.params_id=?) AND (cached_data__query_list.flag=?))",
        {paramsId_, flag});
    return rows ? rows.text(0) : std::string();
}

namespace {

/// What the cache stores of a match's uniqueness, as StoredMatchFacts keeps it.
enum UniquenessFact : std::uint8_t {
    kHasInfo = 1,
    kUniqueInInfo = 2,
    kHasWithSubsets = 4,
    kUniqueWithSubsets = 8,
    /// The set stores the summary's own answer in the match information.
    kAsSummary = 16,
};

/// The answer under the stored rules.
std::optional<bool> answerUnderStoredRules(std::uint8_t facts) {
    // A match that the cache does not know counts as the only one of its rank, as getQPinfo() has
    // it; and no set stores 0 for a match that is unique.
    if (!(facts & kHasInfo) || !(facts & kUniqueInInfo))
        return (facts & kHasInfo) == 0;
    // Older sets store 1 also where no protein asked, but a match unique when subset proteins
    // count is unique when they do not.
    if (facts & (kAsSummary | kUniqueWithSubsets))
        return true;
    return std::nullopt;
}

std::optional<bool> answerWithSubsets(std::uint8_t facts) {
    if (!(facts & kHasWithSubsets))
        return std::nullopt;
    return (facts & kUniqueWithSubsets) != 0;
}

} // namespace

bool zv_peptidesumsql::storesSummarysUniqueness() const {
    if (!storesSummarysUniqueness_) {
        storesSummarysUniqueness_ =
            hasTable(kSummaryUniquenessSetsTable, hasSummaryUniquenessSets_) &&
            connection_->selectInteger("SELECT count(1) FROM cached_data__q_p_unique_as_summary "
                                       "WHERE (cached_data__q_p_unique_as_summary.params_id=?)",
                                       {paramsId_}, 0) > 0;
    }
    return *storesSummarysUniqueness_;
}

namespace {

using FlagsRead = std::vector<StoredMatchFacts::Read>;

/// Appends `facts`, with `ifFlagged` added where the flag is set, for each row of a table of the
/// flags of a set's matches, sorted by query and rank. False where the table cannot be read or
/// holds a number beyond an int, which is damage. A row whose query or rank is no whole number,
/// also damage, is passed over: it reads as the numbers of a match, but a match looked up alone
/// never finds it.
bool readFlagsOfMatches(zv_sqlpp11_connection& connection, std::string_view table, int paramsId,
                        bool onlySet, std::uint8_t facts, std::uint8_t ifFlagged, FlagsRead& read) {
    const std::string name(table);
    // The only set of a file is read straight through its table, which costs a third of stepping
    // through the key and looking up each row; its rows then come in the order they were
    // written, which is the key's.
    const std::string set = onlySet ? "+" + name + ".params_id" : name + ".params_id";
    const std::string order =
        onlySet ? "" : " ORDER BY " + name + ".query_id, " + name + ".rank_id";
    // The pass reads the rows of matches that no question may ask for: one that fails, as on a
    // malformed record, leaves the matches to be looked up one at a time.
    auto rows =
        connection.runUnrecorded("SELECT " + name + ".query_id, " + name + ".rank_id, " + name +
                                     ".is_unique FROM " + name + " WHERE (" + set + "=?)" + order,
                                 {paramsId});
    for (; rows; rows.next()) {
        const std::optional<std::int64_t> query = rows.wholeNumber(0);
        const std::optional<std::int64_t> rank = rows.wholeNumber(1);
        if (!query || !rank)
            continue;
        if (*query < 1 || *query > std::numeric_limits<int>::max() || *rank < 1 ||
            *rank > std::numeric_limits<int>::max())
            return false;
        read.push_back({static_cast<int>(*query), static_cast<int>(*rank),
                        static_cast<std::uint8_t>(facts | (rows.boolean(2) ? ifFlagged : 0))});
    }
    if (rows.failed())
        return false;
    // Stable: of a match read twice, the first row counts, as it does for a match read alone.
    const auto place = [](const StoredMatchFacts::Read& match) {
        return std::pair(match.query, match.rank);
    };
    if (!std::ranges::is_sorted(read, {}, place))
        std::ranges::stable_sort(read, {}, place);
    return connection.ok();
}

/// Whether a flag for each query at each rank that the rows name takes no more memory than the
/// cache takes of the disk. A sound cache stores far more than a byte for each, and a damaged row
/// of a high rank could have the flags take far more room than the file.
bool fitsTheCache(zv_sqlpp11_connection& connection, int numQueries, const FlagsRead& read) {
    int numRanks = 0;
    for (const StoredMatchFacts::Read& match : read)
        numRanks = std::max(numRanks, match.rank);
    const std::int64_t pages = connection.selectInteger("PRAGMA page_count", {}, 0);
    const std::int64_t pageSize = connection.selectInteger("PRAGMA page_size", {}, 0);
    return pages > 0 && pageSize > 0 &&
           static_cast<std::uint64_t>(std::max(numRanks, 0)) *
                   static_cast<std::uint64_t>(std::max(numQueries, 0)) <=
               static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace

bool zv_peptidesumsql::readEveryUniqueness(FlagsRead& read) const {
    if (!isOpenForReading() || !connection_ || !connection_->ok())
        return false;
    const bool onlySet =
        connection_->selectInteger("SELECT count(1) FROM cached_protein_inference__pepsum_params",
                                   {}, 0) == 1;
    const std::uint8_t asSummary = storesSummarysUniqueness() ? kAsSummary : 0;
    if (!readFlagsOfMatches(*connection_, "cached_data__q_p_info", paramsId_, onlySet,
                            kHasInfo | asSummary, kUniqueInInfo, read))
        return false;
    FlagsRead withSubsets;
    if (!hasTable(kUniqueWithSubsetsTable, hasUniqueWithSubsets_))
        return true;
    if (!readFlagsOfMatches(*connection_, kUniqueWithSubsetsTable, paramsId_, onlySet,
                            kHasWithSubsets, kUniqueWithSubsets, withSubsets))
        return false;
    // The writer gives each match a row of both; a damaged cache may not.
    const std::size_t ofInfo = read.size();
    std::size_t next = 0;
    for (const auto& [query, rank, facts] : withSubsets) {
        const auto place = std::pair(query, rank);
        while (next < ofInfo && std::pair(read[next].query, read[next].rank) < place)
            ++next;
        if (next < ofInfo && std::pair(read[next].query, read[next].rank) == place)
            read[next].facts |= facts;
        else
            read.push_back({query, rank, facts});
    }
    return true;
}

std::optional<std::uint8_t> zv_peptidesumsql::storedUniquenessOf(int query, int rank) const {
    const int numQueries = resultsFile_.getNumQueries(0);
    return uniqueness_.find(
        numQueries, query, rank, [this, numQueries](std::vector<StoredMatchFacts::Read>& read) {
            const std::lock_guard lock(mutex_);
            return readEveryUniqueness(read) && fitsTheCache(*connection_, numQueries, read);
        });
}

std::optional<bool> zv_peptidesumsql::isUniqueUnderStoredRules(int query, int rank) const {
    if (const std::optional<std::uint8_t> facts = storedUniquenessOf(query, rank))
        return answerUnderStoredRules(*facts);
    std::uint8_t facts = StoredMatchFacts::kNoRecord;
    {
        const std::lock_guard lock(mutex_);
        if (query >= 1) {
            if (const auto& stored = loadQPinfo(query, rank)) {
                const bool asSummary = isOpenForReading() && connection_ && connection_->ok() &&
                                       storesSummarysUniqueness();
                facts =
                    kHasInfo | (stored->unique ? kUniqueInInfo : 0) | (asSummary ? kAsSummary : 0);
            }
        }
    }
    if (const std::optional<bool> answer = answerUnderStoredRules(facts))
        return answer;
    // Only an older set's 1 comes here: its flag with subsets counted may still prove it.
    if (isUniqueWithSubsets(query, rank) == true)
        return true;
    return std::nullopt;
}

std::optional<bool> zv_peptidesumsql::isUniqueWithSubsets(int query, int rank) const {
    if (const std::optional<std::uint8_t> facts = storedUniquenessOf(query, rank))
        return answerWithSubsets(*facts);
    const std::lock_guard lock(mutex_);
    if (!isOpenForReading() || !connection_ || !connection_->ok() ||
        !hasTable(kUniqueWithSubsetsTable, hasUniqueWithSubsets_))
        return std::nullopt;
    const std::int64_t unique =
        connection_->selectInteger("SELECT cached_data__q_p_unique_with_subsets.is_unique "
                                   "FROM cached_data__q_p_unique_with_subsets "
                                   "WHERE (((cached_data__q_p_unique_with_subsets.params_id=?) AND "
                                   "(cached_data__q_p_unique_with_subsets.query_id=?)) AND "
                                   "(cached_data__q_p_unique_with_subsets.rank_id=?))",
                                   {paramsId_, query, rank}, -1);
    if (unique == -1)
        return std::nullopt;
    return unique != 0;
}

} // namespace kestrix_internal
