// The matches of each hit, what is stored of each match, and the query lists of a summary, as
// the SQL summary cache gives them back.

#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"

#include <algorithm>
#include <limits>
#include <optional>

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

bool AllQPinfo::add(int query, int rank, const QPinfoData& stored) {
    // The lists' places are 32-bit: a cache whose lists hold more numbers is read match by match.
    constexpr std::size_t kMostNumbers = std::numeric_limits<std::uint32_t>::max();
    if (stored.proteinHitIds.size() > kMostNumbers - hitIds_.size() ||
        stored.ambiguitySiblings.size() > kMostNumbers - siblings_.size())
        return false;
    matches_.push_back({.key = keyOf(query, rank),
                        .prettyRank = stored.prettyRank,
                        .firstProtAppearedIn = stored.firstProtAppearedIn,
                        .ambiguityGroupId = stored.ambiguityGroupId,
                        .unique = stored.unique,
                        .hitIdsFrom = static_cast<std::uint32_t>(hitIds_.size()),
                        .siblingsFrom = static_cast<std::uint32_t>(siblings_.size())});
    hitIds_.insert(hitIds_.end(), stored.proteinHitIds.begin(), stored.proteinHitIds.end());
    siblings_.insert(siblings_.end(), stored.ambiguitySiblings.begin(),
                     stored.ambiguitySiblings.end());
    return true;
}

void AllQPinfo::finish() {
    // The table stores its rows in the order of its key, so that they mostly come sorted.
    if (!std::ranges::is_sorted(matches_, std::ranges::less_equal{}, &Match::key))
        sortMatches();
    matches_.shrink_to_fit();
    hitIds_.shrink_to_fit();
    siblings_.shrink_to_fit();
}

void AllQPinfo::sortMatches() {
    std::vector<std::size_t> order(matches_.size());
    for (std::size_t n = 0; n < order.size(); ++n)
        order[n] = n;
    // A damaged cache may hold a match twice: the first row read counts, as it does for a match
    // read alone.
    std::ranges::stable_sort(order, {}, [&](std::size_t n) { return matches_[n].key; });
    const auto repeated =
        std::ranges::unique(order, {}, [&](std::size_t n) { return matches_[n].key; });
    order.erase(repeated.begin(), repeated.end());
    // Where the lists of each match end, as they were added.
    const auto end = [&](std::size_t n, std::uint32_t Match::*from, const std::vector<int>& all) {
        return n + 1 < matches_.size() ? matches_[n + 1].*from
                                       : static_cast<std::uint32_t>(all.size());
    };
    std::vector<Match> matches;
    std::vector<int> hitIds;
    std::vector<int> siblings;
    matches.reserve(order.size());
    for (const std::size_t n : order) {
        Match match = matches_[n];
        const auto copy = [&](std::uint32_t Match::*from, const std::vector<int>& all,
                              std::vector<int>& into) {
            const std::uint32_t first = match.*from;
            match.*from = static_cast<std::uint32_t>(into.size());
            into.insert(into.end(), all.begin() + first, all.begin() + end(n, from, all));
        };
        copy(&Match::hitIdsFrom, hitIds_, hitIds);
        copy(&Match::siblingsFrom, siblings_, siblings);
        matches.push_back(match);
    }
    matches_ = std::move(matches);
    hitIds_ = std::move(hitIds);
    siblings_ = std::move(siblings);
}

std::optional<QPinfoData> AllQPinfo::find(int query, int rank) const {
    const std::int64_t key = keyOf(query, rank);
    const auto at = std::ranges::lower_bound(matches_, key, {}, &Match::key);
    if (at == matches_.end() || at->key != key)
        return std::nullopt;
    const auto list = [&](std::uint32_t Match::*from, const std::vector<int>& all) {
        const auto next = at + 1;
        const std::uint32_t last =
            next != matches_.end() ? (*next).*from : static_cast<std::uint32_t>(all.size());
        return std::vector<int>(all.begin() + (*at).*from, all.begin() + last);
    };
    return QPinfoData{
        at->prettyRank, at->firstProtAppearedIn,           at->ambiguityGroupId,
        at->unique,     list(&Match::hitIdsFrom, hitIds_), list(&Match::siblingsFrom, siblings_)};
}

