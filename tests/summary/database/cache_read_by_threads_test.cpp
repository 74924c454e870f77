// A results database's summary read back from its SQL cache, by several threads at once: each
// reads every hit with its family, every match of them by pointer and by copy, the proteins of
// each match, and all answer as a summary made without the cache, asked
// by one thread, does. The cache's connection is shared by all of them.

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;

constexpr int kThreads = 4;

/// A match as a text: its peptide and score, read through the pointer, then through a copy,
/// then the proteins that hold it.
std::string matchText(const zv_peptidesummary& summary, int query, int rank) {
    std::string text = std::to_string(query) + '.' + std::to_string(rank);
    zv_peptide* match = nullptr;
    if (summary.getPeptide(query, rank, match) && match)
        text += ' ' + match->getPeptideStr() + ' ' + std::to_string(match->getIonsScore());
    const zv_peptide copy = summary.getPeptide(query, rank);
    text += " | " + copy.getPeptideStr() + ' ' + std::to_string(copy.getIonsScore());
    return text + " | " + summary.getProteinsWithThisPepMatch(query, rank);
}

/// Hit `hit` as a text: each member's accession, score and matches.
std::string hitText(const zv_peptidesummary& summary, int hit) {
    std::string text;
    for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
        text += protein->getAccession() + ' ' + std::to_string(protein->getScore()) + ':';
        for (int n = 1; n <= protein->getNumPeptides(); ++n)
            text += ' ' + matchText(summary, protein->getPeptideQuery(n), protein->getPeptideP(n));
        text += '\n';
    }
    return text;
}

TEST(DatabaseSummaryReadBackByThreads, AnswersAsOneThreadDoesWithoutTheCache) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    const zv_peptidesummary& alone = open.summary(kReport);
    const int hits = alone.getNumberOfHits();
    ASSERT_GT(hits, 5);
    std::vector<std::string> expected;
    for (int hit = 1; hit <= hits; ++hit)
        expected.push_back(hitText(alone, hit));

    open.summary(kCachedReport); // Writes the cache.
    open.reopen();
    const zv_peptidesummary& shared = open.summary(kCachedReport);
    ASSERT_EQ(shared.getNumberOfHits(), hits);
    std::vector<std::vector<std::string>> answers(kThreads,
                                                  std::vector<std::string>(expected.size()));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            const auto own = static_cast<std::size_t>(thread);
            start.arrive_and_wait();
            // Each starts at its own hit, so that different hits are read back at once.
            for (std::size_t step = 0; step < expected.size(); ++step) {
                const std::size_t i = (step + own * expected.size() / kThreads) % expected.size();
                answers[own][i] = hitText(shared, static_cast<int>(i) + 1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        const auto own = static_cast<std::size_t>(thread);
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(answers[own][i], expected[i]) << "thread " << thread << ", hit " << i + 1;
    }
    EXPECT_EQ(open.errors(), std::vector<std::string>{});
}

} // namespace
} // namespace kestrix_test
