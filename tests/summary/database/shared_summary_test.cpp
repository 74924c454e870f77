// One peptide summary of a results database read by several threads at once, as its readers may
// once it is made: each thread takes copies of every match and reads its own share of the matches
// in place, and all answer as one thread alone did.

#include "support/generated_search.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;

constexpr int kThreads = 3;

std::string valuesOf(const zv_peptide& match) {
    std::ostringstream values;
    values.precision(17);
    values << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPeptideStr() << ' '
           << match.getVarModsStr() << ' ' << match.getMrCalc() << ' ' << match.getDelta() << ' '
           << match.getObserved() << ' ' << match.getCharge() << ' ' << match.getNumIonsMatched()
           << ' ' << match.getIonsScore() << ' ' << match.getMissedCleavages();
    return values.str();
}

struct Place {
    int query;
    int rank;
};

/// The matches of every member of every hit, in the order a report reads them.
std::vector<Place> matchesOfHits(const zv_peptidesummary& summary) {
    std::vector<Place> places;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member)
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                places.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
    return places;
}

/// Made without the cache, and read back from the cache that an earlier summary wrote.
enum class Source { Uncached, FromTheCache };

class DatabaseSummaryThreads : public testing::TestWithParam<Source> {};

TEST_P(DatabaseSummaryThreads, CopyAndReadTheMatchesOfOneSummaryAtOnce) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    const SummaryOptions options{
        .flags2 = GetParam() == Source::FromTheCache ? zv_peptidesummary::ZVPEPSUM_USE_CACHE : 0u};
    if (GetParam() == Source::FromTheCache)
        open.summary(options);
    zv_peptidesummary& summary = open.summary(options);
    const std::vector<Place> places = matchesOfHits(summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    for (const auto [query, rank] : places)
        expected.push_back(valuesOf(summary.getPeptide(query, rank)));

    // Each thread starts at its own place and goes round, so that neighbouring queries are asked
    // for by different threads at once.
    std::vector<std::vector<std::string>> copied(kThreads), read(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            auto& copies = copied[static_cast<std::size_t>(thread)];
            auto& own = read[static_cast<std::size_t>(thread)];
            copies.assign(places.size(), "");
            own.assign(places.size(), "");
            for (std::size_t step = 0; step < places.size(); ++step) {
                const std::size_t i = (step + static_cast<std::size_t>(thread) * 7) % places.size();
                const auto [query, rank] = places[i];
                copies[i] = valuesOf(summary.getPeptide(query, rank));
                // A match itself is read by one thread at a time: each reads its share.
                zv_peptide* match = nullptr;
                if (i % kThreads == static_cast<std::size_t>(thread) &&
                    summary.getPeptide(query, rank, match))
                    own[i] = valuesOf(*match);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        const auto& copies = copied[static_cast<std::size_t>(thread)];
        const auto& own = read[static_cast<std::size_t>(thread)];
        for (std::size_t i = 0; i < places.size(); ++i) {
            ASSERT_EQ(copies[i], expected[i]) << "thread " << thread << ", copy " << i;
            if (i % kThreads == static_cast<std::size_t>(thread)) {
                ASSERT_EQ(own[i], expected[i]) << "thread " << thread << ", match " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, DatabaseSummaryThreads,
                         testing::Values(Source::Uncached, Source::FromTheCache),
                         [](const auto& source) {
                             return source.param == Source::Uncached ? "Uncached" : "FromTheCache";
                         });

} // namespace
} // namespace kestrix_test
