/*
 * Runs protein inference on small hand-made searches and checks the hits, relatives, marks, logs
 * and family queries that come out. Most tests open a search, make a summary with chosen flags and
 * read it back by hit, query and rank, which count from 1. Many share kFamily, whose scores are
 * picked so that the expected order and totals can be worked out by hand. The Family tests ask
 * about the members of a clustered hit, also through the summary cache and before inference has
 * run.
 */
#include <gmock/gmock.h>

#include "kestrix/logging/loggers.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "support/open_search.hpp"

namespace {

using namespace zentavo;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using Results = zv_vorlexresults;
using Names = std::vector<std::string>;

// Both sets of flags ask for subsets, because without ZVRES_SHOW_SUBSETS the subset lists stay
// empty, as FiltersSubsetsByScore checks.
constexpr unsigned kGrouped = Results::ZVRES_GROUP_PROTEINS | Results::ZVRES_SHOW_SUBSETS;
constexpr unsigned kClustered = Results::ZVRES_CLUSTER_PROTEINS | Results::ZVRES_SHOW_SUBSETS;

// Gives only the proteins that lead a hit, best first; those grouped under a lead do not appear.
Names hitsOf(const Results& summary) {
    Names names;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
        names.push_back(summary.getHit(hit)->getAccession());
    return names;
}

/// A, B and C are a family; SAME has A's peptides and SUB one of them. The threshold is 30.
const Search kFamily{.queries = {
                         {.matches = {{"SHAREDAK", 90, {{"A"}, {"SAME"}, {"B"}, {"C"}}}}},
                         {.matches = {{"FIRSTAAAK", 70, {{"A"}, {"SAME"}, {"SUB"}}}}},
                         {.matches = {{"SECNDAAAAK", 50, {{"B"}}}}},
                         {.matches = {{"THIRDAAAAAK", 35, {{"C"}}}}},
                         {.matches = {{"LNE", 40, {{"LONE"}}}}},
                         {.matches = {{"WEAKAAAAAAAAK", 20, {{"WEAK"}}}}},
                     }};

// With flags 0 each significant protein is a hit, in the order of the scores 160, 160, 140, 125,
// 70 and 40. Grouping takes out SAME and SUB, and clustering also puts B and C under A. LONE goes
// at a minimum length of 4 because LNE has three residues. WEAK, at 20 below the threshold, comes
// in only when the hit limit overrides the probability.
TEST(Inference, SelectsHitsAsTheParametersAsk) {
    // Options that a case leaves out keep their defaults, under which SAME and SUB are grouped
    // away too: two hits are A and B, not A and SAME.
    const struct {
        SummaryOptions options;
        Names hits;
    } cases[] = {
        {{.flags = 0}, {"A", "SAME", "B", "C", "SUB", "LONE"}},
        {{.flags = kGrouped}, {"A", "B", "C", "LONE"}},
        {{.flags = kClustered}, {"A", "LONE"}},
        {{.flags = kGrouped | Results::ZVRES_SUBSETS_DIFF_PROT}, {"A", "B", "C", "SUB", "LONE"}},
        {{.flags = Results::ZVRES_REQUIRE_BOLD_RED}, {"A", "B", "C", "LONE"}},
        {{.maxHits = 2}, {"A", "B"}},
        {{.maxHits = 0}, {}},
        {{.flags = kGrouped | Results::ZVRES_MAXHITS_OVERRIDES_MINPROB, .maxHits = 0},
         {"A", "B", "C", "LONE"}},
        {{.flags = kGrouped | Results::ZVRES_MAXHITS_OVERRIDES_MINPROB},
         {"A", "B", "C", "LONE", "WEAK"}},
        {{.minPeptideLength = 4}, {"A", "B", "C"}},
        {{.minProbability = 1e-10}, {"A", "B", "C"}},
    };
    OpenSearch search(kFamily);
    // The distance of c from the start of the array is the number of the case.
    for (const auto& c : cases)
        EXPECT_EQ(hitsOf(search.summary(c.options)), c.hits) << "case " << &c - cases;
}

// Two hits are allowed and LNE is too short, yet B, C, LONE and WEAK have their scores recorded: A
// 90 + 70 = 160, B 90 + 50 = 140, C 90 + 35 = 125, then 40 and 20. SAME and SUB have no entry, and
// a number past the end gives -1.
TEST(Inference, RecordsTheScoresOfProteinsBeyondTheLimits) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.maxHits = 2, .minPeptideLength = 4});
    std::vector<double> scores;
    for (int number = 1; number <= 6; ++number)
        scores.push_back(summary.getProteinScoreForHistogram(number));
    EXPECT_THAT(scores, ElementsAre(160, 140, 125, 40, 20, -1));
}

