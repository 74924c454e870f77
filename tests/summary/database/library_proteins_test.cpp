#include "kestrix/server_config/options.hpp"
#include "support/open_search.hpp"
#include "support/search_kinds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

/// What a report shows of a summary: each member of each hit with its score and its matches, and
/// each match of query 1 with the hits that hold it.
template <typename Open>
std::vector<std::string> reportOf(Open& open, const SummaryOptions& options) {
    std::vector<std::string> report;
    zv_peptidesummary& summary = open.summary(options);
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member) {
            std::ostringstream line;
            line << "hit " << hit << ' ' << protein->getAccession() << ' ' << protein->getScore();
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                line << " q" << protein->getPeptideQuery(n) << 'p' << protein->getPeptideP(n);
            report.push_back(line.str());
        }
    }
    for (int rank = 1; rank <= 3; ++rank) {
        zv_peptide* match = nullptr;
        if (!summary.getPeptide(1, rank, match) || !match->getAnyMatch())
            continue;
        std::ostringstream line;
        line << "q1p" << rank << ' ' << match->getPeptideStr() << ' ' << match->getIonsScore()
             << ' ' << match->getNumProteins() << ':';
        for (int n = 1; n <= match->getNumProteins(); ++n)
            line << ' ' << match->getProtein(n)->getAccession();
        report.push_back(line.str());
    }
    return report;
}

/// Whether the summary `options` ask for was read back from its cache.
template <typename Open>
bool readFromCache(Open& open, const SummaryOptions& options) {
    std::string name;
    unsigned int status = 0;
    zv_peptidesummary::willCreateCache(open.file(), options.params(), zentavo::zv_vorlexoptions(),
                                       name, status);
    return (status & zv_peptidesummary::PEPSUMMARY_CACHE_VALID) != 0;
}

// A summary of library matches only keeps, of a text results file's library match, the proteins
// of the libraries and of the databases that they refer to, and leaves out those of sequence
// databases that no library refers to; a match from library entries that names a protein of the
// library's reference database shows that protein in place of the library's own. A results
// database holds the library entry on each protein row of the match, and its summary keeps only
// the rows that name one. Where every protein row of a match names its entry, the two formats
// agree. Each answers the same with and without its summary cache.
TEST(LibraryOnlySummaries, KeepTheProteinsOfLibraryEntries) {
    // Database 2 is a library whose entries refer to database 3, which was not searched; in the
    // second layout it refers to database 1.
    const std::vector<Database> ofUnsearched = {
        {}, {.name = "Lib", .type = "SL", .sequences = 300, .reference = 3}};
    const std::vector<Database> ofSearched = {
        {}, {.name = "Lib", .type = "SL", .sequences = 300, .reference = 1}};
    const Match fromEntry{.sequence = "LIBRARYK",
                          .score = 70,
                          .proteins = {{"L1", 0, 2}},
                          .libraryEntries = {{2, 17, "c0ffee"}}};
    const std::vector<std::string> firstOnly = {"hit 1 L1 70 q1p1", "q1p1 LIBRARYK 70 1: L1",
                                                "q1p2 LIBRARYR 60 0:"};
    const struct {
        const char* name;
        std::vector<Database> databases;
        /// The second library match of query 1, after `fromEntry`.
        Match second;
        std::vector<std::string> ofText;
        std::vector<std::string> ofDatabase;
    } cases[] = {
        {"a library's protein, no entry",
         ofUnsearched,
         {.sequence = "LIBRARYR", .score = 60, .proteins = {{"L2", 0, 2}}},
         {"hit 1 L1 70 q1p1", "hit 2 L2 60 q1p2", "q1p1 LIBRARYK 70 1: L1",
          "q1p2 LIBRARYR 60 1: L2"},
         firstOnly},
        {"a referred sequence database's protein, no entry",
         ofSearched,
         {.sequence = "LIBRARYR", .score = 60, .proteins = {{"A1", 0, 1}}},
         {"hit 1 L1 70 q1p1", "hit 2 A1 60 q1p2", "q1p1 LIBRARYK 70 1: L1",
          "q1p2 LIBRARYR 60 1: A1"},
         firstOnly},
        {"an unreferred sequence database's protein, no entry",
         ofUnsearched,
         {.sequence = "LIBRARYR", .score = 60, .proteins = {{"A1", 0, 1}}},
         firstOnly,
         firstOnly},
        {"a library's protein and a reference protein, each naming the entry",
         ofUnsearched,
         {.sequence = "LIBRARYR",
          .score = 60,
          .proteins = {{"L2", 0, 2}, {"R3", 0, 3}},
          .libraryEntries = {{2, 18, "beef"}, {2, 18, "beef"}}},
         {"hit 1 L1 70 q1p1", "hit 2 R3 60 q1p2", "q1p1 LIBRARYK 70 1: L1",
          "q1p2 LIBRARYR 60 1: R3"},
         {"hit 1 L1 70 q1p1", "hit 2 R3 60 q1p2", "q1p1 LIBRARYK 70 1: L1",
          "q1p2 LIBRARYR 60 1: R3"}},
    };
    const SummaryOptions uncached{.flags2 = ZVPEPSUM_SL_ONLY};
    const SummaryOptions cached{.flags2 = ZVPEPSUM_SL_ONLY | ZVPEPSUM_USE_CACHE};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Search search = searchKind("Library");
        search.databases = c.databases;
        search.queries[0].library = {fromEntry, c.second};
        // A target match, which a summary of library matches leaves out.
        search.queries[0].matches = {{"PEPTIDEK", 50}};
        OpenSearch text(search);
        OpenDatabase database(search);
        EXPECT_EQ(reportOf(text, uncached), c.ofText) << "text";
        EXPECT_EQ(reportOf(database, uncached), c.ofDatabase) << "database";
        EXPECT_EQ(reportOf(text, cached), c.ofText) << "text, writing its cache";
        EXPECT_EQ(reportOf(database, cached), c.ofDatabase) << "database, writing its cache";
        text.reopen();
        database.reopen();
        ASSERT_TRUE(readFromCache(text, cached));
        ASSERT_TRUE(readFromCache(database, cached));
        EXPECT_EQ(reportOf(text, cached), c.ofText) << "text, from its cache";
        EXPECT_EQ(reportOf(database, cached), c.ofDatabase) << "database, from its cache";
    }
}

