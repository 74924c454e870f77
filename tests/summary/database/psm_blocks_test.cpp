// The blocks of ten queries from which a results-database summary reads its matches.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/psm_blocks.hpp"
#include "support/counted_statements.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <latch>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal::vxq_cached_data;
using zentavo::zv_peptide;
using zentavo::zv_vorlexresfile_vxq;

/// `count` queries, query q matching "PEPTIDEK" with score q in protein P1.
Search numberedSearch(int count) {
    // Match q of the search carries the score q, so a test can tell from ionsScore alone which
    // query a row was read from. Queries count from 1 and the vector from 0: query 9 is
    // search.queries[8], as the tests that add a match to it rely on. A count of 0 gives a search
    // without queries.
    Search search;
    for (int q = 1; q <= count; ++q)
        search.queries.push_back({.matches = {{"PEPTIDEK", static_cast<double>(q), {{"P1"}}}}});
    return search;
}

// A results database in a directory of its own, written and then opened. The members build on one
// another in the order declared: the path comes from the directory, and the file is opened from
// the path. They are destroyed in reverse, so the file is closed before the directory object goes.
struct Database {
    TemporaryDirectory directory;
    std::string path = directory.path("F000001.vxq");
    std::unique_ptr<zv_vorlexresfile_vxq> file;

    // The changes in `sql` go in with the writing, before the file is opened, so the reader meets
    // a finished database. The layout's other settings keep their defaults; tests that want tables
    // without keys call writeResultsDatabase() themselves.
    explicit Database(const Search& search, std::vector<std::string> sql = {}) {
        writeResultsDatabase(path, search, {.sql = std::move(sql)});
        file = std::make_unique<zv_vorlexresfile_vxq>(path.c_str());
    }
};

// Rows are added as ranks 2, 5, 1, 3 and must come out as 1, 2, 3, 5. Every row gets a text too
// long for a string's own buffer and an entry in two lists, so that emptying the rows leaves
// storage with something in it for the second half to look for.
TEST(PsmBlocks, RankedRowsKeepRankOrderAndComeBackFreshOnceEmptied) {
    RankedRows rows;
    for (const int rank : {2, 5, 1, 3}) {
        PeptideRow& row = rows[rank];
        row.missedCleavages = rank;
        row.sequence = "A SEQUENCE LONGER THAN A SHORT STRING";
        row.monolinks.push_back({.site = rank});
        row.substitutions.push_back({.site = rank});
    }
    // Asking for a rank that is held gives the row already there, at the same address that find()
    // gives, rather than a second row.
    EXPECT_EQ(&rows[5], rows.find(5));
    std::vector<int> ranks;
    for (const auto& [rank, row] : rows) {
        ranks.push_back(rank);
        EXPECT_EQ(row.missedCleavages, rank);
    }
    EXPECT_EQ(ranks, (std::vector<int>{1, 2, 3, 5}));
    // A rank without a row is null from find() and an exception from at(), so callers that are not
    // sure of a rank have to use find().
    EXPECT_EQ(rows.find(4), nullptr);
    EXPECT_THROW(rows.at(4), std::out_of_range);

    rows.clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.find(2), nullptr);
    // Ranks 3 and 1 both had rows before the clear. A row that is made again must look like one
    // never filled in: no texts, no list entries, and a missedCleavages of -1, not the 3 or 1 that
    // was stored there.
    for (const int rank : {3, 1}) {
        const PeptideRow& row = rows[rank];
        EXPECT_EQ(row.missedCleavages, -1);
        EXPECT_TRUE(row.sequence.empty());
        EXPECT_TRUE(row.monolinks.empty());
        EXPECT_TRUE(row.substitutions.empty());
        EXPECT_EQ(row.linkerSites.size(), 0);
    }
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.begin()->first, 1);
}

/// Every number and text of `row`, and its lists' sites, so that two rows can be compared.
auto fieldsOf(const PeptideRow& row) {
    // The two lists are joined into one, monolinks first: a row with a monolink at site 3 and a
    // substitution at site 4 gives {3, 4}. Of a list's entries the site alone is compared, and of
    // linkerSites the size alone. Doubles are compared with ==, under which -0.0 equals 0.0 and a
    // NaN differs from itself; tests that care about either compare the bits besides.
    std::vector<int> sites;
    for (const MonolinkSite& site : row.monolinks)
        sites.push_back(site.site);
    for (const Substitution& substitution : row.substitutions)
        sites.push_back(substitution.site);
    return std::tuple(row.missedCleavages, row.peaksUsedFromIons1, row.peaksUsedFromIons2,
                      row.peaksUsedFromIons3, row.ionsMatched, row.linkerSites.size(), sites,
                      std::vector{row.ionSeriesFound, row.sequence, row.quantComponentName,
                                  row.varModsString, row.summedModsString, row.summedModsPrimaryNl,
                                  row.localModsString, row.primaryNl, row.localModsPrimaryNl},
                      row.peptideMr, row.delta, row.ionsScore);
}

// Follows rows through put, copyTo, take and erase by key. copyTo leaves the row held, take gives
// it and lets it go, and a later put under the same key wins. Rows with lists or very long texts
// are held in another way than packed ones, and the caller must not notice which way was used.
TEST(PsmBlocks, PackedRowsGiveBackEveryFieldOfTheRowPutLast) {
    // Each field is its own function of n, so that two fields swapped, or a length off by one,
    // shows up as a difference. rowOf(3) has the counts 3, 4, 5, 6 and 7, the sequence "KKK", the
    // modifications "00000" and a delta of -0.75. Even n and multiples of 3 leave one text empty
    // between others that are not.
    const auto rowOf = [](int n) {
        PeptideRow row;
        row.missedCleavages = n;
        row.peaksUsedFromIons1 = n + 1;
        row.peaksUsedFromIons2 = n + 2;
        row.peaksUsedFromIons3 = n + 3;
        row.ionsMatched = n + 4;
        row.ionSeriesFound = "0002000000000000000";
        row.sequence = std::string(static_cast<std::size_t>(n), 'K');
        row.quantComponentName = n % 2 == 0 ? "" : "heavy";
        row.varModsString = std::string(static_cast<std::size_t>(n) + 2, '0');
        // The length is given because a string made from the literal alone would end at the first
        // zero byte. The five characters are '0', a zero byte, 'x', '1' and the literal's closing
        // zero byte, so a zero byte inside a text and one at its end both have to survive.
        row.summedModsString = std::string("0\0x1", 5);
        row.summedModsPrimaryNl = "01";
        row.localModsString = n % 3 == 0 ? "" : "00300";
        row.primaryNl = "0";
        row.localModsPrimaryNl = "00100";
        row.peptideMr = 1000.5 + n;
        row.delta = -0.25 * n;
        row.ionsScore = 12.75 + n;
        return row;
    };
    PeptideRow withLists = rowOf(7);
    withLists.monolinks.push_back({.site = 3, .modNum = 1, .neutralLossIndex = 2});
    withLists.substitutions.push_back({.site = 4, .ambiguous = 'X', .residue = 'L'});

    // A text longer than a packed row's lengths reach is held whole.
    PeptideRow withLongText = rowOf(11);
    // 70,001 characters, past the 65,535 that a packed length can say.
    withLongText.ionSeriesFound = std::string(70000, '1') + "2";

    PackedRows rows;
    for (int n = 1; n <= 40; ++n)
        rows.put(static_cast<std::uint64_t>(n), rowOf(n));
    // Keys 7, 9 and 11 already hold packed rows from the loop. They are replaced by a row with
    // lists, by another packed row and by a row with a long text, so a packed row gives way both
    // to its own kind and to rows held whole.
    rows.put(7, withLists);
    rows.put(9, rowOf(90)); // replaces the row put before under the same key
    rows.put(11, withLongText);
    EXPECT_FALSE(rows.contains(41));

    // The row taken into keeps nothing of what it held before.
    PeptideRow into = withLists;
    ASSERT_TRUE(rows.copyTo(3, into));
    EXPECT_EQ(fieldsOf(into), fieldsOf(rowOf(3)));
    for (const auto& [key, expected] : {std::pair{std::uint64_t{7}, withLists},
                                        {9, rowOf(90)},
                                        {11, withLongText},
                                        {1, rowOf(1)},
                                        {40, rowOf(40)}}) {
        // `into` is used again for every key without being cleared, so a row with lists is
        // followed by one without and a long text by a short one. Anything left from the row
        // before would show in the comparison. The second take finds nothing, as the first let the
        // row go.
        ASSERT_TRUE(rows.take(key, into)) << key;
        EXPECT_EQ(fieldsOf(into), fieldsOf(expected)) << key;
        EXPECT_FALSE(rows.contains(key));
        EXPECT_FALSE(rows.take(key, into));
    }
    EXPECT_TRUE(rows.contains(3));
    // A row taken can be put again.
    rows.put(7, rowOf(70));
    ASSERT_TRUE(rows.copyTo(7, into));
    EXPECT_EQ(fieldsOf(into), fieldsOf(rowOf(70)));
    // Keys 1, 9, 11 and 40 were taken above and 7 was put back, so the keys still held are 2 to 8,
    // 10 and 12 to 39. Erasing them must leave the table empty, and a table emptied that way must
    // still take rows.
    for (std::uint64_t key = 2; key <= 39; ++key) {
        if (key != 9 && key != 11)
            rows.erase(key);
    }
    EXPECT_TRUE(rows.empty());
    rows.put(5, rowOf(5));
    ASSERT_TRUE(rows.take(5, into));
    EXPECT_EQ(fieldsOf(into), fieldsOf(rowOf(5)));
}

TEST(PsmBlocks, PackedRowsGiveBackTextsOfDigitsAndNumbersAtTheirLimitsAsPut) {
    // Texts of digits are held two digits to a byte; any other character has the text held as it
    // stands. The numbers come back bit for bit.
    const std::vector<std::string> texts = {
        "0",
        "00",
        "000",
        "0123456789",
        "9876543210",
        "000000000100000000000",
        "0a",
        "a0",
        "012/",
        "09:",
        ".5",
        std::string("01\0"
                    "2",
                    4),
        "   ",
        "0 1",
        "-1",
        "+2",
        "\xff\x09",
        std::string(999, '7'),
    };
    // The ends of the ranges of int and double, both zeros, the least denormal and an infinity.
    // -64 and 63 are the ends of what seven bits hold with a sign.
    const struct {
        int integer;
        double real;
    } numbers[] = {
        {0, 0.0},
        {-1, -0.0},
        {std::numeric_limits<int>::min(), std::numeric_limits<double>::denorm_min()},
        {std::numeric_limits<int>::max(), -std::numeric_limits<double>::infinity()},
        {-64, std::numeric_limits<double>::max()},
        {63, 2182.043866},
    };
    // Spreads the numbers and texts over the fields with a different shift for each, so that
    // neighbouring fields seldom hold the same value. For n = 1 the missed cleavages are -1, the
    // matched ions the least int, and the mass -0.0 with a delta of 0.0.
    const auto rowOf = [&](std::size_t n) {
        PeptideRow row;
        const auto integerOf = [&](std::size_t shift) {
            return numbers[(n + shift) % std::size(numbers)].integer;
        };
        const auto& number = numbers[n % std::size(numbers)];
        row.missedCleavages = number.integer;
        row.ionsMatched = integerOf(1);
        row.peaksUsedFromIons1 = integerOf(2);
        row.peaksUsedFromIons2 = integerOf(3);
        row.peaksUsedFromIons3 = integerOf(5);
        row.peptideMr = number.real;
        row.delta = -number.real;
        row.ionsScore = number.real / 3;
        // Among the texts, "012/" and "09:" end in the characters that stand just before '0' and
        // just after '9' in ASCII. A test for digits that is off by one at either end would pack
        // them as digits and give back something else.
        row.sequence = texts[n % texts.size()];
        row.varModsString = texts[(n + 1) % texts.size()];
        row.ionSeriesFound = texts[(n + 5) % texts.size()];
        row.localModsString = n % 2 == 0 ? "" : texts[(n + 7) % texts.size()];
        row.quantComponentName = texts[(n + 11) % texts.size()];
        return row;
    };
    // Compares the doubles by their bits, because fieldsOf() cannot tell -0.0 from 0.0. Row 0 has
    // a mass of 0.0 and a delta of -0.0, and a sign lost there would pass it.
    const auto bitsOf = [](const PeptideRow& row) {
        return std::tuple(std::bit_cast<std::uint64_t>(row.peptideMr),
                          std::bit_cast<std::uint64_t>(row.delta),
                          std::bit_cast<std::uint64_t>(row.ionsScore));
    };
    // 324 rows. There are 18 texts and 6 pairs of numbers, so the contents repeat after 18 rows
    // and each of them is held 18 times, under different keys and at different places in the
    // table.
    constexpr std::size_t kRows = 3 * 18 * 6;
    PackedRows rows;
    for (std::size_t n = 0; n < kRows; ++n)
        rows.put(n, rowOf(n));
    PeptideRow into;
    for (std::size_t n = 0; n < kRows; ++n) {
        ASSERT_TRUE(rows.take(n, into)) << n;
        EXPECT_EQ(fieldsOf(into), fieldsOf(rowOf(n))) << n;
        EXPECT_EQ(bitsOf(into), bitsOf(rowOf(n))) << n;
    }
    EXPECT_TRUE(rows.empty());
}

// prefetch() may only make later reads quicker. The rows given back afterwards have to be the
// same, whatever keys it was handed: held, let go or never put.
TEST(PsmBlocks, PackedRowsPrefetchedForAnyKeysGiveBackTheSameRows) {
    const auto rowOf = [](int n) {
        PeptideRow row;
        row.sequence = std::string(static_cast<std::size_t>(n), 'K');
        row.varModsString = std::string(static_cast<std::size_t>(n) + 2, '0');
        row.ionsScore = 12.75 + n;
        return row;
    };
    PackedRows rows;
    // An empty table has nothing to fetch.
    const std::vector<std::uint64_t> nothingHeld = {1, 0, ~std::uint64_t{0}};
    rows.prefetch(nothingHeld);
    for (int n = 1; n <= 100; ++n)
        rows.put(static_cast<std::uint64_t>(n), rowOf(n));
    // A row held whole, rows let go, rows of texts without a byte, and keys never held; more
    // keys than are fetched in one step.
    PeptideRow whole = rowOf(50);
    whole.ionSeriesFound = std::string(70000, '1');
    rows.put(50, whole);
    // A row with an empty sequence and the two-character text "00" takes the place of the row put
    // under 60 by the loop.
    rows.put(60, rowOf(0));
    PeptideRow into;
    ASSERT_TRUE(rows.take(7, into));
    rows.erase(8);
    // The keys run past both ends of those held: 0 and 101 to 140 were never put, 7 was taken and
    // 8 erased. The largest key of all comes last.
    std::vector<std::uint64_t> keys;
    for (std::uint64_t key = 0; key <= 140; ++key)
        keys.push_back(key);
    keys.push_back(~std::uint64_t{0});
    rows.prefetch(keys);
    for (int n = 1; n <= 100; ++n) {
        const auto key = static_cast<std::uint64_t>(n);
        // All the keys but 7 and 8 still give their row. Key 50 gives the one held whole and key
        // 60 the one that replaced rowOf(60). The table is empty at the end, so the prefetch has
        // added nothing.
        ASSERT_EQ(rows.take(key, into), n != 7 && n != 8) << n;
        if (n == 7 || n == 8)
            continue;
        EXPECT_EQ(fieldsOf(into), fieldsOf(n == 50 ? whole : rowOf(n == 60 ? 0 : n))) << n;
    }
    EXPECT_TRUE(rows.empty());
}

TEST(PsmBlocks, PackedRowsFindEachOfManyKeysWhileRowsAreTakenAndPutAgain) {
    // The keys of matches of several queries, kinds and ranks, as a read ahead holds them, put in
    // rounds: each round takes some of the rows held and puts others, some under keys let go.
    const auto keyOf = [](int n) { return MatchesAhead::key(1 + n / 30, n % 3, 1 + (n / 3) % 10); };
    // The sequence tells the key and the score tells the round: n = 47 put in round 2 has a score
    // of 48. A row left over from an earlier round under the same key would therefore be noticed.
    const auto rowOf = [](int n, int round) {
        PeptideRow row;
        row.sequence = "PEPTIDE" + std::to_string(n);
        row.ionsScore = n + 0.5 * round;
        return row;
    };
    // Thirty numbers in a row share a query, as three kinds of ten ranks, so no two numbers give
    // the same key. n = 47 is query 2, kind 2, rank 5, and 6,000 numbers reach query 200.
    constexpr int kKeys = 6000;
    PackedRows rows;
    // The plain map is the model against which the packed table is checked: each put, take and
    // erase of `rows` is done to `held` as well, or is checked against it.
    std::map<int, int> held; // by key's number, the round of the row held
    for (int round = 0; round < 4; ++round) {
        // Round 0 puts every second number, round 1 every third from 1, and so on, while the takes
        // below step by 3, 4, 5 and 6. Round 0 puts 0, 2, 4, 6 and takes 0 and 6; round 1 replaces
        // the row of 4 and puts new ones under 1 and 7.
        for (int n = round; n < kKeys; n += 2 + round) {
            rows.put(keyOf(n), rowOf(n, round));
            held[n] = round;
        }
        PeptideRow into;
        for (int n = 0; n < kKeys; n += 3 + round) {
            const auto found = held.find(n);
            ASSERT_EQ(rows.take(keyOf(n), into), found != held.end()) << n;
            if (found == held.end())
                continue;
            EXPECT_EQ(into.sequence, rowOf(n, found->second).sequence);
            EXPECT_DOUBLE_EQ(into.ionsScore, rowOf(n, found->second).ionsScore);
            held.erase(found);
        }
        // After each round all 6,000 keys are asked for, those never put among them, so a key that
        // became unreachable when another was taken is found out in the round where it happened.
        for (int n = 0; n < kKeys; ++n)
            ASSERT_EQ(rows.contains(keyOf(n)), held.contains(n)) << round << " " << n;
    }
    PeptideRow into;
    // What is left is copied and then erased, not taken, so the other way of letting a row go
    // empties the table too. `held` itself is not changed while it is iterated over.
    for (const auto& [n, round] : held) {
        ASSERT_TRUE(rows.copyTo(keyOf(n), into));
        EXPECT_DOUBLE_EQ(into.ionsScore, rowOf(n, round).ionsScore);
        rows.erase(keyOf(n));
    }
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(rows.contains(keyOf(0)));
}

