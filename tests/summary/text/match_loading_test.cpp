/*
 * Small search results are described as queries and matches, written out through OpenSearch with
 * chosen lines replaced, added or left out, and read back through summaries to check what was
 * loaded. The settings passed to summary() decide which matches and proteins are taken up, and
 * errors() is read afterwards because loading is what fills it. Several tests repeat the same
 * expectations with and without the index and with reloadable details discarded, so the way a
 * match is held must not change what it returns. References taken from a summary are used while
 * its OpenSearch is still alive.
 */
#include "kestrix/summary/linker_site.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_peptide::PSM;
using enum zv_peptidesummary::ZVPEPSUM;
using enum zv_vorlexresults::FLAGS;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// A complete match line has eleven fields: missed cleavages 1, calculated mass 900.5, delta 0.25,
// 7 ions matched, the sequence, 14 peaks from ions1, the modification string, score 55.5, the
// series string, then 2 and 3 peaks from ions2 and ions3. The modification string has ten digits
// for eight residues, one extra at either end for the termini. Tests append protein entries to it
// or cut its tail.
const std::string kFields = "1,900.5,0.25,7,PEPTIDEK,14,0000000000,55.5,0001,2,3";
const Search kOneMatch{.queries = {{.matches = {{}}}}};

// Joins the parallel output lists into one string per protein, so that a value that has slipped to
// the neighbouring protein shows up in a comparison. The pattern is database::accession
// before.start-end.after, then frame, multiplicity and part, as in "3::N R.11-18.- f4 x10 p0".
std::vector<std::string> proteinsOf(const zv_vorlexresults& summary, int query, int rank) {
    std::vector<int> start, end, frame, multiplicity, db, part;
    std::vector<std::string> pre, post;
    auto texts = summary.getAllProteinsWithThisPepMatch(query, rank, start, end, pre, post, frame,
                                                        multiplicity, db, part);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The lists are read with at(), so one that is shorter than the accession list throws
        // instead of being read past its end.
        texts[i] =
            (testing::Message() << db.at(i) << "::" << texts[i] << ' ' << pre.at(i) << '.'
                                << start.at(i) << '-' << end.at(i) << '.' << post.at(i) << " f"
                                << frame.at(i) << " x" << multiplicity.at(i) << " p" << part.at(i))
                .GetString();
    }
    return texts;
}

// The mass of the query, 1000, differs from the 900.5 on the match line, so a value taken from the
// wrong place is noticed. The digit strings for summed, local and monolink data also differ from
// one another, which exposes satellites that have been swapped.
TEST(MatchLoading, EveryFieldAndSatelliteArrivesHoweverTheMatchIsHeld) {
    constexpr double kQueryMass = 1000;
    constexpr double kProton = 1.007276;
    const Match match{.sequence = "PEXTIDEK",
                      .details = {{"primary_nl", "0100000000"},
                                  {"subst", "3,X,L"},
                                  {"comp", "heavy"},
                                  {"summed_mods", "0010000000"},
                                  {"summed_primary_nl", "0020000000"},
                                  {"local_mods", "0001000000"},
                                  {"local_primary_nl", "0002000000"},
                                  {"monolink", "0000100000"},
                                  {"looplinked_sites", "1:5"}}};
    // This line carries an X in the sequence and a space before 900.5, which the reader has to
    // skip. The satellite "3,X,L" replaces residue 3, so PEXTIDEK is reported as PELTIDEK.
    const LineEdit line{"peptides", "q1_p1",
                        "1, 900.5,0.25,7,PEXTIDEK,14,0100000000,55.5,0001,2,3;\"P1\":0:5:12:1"};
    for (const bool throughIndex : {false, true}) {
        OpenSearch search({.queries = {{.matches = {match},
                                        .mass = kQueryMass,
                                        .charge = 3,
                                        .details = {{"IT_MODS", "Methyl (T)"}}}}},
                          {{line}, throughIndex});
        for (const unsigned flags2 :
             {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE, ZVPEPSUM_NO_PROTEIN_GROUPING}) {
            // Asked first, before anything has brought the match's details back.
            EXPECT_EQ(search.summary({.flags2 = flags2}).getPeptide(1, 1).getPeptideStr(),
                      "PELTIDEK");
            // A new summary is asked for here, so these checks do not profit from details that the
            // sequence check above has already brought back.
            const zv_peptide p = search.summary({.flags2 = flags2}).getPeptide(1, 1);
            EXPECT_EQ(std::tuple(p.getMissedCleavages(), p.getMrCalc(), p.getDelta(),
                                 p.getIonsScore(), p.getCharge()),
                      std::tuple(1, 900.5, 0.25, 55.5, 3));
            // The query's m/z, which the match does not read from its own line.
            EXPECT_NEAR(p.getObserved(), (kQueryMass + 3 * kProton) / 3, 1e-5);
            EXPECT_EQ(std::tuple(p.getNumIonsMatched(), p.getPeaksUsedFromIons1(),
                                 p.getPeaksUsedFromIons2(), p.getPeaksUsedFromIons3()),
                      std::tuple(7, 14, 2, 3));
            // Passing false gives the sequence as written, with its X; the default applies the
            // substitution.
            EXPECT_THAT((std::vector{p.getPeptideStr(false), p.getPeptideStr(), p.getVarModsStr(),
                                     p.getSeriesUsedStr(), p.getComponentStr()}),
                        ElementsAre("PEXTIDEK", "PELTIDEK", "0100000000", "0001", "heavy"));
            EXPECT_THAT(
                (std::vector{p.getPrimaryNlStr(), p.getSummedModsStr(), p.getSummedModsNlStr(),
                             p.getLocalModsStr(), p.getLocalModsNlStr(), p.getMonoLinkStr()}),
                ElementsAre("0100000000", "0010000000", "0020000000", "0001000000", "0002000000",
                            "0000100000"));
            // The name comes from the details of the query, not from those of the match, so the
            // text can only be built when both have been read.
            EXPECT_THAT(p.getParsedLocalModsStr(), testing::HasSubstr("Methyl (T)"));
            EXPECT_EQ(p.getLoopLinks().stringify(), "0:0:1:5:1:1:15.9949");
        }
        EXPECT_THAT(search.errors(), IsEmpty());
    }
}

