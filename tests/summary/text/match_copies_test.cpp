#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;

/// The values of a match that a summary reads from the results file when they are asked for.
std::string spectrumValuesOf(const zv_peptide& match) {
    std::ostringstream values;
    values.precision(17);
    values << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPeptideStr() << ' '
           << match.getVarModsStr() << ' ' << match.getMrCalc() << ' ' << match.getDelta() << ' '
           << match.getObserved() << ' ' << match.getCharge() << ' ' << match.getNumIonsMatched()
           << ' ' << match.getSeriesUsedStr() << ' ' << match.getMissedCleavages();
    return values.str();
}

struct Place {
    int query;
    int rank;
};

/// The matches of every hit's lead protein.
std::vector<Place> matchesOfHits(const zv_peptidesummary& summary) {
    std::vector<Place> places;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const zv_protein* protein = summary.getHit(hit);
        for (int n = 1; protein && n <= protein->getNumPeptides(); ++n)
            places.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
    }
    return places;
}

/// A text results file in memory, the same through its index, the same search as a results
/// database, and the text file in memory summarised keeping no details of the matches.
enum class Format { InMemory, ThroughTheIndex, ResultsDatabase, DiscardingDetails };

std::string nameOf(Format format) {
    constexpr const char* kNames[] = {"InMemory", "ThroughTheIndex", "ResultsDatabase",
                                      "DiscardingDetails"};
    return kNames[static_cast<int>(format)];
}

class MatchCopies : public testing::TestWithParam<Format> {
protected:
    MatchCopies() {
        const Search search = generatedSearch("typical", 400).value();
        if (GetParam() == Format::ResultsDatabase)
            database_.emplace(search);
        else
            text_.emplace(search,
                          OpenOptions{.throughIndex = GetParam() == Format::ThroughTheIndex});
    }

    std::unique_ptr<zv_peptidesummary> summarise() {
        zentavo::zv_vorlexresfilebase& file =
            text_ ? static_cast<zentavo::zv_vorlexresfilebase&>(text_->file()) : database_->file();
        SummaryOptions options;
        if (GetParam() == Format::DiscardingDetails)
            options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        return std::make_unique<zv_peptidesummary>(file, options.params());
    }

    std::optional<OpenSearch> text_;
    std::optional<OpenDatabase> database_;
};

/// Copies each match at `places`, after the summary has let go of what it read for it, as a walk
/// does after each hit; `expected` gets what the summary's own match gave first.
void copyEachMatch(zv_peptidesummary& summary, const std::vector<Place>& places,
                   std::vector<std::string>& expected, std::vector<zv_peptide>& copies) {
    for (const auto [query, rank] : places) {
        zv_peptide* match = nullptr;
        ASSERT_TRUE(summary.getPeptide(query, rank, match));
        expected.push_back(spectrumValuesOf(*match));
        summary.freeHit(1);
        copies.push_back(summary.getPeptide(query, rank));
    }
}

TEST_P(MatchCopies, OutliveTheirSummaryWithAllTheirValues) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    std::vector<zv_peptide> copies;
    ASSERT_NO_FATAL_FAILURE(copyEachMatch(*summary, places, expected, copies));
    const std::vector<zv_peptide> copiesOfCopies = copies;
    zv_peptide assigned;
    // Asked before the summary goes, and after: the copy of a copy, and an assigned copy.
    EXPECT_EQ(spectrumValuesOf(copies.front()), expected.front());
    assigned = copies.back();
    summary.reset();
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(spectrumValuesOf(copies[i]), expected[i]) << "copy " << i;
        EXPECT_EQ(spectrumValuesOf(copiesOfCopies[i]), expected[i]) << "copy of a copy " << i;
    }
    EXPECT_EQ(spectrumValuesOf(assigned), expected.back());
}

// A copy is a value of its own: another thread may read it while this one goes on with the
// summary.
TEST_P(MatchCopies, AreReadByAnotherThreadWhileTheSummaryIsWalked) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    std::vector<zv_peptide> copies;
    ASSERT_NO_FATAL_FAILURE(copyEachMatch(*summary, places, expected, copies));
    std::vector<std::string> read(copies.size());
    std::thread reader([&] {
        for (std::size_t i = 0; i < copies.size(); ++i)
            read[i] = spectrumValuesOf(copies[i]);
    });
    std::vector<std::string> walked;
    for (const auto [query, rank] : places) {
        zv_peptide* match = nullptr;
        if (summary->getPeptide(query, rank, match))
            walked.push_back(spectrumValuesOf(*match));
        summary->freeHit(1);
    }
    reader.join();
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(, MatchCopies,
                         testing::Values(Format::InMemory, Format::ThroughTheIndex,
                                         Format::ResultsDatabase, Format::DiscardingDetails),
                         [](const auto& format) { return nameOf(format.param); });

