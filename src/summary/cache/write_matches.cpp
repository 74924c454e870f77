// Writes, for every query and rank, what only the finished summary knows about the match.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/results/search_params.hpp"
#include "logging/log_macros.hpp"
#include "platform/prefetch.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/cache/first_hit_order.hpp"
#include "summary/engine/hit_label.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

namespace key = cache_key;

namespace {

class MatchWriter {
public:
    /// Gives up on the records if the slots of the pending matches cannot be numbered.
    MatchWriter(const zv_peptidesummary_dat& summary, CacheRecords& records)
        : summary_(summary), records_(records), maxRank_(std::max(summary.getMaxRankValue(), 0)) {
        const auto numSlots = static_cast<std::uint64_t>(std::max(summary.numQueries(), 0)) *
                              static_cast<std::uint64_t>(maxRank_);
        if (numSlots > std::numeric_limits<std::uint32_t>::max()) {
            records_.giveUp();
        } else {
            order_.emplace(numSlots);
            unique_.assign((numSlots + kBitsPerWord - 1) / kBitsPerWord, 0);
            // A character for each slot: grown by doubling, it would leave the smaller copies
            // behind, touched and free.
            uniqueWithSubsets_.reserve(numSlots);
        }
        const zv_vorlexresfile_dat& file = summary.getDatResfile();
        hasDecoys_ = file.params().getDECOY() > 0;
        if (const zv_proteininference* inference = summary.inference())
            labelOfHit_.resize(static_cast<std::size_t>(std::max(inference->getNumberOfHits(), 0)) +
                               1);
        listsSiblings_ = file.anyPeptideSummaryMatches(zv_vorlexresfile_dat::SEC_LIBRARYPEPTIDES) ==
                         file.anyPeptideSummaryMatches(zv_vorlexresfile_dat::SEC_PEPTIDES);
    }

    // The proteins of the query's matches are not fetched ahead here: whether a match is unique
    // was worked out before unless calls are logged, and its record names only the leads of its
    // hits, which are few.
    void write(int query) {
        if (hasDecoys_)
            summary_.readCounterparts(query, counterpartSequences_);
        for (int rank = 1; rank <= maxRank_; ++rank) {
            const bool unique = noteUniqueness(query, rank);
            if (zv_peptide* match = nullptr; summary_.getPeptide(query, rank, match)) {
                notePending(query, rank, *match, unique);
                writeProteins(query, rank, *match);
            }
            if (hasDecoys_)
                saveCounterpartSequence(query, rank);
        }
    }

    void finish() {
        saveMatchesByHit();
        records_.save(key::kUniqueWithSubsets, uniqueWithSubsets_);
    }

private:
    /// The place of a (query, rank) in the tables of pending matches.
    std::size_t slotOf(int query, int rank) const {
        return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
               static_cast<std::size_t>(rank - 1);
    }

    void saveCounterpartSequence(int query, int rank) {
        const std::string& sequence = counterpartSequences_[static_cast<std::size_t>(rank)];
        if (!sequence.empty())
            records_.save(key::counterpartSequence(key_, query, rank), sequence);
    }

    /// The proteins of the match, as getProteinsWithThisPepMatch() gives them.
    void writeProteins(int query, int rank, const zv_peptide& match) {
        text_.clear();
        if (mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1>() ||
            mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_EXIT>()) {
            // The log shows each hit looked up, as the summary's own answer asks for it.
            appendLabelsOfHits(text_, match, /*quotes=*/true);
        } else {
            appendLabelsOfHitsOnce(match);
        }
        if (!text_.empty())
            records_.save(key::matchProteins(key_, query, rank), text_);
    }

    /// The same labels, each hit's made once: the leads of a million matches lie all over memory,
    /// and the labels of all hits take little room. A hit that the summary cannot give has none.
    void appendLabelsOfHitsOnce(const zv_peptide& match) {
        const zv_peptide_implbase& impl = zv_peptide_implbase::of(match);
        const std::span<const int> hits = impl.hits();
        const int numProteins = match.getNumProteins();
        for (int i = 1; i <= numProteins; ++i) {
            const int hit = hits[static_cast<std::size_t>(i - 1)];
            if (hit <= 0 || static_cast<std::size_t>(hit) >= labelOfHit_.size() ||
                impl.engine().get() != &summary_) {
                appendLabelOfOne(match, i);
                continue;
            }
            Label& label = labelOfHit_[static_cast<std::size_t>(hit)];
            if (label.size != 0) {
                text_.append(labels_, label.start, label.size);
                continue;
            }
            const std::size_t start = text_.size();
            appendLabelOfOne(match, i);
            const std::size_t size = text_.size() - start;
            if (size != 0 && labels_.size() + size <= std::numeric_limits<std::uint32_t>::max()) {
                label = {static_cast<std::uint32_t>(labels_.size()),
                         static_cast<std::uint32_t>(size)};
                labels_.append(text_, start, size);
            }
        }
    }

    /// The label of the match's protein `i` (from 1), if the summary gives one.
    void appendLabelOfOne(const zv_peptide& match, int i) {
        if (const zv_protein* protein = match.getProtein(i))
            appendLabelOfHit(text_, *protein, /*quotes=*/true);
    }

