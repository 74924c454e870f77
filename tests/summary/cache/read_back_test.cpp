#include "platform/file.hpp"
#include "storage/cdb_reader.hpp"
#include "summary/records/peptide_impl.hpp"
#include "support/files.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/read_back_walk.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <ranges>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;
using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

constexpr int kQueries = 3000;

std::string fieldsOf(const zv_peptide& match) {
    std::ostringstream fields;
    fields << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPeptideStr() << ' '
           << match.getVarModsStr() << ' ' << match.getIonsScore() << ' ' << match.getMrCalc()
           << ' ' << match.getCharge() << ' ' << match.getNumIonsMatched() << ' '
           << match.getNumProteins() << '\n';
    return fields.str();
}

/// What a report reads of one match; empty where there is none.
std::string readMatch(zv_peptidesummary& summary, int query, int rank) {
    zv_peptide* match = nullptr;
    if (!summary.getPeptide(query, rank, match) || !match->getAnyMatch())
        return {};
    return fieldsOf(*match);
}

TEST(SummaryCacheReadBack, AWalkOverEveryHitReadsTheResultsFileInLargeBlocks) {
    OpenSearch open(heldInMemory(generatedSearch("typical", kQueries).value()),
                    {.throughIndex = true});
    const ReadBackWalk walks = walkWrittenThenReadBack(open);
    ASSERT_GT(walks.written.matches, 5 * kQueries);
    EXPECT_EQ(walks.reread.matches, walks.written.matches);
    EXPECT_EQ(walks.reread.residues, walks.written.residues);
    // The matches of a hit lie all over the file, and each hit's would be read on its own: about
    // one read for each. Read ahead together, they take about one read for each query, to find
    // where its matches stand, and a few hundred beside.
    EXPECT_GT(walks.reads, 0);
    EXPECT_LT(walks.reads, kQueries + walks.reread.matches / 20);
}

// A walk over every hit in turn reads each match's record of the summary cache where a block
// read with another's holds it, and places the lines of the queries that one read of the results
// file spans together: neither file is read over and over.
TEST(SummaryCacheReadBack, AWalkOverEveryHitReadsEachFileFewTimesOver) {
    constexpr int kManyQueries = 5000;
    OpenSearch open(heldInMemory(generatedSearch("typical", kManyQueries).value()),
                    {.throughIndex = true});
    const Walked written = walkEveryHit(open.summary(kCachedReport));
    std::filesystem::path summaryCache;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(open.cacheDirectory())) {
        if (entry.is_regular_file() &&
            (summaryCache.empty() || entry.file_size() > std::filesystem::file_size(summaryCache)))
            summaryCache = entry.path();
    }
    ASSERT_FALSE(summaryCache.empty());
    // The results file's lines of the hits' matches lie all over it, and each read ahead spans
    // most of it; the summary cache holds much that a walk never asks for.
    const struct {
        std::filesystem::path file;
        double most;
    } files[] = {{open.path(), 2.3}, {summaryCache, 0.75}};
    for (const auto& [file, most] : files) {
        open.reopen();
        zv_peptidesummary& reread = open.summary(kCachedReport);
        const CountedReads reads(file.string());
        EXPECT_EQ(walkEveryHit(reread).residues, written.residues);
        EXPECT_GT(reads.bytes(), 0) << file;
        EXPECT_LT(static_cast<double>(reads.bytes()) /
                      static_cast<double>(std::filesystem::file_size(file)),
                  most)
            << file;
    }
}

/// The matches of hits `first` to `last`, walked from one to the other, in either direction.
Walked walkHits(zv_peptidesummary& summary, int first, int last) {
    Walked walked;
    const int step = first <= last ? 1 : -1;
    for (int hit = first; hit != last + step; hit += step) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                zv_peptide* match = nullptr;
                if (summary.getPeptide(protein->getPeptideQuery(n), protein->getPeptideP(n),
                                       match) &&
                    match->getAnyMatch())
                    ++walked.matches;
            }
        }
    }
    return walked;
}

/// The hits from `first` to `last`, in either direction.
std::vector<int> hitsFrom(int first, int last) {
    std::vector<int> hits;
    for (int hit = first; hit != last + (first <= last ? 1 : -1); hit += first <= last ? 1 : -1)
        hits.push_back(hit);
    return hits;
}

