#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide.hpp"
#include "summary/engine/text_table.hpp"

namespace kestrix_internal {

/// Numbers for the sequence and the modifications of each match, which are equal exactly when the
/// texts are. One run of inference sorts every protein, and most matches belong to several, so each
/// match is numbered once and its numbers kept by query and rank. The numbers are those of this
/// table alone, and hold while the matches do not change: for one run of inference.
class MatchKeys {
public:
    /// Keeps the numbers of ranks 1 to `maxRank` of queries 1 to `numQueries`; others are worked
    /// out on each call.
    MatchKeys(int numQueries, int maxRank);

    /// The number of the sequence of the match at that query and rank.
    std::uint32_t sequence(int query, int rank, const zentavo::zv_peptide& match);
    /// `getObservedMrValue(query, false)` of the results file.
    double observedMass(const zentavo::zv_vorlexresfilebase& resfile, int query);
    std::string_view sequenceText(std::uint32_t id) const { return sequences_.text(id); }
    /// The number of the match's modifications as its texts give them; 0 when it has none to read.
    std::uint32_t modifications(int query, int rank, const zentavo::zv_peptide& match);

private:
    struct Slot {
        std::uint32_t sequence = 0; ///< 0 until numbered.
        std::uint32_t modifications = 0;
    };

    /// Null for a query or rank out of range.
    Slot* slotOf(int query, int rank);
    std::uint32_t readModifications(const zentavo::zv_peptide& match);

    int numQueries_;
    int maxRank_;
    std::vector<Slot> slots_; ///< By query, then rank; made on first use.
    /// This table's numbers of the engine's sequence numbers, where known.
    std::vector<std::uint32_t> ofEngineSequence_;
    std::vector<double> observedMasses_; ///< By query; NaN until read.
    TextTable sequences_;
    TextTable modifications_;
    std::string key_;
};

} // namespace kestrix_internal
