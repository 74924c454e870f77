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

/// A report read back from the SQL cache of a results database.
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
    double scores = 0;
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
                    walked.scores += match->getIonsScore();
                }
            }
        }
        summary.freeHit(hit);
    }
    return walked;
}

TEST(DatabaseCacheReadBack, AWalkOverEveryHitReadsTheResultsDatabaseInFileOrder) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    const Walked written = walkEveryHit(open.summary(kCachedReport));
    ASSERT_GT(written.matches, 5 * kQueries);
    open.reopen();
    zv_peptidesummary& reread = open.summary(kCachedReport);

    const CountedReads reads(open.path());
    const Walked walked = walkEveryHit(reread);
    EXPECT_EQ(walked.matches, written.matches);
    EXPECT_EQ(walked.residues, written.residues);
    EXPECT_DOUBLE_EQ(walked.scores, written.scores);
    // The matches of a hit lie all over the file: reloaded one at a time, in the order of the
    // hits, each takes most of a read of its own. Read ahead in the order of the file, the pages
    // that one needs are mostly those that the matches before it read.
    EXPECT_GT(reads.reads(), 0);
    EXPECT_LT(reads.reads(), walked.matches / 2);
}

} // namespace
} // namespace kestrix_test