// The edit is written in capitals and must still reach rank 10. It must not reach rank 1 either,
// although "q1_p1" is the beginning of "q1_p10".
TEST(MatchLoading, KeysIgnoreCaseAndRanksDoNotMix) {
    Query query{.matches = {{"AAAAAK", 60}}};
    // Resizing keeps the first match and fills ranks 2 to 10 with copies of the second, which
    // gives the query a two-digit rank.
    query.matches.resize(10, {"CCCCCK", 5});
    OpenSearch search({.queries = {query}}, {{{"peptides", "Q1_P10_COMP", "light"}}});
    const auto& summary = search.summary();
    EXPECT_EQ(summary.getPeptide(1, 1).getComponentStr(), "");
    EXPECT_EQ(summary.getPeptide(1, 10).getComponentStr(), "light");
}

TEST(MatchLoading, ARepeatedLineAfterOtherRanksLeavesTheFirstInPlace) {
    // The repeat of rank 1 comes after the lines of rank 2.
    const LineEdit repeat{
        "peptides", "q1_p2_terms",
        "K,A\nq1_p1=0,700.5,0.25,7,DDDDDK,14,00000000,70.5,0001,2,3;\"P9\":0:1:6:1"};
    for (const bool throughIndex : {false, true}) {
        OpenSearch search({.queries = {{.matches = {{"AAAAAK", 60}, {"CCCCCK", 5}}}}},
                          {{repeat}, throughIndex});
        for (const unsigned flags2 : {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE}) {
            const auto& summary = search.summary({.flags2 = flags2});
            EXPECT_EQ(summary.getPeptide(1, 1).getPeptideStr(), "AAAAAK");
            EXPECT_EQ(summary.getPeptide(1, 1).getIonsScore(), 60);
            EXPECT_EQ(summary.getPeptide(1, 2).getPeptideStr(), "CCCCCK");
            EXPECT_EQ(summary.getPeptide(1, 2).getIonsScore(), 5);
        }
    }
}

TEST(MatchLoading, DetailsReadAgainComeFromTheMatchesOwnLinesWhereverTheyStand) {
    // Satellites written at the end of the section, after the other query's lines: between a
    // match's first and last line stand lines of other ranks and of another query.
    const Query first{.matches = {{"AAAAAK", 60, {{"P1"}}}, {"CCCCCK", 40, {{"P2"}}}}};
    const Query second{.matches = {{"DDDDDK", 60, {{"P3"}}}, {"EEEEEK", 40, {{"P4"}}}}};
    const std::vector<LineEdit> edits{{"peptides", "q1_p1_comp", "light"},
                                      {"peptides", "q2_p2_comp", "heavy"}};
    // Only two of the four matches have a component, and sequences and proteins are all different.
    // A detail picked up from a neighbouring line therefore shows as a wrong value or as one that
    // should be empty.
    const struct {
        int query;
        int rank;
        const char* component;
        const char* sequence;
        const char* protein;
    } cases[] = {
        {1, 1, "light", "AAAAAK", "P1"},
        {1, 2, "", "CCCCCK", "P2"},
        {2, 1, "", "DDDDDK", "P3"},
        {2, 2, "heavy", "EEEEEK", "P4"},
    };
    for (const bool throughIndex : {false, true}) {
        OpenSearch search({.queries = {first, second}}, {edits, throughIndex});
        for (const unsigned flags2 : {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE}) {
            zv_peptidesummary& summary = search.summary({.flags2 = flags2});
            // The second time round, freeing the hits has let go of whatever was read again. The
            // third walks the queries and ranks backwards, after the two ranks of each query have
            // been read in turn.
            for (int round = 1; round <= 3; ++round) {
                std::vector<std::size_t> order{0, 1, 2, 3};
                // Round 3 visits q2_p2, q2_p1, q1_p2 and q1_p1, so a reader that relies on moving
                // forward through the section would fail here.
                if (round == 3)
                    std::ranges::reverse(order);
                for (const std::size_t number : order) {
                    const auto& c = cases[number];
                    SCOPED_TRACE(testing::Message() << "q" << c.query << "_p" << c.rank << " round "
                                                    << round << " flags2 " << flags2);
                    zv_peptide* match = nullptr;
                    // The match is returned through the pointer, and the assertion ends the test
                    // before a null pointer could be used below.
                    ASSERT_TRUE(summary.getPeptide(c.query, c.rank, match));
                    EXPECT_EQ(match->getComponentStr(), c.component);
                    EXPECT_EQ(match->getPeptideStr(), c.sequence);
                    const auto proteins = proteinsOf(summary, c.query, c.rank);
                    // This has to stop the test on failure, because front() on an empty list is
                    // undefined.
                    ASSERT_EQ(proteins.size(), 1u);
                    EXPECT_THAT(proteins.front(), testing::HasSubstr(c.protein));
                }
                // Hits are numbered from 1. They are freed at the end of a round so that the next
                // one has to fetch the details again.
                for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
                    summary.freeHit(hit);
            }
        }
        EXPECT_THAT(search.errors(), IsEmpty());
    }
}

