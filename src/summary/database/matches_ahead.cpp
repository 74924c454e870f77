// Reads ahead, in the order of the file, the matches that a walk over the hits of a summary read
// back from its cache is about to reload.

#include "platform/key_sorting.hpp"
#include "results/database/query_cache.hpp"
#include "summary/cache/summary_cache.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace kestrix_internal {

namespace {

/// The matches that the hits offered to a read ahead reload, read from the cache a few hits at a
/// time as the hits are offered in turn, into the thread's read ahead, which keeps the last few.
class MatchesOfHits {
public:
    /// Reads the matches of `hitsReadTogether` hits at a time.
    MatchesOfHits(const zv_peptidesummary_vxq& summary, vxq_cached_data::MatchesAhead& ahead,
                  int hitsReadTogether)
        : summary_(summary), ahead_(ahead), hitsReadTogether_(hitsReadTogether) {}

    /// The matches of `hit`, of a hit after the one asked for before.
    const QueryRankList& of(int hit) {
        // A hit's own protein and the members of its family hold the matches that its reload
        // and a walk over its members ask for. Its list adds those of the other proteins related
        // to it, about a tenth of them, which would be read ahead and never taken.
        const zv_peptidesumsql* sql = summary_.sqlCache();
        auto& members = ahead_.members;
        if (sql && (hit < ahead_.firstMember || hit > ahead_.lastMember)) {
            ahead_.firstMember = hit;
            ahead_.lastMember = hit + hitsReadTogether_ - 1;
            members.clear();
            for (const zv_peptidesumsql::MemberMatch& match :
                 sql->getMemberMatches(ahead_.firstMember, ahead_.lastMember))
                members.push_back({match.hit, match.query, match.rank});
            next_ = 0;
        }
        if (next_ >= members.size() || members[next_].hit > hit ||
            (next_ > 0 && members[next_ - 1].hit >= hit))
            next_ = static_cast<std::size_t>(
                std::ranges::lower_bound(members, hit, {},
                                         &vxq_cached_data::MatchesAhead::MemberMatch::hit) -
                members.begin());
        matches_.clear();
        for (; next_ < members.size() && members[next_].hit <= hit; ++next_) {
            if (members[next_].hit == hit)
                matches_.emplace_back(members[next_].query, members[next_].rank);
        }
        // A cache that stores nothing of a hit's members still lists the hit's matches.
        if (matches_.empty())
            matches_ = summary_.cache().getAllQpList(hit);
        return matches_;
    }

private:
    const zv_peptidesummary_vxq& summary_;
    vxq_cached_data::MatchesAhead& ahead_;
    int hitsReadTogether_;
    std::size_t next_ = 0;
    QueryRankList matches_;
};

/// Sorts `wanted`, whose kinds, queries and ranks are at most those given and none below 0, by
/// kind, query and rank, and leaves each match once: packed into one number each, where they fit,
/// in as few bits as the largest need, they sort several times faster than compared field by
/// field.
template <typename Wanted>
void sortPacked(std::vector<Wanted>& wanted, int mostType, int mostQuery, int mostRank) {
    constexpr int kKeyBits = 64;
    const int typeBits = std::bit_width(static_cast<unsigned int>(mostType));
    const int queryBits = std::bit_width(static_cast<unsigned int>(mostQuery));
    const int rankBits = std::bit_width(static_cast<unsigned int>(mostRank));
    if (typeBits + queryBits + rankBits > kKeyBits) {
        std::ranges::sort(wanted);
        wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());
        return;
    }
    std::vector<std::uint64_t> packed;
    packed.reserve(wanted.size());
    for (const Wanted& match : wanted)
        packed.push_back(static_cast<std::uint64_t>(match.type) << (queryBits + rankBits) |
                         static_cast<std::uint64_t>(match.query) << rankBits |
                         static_cast<std::uint64_t>(match.srcRank));
    sortKeysLeavingEachOnce(packed);
    const std::uint64_t rankMask = (std::uint64_t{1} << rankBits) - 1;
    const std::uint64_t queryMask = (std::uint64_t{1} << queryBits) - 1;
    wanted.resize(packed.size());
    for (std::size_t n = 0; n < packed.size(); ++n) {
        wanted[n].type = static_cast<int>(packed[n] >> (queryBits + rankBits));
        wanted[n].query = static_cast<int>((packed[n] >> rankBits) & queryMask);
        wanted[n].srcRank = static_cast<int>(packed[n] & rankMask);
    }
}