// takeInto() is handed a function that gives the row to write into, instead of the row. It may
// call that function only once it has found the key, which is why the calls are counted here.
TEST(PsmBlocks, PackedRowsTakenIntoALentRowAskForItOnlyWhereARowIsHeld) {
    // A reader lends the row of a slot that a caller may still be reading: a key without a row
    // must leave it as it was, and a key whose row was taken must too.
    PeptideRow packed;
    packed.sequence = "PEPTIDEK";
    packed.ionsScore = 41.5;
    PeptideRow whole = packed; // a row with a list is held whole
    whole.substitutions.push_back({.site = 3, .ambiguous = 'X', .residue = 'L'});
    const std::uint64_t packedKey = MatchesAhead::key(7, 0, 2);
    const std::uint64_t wholeKey = MatchesAhead::key(8, 0, 1);
    PackedRows rows;
    rows.put(packedKey, packed);
    rows.put(wholeKey, whole);
    PeptideRow lent;
    lent.sequence = "LENT";
    int asked = 0;
    const auto lend = [&]() -> PeptideRow& {
        ++asked;
        return lent;
    };
    // This key differs from packedKey in the kind alone, with the same query and rank. Neither may
    // the function be called nor the lent row touched.
    EXPECT_FALSE(rows.takeInto(MatchesAhead::key(7, 1, 2), lend));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(lent.sequence, "LENT");

    ASSERT_TRUE(rows.takeInto(packedKey, lend));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lent.sequence, "PEPTIDEK");
    EXPECT_DOUBLE_EQ(lent.ionsScore, 41.5);
    EXPECT_FALSE(rows.contains(packedKey));
    // The row was taken just above, so its key is now as good as never held, and the count stays
    // at 1.
    EXPECT_FALSE(rows.takeInto(packedKey, lend));
    EXPECT_EQ(asked, 1);

    // A row held whole goes the same way into the same lent row, which still holds the packed row
    // from before. The list has to come along with it.
    ASSERT_TRUE(rows.takeInto(wholeKey, lend));
    ASSERT_EQ(lent.substitutions.size(), 1U);
    EXPECT_EQ(lent.substitutions[0].residue, 'L');
    EXPECT_TRUE(rows.empty());
}

// A lean table drops the details of a row as it is put: delta, matched ions, peaks used, ion
// series, the neutral loss texts and the component. The sequence, mass, score, missed cleavages
// and modification texts stay.
TEST(PsmBlocks, PackedRowsHeldLeanGiveBackTheirMatchAndNoneOfItsDetails) {
    PeptideRow full;
    full.missedCleavages = 2;
    full.peptideMr = 1234.5678;
    full.ionsScore = 57.25;
    full.sequence = "SAMPLERK";
    full.varModsString = "000200000";
    full.summedModsString = "0001";
    full.localModsString = "0000X";
    full.delta = -0.0125;
    full.ionsMatched = 9;
    full.peaksUsedFromIons1 = 33;
    full.peaksUsedFromIons2 = 4;
    full.peaksUsedFromIons3 = 5;
    full.ionSeriesFound = "0002002000000000000";
    full.primaryNl = "01";
    full.summedModsPrimaryNl = "2";
    full.localModsPrimaryNl = "3";
    full.quantComponentName = "heavy";
    PeptideRow listed = full; // held whole, with its details
    listed.monolinks.push_back({.site = 2, .modNum = 1, .neutralLossIndex = 0});

    PackedRows rows;
    rows.put(MatchesAhead::key(1, 0, 1), full);
    // The setting counts at the moment of a put. The row put under query 1 before this line keeps
    // its details, that of query 2 loses them, and that of query 3 keeps them because a row with a
    // list is held whole.
    rows.holdLean(true);
    rows.put(MatchesAhead::key(2, 0, 1), full);
    rows.put(MatchesAhead::key(3, 0, 1), listed);

    PeptideRow lean; // what a lean row holds, and the details as PeptideRow() makes them
    lean.missedCleavages = full.missedCleavages;
    lean.peptideMr = full.peptideMr;
    lean.ionsScore = full.ionsScore;
    lean.sequence = full.sequence;
    lean.varModsString = full.varModsString;
    lean.summedModsString = full.summedModsString;
    lean.localModsString = full.localModsString;
    const std::pair<int, const PeptideRow*> expected[] = {{1, &full}, {2, &lean}, {3, &listed}};
    // Starting from a full row makes the lean case strict: the take for query 2 has to set the
    // details back to those of a new row and may not just leave them unwritten.
    PeptideRow into = full; // storage left over from an earlier row
    for (const auto& [query, row] : expected) {
        SCOPED_TRACE(query);
        ASSERT_TRUE(rows.take(MatchesAhead::key(query, 0, 1), into));
        EXPECT_EQ(fieldsOf(into), fieldsOf(*row));
    }
    // Emptying the table by taking its rows does not end the setting, which holds until holdLean()
    // is called again.
    EXPECT_TRUE(rows.holdsLean());
}

TEST(PsmBlocks, PackedRowsHoldTextsAtTheLimitOfAPackedLengthAndKeysOfEveryWidth) {
    // An empty table, and one given room but no row, hold nothing.
    PackedRows rows;
    PeptideRow into;
    // The first pass asks a table that has never had storage, the second one that has room for
    // rows but holds none. Looking up, copying, taking and erasing must all do nothing in both,
    // for the smallest key as for the largest.
    for (int reserved = 0; reserved < 2; ++reserved) {
        EXPECT_TRUE(rows.empty());
        EXPECT_FALSE(rows.contains(0));
        EXPECT_FALSE(rows.copyTo(0, into));
        EXPECT_FALSE(rows.take(~std::uint64_t{0}, into));
        rows.erase(0);
        rows.reserve(100);
    }

    // Rows of texts about as long as a block of packed rows, 64 KiB, the long text first or last
    // of a row, are held whole or fill blocks of their own. The rows put after them find their
    // texts where they were put.
    const auto rowWith = [](std::size_t length, std::string PeptideRow::*text, int n) {
        // The long text is chosen by a pointer to member, so that the same function can lengthen a
        // text at either end of a packed row. The number appended makes the texts of two rows
        // differ in their last character, and the short texts tell whose row was read.
        PeptideRow row;
        row.sequence = "PEPTIDE" + std::to_string(n);
        row.quantComponentName = "heavy" + std::to_string(n);
        row.*text = std::string(length, 'A') + std::to_string(n);
        row.ionsScore = n;
        return row;
    };
    constexpr std::size_t kLongestPacked = 65535;
    // The keys of the largest and smallest query numbers, kinds and ranks that a key holds, and
    // keys that differ in their highest or lowest bits alone.
    const std::vector<std::uint64_t> keys = {
        0,
        1,
        std::uint64_t{1} << 63,
        ~std::uint64_t{0},
        MatchesAhead::key(std::numeric_limits<int>::max(), 255, 65535),
        MatchesAhead::key(-1, 0, 1),
        MatchesAhead::key(1, 0, 1),
        MatchesAhead::key(1 << 20, 0, 1),
        MatchesAhead::key(1, 1, 1),
        MatchesAhead::key(1, 0, 2),
    };
    // Row n's long text is 65,528 + n bytes: rows 7, 8 and 9 lie at the limit and past it.
    std::vector<PeptideRow> put;
    // Even rows have a long ionSeriesFound, odd ones a long localModsPrimaryNl. The length passed
    // is 65,527 + n, and the one digit that rowWith() appends makes it 65,528 + n; with more than
    // ten keys the number would take two digits and the sum would no longer hold.
    for (std::size_t n = 0; n < keys.size(); ++n) {
        put.push_back(
            rowWith(kLongestPacked - 8 + n,
                    n % 2 == 0 ? &PeptideRow::ionSeriesFound : &PeptideRow::localModsPrimaryNl,
                    static_cast<int>(n)));
        rows.put(keys[n], put.back());
    }
    // Pins the two rows on either side of the limit: row 7 has the longest text that a packed
    // length can say, row 8 one character more. If the helper or the keys change, these lines tell
    // before the comparisons lose their point.
    ASSERT_EQ(put[7].localModsPrimaryNl.size(), kLongestPacked);
    ASSERT_EQ(put[8].ionSeriesFound.size(), kLongestPacked + 1);
    for (std::size_t n = 0; n < keys.size(); ++n) {
        ASSERT_TRUE(rows.copyTo(keys[n], into)) << n;
        EXPECT_EQ(fieldsOf(into), fieldsOf(put[n])) << n;
    }
    // Taken in another order, each row leaves the others found.
    for (const std::size_t n : {3, 0, 9, 4, 6, 1, 8, 2, 7, 5}) {
        // The order visits all ten keys once and mixes packed rows with those held whole.
        ASSERT_TRUE(rows.take(keys[n], into)) << n;
        EXPECT_EQ(fieldsOf(into), fieldsOf(put[n])) << n;
        EXPECT_FALSE(rows.contains(keys[n])) << n;
    }
    EXPECT_TRUE(rows.empty());
}

TEST(PsmBlocks, PackedRowsTakenAndPutInTurnAtTheFullestStayAsCheapAsRowsPutOnce) {
    // Rows taken and put in turn leave slots behind that count towards how full the table is,
    // up to 70 %: held just under that share of a table of 65,536 slots, the table is made anew
    // from time to time, and should not be on nearly every put. Timed against the puts that fill
    // it, so that a loaded machine slows both alike.
    using Clock = std::chrono::steady_clock;
    // 65,536 * 7 / 10 is 45,875 in whole numbers, so 45,874 rows are held: one more put brings the
    // table up to the share.
    constexpr std::uint64_t kHeld = 65536 * 7 / 10 - 1;
    constexpr std::uint64_t kTurns = 20000;
    PeptideRow row;
    row.sequence = "PEPTIDEK";
    PackedRows rows;
    const auto filling = Clock::now();
    for (std::uint64_t key = 0; key < kHeld; ++key)
        rows.put(key, row);
    const auto filled = Clock::now() - filling;
    PeptideRow into;
    const auto turning = Clock::now();
    // Puts one row and takes the oldest, so the number held stays the same while the keys move on.
    // The first turn puts key 45,874 and takes key 0; after 20,000 turns the keys 20,000 to 65,873
    // are left, as checked below.
    for (std::uint64_t key = kHeld; key < kHeld + kTurns; ++key) {
        rows.put(key, row);
        ASSERT_TRUE(rows.take(key - kHeld, into)) << key;
    }
    const auto turned = Clock::now() - turning;
    // Ten times the filling allows for ordinary noise, and the 50 milliseconds keep a very short
    // filling from making the bound too tight. Making the table anew at nearly every turn would
    // move some 45,000 rows 20,000 times, far past either.
    EXPECT_LT(turned, 10 * filled + std::chrono::milliseconds(50));
    for (std::uint64_t key = kTurns; key < kHeld + kTurns; ++key)
        ASSERT_TRUE(rows.contains(key)) << key;
    EXPECT_FALSE(rows.contains(kTurns - 1));
}

TEST(PsmBlocks, PackedRowsPutPastTheRoomReservedMakeTheTableAnewOnlyNowAndThen) {
    // A table that grows one slot at a time is made anew on every put, its time growing with the
    // square of the rows. Timed against the same puts into a table given room for them first.
    using Clock = std::chrono::steady_clock;
    constexpr std::uint64_t kRows = 50000;
    PeptideRow row;
    row.sequence = "PEPTIDEK";
    // Times the puts alone: the clock is stopped before the keys are looked up again. The look-ups
    // then make sure that no row was lost while the table grew.
    const auto fill = [&](bool reserved) {
        PackedRows rows;
        if (reserved)
            rows.reserve(kRows);
        const auto start = Clock::now();
        for (std::uint64_t key = 0; key < kRows; ++key)
            rows.put(key * 7919, row);
        const auto took = Clock::now() - start;
        for (std::uint64_t key = 0; key < kRows; ++key)
            EXPECT_TRUE(rows.contains(key * 7919)) << key;
        return took;
    };
    // The table with room from the start gives the measure. It differs from the other in nothing
    // but the reserve().
    const auto reserved = fill(true);
    EXPECT_LT(fill(false), 10 * reserved + std::chrono::milliseconds(50));
}

TEST(PsmBlocks, PackedRowsGiveBackNoNumbersBitForBitAndTextsOfDigitsOfAnyLength) {
    // Doubles that are no number, with their sign and payload, and texts of digits alone from
    // none to longer than a block, packed or held whole.
    const std::vector<std::uint64_t> reals = {
        0x7FF8000000000000U, // the quiet no-number
        0xFFF8000000000001U, // negative, with a payload
        0x7FF0000000000001U, // signalling
        0x7FF7FFFFFFFFFFFFU, // signalling, every payload bit
        0x8000000000000000U, // -0.0
        0x0000000000000001U, // the least denormal
    };
    // Lengths around one and two digits to a byte, odd and even, and around 32. 40,000 digits pack
    // into 20,000 bytes; 65,536 is one past the longest length that a packed row can say, and
    // 131,073 is beyond twice a block.
    const std::vector<std::size_t> lengths = {0, 1, 2, 3, 31, 32, 40000, 65536, 131073};
    PackedRows rows;
    std::vector<PeptideRow> put;
    for (std::size_t n = 0; n < lengths.size() * reals.size(); ++n) {
        PeptideRow row;
        // The three doubles of a row are three successive patterns of the list, so each pattern
        // takes its turn as mass, delta and score.
        row.peptideMr = std::bit_cast<double>(reals[n % reals.size()]);
        row.delta = std::bit_cast<double>(reals[(n + 1) % reals.size()]);
        row.ionsScore = std::bit_cast<double>(reals[(n + 2) % reals.size()]);
        std::string digits(lengths[n % lengths.size()], '0');
        // Steps through the digits by 7, which visits all ten before it repeats: row 0 begins 0,
        // 7, 4, 1, 8. The other text is the same digits backwards, so the two differ and neither
        // is a run of one digit that could hide a shifted half byte.
        for (std::size_t at = 0; at < digits.size(); ++at)
            digits[at] = static_cast<char>('0' + (at * 7 + n) % 10);
        row.varModsString = digits;
        row.ionSeriesFound = std::string(digits.rbegin(), digits.rend());
        row.sequence = "PEPTIDE";
        put.push_back(row);
        rows.put(n, row);
    }
    PeptideRow into;
    for (std::size_t n = 0; n < put.size(); ++n) {
        ASSERT_TRUE(rows.take(n, into)) << n;
        // The bits are compared, not the values: a NaN is unequal even to itself, and == would say
        // nothing of its payload.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(into.peptideMr), reals[n % reals.size()]) << n;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(into.delta), reals[(n + 1) % reals.size()]) << n;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(into.ionsScore), reals[(n + 2) % reals.size()]) << n;
        EXPECT_EQ(into.varModsString, put[n].varModsString) << n;
        EXPECT_EQ(into.ionSeriesFound, put[n].ionSeriesFound) << n;
        EXPECT_EQ(into.sequence, "PEPTIDE") << n;
    }
    EXPECT_TRUE(rows.empty());
}