bool zv_peptidesumsql::readAllQPinfo() const {
    AllQPinfo all;
    // Through the key, which holds the set's rows together and in order: a cache that stores
    // several sets would otherwise have all of theirs read too.
    for (auto rows = connection_->run(
             "SELECT cached_data__q_p_info.query_id, cached_data__q_p_info.rank_id, "
             "cached_data__q_p_info.pretty_rank, cached_data__q_p_info.prot_first_appeared_in, "
             "cached_data__q_p_info.is_unique, cached_data__q_p_info.protein_hit_ids, "
             "cached_data__q_p_info.ambiguity_group_id, cached_data__q_p_info.ambiguity_siblings "
             "FROM cached_data__q_p_info WHERE (cached_data__q_p_info.params_id=?)",
             {paramsId_});
         rows; rows.next()) {
        const std::int64_t query = rows.integer(0);
        const std::int64_t rank = rows.integer(1);
        // No question names a match whose numbers are beyond an int.
        if (query < 1 || query > std::numeric_limits<int>::max() ||
            rank < std::numeric_limits<int>::min() || rank > std::numeric_limits<int>::max())
            continue;
        if (!all.add(static_cast<int>(query), static_cast<int>(rank), readQPinfo(rows, 2)))
            return false;
    }
    if (!connection_->ok())
        return false;
    all.finish();
    SqlReadCaches& caches = readCaches();
    caches.allQPinfo = std::move(all);
    caches.qpInfo = {};
    return true;
}

const std::vector<QpListData>& zv_peptidesumsql::loadQpListBlock(int hit) const {
    auto& cache = readCaches().qpLists;
    if (const auto* slot = cache.find(hit))
        return *slot;
    const std::int64_t start = cache.blockStart(hit);
    std::decay_t<decltype(cache)>::Block block;
    // A hit's matches come before its ignored matches, each in the order they were stored.
    for (auto rows = connection_->run(
             "SELECT cached_protein_inference__q_p_list.params_id, "
             "cached_protein_inference__q_p_list.hit_id, "
             "cached_protein_inference__q_p_list.query_shift, "
             "cached_protein_inference__q_p_list.local_q, cached_protein_inference__q_p_list.p, "
             "cached_protein_inference__q_p_list.ignored, "
             "cached_protein_inference__q_p_list.score, "
             "cached_protein_inference__q_p_list.intensity "
             "FROM cached_protein_inference__q_p_list "
             "WHERE (((cached_protein_inference__q_p_list.params_id=?) AND "
             "(cached_protein_inference__q_p_list.hit_id>=?)) AND "
             "(cached_protein_inference__q_p_list.hit_id<=?)) "
             "ORDER BY cached_protein_inference__q_p_list.hit_id ASC, "
             "cached_protein_inference__q_p_list.ignored ASC, "
             "cached_protein_inference__q_p_list.rowid ASC",
             {paramsId_, start, cache.blockEnd(start)});
         rows; rows.next()) {
        if (const auto slot = cache.slotOf(start, rows.integer(1)))
            block[*slot].push_back({rows.boolean(5),
                                    static_cast<int>(rows.integer(2) + rows.integer(3)),
                                    static_cast<int>(rows.integer(4))});
    }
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
    if (caches.allQPinfo)
        return caches.lastQPinfo = caches.allQPinfo->find(query, rank);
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
    auto rows = connection_->run(
        "SELECT cached_data__query_list.query_list FROM cached_data__query_list "
        "WHERE ((cached_data__query_list.params_id=?) AND (cached_data__query_list.flag=?))",
        {paramsId_, flag});
    return rows ? rows.text(0) : std::string();
}

std::optional<bool> zv_peptidesumsql::isUniqueWithSubsets(int query, int rank) const {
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
