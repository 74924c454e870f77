// Damaged results databases, opened and read through the public classes.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/results/search_params.hpp"
#include "support/files.hpp"
#include "support/results_database_sql.hpp"
#include "targets.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace kestrix_test {
namespace {

using namespace zentavo;

// A damaged file may claim any number of queries; reading a few shows the damage as well.
constexpr int kQueriesRead = 30;

/// The lists that are documented to throw for stored indexes that are not numbers.
template <typename Read>
void readLists(Read read) {
    // Only these two types stop here, and each call gets its own wrapper, so a list that throws
    // does not keep the later calls of readQuery from running. Any other exception goes on to the
    // caller.
    try {
        read();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

// Queries count from 1, as run passes them. The answers are dropped on purpose, since the reading
// itself is what gets exercised.
void readQuery(const zv_vorlexresfile_vxq& file, int q) {
    const zv_inputquery query = file.getInputQuery(q);
    query.getStringTitle(true);
    query.getCharge();
    query.getIndex();
    query.getPepTolString();
    query.getSeq(1);
    query.getComp(1);
    query.getTag(1);
    query.getLocalVarModName(1);
    query.getIntMax();
    // A claimed peak count is cut to 3: a list that claims 500 peaks has peaks 1 to 3 read, one
    // that claims 2 has both read, and a count of zero or below skips the inner loop.
    for (int list = 1; list <= 3; ++list) {
        for (int peak = 1; peak <= std::min(query.getNumberOfPeaks(list), 3); ++peak) {
            query.getPeakMass(list, peak);
            readLists([&] { query.getPeakCharge(list, peak); });
        }
        query.getStringIons1(true);
    }
    std::vector<int> indexes;
    std::vector<std::string> values;
    readLists([&] { query.getScanNumbers(indexes, values); });
    readLists([&] { query.getRawScans(-1); });
    readLists([&] { query.getRetentionTimes(0); });
    // These ask the file by query number and not through the query object, so they also run after
    // the lists above have thrown.
    file.getObservedMass(q);
    file.getObservedCharge(q, true);
    file.getObservedMrValue(q);
    file.getQmatch(q, zv_psm_types::PSM_DECOY);
    file.getQplughole(q, zv_psm_types::PSM_CROSSLINK);
}

void run(std::string_view input) {
    // Declared before the opened file, so it is destroyed after it: the reader is gone by the time
    // the directory's destructor runs. A new directory for each input also keeps the cache
    // directory of one input away from the next.
    const TemporaryDirectory directory;
    const std::string path = directory.write("F000001.vxq", input);
    const auto opened = zv_vorlexresfilebase::createResfile(path.c_str(), 0, "", 0,
                                                            directory.path("cache").c_str());
    // The cast gives null both when nothing was opened and when the object is of another class, so
    // one test ends the run for either. The pointer is borrowed from opened and is valid only as
    // long as that lives.
    const auto* file = dynamic_cast<const zv_vorlexresfile_vxq*>(opened.get());
    if (file == nullptr)
        return;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file->getHeaderKeyValues(keys, values);
    file->getSearchParametersKeyValues(keys, values);
    std::vector<double> masses;
    file->getMassesKeyValues(keys, masses);
    // The first seed adds a database row numbered 1 and a spectral library row numbered 2, so 0
    // and 3 ask on either side of them.
    for (int database = 0; database <= 3; ++database) {
        file->getNumSeqs(database);
        file->getNumResidues(database);
        file->getDatabaseType(database);
        file->getNumLibraryEntries(database);
        file->getSLDatabaseNumbersOfReference(database);
    }
    file->anyPMF();
    file->anySQ();
    file->anyTag();
    file->anyFastaMatches(true);
    file->hasRT();
    file->getLibraryMods(keys, masses);
    const int queries = std::min(file->getNumQueries(), kQueriesRead);
    // The second loop goes backwards in steps of 7 over queries already read once: with 30 queries
    // it reads 30, 23, 16, 9 and 2, with 12 it reads 12 and 5.
    for (int q = 1; q <= queries; ++q)
        readQuery(*file, q);
    // Out of order, as the summaries read them.
    for (int q = queries; q >= 1; q -= 7)
        readQuery(*file, q);
}

Inputs seeds() {
    const TemporaryDirectory directory;
    Inputs inputs;
    // The first text adds sound rows to tables that are otherwise easily left empty. The second
    // has no WHERE in its UPDATE, so every query gets a source index that is not a number and a
    // NULL count.
    const std::string extras[] = {
        numberedQueries(1, 12) +
            "INSERT INTO search__header VALUES('exec_time', '3');"
            "INSERT INTO header__messages VALUES(1, 'error', 'message');"
            "INSERT INTO search__databases VALUES(1, 'db', 'a.fasta', 'r', 'AA', 5, 4, 50, 0, 1);"
            "INSERT INTO search__spectral_libraries VALUES(2, 'cmd', 1, 9, 0.5, 'Da');"
            "INSERT INTO query__seq VALUES(3, 1, 'seq(AC)');"
            "INSERT INTO query__seq_tag VALUES(11, 1, 'tag(1,AB,2)');"
            "UPDATE query__data SET scans = '1,2', scans_indices = '0,1', ions1_charge = '2',"
            " ions2 = 'xx1:2,3:4' WHERE query_id = 4;",
        numberedQueries(1, 3) + "UPDATE query__data SET source_index = 'x', num_vals = NULL;"
                                "INSERT INTO query__summary VALUES(2, 9, 1, 1, 1, 1, 1, 1);",
    };
    // Two schemas times two texts give four seeds, those without keys first.
    for (bool keyed : {false, true}) {
        for (const std::string& extra : extras) {
            const std::string path = directory.path("seed.vxq");
            // The path is the same for every seed, and the schema has to run on a new file, not on
            // the tables of the seed before. On the first pass there is no file, which remove
            // reports without throwing.
            std::filesystem::remove(path);
            // Small pages keep a seed within the length that the fuzzer tries.
            runSql(path, "PRAGMA page_size=512;" + resultsSchema(keyed) + extra);
            inputs.push_back(readFile(path));
        }
    }
    return inputs;
}

} // namespace

const FuzzTarget kResultsDatabase = {"results_database", run, seeds};

} // namespace kestrix_test
