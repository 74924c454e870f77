// Where the finds of a results database's summary answer otherwise than those of its text twin, as
// the headers say they do.

#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;
using testing::IsEmpty;

/// Query 1 holds PEPTIDEK twice, the weaker one at rank 2; query 2 matches P2 alone.
Search repeatedSearch() {
    // Both tests count on P1, whose best score is 60, being hit 1 and P2, with 55, being hit 2.
    return {.queries = {{.matches = {{"PEPTIDEK", 60, {{"P1"}}}, {"PEPTIDEK", 45, {{"P1"}}}}},
                        {.matches = {{"SAMPLEK", 55, {{"P2"}}}}}}};
}

// Checks the weaker repeat through the protein first, then through the find, so that a difference
// in the lists can't come from a summary that lacks the repeat. `listed` tells whether the find
// should report it; the returned hit is 1 either way.
template <typename Open>
void expectSameQueryRepeat(Open& open, bool listed) {
    zv_peptidesummary& summary = open.summary();
    ASSERT_EQ(summary.getNumberOfHits(), 2);
    const zv_protein& hit = *summary.getHit(1);
    ASSERT_EQ(hit.getAccession(), "P1");
    // The position within P1 of the match of query 1 at rank 2; it must be positive before it can
    // index the duplicate state below.
    const int repeat = hit.getPepNumber(1, 2);
    ASSERT_GT(repeat, 0);
    ASSERT_EQ(hit.getPeptideDuplicate(repeat), zv_protein::DUPE_DuplicateSameQuery);

    std::vector<int> queries, ranks;
    EXPECT_EQ(summary.findPeptides(1, "PEPTIDEK", zv_vorlexresults::FT_PEPTIDE_STRING,
                                   zv_vorlexresults::FC_COMPLETESTR, queries, ranks),
              1);
    // The two lists run in parallel: {1, 1} and {1, 2} mean query 1 rank 1, then query 1 rank 2.
    const std::vector<int> expectedQueries = listed ? std::vector{1, 1} : std::vector{1};
    const std::vector<int> expectedRanks = listed ? std::vector{1, 2} : std::vector{1};
    EXPECT_EQ(queries, expectedQueries);
    EXPECT_EQ(ranks, expectedRanks);
}

TEST(FindsOfBothFormats, OnlyTheDatabaseListsAWeakerRepeatOfTheSameQuery) {
    const Search search = repeatedSearch();
    OpenSearch text(search);
    expectSameQueryRepeat(text, false);
    OpenDatabase database(search);
    expectSameQueryRepeat(database, true);
}

// Returns the accessions left after a third find that fails. The lists are never cleared between
// calls, so what remains shows whether a find replaces or appends.
template <typename Open>
std::vector<std::string> accessionsAfterTwoFinds(Open& open) {
    zv_peptidesummary& summary = open.summary();
    std::vector<std::string> accessions;
    std::vector<int> databases;
    const auto find = [&](int start) {
        return summary.findProteinsByAccession(start, "P", -1, zv_vorlexresults::FC_STARTSTR,
                                               accessions, databases);
    };
    EXPECT_EQ(find(1), 1);
    EXPECT_THAT(accessions, ElementsAre("P1"));
    EXPECT_EQ(find(2), 2);
    // Only the sizes are compared here, since the contents now differ by format.
    EXPECT_EQ(accessions.size(), databases.size());
    // Beyond the last hit nothing is found.
    EXPECT_EQ(find(3), -1);
    return accessions;
}

TEST(FindsOfBothFormats, OnlyTheDatabaseAppendsProteinsToTheCallersLists) {
    const Search search = repeatedSearch();
    OpenSearch text(search);
    // The failed third find empties the lists here, while the database's keep P1 and P2 from the
    // two before it.
    EXPECT_THAT(accessionsAfterTwoFinds(text), IsEmpty());
    OpenDatabase database(search);
    EXPECT_THAT(accessionsAfterTwoFinds(database), ElementsAre("P1", "P2"));
}

} // namespace
} // namespace kestrix_test