TEST(Inference, OrdersEqualProteinsNaturallyAndLosesNone) {
    // The same accession in two databases makes two proteins, so five places must give five hits.
    const std::vector<Occurrence> places = {{"P10"}, {"P2", 0, 2}, {"P2"}, {"PX"}, {"A3"}};
    OpenSearch search(
        {.queries = {{.matches = {{"PEPTIDEK", 50, places}}}}, .databases = {{}, {"Second"}}});
    const auto& summary = search.summary({.flags = 0});
    // All score 50, so the accession decides: the two-character names come before P10. The P2 of
    // database 1 precedes that of database 2, although the places list them the other way round.
    EXPECT_THAT(hitsOf(summary), ElementsAre("PX", "P2", "P2", "A3", "P10"));
    EXPECT_EQ(summary.getHit(3)->getDB(), 2);

    OpenSearch tag(
        {.queries = {{.matches = {{.sequence = "AAAK", .proteins = {{"FAR"}}, .delta = -0.5},
                                  {.sequence = "CCCK", .proteins = places, .delta = 0.1}},
                      .details = {{"Tag1", "100,AAA,313"}}}},
         .databases = {{}, {"Second"}}});
    // In the tag search the names follow plain character order, so P10 precedes P2. FAR, with a
    // delta of -0.5 against 0.1, comes last although its match is listed first.
    EXPECT_THAT(hitsOf(tag.summary({.flags = 0})),
                ElementsAre("A3", "P10", "P2", "P2", "PX", "FAR"));
}

// A scores 90 + 55 + 80 = 225 and B 90 + 60 = 150, so A is hit 1 and B is hit 2.
TEST(Inference, MarksMatchesWhereTheyFirstAppear) {
    OpenSearch search({.queries = {
                           {.matches = {{"AAAAK", 90, {{"A"}, {"B"}}}}},
                           {.matches = {{"CCCCCK", 60, {{"B"}}}, {"DDDDDK", 55, {{"A"}}}}},
                           {.matches = {{"EEEEEEK", 80, {{"A"}}}}},
                       }});
    const auto& summary = search.summary();
    const auto marksOf = [&](int hit, int query, int rank) {
        const zv_protein& protein = *summary.getHit(hit);
        // A protein numbers its peptides itself, so query and rank must first be turned into that
        // number.
        const int n = protein.getPepNumber(query, rank);
        return std::pair(protein.getPeptideIsBold(n), protein.getPeptideShowCheckbox(n));
    };
    EXPECT_THAT(marksOf(1, 1, 1), Pair(true, true));
    // Query 2 appears here for the first time, so the match is bold, but at rank 2 it gets no
    // checkbox.
    EXPECT_THAT(marksOf(1, 2, 2), Pair(true, false));
    EXPECT_THAT(marksOf(2, 1, 1), Pair(false, false));
    // The reverse case: query 2 was already seen in A, so its match in B is not bold, but the rank
    // 1 match itself is new here and gets the checkbox.
    EXPECT_THAT(marksOf(2, 2, 1), Pair(false, true));
    EXPECT_THAT(summary.getPeptide(1, 1).getProteins(), ElementsAre(1, 2));
    EXPECT_EQ(summary.getPeptide(1, 1).getProtein(2), summary.getHit(2));
}

