/*
 * Tests the search for a false discovery rate at two levels. The lower tests feed a processor with
 * hand-made expectation values, query by query, and compare the cut-off and counts it returns. The
 * upper ones open whole searches with target and decoy matches and ask the summary for counts,
 * thresholds and the significance level it settles on. Score and probability are tied together
 * throughout: ten points of score are a factor of ten in probability.
 */
#include "summary/engine/engine_test_support.hpp"
#include "summary/engine/fdr_search.hpp"

namespace kestrix_test {
namespace {

/// One expectation value for each query of either side; equal values share a sequence.
class ListedValues : public zv_fdr_query_data_extractor {
public:
    // Targets go to index 0 and decoys to index 1, so that the decoy flag can serve as the index.
    ListedValues(std::vector<double> targets, std::vector<double> decoys)
        : values_{std::move(targets), std::move(decoys)} {}

    // The sides may differ in length. The longer one sets the count, and hasPeptideMatch() tells
    // where the shorter one has ended.
    int getNumQueries() const override {
        return static_cast<int>(std::max(values_[0].size(), values_[1].size()));
    }
    bool hasPeptideMatch(int query, bool decoy) const override {
        return query <= std::ssize(values_[decoy]);
    }
    // Queries count from 1. Asking beyond the end of a side throws, so hasPeptideMatch() has to be
    // asked first.
    double getPeptideExpectationValue(int query, bool, bool decoy) const override {
        return values_[decoy].at(query - 1);
    }
    // One sequence for every match, whatever its value: counting by sequence can then find at most
    // one on a side, while counting matches is unaffected.
    std::string getPeptideSequence(int, bool) const override { return "SAME"; }

private:
    std::vector<double> values_[2];
};

// A cut-off leaves out the decoy it is named after. In the first case 0.9 lets in 3 targets and
// the decoy at 0.5, a rate of 1/3, so the search goes on to 0.5, with 2 targets and no decoy. In
// "near enough beats zero" the rate of 1/3 at 0.9 is closer to 0.2 than the 0 at 0.5 is, and wins
// although it lies above the target. Values above 1 or below 0 are not counted, and a cut-off is
// cut to four digits, not rounded.
TEST(FdrSearch, StopsAtTheLoosestCutOffThatMeetsTheTarget) {
    const struct {
        const char* name;
        std::vector<double> targets, decoys;
        double targetFdr;
        FdrResult expected;
    } cases[] = {
        {"no decoy left", {0.8, 0.01, 0.001}, {0.9, 0.5}, 0.05, {true, 0, 0.5, 2, 0}},
        {"met exactly",
         {0.1, 0.01, 0.002, 0.001},
         {0.9, 0.5, 0.0001},
         0.25,
         {true, 0.25, 0.5, 4, 1}},
        {"near enough beats zero", {0.1, 0.01, 0.001}, {0.9, 0.5}, 0.2, {true, 1.0 / 3, 0.9, 3, 1}},
        {"four digits", {0.001}, {0.0123456}, 0.01, {true, 0, 0.01234, 1, 0}},
        {"only up to 1", {0.001, 1.5, -1}, {0.5, 7}, 0.01, {true, 0, 0.5, 1, 0}},
        {"the very best count", {1e-30, 1e-200, 0.001}, {0.5}, 0.01, {true, 0, 0.5, 3, 0}},
        {"targets run out", {0.5}, {0.1, 0.01}, 0.01, {}},
        {"no target asked", {0.001}, {0.5}, 0, {}},
        {"no matches", {}, {}, 0.01, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zv_errs log;
        const ListedValues values(c.targets, c.decoys);
        // The two flags say whether the search has decoys and whether it is error tolerant.
        const FdrResult found = zv_fdr_query_processor(values, true, false, log)
                                    .getThresholdForFDR(false, c.targetFdr, DS_COUNT_PSM, DM_FASTA);
        EXPECT_EQ(found.success, c.expected.success);
        EXPECT_DOUBLE_EQ(found.closestFdr, c.expected.closestFdr);
        EXPECT_DOUBLE_EQ(found.minProbability, c.expected.minProbability);
        EXPECT_EQ(found.numTargets, c.expected.numTargets);
        EXPECT_EQ(found.numDecoys, c.expected.numDecoys);
    }
}

TEST(FdrSearch, CountsASequenceOnceAtItsBestAndOnlyForSuitableSearches) {
    zv_errs log;
    const ListedValues values({0.9, 0.001, 0.8}, {0.7, 0.5});
    const auto search = [&](bool decoys, bool errorTolerant, DB_MATCH_TYPE matchType) {
        return zv_fdr_query_processor(values, decoys, errorTolerant, log)
            .getThresholdForFDR(false, 0.01, DS_COUNT_SEQUENCE, matchType);
    };
    // The targets shrink to one sequence at 0.001 and the decoys to one at 0.5. Were the decoy
    // taken at 0.7 instead of its best, the cut-off would be 0.7.
    EXPECT_EQ(search(true, false, DM_FASTA).numTargets, 1);
    EXPECT_EQ(search(true, false, DM_FASTA).minProbability, 0.5);
    // An error tolerant search must name one of its passes, and a search that is not must not.
    // Without decoys there is no rate to work out.
    EXPECT_TRUE(search(true, true, DM_FASTA_FIRST_PASS).success);
    EXPECT_TRUE(search(true, true, DM_FASTA_SECOND_PASS).success);
    EXPECT_FALSE(search(false, false, DM_FASTA).success);
    EXPECT_FALSE(search(true, true, DM_FASTA).success);
    EXPECT_FALSE(search(true, false, DM_FASTA_SECOND_PASS).success);
    EXPECT_FALSE(search(true, false, DM_BOTH).success);
}

/// Every target sequence at two queries, the second time less significant; one decoy above them.
class RepeatedSequences : public zv_fdr_query_data_extractor {
public:
    explicit RepeatedSequences(int numSequences) : numSequences_(numSequences) {}

    int getNumQueries() const override { return 2 * numSequences_; }
    bool hasPeptideMatch(int query, bool decoy) const override { return !decoy || query == 1; }
    double getPeptideExpectationValue(int query, bool, bool decoy) const override {
        // Queries up to numSequences_ hold the better value of each sequence and the rest the
        // worse one. The decoy's 0.5 is above both, so a cut-off there keeps every target.
        return decoy ? 0.5 : query <= numSequences_ ? 0.001 : 0.002;
    }
    // The first sequence is empty.
    std::string getPeptideSequence(int query, bool decoy) const override {
        // Query q and query q + numSequences_ get the same sequence.
        const int sequence = (query - 1) % numSequences_;
        return decoy ? "DECAYK" : sequence == 0 ? "" : "PEP" + std::to_string(sequence) + "K";
    }

private:
    int numSequences_;
};

// Enough sequences that the table of those seen grows many times over.
TEST(FdrSearch, CountsEachOfManySequencesOnceTheEmptyOneToo) {
    constexpr int kSequences = 5000;
    zv_errs log;
    const RepeatedSequences values(kSequences);
    const zv_fdr_query_processor search(values, true, false, log);
    const FdrResult bySequence =
        search.getThresholdForFDR(false, 0.01, DS_COUNT_SEQUENCE, DM_FASTA);
    EXPECT_TRUE(bySequence.success);
    EXPECT_EQ(bySequence.numTargets, kSequences);
    EXPECT_EQ(bySequence.numDecoys, 0);
    EXPECT_DOUBLE_EQ(bySequence.minProbability, 0.5);
    // The same processor is asked again by matches, so the sequences seen in the first search must
    // not carry over: both occurrences count now, 10000 in all.
    EXPECT_EQ(search.getThresholdForFDR(false, 0.01, DS_COUNT_PSM, DM_FASTA).numTargets,
              2 * kSequences);
}

/// Identity is at 30 and homology at 22. Three target sequences, but only one among the decoys.
Search decoySearch() {
    // The second match scores one point less than the first and would often pass the threshold
    // too. Counts that took in more than the best match of a query would come out too high.
    const auto query = [](const char* target, double targetScore, double decoyScore) {
        return Query{.matches = {{target, targetScore}, {"SECANDK", targetScore - 1}},
                     .decoys = {{"DECAYK", decoyScore}},
                     .plughole = 22};
    };
    return {.queries = {query("AAAK", 70, 35), query("AAAK", 60, 33), query("CCCK", 50, 25),
                        query("DDDK", 30, 10), query("EEEK", 24, 10), query("FFFK", 14, 10)}};
}

TEST(DecoyCounts, AreTheSameWhicheverSideIsShown) {
    OpenSearch search(decoySearch());
    for (const unsigned int side : {ZVRES_NOFLAG, ZVRES_DECOY}) {
        for (const unsigned int flags2 :
             {ZVPEPSUM_NONE, ZVPEPSUM_REMOVE_CHIMERIC_DUPES, ZVPEPSUM_NO_PROTEIN_GROUPING}) {
            SCOPED_TRACE(testing::Message() << side << ' ' << flags2);
            const auto& summary = search.summary({.flags = side, .flags2 = flags2});
            const auto counts = [&](double oneInX, DECOY_STATS_COUNT_TYPE type,
                                    DB_MATCH_TYPE matchType = DM_FASTA) {
                // Targets and decoys above identity, then targets and decoys above homology.
                return std::vector{summary.getNumHitsAboveIdentity(oneInX, type, matchType),
                                   summary.getNumDecoyHitsAboveIdentity(oneInX, type, matchType),
                                   summary.getNumHitsAboveHomology(oneInX, type, matchType),
                                   summary.getNumDecoyHitsAboveHomology(oneInX, type, matchType)};
            };
            // A score equal to the threshold counts: 70, 60, 50 and 30 reach identity at 30, and
            // 24 is added for homology at 22. The decoys 35 and 33 reach identity, and 25
            // homology.
            EXPECT_THAT(counts(20, DS_COUNT_PSM), ElementsAre(4, 2, 5, 3));
            EXPECT_THAT(counts(20, DS_COUNT_SEQUENCE), ElementsAre(3, 1, 4, 1));
            EXPECT_THAT(counts(20, DS_COUNT_PSM, DM_BOTH), ElementsAre(4, 2, 5, 3));
            EXPECT_THAT(counts(20, DS_COUNT_PSM, DM_FASTA_SECOND_PASS), ElementsAre(0, 0, 0, 0));
            // A level ten times stricter raises both thresholds by 10, to 40 and 32.
            EXPECT_THAT(counts(200, DS_COUNT_PSM), ElementsAre(3, 0, 3, 2));
            // A level below 1 in 1 and unknown enumerators give the same counts as 1 in 20 by
            // matches.
            EXPECT_THAT(counts(0.5, DECOY_STATS_COUNT_TYPE{7}, DB_MATCH_TYPE{9}),
                        ElementsAre(4, 2, 5, 3));

            int targets = 0, decoys = -1;
            EXPECT_TRUE(summary.getThresholdForFDRAboveIdentity(
                0.01, DS_COUNT_SEQUENCE, DM_FASTA, nullptr, nullptr, &targets, &decoys));
            // The cut-off falls at the best decoy, 35. Above it lie 70, 60 and 50, but two of
            // these are AAAK.
            EXPECT_EQ(targets, 2);
            EXPECT_EQ(decoys, 0);
        }
    }
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(DecoyCounts, TakeTheBestOfEachKindFromMergedLibraryMatches) {
    const auto library = [](const char* sequence, double score) {
        return Match{.sequence = sequence, .score = score, .libraryEntries = {{}}};
    };
    // The thresholds are 30 and 300, and 100 library points weigh as much as 10 others.
    OpenSearch search({.queries = {{.matches = {{"AAAK", 40}}, .library = {library("CCCK", 500)}},
                                   {.matches = {{"DDDK", 50}}, .library = {library("EEEK", 300)}},
                                   {.matches = {{"FFFK", 20}}, .library = {library("GGGK", 299)}},
                                   {.library = {library("CCCK", 350)}}}});
    const auto& summary = search.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED});
    const auto counts = [&](DECOY_STATS_COUNT_TYPE type) {
        return std::vector{summary.getNumHitsAboveHomology(20, type, DM_FASTA),
                           summary.getNumHitsAboveHomology(20, type, DM_SPECTRAL_LIBRARY),
                           summary.getNumHitsAboveHomology(20, type, DM_BOTH)};
    };
    // By matches, three queries have a library score of at least 300 and two another score of at
    // least 30; with both kinds, a query counts once. By sequence with both kinds, query 1 gives
    // CCCK, as 200 library points above beat 10 others, query 2 gives DDDK, and query 4 repeats
    // CCCK.
    EXPECT_THAT(counts(DS_COUNT_PSM), ElementsAre(2, 3, 3));
    EXPECT_THAT(counts(DS_COUNT_SEQUENCE), ElementsAre(2, 2, 2));
}

TEST(TargetFdr, IsMetWithoutProteinGroupingToo) {
    OpenSearch search(decoySearch());
    const auto& summary =
        search.summary({.flags2 = ZVPEPSUM_NO_PROTEIN_GROUPING, .targetFdr = 0.01});
    // The level is still found from the target rate although no proteins are built.
    EXPECT_DOUBLE_EQ(summary.getProbabilityThreshold(), 0.01581);
    EXPECT_EQ(summary.getNumberOfHits(), 0);
}

TEST(TargetFdr, SetsTheSignificanceLevelJustBelowTheLastDecoyLeftOut) {
    OpenSearch search(decoySearch());
    for (const unsigned int flags2 : {ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE}) {
        const auto& summary =
            search.summary({.flags2 = flags2, .ignoreIonsScoreBelow = -1, .targetFdr = 0.01});
        // The best decoy lies 5 above its threshold: 0.05 / sqrt(10), cut to four digits.
        EXPECT_DOUBLE_EQ(summary.getProbabilityThreshold(), 0.01581);
        // The argument is 1 in X, hence the reciprocal of the level. It puts identity a hair above
        // 35, so the decoy at 35 stays out and 70, 60 and 50 remain.
        EXPECT_EQ(summary.getNumHitsAboveIdentity(1 / 0.01581), 3);
        EXPECT_EQ(summary.getNumDecoyHitsAboveIdentity(1 / 0.01581), 0);
        EXPECT_TRUE(summary.getHit(1)->anyMatchToQuery(3));
        // Query 4 scores 30, which passed at 0.05 but not at the stricter level, so the hits
        // follow the level that was found.
        EXPECT_FALSE(summary.getHit(1)->anyMatchToQuery(4));
    }
    EXPECT_THAT(search.errors(), IsEmpty());
}

TEST(TargetFdr, OneOutOfReachIsReportedAsSuch) {
    // The decoy scores above the target, so any cut-off that lets the target in lets the decoy in
    // too, and the rate cannot fall below 1.
    OpenSearch search({.queries = {{.matches = {{"AAAK", 40}}, .decoys = {{"DECAYK", 60}}}}});
    const auto& summary = search.summary({.targetFdr = 0.01});
    EXPECT_EQ(summary.getProbabilityThreshold(), 0.05);
    EXPECT_THAT(
        search.errors(),
        ElementsAre("Target sequence FDR 1% could not be reached. Using minProbability = 0.05."));

    EXPECT_FALSE(summary.getThresholdForFDRAboveHomology(0.01, nullptr, nullptr, nullptr, nullptr));
    double closest = 7;
    EXPECT_FALSE(summary.getThresholdForFDRAboveIdentity(0.01, DS_COUNT_PSM, DM_FASTA_SECOND_PASS,
                                                         &closest, nullptr, nullptr, nullptr));
    // A kind of match that does not suit the search is turned down before anything is written, so
    // the 7 survives. A search that runs and fails writes -1.
    EXPECT_EQ(closest, 7);
    EXPECT_FALSE(
        summary.getThresholdForFDRAboveIdentity(0.01, &closest, nullptr, nullptr, nullptr));
    EXPECT_EQ(closest, -1);
}

} // namespace
} // namespace kestrix_test
