#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "summary/engine/vocabulary.hpp"
#include "support/open_search.hpp"

namespace kestrix_test {

// For the flags and enumerators, which are long enough without their class.
using namespace kestrix_internal;

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// The sequences of a query's matches by rank, with "-" for a gap before the last.
inline std::vector<std::string> rankedSequences(const zv_peptidesummary& summary, int query) {
    std::vector<std::string> sequences;
    for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
        const zv_peptide match = summary.getPeptide(query, rank);
        sequences.push_back(match.getAnyMatch() ? match.getPeptideStr() : "-");
    }
    while (!sequences.empty() && sequences.back() == "-")
        sequences.pop_back();
    return sequences;
}

/// A different peptide for every number.
inline std::string numberedSequence(int number) {
    std::string sequence = "PEPT";
    for (const char digit : std::to_string(number))
        sequence += "ADEFGHLMNQ"[digit - '0'];
    return sequence + 'K';
}

} // namespace kestrix_test