TEST(Inference, AShortPeptideDoesNotKeepAProteinFromBeingASubset) {
    OpenSearch search({.queries = {{.matches = {{"AAAAAAK", 90, {{"A"}, {"B"}}}}},
                                   {.matches = {{"CCCCCCK", 80, {{"A"}}}}},
                                   {.matches = {{"DK", 40, {{"B"}}}}}}});
    // At the default length DK counts, and it is the one match B has that A lacks, so B stays a
    // hit.
    EXPECT_THAT(hitsOf(search.summary()), ElementsAre("A", "B"));
    // From length 5 on DK is left out. B is left with AAAAAAK, which A has too, so it goes under
    // A, and the match to DK appears in no hit.
    const auto& summary = search.summary({.minPeptideLength = 5});
    EXPECT_THAT(hitsOf(summary), ElementsAre("A"));
    EXPECT_EQ(summary.getProtein("B", 1)->getSimilarProteinName(), "A");
    EXPECT_EQ(summary.getPeptide(3, 1).getFirstProtAppearedIn(), 0);
}

// SUB has 70 of A's 160. It falls short by 90, a share of 0.5625, so it is hidden at 0.5 and
// listed at 0.6.
TEST(Inference, FiltersSubsetsByScore) {
    OpenSearch search(kFamily);
    auto& summary = search.summary();
    for (const auto& [fraction, listed] :
         {std::pair(1.0, true), {0.5, false}, {0.6, true}, {0.0, false}}) {
        // The threshold works on a finished summary and can go either way: SUB is back at 0.6
        // after being hidden at 0.5.
        summary.setSubsetsThreshold(fraction);
        EXPECT_EQ(summary.getNextSubsetProtein(1, 1) != nullptr, listed) << fraction;
        EXPECT_EQ(summary.getNextSubsetProtein(1, 0), nullptr);
    }
    EXPECT_EQ(search.summary({.flags = Results::ZVRES_GROUP_PROTEINS}).getNextSubsetProtein(1, 1),
              nullptr);
}

// HALF has the alpha peptide but not the beta one, so the link does not tie it to BOTH. Its
// separate match to ELSEWHERE makes it a hit of its own, which shows that it stayed outside the
// family.
TEST(Inference, ACrosslinkJoinsOnlyProteinsThatHaveBothPeptides) {
    const Crosslink link{
        .alpha = {.sequence = "AKPEPTIDER", .proteins = {{"BOTH"}, {"TWIN"}, {"HALF"}}},
        .beta = {.sequence = "GKLINKR", .proteins = {{"BOTH"}, {"TWIN"}}}};
    OpenSearch search(
        {.queries = {{.crosslinks = {link}}, {.matches = {{"ELSEWHERE", 35, {{"HALF"}}}}}}});
    const auto& summary = search.summary(
        {.flags = kClustered, .flags2 = zv_peptidesummary::ZVPEPSUM_CROSSLINK_INTEGRATED});
    EXPECT_THAT(hitsOf(summary), ElementsAre("BOTH", "HALF"));
    EXPECT_EQ(summary.getProtein("TWIN", 1)->getSimilarProteinName(), "BOTH");
}

// ENTRY scores 400 against 90 but comes from the library database, and both rest on PEPTIDEK.
// FASTA leads the hit, and ENTRY, though marked GROUP_COMPLETE, is not listed among its similar
// proteins.
TEST(Inference, ALibraryEntryMakesWayForAProteinWithTheSameEvidence) {
    OpenSearch search({.queries = {{.matches = {{"PEPTIDEK", 90, {{"FASTA"}}}},
                                    .library = {{"PEPTIDEK", 400, {{"ENTRY", 0, 2}}}}}},
                       .databases = {{}, {"Library", "SL"}}});
    const auto& summary =
        search.summary({.flags = kClustered, .flags2 = zv_peptidesummary::ZVPEPSUM_SL_INTEGRATED});
    EXPECT_THAT(hitsOf(summary), ElementsAre("FASTA"));
    EXPECT_EQ(summary.getProtein("ENTRY", 2)->getGrouping(), zv_protein::GROUP_COMPLETE);
    EXPECT_EQ(summary.getNextSimilarProtein(1, 1), nullptr);
}

