// Writes, for every query and rank, what only the finished summary knows about the match.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/results/search_params.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

namespace key = cache_key;

namespace {

/// Texts kept one after another in blocks that are never grown or moved, each behind its rank and
/// length. A search may have millions of them, and one string would copy them all as it grows.
class PendingTexts {
public:
    /// Where the text now stands; a number that at() takes back.
    std::uint64_t add(int rank, std::string_view text) {
        header_.clear();
        appendNumber(static_cast<std::uint32_t>(rank));
        appendNumber(text.size());
        const std::size_t size = header_.size() + text.size();
        if (kBlockSize - usedInLast_ < size)
            openBlock(std::max(size, kBlockSize));
        char* at = blocks_.back().get() + usedInLast_;
        std::ranges::copy(header_, at);
        std::ranges::copy(text, at + header_.size());
        const std::uint64_t location = (blocks_.size() - 1) * kBlockSize + usedInLast_;
        // A text larger than a block has one of its own, and the next text opens another.
        usedInLast_ = std::min(usedInLast_ + size, kBlockSize);
        return location;
    }

    struct Text {
        int rank;
        std::string_view text;
    };

    Text at(std::uint64_t location) const {
        const char* at = blocks_[location / kBlockSize].get() + location % kBlockSize;
        const int rank = static_cast<int>(readNumber(at));
        const std::uint64_t size = readNumber(at);
        return {rank, {at, static_cast<std::size_t>(size)}};
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    void openBlock(std::size_t size) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        usedInLast_ = 0;
    }

    /// Seven bits a byte, the lowest first; the top bit says whether more follow.
    void appendNumber(std::uint64_t number) {
        for (; number >= 0x80; number >>= 7)
            header_.push_back(static_cast<char>((number & 0x7f) | 0x80));
        header_.push_back(static_cast<char>(number));
    }

    static std::uint64_t readNumber(const char*& at) {
        std::uint64_t number = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<std::uint8_t>(*at++);
            number |= std::uint64_t{byte & 0x7fu} << shift;
            if (byte < 0x80)
                return number;
        }
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t usedInLast_ = kBlockSize;
    std::string header_;
};

class MatchWriter {
public:
    MatchWriter(const zv_peptidesummary_dat& summary, CacheRecords& records)
        : summary_(summary), records_(records) {
        const zv_vorlexresfile_dat& file = summary.getDatResfile();
        hasDecoys_ = file.params().getDECOY() > 0;
        listsSiblings_ = file.anyPeptideSummaryMatches(zv_vorlexresfile_dat::SEC_LIBRARYPEPTIDES) ==
                         file.anyPeptideSummaryMatches(zv_vorlexresfile_dat::SEC_PEPTIDES);
    }

    void write(int query) {
        prefetchProteins(query);
        if (hasDecoys_)
            readCounterpartScores(query);
        for (int rank = 1; rank <= summary_.getMaxRankValue(); ++rank) {
            const bool unique = noteUniqueness(query, rank);
            if (zv_peptide* match = nullptr; summary_.getPeptide(query, rank, match))
                writeMatch(query, rank, *match, unique);
            if (const auto proteins = summary_.getProteinsWithThisPepMatch(query, rank, true);
                !proteins.empty())
                records_.save(key::matchProteins(query, rank), proteins);
            if (hasDecoys_)
                records_.saveUnlessEmpty(key::counterpartSequence(query, rank),
                                         summary_.getPeptideSequenceStr(query, rank));
        }
    }

    void finish() {
        saveMatchesByHit();
        records_.save(key::kUniqueWithSubsets, uniqueWithSubsets_);
    }

private:
    /// They lie all over memory; this lets the processor wait for all of them at once.
    void prefetchProteins(int query) const {
        for (int rank = 1; rank <= summary_.getMaxRankValue(); ++rank) {
            for (const zv_protein* protein : summary_.loadedProteinsOf(query, rank))
                ProteinState::of(*protein).prefetch();
        }
    }

    /// The scores of the other side's matches are written later, and the sequences now: both
    /// come from the query's lines on that side, which are read once when the scores are taken
    /// while they are at hand.
    void readCounterpartScores(int query) const {
        const int pastBest = std::min(2, summary_.getMaxRankValue());
        summary_.getIonsScore(query, pastBest, !summary_.isDecoyMixture());
    }