// A summary that lets go of what it reads again keeps none of it once the hits are freed, the
// ranks past the sixteenth of a query among them, however the summary was made.
template <typename Open>
void expectFreedHitsHoldNothingReadAgain() {
    // Of an integrated error-tolerant search, whose queries have ten ranks of each pass; the
    // error-tolerant pass counts for a query that the first found nothing significant for.
    constexpr int kRanks = 20;
    Query deep;
    for (int rank = 1; rank <= kRanks; ++rank) {
        const Match match{.sequence =
                              "LVNELTE" + std::string(static_cast<std::size_t>(rank), 'A') + "K",
                          .score = (rank <= kRanks / 2 ? 25.0 : 200.0) - rank,
                          .proteins = {{"P1"}}};
        if (rank <= kRanks / 2) {
            deep.matches.push_back(match);
        } else {
            deep.errorTolerant.push_back(match);
            deep.errorTolerant.back().unsuspectedMod = UnsuspectedMod{.position = 4};
        }
    }
    const Query other{.matches = {{"DDDDDDDK", 60, {{"P2"}}}, {"EEEEEEEK", 55, {{"P1"}}}}};
    Open open({.queries = {deep, other}, .errorTolerant = true}, {.throughIndex = true});
    SummaryOptions lean;
    lean.flags |= ZVRES_INTEGRATED_ERR_TOL;
    lean.flags2 = ZVPEPSUM_USE_CACHE | ZVPEPSUM_DISCARD_RELOADABLE;
    SummaryOptions uncachedLean = lean;
    uncachedLean.flags2 &= ~static_cast<unsigned int>(ZVPEPSUM_USE_CACHE);
    for (const char* made : {"uncached", "writing the cache", "reading it back"}) {
        SCOPED_TRACE(made);
        if (std::string_view(made) == "reading it back")
            open.reopen();
        zv_peptidesummary& summary =
            open.summary(std::string_view(made) == "uncached" ? uncachedLean : lean);
        ASSERT_GE(summary.getMaxRankValue(), kRanks);
        ASSERT_GE(summary.getNumberOfHits(), 1);
        for (const bool backwards : {false, true}) {
            for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
                // Each member of a hit read back reads its matches again.
                for (int member = 1; summary.getHit(hit, member) != nullptr; ++member)
                    continue;
            }
            // A few ranks, the deep ones among them, so that no query has all of its first
            // sixteen read again.
            const std::vector<int> ranks =
                backwards ? std::vector{20, 18, 17, 3} : std::vector{2, 17, 19, 20};
            for (const int rank : ranks) {
                for (int query = 1; query <= 2; ++query) {
                    zv_peptide* match = nullptr;
                    ASSERT_TRUE(summary.getPeptide(query, rank, match));
                    // The ion series are among the details that are read again.
                    if (match->getAnyMatch()) {
                        EXPECT_FALSE(match->getSeriesUsedStr().empty()) << query << " " << rank;
                    }
                }
            }
            for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
                summary.freeHit(hit);
            int deepRanks = 0;
            for (int query = 1; query <= 2; ++query) {
                for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
                    zv_peptide* match = nullptr;
                    ASSERT_TRUE(summary.getPeptide(query, rank, match));
                    if (!match->getAnyMatch())
                        continue;
                    deepRanks += query == 1 ? 1 : 0;
                    EXPECT_FALSE(
                        kestrix_internal::zv_peptide_implbase::of(*match).holdsReloadable())
                        << "q" << query << "_p" << rank << (backwards ? " backwards" : "");
                }
            }
            EXPECT_EQ(deepRanks, kRanks);
        }
    }
    EXPECT_THAT(open.errors(), testing::IsEmpty());
}

TEST(SummaryCacheReadBack, FreedHitsHoldNothingReadAgainInEitherFormat) {
    expectFreedHitsHoldNothingReadAgain<OpenSearch>();
    expectFreedHitsHoldNothingReadAgain<OpenDatabase>();
}