// A fault in the first eleven fields costs the whole match, whereas a fault in a protein entry or
// a satellite leaves the match loaded. The second query is undamaged and adds one hit, OTHER, so a
// count of 1 means the first match brought no protein and a count of 2 means it did.
TEST(MatchLoading, DamagedLinesAreReportedAndLoadingGoesOn) {
    const struct {
        LineEdit edit;
        std::string error;
        bool loaded;
        int hits;
    } cases[] = {
        {{"peptides", "q1_p1", "-1"}, "", false, 1},
        {{"peptides", "q1_p1", kFields}, "", true, 1},
        {{"peptides", "q1_p1", "1,900.5"},
         "Could not parse delta from peptide string for q:1, p:1 in section peptides",
         false,
         1},
        {{"peptides", "q1_p1", kFields.substr(0, kFields.size() - 2)},
         "Could not parse peaks used from ions3 from peptide string for q:1, p:1 in section peptides",
         false,
         1},
        {{"peptides", "q1_p1", kFields + ";\"A\":0:1:8"},
         "Could not parse multiplicity for accession A from peptide string for q:1, p:1 in section peptides",
         true,
         1},
        {{"peptides", "q1_p1", kFields + ";\"\":0:1:8:1"},
         "Null accession number found for query 1, rank 1 in peptides section",
         true,
         2},
        {{"peptides", "q1_p1_terms", "K"},
         "Malformed terminal residue string or not enough members: [K] for q:1 p:1 in section peptides",
         true,
         2},
    };
    for (const auto& c : cases) {
        // Dereferencing the value is allowed because the edits in this table all have one; an edit
        // made with nullopt would not.
        SCOPED_TRACE(*c.edit.value);
        OpenSearch search(
            {.queries = {{.matches = {{}}}, {.matches = {{"GGGGGGK", 70, {{"OTHER"}}}}}}},
            {{c.edit}});
        const auto& summary = search.summary();
        EXPECT_EQ(summary.getPeptide(1, 1).getAnyMatch(), c.loaded);
        EXPECT_EQ(summary.getNumberOfHits(), c.hits);
        // An empty text means that nothing at all may be reported. Otherwise the expected message
        // has to be among the errors, and others may stand beside it.
        if (c.error.empty())
            EXPECT_THAT(search.errors(), IsEmpty());
        else
            EXPECT_THAT(search.errors(), Contains(c.error));
    }
}

// The first accession contains a colon and a comma, so separators inside the quotes must not split
// it. The database list "0203" has two digits per protein, giving 2 and 3, and leaves the third
// protein, Z, at database 1. The terminal residues also stop after two pairs, so Z is listed with
// '@' on both sides.
TEST(MatchLoading, ProteinListsPairUpWithDatabasesAndFlanks) {
    OpenSearch search(
        {.queries = {{.matches = {{}}}}, .databases = {{"A"}, {"B"}, {"C", "NA"}}},
        {{{"peptides", "q1_p1", kFields + R"(;"a:b,c":0:1:8:1,"N":4:11:18:10,"Z":0:21:28:1)"},
          {"peptides", "q1_p1_db", "0203"},
          {"peptides", "q1_p1_terms", "-,A:R,-"}}});
    const auto& summary = search.summary();
    EXPECT_THAT(proteinsOf(summary, 1, 1),
                ElementsAre("2::a:b,c -.1-8.A f0 x1 p0", "3::N R.11-18.- f4 x10 p0",
                            "1::Z @.21-28.@ f0 x1 p0"));
    // Rank 2 does not exist, and asking for its proteins gives an empty list.
    EXPECT_THAT(proteinsOf(summary, 1, 2), IsEmpty());
    EXPECT_TRUE(summary.isNA());
    // An accession is looked up together with its database: N belongs to database 3, so it is not
    // found in database 1.
    EXPECT_EQ(summary.getProtein("N", 1), nullptr);
    // Ten places to choose from cost 10 log10(10) sqrt(0.5² + 0.0625).
    EXPECT_NEAR(summary.getProtein("N", 3)->getScore(), 55.5 - 5.590170, 1e-5);
    // The list above shows '@' for Z, but its protein entry holds 'R', the residue from the last
    // pair that was given.
    EXPECT_EQ(summary.getProtein("Z", 1)->getPeptideResidueBefore(1), 'R');
    // The counts add up to two although three proteins are listed, because "0203" names databases
    // for only two of them.
    EXPECT_THAT(summary.getNumberOfAccessionDBTypes(1, 1), ElementsAre(1, 1, 0, 0));
}