// A slot keeps its records by rank and then type, and a record its proteins by key, however they
// are added. Emptying the records must leave nothing of the old ones for the next record to show.
TEST(PsmBlocks, ProteinRecordsKeepTheirOrderAndComeBackEmptyOnceTheSlotIsEmptied) {
    QueryProteinSlot slot;
    const zentavo::zv_protein_match_data::PEPPOS place{};
    for (const auto& [rank, type] : {std::pair{2, 0}, {5, 0}, {1, 0}, {2, 1}}) {
        PsmProteinRecord& record = slot.recordFor(rank, type);
        record.sequence = "A SEQUENCE LONGER THAN A SHORT STRING";
        record.ionsScore = rank;
        for (const std::int64_t key : {30, 10, 20}) {
            bool added = false;
            // proteinFor() finds the protein or makes it, and says through `added` which it was.
            // The second argument of restart() becomes the entry's database, here the rank, which
            // is how the loop further down knows that it reads the record of rank 2.
            record.proteinFor(key, added).restart(place, rank, "ACCESSION");
            EXPECT_TRUE(added);
        }
    }
    EXPECT_EQ(&slot.recordFor(5, 0), slot.find(5, 0));
    std::vector<std::pair<int, int>> matches;
    for (const PsmProteinRecord& record : slot.records)
        matches.emplace_back(record.rank, record.type);
    EXPECT_EQ(matches, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {5, 0}}));

    PsmProteinRecord& record = *slot.find(2, 0);
    // Takes out the middle one of the keys 10, 20 and 30, so that the two around it have to close
    // up in order.
    record.eraseProtein(20);
    std::vector<std::int64_t> keys;
    for (const auto& [key, entry] : record.proteins) {
        keys.push_back(key);
        EXPECT_EQ(entry.database, 2);
    }
    EXPECT_EQ(keys, (std::vector<std::int64_t>{10, 30}));
    EXPECT_EQ(record.protein(20), nullptr);
    bool added = false;
    // A key that is held gives the entry there is, at the address that protein() gives, and does
    // not report it as added.
    EXPECT_EQ(&record.proteinFor(30, added), record.protein(30));
    EXPECT_FALSE(added);

    slot.records.clear();
    EXPECT_EQ(slot.find(2, 0), nullptr);
    // Rank 3 had no record before. The new one must have its own rank and type, a score of 0 and
    // neither the long sequence nor the proteins of the records cleared.
    const PsmProteinRecord& fresh = slot.recordFor(3, 0);
    EXPECT_EQ(std::tuple(fresh.rank, fresh.type, fresh.ionsScore), std::tuple(3, 0, 0.0));
    EXPECT_TRUE(fresh.sequence.empty());
    EXPECT_TRUE(fresh.proteins.empty());
    EXPECT_EQ(slot.records.size(), 1u);
}

// A query's slot follows from its number: 21 goes to slot 0 and 16 to slot 5. Two blocks therefore
// share the same ten slots, and a slot changes when a query that belongs in it is read.
TEST(PsmBlocks, ABlockHoldsTheTenQueriesAroundOneAndKeepsTheRest) {
    const Database database(numberedSearch(25));
    std::array<QueryPeptideSlot, kBlockSize> slots;
    // The second read stops at the search's last query, 25, and fills slots 0 to 4. The five slots
    // that it has no query for keep what the first read put there.
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 16, zv_peptide::PSM_STANDARD));
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 23, zv_peptide::PSM_STANDARD));
    // 21 to 25 in slots 0 to 4; 16 to 20 stay in slots 5 to 9.
    for (int slot = 0; slot < kBlockSize; ++slot) {
        const int query = slot < 5 ? 21 + slot : 11 + slot;
        EXPECT_EQ(slots[slot].query, query);
        ASSERT_TRUE(slots[slot].loaded) << query;
        EXPECT_EQ(slots[slot].byType[zv_peptide::PSM_STANDARD].byPart[0].at(1).ionsScore, query);
    }
    // One query past the last and one before the first: both are refused.
    EXPECT_FALSE(loadPeptideBlock(*database.file, slots, 26, zv_peptide::PSM_STANDARD));
    EXPECT_FALSE(loadPeptideBlock(*database.file, slots, 0, zv_peptide::PSM_STANDARD));
}

// A slot can hold one match of its query or all of them. It has to know which, or a caller that
// asks for another rank would be told that the query has none.
TEST(PsmBlocks, AQueryReadForOneMatchHoldsThatMatchAloneUntilItIsReadWhole) {
    Search search;
    for (int q = 1; q <= 3; ++q)
        search.queries.push_back({.matches = {{"PEPTIDEK", 10.0 * q, {{"P1"}}},
                                              {"PEPTIDER", 10.0 * q - 1, {{"P2"}, {"P3"}}}}});
    const Database database(search);
    constexpr int kType = zv_peptide::PSM_STANDARD;
    std::array<QueryPeptideSlot, kBlockSize> slots;
    const auto ranksHeld = [&] {
        std::vector<std::pair<int, double>> ranks;
        for (const auto& [rank, row] : slots[1].byType[kType].byPart[0])
            ranks.emplace_back(rank, row.ionsScore);
        return ranks;
    };
    using Ranks = std::vector<std::pair<int, double>>;
    // The fifth argument, false, reads the query alone and not its block, and the last one names
    // the rank; without them the whole block is read in every rank. Query 2 has the scores 20 and
    // 19, so asking for rank 2 gives 19 alone.
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 2, kType, false, nullptr, 2));
    EXPECT_EQ(ranksHeld(), (Ranks{{2, 19}}));
    // Rank 1 is not in the slot, so the query is read again, and the row of rank 2 gives way to it
    // instead of staying beside it.
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 2, kType, false, nullptr, 1));
    EXPECT_EQ(ranksHeld(), (Ranks{{1, 20}}));
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 2, kType));
    EXPECT_EQ(ranksHeld(), (Ranks{{1, 20}, {2, 19}}));
    // Slot 0 belongs to query 1, which the two reads for one match left alone. The read of the
    // whole block has filled it.
    EXPECT_EQ(slots[0].byType[kType].byPart[0].at(1).ionsScore, 10);

    std::array<QueryProteinSlot, kBlockSize> proteins;
    bool nucleicAcid = false;
    // The same rule for the protein records: with rank 2 asked for, the slot has no record of rank
    // 1.
    ASSERT_TRUE(
        loadProteinBlock(*database.file, {}, proteins, 2, kType, nucleicAcid, false, nullptr, 2));
    EXPECT_EQ(proteins[1].find(1, kType), nullptr);
    const PsmProteinRecord* record = proteins[1].find(2, kType);
    ASSERT_NE(record, nullptr);
    // The score and sequence of a match read alone come only when asked for.
    EXPECT_FALSE(proteins[1].scoresRead);
    EXPECT_TRUE(record->sequence.empty());
    // Fills in the score and sequence that the read for one match left out. The record is looked
    // up anew afterwards, so nothing here rests on the earlier pointer.
    completeMatchScores(*database.file, proteins[1], kType, nullptr, 2);
    EXPECT_TRUE(proteins[1].scoresRead);
    record = proteins[1].find(2, kType);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ionsScore, 19);
    EXPECT_EQ(record->sequence, "PEPTIDER");
    std::vector<std::string> accessions;
    for (const auto& [key, protein] : record->proteins)
        accessions.push_back(protein.accession);
    EXPECT_THAT(accessions, testing::UnorderedElementsAre("P2", "P3"));
}

// A block read for its best matches has rank 1 of each query and a mark, topOnly, that says so.
// The mark is what makes a later request for rank 2 read the block again.
TEST(PsmBlocks, ABlockReadForItsBestMatchesHoldsRankOneUntilAnotherRankIsAskedFor) {
    Search search;
    for (int q = 1; q <= 3; ++q)
        search.queries.push_back(
            {.matches = {{"PEPTIDEK", 10.0 * q, {{"P1"}}}, {"PEPTIDER", 10.0 * q - 1, {{"P2"}}}}});
    // A substitution and a link of rank 2 belong to that rank alone.
    const Database database(search, {"INSERT INTO psm__substitutions VALUES(2, 2, 0, 3, 'X', 'L');"
                                     "INSERT INTO psm__linked_sites VALUES"
                                     "(3, 2, 0, 1, 2, 1, 1, 5, 1, 1);"});
    constexpr int kType = zv_peptide::PSM_STANDARD;
    std::array<QueryPeptideSlot, kBlockSize> slots;
    using Ranks = std::vector<std::pair<int, double>>;
    // The ranks and scores in one part of a slot's matches. Part 0 is the complete match; the link
    // added to query 3 shows up in the alpha part.
    const auto ranksHeld = [&](int slot, int part = 0) {
        Ranks ranks;
        for (const auto& [rank, row] : slots[slot].byType[kType].byPart[part])
            ranks.emplace_back(rank, row.ionsScore);
        return ranks;
    };

    // The last argument asks for best matches only. All three slots then hold one row, with
    // nothing in the alpha part, as the one link in the file belongs to rank 2.
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 1, kType, true, nullptr, 1, true));
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(slots[slot].topOnly);
        EXPECT_EQ(ranksHeld(slot), (Ranks{{1, 10.0 * (slot + 1)}}));
        EXPECT_TRUE(ranksHeld(slot, zv_peptide::PSM_CROSSLINK_ALPHA).empty());
    }
    EXPECT_TRUE(slots[1].byType[kType].byPart[0].at(1).substitutions.empty());
    // Rank 1 of another query of the block is held; rank 2 reads the block whole.
    const QueryPeptideSlot* before = &slots[2];
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 3, kType, true, nullptr, 1, true));
    EXPECT_EQ(&slots[2], before);
    EXPECT_TRUE(slots[2].topOnly);
    // The slots are marked as holding best matches only, so rank 2 cannot be answered from them.
    // The whole block is read in all its ranks and the marks are taken off, for the neighbours as
    // well as for query 2.
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 2, kType, true, nullptr, 2, true));
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_FALSE(slots[slot].topOnly);
        EXPECT_EQ(ranksHeld(slot), (Ranks{{1, 10.0 * (slot + 1)}, {2, 10.0 * (slot + 1) - 1}}));
    }
    // What hangs off rank 2 arrives with it: the substitution in query 2, and below it the link in
    // query 3.
    EXPECT_EQ(slots[1].byType[kType].byPart[0].at(2).substitutions.size(), 1u);
    EXPECT_EQ(ranksHeld(2, zv_peptide::PSM_CROSSLINK_ALPHA).size(), 1u);

    // Read for one match alone, a query's slot is no block's best matches.
    slots = {};
    // The request for best matches applies to blocks. With a single query it is read as a request
    // for one match, recorded in onlyRank, and slot 0 stays as it was made, with the query number
    // -1.
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 2, kType, false, nullptr, 1, true));
    EXPECT_FALSE(slots[1].topOnly);
    EXPECT_EQ(slots[1].onlyRank, 1);
    EXPECT_EQ(ranksHeld(1), (Ranks{{1, 20}}));
    EXPECT_EQ(slots[0].query, -1);
}

// Reading the best target matches of a block can bring its decoys along, kept in `ahead` until
// they are asked for. They must be what a read of the decoys alone would give, and each block kept
// is used up by the request for it.
TEST(PsmBlocks, BestMatchesOfTheOtherKindOfAPassReadAheadAreThoseReadOnTheirOwn) {
    // Two blocks; query 12 has no decoy, and decoys of rank 2 are no best matches.
    Search search;
    // The first decoy gets values of its own for delta, missed cleavages and matched ions, so that
    // a row handed over from `ahead` is compared in more than its score. The second is there to be
    // left out.
    for (int q = 1; q <= 12; ++q) {
        Query query{.matches = {{"PEPTIDEK", 30.0 + q, {{"P1"}}}}};
        if (q != 12)
            query.decoys = {{"KEDITPEP", 20.0 + q, {{"###REV###P1"}}, {}, 0, 0.01 * q, 1, 4 + q},
                            {"REDITPEP", 10.0 + q, {{"###REV###P2"}}}};
        search.queries.push_back(query);
    }
    const Database database(search);
    constexpr int kTarget = zv_peptide::PSM_STANDARD;
    constexpr int kDecoy = zv_peptide::PSM_DECOY;
    // One slot as it can be compared: its query, whether it was loaded, and its rows. Query and
    // flag belong to it because a query without decoys must come out the same both ways too.
    struct Best {
        int query;
        bool loaded;
        std::vector<std::tuple<int, std::string, double, double, int, int>> rows;
        bool operator==(const Best&) const = default;
    };
    const auto bestOf = [](const std::array<QueryPeptideSlot, kBlockSize>& slots, int type) {
        std::vector<Best> held;
        for (const QueryPeptideSlot& slot : slots) {
            Best best{slot.query, slot.loaded, {}};
            for (const auto& [rank, row] : slot.byType[type].byPart[0])
                best.rows.emplace_back(rank, row.sequence, row.ionsScore, row.delta,
                                       row.missedCleavages, row.ionsMatched);
            held.push_back(best);
        }
        return held;
    };

    BlockReaders readers;
    BestMatchesAhead ahead;
    std::array<QueryPeptideSlot, kBlockSize> targets;
    std::array<QueryPeptideSlot, kBlockSize> decoys;
    std::array<QueryPeptideSlot, kBlockSize> alone;
    // Queries 1 and 11 stand for the two blocks. Both target blocks are read before any decoy is
    // asked for, so `ahead` has to keep the decoys of two blocks at once.
    for (const int query : {1, 11}) {
        ASSERT_TRUE(loadPeptideBlock(*database.file, targets, query, kTarget, true, &readers, 1,
                                     true, false, &ahead));
        EXPECT_EQ(bestOf(targets, kTarget)[0].rows,
                  (std::vector<std::tuple<int, std::string, double, double, int, int>>{
                      {1, "PEPTIDEK", 30.0 + query, 0, 0, 6}}));
    }
    EXPECT_EQ(ahead.type, kDecoy);
    EXPECT_EQ(ahead.byBlock.size(), 2u);
    // Each decoy block is read twice, once with `ahead` and once without it, into slots of their
    // own, and the two are compared slot by slot.
    for (const int query : {1, 11}) {
        ASSERT_TRUE(loadPeptideBlock(*database.file, decoys, query, kDecoy, true, &readers, 1, true,
                                     false, &ahead));
        ASSERT_TRUE(
            loadPeptideBlock(*database.file, alone, query, kDecoy, true, &readers, 1, true));
        EXPECT_EQ(bestOf(decoys, kDecoy), bestOf(alone, kDecoy));
        EXPECT_EQ(std::get<1>(bestOf(decoys, kDecoy)[0].rows.at(0)), "KEDITPEP");
    }
    // After the second block, slot 1 is query 12, which has no decoy: its slot was read but is not
    // loaded. Both blocks have been handed out by now, so nothing is left ahead.
    EXPECT_FALSE(bestOf(decoys, kDecoy)[1].loaded);
    EXPECT_TRUE(ahead.byBlock.empty());
}

/// `before`, then what gives `table` the rows of a copy of it that `change` changes, while the
/// key's index keeps naming the rows as they were: the table's and the copy's pages are swapped
/// in the schema.
std::vector<std::string> withTableRows(const std::string& table, const std::string& change,
                                       std::vector<std::string> before = {}) {
    // The copy is filled in the order of the row ids and numbers its own rows from 1. The index
    // entries lead to the rows they came from as long as the table's row ids run from 1 without
    // gaps. `change` then alters the copy, which has no index to keep in step, and swapping the
    // root pages puts the altered rows under the old index. SQLite lets sqlite_master be updated
    // only while writable_schema is on.
    const std::string root = "(SELECT rootpage FROM sqlite_master WHERE name='";
    const std::string swapped[] = {"CREATE TABLE other_rows AS SELECT * FROM " + table + " WHERE 0",
                                   "INSERT INTO other_rows SELECT * FROM " + table +
                                       " ORDER BY rowid",
                                   change,
                                   "PRAGMA writable_schema=ON",
                                   "UPDATE sqlite_master SET rootpage = CASE name WHEN '" + table +
                                       "' THEN " + root + "other_rows') ELSE " + root + table +
                                       "') END WHERE name IN ('" + table + "', 'other_rows')",
                                   "PRAGMA writable_schema=OFF"};
    // `before` comes first, so its changes are in the table when it is copied, and the index has
    // them as well.
    before.insert(before.end(), std::begin(swapped), std::end(swapped));
    return before;
}

/// Every field of the best matches of queries 1 to 10 of both kinds of the first pass: read
/// together through `readers`, the decoys ahead of their turn, or else each kind on its own.
std::vector<std::string> bestMatchFields(const std::string& path, BlockReaders* readers) {
    // With readers, one `ahead` serves both kinds: the read of the targets fills it and the read
    // of the decoys takes from it, which is why the standard kind has to come first. Without
    // readers it is not passed, and each kind is read by itself.
    const zv_vorlexresfile_vxq file(path.c_str());
    BestMatchesAhead ahead;
    std::vector<std::string> fields;
    for (const int type : {zv_peptide::PSM_STANDARD, zv_peptide::PSM_DECOY}) {
        // New slots for each kind, so that nothing of the decoys can come from slots filled while
        // the targets were read.
        std::array<QueryPeptideSlot, kBlockSize> slots;
        if (!loadPeptideBlock(file, slots, 10, type, true, readers, 1, true, false,
                              readers ? &ahead : nullptr))
            return {"not loaded"};
        for (const QueryPeptideSlot& slot : slots) {
            for (int part = 0; part < kNumPsmParts; ++part) {
                for (const auto& [rank, row] : slot.byType[type].byPart[part]) {
                    std::ostringstream text;
                    text << type << " " << slot.query << " " << part << "/" << rank << " "
                         << row.missedCleavages << " " << row.peptideMr << " " << row.delta << " "
                         << row.ionsScore << " " << row.ionsMatched << " " << row.peaksUsedFromIons1
                         << " " << row.peaksUsedFromIons2 << " " << row.peaksUsedFromIons3 << " '"
                         << row.sequence << "' '" << row.varModsString << "' '" << row.primaryNl
                         << "' '" << row.summedModsString << "' '" << row.summedModsPrimaryNl
                         << "' '" << row.localModsString << "' '" << row.localModsPrimaryNl << "' '"
                         << row.ionSeriesFound << "' '" << row.quantComponentName << "'";
                    fields.push_back(text.str());
                }
            }
        }
    }
    EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    return fields;
}

