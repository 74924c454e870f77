#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using enum zentavo::zv_peptidesummary::ZVPEPSUM;

constexpr int kQueries = 4000;

/// Whether each match of each query is unique, in the order of the queries.
std::vector<bool> uniquenessOfEveryMatch(const zentavo::zv_peptidesummary& summary) {
    std::vector<bool> unique;
    for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
        for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank)
            unique.push_back(summary.isPeptideUnique(query, rank));
    }
    return unique;
}

TEST(StoredUniqueness, OfEveryMatchIsReadFromTheCacheInAFewLargeReads) {
    OpenSearch open(heldInMemory(generatedSearch("typical", kQueries).value()),
                    {.throughIndex = true});
    const std::vector<bool> expected = uniquenessOfEveryMatch(open.summary());
    ASSERT_EQ(expected.size(), std::size_t{10} * kQueries);

    const SummaryOptions cached{.flags2 = ZVPEPSUM_USE_CACHE};
    open.summary(cached);
    open.reopen();
    const zentavo::zv_peptidesummary& reread = open.summary(cached);
    const CountedReads reads(reread.getCacheFileName());
    EXPECT_EQ(uniquenessOfEveryMatch(reread), expected);
    // The records of the matches lie in the order of the hits: asked query after query, each
    // would be a lookup of its own, in another part of the file.
    EXPECT_GT(reads.reads(), 0);
    EXPECT_LT(reads.reads(), std::ssize(expected) / 4);
}

} // namespace
} // namespace kestrix_test
