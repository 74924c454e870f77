/*
 * Runs the peptide search against the small database of the fixture and checks which hit it stops
 * at and which pairs of query and rank it reports. The tests go from single items and comparison
 * flags to the order of the walk, the collecting of further ranks, the merging of two files,
 * unusual texts and failed statements. Nearly all of them go through find(), which turns the two
 * output lists into one comparable value. A failed statement stops later searches on the same
 * connection, so tests that expect no result also check that the connection still works where the
 * two could be confused.
 */
#include "summary/sql_cache/find_fixture.hpp"

#include <gmock/gmock.h>

namespace kestrix_test {
namespace {

using Matches = std::vector<std::pair<int, int>>;

// The hit is -1 when nothing was found, while 0 is a real answer: the unassigned matches.
struct Found {
    int hit;
    Matches matches;
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found;
// failures then show the pairs instead of raw bytes.
void PrintTo(const Found& found, std::ostream* out) {
    *out << "hit " << found.hit << ":";
    for (const auto& [query, rank] : found.matches)
        *out << " (" << query << "," << rank << ")";
}

// Starts with empty lists on each call, so results of earlier searches cannot mix in. The two
// lists run in parallel: entry i of both describes one match.
Found find(FakeSearch& search, int start, std::string_view text, FIND_FLAGS item,
           unsigned int flags) {
    std::vector<int> queries;
    std::vector<int> ranks;
    const int hit = findPeptidesInCache(search, start, text, item, flags, queries, ranks);
    Matches matches;
    for (std::size_t i = 0; i < queries.size(); ++i)
        matches.emplace_back(queries[i], ranks[i]);
    return {hit, matches};
}

TEST(SqlFindPeptides, ARowOfAHitStoredAsAFractionIsInNoHit) {
    // A damaged cache lists query 3's match under hit 1.5 too, which no hit by its number finds.
    FakeSearch search;
    // The value stays a real in the integer column and sorts between hits 1 and 2. A walk from hit
    // 1 that cut it to a whole number would answer hit 1, while the sound row for query 3 is in
    // hit 2.
    search.run("INSERT INTO cached_protein_inference__q_p_list VALUES (1, 1.5, 0, 3, 1, 0, NULL, "
               "NULL)");
    const struct {
        FIND_FLAGS item;
        std::string_view text;
    } cases[] = {{FT_PEPTIDE_STRING, "NQMSTR"}, {FT_PEPTIDE_QUERY, "3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(find(search, 1, c.text, c.item, FC_COMPLETESTR), (Found{2, {{3, 1}}})) << c.text;
    }
}

TEST(SqlFindPeptides, FindsEachItemInTheFirstHitThatHoldsIt) {
    FakeSearch search;
    // The three entries cover a residue, a terminus and no residues. LLCKR has a C and PEPTIDEK
    // does not, so modification 1 finds only query 2 in hit 1, whereas the terminus fits both.
    search.fixedMods = {{1, "C"}, {2, "N_term"}, {3, ""}};
    // Some rows rest on details of the data. ZQZ with FC_STRTOK is a set of characters, and the Q
    // alone finds NQMSTR. In P_P the underscore fits any one character, here the E of PEPTIDEK.
    // The text "a" finds query 3 by the A in 000A0000, but query 1 by its summed text Oxidation,
    // since 002000000 has no A. A substring ignores case even with FC_CASE_SENSITIVE, but a
    // complete string does not. The last two rows ask for items this search does not handle.
    const struct {
        FIND_FLAGS item;
        unsigned int flags;
        std::string_view text;
        Found expected;
    } cases[] = {
        {FT_PEPTIDE_STRING, FC_COMPLETESTR, "PEPTIDEK", {1, {{1, 1}}}},
        // The summary's rank 2 of query 1 is the file's rank 3.
        {FT_PEPTIDE_STRING, FC_SUBSTR, "cde", {2, {{1, 2}}}},
        {FT_PEPTIDE_STRING, FC_SUBSTR | FC_CASE_SENSITIVE, "cde", {2, {{1, 2}}}},
        // A library match of an integrated search.
        {FT_PEPTIDE_STRING, FC_STARTSTR, "LL", {1, {{2, 1}}}},
        {FT_PEPTIDE_STRING, FC_STRTOK, "ZQZ", {2, {{3, 1}}}},
        {FT_PEPTIDE_STRING, 0, "anything", {1, {{1, 1}, {2, 1}}}},
        {FT_PEPTIDE_STRING, FC_COMPLETESTR, "peptidek", {-1, {}}},
        {FT_PEPTIDE_STRING, FC_SUBSTR, "P_P", {1, {{1, 1}}}},
        {FT_PEPTIDE_QUERY, 0, "3", {2, {{3, 1}}}},
        {FT_PEPTIDE_CALC_MR, 0, "1500.5", {1, {{2, 1}}}},
        {FT_PEPTIDE_CALC_MR, 0, "1500.6", {-1, {}}},
        // 1500.5 / 2 + 1.007276
        {FT_PEPTIDE_CALC_MZ, 0, "751.26", {1, {{2, 1}}}},
        {FT_PEPTIDE_CALC_MZ, 0, "1500.5", {-1, {}}},
        {FT_PEPTIDE_EXP_MZ, 0, "401.13", {2, {{3, 1}}}},
        {FT_PEPTIDE_EXP_MR, 0, "700", {3, {{4, 1}}}},
        {FT_PEPTIDE_VARMOD, 0, "a", {2, {{1, 2}, {3, 1}}}},
        // PEPTIDEK has no C, so no site of the fixed modification.
        {FT_PEPTIDE_FIXMOD, 0, "1", {1, {{2, 1}}}},
        {FT_PEPTIDE_FIXMOD, 0, "2", {1, {{1, 1}, {2, 1}}}},
        {FT_PEPTIDE_FIXMOD, 0, "3", {-1, {}}},
        // Modification 10 is the letter A, not a 1 followed by a 0.
        {FT_PEPTIDE_VARMOD_BYNAME, 0, "phospho", {2, {{3, 1}}}},
        {FT_PEPTIDE_VARMOD_BYNAME, 0, "acetyl", {1, {{1, 1}}}},
        {FT_PEPTIDE_SLMOD, 0, "carbamid", {1, {{2, 1}}}},
        {FT_PEPTIDE_ETMOD, 0, "16", {3, {{4, 1}}}},
        {FT_PEPTIDE_ETMOD, 0, "15.4", {-1, {}}},
        // The decoy match of query 3 is not the summary's.
        {FT_PEPTIDE_STRING, FC_COMPLETESTR, "DECOYSEQ", {-1, {}}},
        // The file's rank 2 of query 1 is not in the summary.
        {FT_PEPTIDE_STRING, FC_COMPLETESTR, "WWWK", {-1, {}}},
        {static_cast<FIND_FLAGS>(FT_PEPTIDE_STRING | FT_PEPTIDE_QUERY), FC_SUBSTR, "P", {-1, {}}},
        {FT_PROTEIN_ACCESSION, FC_SUBSTR, "ALBU", {-1, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(search, 1, c.text, c.item, c.flags), c.expected)
            << "item " << c.item << ", flags " << c.flags << ", text " << c.text;
    }
    // A failed statement would also give -1, so this shows that the rows expecting -1 really
    // searched and found nothing.
    EXPECT_TRUE(search.connection()->ok()) << search.lastError();
}

TEST(SqlFindPeptides, FindsACrosslinkByEitherPeptide) {
    FakeSearch search;
    addCrosslink(search);
    EXPECT_EQ(find(search, 1, "LINKBK", FT_PEPTIDE_STRING, FC_COMPLETESTR), (Found{3, {{5, 1}}}));
    // The prefix fits both the row of the whole match and that of its first peptide, yet the match
    // is reported once.
    EXPECT_EQ(find(search, 1, "linka", FT_PEPTIDE_STRING, FC_STARTSTR), (Found{3, {{5, 1}}}));
}

TEST(SqlFindPeptides, ToleranceOfErrorTolerantShiftsGrowsWithPeptideMass) {
    FakeSearch search;
    // Switches from the absolute to the relative tolerance.
    search.absolute = -1;
    search.relative = 0.001;
    // 700 Da give a window of 0.7 either side.
    EXPECT_EQ(find(search, 1, "15.5", FT_PEPTIDE_ETMOD, 0), (Found{3, {{4, 1}}}));
    // The stored shift is 15.995: 15.5 is 0.495 away and inside 0.7, 15.2 is 0.795 away and
    // outside.
    EXPECT_EQ(find(search, 1, "15.2", FT_PEPTIDE_ETMOD, 0), (Found{-1, {}}));
}

TEST(SqlFindPeptides, WalksTheHitsAsTheSummaryWalksThem) {
    FakeSearch search;
    // Each row can be traced by its runs. From 3 with FC_LOOP_INTO_UNASSIGNED the walk takes hit
    // 3, then 0, 1 and 2, and meets NQMSTR in hit 2. From 0 without flags it sees the unassigned
    // matches only. Upwards, a start outside 0 to 3 finds nothing here, even with looping.
    const struct {
        int start;
        std::string_view text;
        unsigned int flags;
        int expected;
    } cases[] = {
        {1, "NQMSTR", FC_RESTRICT_TO_HIT, -1},
        {2, "NQMSTR", FC_RESTRICT_TO_HIT, 2},
        {1, "PEPTIDEK", FC_RESTRICT_TO_HIT | FC_LOOP_INTO_UNASSIGNED, 1},
        {3, "NQMSTR", 0, -1},
        {3, "NQMSTR", FC_LOOP_INTO_UNASSIGNED, 2},
        {3, "UNASSIGNEDK", FC_REVERSE, -1},
        {3, "UNASSIGNEDK", FC_REVERSE | FC_LOOP_INTO_UNASSIGNED, 0},
        {2, "UNASSIGNEDK", FC_LOOP_INTO_UNASSIGNED, 0},
        // Downwards the restriction does not count.
        {3, "PEPTIDEK", FC_REVERSE | FC_RESTRICT_TO_HIT, 1},
        {0, "PEPTIDEK", 0, -1},
        {0, "PEPTIDEK", FC_LOOP_FROM_UNASSIGNED, 1},
        {0, "UNASSIGNEDK", 0, 0},
        {4, "PEPTIDEK", FC_LOOP_INTO_UNASSIGNED, -1},
        // Downwards from past the last hit the walk goes on at the last hit.
        {4, "PEPTIDEK", FC_REVERSE, 1},
        {4, "UNASSIGNEDK", FC_REVERSE, -1},
        {9, "UNASSIGNEDK", FC_REVERSE | FC_LOOP_INTO_UNASSIGNED, 0},
        {-1, "PEPTIDEK", FC_LOOP_INTO_UNASSIGNED, -1},
    };
    for (const auto& c : cases) {
        // Each sequence used here lies in a single hit and is compared as a whole, so the answer
        // depends on the walk alone.
        EXPECT_EQ(find(search, c.start, c.text, FT_PEPTIDE_STRING, FC_COMPLETESTR | c.flags).hit,
                  c.expected)
            << "from " << c.start << " with flags " << c.flags << " for " << c.text;
    }
}

TEST(SqlFindPeptides, SearchesOnlyTheHitAskedForWhenTheCallerWalks) {
    FakeSearch search;
    // No flags are needed to reach hit 0 in this mode, and a miss in hit 1 does not go on to hit
    // 2.
    search.allHits = false;
    EXPECT_EQ(find(search, 1, "NQMSTR", FT_PEPTIDE_STRING, FC_COMPLETESTR).hit, -1);
    EXPECT_EQ(find(search, 2, "NQMSTR", FT_PEPTIDE_STRING, FC_COMPLETESTR).hit, 2);
    EXPECT_EQ(find(search, 0, "UNASSIGNEDK", FT_PEPTIDE_STRING, FC_COMPLETESTR).hit, 0);
}

TEST(SqlFindPeptides, AllRanksGivesTheFirstMatchAndEveryHigherRankOfItsQuery) {
    FakeSearch search;
    // Rank 3 of query 1 has matched peaks and rank 2 has none, which only the search by observed
    // m/z takes into account.
    search.matchedPeaks = {{1, 3}};
    // The first match decides the hit, and the higher ranks follow from the query alone: rank 2
    // belongs to hit 2 and rank 3 to no hit, yet both are reported under hit 1.
    EXPECT_EQ(find(search, 1, "1", FT_PEPTIDE_QUERY, FC_SEARCH_ALL_RANKS),
              (Found{1, {{1, 1}, {1, 2}, {1, 3}}}));
    EXPECT_EQ(find(search, 1, "1000", FT_PEPTIDE_EXP_MR, FC_SEARCH_ALL_RANKS),
              (Found{1, {{1, 1}, {1, 2}, {1, 3}}}));
    // A rank that matched no peaks has no m/z of its own.
    EXPECT_EQ(find(search, 1, "501", FT_PEPTIDE_EXP_MZ, FC_SEARCH_ALL_RANKS),
              (Found{1, {{1, 1}, {1, 3}}}));
    // With no rank above 1 to try, only the match itself remains, although rank 3 still has
    // matched peaks.
    search.maxRanks = 1;
    EXPECT_EQ(find(search, 1, "501", FT_PEPTIDE_EXP_MZ, FC_SEARCH_ALL_RANKS), (Found{1, {{1, 1}}}));
}

TEST(SqlFindPeptides, AppendsToWhatTheListsHold) {
    FakeSearch search;
    // Entries already there must survive in front, and both lists must grow by the same number, or
    // the pairs would no longer line up.
    std::vector<int> queries{99};
    std::vector<int> ranks{9};
    EXPECT_EQ(findPeptidesInCache(search, 1, "PEPTIDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR, queries,
                                  ranks),
              1);
    EXPECT_EQ(queries, (std::vector<int>{99, 1}));
    EXPECT_EQ(ranks, (std::vector<int>{9, 1}));
}

/// A second results file, whose queries are 5 to 8 of the summary.
void addSecondFile(FakeSearch& search) {
    // Must come before the inserts and the listing: it creates the schema vxq_db_1 and the shift
    // of 4.
    search.addFile();
    // LLCKR is in file 0 too, but in hit 1, while this one is put in hit 3, so the direction of
    // the walk decides which file answers. Protein ids count per file: 1 is KERA_HUMAN here and
    // ALBU_HUMAN in file 0.
    search.run("INSERT INTO vxq_db_1.psm__peptides VALUES"
               "(1,1,0,0,1000.0,0.0,'PEPTIDEK','0000000000',''),"
               "(2,1,0,0,900.0,0.0,'KERAPEPK','0000000000',''),"
               "(3,1,0,0,1500.5,0.0,'LLCKR','0000000','');"
               "INSERT INTO vxq_db_1.psm__proteins VALUES (1,1,0,0,2),(2,1,0,0,1),(3,1,0,0,5);"
               "INSERT INTO vxq_db_1.protein__data VALUES"
               "(1,0,1,'KERA_HUMAN','Keratin'),(2,0,1,'ALBU_HUMAN','Serum albumin'),"
               "(5,0,1,'MYG_HORSE','Myoglobin');");
    search.listMatches(1, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
}

TEST(SqlFindPeptides, MergesTheFilesByWhereTheWalkMeetsTheirHits) {
    FakeSearch search;
    addSecondFile(search);
    // Both files find hit 1: the first file's matches come first.
    EXPECT_EQ(find(search, 1, "PEPTIDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR),
              (Found{1, {{1, 1}, {5, 1}}}));
    EXPECT_EQ(find(search, 1, "KERAPEPK", FT_PEPTIDE_STRING, FC_COMPLETESTR), (Found{2, {{6, 1}}}));
    // File 0 finds hit 1, file 1 hit 3.
    EXPECT_EQ(find(search, 1, "LL", FT_PEPTIDE_STRING, FC_STARTSTR), (Found{1, {{2, 1}}}));
    // Downwards hit 3 comes first, so file 1 wins although file 0 is searched for the same text
    // and has a match in hit 1.
    EXPECT_EQ(find(search, 3, "LL", FT_PEPTIDE_STRING, FC_STARTSTR | FC_REVERSE),
              (Found{3, {{7, 1}}}));
    // The walk takes hit 2, then 0 and 1. Hit 3 is never reached, so file 1 adds nothing.
    EXPECT_EQ(find(search, 2, "LL", FT_PEPTIDE_STRING,
                   FC_STARTSTR | FC_RESTRICT_TO_HIT | FC_LOOP_INTO_UNASSIGNED),
              (Found{1, {{2, 1}}}));
    // The number is the summary's: 7 less the shift of 4 is query 3 of file 1.
    EXPECT_EQ(find(search, 3, "7", FT_PEPTIDE_QUERY, 0), (Found{3, {{7, 1}}}));
}

TEST(SqlFindPeptides, HostileTextsLeaveTheConnectionWorking) {
    FakeSearch search;
    std::string everyByte;
    // Starts at 1 because the zero byte has cases of its own below. The long text repeats these
    // 255 bytes eight times, 2040 characters in all.
    for (int byte = 1; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    std::string longText;
    while (longText.size() < 2000)
        longText += everyByte;
    // The lengths given with the zero bytes keep std::string from stopping at them. A search that
    // cut the text there would look for PEP and find PEPTIDEK in hit 1, so the expected -1 shows
    // that the whole text is used. Likewise the Q behind a zero byte must still find NQMSTR in hit
    // 2.
    const struct {
        std::string text;
        unsigned int flags;
        int expected;
    } cases[] = {
        {"PEP'TIDEK", FC_SUBSTR, -1},
        {"'); DROP TABLE cached_protein_inference__q_p_list; --", FC_COMPLETESTR, -1},
        {std::string("PEP\0TIDEK", 9), FC_SUBSTR, -1},
        {std::string("PEP\0TIDEK", 9), FC_COMPLETESTR, -1},
        {std::string(1, '\0'), FC_STRTOK, -1},
        {std::string("\0Q", 2), FC_STRTOK, 2},
        {longText, FC_STRTOK, 1},
        {std::string(2000, 'Q'), FC_STRTOK, 2},
        {longText, FC_SUBSTR, -1},
        {"", FC_STRTOK, -1},
        {"", FC_SUBSTR, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(search, 1, c.text, FT_PEPTIDE_STRING, c.flags).hit, c.expected)
            << c.text.size() << " characters, flags " << c.flags;
        // What these searches find does not matter; they run so that the checks after the loop
        // would notice a statement that failed.
        for (const FIND_FLAGS item :
             {FT_PEPTIDE_VARMOD, FT_PEPTIDE_VARMOD_BYNAME, FT_PEPTIDE_SLMOD, FT_PEPTIDE_QUERY})
            find(search, 1, c.text, item, c.flags);
    }
    EXPECT_TRUE(search.connection()->ok()) << search.lastError();
    EXPECT_EQ(search.errors.getNumberOfErrors(), 0);
    // A last plain search proves that the table is still there and still read.
    EXPECT_EQ(find(search, 1, "PEPTIDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR).hit, 1);
}

TEST(SqlFindPeptides, AFailedStatementIsRecordedAndEndsTheSearchesOfTheConnection) {
    FakeSearch search;
    // Makes the next search fail inside SQLite, as its statement needs this table.
    search.run("DROP TABLE vxq_db_0.psm__sl_mods");
    EXPECT_EQ(find(search, 1, "carbamid", FT_PEPTIDE_SLMOD, 0), (Found{-1, {}}));
    EXPECT_FALSE(search.connection()->ok());
    EXPECT_EQ(search.errors.getLastError(), kReadError);
    EXPECT_THAT(search.lastError(), testing::HasSubstr("psm__sl_mods"));
    // PEPTIDEK is in the data and its search does not need the dropped table, so -1 here comes
    // from the connection staying in its failed state.
    EXPECT_EQ(find(search, 1, "PEPTIDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR).hit, -1);
}

TEST(SqlFindPeptides, AWalkWithoutHitsFindsNothing) {
    FakeSearch search;
    std::vector<int> queries;
    std::vector<int> ranks;
    // The rows of hits 1 to 3 are still in the cache; the number of hits alone keeps the walk from
    // them.
    search.hits = 0;
    EXPECT_EQ(findPeptidesInCache(search, 1, "P", FT_PEPTIDE_STRING, FC_SUBSTR, queries, ranks),
              -1);
    EXPECT_EQ(findPeptidesInCache(search, 1, "P", FT_PEPTIDE_STRING, FC_SUBSTR | FC_REVERSE,
                                  queries, ranks),
              -1);
    // Both searches above share these lists, so this also shows that a search without a result
    // appends nothing.
    EXPECT_TRUE(queries.empty());
    // Only the unassigned matches are left to reach.
    EXPECT_EQ(findPeptidesInCache(search, 1, "UNASSIGNEDK", FT_PEPTIDE_STRING,
                                  FC_COMPLETESTR | FC_REVERSE | FC_LOOP_INTO_UNASSIGNED, queries,
                                  ranks),
              0);
}

} // namespace
} // namespace kestrix_test
