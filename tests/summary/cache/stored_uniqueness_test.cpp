#include "platform/file.hpp"
#include "storage/cdb_reader.hpp"
#include "storage/cdb_writer.hpp"
#include "summary/cache/stored_uniqueness.hpp"
#include "support/files.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <utility>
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

/// What the pass over all records gives for the match, asked as often as it takes to make one;
/// nothing where the flags are looked up one at a time for good.
std::optional<bool>
flagOnceAllAreRead(const std::vector<std::pair<std::string, std::string>>& records, int numQueries,
                   int query, int rank) {
    using namespace kestrix_internal;
    const TemporaryDirectory folder;
    const std::string path = folder.path("cache.cdb");
    {
        File file = File::open(path, O_RDWR | O_CREAT);
        CdbWriter writer(file);
        for (const auto& [key, value] : records)
            writer.add(key, value);
        writer.finish();
    }
    CdbReader reader;
    EXPECT_EQ(reader.init(File::openForReading(path)), CdbReader::kReady);
    StoredUniqueness uniqueness;
    constexpr int kMoreLookupsThanAPassWaitsFor = 4096;
    for (int lookup = 0; lookup < kMoreLookupsThanAPassWaitsFor; ++lookup) {
        if (const auto flag = uniqueness.find(reader, numQueries, query, rank))
            return flag;
    }
    return std::nullopt;
}

// A damaged record of a high rank would have a flag kept for each query at every rank up to it.
TEST(StoredUniqueness, IsReadInOnePassOnlyWhereItsFlagsTakeLessRoomThanTheRecords) {
    const std::pair<std::string, std::string> unique{"q1_p1", "1 1 1 1 1 ;0"};
    EXPECT_EQ(flagOnceAllAreRead({unique, {"q2_p2", "2 1 0 1 1 ;0"}}, 2, 1, 1), true);
    EXPECT_EQ(flagOnceAllAreRead({unique, {"q2_p4000", "2 1 0 1 1 ;0"}}, 1000, 1, 1), std::nullopt);
}

} // namespace
} // namespace kestrix_test