TEST(Inference, CollectsEverythingInAHit) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = kClustered});
    const auto& inference = *summary.getEngine()->inference();
    const auto contents =
        inference.findMatchesForThisProteinAndChildren(true, 1, *summary.getHit(1));
    // The text covers same-sets and subsets as well as members, each with its database number and
    // sorted by accession.
    EXPECT_EQ(contents.accessionText, R"(1:"A",1:"B",1:"C",1:"SAME",1:"SUB",)");
    // Each match is listed once, however many of the proteins share it. Queries 5 and 6 belong to
    // LONE and WEAK, outside this hit.
    EXPECT_THAT(contents.matches, ElementsAre(Pair(1, 1), Pair(2, 1), Pair(3, 1), Pair(4, 1)));
    EXPECT_THAT(contents.boldAndCheckbox, ElementsAre(1, 1, 1, 1));

    kestrix_internal::InferenceLists lists;
    ASSERT_TRUE(inference.getInferenceLists("A", 1, lists));
    EXPECT_THAT(lists.family, ElementsAre(Pair(1, "B"), Pair(1, "C")));
    // LONE has no relatives to list, so the call returns false.
    EXPECT_FALSE(inference.getInferenceLists("LONE", 1, lists));
    // Three members in the family of A and one in that of LONE; SAME and SUB do not count.
    EXPECT_EQ(summary.getNumberOfFamilyMembers(), 4);
}

/// What summarising the search with clustering logs, with every message switched on.
std::string logOfClusteredSummary(OpenSearch& search) {
    zv_loggingmonitor& monitor = zv_loggingmonitor::getDefaultMonitor();
    zv_buffer_logger logger(zv_logger::COL_MSG);
    // The default monitor is shared with the rest of the program, so its mask is kept here and put
    // back afterwards.
    const int mask = monitor.getLogMask();
    const int handler = monitor.addLogEventsHandler(logger);
    monitor.setLogMask(~0);
    // The summary itself is not used; making it is what writes the messages.
    search.summary({.flags = kClustered});
    monitor.setLogMask(mask);
    // The logger is local to this function, so the monitor must let go of it before the function
    // returns.
    monitor.removeLogEventsHandler(handler);

    std::string log;
    // Joined into one string, so that a test can look for text that runs over several lines, such
    // as the matrix.
    for (const std::string& line : logger.flush())
        log += line;
    return log;
}

// Accessions head the matrix columns from top to bottom, so P1 takes two rows and Q one. Before
// there is a lead, Q has its one sequence free and is kept. Once P1 leads with two, AAK is
// explained, Q's count falls to 0 and it becomes a subset of P1.
TEST(Inference, LogsTheMatrixAndTheChoiceOfLeads) {
    OpenSearch search({.queries = {{.matches = {{"AAK", 90, {{"P1"}, {"Q"}}}}},
                                   {.matches = {{"CCCK", 50, {{"P1"}}}}}}});
    const std::string log = logOfClusteredSummary(search);
    for (const char* text :
         {"AAK (q1_p1); CCCK (q2_p1)", "       PQ\n       1 \n       --\nAAK  *|xx\nCCCK *|x \n",
          "free count of \"Q\" is 1 => keep", "lead proteins are P1, ",
          "free count of \"Q\" is 0 => move to subset_list with parents P1",
          "Family 1 has 2 peptide matches with keepingThisOne=1"})
        EXPECT_THAT(log, testing::HasSubstr(text));
}

// In the log, q1_p2 stands for query 1, rank 2.
TEST(Inference, LogsEachRepresentativeSequenceWithOnlyTheProteinsOwnMatches) {
    // Query 1 ties AAK of P1 with CCK of Q, so each protein also represents the other's sequence,
    // with none of its own matches to it; P1 has two matches to AAK.
    OpenSearch search({.queries = {{.matches = {{"AAK", 90, {{"P1"}}}, {"CCK", 90, {{"Q"}}}}},
                                   {.matches = {{"DDK", 50, {{"P1"}}}}},
                                   {.matches = {{"AAK", 60, {{"P1"}}}}}}});
    const std::string log = logOfClusteredSummary(search);
    for (const char* text :
         {"\"P1\" has the following 3 representative sequences: AAK (q1_p1, q3_p1); CCK (); "
          "DDK (q2_p1)",
          "\"Q\" has the following 2 representative sequences: AAK (); CCK (q1_p2)"})
        EXPECT_THAT(log, testing::HasSubstr(text));
}

