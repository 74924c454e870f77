/*
 * Searches for an expectation value cut-off that brings decoys divided by targets down to a
 * requested rate. getThresholdForFDR() walks the queries, and countTargetDecoyMatches() turns each
 * usable match into an entry, or folds it into the entry its sequence already has. The entries are
 * then sorted worst first, and tightenUntil() removes them one by one while it watches the rate.
 * Throughout, the two counts must add up to the number of entries not yet removed. Entry positions
 * are remembered during collection, so sorting has to wait until it is over.
 */
#include "summary/engine/fdr_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kestrix/results/search_params.hpp"
#include "logging/log_macros.hpp"

namespace kestrix_internal {
namespace {

constexpr const char* kSearchName = "kestrix_internal::zv_fdr_query_processor::getThresholdForFDR";

/// Stands for the rate of a cut-off that leaves no target.
constexpr double kNoRate = 9999.0;

/// Truncates to four significant digits; a value too small for that is left as it is.
double cutToFourDigits(double expectation) {
    // The loop looks for the power of ten that lifts the value above 1, then keeps three more
    // decimals: 0.012345 needs 10^2, is scaled by 10^5 to 1234.5, cut to 1234 and returned as
    // 0.01234. NaN passes through unchanged, as every comparison with it fails.
    constexpr int kMostLeadingZeros = 23;
    constexpr double kLargestCut = 1000;
    if (expectation < 0 || expectation > kLargestCut)
        return expectation;
    for (int zeros = 0; zeros <= kMostLeadingZeros; ++zeros) {
        if (std::pow(10.0, zeros) * expectation > 1) {
            const double scale = std::pow(10.0, zeros + 3);
            return std::trunc(expectation * scale) / scale;
        }
    }
    return expectation;
}

/// A rate of 0 says little, so it only wins when it is nearer to the target than the best so far.
bool improves(double rate, double best, double target) {
    // With a target of 0.01 and a best of 0.015, a rate of 0 loses, being 0.01 away against 0.005.
    // Against a best of 0.03, which is 0.02 away, it wins.
    return rate < best && rate < 1 && (rate > 0 || target < std::abs(best - target));
}

} // namespace

// Only a DECOY value of exactly 1 counts as a decoy search. The extractor and the error handler
// are kept by reference, so both must outlive the processor.
zv_fdr_query_processor::zv_fdr_query_processor(const zv_vorlexresfilebase& resfile,
                                               const zv_fdr_query_data_extractor& extractor)
    : zv_fdr_query_processor(extractor, resfile.params().getDECOY() == 1, resfile.isErrorTolerant(),
                             *resfile.getErrorHandler()) {}

bool zv_fdr_query_processor::supports(DB_MATCH_TYPE matchType) const {
    return matchType == DM_FASTA_FIRST_PASS ||
           matchType == (errorTolerant_ ? DM_FASTA_SECOND_PASS : DM_FASTA);
}

FdrResult zv_fdr_query_processor::getThresholdForFDR(bool aboveHomology, double targetFdr,
                                                     DECOY_STATS_COUNT_TYPE countType,
                                                     DB_MATCH_TYPE matchType) const {
    // Written as a negation so that a NaN target is turned away along with zero and negative ones.
    if (!(targetFdr > 0) || !decoySearch_ || !supports(matchType))
        return {};

    std::vector<Entry> entries;
    EntryOfSequence targetSequences;
    EntryOfSequence decoySequences;
    int numTargets = 0;
    int numDecoys = 0;
    for (int query = 1; query <= extractor_.getNumQueries(); ++query) {
        // Targets and decoys have separate sequence tables but share the entry list, so a sequence
        // found on both sides counts once on each.
        numDecoys +=
            countTargetDecoyMatches(aboveHomology, countType, true, query, decoySequences, entries);
        numTargets += countTargetDecoyMatches(aboveHomology, countType, false, query,
                                              targetSequences, entries);
    }
    KESTRIX_LOG(log_, zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2, kSearchName, numTargets,
                numDecoys);

    // Each removal is judged on its own, so the order among equal values can decide the result.
    // The stable sort keeps them in order of collection: by query, decoy before target.
    std::ranges::stable_sort(entries, std::greater(), &Entry::expectation);
    FdrResult result = tightenUntil(targetFdr, entries, numTargets, numDecoys);
    // For a target of 0.01, a rate of 0.018 succeeds, as it is 0.008 away, while 0.025 fails.
    result.success = result.closestFdr >= 0 && targetFdr >= std::abs(result.closestFdr - targetFdr);
    KESTRIX_LOG(log_, zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kSearchName, int{result.success});
    return result;
}

int zv_fdr_query_processor::countTargetDecoyMatches(bool aboveHomology,
                                                    DECOY_STATS_COUNT_TYPE countType, bool decoy,
                                                    int query, EntryOfSequence& sequences,
                                                    std::vector<Entry>& entries) const {
    if (!extractor_.hasPeptideMatch(query, decoy))
        return 0;
    const double expectation =
        cutToFourDigits(extractor_.getPeptideExpectationValue(query, aboveHomology, decoy));
    // Drops kNoValue and NaN too. The test sees the truncated value, so 1.0004 has become 1 and
    // still counts.
    if (!(expectation >= 0 && expectation <= 1))
        return 0;

    if (countType == DS_COUNT_SEQUENCE) {
        // entries.size() is the position the new entry will get, which holds only because nothing
        // is added before the push_back below.
        const auto [known, isNew] =
            sequences.tryEmplace(extractor_.getPeptideSequence(query, decoy), entries.size());
        if (!isNew) {
            // A repeated sequence improves its entry in place and adds nothing to the count, which
            // would otherwise exceed the entries there are to remove.
            double& best = entries[known].expectation;
            best = std::min(best, expectation);
            return 0;
        }
    }
    entries.push_back({expectation, decoy});
    return 1;
}

std::pair<std::size_t, bool>
zv_fdr_query_processor::EntryOfSequence::tryEmplace(std::string_view sequence, std::size_t entry) {
    // The table numbers a sequence it has not seen one past the last.
    const std::uint32_t number = numbers_.intern(sequence);
    // With two sequences known, a third gets number 3, which is above 2, and its entry is stored
    // at index 2. Seen again, 3 is no longer above the size and leads back to that index.
    if (number > entries_.size()) {
        entries_.push_back(entry);
        return {entry, true};
    }
    return {entries_[number - 1], false};
}

/// Takes away one entry after another, and watches the rate among those that remain.
FdrResult zv_fdr_query_processor::tightenUntil(double targetFdr,
                                               const std::vector<Entry>& worstFirst, int numTargets,
                                               int numDecoys) const {
    FdrResult best{.closestFdr = kNoRate};
    for (std::size_t i = 0; i < worstFirst.size(); ++i) {
        const Entry& entry = worstFirst[i];
        KESTRIX_LOG(log_, zv_log::LOGMSG_GET_THR_LOOP_BODY_START, i, entry.expectation,
                    int{!entry.decoy}, int{entry.decoy}, numTargets, numDecoys);
        // The entry goes before the rate is taken, so the recorded counts describe what remains
        // and minProbability is the value of the entry just removed.
        --(entry.decoy ? numDecoys : numTargets);
        if (numTargets == 0 || numDecoys == 0)
            KESTRIX_LOG(log_, zv_log::LOGMSG_GET_THR_LOOP_BODY_ZERO_COUNT, i, numTargets,
                        numDecoys);

        const double rate = numTargets == 0 ? kNoRate : static_cast<double>(numDecoys) / numTargets;
        if (improves(rate, best.closestFdr, targetFdr)) {
            best = {.closestFdr = rate,
                    .minProbability = entry.expectation,
                    .numTargets = numTargets,
                    .numDecoys = numDecoys};
            KESTRIX_LOG(log_, zv_log::LOGMSG_GET_THR_LOOP_BODY_MIN_FOUND, i, rate, numTargets,
                        numDecoys, entry.expectation);
        }
        // At a rate of 0 no decoys are left, so further removals could only cost targets. Take 5
        // targets, 2 decoys and a target of 0.12, with decoy, target, decoy as the worst entries:
        // the rates are 0.2, 0.25 and 0. The 0 does not displace 0.2, which is returned with 5
        // targets and 1 decoy.
        if (targetFdr >= best.closestFdr || rate == 0) {
            KESTRIX_LOG(log_, zv_log::LOGMSG_GET_THR_REACH_COND, best.closestFdr,
                        best.minProbability, best.numTargets, best.numDecoys);
            return best.closestFdr == kNoRate ? FdrResult() : best;
        }
    }
    return {};
}

} // namespace kestrix_internal