    /// Returns the answer under the default rules, which ask less of a match.
    bool noteUniqueness(int query, int rank) {
        const bool withSubsets =
            summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER);
        append(uniqueWithSubsets_, withSubsets);
        return withSubsets || summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT);
    }

    /// Keeps what the match's record needs and only it knows now: the first hit that the match
    /// is in, by which the records are ordered, and whether it is unique.
    void notePending(int query, int rank, const zv_peptide& match, bool unique) {
        const std::span<const int> hits = zv_peptide_implbase::of(match).hits();
        const int firstHit = hits.empty() ? FirstHitOrder::kNoHit : *std::ranges::min_element(hits);
        const std::size_t slot = slotOf(query, rank);
        order_->note(slot, firstHit);
        if (unique)
            unique_[slot / kBitsPerWord] |= std::uint64_t{1} << slot % kBitsPerWord;
    }

    /// The record of a match: "1 2 1 2 5 7 ;3 2 1".
    void writeMatch(int query, int rank, bool unique) {
        zv_peptide* found = nullptr;
        if (!summary_.getPeptide(query, rank, found))
            return;
        const zv_peptide& match = *found;
        const std::span<const int> hits = zv_peptide_implbase::of(match).hits();
        text_.clear();
        appendTokens(text_, match.getPrettyRank() != 0 ? match.getPrettyRank() : rank,
                     match.getFirstProtAppearedIn(), unique, hits.size());
        for (const int hit : hits)
            appendTokens(text_, hit);
        append(text_, ';', match.getAmbiguityGroupId());
        if (listsSiblings_ && !match.getPeptideStr().empty())
            appendSiblings(query, match.getAmbiguityGroupId());
        records_.save(key::match(key_, query, rank), text_);
    }

    /// The matches of each hit one after the other, in the order of the hits that they first
    /// appear in, so that a reader who reloads a hit finds most of them in one read. The records
    /// are made in that order rather than kept from the pass over the queries: all of their texts
    /// at once would take more room than anything else that the writer holds.
    void saveMatchesByHit() {
        if (order_)
            order_->visitRuns([this](std::span<const std::uint32_t> run) { saveInOrder(run); });
        order_.reset();
        unique_ = {};
    }

    /// Writes the records of the slots in the order given.
    void saveInOrder(std::span<const std::uint32_t> order) {
        // Taken in this order, the matches lie all over memory: those of a batch are fetched
        // together, so that the processor waits for all of them at once.
        std::vector<Place> batch;
        for (std::size_t first = 0; first < order.size(); first += kBatchSize) {
            const std::size_t end = std::min(order.size(), first + kBatchSize);
            batch.clear();
            for (std::size_t at = first; at != end; ++at) {
                batch.push_back(placeOf(order[at]));
                prefetchMemory(&unique_[order[at] / kBitsPerWord], sizeof(std::uint64_t));
            }
            summary_.prefetchMatches(batch);
            for (std::size_t at = first; at != end; ++at)
                writeMatch(batch[at - first].query, batch[at - first].rank, isUnique(order[at]));
        }
    }

    struct Place {
        int query;
        int rank;
    };
    /// Where a hit's label lies in `labels_`; none made while its size is 0. All the labels lie
    /// together, as the hits of one match are anywhere among them.
    struct Label {
        std::uint32_t start = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t kBatchSize = 32;
    static constexpr std::size_t kBitsPerWord = 64;

    bool isUnique(std::size_t slot) const {
        return (unique_[slot / kBitsPerWord] >> slot % kBitsPerWord & 1) != 0;
    }

    Place placeOf(std::uint32_t slot) const {
        const auto numRanks = static_cast<std::uint32_t>(std::max(maxRank_, 1));
        return {static_cast<int>(slot / numRanks) + 1, static_cast<int>(slot % numRanks) + 1};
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

    const zv_peptidesummary_dat& summary_;
    CacheRecords& records_;
    int maxRank_;
    /// By slotOf(): the matches whose records are still to be written, by the first hit that each
    /// is in. None where the slots cannot be numbered.
    std::optional<FirstHitOrder> order_;
    /// By slotOf(), a bit each: whether the match is unique under the default rules.
    std::vector<std::uint64_t> unique_;
    bool hasDecoys_;
    bool listsSiblings_;
    std::string text_;
    /// Room for the key of each record.
    std::string key_;
    /// For each query and rank in turn, "1" where the match is unique when subset proteins count
    /// too, else "0".
    std::string uniqueWithSubsets_;
    /// By rank: the sequences of the other side's matches of the query. Their scores, written
    /// later, are learnt with them, from the same lines.
    std::vector<std::string> counterpartSequences_;
    /// By hit number: the hit's label in a match's list of proteins, once made.
    std::vector<Label> labelOfHit_;
    /// The labels of labelOfHit_, one after another.
    std::string labels_;
};

} // namespace

void workOutUniqueness(const zv_peptidesummary_dat& summary) {
    // Each question asked here is asked again by the records, and would show twice in the log.
    if (mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2>())
        return;
    constexpr UNIQUE_PEP_RULES kRules[] = {zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER,
                                           zv_vorlexresults::UPR_DEFAULT};
    summary.workOutUniquenessOfEveryMatch(kRules);
}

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
