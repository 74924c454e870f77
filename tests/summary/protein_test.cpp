/*
 * Checks how zv_protein collects peptide matches, orders, scores and groups them, marks
 * duplicates, names similar proteins and is written to and read from a cache record. Most tests
 * describe a search, open it with OpenSearch, take a results summary from it and add matches by
 * hand. The two inference tests and the fingerprint test read a hit that the summary built itself.
 * Added matches become readable only after sortPeptides, and list positions then count from 1. The
 * last test compares the marking of duplicates with a plain pairwise model over random proteins.
 */
#include "kestrix/summary/protein.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/open_search.hpp"

namespace {

using namespace zentavo;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::Pair;
using Results = zv_vorlexresults;
using Keys = std::vector<std::pair<int, std::string>>;

/// What one `addOnePeptide` is given.
struct Entry {
    // Counted from 1, so query 1 is the first of Search::queries. Initialisers such as {1, 1, 1,
    // 8, 2} fill these members by position, so moving one or putting a new one in the middle
    // changes the data of many tests.
    int query;
    int rank = 1;
    int start = 1;
    // Inclusive: the default 1 to 5 covers five residues, and a place from 1 to 8 has length 8.
    int end = 5;
    int frame = 0;
    // Adds the match under SEARCH_PHASE_ERRTOL, which keeps it out of getScore but counts it in
    // getScoreWithET.
    bool errorTolerant = false;
    // An ignored match is reported by getIgnoredQPs and isIgnoredQP, not in the numbered list, and
    // its score goes into neither total.
    bool ignored = false;
};

// Adds one match at one place with multiplicity 1. The protein's readable list does not change
// until the caller runs sortPeptides.
void add(zv_protein& protein, Results& summary, const Entry& entry,
         const zv_protein* component = nullptr) {
    // The match's own score serves as both the corrected and the raw score; tests that need the
    // two to differ call addOnePeptide themselves.
    const double score = summary.getPeptide(entry.query, entry.rank).getIonsScore();
    protein.addOnePeptide(
        summary, entry.query, entry.rank,
        {{{.start = entry.start, .end = entry.end, .multiplicity = 1, .frame = entry.frame}}},
        score, score, component,
        entry.errorTolerant ? zv_peptide::SEARCH_PHASE_ERRTOL : zv_peptide::SEARCH_PHASE_PRIMARY,
        entry.ignored);
}

zv_protein proteinOf(Results& summary, const std::vector<Entry>& entries) {
    zv_protein protein(0, "A", true, 0);
    for (const Entry& entry : entries)
        add(protein, summary, entry);
    // Sorting has to follow the last addition: until then the getters answer from the list as it
    // was last sorted.
    protein.sortPeptides(summary);
    return protein;
}

// Reads the list in its sorted order. Positions run from 1 to getNumPeptides() inclusive; position
// 0 is out of range.
std::vector<int> queriesOf(const zv_protein& protein) {
    std::vector<int> queries;
    for (int n = 1; n <= protein.getNumPeptides(); ++n)
        queries.push_back(protein.getPeptideQuery(n));
    return queries;
}

/// The threshold is 30 throughout.
const Search kSearch{
    .queries = {
        {.matches = {{.sequence = "PEPTIDEK", .score = 50, .mass = 1000, .delta = 0.003}},
         .mass = 1200.5},
        {.matches = {{.sequence = "PEPTIDE", .score = 60, .mass = 900}}, .mass = 800.2},
        {.matches = {{.sequence = "PEPTIDE", .score = 70, .mass = 900}},
         .mass = 800.2,
         .charge = 3},
        {.matches = {{.sequence = "WEAK", .score = 20, .mass = 500, .delta = -0.002}},
         .mass = 1500},
        {.matches = {{.sequence = "MPEPTIDE", .score = 45, .mods = {{1, 1}}}}},
        {.matches = {{.sequence = "MPEPTIDE", .score = 30}}},
    }};

TEST(Protein, WithoutMatchesAnswersNeutrally) {
    const zv_protein protein(1, "A", false, 0);
    // Widening to long lets numbers and the '?' residue be compared in one array. Positions 0 and
    // 1 are both out of range in an empty protein, and such lookups answer -1 or '?' rather than
    // failing.
    EXPECT_THAT((std::array<long, 8>{protein.getFrame(), protein.getCoverage(),
                                     protein.getPepNumber(1, 1), protein.getPeptideQuery(1),
                                     protein.getPeptideStart(0), protein.getPeptideResidueAfter(1),
                                     protein.getSimilarProteinDB(), protein.getMemberNumber()}),
                ElementsAre(-2, 0, -1, -1, -1, '?', 1, 0));
    // The lookup returns a match by value even when there is none, so callers have to test
    // getAnyMatch before using it.
    EXPECT_FALSE(protein.getDistinctPeptide(1, 1).getAnyMatch());
    EXPECT_EQ(protein.getComponent(1), nullptr);
}

TEST(Protein, ScoresItsMatches) {
    OpenSearch search(kSearch);
    const std::vector<Entry> entries = {
        {1}, {2}, {3}, {4}, {.query = 5, .errorTolerant = true}, {.query = 6, .ignored = true}};
    const zv_protein plain = proteinOf(search.summary(), entries);
    // Queries 2 and 3 both match PEPTIDE, and only the better score of 70 counts; the 60 is left
    // out as a duplicate.
    EXPECT_EQ(plain.getScore(), 50 + 70 + 20);
    // The error-tolerant 45 comes on top, giving 185. The 30 of the ignored query 6 is in neither
    // figure.
    EXPECT_EQ(plain.getScoreWithET(), 140 + 45);

    const zv_protein mudpit =
        proteinOf(search.summary({.flags = Results::ZVRES_MUDPIT_PROTEIN_SCORE}), entries);
    // 50, 60 and 70 exceed the threshold of 30 by 20, 30 and 40, and 30 is added once more, which
    // gives 120. The 20 of query 4 lies below the threshold and adds nothing, while the duplicate
    // 60 does count here.
    EXPECT_EQ(mudpit.getScore(), 20 + 30 + 40 + 30);
    EXPECT_EQ(mudpit.getNonMudpitScore(), 140);
    EXPECT_THAT(mudpit.getIgnoredQPs(), ElementsAre(Pair(6, 1)));
    EXPECT_TRUE(mudpit.isIgnoredQP(6, 1));
    EXPECT_FALSE(mudpit.anyMatchToQuery(6));
    // A copy keeps the ignored matches as its own, and a protein without any has none.
    const zv_protein copy = mudpit;
    EXPECT_THAT(copy.getIgnoredQPs(), ElementsAre(Pair(6, 1)));
    const zv_protein unignored = proteinOf(search.summary(), {{1}, {2}});
    EXPECT_TRUE(unignored.getIgnoredQPs().empty());
    EXPECT_FALSE(unignored.isIgnoredQP(1, 1));

    // With this flag the duplicate counts in full: 50 + 60 + 70 + 20 = 200.
    EXPECT_EQ(proteinOf(search.summary({.flags = Results::ZVRES_DUPE_INCL_IN_SCORE_E}), entries)
                  .getScore(),
              200);
}

TEST(Protein, FindsTheFirstOfAMatchListedAtTwoPlaces) {
    OpenSearch search(kSearch);
    // Without removing duplicates, the places of one match are ranked apart, the lower start first.
    const zv_protein protein =
        proteinOf(search.summary({.flags = Results::ZVRES_DUPE_REMOVE_NONE}),
                  {{.query = 1, .start = 10, .end = 14}, {.query = 4}, {.query = 1}, {.query = 2}});
    // Query masses 800.2, 1200.5 and 1500 set the order, whatever the order of adding. Query 1
    // takes two positions, one for each place.
    EXPECT_THAT(queriesOf(protein), ElementsAre(2, 1, 1, 4));
    // Positions 2 and 3 both hold query 1, rank 1; the lookup has to give the first of them, which
    // starts at 1 although the place at 10 was added earlier.
    EXPECT_EQ(protein.getPepNumber(1, 1), 2);
    EXPECT_EQ(protein.getPeptideStart(2), 1);
    EXPECT_EQ(protein.getPeptideStart(3), 10);
    EXPECT_EQ(protein.getPepNumber(4, 1), 4);
    // Query 3 exists in the search but was not added to this protein, so it is not found.
    EXPECT_EQ(protein.getPepNumber(3, 1), -1);
    EXPECT_TRUE(protein.anyMatchToQuery(2));
    EXPECT_FALSE(protein.anyMatchToQuery(3));
}

TEST(Protein, ListsMatchesByMassAndDerivesItsFigures) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    const zv_protein protein = proteinOf(
        summary, {{1, 1, 1, 8, 2}, {3, 1, 4, 10, 2}, {2, 1, 4, 10, 2}, {4, 1, 20, 31, 2}});
    // Queries 2 and 3 share the mass 800.2, so the lower query goes first although query 3 was
    // added before it.
    EXPECT_THAT(queriesOf(protein), ElementsAre(2, 3, 1, 4));
    EXPECT_EQ(protein.getPepNumber(1, 1), 3);
    EXPECT_EQ(protein.getPeptideEnd(3), 8);
    EXPECT_EQ(protein.getPeptideEnd(3, zv_peptide::PSM_CROSSLINK_BETA), -1);
    // The places 1 to 8 and 4 to 10 overlap and together cover 1 to 10, which is 10 residues; 20
    // to 31 adds 12. The place that queries 2 and 3 share counts once.
    EXPECT_EQ(protein.getCoverage(), 10 + 12);
    EXPECT_EQ(protein.getFrame(), 2);
    EXPECT_EQ(protein.getNumDisplayPeptides(true), 3);
    // The longest place, 20 to 31, belongs to query 4, whose score of 20 is below the threshold.
    // Among the matches above it the longest is 1 to 8.
    EXPECT_EQ(protein.getLongestPeptideLen(), 12);
    EXPECT_EQ(protein.getLongestSigPeptideLen(), 8);
    // Three matches are above the threshold, but two of them share the sequence PEPTIDE.
    EXPECT_EQ(protein.getNumObservedForEmPAI(), 2);
    // An error of 0.003 on a mass of 1000 is 3 ppm, and -0.002 on 500 is -4 ppm. The mean is taken
    // over these two only; queries 2 and 3, described without a delta, do not enlarge the divisor.
    EXPECT_NEAR(protein.getRMSDeltas(summary), std::sqrt((3 * 3 + 4 * 4) / 2.0), 1e-9);
    EXPECT_EQ(proteinOf(summary, {{1, 1, 1, 8, 2}, {2, 1, 1, 7, -1}, {4, 1, 1, 4, 2}}).getFrame(),
              -1);
    EXPECT_EQ(proteinOf(summary, {{4}}).stringify(),
              "zv_protein:{ acc:A, dbIdx: 1, protId:-1, frame: -2, nPeps:0, score:20, "
              "peps: [PEPINFO: {seqs:[, ] PSM:[q:4,p:1]}, ]}");
}