// Each case puts some value into the table that is not of the class its column usually has, or a
// row that its index entry contradicts. The fields read through the readers are compared with
// those read without them; what SQLite makes of such a value is not spelled out here.
TEST(PsmBlocks, BestMatchesReadThroughTheReadersHaveEveryFieldThatTheyHaveReadAlone) {
    const std::string varied =
        "UPDATE psm__peptides SET delta = rowid * 0.5, primary_nl = 'p' || rowid, "
        "summed_mods_primary_nl = CASE rowid % 2 WHEN 0 THEN NULL ELSE 's' END, "
        "local_mods_primary_nl = '', ions_matched = rowid % 9, ion_series_found = "
        "printf('%05d', rowid), peaks_used_from_ions1 = rowid, peaks_used_from_ions2 = NULL, "
        "peaks_used_from_ions3 = 3, quant_component_name = CASE rowid % 3 WHEN 0 THEN 'light' "
        "END";
    const struct {
        const char* name;
        std::vector<std::string> sql;
    } cases[] = {
        {"varied", {varied}},
        {"matched ions that are text",
         {varied,
          "UPDATE psm__peptides SET ions_matched = 'many' WHERE query_id = 3 AND rank_id = 1"}},
        {"a delta that is text",
         {varied, "UPDATE psm__peptides SET delta = 'small' WHERE query_id = 4 AND psm_type = 1"}},
        {"a component that is a blob",
         {varied,
          "UPDATE psm__peptides SET quant_component_name = x'41' WHERE query_id = 2 AND rank_id = 1"}},
        // A damaged file: SQLite takes the columns of the key from the index.
        {"a row whose kind is not that of its index entry",
         withTableRows("psm__peptides",
                       "UPDATE other_rows SET psm_type = 1 - psm_type "
                       "WHERE query_id = 3 AND rank_id = 1",
                       {varied})},
    };
    for (const auto& c : cases) {
        Search search;
        for (int q = 1; q <= 12; ++q)
            search.queries.push_back(
                {.matches = {{"PEPTIDEK", 30.0 + q, {{"P1"}}}, {"PEPTIDER", 5.0, {{"P1"}}}},
                 .decoys = {{"KEDITPEP", 20.0 + q, {{"###REV###P1"}}}}});
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, search, {.sql = c.sql});
        const std::vector<std::string> alone = bestMatchFields(path, nullptr);
        // Ten queries of two kinds, one best match each. The second match of each query, with the
        // score 5, is no best match, and queries 11 and 12 belong to the next block. The count
        // keeps two equally short results from passing for agreement.
        EXPECT_EQ(alone.size(), 20u) << c.name;
        BlockReaders readers;
        EXPECT_EQ(bestMatchFields(path, &readers), alone) << c.name;
    }
}

TEST(PsmBlocks, ABlockTakesNoRowWhoseQueryNumberIsNotOneOfItsQueries) {
    // A real, a text and a blob that read as the number of the block's last query come after
    // it in SQL's order of values, and so belong to none of its queries.
    const std::vector<std::string> sql = {
        "INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
        "sequence) VALUES (10.5, 2, 0, 0, 99, 'WRONGK'), ('10x', 3, 0, 0, 98, 'WRONGR'), "
        "(X'3130', 4, 0, 0, 97, 'WRONGS')",
        "INSERT INTO psm__proteins(query_id, rank_id, sequence_idx, psm_type, protein_id) "
        "SELECT query_id, rank_id, 0, 0, 1 FROM psm__peptides "
        "WHERE typeof(query_id) <> 'integer'"};
    // Run with and without keys on the tables, so that the rows are kept out whether they are
    // found through an index or not.
    for (const bool keys : {true, false}) {
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, numberedSearch(12), {.keys = keys, .sql = sql});
        const zv_vorlexresfile_vxq file(path.c_str());
        BlockReaders readers;
        std::array<QueryPeptideSlot, kBlockSize> peptides;
        std::array<QueryProteinSlot, kBlockSize> proteins;
        bool nucleicAcid = false;
        ASSERT_TRUE(loadPeptideBlock(file, peptides, 10, zv_peptide::PSM_STANDARD, true, &readers));
        ASSERT_TRUE(loadProteinBlock(file, {}, proteins, 10, zv_peptide::PSM_STANDARD, nucleicAcid,
                                     true, &readers));
        // Each query must have its one row of rank 1. The rows inserted have the ranks 2, 3 and 4,
        // so one that slipped into query 10 would change the size here and, in the proteins, the
        // number of records.
        for (int query = 1; query <= 10; ++query) {
            const auto& slot = peptides[static_cast<std::size_t>(slotOf(query))];
            const RankedRows& rows =
                slot.byType[zv_peptide::PSM_STANDARD].byPart[zv_peptide::PSM_COMPLETE];
            ASSERT_EQ(rows.size(), 1u) << keys << " " << query;
            EXPECT_EQ(rows.at(1).ionsScore, query) << keys;
            const auto& held = proteins[static_cast<std::size_t>(slotOf(query))];
            ASSERT_EQ(held.records.size(), 1u) << keys << " " << query;
            EXPECT_EQ(held.records.front().rank, 1) << keys;
        }
        EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    }
}

/// What a block of queries 1 to 10 holds: for each query, the rank and score of each complete
/// match, and the rank and proteins of each protein record; and in `errors`, if given, the
/// numbers and texts of the file's errors then.
std::vector<std::string> blockContents(const std::string& path, BlockReaders* readers,
                                       std::vector<std::string>* errors = nullptr) {
    const zv_vorlexresfile_vxq file(path.c_str());
    // Collects the errors in its destructor, so that they are caught on every way out of the
    // function, the early return included. It is declared after the file and destroyed before it,
    // while the file can still be asked. Errors are numbered from 1; with no list to fill, the
    // loop ends at once.
    struct ErrorsAtEnd {
        const zv_vorlexresfile_vxq& file;
        std::vector<std::string>* errors;
        ~ErrorsAtEnd() {
            for (int n = 1; errors && n <= file.getNumberOfErrors(); ++n)
                errors->push_back(std::to_string(file.getErrorNumber(n)) + " " +
                                  file.getErrorString(n));
        }
    } atEnd{file, errors};
    std::array<QueryPeptideSlot, kBlockSize> peptides;
    std::array<QueryProteinSlot, kBlockSize> proteins;
    bool nucleicAcid = false;
    std::vector<std::string> contents;
    // The proteins are read only if the peptides were, through the same readers and the same file.
    if (!loadPeptideBlock(file, peptides, 10, zv_peptide::PSM_STANDARD, true, readers) ||
        !loadProteinBlock(file, {}, proteins, 10, zv_peptide::PSM_STANDARD, nucleicAcid, true,
                          readers))
        return {"not loaded"};
    // Query 9 with a second match of two proteins comes out as "9: 1/9.000000 2/1.500000 r1x1
    // r2x2": rank and score of each match, then each record's rank and the number of its proteins.
    for (int query = 1; query <= 10; ++query) {
        const auto slot = static_cast<std::size_t>(slotOf(query));
        std::string held = std::to_string(query) + ":";
        for (const auto& [rank, row] :
             peptides[slot].byType[zv_peptide::PSM_STANDARD].byPart[zv_peptide::PSM_COMPLETE])
            held += " " + std::to_string(rank) + "/" + std::to_string(row.ionsScore);
        for (const PsmProteinRecord& record : proteins[slot].records)
            held += " r" + std::to_string(record.rank) + "x" +
                    std::to_string(std::ranges::distance(record.proteins));
        contents.push_back(held);
    }
    return contents;
}

/// Rebuilds a table of matches with other declared types or keys, keeping its rows.
std::vector<std::string> rebuilt(const std::string& table, const std::string& columns,
                                 const std::string& rest = "") {
    // The rows are copied with SELECT *, column by column in order, so `columns` has to list them
    // in the order of the table replaced. `rest` goes after the closing bracket, where WITHOUT
    // ROWID belongs. Indexes of the old table go with it when it is dropped.
    return {"ALTER TABLE " + table + " RENAME TO old_rows",
            "CREATE TABLE " + table + " (" + columns + ")" + rest,
            "INSERT INTO " + table + " SELECT * FROM old_rows", "DROP TABLE old_rows"};
}

/// The columns of a rebuilt psm__peptides after its query_id.
constexpr const char* kPeptideColumnsAfterTheQuery =
    "rank_id INTEGER, sequence_idx INTEGER, psm_type INTEGER, "
    "missed_cleavages INTEGER, peptide_mr REAL, delta REAL, ions_score REAL, sequence TEXT, "
    "varmods_string TEXT, primary_nl TEXT, summed_mods_string TEXT, summed_mods_primary_nl "
    "TEXT, local_mods_string TEXT, local_mods_primary_nl TEXT, ions_matched INTEGER, "
    "ion_series_found TEXT, peaks_used_from_ions1 INTEGER, peaks_used_from_ions2 INTEGER, "
    "peaks_used_from_ions3 INTEGER, drange_start_pos INTEGER, drange_end_pos INTEGER, "
    "quant_component_name TEXT";

/// A results database whose tables have keys or not, as `keys` says, changed by `sql` once
/// written.
struct TableCase {
    const char* name;
    bool keys;
    std::vector<std::string> sql;
    /// Places read of some matches, none for those found through the key.
    std::vector<std::tuple<int, int, std::optional<std::int64_t>>> places{};
};

// Each case gives the tables a shape in which the order or uniqueness that a reader might count on
// does not hold. What is read with readers must equal what is read without, whichever way the
// readers choose to go about it.
TEST(PsmBlocks, ABlockReadThroughTheReadersHoldsWhatItHoldsReadAlone) {
    const std::string peptideColumns = kPeptideColumnsAfterTheQuery;
    const std::string proteinColumns =
        "rank_id INTEGER, sequence_idx INTEGER, psm_type INTEGER, "
        "protein_id INTEGER, frame_number INTEGER, start_idx INTEGER, end_idx INTEGER, "
        "multiplicity INTEGER, residue_before TEXT, residue_after TEXT, sl_src_db_id INTEGER, "
        "sl_offset INTEGER, sl_checksum TEXT";
    const std::string peptideKey = ", PRIMARY KEY (query_id, rank_id, psm_type, sequence_idx)";
    const std::string proteinKey = ", PRIMARY KEY (query_id, rank_id, sequence_idx, psm_type, "
                                   "protein_id, start_idx, end_idx, frame_number)";
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Rebuilds both tables of matches with the same type for the query number and the same ending,
    // so that peptides and proteins are read under the same conditions. The key keeps its columns
    // and their order.
    const auto withQueryType = [&](const std::string& type, const std::string& rest) {
        return join(
            rebuilt("psm__peptides", "query_id " + type + ", " + peptideColumns + peptideKey, rest),
            rebuilt("psm__proteins", "query_id " + type + ", " + proteinColumns + proteinKey,
                    rest));
    };
    // Three rows whose query number is none of the block's, NULL, -3 and 9.5, and a second row for
    // rank 1 of query 3. The last could not be stored under the primary key, so these rows are
    // used in the cases written without keys.
    const std::string odd =
        "INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
        "sequence) VALUES (NULL, 2, 0, 0, 99, 'WRONGK'), (-3, 2, 0, 0, 98, 'WRONGR'), "
        "(9.5, 2, 0, 0, 97, 'WRONGS'), (3, 1, 0, 0, 96, 'TWICEK')";
    const TableCase cases[] = {
        // Query numbers stored as texts, which compare and sort as texts: "10" before "9".
        {"text", true, withQueryType("TEXT", "")},
        {"text without rowid", true, withQueryType("TEXT", " WITHOUT ROWID")},
        {"no type", true, withQueryType("", "")},
        {"text of no case", true, withQueryType("TEXT COLLATE NOCASE", "")},
        {"without rowid", true, withQueryType("INTEGER", " WITHOUT ROWID")},
        // An index that does not hold one row per match, and rows that belong to no query.
        {"index with duplicates",
         false,
         {"CREATE INDEX peptide_order ON psm__peptides(query_id, rank_id, psm_type, sequence_idx)",
          "CREATE INDEX protein_order ON psm__proteins(query_id, rank_id, sequence_idx, psm_type, "
          "protein_id, start_idx, end_idx, frame_number)",
          odd}},
        {"index of text order",
         false,
         {"CREATE INDEX peptide_order ON psm__peptides(CAST(query_id AS TEXT), rank_id)", odd}},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        Search search = numberedSearch(12);
        // Query 9 gets a match of rank 2 with two proteins, so that one query of the block has
        // more than one record, and one record more than one protein.
        search.queries[8].matches.push_back({"PEPTIDER", 1.5, {{"P1"}, {"P2"}}});
        writeResultsDatabase(path, search, {.keys = c.keys, .sql = c.sql});
        const std::vector<std::string> alone = blockContents(path, nullptr);
        BlockReaders readers;
        // blockContents() opens the file anew each time, while the readers live on. The second
        // call therefore meets readers that have already served another file object for the same
        // path.
        EXPECT_EQ(blockContents(path, &readers), alone) << c.name;
        EXPECT_EQ(blockContents(path, &readers), alone) << c.name << ", read again";
    }
}

// A statement that names a column that the file lacks fails, and every statement after it
// reads nothing: the pages and the kept tables must not give more, whichever table it is and
// whether or not it holds rows.
TEST(PsmBlocks, AFileLackingAColumnThatAStatementNamesGivesThroughTheReadersWhatItGivesAlone) {
    // Renaming site_from, say, to site_from_x leaves the rows as they are and makes any statement
    // that names the old column fail.
    const auto renamed = [](const std::string& table, const std::string& column) {
        return "ALTER TABLE " + table + " RENAME COLUMN " + column + " TO " + column + "_x";
    };
    const std::vector<std::string> cases[] = {
        {renamed("psm__linked_sites", "site_from")},
        {renamed("psm__monolinks", "mod_nl_idx_from")},
        {renamed("psm__substitutions", "residue")},
        {renamed("psm__peptides", "quant_component_name")},
        {renamed("psm__proteins", "multiplicity")},
        {renamed("protein__data", "accession_str")},
    };
    for (const auto& sql : cases) {
        SCOPED_TRACE(sql.front());
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, numberedSearch(12), {.sql = sql});
        std::vector<std::string> errorsAlone;
        const std::vector<std::string> alone = blockContents(path, nullptr, &errorsAlone);
        // Makes sure that the case does break a statement when read alone; otherwise two
        // untroubled reads would be compared.
        EXPECT_THAT(errorsAlone, testing::Not(testing::IsEmpty()));
        BlockReaders readers;
        std::vector<std::string> errors;
        EXPECT_EQ(blockContents(path, &readers, &errors), alone);
        // The errors must be the same ones in the same order, numbers and texts alike, so a caller
        // that looks at the file's errors cannot tell the two ways of reading apart.
        EXPECT_EQ(errors, errorsAlone);
    }
}

/// For each query of the block of queries 1 to 10, each protein record's rank, and the start of
/// each place of each of its proteins, in the order in which the record holds them.
std::vector<std::string> proteinPlaces(const std::string& path, BlockReaders* readers) {
    // A line reads like "9: r1 P1@10@20@30": the query, a record's rank, then an accession with
    // the starts of its places across all its groups. Nothing is sorted here, since the order is
    // what the caller checks.
    const zv_vorlexresfile_vxq file(path.c_str());
    std::array<QueryProteinSlot, kBlockSize> proteins;
    bool nucleicAcid = false;
    if (!loadProteinBlock(file, {}, proteins, 10, zv_peptide::PSM_STANDARD, nucleicAcid, true,
                          readers))
        return {"not loaded"};
    std::vector<std::string> contents;
    for (int query = 1; query <= 10; ++query) {
        std::string held = std::to_string(query) + ":";
        for (const PsmProteinRecord& record :
             proteins[static_cast<std::size_t>(slotOf(query))].records) {
            held += " r" + std::to_string(record.rank);
            for (const auto& [key, entry] : record.proteins) {
                held += " " + entry.accession;
                for (const zentavo::zv_protein_match_data& group : entry.groups) {
                    for (const zentavo::zv_protein_match_data::PEPPOS& place : group.places)
                        held += "@" + std::to_string(place.start);
                }
            }
        }
        contents.push_back(held);
    }
    EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    return contents;
}

