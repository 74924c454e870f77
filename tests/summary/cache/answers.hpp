#pragma once

#include "kestrix/summary/peptide_summary.hpp"

#include <map>
#include <string>

namespace kestrix_test {

/// What a summary says, as text, by question: "hit 2: getScore()" gives "83.5".
using Answers = std::map<std::string, std::string>;

/// A cached summary loads its parts on demand, so the order of the questions could matter.
/// With the hits first, each is freed after its turn; otherwise they come last to first, and stay.
enum class AskingOrder { HitsFirst, MatchesFirst };

/// Asks everything that can be asked of a peptide summary, its proteins and its matches.
Answers askEverything(zentavo::zv_peptidesummary& summary,
                      AskingOrder order = AskingOrder::HitsFirst);

/// The first few answers that differ, a line each; empty if none does.
std::string differences(const Answers& expected, const Answers& actual);

} // namespace kestrix_test