// Without a database list both proteins are counted for the single database. This differs from a
// list that is present but too short, where the protein beyond its end is not counted.
TEST(MatchLoading, ASearchOfOneDatabaseCountsItsProteinsWithoutADatabaseList) {
    OpenSearch search({.queries = {{.matches = {{.proteins = {{"A"}, {"B"}}}}}}});
    EXPECT_THAT(search.summary().getNumberOfAccessionDBTypes(1, 1), ElementsAre(2, 0, 0, 0));
}

TEST(MatchLoading, AnEntryWrittenTwiceIsAddedOnceInShortAndLongLists) {
    // The repeated entries are either next to each other, in a list of 2, or separated by 100
    // others, in a list of 102. The protein must have one peptide in both cases.
    for (const int others : {0, 100}) {
        Match match{.proteins = {{"TWICE", 5}}};
        for (int i = 0; i < others; ++i)
            match.proteins.push_back({"OTHER" + std::to_string(i)});
        match.proteins.push_back({"TWICE", 5});
        OpenSearch search({.queries = {{.matches = {match}}}});
        EXPECT_EQ(search.summary().getProtein("TWICE")->getNumPeptides(), 1);
    }
}

TEST(MatchLoading, ASingleHitAndAScoreLimitKeepOtherProteinsOut) {
    OpenSearch search({.queries = {{.matches = {{"AAAAAK", 60, {{"A"}, {"A", 1, 2}, {"B"}}}}},
                                   {.matches = {{"CCCCCK", 20, {{"C"}}}}}},
                       .databases = {{"One"}, {"Two"}}});
    // The single hit names a database and an accession, so "2:A" keeps A of database 2 but neither
    // A of database 1 nor B.
    const auto& single = search.summary({.flags2 = ZVPEPSUM_SINGLE_HIT_DBIDX, .singleHit = "2:A"});
    EXPECT_NE(single.getProtein("A", 2), nullptr);
    EXPECT_EQ(single.getProtein("A", 1), nullptr);
    EXPECT_EQ(single.getProtein("B", 1), nullptr);
    // The limit itself is excluded: a score of 20 is dropped at a limit of 20 and kept at 19.
    EXPECT_EQ(search.summary({.ignoreIonsScoreBelow = 20}).getProtein("C"), nullptr);
    EXPECT_NE(search.summary({.ignoreIonsScoreBelow = 19}).getProtein("C"), nullptr);
}

TEST(MatchLoading, SequencesOfAUniGeneClusterAreReportedAsEachOfTheirClusters) {
    OpenSearch search({.queries = {{.matches = {{"AAAAAK", 60, {{"gi|11"}}}}},
                                   {.matches = {{"CCCCCK", 50, {{"gi|22"}, {"LONER"}}}}}}});
    // The number in NID=g11 corresponds to the accession gi|11. Sequence 22 is listed in both
    // clusters, so it counts as the second component of Hs.1 and also brings in Hs.2 on its own.
    const std::string clusters = search.directory().write(
        "Hs.data", "ID Hs.1\nSEQUENCE ACC=A1.1; NID=g11;\nSEQUENCE ACC=A2.1; NID=g22;\n//\n"
                   "ID Hs.2\nSEQUENCE ACC=A2.1; NID=g22;\n//\n");
    const auto& summary = search.summary({.unigeneIndexFile = clusters});
    ASSERT_NE(summary.getProtein("Hs.1", 0), nullptr);
    EXPECT_EQ(summary.getProtein("Hs.1", 0)->getNumComponents(), 2);
    EXPECT_NE(summary.getProtein("Hs.2", 0), nullptr);
    // A protein that is in neither cluster keeps its own accession. A clustered one is no longer
    // found as a protein, only as a component.
    EXPECT_NE(summary.getProtein("LONER"), nullptr);
    EXPECT_EQ(summary.getProtein("gi|11"), nullptr);
    EXPECT_NE(summary.getComponentProtein("gi|11"), nullptr);
}