TEST(Protein, KeepsEachMatchToItsOwnPlaces) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    // Built by hand because proteinOf gives each match exactly one place, while here one match has
    // none and another has two.
    zv_protein protein(0, "A", true, 0);
    using Place = zv_protein_match_data::PEPPOS;
    const struct {
        int query;
        std::vector<Place> places;
    } added[] = {
        {1, {}},
        {2,
         {{.start = 3, .end = 6, .psm = zv_peptide::PSM_CROSSLINK_ALPHA},
          {.start = 10, .end = 14, .psm = zv_peptide::PSM_CROSSLINK_BETA}}},
        {4, {{.start = 20, .end = 25}}},
    };
    for (const auto& [query, places] : added) {
        const double score = summary.getPeptide(query, 1).getIonsScore();
        protein.addOnePeptide(summary, query, 1, {places}, score, score, nullptr,
                              zv_peptide::SEARCH_PHASE_PRIMARY, false);
    }
    protein.sortPeptides(summary);
    ASSERT_THAT(queriesOf(protein), ElementsAre(2, 1, 4));
    // Asks for all three parts of the match at position n, so that a place answering for the wrong
    // part, or for a neighbouring match, shows up.
    const auto startsOf = [&](int n) {
        return std::array{protein.getPeptideStart(n, zv_peptide::PSM_COMPLETE),
                          protein.getPeptideStart(n, zv_peptide::PSM_CROSSLINK_ALPHA),
                          protein.getPeptideStart(n, zv_peptide::PSM_CROSSLINK_BETA)};
    };
    EXPECT_THAT(startsOf(1), ElementsAre(-1, 3, 10));
    // Query 1 was added with no place at all. It must answer -1 and not pick up the places of
    // query 2 before it or query 4 after it.
    EXPECT_THAT(startsOf(2), ElementsAre(-1, -1, -1));
    EXPECT_THAT(startsOf(3), ElementsAre(20, -1, -1));
    EXPECT_EQ(protein.getPeptideEnd(1, zv_peptide::PSM_CROSSLINK_BETA), 14);
    // 20 to 25 spans 6 residues; the two crosslinked parts of query 2 span 4 and 5 and are not
    // added together.
    EXPECT_EQ(protein.getLongestPeptideLen(), 6);
}