TEST(SummaryCacheReadBack, AWalkOverTheFirstFewHitsReadsTheResultsFileLessOftenThanHitByHit) {
    // The first hits are the largest: a few of them hold more matches than a walk reads alone
    // before it reads ahead, no further than as many hits again as it has walked. Walked
    // backwards, no hit follows the one before it, and each reads its own matches alone.
    OpenSearch open(generatedSearch("typical", kQueries).value(), {.throughIndex = true});
    const int few = open.summary(kCachedReport).getNumberOfHits() / 20;
    ASSERT_GE(few, 2);
    std::int64_t reads[2] = {};
    for (const bool forwards : {true, false}) {
        open.reopen();
        zv_peptidesummary& reread = open.summary(kCachedReport);
        const CountedReads counted(open.path());
        const Walked walked = forwards ? walkHits(reread, 1, few) : walkHits(reread, few, 1);
        ASSERT_GT(walked.matches, 2048);
        reads[forwards ? 0 : 1] = counted.reads();
    }
    EXPECT_GT(reads[0], 0);
    EXPECT_LT(reads[0], reads[1] * 3 / 4);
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

// However a caller goes through the hits, reading them back reads the results file no more than
// its rule says: a walk in turn reads each match alone only until it has read one for every eight
// queries, and then reads ahead, each read taking the lines of many; a walk in any other order
// reads each match at most once; and lines read ahead are kept after the walk.
TEST(SummaryCacheReadBack, WalksInEveryOrderReadTheResultsFileNoMoreThanTheRuleAllows) {
    constexpr int kManyQueries = 5000;
    OpenSearch open(heldInMemory(generatedSearch("typical", kManyQueries).value()),
                    {.throughIndex = true});
    const int hits = open.summary(kCachedReport).getNumberOfHits();
    ASSERT_GT(hits, 200);
    const struct {
        const char* name;
        std::vector<int> hits;
        /// The hits read again after the walk: the reads counted are theirs where there are any.
        std::vector<int> again;
        /// At most this many reads, or one for each match read where it is negative.
        std::int64_t most;
    } orders[] = {
        {"every hit in turn", hitsFrom(1, hits), {}, kManyQueries / 2},
        {"the first tenth of the hits", hitsFrom(1, hits / 10), {}, kManyQueries / 2},
        {"from the middle to the last hit", hitsFrom(hits / 2, hits), {}, kManyQueries / 2},
        {"every hit, then the last again", hitsFrom(1, hits), {hits}, 0},
        {"every hit, then the last ten again", hitsFrom(1, hits), hitsFrom(hits - 9, hits), 0},
        {"from the last hit back", hitsFrom(hits, 1), {}, -1},
    };
    for (const auto& order : orders) {
        open.reopen();
        zv_peptidesummary& reread = open.summary(kCachedReport);
        std::optional<CountedReads> reads(std::in_place, open.path());
        long matches = 0;
        for (const int hit : order.hits) {
            readHit(reread, hit);
            forEachMatchOfHit(reread, hit, [&](int, int) { ++matches; });
            reread.freeHit(hit);
        }
        if (!order.again.empty()) {
            reads.emplace(open.path());
            for (const int hit : order.again)
                ASSERT_FALSE(readHit(reread, hit).empty()) << order.name;
        }
        ASSERT_GT(matches, 1000) << order.name;
        EXPECT_LE(reads->reads(), order.most >= 0 ? order.most : matches) << order.name;
    }
}

/// A search summarised in memory, and the same read through its index, its caches written.
struct Twins {
    Twins() { cached.summary(kCachedReport); }

    Search search = heldInMemory(generatedSearch("typical", kQueries).value());
    OpenSearch uncached{search};
    zv_peptidesummary& expected = uncached.summary(kReport);
    OpenSearch cached{search, {.throughIndex = true}};
};

TEST(SummaryCacheReadBack, HitsReadInAnyOrderAreThoseOfTheUncachedSummary) {
    Twins twins;
    zv_peptidesummary& expected = twins.expected;
    OpenSearch& open = twins.cached;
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

/// The summary cache of the search in `directory`, as its path.
std::string summaryCacheIn(const std::string& directory) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("F001234.dat.") && name.ends_with(".cdb") && name != "F001234.dat.cdb")
            return entry.path().string();
    }
    return {};
}