// The order of the rows in the table is no promise of anything; a block's places come in the order
// of the key. Each protein row gets three starts in two kinds, six rows more, and the cases differ
// in where those rows lie.
TEST(PsmBlocks, ProteinRowsStoredInAnyOrderAreReadInTheOrderOfTheKey) {
    // Three more places for each protein row, stored after all the others and last place first,
    // and as many rows of decoy matches.
    const std::string places =
        "INSERT INTO psm__proteins(query_id, rank_id, sequence_idx, psm_type, protein_id, "
        "start_idx, end_idx, multiplicity, frame_number) "
        "SELECT p.query_id, p.rank_id, 0, k.column1, p.protein_id, s.column1, s.column1 + 7, 1, 0 "
        "FROM psm__proteins AS p, (VALUES (30), (20), (10)) AS s, (VALUES (0), (1)) AS k "
        "ORDER BY p.query_id, k.column1, s.column1 DESC";
    // Copies the rows aside, empties the table and puts them back in the order asked for. Their
    // row ids then follow that order, while the key and its index are the same as before.
    const auto inOrder = [&](const std::string& order) {
        return std::vector<std::string>{
            places, "CREATE TABLE sorted AS SELECT * FROM psm__proteins",
            "DELETE FROM psm__proteins",
            "INSERT INTO psm__proteins SELECT * FROM sorted ORDER BY " + order,
            "DROP TABLE sorted"};
    };
    const std::string textColumns =
        "query_id TEXT, rank_id INTEGER, sequence_idx INTEGER, psm_type INTEGER, "
        "protein_id INTEGER, frame_number INTEGER, start_idx INTEGER, end_idx INTEGER, "
        "multiplicity INTEGER, residue_before TEXT, residue_after TEXT, sl_src_db_id INTEGER, "
        "sl_offset INTEGER, sl_checksum TEXT, PRIMARY KEY (query_id, rank_id, sequence_idx, "
        "psm_type, protein_id, start_idx, end_idx, frame_number)";
    // The places are added at the front, before the table is rebuilt, so that the rebuilt table
    // has them too and stores their query numbers as texts.
    std::vector<std::string> texts = rebuilt("psm__proteins", textColumns);
    texts.insert(texts.begin(), places);
    const struct {
        const char* name;
        std::vector<std::string> sql;
    } cases[] = {
        {"places last", {places}},
        // A range of row ids for each query and kind, as a search writes them.
        {"by query and kind", inOrder("query_id, psm_type, start_idx")},
        {"reversed", inOrder("query_id DESC, start_idx DESC")},
        {"with gaps", {places, "DELETE FROM psm__proteins WHERE rowid % 7 = 3"}},
        // Each row far from the next of its kind.
        {"kinds interleaved", inOrder("start_idx, psm_type, query_id")},
        // Query numbers stored as texts, which compare and sort as texts: "10" before "9".
        {"texts for numbers", texts},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        Search search = numberedSearch(12);
        search.queries[8].matches.push_back({"PEPTIDER", 1.5, {{"P1"}, {"P2"}}});
        writeResultsDatabase(path, search, {.sql = c.sql});
        const std::vector<std::string> alone = proteinPlaces(path, nullptr);
        BlockReaders readers;
        EXPECT_EQ(proteinPlaces(path, &readers), alone) << c.name;
        // The places of one protein come in the key's order: by their start.
        EXPECT_THAT(alone, testing::Contains(testing::HasSubstr(" P1@10@20@30@"))) << c.name;
        // Splits a line into words at the spaces, so that each protein's places are looked at by
        // themselves.
        for (const std::string& held : alone) {
            std::istringstream words(held);
            for (std::string word; words >> word;) {
                // Takes the number after each '@'; stoi() stops at the next one. "P1@10@20@30"
                // gives 10, 20 and 30. A word without '@', such as "r1", gives an empty list,
                // which counts as sorted.
                std::vector<int> starts;
                for (std::size_t at = word.find('@'); at != std::string::npos;
                     at = word.find('@', at + 1))
                    starts.push_back(std::stoi(word.substr(at + 1)));
                EXPECT_TRUE(std::ranges::is_sorted(starts)) << c.name << ": " << held;
            }
        }
    }
}

/// Every field of every place of every protein of the matches of queries 1 to 10, as text.
std::vector<std::string> proteinFields(const std::string& path, BlockReaders* readers) {
    const zv_vorlexresfile_vxq file(path.c_str());
    std::array<QueryProteinSlot, kBlockSize> proteins;
    bool nucleicAcid = false;
    if (!loadProteinBlock(file, {}, proteins, 10, zv_peptide::PSM_STANDARD, nucleicAcid, true,
                          readers))
        return {"not loaded"};
    std::vector<std::string> fields;
    for (int query = 1; query <= 10; ++query) {
        for (const PsmProteinRecord& record :
             proteins[static_cast<std::size_t>(slotOf(query))].records) {
            for (const auto& [key, entry] : record.proteins) {
                for (const zentavo::zv_protein_match_data& group : entry.groups) {
                    for (const zentavo::zv_protein_match_data::PEPPOS& place : group.places) {
                        // The residues are written as numbers, so that a zero character, or one
                        // that cannot be printed, is seen in a comparison and not lost in the
                        // text.
                        std::ostringstream text;
                        text << query << " r" << record.rank << " " << key << " " << entry.accession
                             << " db" << entry.database << " " << place.start << "-" << place.end
                             << " x" << place.multiplicity << " part" << place.psm << " ["
                             << static_cast<int>(place.residueBefore) << ","
                             << static_cast<int>(place.residueAfter) << "] f" << place.frame;
                        fields.push_back(text.str());
                    }
                }
            }
        }
    }
    EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    return fields;
}

// Compares the places field by field, not just by their starts. The rows vary with their row ids,
// so a value taken from a neighbouring row shows, and a residue column may hold NULL, an empty
// text or two letters.
TEST(PsmBlocks, ProteinRowsReadThroughTheReadersHaveEveryFieldThatTheJoinedRowsHave) {
    // Residues, multiplicities and frames that differ from row to row, and values that a reader
    // of the file's pages leaves to SQLite.
    const std::string varied =
        "UPDATE psm__proteins SET residue_before = char(65 + rowid % 26), residue_after = "
        "CASE rowid % 3 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE 'KR' END, multiplicity = rowid % 4, "
        "frame_number = rowid % 7 - 3";
    const struct {
        const char* name;
        std::vector<std::string> sql;
    } cases[] = {
        {"varied", {varied}},
        {"a residue spilling onto overflow pages",
         {varied, "UPDATE psm__proteins SET residue_after = 'Q' || hex(randomblob(3000)) "
                  "WHERE rowid = 3"}},
        {"a multiplicity that is no integer",
         {varied, "UPDATE psm__proteins SET multiplicity = NULL WHERE rowid = 2"}},
        {"a residue that is a number", {varied, "UPDATE psm__proteins SET residue_before = 7"}},
        {"a row whose protein is not that of its index entry",
         withTableRows("psm__proteins",
                       "UPDATE other_rows SET protein_id = protein_id + 1, start_idx = 99 "
                       "WHERE rowid % 4 = 1",
                       {varied})},
        {"a query number that is no integer",
         {varied, "UPDATE psm__proteins SET query_id = 5.5 WHERE rowid = 4"}},
        {"a key of no number type",
         rebuilt("psm__proteins",
                 "query_id, rank_id INTEGER, sequence_idx INTEGER, psm_type INTEGER, "
                 "protein_id INTEGER, frame_number INTEGER, start_idx INTEGER, end_idx INTEGER, "
                 "multiplicity INTEGER, residue_before TEXT, residue_after TEXT, "
                 "sl_src_db_id INTEGER, sl_offset INTEGER, sl_checksum TEXT, PRIMARY KEY "
                 "(query_id, rank_id, sequence_idx, psm_type, protein_id, start_idx, end_idx, "
                 "frame_number)")},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        Search search = numberedSearch(12);
        // Query 4 gets a second match with three proteins and query 9 one with two, so that
        // several rows share a query and rank and differ in the protein alone.
        search.queries[3].matches.push_back({"PEPTIDER", 1.5, {{"P1"}, {"P2"}, {"P3"}}});
        search.queries[8].matches.push_back({"PEPTIDER", 1.5, {{"P1"}, {"P2"}}});
        writeResultsDatabase(path, search, {.sql = c.sql});
        const std::vector<std::string> alone = proteinFields(path, nullptr);
        // A floor under the number of places, so that two empty or nearly empty results do not
        // count as equal.
        EXPECT_GE(alone.size(), 15u) << c.name;
        BlockReaders readers;
        EXPECT_EQ(proteinFields(path, &readers), alone) << c.name;
    }
}

/// How leanContents() reads queries 1 to 10.
struct BlockRead {
    bool lean = true;
    /// Each query read alone, every rank of it, rather than the ten as one block.
    bool eachQuery = false;
    zv_peptide::PSM_TYPE type = zv_peptide::PSM_STANDARD;
};

/// What a block of queries 1 to 10 read lean, or whole, holds: every field that such a row takes,
/// of every part and rank of each query's matches of the kind read.
std::vector<std::string> leanContents(const std::string& path, BlockReaders* readers,
                                      const BlockRead& how = {}) {
    // The one function reads in several ways, as `how` says: ten queries at once, lean or not, or
    // each query by itself in all its ranks. The lines have the same form each time, so a result
    // through the readers can be set beside one without them.
    const zv_vorlexresfile_vxq file(path.c_str());
    std::array<QueryPeptideSlot, kBlockSize> peptides;
    if (!how.eachQuery &&
        !loadPeptideBlock(file, peptides, 10, how.type, true, readers, 0, false, how.lean))
        return {"not loaded"};
    // A query read alone is read whole.
    const bool lean = how.lean && !how.eachQuery;
    std::vector<std::string> contents;
    for (int query = 1; query <= 10; ++query) {
        if (how.eachQuery &&
            !loadPeptideBlock(file, peptides, query, how.type, false, readers, 0, false, how.lean))
            return {"not loaded"};
        const QueryPeptideSlot& slot = peptides[static_cast<std::size_t>(slotOf(query))];
        std::ostringstream held;
        // A query that was read but has no match of the kind is marked, so that an empty slot and
        // a loaded one do not look the same.
        held << query << (slot.loaded ? ":" : " (not loaded):");
        for (int part = 0; part < kNumPsmParts; ++part) {
            for (const auto& [rank, row] : slot.byType[how.type].byPart[part]) {
                held << " " << part << "/" << rank << " " << row.missedCleavages << " "
                     << row.peptideMr << " " << row.ionsScore << " '" << row.sequence << "' '"
                     << row.varModsString << "' '" << row.summedModsString << "' '"
                     << row.localModsString << "'";
                // The details are compared for whole rows alone; a lean read makes no statement
                // about them.
                if (!lean)
                    held << " " << row.delta << " " << row.ionsMatched << " "
                         << row.peaksUsedFromIons1 << " " << row.peaksUsedFromIons2 << " "
                         << row.peaksUsedFromIons3 << " '" << row.primaryNl << "' '"
                         << row.summedModsPrimaryNl << "' '" << row.localModsPrimaryNl << "' '"
                         << row.ionSeriesFound << "' '" << row.quantComponentName << "'";
            }
        }
        contents.push_back(held.str());
    }
    EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    return contents;
}

TEST(PsmBlocks, ABlockReadLeanOrWholeThroughTheReadersHoldsEveryFieldThatItHoldsReadAlone) {
    // Values that differ from row to row, several ranks and parts, rows of decoy matches between,
    // and values that a reader of the file's pages leaves to SQLite.
    const std::string varied =
        "UPDATE psm__peptides SET missed_cleavages = rowid % 3, peptide_mr = rowid * 1.25, "
        "varmods_string = printf('%07d', rowid), summed_mods_string = CASE rowid % 2 WHEN 0 "
        "THEN NULL ELSE 'S' || rowid END, local_mods_string = '', delta = rowid * 0.5, "
        "ions_matched = rowid % 7, peaks_used_from_ions1 = rowid % 5, peaks_used_from_ions2 = "
        "NULL, peaks_used_from_ions3 = 3, primary_nl = printf('%05d', rowid % 4), "
        "summed_mods_primary_nl = NULL, local_mods_primary_nl = '', ion_series_found = "
        "printf('%d0%d', rowid % 2, rowid % 3), quant_component_name = CASE rowid % 3 WHEN 0 "
        "THEN 'heavy' ELSE NULL END";
    // Gives each match of rank 1 six rows of rank 2: three parts, 0, 2 and 3, for targets and for
    // decoys. The cases run this before `varied`, so that the update reaches the new rows as well.
    const std::string more =
        "INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, missed_cleavages, "
        "peptide_mr, ions_score, sequence) SELECT query_id, rank_id + 1, k.column1, p.column1, "
        "1, 2, ions_score - 0.5, 'SECONDK' FROM psm__peptides, (VALUES (0), (1)) AS p, "
        "(VALUES (0), (2), (3)) AS k WHERE rank_id = 1";
    const struct {
        const char* name;
        std::vector<std::string> sql;
    } cases[] = {
        {"varied", {more, varied}},
        {"a score stored as an integer",
         {more, varied, "UPDATE psm__peptides SET ions_score = 40 WHERE rowid % 2 = 1"}},
        {"a score that is text",
         {more, varied, "UPDATE psm__peptides SET ions_score = 'high' WHERE rowid = 3"}},
        {"negative zero and integers beyond a double's and an int's",
         {more, varied,
          "UPDATE psm__peptides SET peptide_mr = -0.0, ions_score = 9007199254740993, "
          "missed_cleavages = 9223372036854775807 WHERE rowid % 3 = 2"}},
        {"missed cleavages that are no integer",
         {more, varied, "UPDATE psm__peptides SET missed_cleavages = NULL WHERE rowid = 2"}},
        {"a sequence spilling onto overflow pages",
         {more, varied,
          "UPDATE psm__peptides SET sequence = hex(randomblob(3000)) WHERE rowid = 4"}},
        {"a query number that is no integer",
         {more, varied, "UPDATE psm__peptides SET query_id = 4.5 WHERE rowid = 4"}},
        {"a row whose rank and part are not those of its index entry",
         withTableRows("psm__peptides",
                       "UPDATE other_rows SET rank_id = rank_id + 5, sequence_idx = 1 "
                       "WHERE rowid % 3 = 1",
                       {more, varied})},
        {"details stored as other classes than theirs",
         {more, varied,
          "UPDATE psm__peptides SET delta = 'near', ions_matched = 2.5 WHERE rowid = 5",
          "UPDATE psm__peptides SET ion_series_found = 42, peaks_used_from_ions3 = '7' "
          "WHERE rowid = 6"}},
        {"query numbers stored as texts",
         rebuilt("psm__peptides", std::string("query_id TEXT, ") + kPeptideColumnsAfterTheQuery +
                                      ", PRIMARY KEY (query_id, rank_id, psm_type, sequence_idx)")},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, numberedSearch(12), {.sql = c.sql});
        // Each table is read in four ways. numberedSearch() writes no decoys, so those read in the
        // last way are the rows added by `more`; the table rebuilt with texts has none, and its
        // queries come out as not loaded.
        const struct {
            const char* name;
            BlockRead how;
        } reads[] = {
            {"lean", {}},
            {"whole", {.lean = false}},
            {"each query alone", {.lean = false, .eachQuery = true}},
            {"each query's decoys alone",
             {.lean = false, .eachQuery = true, .type = zv_peptide::PSM_DECOY}},
        };
        for (const auto& read : reads) {
            const std::vector<std::string> alone = leanContents(path, nullptr, read.how);
            // New readers for each way, so that none of them is helped along by what another has
            // kept.
            BlockReaders readers;
            EXPECT_EQ(leanContents(path, &readers, read.how), alone) << c.name << ", " << read.name;
        }
    }
}

TEST(PsmBlocks, ARealThatIsNoNumberInTheFileReadsAsSqliteReadsIt) {
    // SQLite writes no NaN, and reads one that a damaged file holds as NULL: a mass of 0.
    constexpr double kMarked = 1234.5678125;
    // The mass is a marker that can be found again in the bytes of the file. It has a fraction
    // because SQLite stores a whole number in a REAL column as an integer, which would not leave
    // the eight bytes of a double to look for.
    TemporaryDirectory directory;
    const std::string path = directory.path("F000001.vxq");
    writeResultsDatabase(path, numberedSearch(12),
                         {.sql = {"UPDATE psm__peptides SET peptide_mr = 1234.5678125 "
                                  "WHERE query_id = 4 AND rank_id = 1"}});
    std::string bytes = readFile(path);
    std::string marked(8, '\0');
    std::string nan(8, '\0');
    // SQLite stores a real as the eight bytes of an IEEE double, highest byte first. The loop
    // fills the string from its end, with the lowest byte at index 7.
    const auto bigEndian = [](std::uint64_t bits, std::string& into) {
        for (int n = 7; n >= 0; --n, bits >>= 8)
            into[static_cast<std::size_t>(n)] = static_cast<char>(bits & 0xff);
    };
    bigEndian(std::bit_cast<std::uint64_t>(kMarked), marked);
    bigEndian(0x7ff8000000000001, nan);
    const std::size_t at = bytes.find(marked);
    ASSERT_NE(at, std::string::npos);
    // The marker has to be there once and no more. A second place could be anything else in the
    // file, and overwriting the wrong one would damage more than the mass.
    ASSERT_EQ(bytes.find(marked, at + 1), std::string::npos);
    // Both texts are eight bytes long, so nothing in the file moves.
    writeFile(path, bytes.replace(at, marked.size(), nan));
    const std::vector<std::string> alone = leanContents(path, nullptr);
    ASSERT_EQ(alone.size(), 10u);
    // Query 4 still has its match: part 0, rank 1, no missed cleavages, a mass of 0 and a score of
    // 4. The row is kept and just the mass is gone.
    EXPECT_THAT(alone[3], testing::StartsWith("4: 0/1 0 0 4 "));
    BlockReaders readers;
    EXPECT_EQ(leanContents(path, &readers), alone);
}