TEST(Protein, KeepsEveryMultiplicityAndPartOfItsPlaces) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    zv_protein protein(0, "A", true, 0);
    using Place = zv_protein_match_data::PEPPOS;
    // Multiplicities around what fits in a byte, and a part that no match has.
    const auto unknownPart = static_cast<zv_peptide::PSM>(7);
    const struct {
        int query;
        std::vector<Place> places;
    } added[] = {
        {1, {{.start = 1, .end = 4, .multiplicity = 254}}},
        {2,
         {{.start = 3, .end = 6, .multiplicity = 1000, .psm = zv_peptide::PSM_CROSSLINK_ALPHA},
          {.start = 10, .end = 14, .multiplicity = 2, .psm = zv_peptide::PSM_CROSSLINK_BETA}}},
        {3, {{.start = 5, .end = 9, .multiplicity = 255, .frame = -3}}},
        {4, {{.start = 20, .end = 25, .multiplicity = -1}, {.start = 30, .psm = unknownPart}}},
        {5, {{.start = 40, .end = 44, .multiplicity = 70'000, .residueBefore = 'K'}}},
    };
    for (const auto& [query, places] : added) {
        const double score = summary.getPeptide(query, 1).getIonsScore();
        protein.addOnePeptide(summary, query, 1, {places}, score, score, nullptr,
                              zv_peptide::SEARCH_PHASE_PRIMARY, false);
    }
    protein.sortPeptides(summary);
    // Finds the position of a query by search, so the checks do not depend on the sorted order. It
    // gives 0 for a query that is not listed, which is an invalid position.
    const auto numberOf = [&](int query) {
        for (int n = 1; n <= protein.getNumPeptides(); ++n) {
            if (protein.getPeptideQuery(n) == query)
                return n;
        }
        return 0;
    };
    EXPECT_EQ(protein.getPeptideMultiplicity(numberOf(1)), 254);
    EXPECT_EQ(protein.getPeptideMultiplicity(numberOf(2), zv_peptide::PSM_CROSSLINK_ALPHA), 1000);
    EXPECT_EQ(protein.getPeptideMultiplicity(numberOf(2), zv_peptide::PSM_CROSSLINK_BETA), 2);
    EXPECT_EQ(protein.getPeptideStart(numberOf(2), zv_peptide::PSM_CROSSLINK_BETA), 10);
    EXPECT_EQ(protein.getPeptideMultiplicity(numberOf(3)), 255);
    EXPECT_EQ(protein.getPeptideFrame(numberOf(3)), -3);
    EXPECT_EQ(protein.getPeptideMultiplicity(numberOf(4)), -1);
    EXPECT_EQ(protein.getPeptideStart(numberOf(4)), 20);
    EXPECT_EQ(protein.getPeptideStart(numberOf(4), unknownPart), 30);
    // 70,000 does not fit in 16 bits either, so a multiplicity this large must be kept at full
    // width.
    EXPECT_EQ(protein.getPeptideMultiplicity(numberOf(5)), 70'000);
    EXPECT_EQ(protein.getPeptideResidueBefore(numberOf(5)), 'K');
    EXPECT_EQ(protein.getPeptideEnd(numberOf(5)), 44);

    // A copy keeps them too, after the protein it was copied from has gone.
    zv_protein copy(0, "B", true, 0);
    {
        // The copy is made through an intermediate that is destroyed at the end of this block. If
        // copyFrom shared storage with its source, the checks below would read freed memory.
        zv_protein original(0, "A", true, 0);
        original.copyFrom(&protein);
        copy.copyFrom(&original);
    }
    // The numbers come from the first protein's list, so this also relies on the copy keeping the
    // same order.
    EXPECT_EQ(copy.getPeptideMultiplicity(numberOf(2), zv_peptide::PSM_CROSSLINK_ALPHA), 1000);
    EXPECT_EQ(copy.getPeptideStart(numberOf(4), unknownPart), 30);
    EXPECT_EQ(copy.getPeptideMultiplicity(numberOf(5)), 70'000);
}

TEST(Protein, KeepsPlacesFarIntoTheProteinLongOrBackwards) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    zv_protein protein(0, "A", true, 0);
    // Around a start of 2^20 and a length of 4094 residues, and an end before the start.
    const struct {
        int query;
        int start;
        int end;
    } added[] = {{1, -3, 2},
                 {2, 10, 5000},
                 {3, 70, 60},
                 {4, 1 << 20, (1 << 20) + 4},
                 {5, (1 << 20) - 1, (1 << 20) - 1 + 4094}};
    for (const auto& [query, start, end] : added) {
        const double score = summary.getPeptide(query, 1).getIonsScore();
        protein.addOnePeptide(summary, query, 1,
                              {{{.start = start, .end = end, .multiplicity = 1}}}, score, score,
                              nullptr, zv_peptide::SEARCH_PHASE_PRIMARY, false);
    }
    protein.sortPeptides(summary);
    ASSERT_EQ(protein.getNumPeptides(), 5);
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        // Works because the entries are listed by query from 1 without gaps: query n is at index n
        // - 1.
        const auto& expected = added[protein.getPeptideQuery(n) - 1];
        EXPECT_EQ(protein.getPeptideStart(n), expected.start) << expected.query;
        EXPECT_EQ(protein.getPeptideEnd(n), expected.end) << expected.query;
    }
    // 6 residues from -3, 4991 from 10, and 4095 from 2^20 - 1, which covers the 5 from 2^20.
    EXPECT_EQ(protein.getCoverage(), 6 + 4991 + 4095);
    // 10 to 5000 inclusive is 4991 residues, more than the 4095 of query 5.
    EXPECT_EQ(protein.getLongestPeptideLen(), 4991);
}

TEST(Protein, GivesBackTheScoreThatEachMatchWasAddedWith) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    zv_protein protein(0, "A", true, 0);
    // A score corrected for a multiplicity differs from the match's; a negative zero only in its
    // sign.
    const struct {
        int query;
        double score;
        double rawScore;
    } added[] = {{1, 40.5, 40.5}, {2, 37.49, 40.5}, {3, -0.0, 0.0}, {4, 12.25, 12.25}};
    for (const auto& [query, score, rawScore] : added)
        protein.addOnePeptide(summary, query, 1, {{{.start = query, .end = query + 4}}}, score,
                              rawScore, nullptr, zv_peptide::SEARCH_PHASE_PRIMARY, false);
    protein.sortPeptides(summary);
    ASSERT_EQ(protein.getNumPeptides(), 4);
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        const auto& expected = added[protein.getPeptideQuery(n) - 1];
        EXPECT_EQ(protein.getPeptideIonsScore(n), expected.score) << expected.query;
        // -0.0 == 0.0 is true, so the comparison above cannot notice a lost sign.
        EXPECT_EQ(std::signbit(protein.getPeptideIonsScore(n)), std::signbit(expected.score))
            << expected.query;
        EXPECT_EQ(protein.getPeptideStart(n), expected.query);
    }
}

