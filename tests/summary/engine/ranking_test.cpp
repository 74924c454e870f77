/*
 * Checks how a results summary ranks the matches of a query: by score, with library, crosslink or
 * error tolerant matches merged in, and after Percolator has rescored them. A test describes a
 * small search as data, opens it through OpenSearch, asks for a summary with certain flags, and
 * compares ranks, thresholds and errors with literal values. The scores are chosen around an
 * identity threshold of 30 at one in 20, which a query gets when it names no competition. Errors
 * gather in the OpenSearch object, so a check on errors() depends on the calls made before it.
 */
#include <cmath>
#include <optional>

#include "summary/engine/engine_test_support.hpp"
#include "summary/engine/results_engine.hpp"

namespace kestrix_test {
namespace {

// The empty UnsuspectedMod is enough to mark the match as one from the second, error tolerant
// pass.
Match unsuspected(const char* sequence, double score) {
    return {.sequence = sequence, .score = score, .unsuspectedMod = UnsuspectedMod{}};
}

// Places the match in the second database, so a search that uses it has to list a library there,
// as the tests below do.
Match fromLibrary(const char* sequence, double score) {
    return {sequence, score, {{.accession = "L1", .database = 2}}};
}

/// Ways of keeping the matches, none of which may change their ranks.
constexpr unsigned int kStorageFlags[] = {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE,
                                          ZVPEPSUM_NO_PROTEIN_GROUPING};

TEST(Ranking, EqualScoresShareAPrettyRank) {
    OpenSearch search(
        {.queries = {
             {.matches = {{"AAAK", 40}, {"CCCK", 40}, {"DDDK", 35}, {"EEEK", 0}, {"FFFK", 0}}}}});
    const auto& summary = search.summary();
    std::vector<int> prettyRanks;
    for (int rank = 1; rank <= 5; ++rank)
        prettyRanks.push_back(summary.getPeptide(1, rank).getPrettyRank());
    // Ties share the rank of their first member and the next score skips ahead: 40, 40, 35 give 1,
    // 1, 3. Scores of 0 do not tie, so the last two get 4 and 5.
    EXPECT_THAT(prettyRanks, ElementsAre(1, 1, 3, 4, 5));
    EXPECT_THAT(summary.getPepsWithSameScore(1, 2), ElementsAre(1, 2));
    EXPECT_THAT(summary.getPeptideAmbiguityRanks(1, 3), ElementsAre(3));
    EXPECT_THAT(summary.getPeptideAmbiguityRanks(1, 0), IsEmpty());
    EXPECT_DOUBLE_EQ(summary.getPeptide(1, 3).getInternalSortingScore(), -5);
}

TEST(Ranking, AnEmptyRankKnowsItsPlace) {
    OpenSearch search({.queries = {{.matches = {{"AAAK", 40}}}}});
    const auto& summary = search.summary();
    zv_peptide* match = nullptr;
    // Rank 7 holds no match, yet the call succeeds with an object that still knows its query, rank
    // and observed mass. The charge of -100 and the sorting score of 1e6 are what such an empty
    // rank reports.
    ASSERT_TRUE(summary.getPeptide(1, 7, match));
    EXPECT_FALSE(match->getAnyMatch());
    EXPECT_EQ(match->getQuery(), 1);
    EXPECT_EQ(match->getRank(), 7);
    EXPECT_EQ(match->getCharge(), -100);
    EXPECT_EQ(match->getObserved(), search.file().getObservedMass(1));
    EXPECT_EQ(match->getInternalSortingScore(), 1e6);
    EXPECT_THAT(search.errors(), IsEmpty());

    // A query that does not exist is a failure, unlike an empty rank: the pointer left from the
    // call above is reset to null and an error is logged.
    EXPECT_FALSE(summary.getPeptide(2, 1, match));
    EXPECT_EQ(match, nullptr);
    EXPECT_THAT(
        search.errors(),
        ElementsAre(
            "Could not retrieve peptide. Requested query 2, hit 1 in function zv_peptidesummarybase::getPeptide"));
}

TEST(Ranking, LibraryMatchesMergeByExpectationAndJoinTheirSequence) {
    // In steps of tenfold: 20 above the threshold for AAAK, 10 for CCCK; 30 and 5 in the library.
    OpenSearch search(
        {.queries = {{.matches = {{"AAAK", 50}, {"CCCK", 40}},
                      .library = {fromLibrary("CCCK", 600), fromLibrary("DDDK", 350)}}},
         .databases = {{}, {"Library", "SL"}}});
    for (const unsigned int storage : kStorageFlags) {
        const auto& summary = search.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED | storage});
        // The distances above the threshold give the order 30, 20, 10, 5: the library's CCCK,
        // AAAK, the other CCCK, DDDK.
        EXPECT_THAT(rankedSequences(summary, 1), ElementsAre("CCCK", "AAAK", "CCCK", "DDDK"));
        // A merged match keeps its origin: DDDK is fourth here but second in the library section.
        EXPECT_EQ(summary.getSrcSection(1, 4), zv_vorlexresfile_dat::SEC_LIBRARYPEPTIDES);
        EXPECT_EQ(summary.getSrcRank(1, 4), 2);
        // Ranks 1 and 3 hold the same sequence from two sources and form one group, though their
        // scores differ. An empty rank such as 7 is a group of its own.
        EXPECT_THAT(summary.getPeptideAmbiguityRanks(1, 3), ElementsAre(1, 3));
        EXPECT_THAT(summary.getPeptideAmbiguityRanks(1, 2), ElementsAre(2));
        EXPECT_THAT(summary.getPeptideAmbiguityRanks(1, 7), ElementsAre(7));
        EXPECT_EQ(summary.getHomologyThreshold(1, 20, 1), 0);
        for (const auto matchType : {DM_FASTA, DM_SPECTRAL_LIBRARY, DM_BOTH})
            EXPECT_EQ(summary.getNumHitsAboveIdentity(20, DS_COUNT_PSM, matchType), 1);
    }
    const auto& onDemand = search.summary({.flags2 = ZVPEPSUM_NO_PROTEIN_GROUPING});
    EXPECT_THAT(onDemand.getPeptideAmbiguityRanks(1, 2), ElementsAre(2));
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(Ranking, TheKeptCalculatedMassFollowsItsMatchToItsRank) {
    Match bestInLibrary = fromLibrary("CCCK", 600);
    // The masses are binary fractions that a double holds exactly, so EXPECT_EQ can compare them.
    // 444.25 and 444.5 tell the library's CCCK from the other one.
    bestInLibrary.mass = 444.25;
    Match secondInLibrary = fromLibrary("DDDK", 350);
    secondInLibrary.mass = 480.125;
    OpenSearch search({.queries = {{.matches = {{.sequence = "AAAK", .score = 50, .mass = 360.5},
                                                {.sequence = "CCCK", .score = 40, .mass = 444.5}},
                                    .library = {bestInLibrary, secondInLibrary}},
                                   {}},
                       .databases = {{}, {"Library", "SL"}}});
    const struct {
        unsigned int flags2;
        std::vector<double> masses; // By rank, as the file has them and ranking orders them.
    } cases[] = {
        {ZVPEPSUM_NONE, {360.5, 444.5}},
        {ZVPEPSUM_SL_INTEGRATED, {444.25, 360.5, 444.5, 480.125}},
    };
    for (const auto& c : cases) {
        for (const unsigned int storage : kStorageFlags) {
            const auto& summary = search.summary({.flags2 = c.flags2 | storage});
            const zv_vorlexresultsbase& engine = *summary.getEngine();
            for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
                // Without merging, a summary that groups no proteins loads a match when it is
                // first asked for.
                if (rank == 1 && storage == ZVPEPSUM_NO_PROTEIN_GROUPING && c.flags2 == 0) {
                    EXPECT_EQ(engine.calculatedMass(1, rank), std::nullopt);
                }
                // Called for its effect: where loading is on demand, it brings in the match whose
                // mass is then read from the engine.
                summary.getPeptide(1, rank);
                const std::optional<double> kept = engine.calculatedMass(1, rank);
                if (rank <= std::ssize(c.masses)) {
                    EXPECT_EQ(kept, c.masses[static_cast<std::size_t>(rank - 1)]) << rank;
                } else {
                    EXPECT_EQ(kept, std::nullopt) << rank;
                }
                // Query 2 exists but has no matches, and query 3 below does not exist. Both give
                // nullopt without logging an error.
                EXPECT_EQ(engine.calculatedMass(2, rank), std::nullopt);
            }
            EXPECT_EQ(engine.calculatedMass(3, 1), std::nullopt);
            EXPECT_EQ(engine.calculatedMass(1, summary.getMaxRankValue() + 1), std::nullopt);
        }
    }
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(Ranking, AChimericSpectrumKeepsEachPeptideForItsBestFittingQuery) {
    OpenSearch search(
        {.queries = {
             {.matches = {{.sequence = "AAAK", .score = 60, .delta = -0.3}, {"CCCK", 40}},
              .spectrumIndex = 5},
             {.matches = {{.sequence = "AAAK", .score = 50, .delta = 0.1},
                          {.sequence = "AAAK", .score = 45, .delta = 0.4}},
              .spectrumIndex = 5},
             {.matches = {{.sequence = "AAAK", .score = 50, .delta = 0.2}}, .spectrumIndex = 6},
         }});
    for (const unsigned int storage : kStorageFlags) {
        const auto& summary = search.summary({.flags2 = ZVPEPSUM_REMOVE_CHIMERIC_DUPES | storage});
        // AAAK occurs in both queries of spectrum 5. Its delta is 0.3 in size for query 1 and 0.1
        // for query 2, so query 2 keeps it although query 1 scores higher, 60 against 50.
        EXPECT_THAT(rankedSequences(summary, 1), ElementsAre("CCCK"));
        EXPECT_EQ(summary.getSrcRank(1, 1), 2);
        // Both stay, even the one with a delta of 0.4, since duplicates are judged between queries
        // and not within one.
        EXPECT_THAT(rankedSequences(summary, 2), ElementsAre("AAAK", "AAAK"));
        EXPECT_THAT(rankedSequences(summary, 3), ElementsAre("AAAK"));
    }
}

TEST(Ranking, AChimericCrosslinkIsRemovedAndNotTheSinglePeptideOfItsRank) {
    OpenSearch search({.queries = {{.matches = {{"AAAK", 40}},
                                    .crosslinks = {{.delta = 0.3}},
                                    .spectrumIndex = 1},
                                   {.crosslinks = {{.delta = 0.1}}, .spectrumIndex = 1}},
                       .variableMods = {{"Xlink:DSS (K)", 138.068}}});
    for (const unsigned int storage : kStorageFlags) {
        const auto& summary = search.summary(
            {.flags2 = ZVPEPSUM_CROSSLINK_INTEGRATED | ZVPEPSUM_REMOVE_CHIMERIC_DUPES | storage});
        // AAAK and the crosslink of query 1 are both first in their own section. The crosslink
        // loses to the closer one in query 2, 0.3 against 0.1, and has to be picked out by section
        // as well as rank, or AAAK would go instead.
        EXPECT_THAT(rankedSequences(summary, 1), ElementsAre("AAAK"));
        EXPECT_THAT(rankedSequences(summary, 2), ElementsAre("AKPEPTIDER][GKLINKR"));
        EXPECT_EQ(summary.getSrcSection(2, 1), zv_vorlexresfile_dat::SEC_CROSSLINK_PEPTIDES);
    }
}

// Query 1 passes the threshold of 30 with 35 and needs no second pass, however good its 80 is.
// Query 2 falls short with 20, and its second-pass scores are set around that: 21 is exactly one
// point more.
const std::vector<Query> kTwoPasses = {
    {.matches = {{"AAAK", 35}}, .errorTolerant = {unsuspected("CCCK", 80)}},
    {.matches = {{"DDDK", 20}},
     .errorTolerant = {unsuspected("EEEK", 50), unsuspected("FFFK", 25), unsuspected("GGGK", 21)}},
};

TEST(ErrorTolerant, SecondPassMatchesMustImproveOnAnInsignificantFirstPass) {
    OpenSearch search({.queries = kTwoPasses});
    for (const unsigned int storage : kStorageFlags) {
        const auto& summary =
            search.summary({.flags = ZVRES_INTEGRATED_ERR_TOL, .flags2 = storage});
        EXPECT_THAT(rankedSequences(summary, 1), ElementsAre("AAAK"));
        // A second-pass match has to beat the first-pass score by more than one point: 25 > 20 + 1
        // holds, 21 > 20 + 1 does not, so GGGK is dropped.
        EXPECT_THAT(rankedSequences(summary, 2), ElementsAre("EEEK", "FFFK", "DDDK"));
        EXPECT_EQ(summary.getSrcSection(2, 2), zv_vorlexresfile_dat::SEC_ERRTOLPEPTIDES);

        // Only the query that needed the second pass is charged with its candidates.
        EXPECT_EQ(summary.getPeptideIdentityThreshold(1, 20), 30);
        // The candidates of both passes add up: 1000 + 1000 give 10 * log10(2000) = 33.01,
        // returned as 33.
        EXPECT_EQ(summary.getPeptideIdentityThreshold(2, 20), 33);
        EXPECT_EQ(summary.getPeptideIdentityThreshold(2, 20, DM_FASTA_FIRST_PASS), 30);
        EXPECT_EQ(summary.getAvePeptideIdentityThreshold(20), 31);
        EXPECT_EQ(summary.getNumHitsAboveIdentity(20, DS_COUNT_PSM, DM_FASTA_FIRST_PASS), 1);
        EXPECT_EQ(summary.getNumHitsAboveIdentity(20, DS_COUNT_PSM, DM_FASTA_SECOND_PASS), 1);
    }
    // The flag lifts the one-point rule, so GGGK appears, but a significant first pass still keeps
    // CCCK out of query 1.
    const auto& all =
        search.summary({.flags = ZVRES_INTEGRATED_ERR_TOL | ZVRES_SHOW_ALL_FROM_ERR_TOL});
    EXPECT_THAT(rankedSequences(all, 1), ElementsAre("AAAK"));
    EXPECT_THAT(rankedSequences(all, 2), ElementsAre("EEEK", "FFFK", "GGGK", "DDDK"));
    EXPECT_THAT(rankedSequences(search.summary({.flags = ZVRES_ERR_TOL}), 2),
                ElementsAre("EEEK", "FFFK", "GGGK"));
    // Checked here because the next summary adds a message to the same list.
    EXPECT_THAT(search.errors(), IsEmpty());

    search.summary({.minProbability = 0.1});
    EXPECT_THAT(search.errors(),
                ElementsAre(HasSubstr("threshold = 0.05, current threshold = 0.1")));
}

TEST(ErrorTolerant, OlderSearchesHoldSecondPassMatchesToTheAverageThreshold) {
    OpenSearch search({.queries = kTwoPasses, .version = "2.6.0"});
    const auto& summary = search.summary({.flags = ZVRES_INTEGRATED_ERR_TOL});
    // With this version a significant first pass does not shut out the second, so CCCK joins query
    // 1. The average threshold lies between 25 and 50, which drops FFFK and GGGK.
    EXPECT_THAT(rankedSequences(summary, 1), ElementsAre("CCCK", "AAAK"));
    EXPECT_THAT(rankedSequences(summary, 2), ElementsAre("EEEK", "DDDK"));
    EXPECT_EQ(summary.getPeptideThreshold(1, 20, 1), 0);
    EXPECT_EQ(summary.getPeptide(1, 1).getExpectationValue(), -1);
}

TEST(ErrorTolerant, EachPassGetsItsOwnLevelForATargetFdr) {
    Search description{.queries = {
                           {.matches = {{"AAAK", 60}}, .decoys = {{"DECAYK", 35}}},
                           {.matches = {{"CCCK", 15}},
                            .errorTolerant = {unsuspected("DDDK", 70)},
                            .errorTolerantDecoys = {unsuspected("DECAYR", 40)}},
                       }};
    OpenSearch search(description);
    const auto& summary = search.summary({.flags = ZVRES_INTEGRATED_ERR_TOL, .targetFdr = 0.01});
    // The first-pass decoy is 5 above its threshold of 30, an expectation value of 10^-0.5 / 20 =
    // 0.015811. Cut to four digits, the level lies just below that, so the decoy fails while the
    // target with 60 passes.
    EXPECT_DOUBLE_EQ(summary.getProbabilityThreshold(), 0.01581);
    // 2,000 candidates and a score of 40 make an expectation value of 0.01.
    EXPECT_NEAR(summary.getErrTolProbabilityThreshold(), 0.01, 2e-6);
    EXPECT_FALSE(summary.getThresholdForFDRAboveIdentity(0.01, nullptr, nullptr, nullptr, nullptr));
    EXPECT_THAT(search.errors(), IsEmpty());

    // With 90 the decoy outscores the second-pass target of 70, so no level admits the target
    // without the decoy. The level then drops to 1e-18 and the failure is logged.
    description.queries[1].errorTolerantDecoys.front().score = 90;
    OpenSearch hopeless(description);
    EXPECT_EQ(hopeless.summary({.flags = ZVRES_INTEGRATED_ERR_TOL, .targetFdr = 0.01})
                  .getErrTolProbabilityThreshold(),
              1e-18);
    EXPECT_THAT(hopeless.errors(),
                ElementsAre(HasSubstr("could not be reached for error tolerant")));
}

TEST(ErrorTolerant, AFollowUpSearchIsHeldToTheScoresOfItsParent) {
    OpenSearch parent({.queries = {{.matches = {{"AAAK", 40}}}}});
    const auto followUp = [](const std::string& parentName) {
        return Search{
            .queries = {{.matches = {unsuspected("CCCK", 41),
                                     unsuspected("DDDK", 40.5),
                                     {"AAAK", 40},
                                     unsuspected("EEEK", 20)}}},
            .errorTolerant = true,
            .parameters = {{"ACCESSION", "\"P1\""}, {"_errortolerantsearchparent", parentName}}};
    };
    OpenSearch search(followUp(parent.path()));
    // The parent scored 40. CCCK with 41 is exactly one point better and stays, unlike 21 against
    // 20 in an integrated search. DDDK with 40.5 is blanked but still occupies rank 2, so AAAK
    // keeps rank 3.
    EXPECT_THAT(rankedSequences(search.summary(), 1), ElementsAre("CCCK", "-", "AAAK"));
    EXPECT_THAT(search.errors(), IsEmpty());

    // The server gives the name within its data directory, which holds a folder for each day.
    const std::filesystem::path parentPath = parent.path();
    OpenSearch relative(followUp(parentPath.parent_path().filename() / parentPath.filename()));
    EXPECT_THAT(rankedSequences(relative.summary(), 1), ElementsAre("CCCK", "-", "AAAK"));

    OpenSearch orphan(followUp("gone.dat"));
    // Without a parent there are no scores to compare with, so the matches stay unfiltered, even
    // EEEK with 20.
    EXPECT_THAT(rankedSequences(orphan.summary(), 1), ElementsAre("CCCK", "DDDK", "AAAK", "EEEK"));
    EXPECT_THAT(orphan.errors(),
                ElementsAre("Missing 'parent' search [gone.dat] for error tolerant search."));
}

TEST(Percolator, RescoresAndReordersAndEstimatesWhatItDidNotReport) {
    const auto rescored = [](const char* sequence, double score, double errorProbability) {
        return Match{
            .sequence = sequence, .score = score, .percolator = Rescoring{errorProbability}};
    };
    OpenSearch search(
        {.queries = {
             {.matches = {rescored("AAAK", 40, 0.01), rescored("CCCK", 30, 0.001), {"DDDK", 20}},
              .decoys = {rescored("DECAYK", 20, 0.0001)}},
             {.matches = {{"EEEK", 90}}},
             {.matches = {rescored("FFFK", 0, 0.01), {"GGGK", 5}}},
             {.matches = {rescored("HHHK", 50, 0)}},
         }});
    for (const unsigned int storage : kStorageFlags) {
        const auto& summary = search.summary({.flags2 = ZVPEPSUM_PERCOLATOR | storage});
        // New scores are -10 * log10 of the error probability: AAAK falls from 40 to 20 and CCCK
        // gets 30, so they change places.
        EXPECT_THAT(rankedSequences(summary, 1), ElementsAre("CCCK", "AAAK", "DDDK"));
        EXPECT_NEAR(summary.getIonsScore(1, 1, false), 30, 1e-9);
        // DDDK was not reported, so its score is scaled as that of the file's first match was,
        // from 40 to 20: 20 * 20 / 40 = 10.
        EXPECT_NEAR(summary.getIonsScore(1, 3, false), 10, 1e-9);
        EXPECT_NEAR(summary.getIonsScore(1, 1, true), 40, 1e-9);
        // Nothing was reported for query 2, so its match counts as almost surely wrong in spite of
        // its 90 points.
        EXPECT_NEAR(summary.getIonsScore(2, 1, false), -10 * std::log10(0.9999), 1e-9);
        // The first match of query 3 had 0 points, which leaves no ratio to scale by, so GGGK gets
        // 0.
        EXPECT_EQ(summary.getIonsScore(3, 2, false), 0);
        EXPECT_EQ(summary.getPeptideIdentityThreshold(1, 100), 20);
        EXPECT_NEAR(summary.getPeptide(1, 2).getExpectationValue(), 0.01, 1e-12);
    }
    // This also covers HHHK, whose error probability of 0 has no finite logarithm.
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(Percolator, BadRowsAreSkippedAndMissingFilesEndCreation) {
    OpenSearch search(
        {.queries = {{.matches = {{"AAAK", 40}, {"CCCK", 20}}}, {.matches = {{"DDDK", 40}}}}});
    // Deferred creation leaves the work to createSummary, so its result can be tested and the file
    // written beforehand.
    const SummaryOptions options{.flags2 = ZVPEPSUM_PERCOLATOR | ZVPEPSUM_DEFERRED_CREATE};
    EXPECT_FALSE(zv_peptidesummary(search.file(), options.params()).createSummary());
    EXPECT_THAT(search.errors(), ElementsAre("Percolator file  is missing. Cannot continue."));

    search.reopen();
    auto& summary = search.summary(options);
    // The rows are a good one whose doubled tab counts as one separator, a query beyond the two
    // there are, a capital Q in the key, and a row that ends before the peptide. The last three
    // carry 1e-9, a score of 90, so accepting one would show in the checks below.
    writeFile(search.file().getPercolatorFileNames().at(1),
              "PSMId\tscore\tq-value\tpep\tpeptide\tproteinIds\r\n"
              "query:1;rank:1\t\t2\t0.5\t0.01\tAAAK\tP1\r\n"
              "query:3;rank:1\t2\t0.5\t1e-9\tlands on query 1, rank 2\tP1\r\n"
              "Query:2;rank:1\t2\t0.5\t1e-9\tDDDK\tP1\r\n"
              "query:2;rank:1\t2\t0.5\t1e-9\r\n");
    // Captures the output of createSummary alone, as the pattern has to match all of it: one
    // message for each bad row, in row order.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(summary.createSummary());
    const std::string complaints = testing::internal::GetCapturedStderr();
    EXPECT_THAT(complaints, testing::MatchesRegex(
                                "(Error at line 2138 [^\n]*\n){2}Error at line 2133 [^\n]*\n"));
    EXPECT_NEAR(summary.getIonsScore(1, 1, false), 20, 1e-9);
    EXPECT_NEAR(summary.getIonsScore(1, 2, false), 10, 1e-9);
    EXPECT_LT(summary.getIonsScore(2, 1, false), 0.001);
}

} // namespace
} // namespace kestrix_test