// The writer puts the records of each hit, of its proteins and of its matches together: a walk
// over the hits reads them in blocks, a few reads for each hit, rather than one or two for each
// record.
TEST(SummaryCacheReadBack, AWalkReadsTheSummaryCacheInBlocksOfAHitsRecords) {
    OpenSearch open(generatedSearch("typical", kQueries).value(), {.throughIndex = true});
    open.summary(kCachedReport);
    open.reopen();
    zv_peptidesummary& reread = open.summary(kCachedReport);
    const std::string cachePath = summaryCacheIn(open.cacheDirectory());
    ASSERT_FALSE(cachePath.empty());
    const int hits = reread.getNumberOfHits();
    ASSERT_GT(hits, 100);
    long proteins = 0;
    const CountedReads reads(cachePath);
    for (int hit = 1; hit <= hits; ++hit) {
        for (int member = 1; reread.getHit(hit, member); ++member)
            ++proteins;
        readHit(reread, hit);
        reread.freeHit(hit);
    }
    // Read alone, each protein's records take ten reads.
    ASSERT_GT(proteins, 2 * hits);
    EXPECT_LT(reads.reads(), 8 * hits);
}

// The records of a protein stand beside those of the first hit that it belongs to, and the reader
// takes them from there only where the cache says that no key is stored twice.
TEST(SummaryCacheReadBack, TheWriterStoresEachKeyOnceAndSaysSo) {
    OpenSearch open(generatedSearch("typical", kQueries).value(), {.throughIndex = true});
    open.summary(kCachedReport);
    const std::string cachePath = summaryCacheIn(open.cacheDirectory());
    ASSERT_FALSE(cachePath.empty());
    kestrix_internal::CdbReader reader;
    ASSERT_EQ(reader.init(kestrix_internal::File::openForReading(cachePath)),
              kestrix_internal::CdbReader::kReady);
    std::string block;
    std::map<std::string, int> stored;
    std::string lastOfTheSummary;
    ASSERT_TRUE(reader.readRecords(reader.firstRecord(),
                                   reader.endOfRecords() - reader.firstRecord(), block,
                                   [&](std::string_view key, std::string_view) {
                                       ++stored[std::string(key)];
                                       if (!key.starts_with('='))
                                           lastOfTheSummary = key;
                                   }));
    ASSERT_GT(stored.size(), 1000u);
    // The list of fixes comes last: a file that stops short of it reads as an old one.
    EXPECT_EQ(lastOfTheSummary, "BUGS_FIXED");
    for (const auto& [key, times] : stored)
        EXPECT_EQ(times, 1) << key;
    EXPECT_EQ(reader.findCopy("ProteinRecordsOnce"), std::string(1, '\1'));
    // It counts them, apart from those that describe the file itself, in the bytes of an integer
    // from the lowest on.
    const auto ofTheSummary = std::ranges::count_if(
        stored, [](const auto& record) { return !record.first.starts_with('='); });
    const std::optional<std::string> count = reader.findCopy("RecordsStored");
    ASSERT_TRUE(count.has_value());
    std::int64_t counted = 0;
    for (const char byte : std::views::reverse(*count))
        counted = counted * 256 + static_cast<unsigned char>(byte);
    EXPECT_EQ(counted, ofTheSummary);
    EXPECT_EQ(reader.listedRecords(), stored.size());
    EXPECT_EQ(reader.listsAKeyTwice(), false);
}

