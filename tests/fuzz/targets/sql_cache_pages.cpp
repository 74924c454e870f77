// Damaged summary caches of a results database, read back through the public classes: the cache
// is the input, beside a sound results database whose summary it stores. Reading a cache back
// reads its rows by key from the pages of the file, past SQLite.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "report_walk.hpp"
#include "sql/shared_connection.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "targets.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrix_test {
namespace {

using namespace zentavo;

/// A results database, and where the summary cache of its usual report stands.
class CachedSearch {
public:
    CachedSearch() {
        Search search;
        for (int q = 1; q <= 20; ++q)
            search.queries.push_back(
                {.matches = {{"PEPTIDEK", 30.0 + q, {{"P1"}, {"P2"}}},
                             {q % 2 == 0 ? "SAMPLER" : "PEPTIDER", 12.0 + q % 7, {{"P3"}}}},
                 .decoys = {{"KEDITPEP", 20.0 + q % 5, {{"###REV###P1"}}}}});
        writeResultsDatabase(path(), search, {.pageSize = 512});
        summarise();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cacheDirectory())) {
            if (entry.path().extension() == ".sdb")
                cacheFile_ = entry.path().string();
        }
        if (cacheFile_.empty())
            throw std::logic_error("the summary wrote no cache");
    }

    std::string path() const { return directory_.path("F000001.vxq"); }
    std::string cacheDirectory() const { return directory_.path("cache"); }
    const std::string& cacheFile() const { return cacheFile_; }

    /// The usual report through the cache, every match of every member of every hit, by pointer
    /// and by copy, and whether each match is unique.
    void summarise() const {
        const zv_vorlexresfile_vxq file(path().c_str(), 0, "",
                                        zv_vorlexresfile_vxq::RESFILE_USE_CACHE,
                                        cacheDirectory().c_str());
        const zv_peptidesummary summary(file, kCachedReport.params());
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
            walkMatchesOfHit(summary, hit);
    }

private:
    TemporaryDirectory directory_;
    std::string cacheFile_;
};

const CachedSearch& cachedSearch() {
    static const CachedSearch search;
    return search;
}

void run(std::string_view input) {
    const CachedSearch& search = cachedSearch();
    // The cache in place of the one written, with nothing beside it that speaks for the old one.
    for (const char* companion : {"-journal", "-wal", "-shm", "-checked", "-counted"})
        std::filesystem::remove(search.cacheFile() + companion);
    writeFile(search.cacheFile(), input);
    search.summarise();
}

/// The cache as the summary writes it, over small pages: its trees are then a few levels deep.
Inputs seeds() {
    const CachedSearch& search = cachedSearch();
    const TemporaryDirectory directory;
    const std::string copy = directory.path("seed.sdb");
    writeFile(copy, readFile(search.cacheFile()));
    {
        zv_errs errors;
        kestrix_internal::zv_sqlpp11_connection writer(
            {.path = copy, .flags = kestrix_internal::SqliteConnectionConfig::kReadWriteCreate},
            &errors, zv_errs::ERR_KTX_VXQ_READING_FILE);
        if (!writer.execute("PRAGMA page_size = 512; VACUUM"))
            throw std::logic_error("the seed cannot be written: " + errors.getLastErrorString());
    }
    return {readFile(copy)};
}

} // namespace

const FuzzTarget kSqlCachePages = {"sql_cache_pages", run, seeds};

} // namespace kestrix_test
