// The matches of each hit, what is stored of each match, and the query lists of a summary, as
// the SQL summary cache gives them back.

#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/table_pages.hpp"

#include <algorithm>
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

} // namespace

void AllQPinfo::add(int query, int rank, const QPinfoData& stored) {
    if (size() % kStride == 0) {
        hitIdsBefore_.push_back(hitIds_.size());
        siblingsBefore_.push_back(siblings_.size());
    }
    addedQueries_.push_back(static_cast<std::uint32_t>(query));
    ranks_.push_back(zigzag(rank) << 1 | (stored.unique ? 1 : 0));
    prettyRanks_.push_back(zigzag(stored.prettyRank));
    firstProtsAppearedIn_.push_back(zigzag(stored.firstProtAppearedIn));
    ambiguityGroupIds_.push_back(zigzag(stored.ambiguityGroupId));
    hitIdCounts_.push_back(stored.proteinHitIds.size());
    siblingCounts_.push_back(stored.ambiguitySiblings.size());
    for (const int id : stored.proteinHitIds)
        hitIds_.push_back(zigzag(id));
    for (const int sibling : stored.ambiguitySiblings)
        siblings_.push_back(zigzag(sibling));
}

int AllQPinfo::queryOfAdded(std::size_t match) const {
    return static_cast<int>(addedQueries_[match]);
}

int AllQPinfo::rankOf(std::size_t match) const {
    return static_cast<int>(unzigzag(ranks_[match] >> 1));
}

std::pair<std::uint64_t, std::uint64_t> AllQPinfo::listsFrom(std::size_t match) const {
    const std::size_t blockStart = match - match % kStride;
    return {hitIdsBefore_[match / kStride] + hitIdCounts_.sum(blockStart, match),
            siblingsBefore_[match / kStride] + siblingCounts_.sum(blockStart, match)};
}

QPinfoData AllQPinfo::at(std::size_t match) const {
    QPinfoData stored;
    copyTo(match, stored);
    return stored;
}

void AllQPinfo::copyTo(std::size_t match, QPinfoData& into) const {
    const auto [hitIdsFrom, siblingsFrom] = listsFrom(match);
    const auto list = [](const NarrowNumbers& all, std::uint64_t from, std::uint64_t count,
                         std::vector<int>& numbers) {
        numbers.resize(count);
        for (std::uint64_t n = 0; n < count; ++n)
            numbers[n] = static_cast<int>(unzigzag(all[from + n]));
    };
    into.prettyRank = static_cast<int>(unzigzag(prettyRanks_[match]));
    into.firstProtAppearedIn = static_cast<int>(unzigzag(firstProtsAppearedIn_[match]));
    into.ambiguityGroupId = static_cast<int>(unzigzag(ambiguityGroupIds_[match]));
    into.unique = (ranks_[match] & 1) != 0;
    list(hitIds_, hitIdsFrom, hitIdCounts_[match], into.proteinHitIds);
    list(siblings_, siblingsFrom, siblingCounts_[match], into.ambiguitySiblings);
}

void AllQPinfo::finish() {
    // The table stores its rows in the order of its key, so that they mostly come sorted.
    bool sorted = true;
    for (std::size_t match = 1; match < size() && sorted; ++match) {
        sorted = keyOf(queryOfAdded(match - 1), rankOf(match - 1)) <
                 keyOf(queryOfAdded(match), rankOf(match));
    }
    if (!sorted)
        sortMatches();
    groupByQuery();
    for (NarrowNumbers* column :
         {&ranks_, &prettyRanks_, &firstProtsAppearedIn_, &ambiguityGroupIds_, &hitIdCounts_,
          &siblingCounts_, &hitIdsBefore_, &siblingsBefore_, &hitIds_, &siblings_, &queries_,
          &firstMatches_})
        column->shrinkToFit();
}

void AllQPinfo::sortMatches() {
    std::vector<std::size_t> order(size());
    for (std::size_t n = 0; n < order.size(); ++n)
        order[n] = n;
    const auto key = [&](std::size_t n) { return keyOf(queryOfAdded(n), rankOf(n)); };
    // A damaged cache may hold a match twice: the first row read counts, as it does for a match
    // read alone.
    std::ranges::stable_sort(order, {}, key);
    const auto repeated = std::ranges::unique(order, {}, key);
    order.erase(repeated.begin(), repeated.end());
    AllQPinfo sorted;
    for (const std::size_t n : order)
        sorted.add(queryOfAdded(n), rankOf(n), at(n));
    *this = std::move(sorted);
}

void AllQPinfo::groupByQuery() {
    for (std::size_t match = 0; match < size(); ++match) {
        if (match == 0 || addedQueries_[match] != addedQueries_[match - 1]) {
            queries_.push_back(addedQueries_[match]);
            firstMatches_.push_back(match);
        }
    }
    firstMatches_.push_back(size());
    addedQueries_ = NarrowNumbers();
}

