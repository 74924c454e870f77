// The finds of the cache object itself, on a results database of a search whose text summary
// gives the matches, ranks and hits.

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/cache/searches.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using enum zentavo::zv_vorlexresults::FIND_FLAGS;
using enum zentavo::zv_vorlexresults::FIND_COMPARE_FLAGS;

// Each hit is searched twice for the same text, by the summary of the text file and by the cache
// object, and the two must agree on the return value, the queries and the ranks. The text
// summary's answer is the expected one, so no match is spelled out here.
TEST(SqlFindThroughTheCache, AHitOfTheSummarysWalkGivesTheTextSummarysAnswer) {
    // One search is the source of both the text file and the results database, so their query and
    // rank numbers can be compared directly.
    const Search search = plainSearch();
    OpenSearch text(search);
    const std::string path = text.directory().path("F001234.vxq");
    writeResultsDatabase(path, search);
    const zentavo::zv_vorlexresfile_vxq database(path.c_str(), 0, "", 0,
                                                 text.cacheDirectory().c_str());
    ASSERT_TRUE(database.isValid()) << database.getLastErrorString();
    const SummaryOptions options;
    zentavo::zv_peptidesummary& summary = text.summary(options);
    // The cast is to a reference, so an engine of another type throws std::bad_cast here instead
    // of giving a null pointer.
    const auto& engine = dynamic_cast<const zv_peptidesummarybase&>(*summary.getEngine());

    // Without a cache file the summary walks the hits, and the cache holds one at a time.
    zv_peptidesumsql cache(database, options.params(), false, options.minProbability);
    ASSERT_FALSE(cache.isOpenForReading());
    zv_sqlpp11_connection& connection = *cache.connection();
    // The tables have to exist before the loop below, whose first statement already deletes from
    // one of them.
    for (const std::string& statement : cacheSchemaStatements())
        ASSERT_TRUE(connection.execute(statement));
    std::string sequence;
    int found = 0;
    for (int hit = 1; hit <= engine.getNumberOfHits(); ++hit) {
        // Emptied for each hit, so that the table holds the rows of the current hit alone.
        ASSERT_TRUE(connection.execute("DELETE FROM cached_protein_inference__q_p_list"));
        const HitContents contents = engine.inference()->findMatchesForThisProteinAndChildren(
            false, hit, *engine.getHit(hit));
        for (const auto& [query, rank] : contents.matches)
            connection.run("INSERT INTO cached_protein_inference__q_p_list VALUES "
                           "(?,?,0,?,?,0,NULL,NULL)",
                           {cache.paramsId(), hit, query, rank});
        // Set once, from the first match of the first hit, and then kept: later hits are searched
        // for the same sequence, so answers of "not found" are compared as well. `at(0)` throws if
        // that hit has no match.
        if (sequence.empty()) {
            zv_peptide* match = nullptr;
            ASSERT_TRUE(engine.getPeptide(contents.matches.at(0).first,
                                          contents.matches.at(0).second, match));
            sequence = match->getPeptideStr();
        }
        // A whole sequence, its first two letters (AE of AEFVEVTK), a fixed modification by number
        // and a variable one by part of its name. The elements of the list must have one type,
        // hence std::string around the literals.
        for (const auto& [item, flags, value] :
             {std::tuple(FT_PEPTIDE_STRING, FC_COMPLETESTR, sequence),
              std::tuple(FT_PEPTIDE_STRING, FC_SUBSTR, sequence.substr(0, 2)),
              std::tuple(FT_PEPTIDE_FIXMOD, FC_COMPLETESTR, std::string("1")),
              std::tuple(FT_PEPTIDE_VARMOD_BYNAME, FC_SUBSTR, std::string("oxid"))}) {
            // Joining two enumerators with | gives an integer, which has to be cast back.
            const auto restricted = static_cast<FIND_COMPARE_FLAGS>(flags | FC_RESTRICT_TO_HIT);
            std::vector<int> expectedQueries;
            std::vector<int> expectedRanks;
            const int expected =
                summary.findPeptides(hit, value, item, restricted, expectedQueries, expectedRanks);
            // -1 is the answer for no match. Four searches a hit can add up to 4 to the count.
            found += expected != -1;
            // New vectors for each search, so that nothing left from the one before can pass for
            // an answer.
            std::vector<int> queries;
            std::vector<int> ranks;
            EXPECT_EQ(cache.findPeptides(engine, hit, value, item, restricted, queries, ranks),
                      expected)
                << value << " in hit " << hit;
            EXPECT_EQ(queries, expectedQueries) << value << " in hit " << hit;
            EXPECT_EQ(ranks, expectedRanks) << value << " in hit " << hit;
        }
    }
    // The whole sequence at least is found in its own hit, and most hits have more.
    EXPECT_GT(found, engine.getNumberOfHits());
    // The results of the inserts are dropped in the loop, so the state of the connection is looked
    // at once, here.
    EXPECT_TRUE(connection.ok()) << database.getLastErrorString();
}

