// How the Percolator files that a summary read, and the scores it took from them, are stored.

#include "kestrix/system/file_utilities.hpp"
#include "summary/sql_cache/summary_rows.hpp"
#include "summary/sql_cache/write_support.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::IsEmpty;
using zentavo::zv_fileutilities;

// Sunday 20 December 2026, 04:45:18 UTC.
constexpr std::int64_t kModified = 1797741918;
// The stored date is this text in UTC, with its closing line feed included. The comparisons below
// append it to the end of a row for that reason.
constexpr const char* kModifiedText = "Sun Dec 20 04:45:18 2026\n";

/// Sets the local time zone for as long as it lives.
class LocalTimeZone {
public:
    // Takes a copy of the old value before changing it, since the pointer from getenv may no
    // longer be valid after setenv. The C library takes over the new zone through tzset, and the
    // change holds for the whole process until the destructor runs.
    explicit LocalTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was absent before is removed again and not set to an empty text, because an
    // empty TZ is not the same as none.
    ~LocalTimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the zone a second time, perhaps while the original is still meant to
    // hold it.
    LocalTimeZone(const LocalTimeZone&) = delete;
    LocalTimeZone& operator=(const LocalTimeZone&) = delete;

private:
    // Empty when TZ was not set at construction, which tells the destructor to unset it.
    std::optional<std::string> old_;
};

TEST(WritePercolatorScores, OneRowARecordNumberedFromZero) {
    CacheDatabase cache;
    // Values that are not finite are expected back as the texts NaN, Inf and -Inf, which typeof
    // confirms for the score of the second record. Finite ones stay numbers, so 40 reads as 40.0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<PercolatorScores> scores = {
        {.score = 1.25,
         .q_value = 0.01,
         .pep = 0.02,
         .vorlex_score = 40,
         .found_in_pop_file = true},
        {.score = nan, .q_value = 1, .pep = inf, .vorlex_score = -inf},
        {.score = -0.5, .q_value = 0.5, .pep = 0.75, .vorlex_score = 12.5},
    };
    writePercolatorScoreRows(cache.connection, 3, scores);
    ASSERT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
    // The offset is the index in the list, starting at 0, and the set number 3 is repeated in each
    // row. Records that leave out found_in_pop_file are stored with 0.
    EXPECT_THAT(cache.rows("SELECT percolator_params_id,\"offset\",score,typeof(score),q_value,pep,"
                           "vorlex_score,found_in_pop_file FROM cached_data__percolator_scores "
                           "ORDER BY \"offset\""),
                ElementsAre("3|0|1.25|real|0.01|0.02|40.0|1", "3|1|NaN|text|1.0|Inf|-Inf|0",
                            "3|2|-0.5|real|0.5|0.75|12.5|0"));
}

TEST(WritePercolatorScores, AnEmptyListWritesNothing) {
    CacheDatabase cache;
    writePercolatorScoreRows(cache.connection, 3, {});
    EXPECT_EQ(cache.count("cached_data__percolator_scores"), 0);
    EXPECT_TRUE(cache.connection.ok());
}

// Two sets are written to one cache file, the first either marked as finished or left as it was.
// The second set refers to the rows of the first only if that one is finished; otherwise both sets
// hold two rows each.
TEST(WritePercolatorScores, ASetThatSharesAFinishedSetsRowsWritesNone) {
    using zentavo::zv_peptidesummary;
    const Search search{.queries = {{}}};
    const std::vector<PercolatorScores> scores = {{.score = 1}, {.score = 2}};
    const SummaryOptions settings{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE |
                                            zv_peptidesummary::ZVPEPSUM_PERCOLATOR};
    // Joins set and offset into one text and sorts by it, so 0|1 stands for the second score of
    // set 0.
    const auto scoreRows = [](PreparedCacheFile& prepared) {
        return prepared.column("SELECT percolator_params_id||'|'||\"offset\" FROM "
                               "cached_data__percolator_scores ORDER BY 1");
    };
    for (const bool firstFinished : {true, false}) {
        SCOPED_TRACE(firstFinished);
        OpenSearch text(search);
        {
            // The inner scope destroys this object before the second one opens, so the second
            // meets only what was left in the file.
            PreparedCacheFile first(text, search, settings);
            // The first set has nobody to share with, so its scores go under its own number. The
            // expected rows starting with 0 rely on this.
            ASSERT_EQ(first.cache->percolatorParamsId(), first.cache->paramsId());
            first.cache->writePercolatorScores(scores);
            // A finished set of other parameters, but of the same files and Percolator
            // settings, in the same cache file.
            if (firstFinished)
                first.cache->connection()->execute("UPDATE cached_protein_inference__pepsum_params "
                                                   "SET valid_data=1,min_probability=0.5");
        }
        // The settings are those the first set was opened with. The number 1 asserted next shows
        // that the first set was found in the file but not reused; changing min_probability keeps
        // the finished one from matching.
        PreparedCacheFile second(text, search, settings, false);
        ASSERT_EQ(second.cache->paramsId(), 1);
        second.cache->writePercolatorScores(scores);
        // An unfinished set may have lost its rows: the next one writes its own.
        const std::vector<std::string> shared = {"0|0", "0|1"};
        // With the first set unfinished, its rows 0|0 and 0|1 remain and the second adds 1|0 and
        // 1|1.
        const std::vector<std::string> own = {"0|0", "0|1", "1|0", "1|1"};
        EXPECT_EQ(scoreRows(second), firstFinished ? shared : own);
        EXPECT_TRUE(second.cache->connection()->ok());
    }
}

