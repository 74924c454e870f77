/*
 * Describes a peptide mass fingerprint search, damages or extends it where a test needs that, and
 * checks the protein summary loaded from it. Most tests start from a fresh copy of fingerprint(),
 * so changing its scores, queries or hit order shifts expectations throughout. Hits and queries
 * count from 1 in the summary's methods and in keys such as h2_q3, while the description's hits
 * vector counts from 0. Errors gather in the OpenSearch, so they are read after the calls that may
 * raise them.
 */
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_vorlexresults::FLAGS;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The match starts at residue 5, and its seven residues put the end at 5 + 7 - 1 = 11, the value
// the tests expect.
const Match kShared{.sequence = "SHAREDK", .score = 0, .proteins = {{"", 5, 1, 'R', 'G'}}};

/// A fingerprint of four masses. Hits 1 and 2 explain the second with the same peptide.
Search fingerprint() {
    return {
        .queries = {{.mass = 800, .charge = 1},
                    {.mass = 900, .charge = 1},
                    {.mass = 1000, .charge = 1},
                    {.mass = 1100, .charge = 1}},
        .databases = {{"One"}, {"Two"}},
        .hits = {{{"FIRST", "The best"},
                  120,
                  {{1, {.sequence = "AAAAAK", .proteins = {{"", 20}}, .mass = 799.5, .delta = 0.5}},
                   {2, kShared}}},
                 {{"SECOND", "The next", 1, 2}, 80, {{2, kShared}, {3, {"CCCCCK"}}}},
                 {{"THIRD"}, 20, {{4, {"DDDDDK"}}}}},
        .type = "PMF"};
}

// Hits are numbered from 1 up to and including the count, and the accessions keep that order, so
// comparing the result also checks the ranking.
std::vector<std::string> accessionsOf(const zv_vorlexresults& summary) {
    std::vector<std::string> accessions;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
        accessions.push_back(summary.getHit(hit)->getAccession());
    return accessions;
}

TEST(ProteinSummary, ListsTheHitsOfTheFileWithTheirMatches) {
    // The same expectations run with throughIndex off and on, so both settings must give identical
    // results.
    for (const bool throughIndex : {false, true}) {
        OpenSearch search(fingerprint(), {.throughIndex = throughIndex});
        const auto& summary = search.proteinSummary({.minProbability = 0});
        ASSERT_THAT(accessionsOf(summary), ElementsAre("FIRST", "SECOND", "THIRD"));
        const zv_protein& second = *summary.getHit(2);
        EXPECT_EQ(std::tuple(second.getScore(), second.getDB(), second.getNumPeptides()),
                  std::tuple(80, 2, 2));
        EXPECT_EQ(std::tuple(second.getPeptideQuery(1), second.getPeptideP(1),
                             second.getPeptideStart(1), second.getPeptideEnd(1),
                             second.getPeptideResidueBefore(1)),
                  std::tuple(2, 2, 5, 11, 'R'));

        const zv_peptide match = summary.getPeptide(1, 1);
        EXPECT_EQ(std::tuple(match.getPeptideStr(), match.getMrCalc(), match.getDelta(),
                             match.getCharge()),
                  std::tuple("AAAAAK", 799.5, 0.5, 1));
        // Hit 1 does not match query 4, yet the returned peptide still carries the query's data:
        // mass 1100 at charge 1 is observed at 1100 plus a proton, 1101.007276.
        EXPECT_FALSE(summary.getPeptide(4, 1).getAnyMatch());
        EXPECT_NEAR(summary.getPeptide(4, 1).getObserved(), 1101.007276, 1e-6);
        EXPECT_FALSE(summary.getPeptide(4, 2).getAnyMatch());
        EXPECT_EQ(summary.getIonsScore(3, 2, false), 50);
        // Hit 4 does not exist. Here that gives -1 and no error, as the empty list below confirms,
        // whereas getPeptide reports it. That call therefore has to come after the check for no
        // errors.
        EXPECT_EQ(summary.getIonsScore(3, 4, false), -1);
        EXPECT_EQ(summary.getProteinsWithThisPepMatch(2, 1), "1:FIRST  2:SECOND  ");
        EXPECT_THAT(search.errors(), IsEmpty());

        summary.getPeptide(1, 4);
        EXPECT_THAT(
            search.errors(),
            ElementsAre(
                "Could not retrieve peptide. Requested query 1, hit 4 in function zv_proteinsummarybase::getPeptide"));
    }
}

