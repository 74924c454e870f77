#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "summary/engine/vocabulary.hpp"

namespace kestrix_internal {

class zv_peptidesummarybase;

/// Counts the significant best matches of one side, target or decoy, and their distinct sequences.
class zv_decoystats_accumulator {
public:
    zv_decoystats_accumulator(const zv_peptidesummarybase& summary, bool decoy, double oneInX);

    void countQuery(int query);

    bool isDecoy() const { return decoy_; }
    double oneInX() const { return oneInX_; }

    /// A match above its identity threshold is counted under `DS_HOMOLOGY` too.
    int count(DECOY_STATS_COUNT_TYPE countType, DECOY_STATS_THRESHOLD_TYPE thresholdType,
              DB_MATCH_TYPE matchType) const;

private:
    /// One bit for each threshold type and match type.
    using Tallies = std::uint16_t;
    static constexpr int kNumTallies = 2 * zv_vorlexresults::DECOY_STATS_DB_TYPE_LEVELS;

    void countMatch(int query, int rank, int srcRank, PSM_TYPE type, double score);
    void add(Tallies tallies, std::string sequence);

    const zv_peptidesummarybase& summary_;
    bool decoy_;
    bool counterpart_;
    double oneInX_;
    std::array<int, kNumTallies> matches_{};
    std::array<int, kNumTallies> sequences_{};
    std::unordered_map<std::string, Tallies> talliesOfSequence_;
};

} // namespace kestrix_internal