// A damaged cache can list any pair of numbers as a hit's match, and the same one many times.
TEST(SummaryCacheReadBack, AWalkPassesOverHitsWhoseMatchListsAreDamaged) {
    Twins twins;
    zv_peptidesummary& expected = twins.expected;
    OpenSearch& open = twins.cached;
    const std::string cachePath = summaryCacheIn(open.cacheDirectory());
    ASSERT_FALSE(cachePath.empty());

    // Each list is overwritten in place, with as many bytes, so the cache's own tables hold. Some
    // hits come before a walk starts reading ahead, the others are read ahead.
    const int hits = expected.getNumberOfHits();
    const int damagedHits[] = {3, 4, hits / 4, hits / 2, hits - 1};
    std::string bytes = readFile(cachePath);
    {
        kestrix_internal::CdbReader reader;
        ASSERT_EQ(reader.init(kestrix_internal::File::openForReading(cachePath)),
                  kestrix_internal::CdbReader::kReady);
        for (const int hit : damagedHits) {
            const std::string key = "qp_" + std::to_string(hit);
            const std::optional<std::string> list = reader.findCopy(key);
            ASSERT_TRUE(list && list->size() > 24) << key << " of " << hits;
            const std::size_t at = bytes.find(key + *list);
            ASSERT_NE(at, std::string::npos) << key;
            std::string damaged = "0 0,-7 2,999999 1,1 77,";
            while (damaged.size() + 4 <= list->size())
                damaged += "2 1,";
            damaged.resize(list->size(), ' ');
            bytes.replace(at + key.size(), damaged.size(), damaged);
        }
    }
    std::ofstream(cachePath, std::ios::binary | std::ios::trunc) << bytes;

    open.reopen();
    ASSERT_FALSE(zv_peptidesummary::willCreateCache(open.file(), kCachedReport.params()));
    zv_peptidesummary& reread = open.summary(kCachedReport);
    ASSERT_EQ(reread.getNumberOfHits(), expected.getNumberOfHits());
    int differing = 0;
    for (int hit = 1; hit <= reread.getNumberOfHits(); ++hit) {
        const std::string read = readHit(reread, hit);
        if (std::ranges::find(damagedHits, hit) == std::end(damagedHits) &&
            read != readHit(expected, hit) && ++differing < 4)
            ADD_FAILURE() << "hit " << hit;
        reread.freeHit(hit);
    }
    EXPECT_EQ(differing, 0);
}

// A walk that asks for a match's score and sequence reads only those again. Once a caller asks
// for the details of a match, the matches read from then on keep theirs, so that a walk that
// reads them all reads each match's lines once. Either way the details are let go of with the hit.
template <typename Open>
void expectReadBackMatchesHoldTheirDetailsOnceAsked(int queries) {
    Open open(heldInMemory(generatedSearch("typical", queries).value()), {.throughIndex = true});
    zv_peptidesummary& uncached = open.summary(kReport);
    constexpr int kLeanHits = 4;
    const int detailedHit = kLeanHits + 1;
    ASSERT_GE(uncached.getNumberOfHits(), detailedHit);
    std::map<std::pair<int, int>, std::string> expected, sequences;
    for (int hit = 1; hit <= detailedHit; ++hit) {
        forEachMatchOfHit(uncached, hit, [&](int query, int rank) {
            expected[{query, rank}] = readMatch(uncached, query, rank);
            sequences[{query, rank}] = uncached.getPeptide(query, rank).getPeptideStr();
        });
    }
    open.summary(kCachedReport);
    open.reopen();
    zv_peptidesummary& reread = open.summary(kCachedReport);

    const auto holdsDetails = [&](int query, int rank) {
        zv_peptide* match = nullptr;
        return reread.getPeptide(query, rank, match) &&
               kestrix_internal::zv_peptide_implbase::of(*match).holdsReloadable();
    };
    std::set<std::pair<int, int>> readLean;
    for (int hit = 1; hit <= kLeanHits; ++hit) {
        forEachMatchOfHit(reread, hit, [&](int query, int rank) {
            zv_peptide* match = nullptr;
            ASSERT_TRUE(reread.getPeptide(query, rank, match));
            EXPECT_EQ(match->getPeptideStr(), sequences[std::pair(query, rank)])
                << query << " " << rank;
            EXPECT_FALSE(holdsDetails(query, rank) && match->getAnyMatch())
                << "hit " << hit << ": " << query << " " << rank;
            readLean.emplace(query, rank);
        });
        reread.freeHit(hit);
    }

    int detailed = 0;
    bool askedForDetails = false;
    forEachMatchOfHit(reread, detailedHit, [&](int query, int rank) {
        const bool readBefore = readLean.contains({query, rank});
        zv_peptide* match = nullptr;
        ASSERT_TRUE(reread.getPeptide(query, rank, match));
        if (!match->getAnyMatch())
            return;
        EXPECT_EQ(holdsDetails(query, rank), !readBefore && askedForDetails)
            << query << " " << rank;
        EXPECT_EQ(readMatch(reread, query, rank), expected[std::pair(query, rank)])
            << query << " " << rank;
        EXPECT_TRUE(holdsDetails(query, rank)) << query << " " << rank;
        askedForDetails = true;
        detailed += readBefore ? 0 : 1;
    });
    EXPECT_GT(detailed, 1);
    reread.freeHit(detailedHit);
    forEachMatchOfHit(reread, detailedHit, [&](int query, int rank) {
        EXPECT_FALSE(holdsDetails(query, rank)) << query << " " << rank;
    });
    EXPECT_THAT(open.errors(), testing::IsEmpty());
}