/// What a match's row holds, as text.
std::string rowText(const PeptideRow& row) {
    std::ostringstream text;
    text << row.sequence << " " << row.ionsScore << " " << row.delta << " " << row.peptideMr << " "
         << row.missedCleavages << " " << row.varModsString << " " << row.ionsMatched << " "
         << row.ionSeriesFound << " " << row.peaksUsedFromIons1;
    return text.str();
}

TEST(PsmBlocks, MatchesReadInListsAreThoseReadOneByOne) {
    // More matches than one list takes, of two kinds, with ranks and queries that have no row.
    Search search;
    // 180 target matches and 90 decoys. The first case below asks for 91 queries of three ranks,
    // 273 matches, of which rank 3 and the whole of query 91 have no row.
    for (int q = 1; q <= 90; ++q) {
        Query query;
        for (int rank = 1; rank <= 2; ++rank) {
            query.matches.push_back({.sequence = rank == 1 ? "PEPTIDEK" : "SAMPLER",
                                     .score = q + 0.25 * rank,
                                     .delta = 0.01 * q,
                                     .ionsMatched = q % 7,
                                     .seriesUsed = rank == 1 ? "0001002000000000000" : "2"});
        }
        query.decoys.push_back({.sequence = "DECOYK", .score = 0.5 * q, .proteins = {{"D1"}}});
        search.queries.push_back(query);
    }
    const Database database(search);
    const struct {
        int type;
        std::vector<ListedMatch> matches;
    } cases[] = {
        {zv_peptide::PSM_STANDARD,
         [] {
             std::vector<ListedMatch> all;
             for (int q = 1; q <= 91; ++q) {
                 for (int rank = 1; rank <= 3; ++rank)
                     all.push_back({q, rank});
             }
             return all;
         }()},
        {zv_peptide::PSM_DECOY, {{2, 1}, {2, 2}, {40, 1}, {89, 1}}},
        {zv_peptide::PSM_STANDARD, {{7, 2}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> oneByOne;
        for (const ListedMatch& match : c.matches) {
            // New slots for each match, so that each is read from the file and none is answered by
            // a slot left from the match before.
            std::array<QueryPeptideSlot, kBlockSize> slots;
            ASSERT_TRUE(loadPeptideBlock(*database.file, slots, match.query, c.type, false, nullptr,
                                         match.rank) ||
                        match.query > 90);
            const QueryPeptideSlot& slot = slots[static_cast<std::size_t>(slotOf(match.query))];
            // The slot is asked only if it holds the query. After a read that failed, as for query
            // 91, it is still as it was made, and the match counts as one without a row.
            const PeptideRow* row =
                slot.query == match.query
                    ? slot.byType[static_cast<std::size_t>(c.type)].byPart[0].find(match.rank)
                    : nullptr;
            if (row)
                oneByOne.push_back(std::to_string(match.query) + "/" + std::to_string(match.rank) +
                                   " " + rowText(*row));
        }
        std::vector<std::string> listed;
        std::vector<ListedMatch> unread;
        BlockReaders readers;
        ASSERT_TRUE(loadListedMatches(
            *database.file, c.type, c.matches, readers,
            [&](const ListedMatch& match, PeptideRow& row) {
                listed.push_back(std::to_string(match.query) + "/" + std::to_string(match.rank) +
                                 " " + rowText(row));
            },
            unread));
        // loadListedMatches() puts into `unread` the matches that it leaves for the caller to read
        // singly. There are none here, so the list read stands for all of them.
        EXPECT_TRUE(unread.empty());
        // The order counts as well as the rows: without known places, the matches are handed over
        // in the order of the list.
        EXPECT_EQ(listed, oneByOne) << c.type;
    }
    // Of those that the search has, and no more.
    std::vector<ListedMatch> every;
    // The second match of every query. Its score is q + 0.25 * 2, so q + 0.5 ties each row to the
    // match it was handed over with.
    for (int q = 1; q <= 90; ++q)
        every.push_back({q, 2});
    int taken = 0;
    std::vector<ListedMatch> unread;
    BlockReaders readers;
    ASSERT_TRUE(loadListedMatches(
        *database.file, zv_peptide::PSM_STANDARD, every, readers,
        [&](const ListedMatch& match, PeptideRow& row) {
            EXPECT_EQ(row.sequence, "SAMPLER");
            EXPECT_DOUBLE_EQ(row.ionsScore, match.query + 0.5);
            ++taken;
        },
        unread));
    EXPECT_EQ(taken, 90);
}

/// Every column that a row takes from its table, as text.
std::string everyColumn(const PeptideRow& row) {
    // The numbers are written with the stream's usual six significant digits, so a mass of a
    // little over 927.45 appears as 927.455. Texts written out by hand as expected rows have to
    // follow that.
    std::ostringstream text;
    text << row.missedCleavages << "|" << row.peptideMr << "|" << row.delta << "|" << row.ionsScore
         << "|" << row.sequence << "|" << row.varModsString << "|" << row.primaryNl << "|"
         << row.summedModsString << "|" << row.summedModsPrimaryNl << "|" << row.localModsString
         << "|" << row.localModsPrimaryNl << "|" << row.ionsMatched << "|" << row.ionSeriesFound
         << "|" << row.peaksUsedFromIons1 << "|" << row.peaksUsedFromIons2 << "|"
         << row.peaksUsedFromIons3 << "|" << row.quantComponentName;
    return text.str();
}

/// "query/rank columns".
std::string matchColumns(const ListedMatch& match, const PeptideRow& row) {
    return std::to_string(match.query) + "/" + std::to_string(match.rank) + " " + everyColumn(row);
}

/// "query/rank columns" of each match of `matches` of kind `type` that has a row, read alone.
std::vector<std::string> readOneByOne(const zv_vorlexresfile_vxq& file, int type,
                                      const std::vector<ListedMatch>& matches) {
    // The reference for the tests of lists. Slots and readers are kept from one match to the next,
    // and a match gets in only if the slot holds its query and the rank has a row. Matches that
    // cannot be read are left out, as a list leaves them out.
    std::vector<std::string> read;
    BlockReaders readers;
    PeptideBlock slots;
    for (const ListedMatch& match : matches) {
        if (!loadPeptideBlock(file, slots, match.query, type, false, &readers, match.rank))
            continue;
        const QueryPeptideSlot& slot = slots[static_cast<std::size_t>(slotOf(match.query))];
        const PeptideRow* row =
            slot.query == match.query
                ? slot.byType[static_cast<std::size_t>(type)].byPart[0].find(match.rank)
                : nullptr;
        if (row)
            read.push_back(matchColumns(match, *row));
    }
    return read;
}

TEST(PsmBlocks, ListedMatchesOfEveryKindAndFileTakeTheWholeRowsThatTheyTakeReadAlone) {
    // Matches of every linear kind in two files, every column set, and rows of query 0 and of a
    // negative query, which no list asks for, beside those that lists are filled up with.
    const auto search = [](int queries) {
        // Five kinds of match for each query, with a different sequence and a different multiple
        // of q as score for each, so a row of the wrong kind is recognised at once.
        Search search;
        for (int q = 1; q <= queries; ++q) {
            Query query;
            for (int rank = 1; rank <= 2; ++rank)
                query.matches.push_back({.sequence = rank == 1 ? "PEPTIDEK" : "SAMPLER",
                                         .score = q + 0.25 * rank,
                                         .delta = 0.01 * q,
                                         .ionsMatched = q % 7});
            query.decoys.push_back({.sequence = "DECOYK", .score = 0.5 * q, .proteins = {{"D1"}}});
            query.errorTolerant.push_back({.sequence = "TOLERANTK", .score = 2.0 * q});
            query.errorTolerantDecoys.push_back(
                {.sequence = "TOLERANTR", .score = 3.0 * q, .proteins = {{"D1"}}});
            query.library.push_back({.sequence = "LIBRARYK", .score = 4.0 * q});
            search.queries.push_back(query);
        }
        return search;
    };
    // Even queries get values in all the text columns, built from their query, rank or kind; odd
    // ones keep what the writer gave them. The second statement adds 20 rows, for the queries 0
    // and -1, two ranks and five kinds. They are all called WRONGK, and no list may ever hand one
    // over.
    const std::vector<std::string> sql = {
        "UPDATE psm__peptides SET primary_nl = 'P' || query_id, summed_mods_string = 'S' || "
        "rank_id, summed_mods_primary_nl = 'SN' || psm_type, local_mods_string = 'L' || query_id, "
        "local_mods_primary_nl = 'LN' || rank_id, peaks_used_from_ions2 = query_id + 1, "
        "peaks_used_from_ions3 = rank_id + 2, quant_component_name = 'C' || psm_type, "
        "missed_cleavages = query_id % 3, varmods_string = '0' || query_id % 5 || '0' "
        "WHERE query_id % 2 = 0",
        "INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
        "sequence) SELECT q.value, r.value, 0, t.value, 99, 'WRONGK' FROM (SELECT 0 AS value "
        "UNION SELECT -1) AS q, (SELECT 0 AS value UNION SELECT 1) AS r, (SELECT 0 AS value "
        "UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4) AS t",
        // Rows far from the other rows of their query, after them and before.
        "UPDATE psm__peptides SET rowid = rowid + 100000 WHERE query_id = 5 AND rank_id = 2",
        "UPDATE psm__peptides SET rowid = -rowid WHERE query_id = 9 AND rank_id = 1"};
    const Database first(search(130), sql);
    const Database second(search(6), sql);
    // The second file's queries follow on from the first's 130: its queries 1 to 6 become 131 to
    // 136, and 137 is past the end.
    ASSERT_GT(first.file->appendResfile(second.path.c_str()), 0);
    // All ranks of the queries of both files and a query past the last: lists of 128 and then
    // of 129, 1 and 403 matches, each read as many lists.
    std::vector<ListedMatch> all;
    // 137 queries of three ranks are 411 matches. Cut at 8 from the front, that leaves the 403 of
    // the last list.
    for (int q = 1; q <= 137; ++q) {
        for (int rank = 1; rank <= 3; ++rank)
            all.push_back({q, rank});
    }
    const std::vector<std::vector<ListedMatch>> lists = {{all.begin(), all.begin() + 128},
                                                         {all.begin() + 7, all.begin() + 136},
                                                         {{131, 1}},
                                                         {all.begin() + 8, all.end()}};
    // Sought by their places, the rows come in another order: those whose place is not known
    // come last. Places that may not be read are sought through the key.
    const struct {
        // The modes: no places at all, places read and used, and places offered but not allowed to
        // be read. In the second, two files of five kinds make ten sets of places; in the third,
        // none may have been added.
        bool withPlaces;
        bool readsPlaces;
        std::size_t placesRead;
    } modes[] = {{false, false, 0}, {true, true, 10}, {true, false, 0}};
    for (const auto& mode : modes) {
        const bool byPlace = mode.withPlaces && mode.readsPlaces;
        // One set of places for all the kinds and lists of a mode, so later lists find the places
        // that earlier ones read.
        RowPlacesOfFiles places;
        for (const int type :
             {zv_peptide::PSM_STANDARD, zv_peptide::PSM_DECOY, zv_peptide::PSM_ERRTOL,
              zv_peptide::PSM_ERRTOLDECOY, zv_peptide::PSM_LIBRARY}) {
            for (const std::vector<ListedMatch>& matches : lists) {
                std::vector<std::string> expected = readOneByOne(*first.file, type, matches);
                ASSERT_FALSE(expected.empty()) << type << " " << matches.size();
                std::vector<std::string> listed;
                std::vector<ListedMatch> unread;
                BlockReaders readers;
                ASSERT_TRUE(loadListedMatches(
                    *first.file, type, matches, readers,
                    [&](const ListedMatch& match, PeptideRow& row) {
                        listed.push_back(matchColumns(match, row));
                    },
                    unread, mode.withPlaces ? &places : nullptr, mode.readsPlaces));
                EXPECT_THAT(unread, testing::IsEmpty());
                if (byPlace) {
                    // Both sides are sorted where the rows are sought by their places, as their
                    // order is then not that of the list. In the other modes the order is compared
                    // too.
                    std::ranges::sort(listed);
                    std::ranges::sort(expected);
                }
                EXPECT_EQ(listed, expected) << type << " " << matches.size() << " " << byPlace;
            }
        }
        // Each file's places of each kind are read once.
        EXPECT_EQ(places.size(), mode.placesRead);
    }
    // The second file's first query is the summary's query 131; its columns are its own.
    std::vector<std::string> listed;
    std::vector<ListedMatch> unread;
    BlockReaders readers;
    ASSERT_TRUE(loadListedMatches(
        *first.file, zv_peptide::PSM_ERRTOL, std::vector<ListedMatch>{{130, 1}, {131, 1}, {132, 1}},
        readers,
        [&](const ListedMatch& match, PeptideRow& row) {
            // Error tolerant matches score 2 * q, with q counted in their own file. Query 130 has
            // 260 and P130. Query 131 is the second file's query 1, an odd one, with a score of 2
            // and two empty columns. Query 132 is its query 2, with 4 and P2, not P132.
            std::ostringstream text;
            text << match.query << " " << row.sequence << " " << row.ionsScore << " "
                 << row.primaryNl << " " << row.quantComponentName;
            listed.push_back(text.str());
        },
        unread));
    EXPECT_THAT(listed, testing::ElementsAre("130 TOLERANTK 260 P130 C2", "131 TOLERANTK 2  ",
                                             "132 TOLERANTK 4 P2 C2"));
}

TEST(PsmBlocks, ListedMatchesSoughtByTheirPlacesInADamagedTableTakeTheRowsThatTheKeyFinds) {
    // Ten queries of two ranks. Each table below is damaged in one way; the rows that the places
    // find must be those that the key finds, in every case.
    Search search;
    for (int q = 1; q <= 10; ++q) {
        Query query;
        for (int rank = 1; rank <= 2; ++rank)
            query.matches.push_back(
                {.sequence = rank == 1 ? "PEPTIDEK" : "SAMPLER", .score = q + 0.25 * rank});
        search.queries.push_back(query);
    }
    const std::string copyRow =
        "INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
        "sequence) VALUES ";
    // Two of the tables below are made anew from these columns. One has no row ids. The other adds
    // an ordinary column called rowid that holds 21 less the row's id, so the first row says 20,
    // and anyone who trusts the name is led to another match.
    const std::string columns = std::string("query_id INTEGER, ") + kPeptideColumnsAfterTheQuery;
    // The matches are stored in order, so rank r of query q is row 2 * (q - 1) + r: 4/1 is row 7
    // and 6/2 is row 12, as the expected places say. To make room for a row just after 4/2, the
    // ids are first moved up by 1,000 and then doubled. 4/2 goes from 8 to 16, the new row gets
    // 17, and no id collides with one still in use on the way.
    const TableCase cases[] = {
        {"a second row of a match, far after the first",
         false,
         {copyRow + "(4, 2, 0, 0, 77, 'SECONDK')",
          "UPDATE psm__peptides SET rowid = rowid + 1000 WHERE sequence = 'SECONDK'"}},
        {"a second row of a match, just after the first",
         false,
         {"UPDATE psm__peptides SET rowid = rowid + 1000",
          "UPDATE psm__peptides SET rowid = 2 * (rowid - 1000)",
          copyRow + "(4, 2, 0, 0, 77, 'SECONDK')",
          "UPDATE psm__peptides SET rowid = 17 WHERE sequence = 'SECONDK'"}},
        {"rows whose query or rank is not a whole number",
         true,
         {copyRow + "(4.5, 1, 0, 0, 71, 'HALFQUERYK'), ('4x', 1, 0, 0, 72, 'TEXTQUERYK'), "
                    "(X'34', 1, 0, 0, 73, 'BLOBQUERYK'), (6, 1.5, 0, 0, 74, 'HALFRANKK'), "
                    "(6, '2x', 0, 0, 75, 'TEXTRANKK'), (7, 1, 0.5, 0, 76, 'HALFPARTK')"},
         {{4, 1, 7}, {6, 1, 11}, {6, 2, 12}, {7, 1, std::nullopt}, {7, 2, 14}}},
        {"rows of huge and negative queries and ranks",
         true,
         {copyRow + "(4294967297, 1, 0, 0, 71, 'HUGEK'), (3, 4294967297, 0, 0, 72, 'HUGER'), "
                    "(-4294967295, 1, 0, 0, 73, 'NEGATIVEK'), (9223372036854775807, 2, 0, 0, "
                    "74, 'LASTK'), (5, -4294967294, 0, 0, 75, 'NEGATIVER')"}},
        {"rowids far apart and out of the order of the key",
         true,
         {"UPDATE psm__peptides SET rowid = -rowid * 1000 WHERE query_id % 2 = 0",
          "UPDATE psm__peptides SET rowid = 9223372036854775807 WHERE query_id = 3 AND "
          "rank_id = 2",
          "UPDATE psm__peptides SET rowid = -9223372036854775807 WHERE query_id = 3 AND "
          "rank_id = 1"},
         {{1, 1, 1},
          {1, 2, 2},
          {2, 1, -3000},
          {2, 2, std::nullopt},
          {3, 1, -9223372036854775807},
          {3, 2, std::nullopt}}},
        {"values that a reader of the file's pages leaves to SQLite",
         true,
         {"UPDATE psm__peptides SET ions_score = 'high' WHERE query_id = 3 AND rank_id = 1",
          "UPDATE psm__peptides SET missed_cleavages = NULL, delta = 7 WHERE query_id = 4",
          "UPDATE psm__peptides SET sequence = hex(randomblob(3000)) WHERE query_id = 5",
          "UPDATE psm__peptides SET quant_component_name = X'41' WHERE query_id = 6",
          copyRow + "(7, 3, 0, '0x', 78, 'TEXTKINDK')"},
         {{3, 1, 5}, {4, 2, 8}, {8, 1, 15}}},
        {"a table without rowids",
         false,
         {"CREATE TABLE PLACELESS(" + columns +
              ", PRIMARY KEY (query_id, rank_id, psm_type, sequence_idx)) WITHOUT ROWID",
          "INSERT INTO placeless SELECT * FROM psm__peptides", "DROP TABLE psm__peptides",
          "ALTER TABLE placeless RENAME TO PSM__PEPTIDES"}},
        {"a column named rowid that names other rows",
         false,
         {"CREATE TABLE renamed(" + columns + ", rowid INTEGER)",
          "INSERT INTO renamed SELECT *, 21 - rowid FROM psm__peptides", "DROP TABLE psm__peptides",
          "ALTER TABLE renamed RENAME TO psm__peptides"}},
    };
    // Eleven queries of three ranks, though the search has ten of two: 33 matches are asked for
    // and 20 of them have a row.
    std::vector<ListedMatch> matches;
    for (int q = 1; q <= 11; ++q) {
        for (int rank = 1; rank <= 3; ++rank)
            matches.push_back({q, rank});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, search, {.keys = c.keys, .sql = c.sql});
        const zv_vorlexresfile_vxq file(path.c_str());
        // Reads the list by key if no places are given and by places otherwise, and reduces the
        // result to one row for each match, so that the two can be compared although they may come
        // in different orders.
        const auto read = [&](RowPlacesOfFiles* places) {
            std::vector<std::string> listed;
            std::vector<ListedMatch> unread;
            BlockReaders readers;
            EXPECT_TRUE(loadListedMatches(
                file, zv_peptide::PSM_STANDARD, matches, readers,
                [&](const ListedMatch& match, PeptideRow& row) {
                    listed.push_back(matchColumns(match, row));
                },
                unread, places, true));
            EXPECT_THAT(unread, testing::IsEmpty());
            // The last row that a match is given is the one that it keeps.
            std::map<std::string, std::string> kept;
            // The text up to the first space, such as "4/2", names the match. A later row for the
            // same match overwrites an earlier one, in the order in which they were handed over.
            for (const std::string& row : listed)
                kept[row.substr(0, row.find(' '))] = row;
            return kept;
        };
        const std::map<std::string, std::string> byKey = read(nullptr);
        // The same in every case: rows added to a table are either second rows of a match already
        // counted or belong to none that is asked for.
        EXPECT_EQ(byKey.size(), 20u);
        RowPlacesOfFiles places;
        // The first read with places finds the set empty and fills it; the one after it uses what
        // is there. Both have to agree with the key.
        EXPECT_EQ(read(&places), byKey);
        // Read again with the places kept.
        EXPECT_EQ(read(&places), byKey);
        ASSERT_EQ(places.size(), 1u);
        const RowPlaces* placesRead = places.find(&file, zv_peptide::PSM_STANDARD);
        ASSERT_NE(placesRead, nullptr);
        // Where no place is expected, the place of that match is left unknown on purpose of the
        // table's contents, and its row still has to turn up in the reads above.
        for (const auto& [query, rank, place] : c.places)
            EXPECT_EQ(placesRead->find(query, rank), place) << query << "/" << rank;
        EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    }
}

TEST(PsmBlocks, ListedMatchesAreSoughtInThePagesOfTheFileUnlessTheyHoldWhatSqliteIsToRead) {
    Search search;
    for (int q = 1; q <= 10; ++q) {
        Query query;
        for (int rank = 1; rank <= 2; ++rank)
            query.matches.push_back(
                {.sequence = rank == 1 ? "PEPTIDEK" : "SAMPLER", .score = q + 0.25 * rank});
        search.queries.push_back(query);
    }
    // What makes SQLite read the places and what makes it read the rows are kept apart. An odd
    // value in a column of the row concerns the rows alone; one in the key concerns the places
    // alone.
    const struct {
        const char* name;
        std::vector<std::string> sql;
        bool placesBySqlite;
        bool rowsBySqlite;
    } cases[] = {
        {"sound", {}, false, false},
        {"a score that is text",
         {"UPDATE psm__peptides SET ions_score = 'high' WHERE query_id = 3 AND rank_id = 1"},
         false,
         true},
        {"a sequence spilling onto overflow pages",
         {"UPDATE psm__peptides SET sequence = hex(randomblob(3000)) WHERE query_id = 5"},
         false,
         true},
        {"a kind of match in the key that is text",
         {"INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
          "sequence) VALUES (7, 3, 0, '0x', 78, 'TEXTKINDK')"},
         true,
         false},
    };
    std::vector<ListedMatch> matches;
    for (int q = 1; q <= 10; ++q) {
        for (int rank = 1; rank <= 3; ++rank)
            matches.push_back({q, rank});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, search, {.sql = c.sql});
        const zv_vorlexresfile_vxq file(path.c_str());
        // Read twice, counting the statement that reads the places and then the one that seeks
        // the rows by them: one is counted at a time.
        for (const std::string counted :
             {"psm__peptides.rowid,psm__peptides.sequence_idx", "placed.column1"}) {
            // Picks out one statement by a piece of its text. Places and readers are made anew in
            // this loop too, so both rounds do the whole work from the start.
            const CountedStatements statements(counted);
            std::vector<std::string> listed;
            std::vector<ListedMatch> unread;
            RowPlacesOfFiles places;
            BlockReaders readers;
            ASSERT_TRUE(loadListedMatches(
                file, zv_peptide::PSM_STANDARD, matches, readers,
                [&](const ListedMatch& match, PeptideRow& row) {
                    // Cut to eight characters, the length of PEPTIDEK, because one case has
                    // sequences of thousands.
                    listed.push_back(std::to_string(match.query) + "/" +
                                     std::to_string(match.rank) + " " + row.sequence.substr(0, 8));
                },
                unread, &places, true));
            EXPECT_THAT(unread, testing::IsEmpty());
            EXPECT_EQ(places.size(), 1u);
            EXPECT_EQ(listed.size(), 20u);
            EXPECT_THAT(listed, testing::Contains("1/1 PEPTIDEK"));
            EXPECT_THAT(listed, testing::Contains("10/2 SAMPLER"));
            // For the sound file neither statement may have run, which shows that places and rows
            // both came from the pages. In the other cases exactly the one named must have, at
            // least once.
            EXPECT_EQ(statements.runs() > 0,
                      counted == "placed.column1" ? c.rowsBySqlite : c.placesBySqlite)
                << counted;
        }
        EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    }
}

