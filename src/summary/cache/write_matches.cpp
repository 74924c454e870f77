// Writes, for every query and rank, what only the finished summary knows about the match.

#include <algorithm>
#include <limits>

#include "kestrix/results/search_params.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

namespace key = cache_key;

namespace {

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
        matches_.push_back({firstHit, query, rank, texts_.size(), text_.size()});
        texts_ += text_;
    }

    /// The matches of each hit one after the other, in the order of the hits that they first
    /// appear in, so that a reader who reloads a hit finds most of them in one read.
    void saveMatchesByHit() {
        std::ranges::stable_sort(matches_, {}, &PendingMatch::firstHit);
        for (const PendingMatch& match : matches_)
            records_.save(key::match(match.query, match.rank),
                          std::string_view(texts_).substr(match.begin, match.size));
        matches_ = {};
        texts_ = {};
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

    /// A match's record, kept until all are known.
    struct PendingMatch {
        int firstHit;
        int query;
        int rank;
        std::size_t begin; ///< in `texts_`
        std::size_t size;
    };

    const zv_peptidesummary_dat& summary_;
    CacheRecords& records_;
    std::vector<PendingMatch> matches_;
    std::string texts_;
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