TEST(SummaryCacheReadBack, MatchesReadBackHoldTheirDetailsOnceACallerAsksForSome) {
    expectReadBackMatchesHoldTheirDetailsOnceAsked<OpenSearch>(kQueries);
    // A results database of as many queries takes tens of megabytes; a few hundred give hits
    // enough.
    constexpr int kDatabaseQueries = 400;
    expectReadBackMatchesHoldTheirDetailsOnceAsked<OpenDatabase>(kDatabaseQueries);
}

/// What a match answers from its query's values: its sorting score and expectation value weigh
/// its score against the query's threshold, and its spectrum is the query's. A copy whose summary
/// is gone has no expectation value.
std::string queryAnswersOf(const zv_peptide& match, bool withExpectation = true) {
    std::ostringstream answers;
    answers.precision(17);
    answers << match.getInternalSortingScore() << ' '
            << (withExpectation ? match.getExpectationValue() : 0) << ' ' << match.getObserved()
            << ' ' << match.getCharge() << ' ' << match.getMrExperimental() << ' '
            << match.getDelta();
    return answers.str();
}

/// Who first asks a match read back from the cache for what takes its query's values.
enum class QueryAsker { Getter, CopyOutlivingTheSummary, ChangedMatch };

// A walk over the hits read back from the cache reads none of the values of the matches' queries
// until something asks for them. Whoever asks first, and however the match has been changed
// since it was read back, the answers are those of the match as the uncached summary made it.
template <typename Open>
void expectReadBackMatchesAnswerFromTheirQueriesAsUncachedOnes(int queries) {
    constexpr int kHitsAsked = 6;
    Open open(generatedSearch("typical", queries).value(), {.throughIndex = true});
    zv_peptidesummary& uncached = open.summary(kReport);
    ASSERT_GT(uncached.getNumberOfHits(), kHitsAsked);
    std::map<std::pair<int, int>, std::string> expected, expectedOfCopies;
    std::map<std::pair<int, int>, double> sortingScores;
    for (int hit = 1; hit <= kHitsAsked; ++hit) {
        forEachMatchOfHit(uncached, hit, [&](int query, int rank) {
            zv_peptide* match = nullptr;
            ASSERT_TRUE(uncached.getPeptide(query, rank, match));
            expected[{query, rank}] = queryAnswersOf(*match);
            expectedOfCopies[{query, rank}] = queryAnswersOf(*match, false);
            sortingScores[{query, rank}] = match->getInternalSortingScore();
        });
    }
    open.summary(kCachedReport);
    for (const QueryAsker asker :
         {QueryAsker::Getter, QueryAsker::CopyOutlivingTheSummary, QueryAsker::ChangedMatch}) {
        SCOPED_TRACE(static_cast<int>(asker));
        open.reopen();
        std::optional<zv_peptidesummary> reread;
        reread.emplace(open.file(), kCachedReport.params());
        std::vector<std::pair<std::pair<int, int>, zv_peptide>> copies;
        int asked = 0;
        for (int hit = 1; hit <= kHitsAsked; ++hit) {
            forEachMatchOfHit(*reread, hit, [&](int query, int rank) {
                const std::pair place(query, rank);
                zv_peptide* match = nullptr;
                ASSERT_TRUE(reread->getPeptide(query, rank, match));
                // As a report walks them: the score and the sequence first.
                EXPECT_GE(match->getIonsScore(), 0);
                EXPECT_FALSE(match->getPeptideStr().empty() && match->getAnyMatch());
                switch (asker) {
                case QueryAsker::Getter:
                    EXPECT_EQ(queryAnswersOf(*match), expected.at(place)) << query << " " << rank;
                    break;
                case QueryAsker::CopyOutlivingTheSummary:
                    copies.emplace_back(place, reread->getPeptide(query, rank));
                    break;
                case QueryAsker::ChangedMatch: {
                    // A match from a library is sorted by another rule, which would give another
                    // score: the score is of the match as it was read back.
                    const bool fromLibrary = match->getIsFromLibrary();
                    match->setIsFromLibrary(!fromLibrary);
                    EXPECT_EQ(match->getInternalSortingScore(), sortingScores.at(place))
                        << query << " " << rank;
                    match->setIsFromLibrary(fromLibrary);
                    break;
                }
                }
                ++asked;
            });
            reread->freeHit(hit);
        }
        reread.reset();
        for (const auto& [place, copy] : copies)
            EXPECT_EQ(queryAnswersOf(copy, false), expectedOfCopies.at(place))
                << place.first << " " << place.second;
        EXPECT_GT(asked, kHitsAsked);
    }
    EXPECT_THAT(open.errors(), testing::IsEmpty());
}