TEST(Protein, GivesBackEveryScoreBitForBitWhateverItsDecimals) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    zv_protein protein(0, "A", true, 0);
    // Two decimals are kept as hundredths, the rest apart: the last entry's in the entry again.
    const double scores[] = {40.5, 1.0 / 3, 0.1 + 0.2, -0.0, 3e7, -7.25};
    // The scores are handed in place of the matches' own, so query 1 is kept with 40.5 although
    // the search gives it 50.
    for (int query = 1; const double score : scores) {
        protein.addOnePeptide(summary, query, 1, {{{.start = query, .end = query + 4}}}, score,
                              score, nullptr, zv_peptide::SEARCH_PHASE_PRIMARY, false);
        ++query;
    }
    protein.sortPeptides(summary);
    ASSERT_EQ(protein.getNumPeptides(), static_cast<int>(std::size(scores)));
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        const double expected = scores[protein.getPeptideQuery(n) - 1];
        // Comparing bits is stricter than ==: it tells -0.0 from 0.0, and it shows that 0.1 + 0.2
        // was not rounded to 0.3 on the way.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(protein.getPeptideIonsScore(n)),
                  std::bit_cast<std::uint64_t>(expected))
            << protein.getPeptideQuery(n);
    }
    // Above the threshold of 30: 40.5 in its entry, 3e7 apart; 1/3, 0.3 and -0.0 apart below it.
    EXPECT_EQ(protein.getNumDisplayPeptides(true), 2);
}

TEST(Protein, PlacesMatchesWithoutAMassByQuery) {
    // The edit sets the mass of query 3 to 0, which means unknown. Queries 2 and 4 keep 800.2 and
    // 1500, and query 3 goes between them by its number.
    OpenSearch search(kSearch, {.edits = {{"summary", "qmass3", "0"}}});
    EXPECT_THAT(queriesOf(proteinOf(search.summary(), {{4}, {3}, {2}})), ElementsAre(2, 3, 4));
}

TEST(Protein, InferenceListsMatchesByMassThenQueryWithUnknownMassesByQuery) {
    // Queries 2 and 4 share a mass; 3 and 6 have none and go among the rest by query.
    const Search search{.queries = {
                            {.matches = {{"PEPTIDEK", 50}}, .mass = 900},
                            {.matches = {{"PEPTIDER", 60}}, .mass = 700},
                            {.matches = {{"PEPTIDES", 70}}, .mass = 750},
                            {.matches = {{"PEPTIDET", 55}}, .mass = 700},
                            {.matches = {{"PEPTIDEV", 45}}, .mass = 800},
                            {.matches = {{"PEPTIDEW", 40}}, .mass = 600},
                        }};
    const struct {
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<int> queries;
    } cases[] = {
        {{}, {6, 2, 4, 3, 5, 1}},
        {{{"qmass3", "0"}, {"qmass6", "0"}}, {2, 3, 4, 5, 1, 6}},
        {{{"qmass1", "0"},
          {"qmass2", "0"},
          {"qmass3", "0"},
          {"qmass4", "0"},
          {"qmass5", "0"},
          {"qmass6", "0"}},
         {1, 2, 3, 4, 5, 6}},
    };
    // With no edits the masses run 600, 700, 700, 750, 800, 900. With queries 3 and 6 unknown the
    // rest stay in the order 2, 4, 5, 1; query 3 goes in before 4, the first with a higher number,
    // and 6 goes last because none is higher.
    for (const auto& c : cases) {
        OpenOptions options;
        for (const auto& [key, value] : c.edits)
            options.edits.push_back({"summary", key, value});
        OpenSearch opened(search, options);
        // The list comes from the summary's own protein inference here, without addOnePeptide or
        // sortPeptides being called by the test.
        const zv_protein* hit = opened.summary().getHit(1);
        ASSERT_NE(hit, nullptr) << "case " << &c - cases;
        EXPECT_EQ(queriesOf(*hit), c.queries) << "case " << &c - cases;
    }
}