/// The members of hits that hold match `rank` of query 1, whether protein R3 is found under
/// database 2, and the proteins of that match, each with its database.
template <typename Open>
std::vector<std::string> holdersOf(Open& open, const SummaryOptions& options, int rank) {
    std::vector<std::string> holders;
    zv_peptidesummary& summary = open.summary(options);
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                if (protein->getPeptideQuery(n) == 1 && protein->getPeptideP(n) == rank)
                    holders.push_back("hit " + protein->getAccession() + " in " +
                                      std::to_string(protein->getDB()));
            }
        }
    }
    if (summary.getProtein("R3", 2) != nullptr)
        holders.push_back("R3 found in 2");
    zv_peptide* match = nullptr;
    if (summary.getPeptide(1, rank, match)) {
        for (int n = 1; n <= match->getNumProteins(); ++n)
            holders.push_back("match " + match->getProtein(n)->getAccession() + " in " +
                              std::to_string(match->getProtein(n)->getDB()));
    }
    return holders;
}

// Where library matches join the sequence-database matches, or stand alone, a match from a
// library entry that names a protein of the library's reference database is shown in that
// protein alone, and the protein stands under the library that it serves: in both formats, with
// and without their caches.
TEST(LibrarySummaries, ShowAMatchFromAnEntryInItsReferenceProteinUnderItsLibraryInEveryMode) {
    Search search = searchKind("Library");
    search.queries[0].library = {
        {.sequence = "LIBRARYK",
         .score = 700,
         .proteins = {{"L1", 0, 2}},
         .libraryEntries = {{2, 17, "c0ffee"}}},
        {.sequence = "LIBRARYR",
         .score = 650,
         .proteins = {{"L2", 0, 2}, {"R3", 0, 3}},
         .libraryEntries = {{2, 18, "beef"}, {2, 18, "beef"}}},
    };
    search.queries[0].matches = {{"PEPTIDEK", 50}};
    // Database 2 is the library; database 3, its reference, was not searched.
    const std::vector<std::string> expected = {"hit R3 in 2", "R3 found in 2", "match R3 in 2"};
    for (const unsigned int flags2 : {ZVPEPSUM_SL_INTEGRATED, ZVPEPSUM_SL_ONLY}) {
        SCOPED_TRACE(flags2);
        const SummaryOptions uncached{.flags2 = flags2};
        const SummaryOptions cached{.flags2 = flags2 | ZVPEPSUM_USE_CACHE};
        OpenSearch text(search);
        OpenDatabase database(search);
        // Scored above the target match, the second library match is the second match of the
        // query.
        EXPECT_EQ(holdersOf(text, uncached, 2), expected) << "text";
        EXPECT_EQ(holdersOf(database, uncached, 2), expected) << "database";
        EXPECT_EQ(holdersOf(text, cached, 2), expected) << "text, writing its cache";
        EXPECT_EQ(holdersOf(database, cached, 2), expected) << "database, writing its cache";
        text.reopen();
        database.reopen();
        ASSERT_TRUE(readFromCache(text, cached));
        ASSERT_TRUE(readFromCache(database, cached));
        EXPECT_EQ(holdersOf(text, cached, 2), expected) << "text, from its cache";
        EXPECT_EQ(holdersOf(database, cached, 2), expected) << "database, from its cache";
    }
}