TEST(Family, TellsWhichMembersHaveAMatch) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = kClustered});
    std::vector<int> databases;
    std::vector<int> states;
    Names names;
    // SAME has the match of query 1 too, but only the members A, B and C are returned.
    EXPECT_EQ(summary.getAllFamilyMembersWithThisPepMatch(1, 1, 1, databases, names, states), 3);
    EXPECT_THAT(names, ElementsAre("A", "B", "C"));
    // Query 5 belongs to LONE, outside hit 1, and there is no hit 9: both give 0.
    EXPECT_EQ(summary.getAllFamilyMembersWithThisPepMatch(1, 5, 1, databases, names, states), 0);
    EXPECT_EQ(summary.getAllFamilyMembersWithThisPepMatch(9, 1, 1, databases, names, states), 0);
    // With true the count takes in SAME beside A, B and C, which makes 4. With false, query 2
    // counts only A, although SAME and SUB have the match as well.
    EXPECT_THAT(summary.getNumberOfFamilyAccessionDBTypes(1, 1, 1, true), ElementsAre(4, 0, 0, 0));
    EXPECT_THAT(summary.getNumberOfFamilyAccessionDBTypes(1, 2, 1, false), ElementsAre(1, 0, 0, 0));

    // Members are numbered from 1 by rank in the family. SAME is in the family without being a
    // member and gets -1; LONE, alone in its hit, and WEAK, in none, get 0.
    for (const auto& [name, number] :
         {std::pair("C", 3), {"A", 1}, {"SAME", -1}, {"LONE", 0}, {"WEAK", 0}})
        EXPECT_EQ(summary.getProtein(name, 1)->getMemberNumber(), number) << name;
}

/// The family with MIX, a subset of A and B together, and a match of A and SAME, and one of B.
Search familyWithSharedSubset() {
    // Works on a copy, as kFamily is shared by the other tests.
    Search description = kFamily;
    // MIX gets FIRSTAAAK, which A has, and SECNDAAAAK, which B has, so neither covers it alone.
    description.queries[1].matches[0].proteins.push_back({"MIX"});
    description.queries[2].matches[0].proteins.push_back({"MIX"});
    // These become queries 7 and 8. They bring A and B to three sequences each against MIX's two,
    // so MIX ends up below them rather than as a lead.
    description.queries.push_back({.matches = {{"MREAK", 60, {{"A"}, {"SAME"}}}}});
    description.queries.push_back({.matches = {{"MREBK", 60, {{"B"}}}}});
    return description;
}

TEST(Family, AMatchIsUniqueWhenItPointsToOneMember) {
    OpenSearch search(familyWithSharedSubset());
    const auto& summary = search.summary({.flags = kClustered});
    EXPECT_FALSE(summary.isPeptideUnique(1, 1));
    // FIRSTAAAK lies in A, SAME, SUB and MIX, but A is the only member among them, so it is
    // unique.
    EXPECT_TRUE(summary.isPeptideUnique(2, 1));
    // With this rule subsets count as well: MIX belongs under both A and B, so its match points to
    // two members.
    EXPECT_FALSE(summary.isPeptideUnique(2, 1, Results::UPR_WITHIN_FAMILY_MEMBER));
    // Asked again, to show that the rule of one call does not carry over to the next.
    EXPECT_TRUE(summary.isPeptideUnique(2, 1));
    // Two of A's three sequences are unique, FIRSTAAAK and MREAK; SHAREDAK is shared with B and C.
    EXPECT_EQ(summary.getHit(1)->getNumDistinctPeptides(false, zv_protein::DPF_SEQUENCE |
                                                                   zv_protein::DPF_UNIQUE),
              2);
}