TEST(Protein, InferenceListsOneQuerysMatchesByRankWhateverTheirScores) {
    // Query 1's second match outscores its first, so the ranking meets them in the other order;
    // no duplicate is removed, to keep both.
    const Search search{.queries = {
                            {.matches = {{"PEPTIDEK", 40}, {"PEPTIDER", 65}}, .mass = 700},
                            {.matches = {{"PEPTIDES", 50}}, .mass = 800},
                        }};
    using QueryAndRank = std::pair<int, int>;
    const struct {
        std::string mass1;
        std::vector<QueryAndRank> matches;
    } cases[] = {
        {"700", {{1, 1}, {1, 2}, {2, 1}}},
        {"0", {{1, 1}, {1, 2}, {2, 1}}},
        {"900", {{2, 1}, {1, 1}, {1, 2}}},
    };
    // The edited mass moves query 1 around query 2, which stays at 800: 700 puts it before, 900
    // after, and 0 leaves it to the query number. Rank 1 comes before rank 2 in each case,
    // although its score is 40 against 65.
    for (const auto& c : cases) {
        OpenSearch opened(search, {.edits = {{"summary", "qmass1", c.mass1}}});
        const zv_protein* hit =
            opened
                .summary({.flags = Results::ZVRES_GROUP_PROTEINS | Results::ZVRES_DUPE_REMOVE_NONE})
                .getHit(1);
        ASSERT_NE(hit, nullptr) << "mass " << c.mass1;
        std::vector<QueryAndRank> matches;
        for (int n = 1; n <= hit->getNumPeptides(); ++n)
            matches.emplace_back(hit->getPeptideQuery(n), hit->getPeptideP(n));
        EXPECT_EQ(matches, c.matches) << "mass " << c.mass1;
    }
}

TEST(Protein, StaysReadableWhileMatchesAreAddedAndCopiesDeeply) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    zv_protein protein = proteinOf(summary, {{1}});
    EXPECT_EQ(protein.getNumDisplayPeptides(), 1);
    const zv_protein first(0, "C1", true, 0);
    const zv_protein second(0, "C2", true, 0);
    // Even passes add query 2 with the first component and odd ones query 3 with the second, 50
    // times each at the same place.
    for (int i = 0; i < 100; ++i)
        add(protein, summary, {2 + i % 2}, i % 2 ? &second : &first);
    // The list still shows the one match sorted earlier; the hundred additions stay out of sight
    // until the next sortPeptides.
    EXPECT_THAT(queriesOf(protein), ElementsAre(1));

    protein.sortPeptides(summary);
    zv_protein copy = protein;
    // Changes the copy only; the last two checks show that the original does not see the bold
    // mark.
    copy.setPeptideIsBold(1);
    // The 50 repeats of each match collapse into one entry. Query 1 goes last, as its mass of
    // 1200.5 is above 800.2.
    EXPECT_THAT(queriesOf(copy), ElementsAre(2, 3, 1));
    EXPECT_EQ(copy.getPeptideComponentID(2), 2);
    EXPECT_EQ(copy.getNumComponents(), 2);
    EXPECT_EQ(copy.getNumDisplayPeptides(), 1);
    EXPECT_TRUE(copy.anyBoldRedPeptides(summary));
    EXPECT_FALSE(protein.anyBoldRedPeptides(summary));
}

TEST(Protein, NumbersTheComponentsOfItsMatchesFromTheFirstMatchOn) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    const zv_protein first(0, "C1", true, 0);
    const zv_protein second(0, "C2", true, 0);
    const struct {
        int query;
        const zv_protein* component;
        int expected;
    } added[] = {{1, &first, 1}, {2, nullptr, 0}, {4, &second, 2}, {3, &first, 1}};
    zv_protein protein(0, "A", true, 0);
    for (const auto& entry : added)
        add(protein, summary, {entry.query}, entry.component);
    protein.sortPeptides(summary);
    EXPECT_EQ(protein.getNumComponents(), 2);
    // Looks up by query because sorting changes the order from 1, 2, 4, 3 to 2, 3, 1, 4. Component
    // numbers start at 1, a match without a component gets 0, and query 3 reuses the number of
    // query 1.
    for (const auto& entry : added)
        EXPECT_EQ(protein.getPeptideComponentID(protein.getPepNumber(entry.query, 1)),
                  entry.expected)
            << "query " << entry.query;
}