/// Sorts `wanted` by kind, query and rank, and leaves each match once. A walk hands over several
/// hundred thousand, a good share of them more than once, from a few kinds, queries numbered up to
/// those of the file and a few ranks each: marked in a table of bits by kind, query and rank, they
/// come out in order and each once in one pass over it, with no sort. A list whose table would
/// take many more bits than it has matches is packed into one number a match, in as few bits as
/// its largest query and rank need, and those are sorted.
template <typename Wanted>
void sortEachOnce(std::vector<Wanted>& wanted) {
    // A table takes at most this many bits for each match listed, and this many at least.
    constexpr std::size_t kMostBitsForEachMatch = 256;
    constexpr std::size_t kBitsAllowedAnyway = std::size_t{1} << 16;
    if (wanted.empty())
        return;
    const bool fits = std::ranges::all_of(wanted, [](const Wanted& match) {
        return match.type >= 0 && match.query >= 0 && match.srcRank >= 0;
    });
    if (!fits) {
        std::ranges::sort(wanted);
        wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());
        return;
    }
    const auto [leastType, mostType] = std::ranges::minmax(wanted, {}, &Wanted::type);
    const int mostQuery = std::ranges::max(wanted, {}, &Wanted::query).query;
    const int mostRank = std::ranges::max(wanted, {}, &Wanted::srcRank).srcRank;
    const auto sizeOf = [](int most) { return static_cast<std::size_t>(most) + 1; };
    const std::size_t types = sizeOf(mostType.type - leastType.type);
    const std::size_t queries = sizeOf(mostQuery);
    const std::size_t ranks = sizeOf(mostRank);
    const std::size_t mostBits =
        std::max(kBitsAllowedAnyway, kMostBitsForEachMatch * wanted.size());
    // Each factor is tested against what the others leave, so that no product overflows.
    if (types > mostBits || queries > mostBits / types || ranks > mostBits / (types * queries))
        return sortPacked(wanted, mostType.type, mostQuery, mostRank);
    const std::size_t perType = queries * ranks;
    const std::size_t bits = types * perType;
    constexpr std::size_t kWordBits = 64;
    std::vector<std::uint64_t> marked((bits + kWordBits - 1) / kWordBits, 0);
    const int firstType = leastType.type;
    for (const Wanted& match : wanted) {
        const std::size_t bit = static_cast<std::size_t>(match.type - firstType) * perType +
                                static_cast<std::size_t>(match.query) * ranks +
                                static_cast<std::size_t>(match.srcRank);
        marked[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    }
    wanted.clear();
    for (std::size_t word = 0; word < marked.size(); ++word) {
        for (std::uint64_t left = marked[word]; left != 0; left &= left - 1) {
            const std::size_t bit =
                word * kWordBits + static_cast<std::size_t>(std::countr_zero(left));
            const std::size_t ofType = bit % perType;
            Wanted& match = wanted.emplace_back();
            match.type = firstType + static_cast<int>(bit / perType);
            match.query = static_cast<int>(ofType / ranks);
            match.srcRank = static_cast<int>(ofType % ranks);
        }
    }
}

/// Has the rows that `ahead` reads next held lean where the matches that took rows since its
/// last read took them lean, and starts counting again.
void holdRowsAsAsked(vxq_cached_data::MatchesAhead& ahead) {
    ahead.rows.clear();
    ahead.rows.holdLean(!ahead.detailsAsked);
    ahead.detailsAsked = false;
}

} // namespace

void zv_peptidesummary_vxq::aboutToReloadHit(int hit) const {
    // A hit's matches lie all over the file, and each reloaded alone costs a statement that reads
    // a few pages of its own. Read together in the order of the file, one match's pages are
    // mostly those that the match before it read. Each is held only until its hit takes it, and
    // they are far fewer than the matches that the summary made without the cache keeps.
    vxq_cached_data::MatchesAhead& ahead = blocks_.ofThisThread().matchesAhead;
    const bool walksOn = ahead.rule.walksOn(hit);
    if (!walksOn) {
        ahead.rows.clear();
        ahead.members = {};
        ahead.firstMember = 0;
        ahead.lastMember = -1;
        readQueryInfoOf(*resfile_, {});
        ahead.rule.servesNone();
    }
    if (!isCacheOpen())
        return;
    const int numHits = cache().getNumHits();
    const auto queries = static_cast<std::size_t>(numQueries());
    if (!ahead.rule.wantsToRead(hit, queries, numHits, walksOn)) {
        // Each match of a hit read alone costs a seek through the key's index and a read of its
        // row. The first read ahead reads the places of the rows, and a walk near it has them
        // read now: the hits before it then read their rows alone by their places.
        if (!ahead.rule.serves(hit))
            readHitAhead(hit, ahead,
                         walksOn && ahead.rule.nearsFirstRead(hit, queries, numHits)
                             ? PlacesFirst::Always
                             : PlacesFirst::WhereTheyPay);
        return;
    }
    if (const zv_peptidesumsql* sql = sqlCache())
        sql->walksManyHits();
    std::vector<WantedMatch> wanted;
    constexpr int kHitsReadTogether = 64;
    MatchesOfHits matchesOf(*this, ahead, kHitsReadTogether);
    const auto addHit = [&](int next) { addWantedMatches(matchesOf.of(next), wanted); };
    int end = ahead.rule.offerHits(hit, numHits, addHit, [&] { return wanted.size(); });
    // The matches of a hit lie all over the file, so that the matches of a few hits are on most
    // of its pages: every read ahead reads nearly every page of the table, however few it takes.
    // One that the rule keeps small, as the first are, takes the matches of the hits after its
    // own as well, up to as many as the largest takes, which is what bounds the memory held: a
    // walk on through the hits then reads the table fewer times over.
    const std::size_t most = ahead.rule.mostMatches(static_cast<std::size_t>(numQueries()));
    for (; end <= numHits && wanted.size() < most; ++end)
        addHit(end);
    // A walk that reads ahead goes on through the hits and reads ahead again: the places of
    // the rows serve every read ahead after this one.
    holdRowsAsAsked(ahead);
    readMatchesAhead(wanted, ahead.rows, PlacesFirst::Always);
    ahead.rule.serves(hit, end);
}