// The first two queries have a first-pass score of 10, so the error tolerant match with 70 takes
// rank 1. The third already has 60 and keeps its own match, and the error tolerant one does not
// appear at rank 2 either.
TEST(MatchLoading, ErrorTolerantMatchesTakeTheirOwnChargeAndMustImproveOnTheFirstPass) {
    const Match better{.sequence = "MDTKAAR", .score = 70, .unsuspectedMod = UnsuspectedMod{}};
    const Query weak{.matches = {{"AAAAAK", 10}}, .errorTolerant = {better}};
    OpenSearch search(
        {.queries = {weak, weak, {.matches = {{"CCCCCK", 60}}, .errorTolerant = {better}}}},
        {{{"et_summary", "qexp1", "500.5,3-"}, {"et_summary", "qexp2", std::nullopt}}});
    const auto& summary =
        search.summary({.flags = ZVRES_GROUP_PROTEINS | ZVRES_INTEGRATED_ERR_TOL});
    EXPECT_EQ(summary.getPeptide(1, 1).getCharge(), -3);
    EXPECT_EQ(summary.getPeptide(2, 1).getCharge(), -100);
    EXPECT_THAT(search.errors(),
                Contains("Could not read qexp2 from section et_summary in loadPepRes"));
    EXPECT_EQ(summary.getPeptide(3, 1).getPeptideStr(), "CCCCCK");
    EXPECT_FALSE(summary.getPeptide(3, 2).getAnyMatch());
}

TEST(MatchLoading, AQueryWithoutItsPrecursorLineIsReportedAsItsMatchesLoad) {
    constexpr double kProton = 1.007276;
    for (const bool throughIndex : {false, true}) {
        OpenSearch search({.queries = {{.matches = {{"AAAAAK", 60}}},
                                       {.matches = {{"CCCCCK", 60}}, .mass = 800, .charge = 2}}},
                          {{{"summary", "qexp1", std::nullopt}}, throughIndex});
        const auto& summary = search.summary();
        // The errors are checked before the m/z or the charge is asked for, which shows that the
        // report comes from loading and not from those calls.
        EXPECT_THAT(search.errors(),
                    Contains("Missing entry. In function getObservedCharge, requesting key qexp1"));
        // A query without its line has m/z 0 and charge -100. The second query must not be
        // affected and gives (800 + 2 * 1.007276) / 2 = 401.007276.
        EXPECT_EQ(summary.getPeptide(1, 1).getObserved(), 0);
        EXPECT_EQ(summary.getPeptide(1, 1).getCharge(), -100);
        EXPECT_NEAR(summary.getPeptide(2, 1).getObserved(), (800 + 2 * kProton) / 2, 1e-5);
    }
}

TEST(MatchLoading, ACopyOfAMatchKeepsItsQueryMzAfterItsSummaryAndFileAreGone) {
    constexpr double kProton = 1.007276;
    for (const bool throughIndex : {false, true}) {
        // The copy lives outside the block in which the search is destroyed. If it fetched its m/z
        // from the summary or the file only when asked, the call after the block would reach for
        // something that no longer exists.
        std::optional<zv_peptide> kept;
        {
            OpenSearch search(
                {.queries = {{.matches = {{"AAAAAK", 60}}, .mass = 800, .charge = 2}}},
                {{}, throughIndex});
            kept.emplace(search.summary().getPeptide(1, 1));
        }
        EXPECT_NEAR(kept->getObserved(), (800 + 2 * kProton) / 2, 1e-5);
    }
}

TEST(MatchLoading, ThreadsWithSummariesOfOneFileGetTheirQueryMzsAtOnce) {
    constexpr double kProton = 1.007276;
    constexpr int kQueries = 64;
    Search many;
    // The masses run from 501 to 564, so every query has its own m/z and a value from another
    // query is recognised. The first is (501 + 2 * 1.007276) / 2 = 251.507276.
    for (int query = 1; query <= kQueries; ++query)
        many.queries.push_back({.matches = {{"AAAAAK", 60}}, .mass = 500.0 + query, .charge = 2});
    for (const bool throughIndex : {false, true}) {
        OpenSearch search(many, {{}, throughIndex});
        // A summary each, all of one file, which every thread then asks at once.
        std::vector<const zv_peptidesummary*> summaries;
        // The summaries are made one after another before the threads start, so only the reading
        // is concurrent. The pointers depend on the search keeping earlier summaries alive while
        // it makes new ones.
        for (int thread = 0; thread < 4; ++thread)
            summaries.push_back(&search.summary());
        // The outer vector gets its full size here, because the threads hold references to its
        // elements and growing it later would invalidate them. Each thread appends to its own
        // element, so no lock is needed for the results.
        std::vector<std::vector<double>> seen(summaries.size());
        {
            // The closing brace of this block joins the threads, so the values are complete before
            // they are compared.
            std::vector<std::jthread> threads;
            for (std::size_t thread = 0; thread < summaries.size(); ++thread)
                threads.emplace_back([summary = summaries[thread], &values = seen[thread]] {
                    for (int query = 1; query <= kQueries; ++query)
                        values.push_back(summary->getPeptide(query, 1).getObserved());
                });
        }
        for (const auto& values : seen) {
            // The size is asserted first because the loop below indexes the values directly.
            ASSERT_EQ(values.size(), std::size_t{kQueries});
            for (int query = 1; query <= kQueries; ++query)
                EXPECT_NEAR(values[query - 1], (500.0 + query + 2 * kProton) / 2, 1e-5);
        }
        EXPECT_THAT(search.errors(), IsEmpty());
    }
}