TEST(PsmBlocks, ListedMatchesSoughtThroughTheKeyInThePagesTakeTheRowsThatTheStatementGives) {
    // Ten queries of two ranks and a decoy each; some tables hold, in a row of the kind asked
    // for, what only SQLite is to read, and then the list is read by the statement, whole.
    Search search;
    for (int q = 1; q <= 10; ++q) {
        Query query;
        for (int rank = 1; rank <= 2; ++rank)
            query.matches.push_back({.sequence = rank == 1 ? "PEPTIDEK" : "SAMPLER",
                                     .score = q + 0.25 * rank,
                                     .delta = 0.01 * q,
                                     .ionsMatched = q % 7});
        query.decoys.push_back({.sequence = "DECOYK", .score = 0.5 * q, .proteins = {{"D1"}}});
        search.queries.push_back(query);
    }
    // `bySqlite` says how many of the two lists fall back to the statement. A list falls back as a
    // whole, and for what its own rows hold: a decoy's odd score does not matter to a list of
    // targets, nor one list's to the other.
    const struct {
        const char* name;
        std::vector<std::string> sql;
        /// The lists read by the statement.
        int bySqlite;
        /// Rows that the statement gives a match before the one that a match read alone keeps.
        std::vector<std::string> before{};
    } cases[] = {
        {"sound", {}, 0},
        // Only the rows of the kind asked for are read.
        {"a decoy's score that is text",
         {"UPDATE psm__peptides SET ions_score = 'high' WHERE psm_type = 1 AND query_id = 4"},
         0},
        {"rows of parts that a linear match does not take",
         {"INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
          "sequence) VALUES (6, 1, 1, 0, 80, 'PARTONEK'), (6, 2, -1, 0, 81, 'NOPARTK')"},
         0},
        {"rows out of the order of the key",
         {"UPDATE psm__peptides SET rowid = -rowid * 1000 WHERE query_id % 2 = 0",
          "UPDATE psm__peptides SET rowid = 9223372036854775807 WHERE query_id = 3 AND "
          "rank_id = 2 AND psm_type = 0"},
         0},
        {"a score that is text",
         {"UPDATE psm__peptides SET ions_score = 'high' WHERE psm_type = 0 AND query_id = 3 AND "
          "rank_id = 1"},
         1},
        {"a sequence spilling onto overflow pages",
         {"UPDATE psm__peptides SET sequence = hex(randomblob(3000)) WHERE psm_type = 0 AND "
          "query_id = 5"},
         1},
        {"a kind of match in the key that is text",
         {"INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
          "sequence) VALUES (7, 3, 0, '0x', 78, 'TEXTKINDK')"},
         1},
        {"a part of a match in the key that is a fraction",
         {"INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, ions_score, "
          "sequence) VALUES (8, 1, 0.5, 0, 79, 'HALFPARTK')"},
         1,
         {"8/1 0|927.455|0.08|8.25|PEPTIDEK|0000000000||||||1|0001002000000000000|12|0|0|"}},
        // The first list is read from the pages and the second by the statement, each once.
        {"a score that is text in the second list",
         {"UPDATE psm__peptides SET ions_score = 'high' WHERE psm_type = 0 AND query_id = 10 AND "
          "rank_id = 1"},
         1},
        {"scores that are text in both lists",
         {"UPDATE psm__peptides SET ions_score = 'high' WHERE psm_type = 0 AND rank_id = 2 AND "
          "query_id IN (1, 10)"},
         2},
    };
    // Fifteen ranks of each query and one past the file's last, in two lists (the second from
    // query 9's rank 8 on), and 2/2 listed twice: the second match of a pair takes the rows of
    // the first, as the statement gives them.
    std::vector<ListedMatch> matches;
    // Fifteen ranks for eleven queries are 165 matches, more than the 128 that one list takes.
    // Only ranks 1 and 2 of the first ten queries have rows.
    for (int q = 1; q <= 11; ++q) {
        for (int rank = 1; rank <= 15; ++rank)
            matches.push_back({q, rank});
    }
    // Fifteen matches to a query put 2/2 at index 16, and its copy goes in beside it. Everything
    // after moves up by one, so index 128, where the second list begins, is the match that was at
    // 127: query 9, rank 8. The assertion below holds that in place, as the cases for the second
    // list depend on it.
    matches.insert(matches.begin() + 16, matches[16]);
    ASSERT_EQ(matches[128], (ListedMatch{9, 8}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, search, {.sql = c.sql});
        const zv_vorlexresfile_vxq file(path.c_str());
        std::vector<std::string> expected = readOneByOne(file, zv_peptide::PSM_STANDARD, matches);
        // Ten queries of two ranks, and 2/2 once more for being listed twice.
        ASSERT_EQ(expected.size(), 21u);
        // Puts each extra row directly before the row of the same match, found by the text up to
        // the first space. For 8/1 the match's own row comes first and then the one of part 0.5,
        // which is the row that a match read alone ends up with.
        for (const std::string& row : c.before)
            expected.insert(std::ranges::find(expected, row.substr(0, row.find(' ')),
                                              [](const std::string& read) {
                                                  return read.substr(0, read.find(' '));
                                              }),
                            row);
        // Counts the statement that reads a list through the key, by a piece of its text. The
        // expected rows were read before this line, so they do not count.
        const CountedStatements statements("listed.column1");
        std::vector<std::string> listed;
        std::vector<ListedMatch> unread;
        BlockReaders readers;
        ASSERT_TRUE(loadListedMatches(
            file, zv_peptide::PSM_STANDARD, matches, readers,
            [&](const ListedMatch& match, PeptideRow& row) {
                listed.push_back(matchColumns(match, row));
            },
            unread, nullptr));
        EXPECT_THAT(unread, testing::IsEmpty());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(statements.runs(), c.bySqlite);
        EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    }
}

// One substitution anywhere in the file is enough: all three matches go back to the caller, though
// only query 2 has it. The call still succeeds, and `unread` keeps the order of the list, so the
// caller can go on from there.
TEST(PsmBlocks, MatchesOfAFileWithRowsThatHangOffMatchesAreLeftToBeReadOneByOne) {
    const Database database(numberedSearch(3),
                            {"INSERT INTO psm__substitutions VALUES(2, 1, 0, 3, 'X', 'L');"});
    const std::vector<ListedMatch> matches = {{1, 1}, {2, 1}, {3, 1}};
    std::vector<ListedMatch> unread;
    BlockReaders readers;
    int taken = 0;
    ASSERT_TRUE(loadListedMatches(
        *database.file, zv_peptide::PSM_STANDARD, matches, readers,
        [&](const ListedMatch&, PeptideRow&) { ++taken; }, unread));
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(unread, matches);
}

// The slot of query 2 takes the query's number, which says that it has been read, while `loaded`
// stays false because there were no rows. A slot never read has the number -1 instead, so a query
// without matches need not be read again and again.
TEST(PsmBlocks, AQueryWithoutRowsIsReadButNotLoaded) {
    Search search = numberedSearch(3);
    search.queries[1].matches.clear();
    const Database database(search);
    std::array<QueryPeptideSlot, kBlockSize> slots;
    std::array<QueryProteinSlot, kBlockSize> proteins;
    bool nucleicAcid = false;
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 2, zv_peptide::PSM_STANDARD));
    ASSERT_TRUE(
        loadProteinBlock(*database.file, {}, proteins, 2, zv_peptide::PSM_STANDARD, nucleicAcid));
    EXPECT_EQ(std::tuple(slots[1].query, slots[1].loaded), std::tuple(2, false));
    EXPECT_EQ(std::tuple(proteins[1].query, proteins[1].loaded), std::tuple(2, false));
    EXPECT_TRUE(slots[2].loaded);
    EXPECT_FALSE(nucleicAcid);
}

// The rows added name a kind of 9 or 6 and parts such as 7, 12 and -1, which no slot has a place
// for. Such a number must be dropped before it is used to index the kinds or parts.
TEST(PsmBlocks, RowsOfNoKindOrPartOfAMatchAreLeftOut) {
    const Database database(
        numberedSearch(1),
        {"INSERT INTO psm__peptides(query_id, rank_id, sequence_idx, psm_type, sequence) "
         "VALUES(1, 2, 0, 9, 'BADTYPE'), (1, 3, 7, 0, 'BADPART'), (1, 4, -1, 0, 'BADPART');"
         "INSERT INTO psm__linked_sites VALUES(1, 1, 0, 1, 2, 5, 1, 3, 1, 1);"
         "INSERT INTO psm__monolinks VALUES(1, 1, 12, 1, 2, 0, 1, 1);"
         "INSERT INTO psm__proteins(query_id, rank_id, sequence_idx, psm_type, protein_id) "
         "SELECT query_id, rank_id, 0, 6, protein_id FROM psm__proteins;"});
    std::array<QueryPeptideSlot, kBlockSize> slots;
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 1, zv_peptide::PSM_STANDARD));
    const PsmTypePeptides& standard = slots[0].byType[zv_peptide::PSM_STANDARD];
    // Rank 1, from the search itself, is the one row left. Ranks 2, 3 and 4 came with the bad
    // rows, and neither the link nor the monolink may leave a trace on rank 1.
    EXPECT_EQ(standard.byPart[0].size(), 1u);
    EXPECT_TRUE(standard.byPart[0].at(1).linkerSites.empty());
    EXPECT_TRUE(standard.intactLinks.empty());
    std::array<QueryProteinSlot, kBlockSize> proteins;
    bool nucleicAcid = false;
    ASSERT_TRUE(
        loadProteinBlock(*database.file, {}, proteins, 1, zv_peptide::PSM_STANDARD, nucleicAcid));
    // The protein rows copied under kind 6 would have made a second record of rank 1.
    EXPECT_EQ(std::ranges::count(proteins[0].records, 1, &PsmProteinRecord::rank), 1);
}