TEST(Protein, GroupsItsMatchesIntoDistinctPeptides) {
    OpenSearch search(kSearch);
    const zv_protein protein = proteinOf(search.summary(), {{1}, {2}, {3}, {4}, {5}, {6}});
    using enum zv_protein::DISTINCT_PEPTIDE_FLAGS;
    // The six matches have four sequences: PEPTIDEK, PEPTIDE, WEAK and MPEPTIDE. Passing true
    // leaves out WEAK, whose score of 20 is below the threshold.
    EXPECT_EQ(protein.getNumDistinctPeptides(true), 3);
    EXPECT_EQ(protein.getNumDistinctPeptides(false), 4);
    // Charge splits PEPTIDE, since query 3 has charge 3, which makes 5. Adding modifications also
    // splits MPEPTIDE, modified in query 5 but not in query 6, which makes 6.
    EXPECT_EQ(protein.getNumDistinctPeptides(false, DPF_SEQUENCE | DPF_CHARGE), 5);
    EXPECT_EQ(protein.getNumDistinctPeptides(false, DPF_SEQUENCE | DPF_CHARGE | DPF_MODS), 6);
    EXPECT_EQ(protein.getNumDistinctPeptides(false, DPF_CHARGE), 2);
    EXPECT_EQ(protein.getDistinctPeptide(1, 1).getPeptideStr(), "WEAK");
    // Group numbers depend on the last argument: WEAK is group 1 when everything counts, but with
    // true it drops out and PEPTIDE takes its number. That group has two matches, query 3 first,
    // and asking for a third gives an empty match with query 0.
    EXPECT_EQ(protein.getNumDistinctPeptideRepeats(1, true), 2);
    EXPECT_EQ(protein.getDistinctPeptide(1, 1, true).getQuery(), 3);
    EXPECT_EQ(protein.getDistinctPeptide(1, 3, true).getQuery(), 0);
}

TEST(Protein, CountsMatchesByTheSequenceThatTheyShowNow) {
    for (const unsigned flags2 :
         {zv_peptidesummary::ZVPEPSUM_NONE, zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE}) {
        OpenSearch search(
            {.queries = {{.matches = {{"PEXTIDEK", 60}}}, {.matches = {{"PELTIDEK", 50}}}}});
        auto& summary = search.summary({.flags2 = flags2});
        EXPECT_EQ(proteinOf(summary, {{1}, {2}}).getNumDistinctPeptides(false), 2);
        zv_peptide* changed = nullptr;
        ASSERT_TRUE(summary.getPeptide(1, 1, changed));
        // Replaces the X at position 3 by L, so PEXTIDEK now shows as PELTIDEK, the sequence of
        // query 2.
        ASSERT_TRUE(changed->setAmbiguityString("3,X,L"));
        const zv_protein protein = proteinOf(summary, {{1}, {2}});
        // Duplicates are marked during sorting, when the change is still there, so this holds with
        // both flags. Query 2 has the lower score, 50 against 60, and is the duplicate.
        EXPECT_EQ(protein.getPeptideDuplicate(2), zv_protein::DUPE_Duplicate);
        // A match that drops its details once sorted loses the change with them.
        const bool dropsDetails = flags2 == zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        EXPECT_EQ(protein.getNumDistinctPeptides(false), dropsDetails ? 2 : 1);
    }
}

TEST(Protein, ListsTheMassesOfAFingerprint) {
    OpenSearch search({.queries = {{.mass = 998.992724, .charge = 1},
                                   {.mass = 1498.992724, .charge = 1},
                                   {.mass = 1998.992724, .charge = 1}},
                       .hits = {{.protein = {"P1"}, .matches = {{2, {}}}}},
                       .type = "PMF"});
    const auto& summary = search.proteinSummary();
    const zv_protein& protein = *summary.getHit(1);
    // Masses are given for the singly protonated ion: 998.992724 plus a proton of 1.007276 is
    // 1000.00. Query 2 is matched by the hit and therefore missing here.
    EXPECT_EQ(protein.getUnmatchedMasses(search.file(), 2), "1000.00, 2000.00");
    // The last argument is the number of decimals; with 0 the decimal point is still written.
    EXPECT_EQ(protein.getMasses(search.file(), summary,
                                zv_protein::MASS_SELECT_MATCH | zv_protein::MASS_NON_SELECT_MATCH,
                                0),
              "1500.");
}

TEST(Protein, NamesEachSimilarProteinOnceInTheOrderAdded) {
    const struct {
        int database;
        const char* accession;
    } added[] = {{1, "M"}, {1, "B"}, {2, "B"}, {1, "M"}, {1, "A"}, {2, "B"}};
    zv_protein lead(0, "LEAD", false, 0);
    for (const auto& [database, accession] : added) {
        // Each of these lives for one pass only, so the lead protein must keep the accession and
        // database itself.
        zv_protein other(0, accession, false, 0);
        other.setDB(database);
        lead.setSimilarProtein(&other);
    }
    std::vector<std::string> accessions;
    std::vector<int> databases;
    // Accession and database together identify a protein: B in database 1 and B in database 2 are
    // two entries, while the repeated 1/M and 2/B are dropped and keep their first place.
    EXPECT_EQ(lead.getSimilarProteins(accessions, databases), 4);
    EXPECT_THAT(accessions, ElementsAre("M", "B", "B", "A"));
    EXPECT_THAT(databases, ElementsAre(1, 1, 2, 1));
    for (const auto& [database, accession] : added)
        EXPECT_TRUE(lead.isSimilarProtein(accession, database)) << database << accession;
    // Each pair misses in its own way: a known accession in the wrong database, an unknown one, an
    // empty one, and a database that was never used.
    for (const auto& [database, accession] : {std::pair(2, "M"), {1, "C"}, {1, ""}, {3, "B"}})
        EXPECT_FALSE(lead.isSimilarProtein(accession, database)) << database << accession;
}