    /// Returns the answer under the default rules, which ask less of a match.
    bool noteUniqueness(int query, int rank) {
        const bool withSubsets =
            summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER);
        append(uniqueWithSubsets_, withSubsets);
        return withSubsets || summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT);
    }

    void writeMatch(int query, int rank, const zv_peptide& match, bool unique) {
        const std::vector<int> hits = match.getProteins();
        text_.clear();
        appendTokens(text_, match.getPrettyRank() != 0 ? match.getPrettyRank() : rank,
                     match.getFirstProtAppearedIn(), unique, hits.size());
        for (const int hit : hits)
            appendTokens(text_, hit);
        append(text_, ';', match.getAmbiguityGroupId());
        if (listsSiblings_ && !match.getPeptideStr().empty())
            appendSiblings(query, match.getAmbiguityGroupId());
        const int firstHit = hits.empty() ? kNoHit : *std::ranges::min_element(hits);
        matches_.push_back({firstHit, query, texts_.add(rank, text_)});
        if (firstHit != kNoHit) {
            lowestHit_ = std::min(lowestHit_, firstHit);
            highestHit_ = std::max(highestHit_, firstHit);
        }
    }

    /// The matches of each hit one after the other, in the order of the hits that they first
    /// appear in, so that a reader who reloads a hit finds most of them in one read.
    void saveMatchesByHit() {
        for (const std::uint32_t index : orderByFirstHit()) {
            const PendingMatch& match = matches_[index];
            const PendingTexts::Text text = texts_.at(match.location);
            records_.save(key::match(match.query, text.rank), text.text);
        }
        matches_ = {};
        texts_ = {};
    }

    /// The matches' indexes sorted by first hit, those of a hit in the order written, and those
    /// in no hit last. A counting sort: one pass counts, one places.
    std::vector<std::uint32_t> orderByFirstHit() {
        if (matches_.size() > std::numeric_limits<std::uint32_t>::max()) {
            records_.giveUp();
            return {};
        }
        const bool anyInHit = lowestHit_ <= highestHit_;
        const std::int64_t lowest = anyInHit ? lowestHit_ : 0;
        const auto inNoHit =
            anyInHit ? static_cast<std::size_t>(std::int64_t{highestHit_} - lowest + 1) : 0;
        const auto bucketOf = [&](int firstHit) {
            return firstHit == kNoHit ? inNoHit : static_cast<std::size_t>(firstHit - lowest);
        };
        std::vector<std::uint32_t> starts(inNoHit + 1);
        for (const PendingMatch& match : matches_)
            ++starts[bucketOf(match.firstHit)];
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : starts)
            start += std::exchange(bucket, start);
        std::vector<std::uint32_t> order(matches_.size());
        std::uint32_t index = 0;
        for (const PendingMatch& match : matches_)
            order[starts[bucketOf(match.firstHit)]++] = index++;
        return order;
    }

    /// The ranks in the group, last first; none where each match of the query is a group alone.
    void appendSiblings(int query, int group) {
        bool isLastMatch = true;
        for (int rank = summary_.getMaxRankValue(); rank >= 1; --rank) {
            zv_peptide* match = nullptr;
            if (!summary_.getPeptide(query, rank, match) || !match->getAnyMatch() ||
                match->getAmbiguityGroupId() == 0)
                continue;
            if (std::exchange(isLastMatch, false) && match->getAmbiguityGroupId() == rank)
                return;
            if (match->getAmbiguityGroupId() == group)
                append(text_, ' ', rank);
        }
    }

    static constexpr int kNoHit = std::numeric_limits<int>::max();

    /// A match's record, kept until all are known; its rank is kept with its text.
    struct PendingMatch {
        int firstHit;
        int query;
        std::uint64_t location; ///< in `texts_`
    };

    const zv_peptidesummary_dat& summary_;
    CacheRecords& records_;
    // Blocks that are never copied, where a vector would double and copy.
    std::deque<PendingMatch> matches_;
    PendingTexts texts_;
    int lowestHit_ = std::numeric_limits<int>::max();
    int highestHit_ = std::numeric_limits<int>::min();
    bool hasDecoys_;
    bool listsSiblings_;
    std::string text_;
    std::string uniqueWithSubsets_;
};

} // namespace

void writeMatchRecords(zv_peptidesummary_dat& summary, CacheRecords& records) {
    records.saveInt(key::kUniquenessRules, zv_vorlexresults::UPR_DEFAULT);
    MatchWriter writer(summary, records);
    const int numQueries = summary.numQueries();
    for (int query = 1; query <= numQueries && records.isComplete(); ++query) {
        if (summary.isCancelling())
            return records.giveUp();
        summary.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_CREATECACHE_CC,
                                             static_cast<int>(50 + 50LL * query / numQueries), "",
                                             0, query);
        writer.write(query);
    }
    writer.finish();
}

} // namespace kestrix_internal