TEST(SummaryCacheReadBack, MatchesReadBackAnswerFromTheirQueriesAsUncachedOnes) {
    expectReadBackMatchesAnswerFromTheirQueriesAsUncachedOnes<OpenSearch>(kQueries);
    // A few hundred queries give hits enough, and keep the results database small.
    constexpr int kDatabaseQueries = 400;
    expectReadBackMatchesAnswerFromTheirQueriesAsUncachedOnes<OpenDatabase>(kDatabaseQueries);
}

/// What a match answers from what the summary cache stores of it.
std::string storedAnswersOf(const zv_peptide& match) {
    std::ostringstream answers;
    answers << match.getPrettyRank() << ' ' << match.getAmbiguityGroupId() << ' '
            << match.getFirstProtAppearedIn() << ' ' << match.getNumProteins() << ':';
    for (const int hit : match.getProteins())
        answers << ' ' << hit;
    const zv_protein* first = match.getProtein(1);
    answers << ' ' << (first ? first->getAccession() : "-");
    return answers.str();
}

/// Who first asks a match read back from the cache for what the cache stores of it.
enum class StoredAsker { Getter, CopyOutlivingTheSummary, HitAdded, Unassigned, RankChanged };

// A walk over the hits read back from the cache that asks for a match's score and sequence reads
// nothing more of what the cache stores of the match. Whoever asks first, and whatever has been
// changed since, the answers are those of the match as the uncached summary made it.
template <typename Open>
void expectReadBackMatchesAnswerFromTheirStoredRowsAsUncachedOnes(int queries) {
    constexpr int kHitsAsked = 6;
    constexpr int kAddedHit = 1'000'000;
    Open open(generatedSearch("typical", queries).value(), {.throughIndex = true});
    zv_peptidesummary& uncached = open.summary(kReport);
    ASSERT_GT(uncached.getNumberOfHits(), kHitsAsked);
    std::map<std::pair<int, int>, zv_peptide> expected;
    for (int hit = 1; hit <= kHitsAsked; ++hit) {
        forEachMatchOfHit(uncached, hit, [&](int query, int rank) {
            expected.try_emplace({query, rank}, uncached.getPeptide(query, rank));
        });
    }
    open.summary(kCachedReport);
    const auto stored = [&](std::pair<int, int> place) {
        return storedAnswersOf(expected.at(place));
    };
    for (const StoredAsker asker :
         {StoredAsker::Getter, StoredAsker::CopyOutlivingTheSummary, StoredAsker::HitAdded,
          StoredAsker::Unassigned, StoredAsker::RankChanged}) {
        SCOPED_TRACE(static_cast<int>(asker));
        open.reopen();
        std::optional<zv_peptidesummary> reread;
        reread.emplace(open.file(), kCachedReport.params());
        std::vector<std::pair<std::pair<int, int>, zv_peptide>> copies;
        int deferred = 0;
        std::set<std::pair<int, int>> seen;
        for (int hit = 1; hit <= kHitsAsked; ++hit) {
            forEachMatchOfHit(*reread, hit, [&](int query, int rank) {
                const std::pair place(query, rank);
                // A match that two members of a hit share is changed once.
                if (!seen.insert(place).second)
                    return;
                zv_peptide* match = nullptr;
                ASSERT_TRUE(reread->getPeptide(query, rank, match));
                EXPECT_GE(match->getIonsScore(), 0);
                EXPECT_FALSE(match->getPeptideStr().empty() && match->getAnyMatch());
                if (kestrix_internal::zv_peptide_implbase::of(*match).defersStoredInfo())
                    ++deferred;
                const zv_peptide& before = expected.at(place);
                switch (asker) {
                case StoredAsker::Getter:
                    EXPECT_EQ(storedAnswersOf(*match), stored(place)) << query << " " << rank;
                    break;
                case StoredAsker::CopyOutlivingTheSummary:
                    copies.emplace_back(place, reread->getPeptide(query, rank));
                    break;
                case StoredAsker::HitAdded: {
                    match->addProtein(kAddedHit);
                    std::vector<int> hits = before.getProteins();
                    hits.push_back(kAddedHit);
                    EXPECT_EQ(match->getProteins(), hits) << query << " " << rank;
                    EXPECT_EQ(match->getPrettyRank(), before.getPrettyRank());
                    break;
                }
                case StoredAsker::Unassigned:
                    match->makeUnassigned();
                    EXPECT_EQ(match->getNumProteins(), 0);
                    EXPECT_EQ(match->getPrettyRank(), before.getPrettyRank());
                    EXPECT_EQ(match->getAmbiguityGroupId(), before.getAmbiguityGroupId());
                    break;
                case StoredAsker::RankChanged:
                    // What is stored is of the match as it was read back.
                    match->setRank(rank + 1);
                    EXPECT_EQ(storedAnswersOf(*match), stored(place)) << query << " " << rank;
                    match->setRank(rank);
                    break;
                }
            });
            reread->freeHit(hit);
        }
        reread.reset();
        for (const auto& [place, copy] : copies)
            EXPECT_EQ(storedAnswersOf(copy).substr(0, stored(place).rfind(' ')),
                      stored(place).substr(0, stored(place).rfind(' ')))
                << place.first << " " << place.second;
        EXPECT_GT(deferred, kHitsAsked);
    }
    EXPECT_THAT(open.errors(), testing::IsEmpty());
}