// Two links of the same match go different ways. The first stays within one peptide and belongs to
// that part's row; the second runs from one peptide to the other, belongs to neither alone, and is
// kept by rank in intactLinks.
TEST(PsmBlocks, LinksGoToTheirPartOrJoinTheTwoPeptides) {
    const Database database(numberedSearch(1),
                            {"INSERT INTO psm__linked_sites VALUES(1, 1, 0, 1, 2, 1, 1, 5, 1, 1),"
                             "(1, 1, 0, 2, 3, 1, 1, 4, 2, 1);"
                             "INSERT INTO psm__substitutions VALUES(1, 1, 0, 3, 'X', 'L');"});
    std::array<QueryPeptideSlot, kBlockSize> slots;
    ASSERT_TRUE(loadPeptideBlock(*database.file, slots, 1, zv_peptide::PSM_STANDARD));
    const PsmTypePeptides& standard = slots[0].byType[zv_peptide::PSM_STANDARD];
    // The file has no peptide row for the alpha part, so finding one shows that reading the link
    // has made it.
    ASSERT_NE(standard.byPart[zv_peptide::PSM_CROSSLINK_ALPHA].find(1), nullptr);
    const PeptideRow& alpha = standard.byPart[zv_peptide::PSM_CROSSLINK_ALPHA].at(1);
    EXPECT_EQ(alpha.missedCleavages, -1); // made for the link alone
    ASSERT_EQ(alpha.linkerSites.size(), 1);
    EXPECT_EQ(alpha.linkerSites.get(0).getSiteTo(), 5);
    // One link and no more for the rank: the link within the peptide is not counted among those
    // that join the two.
    ASSERT_EQ(standard.intactLinks.count(1), 1u);
    EXPECT_EQ(standard.intactLinks.at(1).getSiteFrom(), 3);
    const PeptideRow& whole = standard.byPart[zv_peptide::PSM_COMPLETE].at(1);
    ASSERT_EQ(whole.substitutions.size(), 1u);
    EXPECT_EQ(std::tuple(whole.substitutions[0].site, whole.substitutions[0].ambiguous,
                         whole.substitutions[0].residue),
              std::tuple(3, 'X', 'L'));
}

// A second place of P1 in the same match and part. The protein stays one entry under one key, and
// each of its two places becomes a group with a single place in it.
TEST(PsmBlocks, PlacesOfOneProteinInOnePartAreGroupsOfTheirOwn) {
    const Database database(
        numberedSearch(1),
        {"INSERT INTO psm__proteins(query_id, rank_id, sequence_idx, psm_type, protein_id, "
         "start_idx, end_idx, multiplicity, frame_number) "
         "SELECT 1, 1, 0, 0, protein_id, 40, 47, 1, 0 FROM protein__data;"});
    std::array<QueryProteinSlot, kBlockSize> slots;
    bool nucleicAcid = false;
    ASSERT_TRUE(
        loadProteinBlock(*database.file, {}, slots, 1, zv_peptide::PSM_STANDARD, nucleicAcid));
    const PsmProteinRecord* record = slots[0].find(1, zv_peptide::PSM_STANDARD);
    ASSERT_NE(record, nullptr);
    // Read as a whole block, the record has its score and sequence at once, without the call to
    // completeMatchScores() that a match read alone needs.
    EXPECT_EQ(record->ionsScore, 1);
    EXPECT_EQ(record->sequence, "PEPTIDEK");
    ASSERT_EQ(record->proteins.size(), 1u);
    const ProteinEntry& entry = record->proteins.begin()->second;
    EXPECT_EQ(entry.accession, "P1");
    ASSERT_EQ(entry.groups.size(), 2u);
    EXPECT_EQ(entry.groups[0].places.size(), 1u);
    EXPECT_EQ(entry.groups[0].places.at(0).start, 40); // rows come in order of place
    EXPECT_EQ(slots[0].find(2, zv_peptide::PSM_STANDARD), nullptr);
}

// Slots and buffer are used for two blocks running, as a reader that goes through a file would.
// The first leaves more behind than the second needs: a second record, two more proteins, and
// texts long enough to own storage.
TEST(PsmBlocks, ABlockReadIntoTheStorageOfAnEarlierBlockHoldsOnlyItsOwnRows) {
    // The first block's matches have two ranks, more proteins and places, and longer texts than
    // those of the second, so that the storage it leaves behind has something to clear.
    Search search;
    // Queries 1 to 10 are the large block and 11 to 20 the small one. Both matches of a query are
    // the same, so rank 2 in the first block is a full copy of rank 1; the second block drops it.
    for (int q = 1; q <= 2 * kBlockSize; ++q) {
        Match match{.sequence = "PEPK", .score = static_cast<double>(q)};
        match.proteins = {{.accession = "P3", .start = 7, .before = 'R', .after = 'G'}};
        if (q <= kBlockSize) {
            match.sequence = "LONGERPEPTIDESEQUENCEK";
            match.proteins = {{"AN_ACCESSION_TOO_LONG_TO_BE_SHORT", 10},
                              {"AN_ACCESSION_TOO_LONG_TO_BE_SHORT", 40},
                              {"P2", 5}};
        }
        search.queries.push_back({.matches = {match, match}});
        if (q > kBlockSize)
            search.queries.back().matches.pop_back();
    }
    const Database database(search);
    std::array<QueryProteinSlot, kBlockSize> slots;
    ProteinRowBuffer buffer;
    // The buffer outlives the loop below along with the slots, so the second read starts with the
    // storage of the first.
    bool nucleicAcid = false;
    for (const int query : {1, kBlockSize + 1})
        ASSERT_TRUE(loadProteinBlock(*database.file, {}, slots, query, zv_peptide::PSM_STANDARD,
                                     nucleicAcid, true, nullptr, 0, nullptr, &buffer));
    for (int n = 0; n < kBlockSize; ++n) {
        const QueryProteinSlot& slot = slots[static_cast<std::size_t>(n)];
        ASSERT_EQ(slot.query, kBlockSize + 1 + n);
        ASSERT_EQ(slot.records.size(), 1u) << slot.query;
        const PsmProteinRecord& record = slot.records.front();
        EXPECT_EQ(std::tuple(record.rank, record.type, record.ionsScore, record.sequence),
                  std::tuple(1, int{zv_peptide::PSM_STANDARD}, double(slot.query), "PEPK"));
        ASSERT_EQ(record.proteins.size(), 1u) << slot.query;
        const ProteinEntry& entry = record.proteins.front().second;
        EXPECT_EQ(std::tuple(entry.accession, entry.database), std::tuple("P3", 1));
        ASSERT_EQ(entry.groups.size(), 1u);
        ASSERT_EQ(entry.groups[0].places.size(), 1u);
        const zentavo::zv_protein_match_data::PEPPOS& place = entry.groups[0].places[0];
        // The place starts at 7 and PEPK has four residues, so it ends at 10. The residues around
        // it are the match's own and not those of a place in the first block.
        EXPECT_EQ(std::tuple(place.start, place.end, place.residueBefore, place.residueAfter),
                  std::tuple(7, 10, 'R', 'G'));
    }
}

TEST(PsmBlocks, ASpectralLibrarySummaryKeepsLibraryMatchesAndReferenceProteins) {
    // The first database is an ordinary one. The second is a library that names database 3 as its
    // reference, a number past the two that are listed.
    Search search;
    // The reference database, 3, was not searched itself.
    search.databases = {{}, {.name = "Lib", .type = "SL", .sequences = 300, .reference = 3}};
    // The library match names a protein of the library, L1, and one of the reference database, R1.
    // Its two library entries are the same, and the expectation below has room for one protein
    // only.
    search.queries = {{.matches = {{"PEPTIDEK", 40, {{"P1"}}}},
                       .library = {{.sequence = "LIBRARYK",
                                    .score = 70,
                                    .proteins = {{"L1", 0, 2}, {"R1", 0, 3}},
                                    .libraryEntries = {{2, 17, "c0ffee"}, {2, 17, "c0ffee"}}}}}};
    const Database database(search);
    using enum zentavo::zv_peptidesummary::ZVPEPSUM;
    for (const unsigned int flags2 : {ZVPEPSUM_SL_ONLY, ZVPEPSUM_SL_INTEGRATED}) {
        std::array<QueryProteinSlot, kBlockSize> slots, librarySlots;
        bool nucleicAcid = false;
        ASSERT_TRUE(loadProteinBlock(*database.file, {.flags2 = flags2}, slots, 1,
                                     zv_peptide::PSM_STANDARD, nucleicAcid));
        // With the library alone asked for, the ordinary match is left out of the slot; with the
        // library integrated it is there.
        EXPECT_EQ(slots[0].find(1, zv_peptide::PSM_STANDARD) == nullptr,
                  flags2 == ZVPEPSUM_SL_ONLY);
        ASSERT_TRUE(loadProteinBlock(*database.file, {.flags2 = flags2}, librarySlots, 1,
                                     zv_peptide::PSM_LIBRARY, nucleicAcid));
        EXPECT_EQ(librarySlots[0].find(1, zv_peptide::PSM_STANDARD), nullptr);
        const PsmProteinRecord* library = librarySlots[0].find(1, zv_peptide::PSM_LIBRARY);
        ASSERT_NE(library, nullptr);
        std::vector<std::string> accessions;
        for (const auto& [key, entry] : library->proteins)
            accessions.push_back(entry.accession);
        // In both modes R1 alone is left: the protein of the reference database counts and the
        // library's own entry L1 does not.
        EXPECT_THAT(accessions, testing::ElementsAre("R1")) << flags2;
    }
}

// Protein numbers start again in every file, so P1 is number 1 in both. The key has to tell them
// apart, or the proteins of two searches would run together.
TEST(PsmBlocks, ProteinsOfLaterFilesHaveTheFileInTheirKey) {
    const Database first(numberedSearch(3));
    const Database second(numberedSearch(2));
    ASSERT_GT(first.file->appendResfile(second.path.c_str()), 0);
    std::array<QueryProteinSlot, kBlockSize> slots;
    bool nucleicAcid = false;
    // Query 5 is the second file's query 2.
    ASSERT_TRUE(loadProteinBlock(*first.file, {}, slots, 5, zv_peptide::PSM_STANDARD, nucleicAcid));
    ASSERT_TRUE(slots[4].loaded);
    const PsmProteinRecord* record = slots[4].find(1, zv_peptide::PSM_STANDARD);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ionsScore, 2);
    // The key has the file's index, counted from 0, above bit 54 and the protein's number below
    // it. For the second file that is 2 to the power of 54, plus 1; for the first file, as the
    // last line shows, it is the bare number 1.
    EXPECT_EQ(record->proteins.begin()->first, (std::int64_t{1} << 54) + 1);
    ASSERT_TRUE(loadProteinBlock(*first.file, {}, slots, 3, zv_peptide::PSM_STANDARD, nucleicAcid));
    EXPECT_EQ(slots[2].find(1, zv_peptide::PSM_STANDARD)->proteins.begin()->first, 1);
}

TEST(PsmBlocks, ProteinsFoundOneByOneAndFromTheWholeTableAreTheSame) {
    // Proteins 1001 to 2500 named by their number less 1000, decoys where it is odd, with or
    // without the multiples of 7; a later row of a number found already, and one whose number is
    // text. Enough for the table to be read whole after the first look-ups.
    for (const bool gaps : {false, true}) {
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        // Protein i is called 'X' followed by i - 1000, in database 3, and is a decoy if i is odd:
        // 1005 is X5, a decoy. With gaps, the multiples of 7 are missing, 1001 being the first of
        // them.
        const std::string numbered =
            std::string("WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i+1 FROM n "
                        "WHERE i<2500) INSERT INTO protein__data SELECT i,i%2,i,3,'X'||(i-1000),"
                        "0.0,'',NULL,0 FROM n") +
            (gaps ? " WHERE i%7<>0;" : ";");
        const std::vector<std::string> sql = {
            numbered, "INSERT INTO protein__data VALUES(1005,0,0,4,'LATER',0.0,'',NULL,0);"
                      "INSERT INTO protein__data VALUES('text',0,0,4,'TEXT',0.0,'',NULL,0);"};
        // Without keys, because the second row for protein 1005 could not be stored beside the
        // first under a unique number.
        DatabaseLayout layout;
        layout.keys = false;
        layout.sql = sql;
        writeResultsDatabase(path, numberedSearch(1), layout);
        const zv_vorlexresfile_vxq file(path.c_str());
        kestrix_internal::zv_sqlpp11_connection& connection = file.sqlite3_connection();
        ProteinTable table;
        // This pointer is kept through some three thousand look-ups and used again after them.
        // Reading the whole table in between may not move or replace an entry already given out.
        const ProteinData* first = table.find(connection, 1005);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(table.find(connection, 0), nullptr);
        // The second pass asks for numbers that the table has already answered, found ones and
        // missing ones alike, and has to get the same answers.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::int64_t id = 1001; id <= 2500; ++id) {
                const ProteinData* found = table.find(connection, id);
                if (gaps && id % 7 == 0) {
                    EXPECT_EQ(found, nullptr) << id;
                    continue;
                }
                ASSERT_NE(found, nullptr) << id;
                EXPECT_EQ(found->accession, "X" + std::to_string(id - 1000));
                EXPECT_EQ(found->database, 3);
                EXPECT_EQ(found->decoy, id % 2 == 1);
                EXPECT_EQ(found->target, id % 2 == 0);
            }
        }
        // Still X5: neither the row of the same number stored later nor the reading of the whole
        // table has changed the entry found first.
        EXPECT_EQ(first->accession, "X5");
        // Numbers with no protein, below, just before and just after the range. They are asked for
        // once more now that the table has been read whole, since a miss may then be answered in
        // another way than at the start.
        EXPECT_EQ(table.find(connection, 0), nullptr);
        EXPECT_EQ(table.find(connection, 1000), nullptr);
        EXPECT_EQ(table.find(connection, 2501), nullptr);
        EXPECT_TRUE(file.isValid());
    }
}

// Blocks are kept by object and by thread. The same thread gets the same blocks from one object
// each time, and different ones from another object, so threads need not share slots while they
// read.
TEST(PsmBlocks, EachObjectAndThreadHasBlocksOfItsOwn) {
    const kestrix_internal::PsmBlocks first;
    const kestrix_internal::PsmBlocks second;
    ThreadBlocks* const mine = &first.ofThisThread();
    EXPECT_NE(mine, &second.ofThisThread());
    EXPECT_EQ(mine, &first.ofThisThread());
    ThreadBlocks* theirs = nullptr;
    // The other thread has ended by the time its address is compared. The pointer is looked at as
    // an address only and never followed.
    std::thread([&] { theirs = &first.ofThisThread(); }).join();
    EXPECT_NE(mine, theirs);
}

TEST(PsmBlocks, RowPlacesAreReadOnceForAllThreadsAndAgainOnlyAfterAFailure) {
    const Database database(numberedSearch(12));
    const zv_vorlexresfile_vxq* file = database.file.get();
    // Holds the places by file and kind. findOrRead() gives those it has, or calls the function
    // handed to it to fill new ones, and keeps them if that function returns true.
    RowPlacesOfFiles places;
    // The first read fails: nothing is kept, and the next asks again.
    int reads = 0;
    // Counts its calls and reports a failure without touching the places.
    const auto failing = [&](RowPlaces&) {
        ++reads;
        return false;
    };
    EXPECT_EQ(places.findOrRead(file, zv_peptide::PSM_STANDARD, failing), nullptr);
    // The failure leaves no empty set behind. If it did, later calls would take it for a file
    // without rows instead of reading again.
    EXPECT_EQ(places.find(file, zv_peptide::PSM_STANDARD), nullptr);
    EXPECT_EQ(places.size(), 0u);
    EXPECT_EQ(reads, 1);
    // Four threads ask at once: one reads, and all are given the same places.
    std::atomic<int> threadReads = 0;
    const auto reading = [&](RowPlaces& read) {
        ++threadReads;
        return read.read(database.file->sqlite3_connection(), zv_peptide::PSM_STANDARD, 12, 3);
    };
    constexpr int kThreads = 4;
    // One element for each thread, made beforehand, so that the threads write to different places
    // and the vector never grows under them.
    std::vector<const RowPlaces*> given(kThreads);
    {
        // Every thread waits here until all four have arrived, so that they ask at nearly the same
        // moment. The latch is declared before the threads: at the end of the block they are
        // joined first, and the results are complete when the checks begin.
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.emplace_back([&, thread] {
                start.arrive_and_wait();
                given[static_cast<std::size_t>(thread)] =
                    places.findOrRead(file, zv_peptide::PSM_STANDARD, reading);
            });
    }
    EXPECT_EQ(threadReads, 1);
    ASSERT_NE(given[0], nullptr);
    // The same address for all, so the threads that did not read waited for the one that did and
    // share its places.
    EXPECT_THAT(given, testing::Each(given[0]));
    EXPECT_EQ(places.find(file, zv_peptide::PSM_STANDARD), given[0]);
    // Another kind is read for itself; the places read first stay where they are.
    EXPECT_NE(places.findOrRead(file, zv_peptide::PSM_DECOY, reading), nullptr);
    // One more read for the decoys and none for the targets. The pointers already given out have
    // to stay good when another kind is added, because other threads may still be using them.
    EXPECT_EQ(threadReads, 2);
    EXPECT_EQ(places.size(), 2u);
    EXPECT_EQ(places.find(file, zv_peptide::PSM_STANDARD), given[0]);
    // The places are those of the table.
    for (const int query : {1, 7, 12})
        EXPECT_EQ(given[0]->find(query, 1),
                  database.file->sqlite3_connection().selectInteger(
                      "SELECT rowid FROM psm__peptides WHERE query_id=? AND rank_id=1 AND "
                      "psm_type=0",
                      {query}, -1))
            << query;
    // The search has twelve queries; one past the last has no place, and this is no error.
    EXPECT_EQ(given[0]->find(13, 1), std::nullopt);
}

} // namespace
} // namespace kestrix_test
