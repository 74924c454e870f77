/*
 * Checks the thresholds, expectation values, histograms and query lists that a summary works out
 * from a small made-up search. Apart from the library score conversions, which are static
 * functions, the tests describe their queries, open them through OpenSearch, take a summary with
 * the options in question and compare its answers with figures worked out by hand. Several tests
 * ask one summary the same things repeatedly and in mixed order, because an answer kept from one
 * query, level or rank must not be given for another.
 */
#include <climits>
#include <cmath>

#include "summary/engine/engine_test_support.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_test {
namespace {

Query queryWith(int candidates, double plughole = 0) {
    return {.matches = {{"PEPTIDEK", 50}}, .candidates = candidates, .plughole = plughole};
}

// The level is 10 log10(candidates * oneInX / 20): 1000 candidates at 1 in 100 give 10 log10(5000)
// = 36.9897. A count of 0 gives the same as 20 candidates. At 1 in 2, 20 candidates would give
// 3.01, so the floor of 13 applies. A negative count gives the level of INT_MAX candidates,
// 93.3193.
TEST(Thresholds, IdentityGrowsWithCandidatesAndStringency) {
    const struct {
        int candidates;
        double oneInX, expected;
    } cases[] = {
        {0, 20, 13.0103},     {20, 20, 13.0103}, {1000, 20, 30},
        {1000, 100, 36.9897}, {20, 2, 13}, // The floor.
        {1000, 0.5, 30},                   // Not a level, so 20.
        {-5, 20, 93.3193},                 // A count that overflowed in the search engine.
    };
    for (const auto& c : cases) {
        OpenSearch search({.queries = {queryWith(c.candidates)}});
        const auto& summary = search.summary();
        EXPECT_NEAR(summary.getPeptideThreshold(1, c.oneInX), c.expected, 1e-4) << c.candidates;
        // The integer threshold is cut down, not rounded: 36.9897 becomes 36.
        EXPECT_EQ(summary.getPeptideIdentityThreshold(1, c.oneInX), static_cast<int>(c.expected));
        EXPECT_EQ(summary.getPeptideIdentityThreshold(1, c.oneInX, DM_BOTH), -1);
    }
}

// Queries 2 and 3 reach the same 46.9897 by different ways, 1000 candidates at 1 in 1000 and 50000
// at 1 in 20, since both come to 50000 under the logarithm. The other values differ between
// neighbouring requests, so an answer kept under the query alone, or under the level alone, would
// show up as a mismatch.
TEST(Thresholds, EachQueryAndStringencyKeepsItsOwnIdentityOnceSettled) {
    OpenSearch search({.queries = {queryWith(20), queryWith(1000), queryWith(50000)}});
    const auto& summary = search.summary();
    // 10 log10(candidates * oneInX / 20), asked in an order that mixes queries and levels.
    const struct {
        int query;
        double oneInX, expected;
    } asked[] = {
        {2, 20, 30},      {1, 20, 13.0103},   {3, 100, 53.9794}, {2, 100, 36.9897},
        {1, 100, 20},     {3, 20, 46.9897},   {2, 20, 30},       {1, 100, 20},
        {3, 20, 46.9897}, {2, 1000, 46.9897}, {2, 20, 30},
    };
    for (const auto& a : asked) {
        EXPECT_NEAR(summary.getPeptideThreshold(a.query, a.oneInX), a.expected, 1e-4)
            << a.query << ' ' << a.oneInX;
        EXPECT_EQ(summary.getPeptideIdentityThreshold(a.query, a.oneInX),
                  static_cast<int>(a.expected));
    }
}

// The homology threshold is the plughole plus 10 log10(oneInX / 20), with a floor of 13, and 0
// stands for none. With 1000 candidates and a plughole of 20, asking for 1 in 200 adds 10 and
// gives 30, below the identity threshold of 40, so 30 is applied. A plughole of 31 is not below
// the identity threshold of 30 and gives 0, as do 100 candidates where 101 suffice, and a query
// with tags.
TEST(Thresholds, HomologyNeedsManyCandidatesAndMustLieBelowIdentity) {
    Query tagged = queryWith(1000, 20);
    tagged.details = {{"tag1", "100.1,PEP,400.2"}};
    const struct {
        Query query;
        double oneInX;
        int homology;
        double applied;
    } cases[] = {
        {queryWith(100, 15), 20, 0, 20},  {queryWith(101, 20), 20, 20, 20},
        {queryWith(1000, 31), 20, 0, 30}, {queryWith(1000, 20), 200, 30, 30},
        {queryWith(1000, 5), 20, 13, 13}, {tagged, 20, 0, 30},
    };
    for (const auto& c : cases) {
        OpenSearch search({.queries = {c.query}});
        const auto& summary = search.summary({.flags2 = ZVPEPSUM_USE_HOMOLOGY_THRESH});
        SCOPED_TRACE(testing::Message() << c.query.candidates << ' ' << c.query.plughole);
        EXPECT_EQ(summary.getHomologyThreshold(1, c.oneInX), c.homology);
        // The histogram's threshold equals the query's own here because the search has a single
        // query.
        EXPECT_EQ(summary.getHomologyThresholdForHistogram(c.oneInX), c.homology);
        EXPECT_NEAR(summary.getPeptideThreshold(1, c.oneInX), c.applied, 1e-9);
        EXPECT_EQ(summary.getHomologyThreshold(1, c.oneInX, zv_vorlexresults::HOMTHR_SL), 0);
    }
}

// The expected 40 is the level for 10000 candidates, the mean of 100 and 19900. Counting the query
// with 5 candidates as well would make the mean 6668 and the result 38. The maximum comes from
// 19900 candidates alone, 42.99 cut to 42.
TEST(Thresholds, TheAverageIsThatOfTheMeanCandidateCountAndIsWorkedOutOnce) {
    OpenSearch search({.queries = {queryWith(100), queryWith(19900), queryWith(5)}});
    const auto& summary = search.summary();
    EXPECT_EQ(summary.getAvePeptideIdentityThreshold(20), 40);
    // At 1 in 2000 the formula would give 60, but the average settled by the first request, at 1
    // in 20, is returned again.
    EXPECT_EQ(summary.getAvePeptideIdentityThreshold(2000), 40);
    EXPECT_EQ(summary.getAvePeptideIdentityThreshold(20, DM_SPECTRAL_LIBRARY), 300);
    EXPECT_EQ(summary.getAvePeptideIdentityThreshold(20, DM_BOTH), -1);
    EXPECT_EQ(summary.getMaxPeptideIdentityThreshold(20), 42);
    EXPECT_EQ(summary.getProteinScoreCutoff(20), 40);
    EXPECT_EQ(search.summary({.flags = ZVRES_MUDPIT_PROTEIN_SCORE}).getProteinScoreCutoff(20), 1);
}

// The match and its crosslinked partner count 5000 candidates each, and the pooled 10000 give 40.
// Twice INT_MAX does not fit in an int; summed in a wider type it gives 96.3, cut to 96.
TEST(Thresholds, MergedCrosslinksPoolTheirCandidatesWithoutOverflow) {
    for (const auto& [candidates, expected] : {std::pair(5000, 40), {INT_MAX, 96}}) {
        OpenSearch search(
            {.queries = {{.matches = {{}}, .crosslinks = {{}}, .candidates = candidates}},
             .variableMods = {{"Xlink:DSS (K)", 138.068}}});
        EXPECT_EQ(search.summary({.flags2 = ZVPEPSUM_CROSSLINK_INTEGRATED})
                      .getPeptideIdentityThreshold(1, 20),
                  expected);
    }
}

// With 1000 candidates the identity threshold is 30, where the expectation is 0.05, so a score of
// 40 gives 0.005 and the odds are its reciprocal, 200. A score of 0 gives the fixed value 1e99. At
// 5000 the plain formula would fall below the smallest double, yet the result must stay above
// zero.
TEST(Expectation, FallsTenfoldForEveryTenPoints) {
    OpenSearch search({.queries = {queryWith(1000)}});
    const auto& summary = search.summary();
    EXPECT_DOUBLE_EQ(summary.getPeptideExpectationValue(30, 1), 0.05);
    EXPECT_DOUBLE_EQ(summary.getPeptideExpectationValue(40, 1), 0.005);
    EXPECT_DOUBLE_EQ(summary.getProbOfPepBeingRandomMatch(40, 1), 200);
    EXPECT_EQ(summary.getPeptideExpectationValue(0, 1), 1e99);
    EXPECT_GT(summary.getPeptideExpectationValue(5000, 1), 0);

    // The odds are 10^(score / 10), kept between 1 and INT_MAX. A score of 100 gives 10^10, too
    // large for an int, and 3100 gives 10^310, too large even for a double.
    for (const auto& [score, odds] :
         {std::pair(30, 1000), {-5, 1}, {100, INT_MAX}, {3100, INT_MAX}})
        EXPECT_EQ(summary.getProbFromScore(score), odds) << score;

    // The database has 20,000 sequences.
    EXPECT_EQ(summary.getProteinThreshold(20), 56);
    // 20000 sequences times 10^(-50 / 10) is 0.2, and its reciprocal is 5. At 4000 the expectation
    // is exactly 0, so the reciprocal needs a case of its own to stay finite.
    EXPECT_NEAR(summary.getProteinExpectationValue(50), 0.2, 1e-12);
    EXPECT_NEAR(summary.getProbOfProteinBeingRandomMatch(50), 5, 1e-12);
    EXPECT_EQ(summary.getProteinExpectationValue(4000), 0);
    EXPECT_TRUE(std::isfinite(summary.getProbOfProteinBeingRandomMatch(4000)));
}

// 500 mmu is 0.5 Da, so both ways of giving the tolerance must take the same 5.59 points off the
// score of 50.
TEST(Expectation, AMatchThatCouldLieInManyPlacesCountsForLess) {
    for (const auto& [tolerance, unit] : {std::pair("0.5", "Da"), {"500", "mmu"}}) {
        OpenSearch search({.queries = {{.matches = {{"PEPTIDEK",
                                                     50,
                                                     {{.accession = "P1", .multiplicity = 10}}}}}},
                           .parameters = {{"ITOL", tolerance}, {"ITOLU", unit}}});
        EXPECT_NEAR(search.summary().getHit(1)->getScore(), 50 - 10 * std::sqrt(0.3125), 1e-9);
    }
}

TEST(LibraryScores, ConvertToProbabilitiesAndBack) {
    for (const auto& [score, probability] : {std::pair(-1.0, 0.05),
                                             {0, 0.999999999},
                                             {200, 0.5},
                                             {400, 0.005},
                                             {1000, 5e-9},
                                             {1000.5, 0.05}})
        EXPECT_DOUBLE_EQ(zv_peptidesummary::getMinProbabilityForSLScore(score), probability)
            << score;
    for (const auto& [probability, score] :
         {std::pair(0.05, 300), {0.01, 369}, {0.5, 200}, {0, 1069}, {2, 169}})
        EXPECT_EQ(zv_peptidesummary::getSLThresholdFromMinProbability(probability), score)
            << probability;
}

/// Query n scores n above its threshold in the database, and 400 + 10 n in the library.
Search agreeingSearch(int numQueries) {
    Search search{.databases = {{}, {"Library", "SL"}}};
    for (int n = 1; n <= numQueries; ++n) {
        const std::string sequence = numberedSequence(n);
        search.queries.push_back(
            {.matches = {{sequence, 30.0 + n}},
             .library = {{sequence, 400.0 + 10 * n, {{.accession = "L1", .database = 2}}}}});
    }
    return search;
}

// The pairs lie on a line on which a library score of 400 + 10 n matches n points above the
// database threshold. The library threshold thus moves to 400, and query 10, with 500, lies ten
// points above it: 0.05 falls to 0.005. With 20 pairs there is no mapping, so the library's own
// threshold of 300 stays and 500 gives 0.0005.
TEST(LibraryScores, AreMappedOntoTheEnginesScaleGivenMoreThanTwentyPairs) {
    OpenSearch enough(agreeingSearch(21));
    const auto& mapped = enough.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED});
    // Once mapped, both matches of a query are equally significant, so the test looks up which
    // rank the library's match took.
    const int libraryRank = mapped.getPeptide(10, 1).getIsFromLibrary() ? 1 : 2;
    EXPECT_NEAR(mapped.getPeptideThreshold(10, 20, libraryRank), 400, 1e-9);
    EXPECT_NEAR(mapped.getPeptide(10, libraryRank).getExpectationValue(), 0.005, 1e-12);
    EXPECT_NEAR(mapped.getPeptide(10, libraryRank).getInternalSortingScore(), -10, 1e-9);

    OpenSearch tooFew(agreeingSearch(20));
    const auto& unmapped = tooFew.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED});
    ASSERT_TRUE(unmapped.getPeptide(10, 1).getIsFromLibrary());
    EXPECT_EQ(unmapped.getPeptideThreshold(10, 20, 1), 300);
    EXPECT_NEAR(unmapped.getPeptide(10, 1).getExpectationValue(), 0.0005, 1e-12);
}

