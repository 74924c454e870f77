#include "support/counted_statements.hpp"
#include "support/files.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/read_back_walk.hpp"
#include "support/results_database_writer.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptidesummary;

constexpr int kQueries = 3000;

TEST(DatabaseCacheReadBack, AWalkOverEveryHitReadsTheResultsDatabaseInFileOrder) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    const ReadBackWalk walks = walkWrittenThenReadBack(open);
    ASSERT_GT(walks.written.matches, 5 * kQueries);
    EXPECT_EQ(walks.reread.matches, walks.written.matches);
    EXPECT_EQ(walks.reread.residues, walks.written.residues);
    EXPECT_DOUBLE_EQ(walks.reread.scores, walks.written.scores);
    // The matches of a hit lie all over the file: reloaded one at a time, in the order of the
    // hits, each takes most of a read of its own. Read ahead in the order of the file, the pages
    // that one needs are mostly those that the matches before it read.
    EXPECT_GT(walks.reads, 0);
    EXPECT_LT(walks.reads, walks.reread.matches / 2);
}

/// What each match of hits `first` to `last` of `summary` gives of its query's values, by match.
std::map<std::pair<int, int>, std::tuple<double, int, double>>
queryValuesOfHits(zv_peptidesummary& summary, int first, int last) {
    std::map<std::pair<int, int>, std::tuple<double, int, double>> values;
    for (int hit = first; hit <= last && hit <= summary.getNumberOfHits(); ++hit) {
        forEachMatchOfHit(summary, hit, [&](int query, int rank) {
            zentavo::zv_peptide* match = nullptr;
            if (summary.getPeptide(query, rank, match) && match->getAnyMatch())
                values[{query, rank}] = {match->getObserved(), match->getCharge(),
                                         match->getMrExperimental()};
        });
        summary.freeHit(hit);
    }
    return values;
}

TEST(DatabaseCacheReadBack, TheFirstHitsReadTheValuesOfTheirQueriesManyInAStatement) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    constexpr int kMostHits = 50;
    const auto written = queryValuesOfHits(open.summary(kCachedReport), 1, kMostHits);
    // A few hits ask for fewer queries than a reader that jumps about reads one by one before it
    // reads the whole table; fifty hits ask for more.
    for (const int hits : {1, 3, kMostHits}) {
        SCOPED_TRACE(hits);
        open.reopen();
        zv_peptidesummary& reread = open.summary(kCachedReport);
        const CountedStatements statements("query__summary");
        const auto reloaded = queryValuesOfHits(reread, 1, hits);
        std::set<int> queries;
        for (const auto& [match, values] : reloaded) {
            queries.insert(match.first);
            EXPECT_EQ(values, written.at(match)) << match.first << " " << match.second;
        }
        ASSERT_GT(std::ssize(queries), 2 * hits);
        // Read one by one, each query takes a statement of its own. Read with the matches, the
        // queries of a hit or of a read ahead take one for each 128; add one to learn whether the
        // table has its index, and one for the whole table.
        EXPECT_LE(statements.runs(), hits + std::ssize(queries) / 128 + 2) << queries.size();
    }
}

TEST(DatabaseCacheReadBack, TheQueriesOfAFileAppendedAreReadFromItUnderTheirOwnNumbers) {
    constexpr int kFirstQueries = kQueries / 2;
    OpenDatabase open(generatedSearch("typical", kFirstQueries).value());
    const TemporaryDirectory directory;
    const std::string appended = directory.path("appended.vxq");
    writeResultsDatabase(appended, generatedSearch("typical", kQueries).value());
    ASSERT_EQ(open.file().appendResfile(appended.c_str()), 2);
    zv_peptidesummary& writing = open.summary(kCachedReport);
    const auto written = queryValuesOfHits(writing, 1, writing.getNumberOfHits());
    // A hit read alone, with matches in both files, reads its queries in one list.
    int mixed = 0;
    for (int hit = 1; hit <= writing.getNumberOfHits() && mixed == 0; ++hit) {
        bool first = false;
        bool second = false;
        forEachMatchOfHit(writing, hit,
                          [&](int query, int) { (query > kFirstQueries ? second : first) = true; });
        if (first && second)
            mixed = hit;
    }
    ASSERT_NE(mixed, 0);
    open.reopen();
    ASSERT_EQ(open.file().appendResfile(appended.c_str()), 2);
    const auto reloaded = queryValuesOfHits(open.summary(kCachedReport), mixed, mixed);
    ASSERT_TRUE(std::ranges::any_of(
        reloaded, [&](const auto& entry) { return entry.first.first > kFirstQueries; }));
    for (const auto& [match, values] : reloaded)
        EXPECT_EQ(values, written.at(match)) << match.first << " " << match.second;
}