std::size_t AllQPinfo::placeOf(int query, int rank) const {
    if (query < 1 || queries_.size() == 0)
        return size();
    const auto wanted = static_cast<std::uint64_t>(query);
    // The first query not before the one wanted, then the first of its ranks not before. Each
    // query is named once and in order, so that the one wanted lies no further on than its
    // distance from the first, and no further back from there than the queries missing between:
    // where few are missing, as in most searches, that leaves a few places to look at.
    const std::uint64_t firstQuery = queries_[0];
    if (wanted < firstQuery)
        return size();
    std::size_t high =
        static_cast<std::size_t>(std::min<std::uint64_t>(queries_.size(), wanted - firstQuery + 1));
    std::size_t low = 0;
    if (const std::uint64_t atHigh = queries_[high - 1]; atHigh >= wanted) {
        const std::uint64_t missing = atHigh - wanted;
        low = missing < high ? high - 1 - static_cast<std::size_t>(missing) : 0;
    } else {
        low = high;
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (queries_[middle] < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == queries_.size() || queries_[low] != wanted)
        return size();
    std::size_t first = firstMatches_[low];
    std::size_t last = firstMatches_[low + 1];
    // Most queries store their ranks from 1 on without a gap, which puts rank r r - 1 places on.
    if (rank >= 1 && static_cast<std::size_t>(rank) <= last - first &&
        rankOf(first + static_cast<std::size_t>(rank) - 1) == rank)
        return first + static_cast<std::size_t>(rank) - 1;
    while (first < last) {
        const std::size_t middle = first + (last - first) / 2;
        // In the order of the key, where a rank is unsigned.
        if (static_cast<std::uint32_t>(rankOf(middle)) < static_cast<std::uint32_t>(rank))
            first = middle + 1;
        else
            last = middle;
    }
    if (first == firstMatches_[low + 1] || rankOf(first) != rank)
        return size();
    return first;
}

std::optional<QPinfoData> AllQPinfo::find(int query, int rank) const {
    const std::size_t place = placeOf(query, rank);
    if (place == size())
        return std::nullopt;
    return at(place);
}

bool AllQPinfo::findInto(int query, int rank, QPinfoData& into) const {
    const std::size_t place = placeOf(query, rank);
    if (place == size())
        return false;
    copyTo(place, into);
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

std::optional<QPinfoData> storedQPinfo(std::span<const StoredValue> row) {
    QPinfoData stored;
    if (!storedQPinfoInto(row, stored))
        return std::nullopt;
    return stored;
}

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
        for (auto rows = connection_->run(otherSets ? kByKey : kInStoredOrder, {paramsId_}); rows;
             rows.next())
            addStoredMatch(all, rows.wholeNumber(0), rows.wholeNumber(1), readQPinfo(rows, 2));
    }
    if (!connection_->ok())
        return false;
    all.finish();
    SqlReadCaches& caches = readCaches();
    caches.keepAllQPinfo(std::move(all), isOpenForReading());
    caches.qpInfo = {};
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
    std::optional<QPinfoData> stored;
    // One row at most: the table's key is (params_id, query_id, rank_id).
    if (auto rows = connection_->run(
            "SELECT cached_data__q_p_info.pretty_rank, "
            "cached_data__q_p_info.prot_first_appeared_in, cached_data__q_p_info.is_unique, "
            "cached_data__q_p_info.protein_hit_ids, cached_data__q_p_info.ambiguity_group_id, "
            "cached_data__q_p_info.ambiguity_siblings FROM cached_data__q_p_info "
            "WHERE (((cached_data__q_p_info.params_id=?) AND (cached_data__q_p_info.query_id=?)) "
            "AND (cached_data__q_p_info.rank_id=?))",
            {paramsId_, query, rank})) {
        stored = readQPinfo(rows, 0);
    }
    if (matches.size() >= kMostMatchesKept)
        matches.clear();
    return matches.emplace(key, std::move(stored)).first->second;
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
    for (auto rows =
             connection.run("SELECT " + name + ".query_id, " + name + ".rank_id, " + name +
                                ".is_unique FROM " + name + " WHERE (" + set + "=?)" + order,
                            {paramsId});
         rows; rows.next()) {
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
    // Stable: of a match read twice, the first row counts, as it does for a match read alone.
    const auto place = [](const StoredMatchFacts::Read& match) {
        return std::pair(match.query, match.rank);
    };
    if (!std::ranges::is_sorted(read, {}, place))
        std::ranges::stable_sort(read, {}, place);
    return connection.ok();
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
    return uniqueness_.find(resultsFile_.getNumQueries(0), query, rank,
                            [this](std::vector<StoredMatchFacts::Read>& read) {
                                const std::lock_guard lock(mutex_);
                                return readEveryUniqueness(read);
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