void zv_peptidesummary_vxq::readHitAhead(int hit, vxq_cached_data::MatchesAhead& ahead,
                                         PlacesFirst places) const {
    // A hit that no read ahead serves has its own matches read together, rather than each on a
    // statement of its own as it reloads them: that reads nothing that the hit does not take.
    std::vector<WantedMatch> wanted;
    addWantedMatches(MatchesOfHits(*this, ahead, 1).of(hit), wanted);
    holdRowsAsAsked(ahead);
    readMatchesAhead(wanted, ahead.rows, places);
}

void zv_peptidesummary_vxq::addWantedMatches(const QueryRankList& matches,
                                             std::vector<WantedMatch>& wanted) const {
    for (const auto& [query, rank] : matches) {
        if (!matches_.contains(query, rank) || matches_.find(query, rank))
            continue;
        PSM_TYPE type = N_PSM_TYPES;
        bool noMatch = false;
        const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch);
        if (!noMatch && type >= 0 && type < N_PSM_TYPES && type != PSM_CROSSLINK && srcRank >= 1)
            wanted.push_back({type, query, srcRank});
    }
}

void zv_peptidesummary_vxq::readMatchesAhead(std::vector<WantedMatch>& wanted,
                                             vxq_cached_data::PackedRows& rows,
                                             PlacesFirst places) const {
    // The matches of each kind are read many in one statement, in the order of the file: the
    // pages that one needs are those that the matches before it have just read. The block
    // statement of a whole block reads every rank of ten queries, most of which the hits do not
    // want. Nor is the table read in one pass in the order it is stored, taking the rows listed:
    // a read ahead holds at most two rows a query, a small share of the rows of its kind, so a walk
    // reads ahead several times and every pass steps all the rows of the kind again; five passes
    // over a search of ten ranks cost more than finding each match through the key.
    using vxq_cached_data::ListedMatch;
    // Handed to the reader this many at a time, so that the lists made beside the rows stay
    // small however many are read ahead.
    constexpr std::ptrdiff_t kMatchesHandedOver = 1024;
    sortEachOnce(wanted);
    // A match built with its details keeps its query's charge and mass over charge: for rows
    // held with the details, those are read here in lists as well. A lean match asks for none of
    // the query's values, and the list before is let go.
    std::vector<int> queries;
    if (!rows.holdsLean()) {
        queries.reserve(wanted.size());
        for (const WantedMatch& match : wanted)
            queries.push_back(match.query);
        // Sorted already where the matches are all of one kind, as they mostly are.
        if (!std::ranges::is_sorted(queries))
            std::ranges::sort(queries);
        queries.erase(std::ranges::unique(queries).begin(), queries.end());
    }
    rows.clear();
    if (!readQueryInfoOf(*resfile_, queries))
        return;
    rows.reserve(wanted.size());
    std::vector<ListedMatch> listed;
    std::vector<ListedMatch> unread;
    // Once read, the places of a file and kind serve every read ahead after, on every thread.
    vxq_cached_data::RowPlacesOfFiles& placesOfRows = blocks_.rowPlaces();
    const bool readsPlaces = places == PlacesFirst::Always || placesPay(wanted.size());
    // Made only for matches read alone, and kept for all of them.
    std::unique_ptr<vxq_cached_data::PeptideBlock> block;
    for (auto first = wanted.begin(); first != wanted.end();) {
        const int type = first->type;
        // The end of the kind is sought no further than one hand-over: sought from each, it would
        // walk the rest of a kind of many matches again and again.
        const auto last =
            std::ranges::find_if(first, first + std::min(wanted.end() - first, kMatchesHandedOver),
                                 [&](const WantedMatch& match) { return match.type != type; });
        listed.clear();
        for (auto match = first; match != last; ++match)
            listed.push_back({match->query, match->srcRank});
        first = last;
        // The peptides of a crosslinked match are read with it, by loadPeptideBlock().
        if (type == PSM_CROSSLINK) {
            unread.insert(unread.end(), listed.begin(), listed.end());
        } else if (!vxq_cached_data::loadListedMatches(
                       *resfile_, type, listed, blocks_.readers(),
                       [&](const ListedMatch& match, vxq_cached_data::PeptideRow& row) {
                           rows.put(
                               vxq_cached_data::MatchesAhead::key(match.query, type, match.rank),
                               row);
                       },
                       unread, &placesOfRows, readsPlaces)) {
            // The failure is recorded; the matches not read are read as they are reloaded.
            return;
        }
        if (!unread.empty() && !block)
            block = std::make_unique<vxq_cached_data::PeptideBlock>();
        for (const ListedMatch& match : unread)
            readMatchAlone({type, match.query, match.rank}, *block, rows);
        unread.clear();
    }
}