// The cache keeps ten results files attached at a time: a hit read back from a summary of more
// files has the oldest of them given up and others attached meanwhile.
TEST(DatabaseCacheReadBack, HitsOfMoreFilesThanStayAttachedAreReadBackFromEachFile) {
    constexpr int kFiles = 12;
    OpenDatabase open(generatedSearch("typical", 150).value());
    const TemporaryDirectory directory;
    std::vector<std::string> appended;
    for (int file = 2; file <= kFiles; ++file) {
        appended.push_back(directory.path("appended" + std::to_string(file) + ".vxq"));
        writeResultsDatabase(appended.back(), generatedSearch("typical", 130 + 20 * file).value());
    }
    const auto appendAll = [&] {
        for (int file = 2; file <= kFiles; ++file)
            ASSERT_EQ(open.file().appendResfile(appended[file - 2].c_str()), file);
    };
    appendAll();
    const Walked uncached = walkEveryHit(open.summary(kReport));
    ASSERT_GT(uncached.matches, 0);
    const Walked written = walkEveryHit(open.summary(kCachedReport));
    EXPECT_EQ(open.errors(), std::vector<std::string>{});
    open.reopen();
    appendAll();
    const Walked reread = walkEveryHit(open.summary(kCachedReport));
    for (const Walked& walked : {written, reread}) {
        EXPECT_EQ(walked.matches, uncached.matches);
        EXPECT_EQ(walked.residues, uncached.residues);
        EXPECT_NEAR(walked.scores, uncached.scores, 1e-9 * uncached.scores);
    }
    EXPECT_EQ(open.errors(), std::vector<std::string>{});
}

TEST(DatabaseCacheReadBack, SummariesOfOneFileWalkedInTurnOnOneThreadEachReadTheirOwnMatches) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    const Walked written = walkEveryHit(open.summary(kCachedReport));
    open.reopen();
    zv_peptidesummary& first = open.summary(kCachedReport);
    zv_peptidesummary& second = open.summary(kCachedReport);
    // A third summary reads ahead and goes before its hits take what it read.
    {
        zv_peptidesummary gone(open.file(), kCachedReport.params());
        Walked part;
        for (int hit = 1; hit <= gone.getNumberOfHits() / 2; ++hit) {
            walkHit(gone, hit, part);
            gone.freeHit(hit);
        }
        // Hits let go of before their matches were asked for.
        for (int hit = gone.getNumberOfHits() / 2 + 1; hit <= gone.getNumberOfHits(); ++hit) {
            ASSERT_NE(gone.getHit(hit), nullptr);
            gone.freeHit(hit);
        }
    }
    Walked byFirst;
    Walked bySecond;
    const int hits = first.getNumberOfHits();
    ASSERT_EQ(second.getNumberOfHits(), hits);
    for (int hit = 1; hit <= hits; ++hit) {
        walkHit(first, hit, byFirst);
        first.freeHit(hit);
        // The second walks the same hits backwards, then forwards again from the middle.
        const int other = hit <= hits / 2 ? hits / 2 + 1 - hit : hit;
        walkHit(second, other, bySecond);
        second.freeHit(other);
    }
    for (const Walked& walked : {byFirst, bySecond}) {
        EXPECT_EQ(walked.matches, written.matches);
        EXPECT_EQ(walked.residues, written.residues);
        // Summed in another order.
        EXPECT_NEAR(walked.scores, written.scores, 1e-9 * written.scores);
    }
}

} // namespace
} // namespace kestrix_test