TEST(MatchLoading, ScoresOfBothSidesAreAvailableFromEither) {
    OpenSearch search({.queries = {{.matches = {{"AAAAAK", 60}, {"CCCCCK", 20}},
                                    .decoys = {{"DDDDDK", 15}, {"EEEEEK", 12}, {"FFFFFK", 3}}}}});
    // The last argument of getIonsScore chooses targets or decoys whichever side the summary was
    // opened for, so both passes expect the same two lists.
    for (const unsigned side : {ZVRES_NOFLAG, ZVRES_DECOY}) {
        const auto& summary = search.summary({.flags = ZVRES_GROUP_PROTEINS | side});
        std::vector<double> targets, decoys;
        // Rank 3 is asked first, so the lower ranks are read after a higher one. It has a decoy,
        // with score 3, but no target. Ranks 0, 4 and 11 have no match on either side and give 0.
        for (const int rank : {3, 0, 1, 2, 4, 11}) {
            targets.push_back(summary.getIonsScore(1, rank, false));
            decoys.push_back(summary.getIonsScore(1, rank, true));
        }
        EXPECT_THAT(targets, ElementsAre(0, 0, 60, 20, 0, 0));
        EXPECT_THAT(decoys, ElementsAre(3, 0, 15, 12, 0, 0));
        // A query number beyond the last one gives 0 and, as the check after the loop shows, no
        // error.
        EXPECT_EQ(summary.getIonsScore(2, 1, true), 0);
    }
    EXPECT_THAT(search.errors(), IsEmpty());
    // A search without decoys also answers 0.
    EXPECT_EQ(OpenSearch(kOneMatch).summary().getIonsScore(1, 1, true), 0);
}