// Once made, a results database's summary may be read by several threads at once: each thread
// here takes copies of every match, and all answer as one thread alone did. (A match that the
// summary holds reloads its details into the summary, which is not guarded: it is read by one
// thread at a time.)

constexpr int kThreads = 3;

/// Made without the cache, and read back from the cache that an earlier summary wrote.
enum class Source { Uncached, FromTheCache };

class MatchCopiesByThreads : public testing::TestWithParam<Source> {};

TEST_P(MatchCopiesByThreads, OfOneDatabaseSummaryAreMadeWhileItsMatchesAreRead) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    // A report's summary, whose hits have families: copies read ahead the matches of the next
    // hits' members.
    const SummaryOptions& options = GetParam() == Source::FromTheCache ? kCachedReport : kReport;
    if (GetParam() == Source::FromTheCache)
        open.summary(options); // Writes the cache that the next reads.
    zv_peptidesummary& summary = open.summary(options);
    const std::vector<Place> places = matchesOfHits(summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    for (const auto [query, rank] : places)
        expected.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));

    // Each thread starts at its own place and goes round, so that neighbouring queries are asked
    // for by different threads at once.
    std::vector<std::vector<std::string>> copied(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            auto& copies = copied[static_cast<std::size_t>(thread)];
            copies.assign(places.size(), "");
            for (std::size_t step = 0; step < places.size(); ++step) {
                const std::size_t i = (step + static_cast<std::size_t>(thread) * 7) % places.size();
                const auto [query, rank] = places[i];
                copies[i] = spectrumValuesOf(summary.getPeptide(query, rank));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        const auto& copies = copied[static_cast<std::size_t>(thread)];
        for (std::size_t i = 0; i < places.size(); ++i)
            ASSERT_EQ(copies[i], expected[i]) << "thread " << thread << ", copy " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(, MatchCopiesByThreads,
                         testing::Values(Source::Uncached, Source::FromTheCache),
                         [](const auto& source) {
                             return source.param == Source::Uncached ? "Uncached" : "FromTheCache";
                         });

TEST(MatchCopiesThroughTheIndex, ReadTheResultsFileWhenMadeAndNeverAfter) {
    OpenSearch open(generatedSearch("typical", 400).value(), {.throughIndex = true});
    zv_peptidesummary& summary = open.summary();
    const std::vector<Place> places = matchesOfHits(summary);
    ASSERT_GT(places.size(), 100u);

    std::vector<zv_peptide> copies;
    {
        const CountedReads reads(open.path());
        for (const auto [query, rank] : places)
            copies.push_back(summary.getPeptide(query, rank));
        EXPECT_GT(reads.reads(), 0);
    }
    const CountedReads reads(open.path());
    std::size_t residues = 0;
    for (const zv_peptide& copy : copies) {
        residues += copy.getPeptideStr().size();
        EXPECT_GT(copy.getCharge(), 0);
    }
    EXPECT_GT(residues, 8 * places.size());
    EXPECT_EQ(reads.reads(), 0);
}

/// Changes the first byte of the file at `path` and its modification time, as an editor might,
/// and waits until readers look at the file again.
void changeInPlace(const std::string& path) {
    const auto modified = std::filesystem::last_write_time(path);
    std::fstream(path, std::ios::in | std::ios::out).write("X", 1);
    // The clock of the file system may not have moved on since the file was written.
    std::filesystem::last_write_time(path, modified + std::chrono::seconds(10));
    // Readers look at the file again once a clock tick (a few milliseconds) has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Once the results file has changed, nothing more is read from it: the summary's own matches then
// lack their spectrum's values, and a copy, even of a match copied before, lacks them too.
TEST(MatchCopiesOfAChangedFile, GiveWhatTheSummarysOwnMatchesGive) {
    for (const bool throughIndex : {false, true}) {
        SCOPED_TRACE(throughIndex ? "through the index" : "in memory");
        OpenSearch open(generatedSearch("typical", 400).value(), {.throughIndex = throughIndex});
        zv_peptidesummary& summary = open.summary();
        const std::vector<Place> places = matchesOfHits(summary);
        ASSERT_GT(places.size(), 100u);
        for (const auto [query, rank] : places)
            ASSERT_GT(summary.getPeptide(query, rank).getCharge(), 0);

        changeInPlace(open.path());
        std::vector<std::string> expected;
        std::vector<std::string> copied;
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
            const zv_protein* protein = summary.getHit(hit);
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n), rank = protein->getPeptideP(n);
                summary.freeHit(hit);
                zv_peptide* match = nullptr;
                ASSERT_TRUE(summary.getPeptide(query, rank, match));
                expected.push_back(spectrumValuesOf(*match));
                summary.freeHit(hit);
                copied.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
            }
        }
        EXPECT_EQ(copied, expected);
        // What a match gives without its spectrum's values.
        EXPECT_EQ(summary.getPeptide(places.front().query, places.front().rank).getCharge(), -1);
    }
}