/// The members of the hits of a summary with the database of each, and the proteins of each of
/// the first three matches of query 1 with theirs.
template <typename Open>
std::vector<std::string> databasesOf(Open& open, const SummaryOptions& options) {
    std::vector<std::string> shown;
    zv_peptidesummary& summary = open.summary(options);
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member)
            shown.push_back("hit " + protein->getAccession() + " in " +
                            std::to_string(protein->getDB()));
    }
    for (int rank = 1; rank <= 3; ++rank) {
        zv_peptide* match = nullptr;
        if (!summary.getPeptide(1, rank, match) || !match->getAnyMatch())
            continue;
        std::string line = "q1p" + std::to_string(rank) + ":";
        for (int n = 1; n <= match->getNumProteins(); ++n)
            line += " " + match->getProtein(n)->getAccession() + " in " +
                    std::to_string(match->getProtein(n)->getDB());
        shown.push_back(line);
    }
    return shown;
}

// A protein of a reference database stands under one library however the matches of a results
// database name it, as its summary cache, which knows a protein by its row alone, reads it back:
// where two libraries share the reference, and where one match names the protein from an entry
// and another without one. The summary is written to the cache and read back the same.
TEST(LibrarySummaries, ShowAReferenceProteinUnderOneLibraryInEveryModeOfAResultsDatabase) {
    const std::vector<Database> sharing = {
        {},
        {.name = "Lib", .type = "SL", .sequences = 300, .reference = 4},
        {.name = "Lib2", .type = "SL", .sequences = 300, .reference = 4}};
    const std::vector<Database> one = {
        {}, {.name = "Lib", .type = "SL", .sequences = 300, .reference = 3}};
    // The target match, scored below the library matches, is their last match in an integrated
    // summary, and one protein holds one match of a query, its best.
    const struct {
        const char* name;
        std::vector<Database> databases;
        std::vector<Match> library;
        /// "L" stands for the library that the reference database stands under.
        std::vector<std::string> integrated;
        std::vector<std::string> libraryOnly;
    } cases[] = {
        {"two libraries share the reference, an entry of each names the protein",
         sharing,
         {{.sequence = "LIBRARYK",
           .score = 700,
           .proteins = {{"R4", 0, 4}},
           .libraryEntries = {{2, 17, "c0ffee"}}},
          {.sequence = "LIBRARYR",
           .score = 650,
           .proteins = {{"R4", 0, 4}},
           .libraryEntries = {{3, 18, "beef"}}}},
         {"hit P1 in 1", "hit R4 in L", "q1p1: R4 in L", "q1p2:", "q1p3: P1 in 1"},
         {"hit R4 in L", "q1p1: R4 in L", "q1p2:"}},
        {"one match names the protein from an entry, another without one",
         one,
         {{.sequence = "LIBRARYK",
           .score = 700,
           .proteins = {{"R3", 0, 3}},
           .libraryEntries = {{2, 17, "c0ffee"}}},
          {.sequence = "LIBRARYR", .score = 650, .proteins = {{"R3", 0, 3}}}},
         {"hit P1 in 1", "hit R3 in 2", "q1p1: R3 in 2", "q1p2:", "q1p3: P1 in 1"},
         {"hit R3 in 2", "q1p1: R3 in 2", "q1p2:"}},
        {"a match names the protein without an entry, which a summary of library matches drops",
         one,
         {{.sequence = "LIBRARYR", .score = 650, .proteins = {{"R3", 0, 3}}}},
         {"hit P1 in 1", "hit R3 in 2", "q1p1: R3 in 2", "q1p2: P1 in 1"},
         {"q1p1:"}},
    };
    for (const auto& c : cases) {
        for (const unsigned int flags2 : {ZVPEPSUM_SL_INTEGRATED, ZVPEPSUM_SL_ONLY}) {
            SCOPED_TRACE(std::string(c.name) + ", flags2 " + std::to_string(flags2));
            Search search = searchKind("Library");
            search.databases = c.databases;
            search.queries[0].library = c.library;
            search.queries[0].matches = {{"PEPTIDEK", 50}};
            const SummaryOptions uncached{.flags2 = flags2};
            const SummaryOptions cached{.flags2 = flags2 | ZVPEPSUM_USE_CACHE};
            OpenDatabase database(search);
            const std::vector<std::string> shown = databasesOf(database, uncached);
            // Of two libraries that share a reference database, either may be the one.
            const std::string library =
                std::ranges::any_of(shown,
                                    [](const std::string& line) {
                                        return line.ends_with(" in 3") ||
                                               line.find(" in 3 ") != std::string::npos;
                                    })
                    ? "3"
                    : "2";
            std::vector<std::string> expected =
                flags2 == ZVPEPSUM_SL_INTEGRATED ? c.integrated : c.libraryOnly;
            for (std::string& line : expected) {
                if (const std::size_t at = line.find(" in L"); at != std::string::npos)
                    line.replace(at + 4, 1, library);
            }
            EXPECT_EQ(shown, expected) << "uncached";
            EXPECT_EQ(databasesOf(database, cached), expected) << "writing its cache";
            database.reopen();
            if (!readFromCache(database, cached)) {
                ADD_FAILURE() << "the cache was not written";
                continue;
            }
            EXPECT_EQ(databasesOf(database, cached), expected) << "from its cache";
        }
    }
}

} // namespace
} // namespace kestrix_test