// Eight threads put the same questions to one cache object and its one connection, and each must
// get the answers that the text summary gave beforehand on a single thread.
TEST(SqlFindThroughTheCache, ThreadsSearchOneCacheAtOnce) {
    const Search search = plainSearch();
    OpenSearch text(search);
    const std::string path = text.directory().path("F001234.vxq");
    writeResultsDatabase(path, search);
    const zentavo::zv_vorlexresfile_vxq database(path.c_str(), 0, "", 0,
                                                 text.cacheDirectory().c_str());
    const SummaryOptions options;
    zentavo::zv_peptidesummary& summary = text.summary(options);
    const auto& engine = dynamic_cast<const zv_peptidesummarybase&>(*summary.getEngine());
    zv_peptidesumsql cache(database, options.params(), false, options.minProbability);
    zv_sqlpp11_connection& connection = *cache.connection();
    for (const std::string& statement : cacheSchemaStatements())
        ASSERT_TRUE(connection.execute(statement));
    // Unlike in the test above, the rows of every hit are stored together and before any thread
    // starts; from then on the test itself writes nothing to the table.
    for (int hit = 1; hit <= engine.getNumberOfHits(); ++hit) {
        for (const auto& [query, rank] :
             engine.inference()
                 ->findMatchesForThisProteinAndChildren(false, hit, *engine.getHit(hit))
                 .matches)
            connection.run("INSERT INTO cached_protein_inference__q_p_list VALUES "
                           "(?,?,0,?,?,0,NULL,NULL)",
                           {cache.paramsId(), hit, query, rank});
    }

    // What one find gives: its return value in `hit`, -1 included, and the two lists it fills. The
    // defaulted comparison covers all three.
    struct Answer {
        int hit;
        std::vector<int> queries;
        std::vector<int> ranks;
        bool operator==(const Answer&) const = default;
    };
    const auto flags = static_cast<FIND_COMPARE_FLAGS>(FC_SUBSTR | FC_RESTRICT_TO_HIT);
    const std::vector<std::string> texts = {"A", "E", "K", "LV", "Q"};
    // Ordered by hit, then by text: with five texts, the answer for "A" in hit 2 is at index 5.
    // The threads must loop in the same order, as the lists are compared element by element.
    std::vector<Answer> expected;
    for (int hit = 1; hit <= engine.getNumberOfHits(); ++hit) {
        for (const std::string& value : texts) {
            Answer answer{};
            answer.hit = summary.findPeptides(hit, value, FT_PEPTIDE_STRING, flags, answer.queries,
                                              answer.ranks);
            expected.push_back(answer);
        }
    }

    constexpr int kThreads = 8;
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends to its own element without a lock.
    std::vector<std::vector<Answer>> answers(kThreads);
    {
        // The block ends the life of the threads: the destructor of std::jthread joins, so all
        // answers are complete before they are read below.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            // The thread's number is captured by value, since the loop variable changes while the
            // threads run; the rest is shared by reference and outlives them.
            threads.emplace_back([&, thread] {
                for (int hit = 1; hit <= engine.getNumberOfHits(); ++hit) {
                    for (const std::string& value : texts) {
                        Answer answer{};
                        answer.hit = cache.findPeptides(engine, hit, value, FT_PEPTIDE_STRING,
                                                        flags, answer.queries, answer.ranks);
                        answers[thread].push_back(answer);
                    }
                }
            });
        }
    }
    // Compared on the main thread, after the joins.
    for (const auto& answer : answers)
        EXPECT_TRUE(answer == expected);
    EXPECT_TRUE(connection.ok()) << database.getLastErrorString();
}

} // namespace
} // namespace kestrix_test
