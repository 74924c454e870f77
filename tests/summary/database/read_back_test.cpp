#include "summary/records/peptide_impl.hpp"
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
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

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

/// The shortest text that reads back as the same number.
std::string exact(double value) {
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return {text.data(), end};
}

/// What the getters of a match give, its details among them.
std::string detailsOf(const zv_peptide& match) {
    std::ostringstream fields;
    fields << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPrettyRank() << ' '
           << match.getAnyMatch() << ' ' << match.getPeptideStr() << ' ' << match.getVarModsStr()
           << ' ' << match.getSummedModsStr() << ' ' << match.getLocalModsStr() << ' '
           << match.getPrimaryNlStr() << ' ' << exact(match.getIonsScore()) << ' '
           << exact(match.getMrCalc()) << ' ' << exact(match.getObserved()) << ' '
           << exact(match.getMrExperimental()) << ' ' << exact(match.getDelta()) << ' '
           << match.getCharge() << ' ' << match.getNumIonsMatched() << ' '
           << match.getSeriesUsedStr() << ' ' << match.getPeaksUsedFromIons1() << ' '
           << match.getMissedCleavages() << ' ' << match.getAmbiguityString() << ' '
           << match.getComponentStr() << ' ' << match.getNumProteins() << ' '
           << match.getFirstProtAppearedIn() << ' ' << match.getAmbiguityGroupId();
    return fields.str();
}

/// What the summary says of the match at a query and rank.
std::string summaryDetailsOf(const zv_peptidesummary& summary, int query, int rank) {
    return summary.getProteinsWithThisPepMatch(query, rank) + " | " +
           summary.getReadableVarMods(query, rank) + " | " +
           std::to_string(summary.isPeptideUnique(query, rank));
}

/// Who first asks for the details of the matches read back without them.
enum class FirstAsker { Getter, Summary, Copy };

// Matches read back from the cache without their details, as a walk that asks for their scores
// and sequences leaves them, give the same details as the uncached summary's when they are asked
// for later: by their getters, by the summary's questions about them, or by copies, which another
// thread reads and lets go of and reads again while the summary goes on with its hits. So they do
// whether the summary keeps the details that it has read or lets them go with each hit.
TEST(DatabaseCacheReadBack, MatchesReadBackWithoutTheirDetailsGiveThemWhenAskedAsUncachedOnes) {
    // A few hundred queries give hits enough, and keep the file small.
    constexpr int kSmallQueries = 400;
    constexpr int kLeanHits = 6;
    const Search search = generatedSearch("typical", kSmallQueries).value();
    for (const unsigned int discard :
         {0U, static_cast<unsigned int>(ZVPEPSUM_DISCARD_RELOADABLE)}) {
        for (const FirstAsker asker : {FirstAsker::Getter, FirstAsker::Summary, FirstAsker::Copy}) {
            SCOPED_TRACE(testing::Message() << "discarding " << (discard != 0) << ", asked by "
                                            << static_cast<int>(asker));
            OpenDatabase open(search, {.throughIndex = true});
            SummaryOptions uncachedOptions = kReport;
            uncachedOptions.flags2 |= discard;
            zv_peptidesummary& uncached = open.summary(uncachedOptions);
            ASSERT_GT(uncached.getNumberOfHits(), kLeanHits + 1);
            std::map<std::pair<int, int>, std::string> expected;
            for (int hit = 1; hit <= uncached.getNumberOfHits(); ++hit) {
                forEachMatchOfHit(uncached, hit, [&](int query, int rank) {
                    zv_peptide* match = nullptr;
                    ASSERT_TRUE(uncached.getPeptide(query, rank, match));
                    expected[{query, rank}] =
                        detailsOf(*match) + " / " + summaryDetailsOf(uncached, query, rank);
                });
            }

            SummaryOptions cached = kCachedReport;
            cached.flags2 |= discard;
            open.summary(cached);
            open.reopen();
            zv_peptidesummary& reread = open.summary(cached);
            ASSERT_EQ(reread.getNumberOfHits(), uncached.getNumberOfHits());
            // Score and sequence only: the matches are read back without their details.
            int lean = 0;
            for (int hit = 1; hit <= kLeanHits; ++hit) {
                forEachMatchOfHit(reread, hit, [&](int query, int rank) {
                    zv_peptide* match = nullptr;
                    ASSERT_TRUE(reread.getPeptide(query, rank, match));
                    EXPECT_FALSE(match->getPeptideStr().empty() && match->getAnyMatch());
                    EXPECT_GE(match->getIonsScore(), 0);
                    lean +=
                        kestrix_internal::zv_peptide_implbase::of(*match).holdsReloadable() ? 0 : 1;
                });
                reread.freeHit(hit);
            }
            EXPECT_GT(lean, kLeanHits);

            std::vector<std::pair<int, int>> places;
            std::vector<zv_peptide> copies;
            std::map<std::pair<int, int>, std::string> read;
            for (int hit = 1; hit <= kLeanHits; ++hit) {
                forEachMatchOfHit(reread, hit, [&](int query, int rank) {
                    const std::pair place(query, rank);
                    zv_peptide* match = nullptr;
                    switch (asker) {
                    case FirstAsker::Getter:
                        ASSERT_TRUE(reread.getPeptide(query, rank, match));
                        read[place] =
                            detailsOf(*match) + " / " + summaryDetailsOf(reread, query, rank);
                        break;
                    case FirstAsker::Summary: {
                        const std::string ofSummary = summaryDetailsOf(reread, query, rank);
                        ASSERT_TRUE(reread.getPeptide(query, rank, match));
                        read[place] = detailsOf(*match) + " / " + ofSummary;
                        break;
                    }
                    case FirstAsker::Copy:
                        places.push_back(place);
                        copies.push_back(reread.getPeptide(query, rank));
                        read[place] = detailsOf(copies.back()) + " / " +
                                      summaryDetailsOf(reread, query, rank);
                        break;
                    }
                });
                reread.freeHit(hit);
            }
            for (const auto& [place, details] : read)
                EXPECT_EQ(details, expected.at(place)) << place.first << " " << place.second;

            // The copies, on a thread of their own, while this one reads the other hits.
            std::vector<std::string> fromCopies(copies.size());
            std::thread reader([&] {
                for (std::size_t i = 0; i < copies.size(); ++i) {
                    const std::string before = detailsOf(copies[i]);
                    copies[i].clearReloadableInfo();
                    fromCopies[i] = detailsOf(copies[i]) == before ? before : "changed";
                }
            });
            for (int hit = kLeanHits + 1; hit <= reread.getNumberOfHits(); ++hit) {
                forEachMatchOfHit(reread, hit, [&](int query, int rank) {
                    zv_peptide* match = nullptr;
                    ASSERT_TRUE(reread.getPeptide(query, rank, match));
                    EXPECT_EQ(detailsOf(*match) + " / " + summaryDetailsOf(reread, query, rank),
                              expected.at({query, rank}))
                        << query << " " << rank;
                });
                reread.freeHit(hit);
            }
            reader.join();
            for (std::size_t i = 0; i < copies.size(); ++i) {
                const std::string& all = expected.at(places[i]);
                EXPECT_EQ(fromCopies[i], all.substr(0, all.find(" / ")))
                    << places[i].first << " " << places[i].second;
            }
            EXPECT_EQ(open.errors(), std::vector<std::string>{});
        }
    }
}