/// The engine behind a summary's matches.
const zv_vorlexresultsbase& engineOf(zv_peptidesummary& summary) {
    zv_peptide* match = nullptr;
    // Query 1 must have a match at rank 1, since the engine is reached through that match.
    EXPECT_TRUE(summary.getPeptide(1, 1, match));
    return *zv_peptide_implbase::of(*match).engine();
}

// The floor of the threshold at the summary's level, worked out once for each match, and once for
// all the ranks of a query where no library or second pass found any of its matches.
TEST(Thresholds, SignificanceOfEachMatchIsItsOwnOnceSettled) {
    const Query plain = {.matches = {{"AAAK", 40}, {"CCCK", 35}, {"DDDK", 20}}};
    Query many = plain;
    many.candidates = 50000;
    OpenSearch search({.queries = {plain, many}});
    const auto& engine = engineOf(search.summary());
    const struct {
        int query, rank;
        double expected;
    } asked[] = {{2, 3, 46}, {1, 2, 30}, {2, 1, 46}, {1, 1, 30}, {1, 3, 30}, {2, 3, 46}};
    for (const auto& a : asked)
        EXPECT_EQ(engine.significanceThreshold(a.query, a.rank), a.expected)
            << a.query << ' ' << a.rank;

    // A library's match has the library's threshold, the database's match beside it its own.
    OpenSearch mixed(agreeingSearch(1));
    auto& summary = mixed.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED});
    const int libraryRank = summary.getPeptide(1, 1).getIsFromLibrary() ? 1 : 2;
    const auto& mixedEngine = engineOf(summary);
    // The two ranks are 1 and 2, so 3 - libraryRank is the other one. Asking for the library's
    // rank again at the end shows that the database's 30 did not replace its 300.
    for (const int rank : {libraryRank, 3 - libraryRank, libraryRank})
        EXPECT_EQ(mixedEngine.significanceThreshold(1, rank), rank == libraryRank ? 300 : 30)
            << rank;
}

