#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;
using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

constexpr int kQueries = 3000;

/// A report read back from the caches of a search whose file is read through its index.
const SummaryOptions kCachedReport = {
    .flags = ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS | ZVRES_MUDPIT_PROTEIN_SCORE |
             ZVRES_MAXHITS_OVERRIDES_MINPROB,
    .flags2 = ZVPEPSUM_USE_CACHE,
    .maxHits = 0,
    .targetFdr = 0.01,
};

struct Walked {
    long matches = 0;
    long residues = 0;
};

/// Every match of every member of every hit, each hit let go once it has been read.
Walked walkEveryHit(zv_peptidesummary& summary) {
    Walked walked;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                zv_peptide* match = nullptr;
                if (summary.getPeptide(protein->getPeptideQuery(n), protein->getPeptideP(n),
                                       match) &&
                    match->getAnyMatch()) {
                    ++walked.matches;
                    walked.residues += std::ssize(match->getPeptideStr());
                }
            }
        }
        summary.freeHit(hit);
    }
    return walked;
}

TEST(SummaryCacheReadBack, AWalkOverEveryHitReadsTheResultsFileInLargeBlocks) {
    OpenSearch open(generatedSearch("typical", kQueries).value(), {.throughIndex = true});
    const Walked written = walkEveryHit(open.summary(kCachedReport));
    ASSERT_GT(written.matches, 5 * kQueries);
    open.reopen();
    zv_peptidesummary& reread = open.summary(kCachedReport);

    const CountedReads reads(open.path());
    const Walked walked = walkEveryHit(reread);
    EXPECT_EQ(walked.matches, written.matches);
    EXPECT_EQ(walked.residues, written.residues);
    // The matches of a hit lie all over the file, and each hit's would be read on its own: about
    // one read for each. Read ahead together, they take about one read for each query, to find
    // where its matches stand, and a few hundred beside.
    EXPECT_GT(reads.reads(), 0);
    EXPECT_LT(reads.reads(), kQueries + walked.matches / 20);
}

} // namespace
} // namespace kestrix_test
