#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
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

/// The same report, uncached.
const SummaryOptions kReport = {
    .flags = kCachedReport.flags,
    .maxHits = 0,
    .targetFdr = 0.01,
};

/// What a report reads of one match; empty where there is none.
std::string readMatch(zv_peptidesummary& summary, int query, int rank) {
    zv_peptide* match = nullptr;
    if (!summary.getPeptide(query, rank, match) || !match->getAnyMatch())
        return {};
    std::ostringstream fields;
    fields << query << ' ' << rank << ' ' << match->getPeptideStr() << ' ' << match->getVarModsStr()
           << ' ' << match->getIonsScore() << ' ' << match->getMrCalc() << ' ' << match->getCharge()
           << ' ' << match->getNumIonsMatched() << ' ' << match->getNumProteins() << '\n';
    return fields.str();
}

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

/// One hit as a report reads it: each member's matches, with their fields.
std::string readHit(zv_peptidesummary& summary, int hit) {
    std::string text;
    for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
        text += protein->getAccession() + '\n';
        for (int n = 1; n <= protein->getNumPeptides(); ++n)
            text += readMatch(summary, protein->getPeptideQuery(n), protein->getPeptideP(n));
    }
    return text;
}

TEST(SummaryCacheReadBack, HitsReadInAnyOrderAreThoseOfTheUncachedSummary) {
    const Search search = generatedSearch("typical", kQueries).value();
    OpenSearch uncached(search);
    zv_peptidesummary& expected = uncached.summary(kReport);
    OpenSearch open(search, {.throughIndex = true});
    open.summary(kCachedReport);
    const int hits = expected.getNumberOfHits();
    ASSERT_GT(hits, 100);

    const struct {
        const char* name;
        int first, step;
        bool randomMatches;
    } walks[] = {
        {"every hit", 1, 1, false},
        {"every hit, and random matches between", 1, 1, true},
        {"every 7th hit", 1, 7, false},
        {"from the last hit back", hits, -1, false},
    };
    for (const auto& walk : walks) {
        open.reopen();
        zv_peptidesummary& reread = open.summary(kCachedReport);
        std::mt19937 random(7);
        int differing = 0;
        for (int hit = walk.first; hit >= 1 && hit <= hits; hit += walk.step) {
            if (readHit(reread, hit) != readHit(expected, hit) && ++differing < 4)
                ADD_FAILURE() << walk.name << ": hit " << hit;
            reread.freeHit(hit);
            for (int n = 0; walk.randomMatches && n < 3; ++n) {
                const int query = 1 + static_cast<int>(random() % kQueries);
                const int rank = 1 + static_cast<int>(random() % 10);
                EXPECT_EQ(readMatch(reread, query, rank), readMatch(expected, query, rank))
                    << walk.name << ": q" << query << "_p" << rank;
            }
        }
        EXPECT_EQ(differing, 0) << walk.name;
    }
}

} // namespace
} // namespace kestrix_test