TEST(Protein, NamesEachOfTensOfThousandsOfSupersetsOnceWhenAskedBetweenAdding) {
    constexpr int kProteins = 30'000;
    // Holds each number from 0 to 29,999 twice, so every protein is added again at some random
    // later point.
    std::vector<int> order(2 * kProteins);
    for (int i = 0; i < 2 * kProteins; ++i)
        order[static_cast<std::size_t>(i)] = i % kProteins;
    std::ranges::shuffle(order, std::mt19937(7));
    zv_protein lead(0, "LEAD", false, 0);
    std::set<int> seen;
    std::vector<std::string> expectedAccessions;
    std::vector<std::pair<int, std::int64_t>> expectedIds;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int n = order[i];
        // Two numbers share an accession but differ in database: 6 and 7 are P3 in databases 1 and
        // 2. Looking at the accession alone would lose half of the proteins.
        zv_protein other(0, "P" + std::to_string(n / 2), false, 0);
        other.setDB(1 + n % 2);
        other.setProteinId(n);
        lead.setSimilarProtein(&other);
        // insert reports whether the number is new, so the expected lists hold each protein once,
        // in the order of its first addition.
        if (seen.insert(n).second) {
            expectedAccessions.push_back(other.getAccession());
            expectedIds.emplace_back(other.getDB(), n);
        }
        // Asking now and then sorts in what was added before.
        if (i % 9'999 == 0) {
            EXPECT_TRUE(lead.isSimilarProtein(other.getAccession(), other.getDB()));
        }
    }
    std::vector<std::string> accessions;
    std::vector<int> databases;
    EXPECT_EQ(lead.getSimilarProteins(accessions, databases), kProteins);
    EXPECT_EQ(accessions, expectedAccessions);
    EXPECT_EQ(lead.getSupersetProteinIds(), expectedIds);
    for (int n = 0; n < kProteins; n += 997)
        EXPECT_TRUE(lead.isSimilarProtein("P" + std::to_string(n / 2), 1 + n % 2)) << n;
    // The highest number, 29,999, has the accession P14999, so P15000 is the first that does not
    // exist.
    EXPECT_FALSE(lead.isSimilarProtein("P" + std::to_string(kProteins / 2), 1));
    EXPECT_FALSE(lead.isSimilarProtein("P1", 3));
}

TEST(ProteinRecord, IsWrittenAndReadBack) {
    OpenSearch search(kSearch);
    auto& summary = search.summary();
    Keys similar;
    Keys components;
    zv_protein empty(1, "A", false, 0);
    empty.setGrouping(zv_protein::GROUP_NO);
    // The text is compared exactly, including the trailing space, because setFromCache must be
    // able to read what is written here.
    EXPECT_EQ(
        empty.getForCache(similar, components),
        "A 1 000000000000f03f 000000000000f03f 1 0 0 0 0 0 0 0 0 0 0 0 -2 0 0 0 0 0 000000000000f03f ");

    // The score with error-tolerant matches is read although its fix is not listed.
    const std::string fixes = " 11002 11235 11483 11513 ";
    const std::string record =
        "A B 2 000000000000f03f 000000000000e03f 4 3 5 6 0 1 1 20 19 18 17 16 -1 "
        "7 8 15 14 99 0000000000000040 ";
    zv_protein read(0, "A B", true, 0);
    ASSERT_TRUE(read.setFromCache(record, *summary.getEngine(), {{1, "S"}}, {{2, "C"}}, fixes));
    EXPECT_EQ(read.getScoreWithET(), 2);
    EXPECT_EQ(read.getCoverage(), 99);
    EXPECT_TRUE(read.isSimilarProtein("S", 1));
    // Writing the protein again must reproduce the record it was read from; the keys of similar
    // proteins and components travel beside the record, not in it.
    EXPECT_EQ(read.getForCache(similar, components), record);
    EXPECT_THAT(components, ElementsAre(Pair(2, "C")));

    zv_protein old(0, "A B", true, 0);
    // A record may end before the fields from "7 8 15" on when the list of fixes does not name
    // them. The score with error-tolerant matches then reads 1 instead of the 2 held in the last
    // field.
    ASSERT_TRUE(old.setFromCache(record.substr(0, record.find("7 8 15")), *summary.getEngine(), {},
                                 {}, " "));
    EXPECT_EQ(old.getScoreWithET(), 1);

    // In turn: a record cut off in the middle, the accession alone, a different accession, and one
    // that merely begins with the right accession. The accession may contain a space, so it is
    // checked against the protein's own name. A rejected record must leave the score at 0.
    for (const std::string& damaged : {record.substr(0, record.find("-1")), std::string("A B"),
                                       "A C" + record.substr(3), "A Bx" + record.substr(4)}) {
        zv_protein unread(0, "A B", true, 0);
        EXPECT_FALSE(unread.setFromCache(damaged, *summary.getEngine(), {}, {}, fixes)) << damaged;
        EXPECT_EQ(unread.getScore(), 0);
    }
}

/// Duplicate marking by comparing every pair.
class PairwiseDuplicates {
public:
    // One added match with what the marking needs to know about it. state is what a reader sees,
    // while relations collects the bits of every better match it duplicates, as built in mark.
    struct Item : Entry {
        std::string sequence{};
        std::string mods{};
        double score = 0;
        bool removed = false;
        std::array<int, 2> state{}; ///< With error-tolerant matches, and without.
        std::array<int, 2> relations{};
    };

    // byStart tells whether two places of one match are separate items. All marking happens here,
    // so displayed only reads the result.
    PairwiseDuplicates(const Results& summary, const std::vector<Entry>& entries, bool byStart)
        : summary_(summary) {
        for (const Entry& entry : entries) {
            const zv_peptide match = summary.getPeptide(entry.query, entry.rank);
            items_.push_back(
                {entry, match.getPeptideStr(), match.getVarModsStr(), match.getIonsScore()});
        }
        // Ranks the best score first, then the higher query, then the lower rank, and last the
        // lower start if places count. Negating score and query turns the ascending sort around
        // for these two.
        const auto key = [&](const Item& i) {
            return std::tuple(-i.score, -i.query, i.rank, byStart ? i.start : 0);
        };
        std::ranges::stable_sort(items_, {}, key);
        // Items with equal keys are the same match added again. The sort is stable, so the one
        // added first survives, along with its flags.
        items_.erase(std::ranges::unique(items_, {}, key).begin(), items_.end());

        std::set<std::string> sequences;
        for (const Item& item : items_)
            sequences.insert(item.sequence);
        // Sequences are handled one after the other in alphabetical order. The order matters
        // because an item removed under one sequence no longer meets the matches of the next.
        for (const std::string& sequence : sequences) {
            bool started = false;
            for (Item& item : items_) {
                // Ignored items ranked ahead of the sequence's first item that is not ignored are
                // skipped. Later ignored ones are still marked, and can make a better match the
                // highest of its duplicates.
                started = started || (item.sequence == sequence && !item.ignored);
                if (started && item.sequence == sequence)
                    mark(item);
            }
        }
    }

