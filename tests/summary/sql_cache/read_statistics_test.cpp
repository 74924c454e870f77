/*
 * Writes rows by hand into the SQLite cache tables and checks what a reader's typed getters make
 * of them. The tests call store() with SQL first, then open reader(), then compare the getters'
 * return values and out parameters. In the SQL, $P is the place of the parameter set number, which
 * the last test asserts to be 0. Many out parameters start at values that are not expected, such
 * as -1 or 99, so that a getter which leaves one untouched shows up.
 */
#include "summary/sql_cache/read_fixture.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace kestrix_test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::Pair;

TEST_F(SqlCacheReading, GeneralStatisticsComeBackWithNullsAndNonFiniteNumbers) {
    // SQLite leaves the words 'Inf', '-Inf' and 'NaN' as text even in a real column, since they
    // are not number literals, so the getters have to turn them into doubles. The row also mixes
    // in NULL, empty text and lists that end in a comma.
    store("INSERT INTO cached_stats__general_stats (params_id, avg_identity_threshold, "
          "avg_identity_threshold_sl, decoy_one_in_x_prob_rnd, "
          "ions_score_histogram_top_match_vorlex, ions_score_histogram_top_10_vorlex, "
          "ions_score_histogram_top_match_sl, ions_score_histogram_top_10_sl, "
          "sl_score_stats_vorlex_mean, sl_score_stats_vorlex_stdev, sl_score_stats_library_mean, "
          "sl_score_stats_library_stdev, target_fdr_min_probability, err_tol_min_probability, "
          "top_50_scores, non_specific_cleavage_count, empai_min_cleavage, empai_max_cleavage, "
          "unassigned_count, num_hits, is_na, num_family_members) VALUES "
          "($P, 31, NULL, 'Inf', '3,0,12,', '2.9,', NULL, '', 1.5, 'NaN', '-Inf', 0.25, "
          "0.0125, NULL, '88.500000,70.250000,', 4, 7, 25, 12, 9, 1, 3)");
    const auto cache = reader();

    int average = -1;
    int averageLibrary = -1;
    cache->getAvePepIdentThresh(average, averageLibrary);
    EXPECT_EQ(average, 31);
    EXPECT_EQ(averageLibrary, 0);

    // Three vectors start with 99 to show that old contents are dropped, not added to. '2.9,'
    // gives the single entry 2: the fraction is cut off, not rounded, and the closing comma starts
    // no further entry. NULL and '' both give an empty list.
    std::vector<int> topMatch{99};
    std::vector<int> topTen;
    std::vector<int> topMatchLibrary{99};
    std::vector<int> topTenLibrary{99};
    cache->getIonsScoreHistograms(topMatch, topTen, topMatchLibrary, topTenLibrary);
    EXPECT_THAT(topMatch, ElementsAre(3, 0, 12));
    EXPECT_THAT(topTen, ElementsAre(2));
    EXPECT_TRUE(topMatchLibrary.empty());
    EXPECT_TRUE(topTenLibrary.empty());

    // The slots are filled in the order Vorlex mean, Vorlex deviation, library mean, library
    // deviation. NaN is unequal even to itself, so slot 1 needs isnan.
    std::array<double, 4> library{};
    cache->getSLScoreStats(library.data());
    EXPECT_EQ(library[0], 1.5);
    EXPECT_TRUE(std::isnan(library[1]));
    EXPECT_EQ(library[2], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(library[3], 0.25);

    // The getter fills all 50 slots of the caller's array: the row holds two scores, and the 48
    // slots after them must change from -1 to 0.
    std::array<double, 50> top50;
    top50.fill(-1);
    cache->getTop50Scores(top50.data());
    EXPECT_EQ(top50[0], 88.5);
    EXPECT_EQ(top50[1], 70.25);
    EXPECT_THAT(std::vector(top50.begin() + 2, top50.end()), Each(0.0));

    EXPECT_EQ(cache->getTargetFdrMinProbability(), 0.0125);
    EXPECT_EQ(cache->getErrTolMinProbability(), 0);
    int minimum = 0;
    int maximum = 0;
    EXPECT_TRUE(cache->getEmPAICleavage(minimum, maximum));
    EXPECT_EQ(minimum, 7);
    EXPECT_EQ(maximum, 25);
    // The count comes from unassigned_count in the row, while the text, for which nothing is
    // stored here, is cleared.
    std::string unassigned = "left over";
    EXPECT_EQ(cache->getUnassigned(unassigned), 12);
    EXPECT_EQ(unassigned, "");
    EXPECT_EQ(cache->getNumHits(), 9);
    EXPECT_TRUE(cache->isNucleicAcid());
    EXPECT_EQ(cache->getNumFamilyMembers(), 3);

    // No hit count row is stored, yet the call succeeds: oneInX comes from the general row and the
    // four counts are set to 0.
    double oneInX = 0;
    int counts[4] = {-1, -1, -1, -1};
    EXPECT_TRUE(cache->getHitCounts(oneInX, counts[0], counts[1], counts[2], counts[3]));
    EXPECT_EQ(oneInX, std::numeric_limits<double>::infinity());
    EXPECT_THAT(counts, Each(0));

    // Neither of these two answers has a column in the row stored above.
    EXPECT_EQ(cache->getBugsFixed(), " 10995 11018 11344 11425 12123 12317 12447 13759 ");
    EXPECT_EQ(cache->getUprRules(), 6);
    EXPECT_THAT(errors(), testing::IsEmpty());
}

// With no general statistics row, the getters must supply the zeros themselves and not fail on an
// empty result.
TEST_F(SqlCacheReading, WithoutStatisticsEveryValueIsZero) {
    store("");
    const auto cache = reader();
    EXPECT_FALSE(cache->isNucleicAcid());
    EXPECT_EQ(cache->getNumHits(), 0);
    std::array<double, 50> top50;
    top50.fill(-1);
    cache->getTop50Scores(top50.data());
    EXPECT_THAT(top50, Each(0.0));
    // A null array is accepted and skipped. There is no result to compare; a write through the
    // pointer would crash the test.
    cache->getTop50Scores(nullptr);
    cache->getSLScoreStats(nullptr);
    std::string unassigned = "left over";
    EXPECT_EQ(cache->getUnassigned(unassigned), 0);
    EXPECT_EQ(unassigned, "");
}

// The stored numbers tell their origin: the tens digit is the row, the units digit the column
// counted from total. So 24 is seq_sl of the decoy row at the identity threshold, and a getter
// that mixes up cells returns a number that names the cell it read.
TEST_F(SqlCacheReading, HitCountsComeFromTheirRowsByDecoyFlagAndThreshold) {
    // (is_decoy, threshold_type): identity is 1, homology 0. The last row has no decoy pair.
    store("INSERT INTO cached_stats__hit_counts_above_threshold VALUES "
          "($P, 0, 1, 10, 11, 12, 13, NULL, 15, 16, 17, 18, 19), "
          "($P, 1, 1, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29), "
          "($P, 0, 0, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39);"
          "INSERT INTO cached_stats__general_stats (params_id, decoy_one_in_x_prob_rnd) "
          "VALUES ($P, 20)");
    const auto cache = reader();

    double oneInX = 0;
    // The results come in the order target identity, decoy identity, target homology, decoy
    // homology. The array has no start values, so the getter must write the fourth as 0 even
    // though its row is absent.
    int total[4];
    EXPECT_TRUE(cache->getHitCounts(oneInX, total[0], total[1], total[2], total[3]));
    EXPECT_EQ(oneInX, 20);
    EXPECT_THAT(total, ElementsAre(10, 20, 30, 0));

    using Getter = void (zv_peptidesumsql::*)(int&, int&, int&, int&) const;
    // One getter for each column after total. In the first row seq_sl is NULL where 14 would
    // stand, and NULL is expected as 0.
    const struct {
        Getter getter;
        std::array<int, 4> expected;
    } cases[] = {
        {&zv_peptidesumsql::getHitCountsSeqFasta, {11, 21, 31, 0}},
        {&zv_peptidesumsql::getHitCountsPsmSL, {12, 22, 32, 0}},
        {&zv_peptidesumsql::getHitCountsPsmBoth, {13, 23, 33, 0}},
        {&zv_peptidesumsql::getHitCountsSeqSL, {0, 24, 34, 0}},
        {&zv_peptidesumsql::getHitCountsSeqBoth, {15, 25, 35, 0}},
        {&zv_peptidesumsql::getHitCountsPsmEt1st, {16, 26, 36, 0}},
        {&zv_peptidesumsql::getHitCountsPsmEt2nd, {17, 27, 37, 0}},
        {&zv_peptidesumsql::getHitCountsSeqEt1st, {18, 28, 38, 0}},
        {&zv_peptidesumsql::getHitCountsSeqEt2nd, {19, 29, 39, 0}},
    };
    for (const auto& c : cases) {
        std::array<int, 4> counts{-1, -1, -1, -1};
        ((*cache).*c.getter)(counts[0], counts[1], counts[2], counts[3]);
        EXPECT_EQ(counts, c.expected);
    }
}

TEST_F(SqlCacheReading, RowsOfOtherParameterSetsAreNotRead) {
    // Another summary of the same file stores the same hits, queries and proteins differently.
    std::string sql;
    // Set 0 gets 10 hits, protein 1001 and query 5; set 1 gets 11 hits, protein 1002 and query 6.
    // A read that ignored params_id could therefore return a wrong value or an extra entry.
    for (const std::string set : {"$P", "$P + 1"}) {
        sql += "INSERT INTO cached_stats__general_stats (params_id, num_hits) VALUES (" + set +
               ", 10 + " + set +
               ");"
               "INSERT INTO cached_protein_inference__accessions VALUES (" +
               set + ", 1, 0, 1001 + " + set +
               ");"
               "INSERT INTO cached_protein_inference__q_p_list VALUES (" +
               set + ", 1, 0, 5 + " + set +
               ", 1, 0, NULL, NULL);"
               "INSERT INTO cached_data__q_p_info VALUES (" +
               set + ", 5, 1, 1, 1 + " + set +
               ", 1, '', 0, '');"
               "INSERT INTO cached_data__query_list VALUES (" +
               set + ", 1, 'set ' || " + set + ");";
    }
    store(sql);
    const auto cache = reader();
    // The values expected below hold for set 0, such as 10 + 0 hits, so the test stops here if the
    // reader has chosen another set.
    ASSERT_EQ(cache->paramsId(), 0);
    EXPECT_EQ(cache->getNumHits(), 10);
    std::string accession;
    int db = 0;
    EXPECT_THAT(cache->getAccessions(1, accession, db), ElementsAre(Pair("ALPHA", 1)));
    EXPECT_THAT(cache->getAllQpList(1), ElementsAre(Pair(5, 1)));
    int prettyRank = 0;
    int firstProtein = 0;
    bool unique = false;
    int group = 0;
    cache->getQPinfo(5, 1, &prettyRank, &firstProtein, &unique, &group, nullptr);
    EXPECT_EQ(firstProtein, 1);
    EXPECT_EQ(cache->getQueryList(1), "set 0");
}

} // namespace
} // namespace kestrix_test
