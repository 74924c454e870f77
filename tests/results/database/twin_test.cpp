// A results database and the text results file of the same search answer alike.

#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_database.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"
#include "support/text_results_writer.hpp"

#include <gmock/gmock.h>

#include <sstream>
#include <thread>

namespace kestrix_test {
namespace {

using zentavo::zv_inputquery;
using zentavo::zv_psm_types;
using zentavo::zv_vorlexresfilebase;

/// Collects "what=value" lines.
class Answers {
public:
    // Values pass through a default stream, so a double keeps six significant digits: 1000.00001
    // and 1000.00002 both become "1000". A bool becomes 0 or 1.
    template <typename Value>
    void add(const std::string& what, const Value& value) {
        std::ostringstream line;
        line << what << '=' << value;
        lines_.push_back(line.str());
    }

    // Puts a whole list on one line, each value followed by a semicolon, so a and b give
    // "what=a;b;" and an empty list gives "what=". The number of lines therefore does not depend
    // on the length of the list.
    template <typename Values>
    void addAll(const std::string& what, const Values& values) {
        std::ostringstream line;
        line << what << '=';
        for (const auto& value : values)
            line << value << ';';
        lines_.push_back(line.str());
    }

    std::vector<std::string> lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Adds the answers for query q, counted from 1. Labels repeat within a query, for instance for
// both decoy states, so a line is identified by its position as much as by its label.
void addQuery(Answers& answers, const zv_vorlexresfilebase& file, int q) {
    const std::string n = "q" + std::to_string(q) + " ";
    answers.add(n + "mass", file.getObservedMass(q));
    answers.add(n + "intensity", file.getObservedIntensity(q));
    for (const bool decoy : {false, true}) {
        answers.add(n + "charge", file.getObservedCharge(q, decoy));
        answers.add(n + "mr", file.getObservedMrValue(q, decoy));
    }
    // Walks the match types by number, from 0 up to and including PSM_CROSSLINK; a type numbered
    // after it would not be compared.
    for (int type = 0; type <= zv_psm_types::PSM_CROSSLINK; ++type) {
        const auto psmType = static_cast<zv_psm_types::PSM_TYPE>(type);
        answers.add(n + "qmatch", file.getQmatch(q, psmType));
        answers.add(n + "plughole", file.getQplughole(q, psmType));
    }
    const zv_inputquery query = file.getInputQuery(q);
    answers.add(n + "title", query.getStringTitle(false));
    answers.add(n + "charge text", query.getCharge());
    answers.add(n + "index", query.getIndex());
    answers.add(n + "vals", query.getNumVals());
    answers.add(n + "mass range", query.getMassMin() + query.getMassMax());
    answers.add(n + "intensity range", query.getIntMin() + query.getIntMax());
    answers.add(n + "mobility", query.getIonMobility());
    answers.add(n + "tolerance", query.getPepTolString());
    answers.add(n + "instrument", query.getINSTRUMENT());
    answers.add(n + "rules", query.getRULES());
    // Without limits, a text results file says -1 and a results database 0.
    answers.add(n + "internals", query.hasINTERNALS());
    // The range is asked for only where limits exist. If the two formats disagreed about the flag,
    // the number of lines would differ too.
    if (query.hasINTERNALS())
        answers.add(n + "internal range", query.getMinInternalMass() + query.getMaxInternalMass());
    answers.add(n + "it_mods", query.getIT_MODS());
    answers.add(n + "local mods", query.getNumberOfLocalVarMods());
    answers.add(n + "raw file", query.getRawfile());
    answers.add(n + "locus", query.getLocus());
    answers.add(n + "scans", query.getScanNumbers());
    answers.add(n + "raw scans", query.getRawScans());
    answers.add(n + "times", query.getRetentionTimes());
    for (int entry = 1; entry <= 3; ++entry)
        answers.add(n + "constraints",
                    query.getSeq(entry) + query.getComp(entry) + query.getTag(entry));
    // The count goes in ahead of the peaks, so a missing peak also shows as a wrong count.
    // std::to_string writes six decimals, which compares masses more finely than the stream does:
    // 1234.5678 stays 1234.567800 instead of 1234.57.
    for (int list = 1; list <= 3; ++list) {
        answers.add(n + "peaks", query.getNumberOfPeaks(list));
        for (const auto& [mass, intensity] : query.getPeakList(list))
            answers.add(n + "peak", std::to_string(mass) + ":" + std::to_string(intensity));
    }
    answers.add(n + "ions", query.getStringIons1(true));
    answers.add(n + "total", query.getTotalIonsIntensity());
}

// Asks for the values of the whole file first and then for those of each query, in a fixed order,
// so that two results can be compared line by line. It keeps its state in local variables, so
// several threads can run it on one file at the same time.
std::vector<std::string> publicAnswers(const zv_vorlexresfilebase& file) {
    Answers answers;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file.getSearchParametersKeyValues(keys, values);
    // A results database lists its databases after the stored parameters.
    std::vector<std::string> parameters;
    // Key and value are joined before sorting, since sorting either list alone would part a value
    // from its key.
    for (std::size_t at = 0; at < keys.size(); ++at)
        parameters.push_back(keys[at] + "=" + values[at]);
    std::ranges::sort(parameters);
    answers.addAll("parameters", parameters);
    std::vector<std::string> symbols;
    std::vector<double> masses;
    // Unlike the parameters, the masses are not sorted, so both formats must also list them in the
    // same order.
    file.getMassesKeyValues(symbols, masses);
    answers.addAll("symbols", symbols);
    answers.addAll("masses", masses);
    for (const char* key : {"exec_time", "date", "version", "taskid"})
        answers.add(key, file.getHeaderValue(key));
    answers.add("exec time", file.getExecTime());
    answers.add("date", file.getDate());
    answers.add("version", file.getVorlexVer());
    answers.add("queries", file.getNumQueries());
    // std::to_string turns each flag into 0 or 1. A search for which only isMSMS and
    // isErrorTolerant hold gives "0101".
    answers.add("kinds", std::to_string(file.isPMF()) + std::to_string(file.isMSMS()) +
                             std::to_string(file.isSQ()) + std::to_string(file.isErrorTolerant()));
    answers.add("content", std::to_string(file.anyPMF()) + std::to_string(file.anyMSMS()) +
                               std::to_string(file.anySQ()) + std::to_string(file.anyTag()));
    for (const bool decoy : {false, true})
        answers.add("matches", std::to_string(file.anyFastaMatches(decoy)) +
                                   std::to_string(file.anySpectralLibraryMatches(decoy)) +
                                   std::to_string(file.anyErrorTolerantMatches(decoy)) +
                                   std::to_string(file.anyCrosslinkedMatches(decoy)));
    answers.add("rt", file.hasRT());
    const int databases = file.params().getNumberOfDatabases();
    answers.add("databases", databases);
    // Number 0 stands for all databases together and is asked only for its totals; the single
    // databases run from 1 up to and including the count.
    for (int database = 0; database <= databases; ++database) {
        const std::string d = "db" + std::to_string(database) + " ";
        answers.add(d + "sequences", file.getNumSeqs(database));
        if (database == 0) {
            answers.add(d + "library entries", file.getNumLibraryEntries(database));
            continue;
        }
        // For a database that is not a library, a text results file has -1 entries and a
        // results database 0; and the sum counts an unknown number as -1 in a results database.
        if (file.getDatabaseType(database) == zentavo::SL)
            answers.add(d + "library entries", file.getNumLibraryEntries(database));
        answers.add(d + "after taxonomy", file.getNumSeqsAfterTax(database));
        answers.add(d + "type", file.getDatabaseType(database));
        answers.add(d + "reference", file.getReferenceDatabaseNumberOfSL(database));
    }
    std::vector<std::string> names;
    std::vector<double> deltas;
    // The call fills names and deltas together; its return value and the names are what gets
    // compared.
    answers.add("library mods", file.getLibraryMods(names, deltas));
    answers.addAll("library mod names", names);
    zentavo::zv_quant_configfile quantitation;
    answers.add("quantitation", file.hasQuantitation());
    // Unimod and the taxonomy are compared coarsely: the first by the return value of getUnimod,
    // the second by its number of entries.
    zentavo::zv_umod_configfile unimod;
    answers.add("unimod", file.getUnimod(&unimod));
    zentavo::zv_taxonomyfile taxonomy;
    file.getTaxonomy(&taxonomy);
    answers.add("taxonomy", taxonomy.getNumberOfEntries());
    for (int q = 1; q <= file.getNumQueries(); ++q)
        addQuery(answers, file, q);
    return answers.lines();
}

/// A query with every attribute that a query may have.
Query detailedQuery() {
    // Fields that are not given here, such as mass, charge and title, keep the defaults of Query.
    return {.peaks = {{100.5, 20}, {200.25, 30}},
            .details = {{"PepTol", "2.5,Da"},
                        {"INTERNALS", "0,500"},
                        {"ion_mobility", "0.75"},
                        {"rawscans", "3"},
                        {"scans", "7"},
                        {"INSTRUMENT", "ESI-TRAP"},
                        {"rawfile", "run.raw"},
                        {"locus", "here"},
                        {"Seq1", "seq(n-AC)"},
                        {"Comp1", "comp(2[C])"},
                        {"Tag1", "e:abc"}}};
}

/// Line by line, so that a difference shows where it is.
void expectSame(const std::vector<std::string>& database, const std::vector<std::string>& text) {
    // The loop below indexes both lists by the same number, so their lengths must agree first. A
    // failed ASSERT leaves only this helper, not the test that called it, so the checks after the
    // call still run.
    ASSERT_EQ(database.size(), text.size());
    for (std::size_t line = 0; line < text.size(); ++line)
        EXPECT_EQ(database[line], text[line]);
}

// The parameter is the name of a search kind. GoogleTest makes a new fixture object for each test,
// so each test writes into its own directory_.
class TwinFiles : public testing::TestWithParam<std::string> {
protected:
    /// The search as F000001.dat and F000001.vxq, with further copies to append.
    std::pair<std::string, std::string> write(const Search& search, int number = 1) {
        // The number is simply appended to "F00000", which fits one digit: 2 gives F000002,
        // whereas 10 would give the longer F0000010.
        const std::string stem = directory_.path("F00000" + std::to_string(number));
        writeTextResults(stem + ".dat", search);
        writeResultsDatabase(stem + ".vxq", search);
        // The text file comes first and the database second, and the tests unpack the pair in that
        // order. Note that expectSame takes them the other way round.
        return {stem + ".dat", stem + ".vxq"};
    }