TEST(ProteinSummary, DamagedHitsAreReportedAndTheOthersLoaded) {
    // Each edit names a section, a key and the new value, with nullopt removing the line. Losing
    // the whole line or the score costs the hit, leaving 2, while a missing accession, bad
    // database number or damaged match keeps all 3. A claimed count of two billion still yields
    // just the 3 hits present.
    const struct {
        LineEdit edit;
        const char* error;
        int hits;
    } cases[] = {
        {{"summary", "h2", std::nullopt}, "Failed to find hit 2 in the summary section", 2},
        {{"summary", "h2", "SECOND"}, "Could not parse score from protein summary for hit:2", 2},
        {{"summary", "h2", ",80"}, "Null accession number found for hit 2 in summary section", 3},
        {{"summary", "h2_db", "x"}, "Invalid h2_db-string format: expecting an integer number", 3},
        {{"summary", "h2_q3", "0,900,0,1,6,0,CCCCCK,0,00000000,0"},
         "Could not parse multiplicity from protein summary for hit:2, query: 3",
         3},
        {{"summary", "num_hits", "2000000000"}, "Failed to find hit 4 in the summary section", 3},
    };
    for (const auto& c : cases) {
        OpenSearch search(fingerprint(), {{c.edit}});
        EXPECT_EQ(search.proteinSummary({.minProbability = 0}).getNumberOfHits(), c.hits)
            << c.error;
        // Contains, unlike ElementsAre, tolerates further messages caused by the same damage.
        EXPECT_THAT(search.errors(), Contains(c.error));
    }
}

TEST(ProteinSummary, TheListsOfAMatchStayInStepPastADamagedLine) {
    Search description = fingerprint();
    // Index 2 of hits is THIRD, but the 2 in matches is a query number, so all three hits now
    // explain query 2.
    description.hits[2].matches[2] = kShared;
    description.hits[2].frame = 4;
    // The line for SECOND ends before its multiplicity, so that match cannot be loaded. THIRD
    // loses just its terminal residues and stays in the lists with "@" as the residue before.
    OpenSearch search(description, {{{"summary", "h2_q2", "0,900,0,5,11,0,SHAREDK,0,000000000,0"},
                                     {"summary", "h3_q2_terms", std::nullopt}}});
    // These lists are parallel: one index describes one protein in all of them. A skipped match
    // must add to none, or later entries would be paired with the wrong accession.
    std::vector<int> start, end, frame, multiplicity, db, part;
    std::vector<std::string> pre, post;
    EXPECT_THAT(search.proteinSummary().getAllProteinsWithThisPepMatch(
                    2, 1, start, end, pre, post, frame, multiplicity, db, part),
                ElementsAre("FIRST", "THIRD"));
    EXPECT_THAT(end, ElementsAre(11, 11));
    EXPECT_THAT(pre, ElementsAre("R", "@"));
    EXPECT_THAT(frame, ElementsAre(0, 4));
    EXPECT_THAT(db, ElementsAre(1, 1));
    EXPECT_THAT(part, ElementsAre(0, 0));
}

TEST(ProteinSummary, OneAccessionInTwoFramesIsTwoHits) {
    // The accession alone does not identify a hit here: merging by name would give one EST with
    // four peptides instead of two with two each, in frames 2 and 5.
    OpenSearch search({.queries = {{}, {}, {}, {}},
                       .hits = {{{"EST"}, 120, {{1, {"AAAAAK"}}, {2, {"CCCCCK"}}}, 2},
                                {{"EST"}, 90, {{3, {"DDDDDK"}}, {4, {"EEEEEK"}}}, 5}},
                       .type = "PMF"});
    const auto& summary = search.proteinSummary();
    ASSERT_EQ(summary.getNumberOfHits(), 2);
    EXPECT_TRUE(summary.isNA());
    EXPECT_EQ(summary.getHit(1)->getNumPeptides(), 2);
    EXPECT_EQ(summary.getHit(2)->getNumPeptides(), 2);
    EXPECT_EQ(summary.getHit(2)->getFrame(), 5);
}

TEST(ProteinSummary, AMixtureGathersTheMatchesOfItsComponents) {
    Search description = fingerprint();
    // The first mixture scores 200 and so precedes FIRST with 120; the one scoring 0 produces no
    // hit. Its third entry matches no hit in the file and is not counted as a component.
    description.mixtures = {{200, {{"FIRST"}, {"SECOND", 0, 2}, {"Mixture 1"}}},
                            {0, {{"FIRST"}, {"THIRD"}}}};
    OpenSearch search(description);
    const auto& summary = search.proteinSummary({.minProbability = 0});
    ASSERT_THAT(accessionsOf(summary), ElementsAre("Mixture 1", "FIRST", "SECOND", "THIRD"));
    EXPECT_TRUE(summary.getHit(1)->isPMFMixture());
    EXPECT_EQ(summary.getHit(1)->getNumComponents(), 2);
    // FIRST and SECOND bring two matches each, and the shared query 2 counts for both, hence 4
    // rather than 3.
    EXPECT_EQ(summary.getHit(1)->getNumPeptides(), 4);
    // The argument 3 is the hit's number in the file, while the 4 in the text is its place in the
    // list behind the mixture.
    EXPECT_EQ(summary.getProteinsWithThisPepMatch(4, 3), "4:THIRD  ");
    EXPECT_THAT(accessionsOf(search.proteinSummary(
                    {.flags = ZVRES_IGNORE_PMF_MIXTURE, .minProbability = 0})),
                ElementsAre("FIRST", "SECOND", "THIRD"));
}

