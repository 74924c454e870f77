/*
 * Checks which files the making of a summary cache leaves on disk, what a summary read back from
 * one still knows, and what the status calls answer at each stage. The CacheFiles tests make
 * summaries through OpenSearch and list the cache directory by name prefix. The CacheStatus tests
 * ask willCreateCache, once for an open file and once for a path, and compare the status bits. The
 * steps of a test share the files on disk, so their order matters: each status describes what the
 * step before it left.
 */
#include "support/open_search.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_peptidesummary::BUGFIX_NUM;
using enum zv_peptidesummary::CACHE_STATUS;
using enum zv_peptidesummary::ZVPEPSUM;
using std::filesystem::exists;

// Query 1 has a match and a decoy match; query 2 has none and so becomes the one unassigned entry.
const Search kSearch{.queries = {{.matches = {{"AAAAAK", 60}}, .decoys = {{"DDDDDK", 15}}}, {}}};
constexpr unsigned kFrugal = ZVPEPSUM_USE_CACHE | ZVPEPSUM_DISCARD_RELOADABLE;

/// The files whose names begin with that of the cache, the cache's own included.
std::vector<std::string> filesNamedAfter(const std::string& cache) {
    std::vector<std::string> names;
    const std::filesystem::path path(cache);
    // The iterator throws if the directory does not exist, so this also relies on the cache
    // directory being there when no cache was made.
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        if (entry.path().filename().string().starts_with(path.filename().string()))
            names.push_back(entry.path().filename());
    }
    // A directory is listed in no particular order, and the callers compare with ElementsAre,
    // which wants a fixed one.
    std::ranges::sort(names);
    return names;
}

TEST(CacheFiles, CreationLeavesTheCacheAndNoTemporaryFile) {
    OpenSearch search(kSearch, {.throughIndex = true});
    // The name is asked for before any summary exists, so that the foreign file can be in place
    // when the cache is made.
    const std::string name = zv_peptidesummary::getCacheFilename(
        search.file(), SummaryOptions{.flags2 = kFrugal}.params());
    // The temporary file has a name of its own, so this one may be another's and stays.
    const std::string foreign = name + ".tmp";
    writeFile(foreign, "someone else's");

    const auto& summary = search.summary({.flags2 = kFrugal});
    EXPECT_EQ(summary.getCacheFileName(), name);
    const std::string base = std::filesystem::path(name).filename();
    EXPECT_THAT(filesNamedAfter(name), testing::ElementsAre(base, base + ".tmp"));
    EXPECT_EQ(readFile(foreign), "someone else's");
    EXPECT_EQ(summary.getPeptide(1, 1).getPeptideStr(), "AAAAAK");
    EXPECT_THAT(search.errors(), testing::IsEmpty());
}

TEST(CacheFiles, ACancelledOrFailedCreationLeavesNothing) {
    for (const bool cancel : {true, false}) {
        OpenSearch search(kSearch, {.throughIndex = true});
        // With creation deferred the summary is returned before it is made, which leaves room to
        // cancel it or to take away a file it needs before createSummary() runs.
        auto& summary =
            search.summary({.flags2 = kFrugal | ZVPEPSUM_DEFERRED_CREATE | ZVPEPSUM_PERCOLATOR});
        if (cancel)
            summary.cancelCreateSummary();
        else
            std::filesystem::remove(search.file().getPercolatorFileNames().at(1));
        EXPECT_FALSE(summary.createSummary());
        EXPECT_THAT(filesNamedAfter(summary.getCacheFileName()), testing::IsEmpty());
    }
}

TEST(CacheFiles, ACacheRestoresTheUnassignedListAndKnowsItsFixes) {
    OpenSearch search(kSearch, {.throughIndex = true});
    EXPECT_TRUE(search.summary().isDataCached(BUGFIX_11856));
    // The first summary writes the cache; after reopen() the second one, with the same flags,
    // reads it.
    search.summary({.flags2 = ZVPEPSUM_USE_CACHE});
    search.reopen();
    const auto& summary = search.summary({.flags2 = ZVPEPSUM_USE_CACHE});
    ASSERT_EQ(summary.getNumberOfUnassigned(), 1);
    EXPECT_EQ(summary.getUnassigned(1).getQuery(), 2);
    // 15 is the score of the decoy DDDDDK; the match itself has 60, so the third argument picks
    // the decoy.
    EXPECT_EQ(summary.getIonsScore(1, 1, true), 15);
    EXPECT_EQ(summary.getProtein("P1"), summary.getHit(1));
    for (const auto fix : {BUGFIX_10780, BUGFIX_11254, BUGFIX_13759})
        EXPECT_TRUE(summary.isDataCached(fix)) << fix;
    EXPECT_FALSE(summary.isDataCached(BUGFIX_11856));
}