TEST(Family, TheSummaryCacheKeepsWhichMatchesPointToOneMember) {
    OpenSearch search(familyWithSharedSubset());
    const SummaryOptions options{.flags = kClustered,
                                 .flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE};
    // This first summary is made only to write the cache.
    search.summary(options);
    std::string name;
    unsigned int status = 0;
    zv_peptidesummary::willCreateCache(search.reopen(), options.params(), zv_vorlexoptions(), name,
                                       status);
    // Unless the cache is valid, the summary below would be worked out anew and the test would say
    // nothing about what the cache keeps.
    ASSERT_EQ(status, zv_peptidesummary::PEPSUMMARY_CACHE_VALID);
    const auto& cached = search.summary(options);
    const struct {
        int query;
        bool unique;
        // Queries 2 and 3 turn false because of MIX. Query 7 stays true, as SAME stands under A
        // alone.
        bool uniqueWithSubsets;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, false},
                 {4, true, true},   {7, true, true},  {8, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(cached.isPeptideUnique(c.query, 1), c.unique) << c.query;
        EXPECT_EQ(cached.isPeptideUnique(c.query, 1, Results::UPR_WITHIN_FAMILY_MEMBER),
                  c.uniqueWithSubsets)
            << c.query;
    }
}

TEST(Family, IsDrawnAsATreeFromAMatrixThatCanBeReused) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = kClustered});
    std::vector<int> left;
    std::vector<int> right;
    std::vector<double> distances;
    double** matrix = nullptr;
    unsigned int size = 0;

    // The members' own matches lie 40, 20 and 5 above the threshold.
    ASSERT_TRUE(summary.getTreeClusterNodes(1, left, right, distances,
                                            Results::TCM_PAIRWISE_MAXIMUM, &matrix, &size));
    ASSERT_EQ(size, 3u);
    // The matrix holds the smaller of the two members' values: 20 for A and B, 5 for C with
    // either. C joins at 5, and the last join takes the larger of 20 and 5.
    EXPECT_THAT(distances, ElementsAre(5, 20));
    EXPECT_THAT((std::array{matrix[1][0], matrix[2][0], matrix[2][1], matrix[0][2]}),
                ElementsAre(20, 5, 5, 0));
    // The matrix from the first call is passed in again. The last join now lies at (20 + 5) / 2 =
    // 12.5, and the entry of 20 is unchanged.
    ASSERT_TRUE(summary.getTreeClusterNodes(1, left, right, distances,
                                            Results::TCM_PAIRWISE_AVERAGE, &matrix, &size));
    EXPECT_THAT(distances, ElementsAre(5, 12.5));
    EXPECT_EQ(matrix[1][0], 20);
    // The caller owns the matrix: first each row is deleted, then the array of rows.
    for (unsigned int row = 0; row < size; ++row)
        delete[] matrix[row];
    // Sets the pointer to null as well, so that the next call starts without a matrix.
    delete[] std::exchange(matrix, nullptr);

    // LONE is alone in hit 2. The call succeeds with no nodes and a size of 1, and allocates no
    // matrix.
    ASSERT_TRUE(summary.getTreeClusterNodes(2, left, right, distances, Results::TCM_PAIRWISE_SINGLE,
                                            &matrix, &size));
    EXPECT_THAT(left, IsEmpty());
    EXPECT_EQ(matrix, nullptr);
    EXPECT_EQ(size, 1u);
}

TEST(Family, QuestionsBeforeInferenceAreErrors) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary(
        {.flags = kClustered, .flags2 = zv_peptidesummary::ZVPEPSUM_DEFERRED_CREATE});
    std::vector<int> numbers;
    std::vector<double> distances;
    Names names;
    // The answer is true even without results, so only the error code tells it from a real one.
    EXPECT_TRUE(summary.isPeptideUnique(1, 1));
    EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_RESULTS_NOT_CREATED);
    // One vector serves for several outputs, since only the return values are checked.
    EXPECT_FALSE(summary.getTreeClusterNodes(1, numbers, numbers, distances));
    EXPECT_EQ(summary.getAllFamilyMembersWithThisPepMatch(1, 1, 1, numbers, names, numbers), 0);
    EXPECT_THAT(summary.getNumberOfFamilyAccessionDBTypes(1, 1, 1), ElementsAre(0, 0, 0, 0));
}

} // namespace