TEST(ProteinSummary, ASingleHitLeavesTheOthersEmpty) {
    OpenSearch search(fingerprint());
    const auto& summary = search.proteinSummary({.singleHit = "2"});
    EXPECT_THAT(accessionsOf(summary), ElementsAre("SECOND"));
    // SECOND is the sole hit listed, yet its matches are still addressed by its file number, 2.
    // Hit 1 also explains query 2 but was not loaded, so it reads as empty without an error.
    EXPECT_TRUE(summary.getPeptide(2, 2).getAnyMatch());
    EXPECT_FALSE(summary.getPeptide(2, 1).getAnyMatch());
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(ProteinSummary, KnowsWhichMassesTheSearchUsed) {
    Search description = fingerprint();
    // Without the header entry, all four queries count as used.
    EXPECT_EQ(OpenSearch(description).proteinSummary().getNumPmfQueriesUsed(), 4);
    description.header = {{"pmf_queries_used", "1,3,5000000,-2"}};
    OpenSearch search(description);
    const auto& summary = search.proteinSummary();
    // Listing a number is not enough: -2 and 5000000 are in the header but lie outside queries 1
    // to 4, so they must read as unused.
    for (const int query : {-2, 0, 1, 2, 3, 4, 5000000})
        EXPECT_EQ(summary.isPmfQueryUsed(query), query == 1 || query == 3) << query;
}

TEST(ProteinSummary, CountsTargetAndDecoyProteinsAboveTheThreshold) {
    Search description = fingerprint();
    // The decoy scores lie on either side of the threshold of 59, so one of the two counts.
    description.decoyHits = {{{"RANDOM1"}, 70, {{4, {"EEEEEK"}}}},
                             {{"RANDOM2"}, 30, {{3, {"FFFFFK"}}}}};
    OpenSearch search(description);
    const auto& summary = search.proteinSummary();
    // 40,000 sequences put the threshold at 10 log10(40,000 x 20) = 59, and at 86 for 1 in 10,000.
    EXPECT_EQ(summary.getNumHitsAboveIdentity(20), 2);
    EXPECT_EQ(summary.getNumDecoyHitsAboveIdentity(20), 1);
    // At 86 SECOND with 80 drops out, leaving FIRST with 120.
    EXPECT_EQ(summary.getNumHitsAboveIdentity(10000, zv_vorlexresults::DS_COUNT_SEQUENCE), 1);
    // No homology count is available here, which is told by -1 rather than 0 and raises no error.
    EXPECT_EQ(summary.getNumHitsAboveHomology(20), -1);
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(ProteinSummary, AdjustsTheParametersThatMakeNoSenseForIt) {
    Search description = fingerprint();
    description.errorTolerant = true;
    const SummaryOptions asked{.flags = ZVRES_CLUSTER_PROTEINS | ZVRES_REQUIRE_BOLD_RED |
                                        ZVRES_INTEGRATED_ERR_TOL,
                               .minProbability = 0.2};
    // None of the requested flags survives; grouping and subsets take their place. The requested
    // probability of 0.2 also gives way, to 0.05 or to first_pass_threshold once the header has
    // one.
    EXPECT_EQ(OpenSearch(description).proteinSummary(asked).getFlags(),
              ZVRES_GROUP_PROTEINS | ZVRES_SHOW_SUBSETS);
    EXPECT_EQ(OpenSearch(description).proteinSummary(asked).getProbabilityThreshold(), 0.05);
    description.header = {{"first_pass_threshold", "0.01"}};
    EXPECT_EQ(OpenSearch(description).proteinSummary(asked).getProbabilityThreshold(), 0.01);
}

TEST(ProteinSummary, OfAFileThatIsTooOldIsEmpty) {
    Search description = fingerprint();
    description.version = "1.01";
    OpenSearch search(description);
    // The summary must be requested before the error is read; a file of this version yields an
    // object with no hits rather than a failure to create one.
    EXPECT_EQ(search.proteinSummary().getNumberOfHits(), 0);
    EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_OLDRESULTSFILE);
}

} // namespace
} // namespace kestrix_test
