// Reads the rows of the matches that a caller copies: of a summary that keeps the parts read for
// copies, each query's once for all its matches in hits; otherwise the rows of the matches about
// to be copied, read ahead in the order of the file where the caller copies the matches of one
// hit after another.

#include "kestrix/results/results_database.hpp"
#include "results/database/query_cache.hpp"
#include "sql/indexed_rows.hpp"
#include "summary/database/block_pages.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/peptide_impl.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kestrix_internal {

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_vxq::loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const {
    // A row lent to a match that was not built from it is not left for another, nor one that a
    // failed load or lending may have left half written.
    std::optional<std::uint64_t>& lentKey = blocks_.ofThisThread().copiesAhead.lentKey;
    lentKey.reset();
    detailsAskedFor_.store(true, std::memory_order_relaxed);
    std::unique_ptr<zv_peptide_impl_reloadable> part;
    try {
        lendRowToCopy(type, query, srcRank, rank);
        part = zv_peptidesummarybase::loadReloadablePart(type, query, srcRank, rank);
    } catch (...) {
        lentKey.reset();
        throw;
    }
    lentKey.reset();
    return part;
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_vxq::reloadCopysPart(PSM_TYPE type, int query, int srcRank, int rank) const {
    // Rows are lent from what the summary's own matches say of their hits, which the summary's
    // thread may be changing meanwhile: a copy that reads its part again reads its own row.
    return zv_peptidesummarybase::loadReloadablePart(type, query, srcRank, rank);
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_vxq::loadCopysPart(PSM_TYPE type, int query, int srcRank, int rank) const {
    // A summary that keeps what its matches read for their copies gives those matches their
    // parts as it reads them. The rows of a query are read once for all its matches in hits,
    // most of which are copied later, in hits to come: read alone, each would cost a statement or
    // a seek that reads a few pages all over the file. A summary read back from its cache, or
    // that keeps no parts, reads the rows of the copies' matches ahead as it reloads them.
    if (!keepsPartsReadForCopies() || isCacheOpen() || type < 0 || type >= N_PSM_TYPES ||
        type == PSM_CROSSLINK || srcRank < 1)
        return loadReloadablePart(type, query, srcRank, rank);
    noteCopyOf(query, rank);
    CopiedMatch copied{type, query, srcRank, rank, nullptr};
    const zv_peptide* held = matches_.find(query, rank);
    if (const int hit = held && inference() ? held->getFirstProtAppearedIn() : 0; hit >= 1) {
        vxq_cached_data::CopiedQueries& ahead = blocks_.ofThisThread().copiedQueries;
        walkCopiedQueriesTo(hit, ahead, copied);
        if (!copied.part)
            readHitForCopies(hit, ahead, copied);
    }
    if (!copied.part)
        readQueryForCopies(type, query, copied);
    if (!copied.part)
        copied.part = zv_peptidesummarybase::loadReloadablePart(type, query, srcRank, rank);
    return std::move(copied.part);
}

template <typename Forget, typename ReadAhead>
void zv_peptidesummary_vxq::followCopiesTo(int hit, int& lastHit, std::size_t& behind,
                                           HitReadAhead& rule, Forget&& forget,
                                           ReadAhead&& readAhead) const {
    // Copies of the matches of one hit after another read what the next hits' matches need
    // together, in the order of the file, where one match's pages are mostly those that the
    // match before it read, by the rule that a walk reloading the hits from a cache follows.
    constexpr std::size_t kCopiesBehindBefore = 64;
    // A hit whose matches were all served with the hits before it asks for nothing.
    constexpr int kHitsSkipped = 4;
    // A match of the hits read ahead that was not served there is read alone. A copy of one of
    // those hits is one of the walk's: it ends a row of copies from well before, which would
    // otherwise go on through every hit read ahead and let go of what was read for them.
    if (rule.serves(hit)) {
        behind = 0;
        rule.reloaded();
        return;
    }
    // The hit walked is the latest first hit of the matches copied: a hit holds matches of the
    // hits before it too. Many copies in a row from well before it begin a walk again.
    if (hit + kHitsSkipped < lastHit) {
        if (++behind == kCopiesBehindBefore) {
            forget();
            rule.servesNone();
            rule.walksOn(hit);
            lastHit = hit;
            behind = 0;
        }
        return;
    }
    behind = 0;
    rule.reloaded();
    if (hit <= lastHit)
        return;
    const int numHits = inference()->getNumberOfHits();
    // Hits skipped are walked on through; a hit further on begins a walk.
    int next = hit > lastHit + kHitsSkipped + 1 ? hit : lastHit + 1;
    lastHit = hit;
    while (next <= hit) {
        const bool walksOn = rule.walksOn(next);
        if (!walksOn) {
            forget();
            rule.servesNone();
        }
        if (!rule.wantsToRead(next, static_cast<std::size_t>(numQueries()), numHits, walksOn)) {
            ++next;
            continue;
        }
        std::vector<WantedMatch> wanted;
        const int end = rule.offerHits(
            next, numHits, [&](int offered) { addMatchesToCopy(offered, wanted); },
            [&] { return wanted.size(); });
        readAhead(wanted);
        rule.serves(next, end);
        // The copies of the hits read ahead need nothing more of the summary: the walk goes on
        // through them.
        for (int served = next + 1; served < end; ++served)
            rule.walksOn(served);
        lastHit = std::max(hit, end - 1);
        next = end;
    }
}

void zv_peptidesummary_vxq::walkCopiedQueriesTo(int hit, vxq_cached_data::CopiedQueries& ahead,
                                                CopiedMatch& copied) const {
    // Copies in any other order than hit after hit read their queries alone, as queries read for
    // hits that such a caller may never come to would cost more reads than they save, and keep
    // parts that nobody asks for.
    followCopiesTo(
        hit, ahead.lastHit, ahead.behind, ahead.rule, [] {},
        [&](std::vector<WantedMatch>& wanted) {
            readQueriesForCopies(wanted, copied, /*readsAhead=*/true);
        });
}

void zv_peptidesummary_vxq::readHitForCopies(int hit, vxq_cached_data::CopiedQueries& ahead,
                                             CopiedMatch& copied) const {
    // Before the copies have walked far enough for a read ahead, the first hits' queries are read
    // hit by hit: once a second match of the hit walked would be read alone, the caller is
    // copying that hit's matches, and the queries of the rest are read together, in the order of
    // the file, rather than each on a seek of its own. A caller who copies one match of each hit
    // reads only those matches' queries.
    if (hit != ahead.lastHit || ahead.rule.serves(hit) || ahead.hitReadTogether == hit)
        return;
    if (ahead.hitReadAlone != hit) {
        ahead.hitReadAlone = hit;
        return;
    }
    ahead.hitReadTogether = hit;
    std::vector<WantedMatch> wanted;
    addMatchesToCopy(hit, wanted);
    // The copies of the hit's matches that follow find their parts held and ask the summary for
    // nothing: they count here as the copies made in turn that the rule for a read ahead counts.
    for (std::size_t copy = 0; copy < wanted.size(); ++copy)
        ahead.rule.reloaded();
    readQueriesForCopies(wanted, copied, /*readsAhead=*/false);
}

void zv_peptidesummary_vxq::readQueriesForCopies(const std::vector<WantedMatch>& wanted,
                                                 CopiedMatch& copied, bool readsAhead) const {
    const std::vector<QueryToCopy> queries = queriesToCopy(wanted, readsAhead);
    // Reading a match asks for its query's values too: they are read in lists as well.
    std::vector<int> numbers;
    numbers.reserve(queries.size());
    for (const QueryToCopy& query : queries)
        numbers.push_back(query.query);
    std::ranges::sort(numbers);
    numbers.erase(std::ranges::unique(numbers).begin(), numbers.end());
    if (!readQueryInfoOf(*resfile_, numbers))
        return;
    // A run of queries that follow each other is read in one walk over the pages; where the
    // pages cannot be read, each query is read as a block would read it. The rows of a run are
    // held until its parts are built: a run is a few blocks at most, whose pages the next run
    // finds still at hand.
    constexpr std::ptrdiff_t kMostQueriesReadTogether = 8 * vxq_cached_data::kBlockSize;
    for (auto at = queries.begin(); at != queries.end();) {
        auto end = std::next(at);
        while (end != queries.end() && end - at < kMostQueriesReadTogether &&
               end->type == at->type && end->query == std::prev(end)->query + 1)
            ++end;
        const auto type = static_cast<PSM_TYPE>(at->type);
        if (!readPagesForCopies(type, std::span(at, end), copied)) {
            for (const QueryToCopy& query : std::span(at, end))
                readQueryForCopies(type, query.query, copied, query.wholeBlock);
        }
        at = end;
    }
}

void zv_peptidesummary_vxq::addRanksToCopy(PSM_TYPE type, int query, const CopiedMatch& copied,
                                           std::vector<RankToCopy>& ranks) const {
    for (int rank = 1; rank <= matches_.maxRank(); ++rank) {
        if (copied.query == query && copied.rank == rank) {
            if (copied.type == type && !copied.part)
                ranks.push_back({query, copied.srcRank, rank, nullptr});
            continue;
        }
        if (const auto held = partForCopiesOf(query, rank, type))
            ranks.push_back({query, held->srcRank, rank, held->match});
    }
}

bool zv_peptidesummary_vxq::readPagesForCopies(PSM_TYPE type, std::span<const QueryToCopy> queries,
                                               CopiedMatch& copied) const {
    using vxq_cached_data::PeptideRow;
    using Choice = IndexedRows::Choice;
    // The queries lie in one file, in the summary's order.
    int shift = 0;
    const zentavo::zv_vorlexresfile_vxq* file = nullptr;
    for (const QueryToCopy& query : queries) {
        int srcQuery = 0;
        int fileId = 0;
        if (query.query < 1 || query.query > numQueries() ||
            !resfile_->getSrcQueryAndFileIdForMultiFile(query.query, srcQuery, fileId) ||
            srcQuery < 1)
            return false;
        const zentavo::zv_vorlexresfile_vxq* own = resfile_->getResfile(fileId);
        if (!own || (file && (own != file || query.query - srcQuery != shift)))
            return false;
        file = own;
        shift = query.query - srcQuery;
    }
    std::vector<RankToCopy> ranks;
    for (const QueryToCopy& query : queries)
        addRanksToCopy(type, query.query, copied, ranks);
    if (ranks.empty())
        return true;
    // In the order of the key, as the walk over the pages gives the rows.
    std::ranges::sort(ranks, {},
                      [](const RankToCopy& rank) { return std::pair(rank.query, rank.srcRank); });
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    auto& read = blocks.copiedQueries.rows;
    read.clear();
    {
        vxq_cached_data::BlockReaders::Lease lease = blocks_.readers().lease(*file);
        // The links, monolinks and substitutions of a match lie in tables of their own, which a
        // block reads through SQLite.
        IndexedRows* pages = lease.rowsOfPages(vxq_cached_data::PagedTable::Peptides);
        if (!pages || lease.mayHaveRows("psm__linked_sites") ||
            lease.mayHaveRows("psm__monolinks") || lease.mayHaveRows("psm__substitutions"))
            return false;
        // The entries come in the order of the key, as the ranks to copy stand: the next rank
        // wanted is the first that does not come before the entry.
        std::size_t wanted = 0;
        const auto keyOf = [](const RankToCopy& rank) {
            return std::pair<std::int64_t, std::int64_t>(rank.query, rank.srcRank);
        };
        constexpr std::size_t kEntryColumns = std::size(vxq_cached_data::kPeptideKeyColumns) + 1;
        // The key and rowid of the entry before, once one has been met.
        std::array<std::int64_t, kEntryColumns> before{};
        bool metOne = false;
        const auto select = [&](std::span<const StoredValue> entry) {
            using namespace vxq_cached_data;
            // Any other entry is for SQLite to read.
            if (entry.size() != kEntryColumns)
                return Choice::Fail;
            // So is one that does not come after the entry before it, as in a damaged index:
            // the statements of the queries alone, which seek each query's entries, would not
            // all meet it where one walk over the run does. Both are checked in one pass, which
            // replaces the entry before as it goes: a failure ends the walk.
            int order = metOne ? 0 : 1;
            for (std::size_t n = 0; n < kEntryColumns; ++n) {
                if (!entry[n].isInteger())
                    return Choice::Fail;
                const std::int64_t value = entry[n].integer;
                if (order == 0)
                    order = before[n] < value ? 1 : before[n] > value ? -1 : 0;
                before[n] = value;
            }
            if (order <= 0)
                return Choice::Fail;
            metOne = true;
            if (entry[kPeptideKeyType].integer != type ||
                entry[kPeptideKeyPart].integer != PSM_COMPLETE)
                return Choice::Skip;
            const auto key =
                std::pair(entry[kPeptideKeyQuery].integer + shift, entry[kPeptideKeyRank].integer);
            while (wanted < ranks.size() && keyOf(ranks[wanted]) < key)
                ++wanted;
            return wanted < ranks.size() && keyOf(ranks[wanted]) == key ? Choice::Read
                                                                        : Choice::Skip;
        };
        const auto take = [&](std::span<const StoredValue>, std::span<const StoredValue> row) {
            // A key met twice leaves its last row, as a block keeps it.
            auto& [index, into] =
                !read.empty() && read.back().first == wanted ? read.back() : read.append();
            index = wanted;
            into.reset();
            return vxq_cached_data::readPeptideRowOfPages(row, into, /*lean=*/false);
        };
        // The rows are handed over only once all are read, so that those of a read that fails
        // come from SQLite alone.
        if (!pages->read(queries.front().query - shift, queries.back().query - shift,
                         static_cast<int>(std::size(vxq_cached_data::kPeptideRowColumns)), select,
                         take, /*seeksEach=*/false))
            return false;
    }
    // Built once the pages are let go of: the query's values may take a statement.
    std::optional<QuerySpectrum> spectrum;
    int spectrumOfQuery = 0;
    for (auto& [index, row] : read) {
        const RankToCopy& rank = ranks[index];
        if (spectrumOfQuery != rank.query) {
            spectrum = spectrumOf(rank.query);
            spectrumOfQuery = rank.query;
        }
        std::unique_ptr<zv_peptide_impl_reloadable> part = linearPartOf(rank.query, row, *spectrum);
        if (!rank.held) {
            copied.part = std::move(part);
            continue;
        }
        rank.held->keepPartForCopies(std::move(part));
        if (rank.held->holdsReloadable())
            noteKeptForCopies(rank.query, rank.rank);
    }
    read.clear();
    return true;
}

std::vector<zv_peptidesummary_vxq::QueryToCopy>
zv_peptidesummary_vxq::queriesToCopy(const std::vector<WantedMatch>& wanted,
                                     bool readsAhead) const {
    // Two queries of a block read alone read about as many pages as the whole block.
    constexpr std::ptrdiff_t kQueriesForWholeBlock = 2;
    constexpr int kBlockSize = vxq_cached_data::kBlockSize;
    // By kind, then query: the order of the file.
    std::vector<QueryToCopy> queries;
    queries.reserve(wanted.size());
    for (const WantedMatch& match : wanted) {
        if (match.query >= 1)
            queries.push_back({match.type, match.query, /*wholeBlock=*/false});
    }
    std::ranges::sort(queries);
    queries.erase(std::ranges::unique(queries).begin(), queries.end());
    if (!readsAhead)
        return queries;
    // Read ahead, the queries of the next hits lie so close together that blocks hold several:
    // read alone, each would walk down to pages that its neighbours read again, and the walk's
    // copies come to the matches of the block's other queries too. Such a block is read whole,
    // in one walk, and gives the matches in hits of all its queries their parts.
    std::vector<QueryToCopy> read;
    read.reserve(queries.size());
    for (auto at = queries.begin(); at != queries.end();) {
        const int block = (at->query - 1) / kBlockSize;
        const auto end = std::find_if(at, queries.end(), [&](const QueryToCopy& next) {
            return next.type != at->type || (next.query - 1) / kBlockSize != block;
        });
        if (end - at < kQueriesForWholeBlock) {
            read.insert(read.end(), at, end);
        } else {
            const int first = block * kBlockSize + 1;
            const int last = std::min(first + kBlockSize - 1, numQueries());
            for (int query = first; query <= last; ++query)
                read.push_back({at->type, query, /*wholeBlock=*/true});
        }
        at = end;
    }
    return read;
}

void zv_peptidesummary_vxq::readQueryForCopies(PSM_TYPE type, int query, CopiedMatch& copied,
                                               bool wholeBlock) const {
    if (query < 1 || query > numQueries())
        return;
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    // Every rank of the query, whole, into the thread's slot of the query, where the parts below
    // are built from.
    auto& slots = blocks.peptides[static_cast<std::size_t>(type)];
    if (!vxq_cached_data::loadPeptideBlock(*resfile_, slots, query, type, wholeBlock,
                                           &blocks_.readers(),
                                           /*rank=*/0, /*topOnly=*/false, /*lean=*/false))
        return;
    const vxq_cached_data::QueryPeptideSlot& slot =
        slots[static_cast<std::size_t>(vxq_cached_data::slotOf(query))];
    // The parts are built straight from the slot's rows, as loadReloadablePart() would build
    // them once it had found the same slot; the query's spectrum is looked up once for all.
    std::optional<QuerySpectrum> spectrum;
    const auto partOf = [&](int srcRank, int rank) -> std::unique_ptr<zv_peptide_impl_reloadable> {
        if (slot.query != query)
            return zv_peptidesummarybase::loadReloadablePart(type, query, srcRank, rank);
        const vxq_cached_data::PeptideRow* row =
            slot.loaded
                ? slot.byType[static_cast<std::size_t>(type)].byPart[PSM_COMPLETE].find(srcRank)
                : nullptr;
        if (!row)
            return nullptr;
        if (!spectrum)
            spectrum = spectrumOf(query);
        return linearPartOf(query, *row, *spectrum);
    };
    for (int rank = 1; rank <= matches_.maxRank(); ++rank) {
        if (copied.query == query && copied.rank == rank) {
            if (copied.type == type && !copied.part)
                copied.part = partOf(copied.srcRank, rank);
            continue;
        }
        const auto held = partForCopiesOf(query, rank, type);
        if (!held)
            continue;
        held->match->keepPartForCopies(partOf(held->srcRank, rank));
        if (held->match->holdsReloadable())
            noteKeptForCopies(query, rank);
    }
}

void zv_peptidesummary_vxq::lendRowToCopy(PSM_TYPE type, int query, int srcRank, int rank) const {
    // A copy reads the whole row of its match, which the summary holds only in part: a statement
    // of its own that reads a few pages all over the file. A summary read back from its cache
    // reads the matches of its hits ahead as it reloads them.
    if (isCacheOpen() || !inference() || type < 0 || type >= N_PSM_TYPES || type == PSM_CROSSLINK ||
        srcRank < 1)
        return;
    const zv_peptide* held = matches_.find(query, rank);
    const int hit = held ? held->getFirstProtAppearedIn() : 0;
    if (hit < 1)
        return;
    vxq_cached_data::CopiesAhead& ahead = blocks_.ofThisThread().copiesAhead;
    walkCopiesTo(hit, ahead);
    const std::uint64_t key = vxq_cached_data::MatchesAhead::key(query, type, srcRank);
    const vxq_cached_data::PackedRows* rows = rowsToLend(ahead, hit, key);
    // The row goes straight into the slot that the copy's part is built from.
    if (rows && rows->copyTo(key, lendingRow(ahead.lent, query, type, srcRank)))
        ahead.lentKey = key;
}

const vxq_cached_data::PackedRows*
zv_peptidesummary_vxq::rowsToLend(vxq_cached_data::CopiesAhead& ahead, int hit,
                                  std::uint64_t key) const {
    if (ahead.rows.rows.contains(key))
        return &ahead.rows.rows;
    // Before the copies have walked far enough for a read ahead, and in a walk that goes
    // elsewhere, the matches of the hit walked are read alone. Once a second of them would be,
    // the caller is copying that hit's matches: the rest are read together, in the order of the
    // file, rather than each on a statement of its own. A caller who copies one match of a hit
    // reads only that one.
    if (hit != ahead.lastHit)
        return nullptr;
    if (ahead.hitRowsOf != hit && ahead.hitReadAlone == hit) {
        std::vector<WantedMatch> wanted;
        addMatchesToCopy(hit, wanted);
        readMatchesAhead(wanted, ahead.hitRows);
        ahead.hitRowsOf = hit;
    }
    if (ahead.hitRowsOf == hit && ahead.hitRows.contains(key))
        return &ahead.hitRows;
    ahead.hitReadAlone = hit;
    return nullptr;
}

void zv_peptidesummary_vxq::walkCopiesTo(int hit, vxq_cached_data::CopiesAhead& ahead) const {
    // Copies in any other order than hit after hit read alone, as rows read ahead for hits that
    // such a caller may never come to would cost more reads than they save. The rows are held
    // only until the next are read.
    followCopiesTo(
        hit, ahead.lastHit, ahead.behind, ahead.rows.rule, [&] { ahead.rows.rows.clear(); },
        [&](std::vector<WantedMatch>& wanted) { readMatchesAhead(wanted, ahead.rows.rows); });
}

void zv_peptidesummary_vxq::addMatchesToCopy(int hit, std::vector<WantedMatch>& wanted) const {
    const zv_protein* member = inference()->getHit(hit);
    for (int id = 1; member; member = inference()->getNextFamilyProtein(hit, id++)) {
        for (int n = 1; n <= member->getNumPeptides(); ++n) {
            const int query = member->getPeptideQuery(n);
            const int rank = member->getPeptideP(n);
            const zv_peptide* held = matches_.find(query, rank);
            if (!held || isPlaceholder(*held) || zv_peptide_implbase::of(*held).holdsReloadable())
                continue;
            PSM_TYPE type = N_PSM_TYPES;
            bool noMatch = false;
            const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch);
            if (!noMatch && type >= 0 && type < N_PSM_TYPES && type != PSM_CROSSLINK &&
                srcRank >= 1)
                wanted.push_back({type, query, srcRank});
        }
    }
}

} // namespace kestrix_internal