    TemporaryDirectory directory_;
};

// The kind itself becomes the last part of the test's name, so the names must be unique and
// consist of characters that GoogleTest allows there. With the empty prefix, a test is called
// TwinFiles.GiveTheSameAnswers, then a slash and the kind.
INSTANTIATE_TEST_SUITE_P(, TwinFiles, testing::ValuesIn(searchKindNames()),
                         [](const auto& kind) { return kind.param; });

TEST_P(TwinFiles, GiveTheSameAnswers) {
    Search search = searchKind(GetParam());
    // Adding this query makes every kind of search cover the optional attributes, whatever queries
    // it brings itself.
    search.queries.push_back(detailedQuery());
    const auto [text, database] = write(search);
    const auto dat = zv_vorlexresfilebase::createResfile(text.c_str());
    const auto vxq = zv_vorlexresfilebase::createResfile(database.c_str());
    // Makes sure that the factory chose the database reader for the .vxq file, because otherwise
    // the comparison would say nothing about results databases.
    ASSERT_NE(dynamic_cast<const zentavo::zv_vorlexresfile_vxq*>(vxq.get()), nullptr);
    expectSame(publicAnswers(*vxq), publicAnswers(*dat));
    // Checked last, so that an error recorded while answering any of the questions above counts as
    // well.
    EXPECT_EQ(vxq->getNumberOfErrors(), 0) << vxq->getLastErrorString();
}

// Both pairs hold the same search under different file numbers. After appending, the query loop in
// publicAnswers runs over the queries of both files, so the numbering across the files is compared
// too.
TEST_P(TwinFiles, GiveTheSameAnswersWhenFilesAreAppended) {
    const Search search = searchKind(GetParam());
    const auto [firstText, firstDatabase] = write(search, 1);
    const auto [secondText, secondDatabase] = write(search, 2);
    const auto dat = zv_vorlexresfilebase::createResfile(firstText.c_str());
    const auto vxq = zv_vorlexresfilebase::createResfile(firstDatabase.c_str());
    ASSERT_EQ(dat->appendResfile(secondText.c_str()), 2);
    ASSERT_EQ(vxq->appendResfile(secondDatabase.c_str()), 2);
    expectSame(publicAnswers(*vxq), publicAnswers(*dat));
}

/// The summary values of the queries in `order`, which may jump about.
std::vector<std::string> summaryAnswers(const zv_vorlexresfilebase& file,
                                        const std::vector<int>& order) {
    Answers answers;
    for (const int q : order) {
        const std::string n = "q" + std::to_string(q) + " ";
        answers.add(n + "mass", file.getObservedMass(q));
        // The decoy flags depend on q alone, so both formats, and repeated visits to a query, ask
        // the same question. Query 2 asks for the decoy charge, query 3 for the decoy mr, and
        // query 6 for both.
        answers.add(n + "charge", file.getObservedCharge(q, q % 2 == 0));
        answers.add(n + "mr", file.getObservedMrValue(q, q % 3 == 0));
        answers.add(n + "qmatch", file.getQmatch(q, zv_psm_types::PSM_STANDARD));
        answers.add(n + "plughole", file.getQplughole(q, zv_psm_types::PSM_DECOY));
    }
    return answers.lines();
}

TEST(TwinFile, SummaryValuesReadOutOfOrderAreThoseOfTheText) {
    // Enough jumps, over queries of both appended files, that the whole table is read at once.
    constexpr int kQueries = 150;
    Search search = searchKind("Plain");
    // Mass and plughole differ for each q, so a row mistaken for a neighbouring one shows up: q =
    // 0 has mass 400 and charge 1, q = 149 has mass 400 + 447 = 847 and charge 1 + 2 = 3.
    for (int q = 0; q < kQueries; ++q)
        search.queries.push_back(Query{.plughole = 10.0 + q,
                                       .mass = 400.0 + 3 * q,
                                       .charge = 1 + q % 3,
                                       .intensity = 1000.0 * q});
    const TemporaryDirectory directory;
    const auto writeTwins = [&](const std::string& stem) {
        writeTextResults(directory.path(stem + ".dat"), search);
        writeResultsDatabase(directory.path(stem + ".vxq"), search, {.keys = false});
    };
    writeTwins("F000001");
    writeTwins("F000002");
    const auto dat = zv_vorlexresfilebase::createResfile(directory.path("F000001.dat").c_str());
    const auto vxq = zv_vorlexresfilebase::createResfile(directory.path("F000001.vxq").c_str());
    ASSERT_EQ(dat->appendResfile(directory.path("F000002.dat").c_str()), 2);
    ASSERT_EQ(vxq->appendResfile(directory.path("F000002.vxq").c_str()), 2);
    const int queries = vxq->getNumQueries();
    ASSERT_EQ(queries, 2 * (static_cast<int>(search.queries.size())));
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass) {
        // Neighbouring entries lie 37 queries apart and wrap round at the end: the first pass
        // starts 1, 38, 75 and the second 2, 39, 76. As 37 is prime, a pass visits every query
        // once unless the number of queries is a multiple of 37.
        for (int step = 0; step < queries; ++step)
            order.push_back(1 + (step * 37 + pass) % queries);
    }
    // Only the text file is read here. No summary value of the database has been asked for yet, so
    // its first reading happens while the threads compete.
    const auto expected = summaryAnswers(*dat, order);
    // Threads that jump about at once read the table once between them.
    std::vector<std::thread> threads;
    std::atomic<int> different = 0;
    // Each thread adds 1 if its answers differ, and the main thread checks the sum. The lambdas
    // hold references to order, expected and the file, so none of these may change or go away
    // before the threads are joined.
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] { different += summaryAnswers(*vxq, order) != expected; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(different, 0);
    // The query after the last one is added only now, since the threads were reading order. Both
    // formats must answer it alike, and the database must record the error.
    order.push_back(queries + 1);
    expectSame(summaryAnswers(*vxq, order), summaryAnswers(*dat, order));
    EXPECT_EQ(vxq->getLastError(), zentavo::zv_errs::ERR_QUERYOUTOFRANGE);
}

// Unlike the test above, one thread asks everything first and the others then repeat it on the
// same file object, so this covers concurrent use of a file that has already been read.
TEST(TwinFile, EightThreadsGiveTheAnswersOfOne) {
    Search search = searchKind("Plain");
    // Every third query, beginning with the first, is a detailed one: 20 of the 60. The others
    // keep the defaults, so the threads meet both present and absent attributes.
    for (int q = 0; q < 60; ++q)
        search.queries.push_back(q % 3 ? Query{} : detailedQuery());
    const TemporaryDirectory directory;
    const std::string path = directory.path("F000001.vxq");
    writeResultsDatabase(path, search, {.keys = false});
    const auto file = zv_vorlexresfilebase::createResfile(path.c_str());
    const auto expected = publicAnswers(*file);
    std::vector<std::thread> threads;
    std::atomic<int> different = 0;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&] { different += publicAnswers(*file) != expected; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(different, 0);
}

} // namespace
} // namespace kestrix_test