bool zv_peptidesummary_vxq::placesPay(std::size_t matches) const {
    // In a search of 5,000 queries, reading the places costs about 1,700 instructions for each
    // row of the kind, and a match sought by its place costs about 5,200 where one through the key
    // costs 7,900: the places pay once a walk reads ahead about two thirds of the rows of the
    // kind. A walk that reads this many ahead at once is such a walk.
    constexpr int kQueriesForEachMatch = 2;
    return matches >= static_cast<std::size_t>(std::max(numQueries(), 0) / kQueriesForEachMatch);
}

void zv_peptidesummary_vxq::readMatchAlone(const WantedMatch& match,
                                           vxq_cached_data::PeptideBlock& block,
                                           vxq_cached_data::PackedRows& ahead) const {
    vxq_cached_data::QueryPeptideSlot& read =
        block[static_cast<std::size_t>(vxq_cached_data::slotOf(match.query))];
    // The statement fills no slot that holds the query already.
    read.query = -1;
    if (!vxq_cached_data::loadPeptideBlock(*resfile_, block, match.query, match.type,
                                           /*wholeBlock=*/false, &blocks_.readers(),
                                           match.srcRank) ||
        read.query != match.query || !read.loaded)
        return;
    const auto& rows = read.byType[static_cast<std::size_t>(match.type)].byPart[PSM_COMPLETE];
    if (const vxq_cached_data::PeptideRow* row = rows.find(match.srcRank))
        ahead.put(vxq_cached_data::MatchesAhead::key(match.query, match.type, match.srcRank), *row);
}

const vxq_cached_data::QueryPeptideSlot*
zv_peptidesummary_vxq::slotReadAhead(int query, PSM_TYPE type, int srcRank, bool lean) const {
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    vxq_cached_data::MatchesAhead& ahead = blocks.matchesAhead;
    if (isCacheOpen())
        ahead.rule.reloaded();
    // A crosslinked match is read with both its peptides, which are not read ahead.
    if (type == PSM_CROSSLINK)
        return nullptr;
    const std::uint64_t key = vxq_cached_data::MatchesAhead::key(query, type, srcRank);
    if (vxq_cached_data::CopiesAhead& copies = blocks.copiesAhead; copies.lentKey == key) {
        copies.lentKey.reset();
        return &copies.lent;
    }
    if (!lean) {
        ahead.detailsAsked = true;
        // The rows held lean serve none of the matches that the walk builds from now on: the
        // next hit reads ahead again, with the details, rather than leave every match of the
        // hits that they were read for to a statement of its own.
        if (ahead.rows.holdsLean()) {
            ahead.rows.clear();
            ahead.rule.servesNone();
            return nullptr;
        }
    }
    // The slot's row keeps the storage of its texts from one match to the next. The key's slot
    // of the table is found once, for the row and for letting it go.
    if (!ahead.rows.takeInto(key, [&]() -> vxq_cached_data::PeptideRow& {
            return lendingRow(ahead.lent, query, type, srcRank);
        }))
        return nullptr;
    ahead.lent.lean = ahead.rows.holdsLean();
    return &ahead.lent;
}

vxq_cached_data::PeptideRow&
zv_peptidesummary_vxq::lendingRow(vxq_cached_data::QueryPeptideSlot& slot, int query, PSM_TYPE type,
                                  int srcRank) {
    for (auto& kind : slot.byType) {
        for (auto& part : kind.byPart)
            part.clear();
    }
    slot.query = query;
    slot.loaded = true;
    slot.lean = false;
    return slot.byType[static_cast<std::size_t>(type)].byPart[PSM_COMPLETE][srcRank];
}

} // namespace kestrix_internal