TEST(CacheStatus, OfAnOpenFileFollowsItsCache) {
    OpenSearch search(kSearch, {.throughIndex = true});
    zv_vorlexresults_params params = SummaryOptions{.flags2 = ZVPEPSUM_USE_CACHE}.params();
    std::string name;
    // Fills `name` and returns the bits for `params` as they are at that moment, since both are
    // captured by reference. It also holds the returned answer to the bit for "can create", so the
    // two cannot drift apart unnoticed.
    const auto status = [&] {
        unsigned bits = 0;
        const bool willCreate = zv_peptidesummary::willCreateCache(search.file(), params,
                                                                   zv_vorlexoptions(), name, bits);
        EXPECT_EQ(willCreate, (bits & PEPSUMMARY_CACHE_CAN_CREATE) != 0);
        return bits;
    };
    EXPECT_FALSE(zv_peptidesummary::willCreateCache(search.file(), SummaryOptions().params()));
    EXPECT_TRUE(zv_peptidesummary::willCreateCache(search.file(), params));
    EXPECT_EQ(status(), PEPSUMMARY_CACHE_FILE_NOT_PRESENT | PEPSUMMARY_CACHE_CAN_CREATE);
    // `name` was filled by the status() call just before. A file with the wrong content counts as
    // present but not valid, so the cache can still be created over it.
    writeFile(name, "not a cache");
    EXPECT_EQ(status(), PEPSUMMARY_CACHE_CAN_CREATE);
    search.summary({.flags2 = ZVPEPSUM_USE_CACHE});
    EXPECT_EQ(status(), PEPSUMMARY_CACHE_VALID);
    EXPECT_FALSE(zv_peptidesummary::willCreateCache(search.file(), params));
    // Without a peptide summary there is no cache to name, and the name left from the calls before
    // must be cleared.
    params.setUsePeptideSummary(false);
    EXPECT_EQ(status(), PEPSUMMARY_CACHE_NOT_FOR_PMF);
    EXPECT_EQ(name, "");
}

TEST(CacheStatus, OfAFileNameCoversTheIndexAndTheSummary) {
    OpenSearch search(kSearch);
    zv_vorlexoptions options;
    options.setCacheDirectory(search.cacheDirectory().c_str());
    options.setResfileCache("report.pl,export.pl");
    options.setResultsCache("report.pl");
    std::string index, cache;
    const auto status = [&](const std::string& path, const char* program) {
        // Starts with every bit set, so a call that adds its bits without clearing the old ones
        // would be noticed.
        unsigned bits = ~0u;
        const bool willCreate = zv_peptidesummary::willCreateCache(path.c_str(), options, "", "",
                                                                   program, index, cache, bits);
        return std::pair(willCreate, bits);
    };
    EXPECT_EQ(status("missing.dat", nullptr),
              std::pair(false, CACHE_MISSING_RESFILE | PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE));
    EXPECT_EQ(status(search.path(), "other.pl"),
              std::pair(false, RESFILE_CACHE_DISABLED_IN_OPTIONS |
                                   PEPSUMMARY_CACHE_DISABLED_IN_OPTIONS |
                                   PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE));
    // While the index is missing nothing can be told of the summary's cache, yet the answer is
    // true because the index itself can be created.
    EXPECT_EQ(status(search.path(), "report.pl"),
              std::pair(true, RESFILE_CACHE_FILE_NOT_PRESENT | RESFILE_CACHE_CAN_CREATE |
                                  PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE));

    const zv_vorlexresfile_dat indexed(search.path().c_str(), 0, "",
                                       zv_vorlexresfile_dat::RESFILE_USE_CACHE,
                                       search.cacheDirectory().c_str());
    EXPECT_EQ(status(search.path(), "report.pl"),
              std::pair(true, RESFILE_CACHE_VALID | PEPSUMMARY_CACHE_FILE_NOT_PRESENT |
                                  PEPSUMMARY_CACHE_CAN_CREATE));
    EXPECT_EQ(index, indexed.getCacheFileName());

    zv_vorlexresults_params params;
    indexed.get_zv_vorlexresults_params(options, params);
    params.setFlag2(ZVPEPSUM_USE_CACHE, true);
    // The temporary summary writes the cache and is gone at the end of the statement; the file
    // stays, which the next status reports as valid.
    EXPECT_EQ(zv_peptidesummary(indexed, params).getCacheFileName(), cache);
    EXPECT_EQ(status(search.path(), "report.pl"),
              std::pair(false, RESFILE_CACHE_VALID | PEPSUMMARY_CACHE_VALID));
}

} // namespace
} // namespace kestrix_test
