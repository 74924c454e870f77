#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "summary/engine/text_table.hpp"
#include "summary/engine/vocabulary.hpp"

namespace kestrix_internal {

/// Gives the FDR search the best target match and the best decoy match of every query.
class zv_fdr_query_data_extractor {
public:
    static constexpr double kNoValue = -1.0;

    virtual ~zv_fdr_query_data_extractor() = default;

    virtual int getNumQueries() const = 0;
    virtual bool hasPeptideMatch(int query, bool decoy) const = 0;
    /// kNoValue for a match that is missing or too weak to count.
    virtual double getPeptideExpectationValue(int query, bool aboveHomology, bool decoy) const = 0;
    virtual std::string getPeptideSequence(int query, bool decoy) const = 0;
};

/// The numbers are -1 when the search found no cut-off at all.
struct FdrResult {
    /// Whether `closestFdr` is at most twice the target.
    bool success = false;
    double closestFdr = -1;
    /// The expectation value of the best match that the cut-off leaves out.
    double minProbability = -1;
    int numTargets = -1;
    int numDecoys = -1;
};

/// Finds the loosest cut-off on the expectation value at which decoys divided by targets, the false
/// discovery rate, is down to a target.
class zv_fdr_query_processor {
public:
    zv_fdr_query_processor(const zv_fdr_query_data_extractor& extractor, bool decoySearch,
                           bool errorTolerant, zv_errs& log)
        : extractor_(extractor), decoySearch_(decoySearch), errorTolerant_(errorTolerant),
          log_(log) {}

    /// Takes the kind of search, and the log, from `resfile`.
    zv_fdr_query_processor(const zv_vorlexresfilebase& resfile,
                           const zv_fdr_query_data_extractor& extractor);

    FdrResult getThresholdForFDR(bool aboveHomology, double targetFdr,
                                 DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType) const;

private:
    /// A match, or the best match of a sequence.
    struct Entry {
        double expectation;
        bool decoy;
    };
    /// The entry of each sequence. A large search has a sequence for nearly every query, and
    /// each is looked up once, at a random place: the text table numbers them in one flat table.
    class EntryOfSequence {
    public:
        /// The entry of `sequence`, and true if it had none and is given `entry` now.
        std::pair<std::size_t, bool> tryEmplace(std::string_view sequence, std::size_t entry);

    private:
        TextTable numbers_;
        std::vector<std::size_t> entries_; ///< By the sequence's number, from 1.
    };

    bool supports(DB_MATCH_TYPE matchType) const;
    /// Returns the number of entries added, 0 or 1.
    int countTargetDecoyMatches(bool aboveHomology, DECOY_STATS_COUNT_TYPE countType, bool decoy,
                                int query, EntryOfSequence& sequences,
                                std::vector<Entry>& entries) const;
    FdrResult tightenUntil(double targetFdr, const std::vector<Entry>& worstFirst, int numTargets,
                           int numDecoys) const;

    const zv_fdr_query_data_extractor& extractor_;
    bool decoySearch_;
    bool errorTolerant_;
    zv_errs& log_;
};

} // namespace kestrix_internal