TEST(MatchLoading, ACounterpartScoreIsReadAsTheWholeMatchWouldBe) {
    const Search search{.queries = {{.matches = {{"AAAAAK", 60}},
                                     .decoys = {{"DDDDDK", 15}, {"EEEEEK", 12}, {"FFFFFK", 3}}}}};
    const struct {
        const char* key;
        const char* value;
        double expected;
        bool reported;
    } cases[] = {
        {"q1_p1", "0, 900.5,0.25,7,DDDDDK,14,000000000, \t21.5,0001,2,3;\"R1\":0:1:6:1", 21.5,
         false},
        // "No match" is the empty match past the first rank, and a match at the first.
        {"q1_p1", "-1,900.5,0.25,7,DDDDDK,14,00000000,44,0001,2,3", 44, false},
        {"q1_p2", "-1,900.5,0.25,7,EEEEEK,14,00000000,44,0001,2,3", 0, false},
        {"q1_p2", "-1", 0, false},
        // One field short: the match cannot be read, and says why.
        {"q1_p2", "0,900.5,0.25,7,EEEEEK,14,00000000,44,0001,2", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        OpenSearch open(search, {{{"decoy_peptides", c.key, c.value}}});
        const auto& summary = open.summary({.flags = ZVRES_GROUP_PROTEINS});
        // The key is a plain character pointer, so it is compared through string_view; comparing
        // two pointers would compare addresses and not text.
        const int rank = c.key == std::string_view("q1_p1") ? 1 : 2;
        EXPECT_EQ(summary.getIonsScore(1, rank, true), c.expected);
        // Rank 3 was not edited and must keep its score of 3 beside a damaged or empty rank.
        EXPECT_EQ(summary.getIonsScore(1, 3, true), 3);
        const auto errors = open.errors();
        // Only the presence of this message is compared with the expectation, so the test does not
        // depend on how often the line is read or on what else is reported.
        EXPECT_EQ(std::ranges::count_if(errors,
                                        [](const std::string& text) {
                                            return text.starts_with(
                                                "Could not parse peaks used from ions3");
                                        }) > 0,
                  c.reported);
    }
}

// The lenient reader takes "nan" as strtod does: the score is given as the line has it, each
// time it is asked for, and not as unknown.
TEST(MatchLoading, ACounterpartScoreThatIsNotANumberIsGivenAsRead) {
    // The bad score is placed at rank 1 and then at rank 2, since the two ranks are treated
    // differently elsewhere, as with lines that start with -1.
    const Search search{
        .queries = {{.matches = {{"AAAAAK", 60}}, .decoys = {{"DDDDDK", 15}, {"EEEEEK", 12}}}}};
    for (const char* key : {"q1_p1", "q1_p2"}) {
        SCOPED_TRACE(key);
        OpenSearch open(
            search, {{{"decoy_peptides", key, "0,900.5,0.25,7,DDDDDK,14,00000000,nan,0001,2,3"}}});
        const auto& summary = open.summary({.flags = ZVRES_GROUP_PROTEINS});
        const int rank = key == std::string_view("q1_p1") ? 1 : 2;
        // isnan is needed because NaN is not equal to itself. The second request shows that a
        // score which has been kept is returned unchanged.
        for (int asked = 0; asked < 2; ++asked)
            EXPECT_TRUE(std::isnan(summary.getIonsScore(1, rank, true))) << asked;
        // 3 - rank is the other of the two ranks: 12 for rank 2 while rank 1 is edited, and 15 the
        // other way round.
        EXPECT_EQ(summary.getIonsScore(1, 3 - rank, true), rank == 1 ? 12 : 15);
    }
}

// The order of the modifications matters, because links refer to them by number: 1 is the linker
// with 138.068 and 2 is the oxidation.
Search crosslinkSearch(const Crosslink& link) {
    return {.queries = {{.crosslinks = {link}}},
            .variableMods = {{"Xlink:DSS (K)", 138.068}, {"Oxidation (M)", 15.995}}};
}

TEST(Crosslinks, BothPeptidesAndTheirLinkAreLoaded) {
    // BOTH contains the alpha peptide at 10 and the beta peptide at 50, so one protein is reached
    // from both sides of the same match.
    OpenSearch search(
        crosslinkSearch({.alpha = {.sequence = "AKPEPR", .proteins = {{"BOTH", 10}}, .mass = 700},
                         .beta = {.sequence = "GLKR",
                                  .proteins = {{"BETA", 30}, {"BOTH", 50}},
                                  .mass = 400,
                                  .details = {{"comp", "heavy"}}},
                         .score = 80,
                         .betaPosition = 3}));
    for (const unsigned memory : {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE}) {
        const auto& summary = search.summary({.flags2 = ZVPEPSUM_CROSSLINK_ONLY | memory});
        const zv_peptide match = summary.getPeptide(1, 1);
        EXPECT_EQ(match.getPeptideStr(), "AKPEPR][GLKR");
        // The mass is the sum of both peptides and the linker: 700 + 400 + 138.068.
        EXPECT_DOUBLE_EQ(match.getMrCalc(), 1238.068);
        // The link joins residue 2 of peptide 1 to residue 3 of peptide 2, which are the K in
        // AKPEPR and the K in GLKR.
        EXPECT_EQ(match.getIntactLinks().stringify(), "1:2:2:3:1:1:138.068");
        EXPECT_EQ(summary.getComponentString(1, 1, PSM_CROSSLINK_BETA), "heavy");
        EXPECT_THAT(proteinsOf(summary, 1, 1),
                    ElementsAre("1::BOTH K.10-15.A f0 x1 p1", "1::BETA K.30-33.A f0 x1 p2",
                                "1::BOTH K.50-53.A f0 x1 p2"));

        const zv_protein& both = *summary.getProtein("BOTH");
        // The two occurrences count as one peptide match of the protein, and the start position is
        // then chosen by the side of the link.
        ASSERT_EQ(both.getNumPeptides(), 1);
        EXPECT_EQ(both.getPeptideStart(1, PSM_CROSSLINK_ALPHA), 10);
        EXPECT_EQ(both.getPeptideStart(1, PSM_CROSSLINK_BETA), 50);
    }
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(Crosslinks, AMalformedLinkCostsTheMatch) {
    // One side of a link reads peptide:position:modification. The cases spoil one part at a time,
    // and the message has to name that part. In the last one the sides refer to modifications 1
    // and 2, whose masses 138.068 and 15.995 do not agree.
    const std::pair<const char*, std::string> cases[] = {
        {"", "linked_sites"},
        {"1:2:1;2:2:1", "just one link"},
        {"1:2:1", "number of linked sites"},
        {"3:2:1,2:2:1", "peptide index"},
        {"1,2:2:1", "linker position"},
        {"1:2,2:2:1", "varmod index"},
        {"1:12:1,2:2:1", "linker position in alpha"},
        {"1:11:1,2:9:1", "linker position in beta"},
        {"1:2:,2:2:1", "varmod idx"},
        {"1:2:1,2:2:2", "linker masses"},
    };
    for (const auto& [value, what] : cases) {
        OpenSearch search(crosslinkSearch({}),
                          {{{"crosslink_peptides", "q1_p1_linked_sites", value}}});
        EXPECT_FALSE(
            search.summary({.flags2 = ZVPEPSUM_CROSSLINK_ONLY}).getPeptide(1, 1).getAnyMatch());
        EXPECT_THAT(search.errors(),
                    Contains("Could not read " + what +
                             " from q1_p1_linked_sites in section crosslink_peptides"));
    }
    // A match without its beta sequence is given up as a whole, so alpha does not bring in its
    // proteins on its own.
    OpenSearch search(crosslinkSearch({}),
                      {{{"crosslink_peptides", "q1_p1_sequence_2", std::nullopt}}});
    EXPECT_EQ(search.summary({.flags2 = ZVPEPSUM_CROSSLINK_ONLY}).getNumberOfHits(), 0);
    EXPECT_THAT(
        search.errors(),
        Contains(
            "Could not parse beta sequence from peptide string for q:1, p:1 in section crosslink_peptides"));
}

TEST(Crosslinks, AMalformedLoopLinkCostsOnlyItself) {
    // The bad item is followed by the good one "2:5", which must still be loaded. The modification
    // sits on residue 5, so "1:2" has valid positions but ends on a residue without one.
    const std::pair<std::string, std::string> cases[] = {{"10:1", "looplink start position"},
                                                         {"1:-1", "looplink end position"},
                                                         {"1", "looplink end position"},
                                                         {"1:2", "varmod number"}};
    for (const auto& [item, what] : cases) {
        OpenSearch search(
            {.queries = {{.matches = {{.mods = {{5, 1}},
                                       .details = {{"looplinked_sites", item + ",2:5"}}}}}}});
        EXPECT_EQ(search.summary().getPeptide(1, 1).getLoopLinks().stringify(),
                  "0:0:2:5:1:1:15.9949");
        // Exactly one error is expected, so the valid item must not add a report of its own.
        EXPECT_THAT(search.errors(),
                    ElementsAre("Could not read " + what +
                                " from q1_p1_looplinked_sites in section peptides"));
    }
}

/// Database 1 holds sequences, 2 is a library, and 3 is the library's reference.
Search librarySearch(std::vector<LibraryEntry> entries) {
    // The three proteins have different flanks, which reveals later whose residues were used.
    // Modification positions count from 1, with 0 for the N-terminus, so 4 is the C in MKPCR.
    const Match match{
        .sequence = "MKPCR",
        .score = 600,
        .proteins = {{"SEQ", 1, 1, 'A', 'B'}, {"LIB", 1, 2, 'C', 'D'}, {"REF", 1, 3, 'E', 'F'}},
        .libraryEntries = std::move(entries),
        .libraryMods = {{0, 1}, {4, 2}}};
    return {.queries = {{.library = {match}}},
            .databases = {{"Proteins"}, {"Spectra", "SL", 100, 3}},
            .libraryMods = {{"Acetyl", 42.01}, {"Carbamidomethyl", 57.02}}};
}

TEST(LibraryMatches, ReferenceProteinsStandForThoseOfTheLibrary) {
    // When the match has an entry of library 2, LIB disappears and REF is reported under database
    // 2 with its own flanks. Without entries both stay, under 2 and 3. ZVPEPSUM_SL_ONLY leaves out
    // SEQ, which comes from the sequence database.
    const struct {
        std::vector<LibraryEntry> entries;
        unsigned flags2;
        std::vector<std::pair<const char*, int>> proteins;
        const char* flanks;
        std::vector<int> types;
    } cases[] = {
        {{{2}}, ZVPEPSUM_SL_INTEGRATED, {{"SEQ", 1}, {"REF", 2}}, "A,B:E,F", {1, 0, 1, 0}},
        {{{2}}, ZVPEPSUM_SL_ONLY, {{"REF", 2}}, "E,F", {0, 0, 1, 0}},
        {{}, ZVPEPSUM_SL_ONLY, {{"LIB", 2}, {"REF", 3}}, "C,D:E,F", {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        OpenSearch search(librarySearch(c.entries));
        const auto& summary = search.summary({.flags2 = c.flags2});
        EXPECT_EQ(proteinsOf(summary, 1, 1).size(), c.proteins.size());
        for (const auto& [accession, database] : c.proteins)
            EXPECT_NE(summary.getProtein(accession, database), nullptr) << accession;
        EXPECT_EQ(summary.getProtein("LIB", 2) != nullptr, c.entries.empty());
        EXPECT_EQ(summary.getTerminalResiduesString(1, 1), c.flanks);
        EXPECT_EQ(summary.getNumberOfAccessionDBTypes(1, 1), c.types);
    }
}

TEST(LibraryMatches, EntriesComeWithTheModificationsAsTheLibraryListsThem) {
    OpenSearch search(librarySearch({}),
                      {{{"library_peptides", "q1_p1_id", "2:17:ab,2:broken,2:18:c:d"}}});
    // The list starts with a 9 to show that old contents are removed and not added to.
    std::vector<int> databases{9}, numbers;
    std::vector<std::string> checksums, mods;
    search.summary({.flags2 = ZVPEPSUM_SL_ONLY})
        .getLibraryEntryId(1, 1, databases, numbers, checksums, mods);
    EXPECT_THAT(databases, ElementsAre(2, 2));
    EXPECT_THAT(numbers, ElementsAre(17, 18));
    EXPECT_THAT(checksums, ElementsAre("ab", "c:d"));
    // The text starts with the number of modifications and counts residues from 0, so the C at
    // position 4 becomes 3, while the N-terminal one is given as 0 with the first residue, M. It
    // is repeated for both entries to keep the lists parallel.
    EXPECT_EQ(mods, std::vector<std::string>(2, "2/0,M,Acetyl/3,C,Carbamidomethyl"));
}

} // namespace
} // namespace kestrix_test