TEST(SummaryCacheReadBack, MatchesReadBackAnswerFromTheirStoredRowsAsUncachedOnes) {
    expectReadBackMatchesAnswerFromTheirStoredRowsAsUncachedOnes<OpenSearch>(kQueries);
    constexpr int kDatabaseQueries = 400;
    expectReadBackMatchesAnswerFromTheirStoredRowsAsUncachedOnes<OpenDatabase>(kDatabaseQueries);
}

// A copy is a value of its own, also of a summary that reads ahead as it walks its hits.
TEST(SummaryCacheReadBack, CopiesAreReadByAnotherThreadWhileTheWalkReadsAhead) {
    OpenSearch open(heldInMemory(generatedSearch("typical", kQueries).value()),
                    {.throughIndex = true});
    open.summary(kCachedReport);
    open.reopen();
    zv_peptidesummary& reread = open.summary(kCachedReport);
    const int hits = reread.getNumberOfHits();
    std::vector<zv_peptide> copies;
    std::vector<std::string> expected;
    for (int hit = 1; hit <= hits / 2; ++hit) {
        forEachMatchOfHit(reread, hit, [&](int query, int rank) {
            copies.push_back(reread.getPeptide(query, rank));
            expected.push_back(readMatch(reread, query, rank));
        });
        reread.freeHit(hit);
    }
    ASSERT_GT(copies.size(), 1000u);

    std::vector<std::string> read(copies.size());
    std::thread reader([&] {
        for (std::size_t i = 0; i < copies.size(); ++i)
            read[i] = copies[i].getAnyMatch() ? fieldsOf(copies[i]) : "";
    });
    for (int hit = hits / 2 + 1; hit <= hits; ++hit) {
        readHit(reread, hit);
        reread.freeHit(hit);
    }
    reader.join();
    EXPECT_EQ(read, expected);
}

} // namespace
} // namespace kestrix_test