    // Leaves out removed and ignored items, as the protein's own list does. A multiset is used
    // because the protein lists by mass and this model by score.
    std::multiset<std::array<long, 5>> displayed() const {
        std::multiset<std::array<long, 5>> rows;
        for (const Item& i : items_) {
            if (!i.removed && !i.ignored)
                rows.insert({i.query, i.rank, i.start, i.state[0], i.state[1]});
        }
        return rows;
    }

private:
    // Compares one item with everything ranked above it. It relies on items_ keeping its size,
    // since it walks up to the item's own address.
    void mark(Item& item) {
        for (Item* other = items_.data(); other != &item; ++other) {
            if (other->sequence == item.sequence)
                meet(item, *other,
                     2 | (other->query == item.query) | (other->mods == item.mods) << 2 |
                         (other->start == item.start) << 3);
        }
        // Also meets the better matches of the same query that have other sequences, with relation
        // 1. The walk stops at the first remaining item of the same sequence, at the latest the
        // item itself, so nothing ranked lower is met.
        for (Item& other : items_) {
            if (other.query != item.query || other.removed)
                continue;
            if (other.sequence == item.sequence)
                break;
            meet(item, other, 1);
        }
        // Being a duplicate outweighs being the highest of others, so this overwrites a state set
        // by meet. One better match from the same query is enough for DUPE_DuplicateSameQuery:
        // relations of 14 and 7 collect to 15, whose lowest bit is set.
        for (const int view : {0, 1}) {
            if (item.relations[view] != 0)
                item.state[view] = item.relations[view] & 1 ? zv_protein::DUPE_DuplicateSameQuery
                                                            : zv_protein::DUPE_Duplicate;
        }
    }

    // Applies one relation to a pair in which other ranks higher. A removed item takes no further
    // part, and an ignored one cannot make another a duplicate.
    void meet(Item& item, Item& other, int relation) {
        if (item.removed || other.removed || other.ignored)
            return;
        item.removed = summary_.queryRemoveThisPeptide(relation | Results::dupe_protein_same);
        // If either match is error tolerant, the relation counts only in view 0, which includes
        // such matches; view 1 must look as if they had not been added.
        for (int view = 0;
             !item.removed && view < (item.errorTolerant || other.errorTolerant ? 1 : 2); ++view) {
            item.relations[view] |= relation;
            // Only a state not yet set is changed, so a match that is itself a duplicate of a
            // better one stays so.
            if (other.state[view] == zv_protein::DUPE_NotDuplicate)
                other.state[view] = zv_protein::DUPE_HighestScoringDuplicate;
        }
    }

    // Only a reference, so the summary has to outlive this object.
    const Results& summary_;
    std::vector<Item> items_;
};

TEST(Protein, MarksDuplicatesAsComparingEveryPairWould) {
    constexpr int kQueries = 150;
    std::mt19937 random(1);
    // Takes the remainder directly, because the output of mt19937 is fixed by the standard while
    // that of the distributions differs between libraries. The limit must be positive.
    const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
    Search description;
    for (int query = 0; query < kQueries; ++query) {
        auto& matches = description.queries.emplace_back().matches;
        // Scores start at 60 to 68 and fall by 0 to 2 per rank, so ties within and between queries
        // are frequent. With only two sequences, nearly every match has duplicates.
        for (double score = 60 + below(9); matches.size() < 3; score -= below(3))
            matches.push_back({.sequence = below(3) ? "MAMK" : "MCMK",
                               .score = score,
                               .mods = {{1 + below(3), 1}}});
    }
    OpenSearch search(description);

    for (int round = 0; round < 40; ++round) {
        unsigned removal = Results::ZVRES_DUPE_REMOVE_NONE;
        // Switches on each of the eight kinds of removal with a chance of one in five, so most
        // rounds combine a few and some have none.
        for (int kind = 0; kind < 8; ++kind)
            removal |= below(5) == 0 ? Results::ZVRES_DUPE_REMOVE_A << kind : 0;
        auto& summary = search.summary({.flags = removal});
        for (const int size : {3, 5, 8, 12, 20, 400}) {
            // The largest protein has more places for a sequence than a short list numbers.
            const int places = size > 100 ? 30 : 3;
            std::vector<Entry> entries(size);
            for (Entry& entry : entries)
                entry = {1 + below(std::min(kQueries, size / 2 + 1)),
                         1 + below(3),
                         1 + below(places),
                         40,
                         0,
                         below(3) == 0,
                         below(8) == 0};

            const zv_protein protein = proteinOf(summary, entries);
            std::multiset<std::array<long, 5>> rows;
            for (int n = 1; n <= protein.getNumPeptides(); ++n)
                rows.insert({protein.getPeptideQuery(n), protein.getPeptideP(n),
                             protein.getPeptideStart(n), protein.getPeptideDuplicate(n, true),
                             protein.getPeptideDuplicate(n, false)});
            // Places count as separate items unless ZVRES_DUPE_REMOVE_A is set, in which case one
            // match at several starts is a single item with the start added first.
            ASSERT_EQ(rows, PairwiseDuplicates(summary, entries,
                                               !(removal & Results::ZVRES_DUPE_REMOVE_A))
                                .displayed())
                << "round " << round << ", size " << size;
        }
    }
}

} // namespace