// A score is counted in the bin of its whole part, so the best matches 3.9 and 3.1 both fall in
// bin 3. Taking in lower ranks adds 1.2 to bin 1. The scores -7 and 1e12 get no bin, and the
// histogram ends at the last bin used.
TEST(Histograms, CountWholeScoresAndSkipThoseWithoutABin) {
    OpenSearch search({.queries = {{.matches = {{"AAAK", 3.9}, {"CCCK", 1.2}, {"DDDK", -7}}},
                                   {.matches = {{"EEEK", 3.1}}},
                                   {.matches = {{"FFFK", 1e12}}}}});
    auto& summary = search.summary();
    EXPECT_THAT(summary.getIonsScoreHistogram(), ElementsAre(0, 0, 0, 2));
    EXPECT_THAT(summary.getIonsScoreHistogram(zv_vorlexresults::IH_INCLUDE_TOP_10_MATCHES),
                ElementsAre(0, 1, 0, 2));
    EXPECT_THAT(summary.getIonsScoreHistogram(zv_vorlexresults::IH_INCLUDE_TOP_MATCHES, DM_BOTH),
                IsEmpty());
}

// The identity threshold is 30, the homology threshold 22 and the cutoff 20. A score of 25 thus
// falls short of the first alone, 21 of the first two and 15 of all three. Query 3 has no match
// and appears in all three lists.
TEST(QueryLists, NameTheQueriesThatFallShort) {
    const auto scoring = [](const char* sequence, double score) {
        return Query{.matches = {{sequence, score, {{sequence}}}}, .plughole = 22};
    };
    OpenSearch search({.queries = {scoring("AAAK", 60),
                                   scoring("CCCK", 25),
                                   {.mass = 900},
                                   scoring("DDDK", 21),
                                   scoring("EEEK", 15)}});
    auto& summary =
        search.summary({.flags = ZVRES_GROUP_PROTEINS, .maxHits = 1, .ignoreIonsScoreBelow = 20});
    EXPECT_EQ(summary.getQueryList(zv_peptidesummary::QL_ALL), "All");
    EXPECT_EQ(summary.getQueryList(zv_peptidesummary::QL_BELOW_IDENTITY), "2, 3, 4, 5");
    EXPECT_EQ(summary.getQueryList(zv_peptidesummary::QL_BELOW_HOMOLOGY), "3, 4, 5");
    EXPECT_EQ(summary.getQueryList(zv_peptidesummary::QL_IGNORE_IONS_SCORE_BELOW), "3, 5");
    EXPECT_EQ(
        summary.getQueryList(zv_peptidesummary::QL_BELOW_IDENTITY, false),
        "Below identity flags=1 minProbability=0.05 maxHitsToReport=1 unigeneIndexFile= ignoreIonsScoreBelow=20 minPepLenInPepSummary=0 singleHit= flags2=0");

    // Ordered by score, the second unassigned query is 4, with 21 after 25, yet the text list
    // names the queries in ascending order.
    summary.createUnassignedList(zv_vorlexresults::SCORE);
    EXPECT_EQ(summary.getQueryList(zv_peptidesummary::QL_UNASSIGNED), "2, 3, 4, 5");
    EXPECT_EQ(summary.getUnassigned(2).getQuery(), 4);

    EXPECT_EQ(
        search.summary({.minProbability = 0}).getQueryList(zv_peptidesummary::QL_BELOW_IDENTITY),
        "");
}

} // namespace
} // namespace kestrix_test