// A walk that builds its matches without their details and then asks for them reads ahead with
// them from then on: the rows read ahead without the details are not left to each match's own
// statement for the rest of the hits that they were read for. However far into the walk it
// begins asking, the walk reads the file little more than one that asks from the first hit, and
// the details are those of the uncached summary.
TEST(DatabaseCacheReadBack, AWalkThatAsksForDetailsPartWayReadsAheadWithThem) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    /// The ions matched of the matches of each hit from `firstDetailed` on, by hit.
    const auto ionsOfHits = [](zv_peptidesummary& summary, int firstDetailed) {
        std::vector<long> ions(static_cast<std::size_t>(summary.getNumberOfHits()) + 1, 0);
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
            forEachMatchOfHit(summary, hit, [&](int query, int rank) {
                zv_peptide* match = nullptr;
                if (summary.getPeptide(query, rank, match) && match->getAnyMatch() &&
                    hit >= firstDetailed)
                    ions[static_cast<std::size_t>(hit)] += match->getNumIonsMatched();
            });
            summary.freeHit(hit);
        }
        return ions;
    };
    const std::vector<long> uncached = ionsOfHits(open.summary(kReport), 1);
    walkEveryHit(open.summary(kCachedReport));
    const auto readsOfWalk = [&](int firstDetailed) {
        open.reopen();
        zv_peptidesummary& reread = open.summary(kCachedReport);
        const CountedReads reads(open.path());
        const std::vector<long> ions = ionsOfHits(reread, firstDetailed);
        const std::int64_t read = reads.reads();
        EXPECT_EQ(ions.size(), uncached.size());
        for (std::size_t hit = static_cast<std::size_t>(firstDetailed); hit < ions.size(); ++hit)
            EXPECT_EQ(ions[hit], uncached.at(hit)) << "hit " << hit;
        EXPECT_EQ(open.errors(), std::vector<std::string>{});
        return read;
    };
    const std::int64_t fromFirst = readsOfWalk(1);
    const int hits = static_cast<int>(uncached.size()) - 1;
    ASSERT_GT(hits, 24);
    // The walk first reads ahead once it has gone through a sixteenth of the hits.
    for (const int share : {12, 8, 2}) {
        SCOPED_TRACE(testing::Message() << "details from 1/" << share << " of the hits");
        EXPECT_LT(readsOfWalk(hits / share), fromFirst * 3 / 2);
    }
}

} // namespace
} // namespace kestrix_test