/// A report's summary: every hit at 1 % FDR, with the subsets in its family.
SummaryOptions familiesOfEveryHit() {
    using zentavo::zv_vorlexresults;
    return {
        .flags = zv_vorlexresults::ZVRES_CLUSTER_PROTEINS | zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                 zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB,
        .maxHits = 0,
        .targetFdr = 0.01,
    };
}

// The members of a family share most of their matches, and a report copies each member's in turn.
TEST(MatchCopiesThroughTheIndex, ReadEachMatchOfAHitOnceThoughItsMembersShareIt) {
    OpenSearch open(generatedSearch("typical", 2'000).value(), {.throughIndex = true});
    zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
    std::vector<std::string> expected;
    std::int64_t distinctInHits = 0;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        std::set<std::pair<int, int>> ofHit;
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n), rank = protein->getPeptideP(n);
                zv_peptide* match = nullptr;
                expected.push_back(summary.getPeptide(query, rank, match) ? spectrumValuesOf(*match)
                                                                          : "");
                ofHit.emplace(query, rank);
            }
        }
        distinctInHits += std::ssize(ofHit);
        summary.freeHit(hit);
    }
    // Enough shared matches to tell reading each copy from reading each match.
    ASSERT_GT(std::ssize(expected), distinctInHits * 5 / 4);

    std::vector<std::string> copied;
    std::int64_t reads = 0;
    {
        const CountedReads counted(open.path());
        forEachMatchOfHits(summary, [&](int query, int rank) {
            copied.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
        });
        reads = counted.reads();
    }
    EXPECT_EQ(copied, expected);
    EXPECT_LE(reads, distinctInHits);
}

// A copy reads its match's few hundred bytes again. Were each such read through the mapping of a
// file in memory, a read far from the others would map the pages around it and spend their size
// of what the mapped pages may hold, so that once the matches read spread over more than that, all
// pages would be given back every few hundred copies, and mapped again by the next.
TEST(MatchCopiesInMemory, OfALargeFileReadTheirValuesAndSeldomGiveTheMappedPagesBack) {
    // The matches of its hits spread over more than the mapped pages may hold. Every fourth match
    // of the walk is copied: still spread all over the file, and a quarter of the work.
    OpenSearch open(heldInMemory(generatedSearch("typical", 12'500).value()));
    constexpr int kCopyEvery = 4;
    zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
    std::vector<std::string> expected;
    forEachMatchOfHits(summary, [&, walked = 0](int query, int rank) mutable {
        zv_peptide* match = nullptr;
        if (walked++ % kCopyEvery == 0)
            expected.push_back(summary.getPeptide(query, rank, match) ? spectrumValuesOf(*match)
                                                                      : "");
    });

    std::vector<std::string> copied;
    std::int64_t releases = 0;
    {
        const CountedReleases released;
        forEachMatchOfHits(summary, [&, walked = 0](int query, int rank) mutable {
            if (walked++ % kCopyEvery == 0)
                copied.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
        });
        releases = released.releases();
    }
    ASSERT_EQ(copied.size(), expected.size());
    const auto differs = std::ranges::mismatch(copied, expected);
    EXPECT_TRUE(differs.in1 == copied.end()) << "copy " << differs.in1 - copied.begin() << ": "
                                             << *differs.in1 << ", not " << *differs.in2;
    // Through the mapping they went back once in about 650 copies here. Read past the budget,
    // they go back only for the whole queries that a walk reads between, far more seldom.
    constexpr std::int64_t kCopiesPerRelease = 2000;
    EXPECT_LT(releases * kCopiesPerRelease, std::ssize(copied));
}

} // namespace
} // namespace kestrix_test