class WritePercolatorFiles : public testing::Test {
protected:
    // Sets the modification time after writing, as the write itself would move it to the present.
    // A second call with the same name replaces the content but keeps path and date, so only the
    // size can differ.
    std::string file(const std::string& name, std::string_view content) {
        const std::string path = directory.write(name, content);
        zv_fileutilities::setLastModificationTime(path.c_str(), kModified);
        return path;
    }

    std::vector<std::string> outputRows() {
        return cache.rows("SELECT percolator_params_id,input_file_name,file_name,file_size,"
                          "file_date FROM cached_data__percolator_output_files");
    }

    std::vector<std::string> inputRows() {
        return cache.rows(
            "SELECT file_name,file_size,file_date FROM cached_data__percolator_input_files");
    }

    TemporaryDirectory directory;
    CacheDatabase cache;
    zentavo::zv_errs errors;
};

TEST_F(WritePercolatorFiles, RecordsTheInputAndTheOutputOfTheSideShown) {
    // Tokyo is nine hours ahead of UTC, so a date formatted in local time would read 13:45:18 and
    // fail the comparison.
    const LocalTimeZone tokyo("Asia/Tokyo");
    // The order is fixed: input first, then the target output, then the decoy output. The sizes 5,
    // 2 and 4 differ so that a row taken from the wrong file shows, and the apostrophe tests the
    // quoting of the name.
    const std::vector<std::string> names = {file("it's.pip", "12345"), file("target.pop", "12"),
                                            file("decoy.pop", "1234")};
    for (const bool decoy : {false, true}) {
        SCOPED_TRACE(decoy);
        // Each turn needs its own cache, because a set keeps the first output row it was given and
        // the decoy turn would otherwise still see the target file.
        CacheDatabase fresh;
        writePercolatorFileRows(fresh.connection, 4, names, decoy, &errors);
        EXPECT_THAT(fresh.rows("SELECT file_name,file_size,file_date FROM "
                               "cached_data__percolator_input_files"),
                    ElementsAre(names[0] + "|5|" + kModifiedText));
        EXPECT_THAT(fresh.rows("SELECT percolator_params_id,input_file_name,file_name,file_size,"
                               "file_date FROM cached_data__percolator_output_files"),
                    ElementsAre("4|" + names[0] + "|" + names[decoy ? 2 : 1] + "|" +
                                (decoy ? "4|" : "2|") + kModifiedText));
    }
    EXPECT_EQ(errors.getNumberOfErrors(), 0);
}

TEST_F(WritePercolatorFiles, AMissingFileHasNoRow) {
    const std::vector<std::string> names = {directory.path("missing.pip"), file("target.pop", "12"),
                                            directory.path("missing.pop")};
    // The missing input loses only its own row: the output row is still written and still names
    // it. The missing decoy output does not matter here, as the target side is asked for.
    writePercolatorFileRows(cache.connection, 4, names, false, &errors);
    EXPECT_THAT(inputRows(), IsEmpty());
    EXPECT_THAT(outputRows(),
                ElementsAre("4|" + names[0] + "|" + names[1] + "|2|" + kModifiedText));

    CacheDatabase decoyCache;
    // Now the decoy name is the one looked up, and since that file does not exist the set gets no
    // output row, although the target file is there.
    writePercolatorFileRows(decoyCache.connection, 4, names, true, &errors);
    EXPECT_EQ(decoyCache.count("cached_data__percolator_output_files"), 0);
}

TEST_F(WritePercolatorFiles, KeepsTheFirstRowOfAFileAndOfASet) {
    std::vector<std::string> names = {file("in.pip", "1"), file("target.pop", "12"),
                                      file("decoy.pop", "123")};
    writePercolatorFileRows(cache.connection, 4, names, false, &errors);
    // The input grows from one byte to seven under the same path, yet its row is expected to keep
    // size 1.
    file("in.pip", "1111111");
    names[1] = file("other.pop", "1");
    // Set 4 already has an output row for target.pop, so other.pop is not recorded. The repeat
    // must also pass without a database error, which the next check confirms.
    writePercolatorFileRows(cache.connection, 4, names, false, &errors);
    EXPECT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
    EXPECT_THAT(inputRows(), ElementsAre(names[0] + "|1|" + kModifiedText));
    EXPECT_THAT(outputRows(), ElementsAre("4|" + names[0] + "|" + directory.path("target.pop") +
                                          "|2|" + kModifiedText));
}

TEST_F(WritePercolatorFiles, NothingWithoutTheThreeNames) {
    // The one file named does exist, so it is the short list, and not a missing file, that keeps
    // the input row from being written.
    writePercolatorFileRows(cache.connection, 4, {file("in.pip", "1")}, false, &errors);
    EXPECT_THAT(inputRows(), IsEmpty());
}

} // namespace
} // namespace kestrix_test
