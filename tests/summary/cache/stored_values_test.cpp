// How the cache reads values that this library would not write: older layouts, and damaged ones.

#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_text.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

// Each test lays down raw key and value text, has the cache class itself store it, and then reads
// it back through a second object, so what is under test is the reading of the text alone. Every
// cache built in a test belongs to the same search, whose file collects the errors.
class StoredValues : public testing::Test {
protected:
    /// Makes a cache of these records, and opens it as a summary would.
    zv_peptidesumcdb& cacheOf(const KeyValues& records) {
        // KeyValues holds a key once and sets the order itself, so a test that needs a repeated
        // key or a given order calls cacheInOrder() directly.
        return cacheInOrder({records.begin(), records.end()});
    }

    /// The same, with the records in this order, a key perhaps more than once.
    zv_peptidesumcdb&
    cacheInOrder(const std::vector<std::pair<std::string, std::string>>& records) {
        // This reference is good only until the next newCache(), which destroys the object. The
        // same holds for what cacheOf() and cacheInOrder() return: a test must finish with one
        // cache before it asks for the next.
        auto& writer = newCache();
        writer.createDirectoryAndOpenCacheFile();
        EXPECT_TRUE(writer.prepareToCreate());
        for (const auto& [key, value] : records)
            writer.saveValueForKey(key, value);
        EXPECT_TRUE(writer.finishCreate());
        // The reader is a fresh object made after finishCreate(), so its answers cannot come from
        // anything the writer kept in memory. checkValidity() is what opens it, and a refused
        // cache is still returned so that a test can ask isOpenForReading().
        newCache().checkValidity();
        return *cache_;
    }

    // Two queries without matches are enough here, as the answers come from the stored records.
    OpenSearch search{{.queries = {{}, {}}}};
    // Read each time a cache is constructed, so a test can change it between two calls of
    // cacheOf().
    unsigned int flags2 = ZVPEPSUM_USE_CACHE;

private:
    zv_peptidesumcdb& newCache() {
        // The last argument, 0.05, is the probability that the getters fall back on when no record
        // stores one, as AbsentOnesHaveDefaults expects. emplace() destroys the previous cache
        // before it constructs the new one.
        return cache_.emplace(search.file(), SummaryOptions{.flags2 = flags2}.params(), true, 0.05);
    }

    std::optional<zv_peptidesumcdb> cache_;
};

TEST_F(StoredValues, AbsentOnesHaveDefaults) {
    const auto& cache = cacheOf({{"BUGS_FIXED", " 11235 "}});
    ASSERT_TRUE(cache.isOpenForReading());
    EXPECT_EQ(cache.getTargetFdrMinProbability(), 0.05);
    EXPECT_EQ(cache.getErrTolMinProbability(), 0.05);
    EXPECT_EQ(cache.getUprRules(), 1);
    EXPECT_EQ(cache.isUniqueWithSubsets(1, 1), std::nullopt);
    // Starting values that are no defaults show which outputs are written. For a match without a
    // record, the pretty rank and first hit keep 7 and 8, while the uniqueness and group are reset
    // to false and 0.
    int prettyRank = 7, firstHit = 8, group = 9;
    bool unique = true;
    EXPECT_THAT(cache.getQPinfo(1, 1, &prettyRank, &firstHit, &unique, &group, nullptr), IsEmpty());
    EXPECT_THAT(std::tie(prettyRank, firstHit, unique, group), FieldsAre(7, 8, false, 0));
    EXPECT_FALSE(cache.getEmPAICleavage(prettyRank, firstHit));
}

// Error records are read by consecutive number, so Error_4 is never reached because there is no
// Error_3. Error_1 is read past without being reported, and does not end the list.
TEST_F(StoredValues, OpeningRestoresWarningsAndCharges) {
    cacheOf({{"Error_1", "16:0:No parent"},
             {"Error_2", "7942:0:Out of reach"},
             {"Error_4", "21:0:After a gap"},
             {"ChargeValues", "5 -3 4 "},
             {"BUGS_FIXED", " 11438 "}});
    EXPECT_THAT(search.errors(), ElementsAre("Out of reach"));
    // Charges are stored in query order from query 1, so the second token belongs to query 2. The
    // third has no query in this search and does no harm.
    EXPECT_EQ(search.file().getObservedCharge(2), -3);
}

TEST_F(StoredValues, OpeningRefusesWhatCannotBeUsed) {
    EXPECT_FALSE(cacheOf({{"NumHits", "\xff\xff\xff\x7f"}}).isOpenForReading());
    EXPECT_THAT(search.errors(), ElementsAre(HasSubstr("is corrupt: NumHits")));
    // A count of matches cannot exceed the bytes of the results and the cache.
    EXPECT_FALSE(
        cacheOf({{"NumDecoyAboveHomologySeqEt2nd", "\xff\xff\xff\x7f"}}).isOpenForReading());
    // The file is shared with the cache refused before, so only the newest error is looked at
    // here.
    EXPECT_THAT(search.file().getLastErrorString(),
                HasSubstr("is corrupt: NumDecoyAboveHomologySeqEt2nd"));
    EXPECT_TRUE(cacheOf({{"NumDecoyAboveHomologySeqEt2nd", "\x05"}}).isOpenForReading());
    // The cache above opened with no BUGS_FIXED record at all. With this flag the list of fixes
    // decides: one naming only 12538 is refused, one naming 12729 is accepted.
    flags2 |= ZVPEPSUM_SL_ONLY;
    EXPECT_FALSE(cacheOf({{"BUGS_FIXED", " 12538 "}}).isOpenForReading());
    EXPECT_TRUE(cacheOf({{"BUGS_FIXED", " 12729 "}}).isOpenForReading());
}

// The counts are given only where a level is stored with them. Text that is no number still counts
// as a level, of 0, but an empty or infinite one makes the call fail and sets the outputs to 0.
TEST_F(StoredValues, CountsNeedTheLevelThatTheyWereMadeFor) {
    const struct {
        const char* level;
        bool stored;
        double oneInX;
    } cases[] = {{"20", true, 20}, {"many", true, 0}, {"", false, 0}, {"inf", false, 0}};
    for (const auto& [level, stored, expectedOneInX] : cases) {
        // Starting at -1 tells an output set to 0 from one left alone. The three remaining counts
        // share one variable, since they are not checked.
        double oneInX = -1;
        int targets = -1, others = -1;
        EXPECT_EQ(cacheOf({{"DecoyOneInXprobRnd", level}, {"NumAboveIdentity", "\x05"}})
                      .getHitCounts(oneInX, targets, others, others, others),
                  stored);
        EXPECT_EQ(oneInX, expectedOneInX);
        EXPECT_EQ(targets, stored ? 5 : 0);
    }
}

// Each rank is put together from a low byte in the first record and a high byte in the extension:
// 0x81 and 1 give 0x181, 0 and 2 give 0x200. The third has no low byte and becomes 0x300, and the
// fourth extension byte is ignored because three ranks were asked for.
TEST_F(StoredValues, TooFewSourceRanksAreReported) {
    std::vector<unsigned short> shown(3), counterpart;
    // The s suffix keeps the zero byte in the string. As a plain literal the value would end after
    // its first byte, and the error would count one rank rather than two.
    cacheOf({{"SrcRankAndSection", "\x81\0"s},
             {"SrcRankAndSectionExtension", "\1\2\3\4"},
             {"SrcRankAndSectionInactiveExtension", "\1"}})
        .getSrcRankAndSection(shown, counterpart);
    EXPECT_THAT(shown, ElementsAre(0x181, 0x200, 0x300));
    EXPECT_THAT(counterpart, IsEmpty());
    EXPECT_THAT(
        search.errors(),
        ElementsAre(HasSubstr("Expected 3 source ranks in active section, but only got 2.")));
}

// The last two cases hold the same text, so nothing but the list of fixes can tell their layouts
// apart: with 12123 the last entry is the one found, without it the middle one.
TEST_F(StoredValues, PercolatorScoresHaveHadThreeLayouts) {
    const struct {
        const char* fixes;
        const char* text;
        std::vector<bool> found;
    } cases[] = {
        {" 12123 12740 ", "0.5 1 1 35.2 1 0.1 0.3 0.4 12 0 ", {true, false}},
        {" 12123 ", "0.5 1 1 35.2 0.1 0 0 12 ", {false, false, true}},
        {"", "0.5 1 1 35.2 0.1 0 0 12 ", {false, true, false}},
    };
    for (const auto& [fixes, text, expected] : cases) {
        std::vector<PercolatorScores> scores;
        cacheOf({{"BUGS_FIXED", fixes}, {"PercolatorScores", text}}).getPercolatorScores(scores, 1);
        std::vector<bool> found;
        for (const PercolatorScores& match : scores)
            found.push_back(match.found_in_pop_file);
        ASSERT_EQ(found, expected) << fixes;
        // The score stands in a different place in the longer layout, last but one instead of
        // last, so a value of 12 shows that the fields were matched to the right layout.
        EXPECT_EQ(scores.back().vorlex_score, 12);
    }
}

TEST_F(StoredValues, ListsEndAtTheirLastWholeItem) {
    const auto& cache = cacheOf({
        {"qp_4", "1,1,2,1,3"},
        {"qp_ignored_4", "9,2,"},
        {"Acc_4", R"(1:"",2:"P,9",1:"A",2:"P,9",)"},
        // An accession that holds `",` has its quotes doubled.
        {"Acc_5", R"(1~:"A"",x",2:"B""",1~:"""",2~:"C"",)"},
        {"brChkBox_4", "1 0 2 1 1"},
        {"RANK1_IONS_SCORES_TARGET", "000000000000f03f 0000000000002a40 "},
        {"ComponentName_0", "light"},
        {"ComponentName_2", "after a gap"},
        {"ComponentIntensities_", "3 1 0 000000000000f03f 0000000000002a40 3 1 0 0 0 4 1"},
        {"q1_p1_prot", R"(1:"P"1" 2:"P2")"},
        {"q1_p2_prot", "1:P1"},
    });
    // The two lists are joined in order of query. The 3 that ends the first has no rank and is
    // dropped, while the comma that ends the second adds no pair.
    EXPECT_THAT(cache.getAllQpList(4), ElementsAre(Pair(1, 1), Pair(2, 1), Pair(9, 2)));
    std::string lead;
    int database = 0;
    // A comma inside the quotes belongs to the accession, and an accession listed twice is given
    // once.
    EXPECT_THAT(cache.getAccessions(4, lead, database),
                ElementsAre(Pair("", 1), Pair("A", 1), Pair("P,9", 2)));
    EXPECT_THAT(std::tie(lead, database), FieldsAre("P,9", 2));
    // The ~ after the database number says that quotes are doubled. Without it they are taken as
    // they stand, so 2:"B""" is B followed by two quotes, while 1~:"""" is a single quote. The
    // last item has no closing quote and is dropped.
    EXPECT_THAT(cache.getAccessions(5, lead, database),
                ElementsAre(Pair("\"", 1), Pair("A\",x", 1), Pair("B\"\"", 2)));
    // Doubling is used only where the accession itself holds a quote followed by a comma, which
    // would otherwise look like the end of the item. B"" does not, and is written plain.
    EXPECT_THAT(accessionListText({{1, "A\",x"}, {2, "B\"\""}, {3, "\","}}),
                R"(1~:"A"",x",2:"B""",3~:""",",)");
    // Only a 1 reads as true, so the pair 2 1 gives false and true. The fifth number has no
    // partner and is dropped.
    EXPECT_THAT(cache.getBoldAndCheckbox(4), ElementsAre(Pair(true, false), Pair(false, true)));

    std::vector<double> scores;
    // Two scores are stored but three are asked for, hence the false. Scores are indexed by query,
    // so element 0 is unused and stays at -1, as does query 3, which has none.
    EXPECT_FALSE(cache.getRankIonsScores(false, 1, scores, 3));
    EXPECT_THAT(scores, ElementsAre(-1, 1, 13, -1));

    ComponentIntensities components;
    EXPECT_TRUE(cache.getComponentIntensities(components.componentNumbers, components.intensities));
    // Names are read by consecutive number, so the absence of ComponentName_1 hides
    // ComponentName_2.
    EXPECT_THAT(components.componentNumbers, ElementsAre(Pair("light", 0)));
    // The two long tokens are doubles written as hexadecimal bytes, lowest first: 1 and 13.
    // Neither the second item for 3 1 0 nor the cut off 4 1 changes the result.
    EXPECT_THAT(components.intensities, ElementsAre(Pair(FieldsAre(3, 1, 0), Pair(1, 13))));

    EXPECT_EQ(cache.getProteinsForQP(1, 1, false), "1:P\"1  2:P2");
    EXPECT_EQ(cache.getProteinsForQP(1, 2, false), "1:P1");
}

// A number outside the range of the type being read ends the list instead of being clamped, and
// nothing after it is read: 2147483648 stops a list of int, 32768 one of short.
TEST(TokenLists, WholeNumbersAreReadAsStrtolReadsThemUntilOneCannotBe) {
    // The second parameter has no name because only its type matters: it chooses the integer type
    // that the reader fills.
    const auto readAll = []<typename Integer>(std::string_view text, Integer) {
        TokenReader reader(text);
        std::vector<long long> values;
        for (Integer value = 0; reader.read(value);)
            values.push_back(value);
        return values;
    };
    EXPECT_THAT(readAll("3176 1382 7 ", 0), ElementsAre(3176, 1382, 7));
    EXPECT_THAT(readAll(" \t12  -4 +5\n0012x", 0), ElementsAre(12, -4, 5, 12));
    EXPECT_THAT(readAll("1234567890 2147483647 2147483648 1", 0),
                ElementsAre(1234567890, 2147483647));
    EXPECT_THAT(readAll("2 -100 32767 32768 1", short{0}), ElementsAre(2, -100, 32767));
    EXPECT_THAT(readAll("99999 1", short{0}), IsEmpty());
    EXPECT_THAT(readAll("", 0), IsEmpty());
}

// Unlike TokenReader, a pair list does not stop at a bad field. A field without digits is 0,
// trailing characters are ignored, and a number too large is clamped, so 99999999999 becomes
// 2147483647. Only a last query with no field after it is dropped.
TEST(TokenLists, PairListsReadEachFieldAsStrtolReadsItUntilTheLastPairIsWhole) {
    const struct {
        std::string_view text;
        QueryRankList pairs;
    } cases[] = {
        {"1,2,100000,10", {{1, 2}, {100000, 10}}},
        {"1,2,3", {{1, 2}}},
        {"1,2,", {{1, 2}}},
        // A comma at the end leaves an empty field after it, which is a rank of 0 after a query.
        {"1,2,3,", {{1, 2}, {3, 0}}},
        {",4,5,", {{0, 4}, {5, 0}}},
        {",", {{0, 0}}},
        {"1,,", {{1, 0}}},
        {" 7,+8,-3,0x", {{7, 8}, {-3, 0}}},
        {"12a,5,007,0", {{12, 5}, {7, 0}}},
        {"123456789,1234567890,99999999999,2", {{123456789, 1234567890}, {2147483647, 2}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPairList(c.text), c.pairs) << c.text;
}

TEST(TokenLists, PairListsOfMixedFieldsReadAsTheFieldSplitterAndStrtolReadThem) {
    // The fields as a splitter gives them: each up to the next comma, a comma at the end followed
    // by one empty field; each read by strtol, clamped to an int; a query without a rank dropped.
    const auto expected = [](std::string_view text) {
        std::vector<std::string> fields;
        for (std::size_t pos = 0;;) {
            const std::size_t comma = text.find(',', pos);
            // For the last field comma is npos, and substr() cuts the oversized length to what is
            // left of the text.
            fields.emplace_back(text.substr(pos, comma - pos));
            if (comma == std::string_view::npos)
                break;
            pos = comma + 1;
        }
        const auto number = [](const std::string& field) {
            // strtol() stops at the ends of long, which may be wider than int, so the clamp is
            // still needed to bring both cases to the limits of int.
            const long value = std::strtol(field.c_str(), nullptr, 10);
            return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
        };
        QueryRankList pairs;
        // Stepping by two while a partner exists leaves out an odd last field: three fields give
        // one pair.
        for (std::size_t at = 0; at + 1 < fields.size(); at += 2)
            pairs.emplace_back(number(fields[at]), number(fields[at + 1]));
        return pairs;
    };
    // The pieces lie around the places where a hand-written reader could go astray: nine, ten and
    // more digits, leading zeros, both limits of int and one beyond, signs without digits, blanks,
    // and an empty field.
    const std::string_view pieces[] = {
        "0",
        "7",
        "42",
        "123456789",
        "999999999",
        "1000000000",
        "2147483647",
        "2147483648",
        "9999999999",
        "00000000012",
        "-1",
        "-2147483648",
        "-2147483649",
        "+5",
        " 6",
        "\t8",
        "  -9",
        "",
        "x",
        "12a",
        "3 ",
        "0x1F",
        "+",
        "-",
        "123456789012345678901234567890",
    };
    // A fixed seed gives the same lists in each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525 + 1013904223;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        return (seed >> 8) % below;
    };
    for (int list = 0; list < 2000; ++list) {
        std::string text;
        const std::uint32_t fields = next(7);
        for (std::uint32_t field = 0; field < fields; ++field) {
            if (field > 0)
                text += ',';
            text += pieces[next(std::size(pieces))];
        }
        if (next(3) == 0)
            text += ',';
        // In a buffer that ends with the list, as a value in a mapped file may.
        const auto exact = std::make_unique_for_overwrite<char[]>(text.size());
        // No terminating zero is copied. A reader that looked past the given length would leave
        // the allocation, which an address sanitizer reports.
        std::ranges::copy(text, exact.get());
        ASSERT_EQ(readPairList({exact.get(), text.size()}), expected(text)) << text;
    }
}

TEST(TokenLists, NumbersAndFixedTextsAreWrittenWhole) {
    std::string text = "x";
    // append() puts its arguments together with nothing between them and keeps what the text held.
    // The smallest int is spelled as a subtraction because 2147483648 alone does not fit an int.
    append(text, 'q', 123456, "_p", 10, ';', -2147483647 - 1, "");
    EXPECT_EQ(text, "xq123456_p10;-2147483648");
    text.clear();
    // appendTokens() ends each item with a space, the last one too, and writes a bool as 1 or 0.
    appendTokens(text, 7, true, false, std::size_t{18446744073709551615U}, 'c', -9);
    EXPECT_EQ(text, "7 1 0 18446744073709551615 c -9 ");
    text.clear();
    appendTokens(text, 3, Exact{1.0}, std::string_view("ab"));
    EXPECT_EQ(text, "3 000000000000f03f ab ");
    EXPECT_EQ(pairListText({{1, 2}, {100000, 10}, {-3, 0}}), "1,2,100000,10,-3,0");
    // The key builders use the caller's string as storage and replace its content, so one string
    // can serve many lookups. The leftover text must not show in the result.
    std::string key = "left over";
    EXPECT_EQ(cache_key::counterpartSequence(key, 7, 10), "DecoyPeptideStr_q7_p10");
    EXPECT_EQ(cache_key::matchProteins(key, 1234567, 2), "q1234567_p2_prot");
    EXPECT_EQ(cache_key::match(12, 3), "q12_p3");
}

TEST_F(StoredValues, EachMatchIsFoundAmongTheRecordsReadWithIt) {
    // Far more records than one read takes, in the order in which the writer puts them.
    constexpr int kMatches = 900;
    // A record holds the pretty rank, first hit, uniqueness, number of hits, the hits, and the
    // group after the semicolon. Query 10 is stored as "1 10 1 1 4 ;10", since 10 % 7 + 1 is 4.
    std::vector<std::pair<std::string, std::string>> records;
    for (int query = 1; query <= kMatches; ++query)
        records.emplace_back(cache_key::match(query, 1),
                             textOf(1, ' ', query, " 1 1 ", query % 7 + 1, " ;", query));
    records.emplace_back(cache_key::match(1, 2), "3 2 0 2 4 5 ;6");
    const auto& cache = cacheInOrder(records);

    // Backwards, then every third, so that most lookups miss the records read last.
    std::vector<int> asked;
    for (int query = kMatches; query >= 1; --query)
        asked.push_back(query);
    for (int query = 1; query <= kMatches; query += 3)
        asked.push_back(query);
    for (const int query : asked) {
        int prettyRank = 0, firstHit = 0, group = 0;
        bool unique = false;
        const std::vector<int> hits =
            cache.getQPinfo(query, 1, &prettyRank, &firstHit, &unique, &group, nullptr);
        // The query number is part of the first hit and the group too, so a neighbouring record
        // returned by mistake cannot pass.
        ASSERT_THAT(hits, ElementsAre(query % 7 + 1)) << query;
        EXPECT_THAT(std::tie(prettyRank, firstHit, unique, group),
                    FieldsAre(1, query, true, query));
    }
    // The second match of query 1 was stored after all the others, away from the first match of
    // that query. It differs in every field, and has two hits.
    int prettyRank = 0, firstHit = 0, group = 0;
    bool unique = true;
    EXPECT_THAT(cache.getQPinfo(1, 2, &prettyRank, &firstHit, &unique, &group, nullptr),
                ElementsAre(4, 5));
    EXPECT_THAT(std::tie(prettyRank, firstHit, unique, group), FieldsAre(3, 2, false, 6));
    EXPECT_THAT(cache.getQPinfo(kMatches + 1, 1, &prettyRank, &firstHit, &unique, &group, nullptr),
                IsEmpty());
}

TEST_F(StoredValues, MatchInformationIntoKeptStorageIsWhatGetQPinfoGives) {
    const auto& cache = cacheOf({{cache_key::match(1, 1), "2 3 1 2 4 5 ;6 7 8"},
                                 {cache_key::match(1, 2), "1 1 0 0 ;0"},
                                 {cache_key::match(2, 1), "not numbers"}});
    // What no record stores keeps what the caller set, as getQPinfo() leaves it.
    const struct {
        int query;
        int rank;
        StoredMatchInfo expected;
    } cases[] = {
        {1, 1, {2, 3, true, 6, {4, 5}}},
        {1, 2, {1, 1, false, 0, {}}},
        {2, 1, {-1, -2, false, 0, {}}},
        {3, 1, {-1, -2, false, 0, {}}},
    };
    // One object serves all cases and starts with leftovers. Uniqueness, group and hits must be
    // replaced by each call, or a match without hits would show those of the match before.
    StoredMatchInfo into{0, 0, true, 9, {9, 9, 9}};
    for (const auto& c : cases) {
        // Only these two are set again for each case, because they are the ones that an absent or
        // unreadable record leaves as they were.
        into.prettyRank = -1;
        into.firstProtAppearedIn = -2;
        cache.getQPinfoInto(c.query, c.rank, into);
        EXPECT_THAT(std::tie(into.prettyRank, into.firstProtAppearedIn, into.unique,
                             into.ambiguityGroupId, into.hits),
                    FieldsAre(c.expected.prettyRank, c.expected.firstProtAppearedIn,
                              c.expected.unique, c.expected.ambiguityGroupId, c.expected.hits))
            << c.query << ", " << c.rank;
    }
}

TEST_F(StoredValues, OfAMatchStoredTwiceTheFirstRecordIsRead) {
    // Asked for alone, then among the records read with the match before it.
    const auto& cache = cacheInOrder({{cache_key::match(1, 1), "1 1 1 1 3 ;0"},
                                      {cache_key::match(2, 1), "1 2 1 1 4 ;0"},
                                      {cache_key::match(2, 1), "1 2 0 1 5 ;0"}});
    // Query 2 comes first with nothing read before it, then again right after query 1. Its later
    // record would give hit 5.
    for (const auto& [query, expected] : {std::pair{2, 4}, {1, 3}, {2, 4}}) {
        int prettyRank = 0, firstHit = 0, group = 0;
        bool unique = false;
        EXPECT_THAT(cache.getQPinfo(query, 1, &prettyRank, &firstHit, &unique, &group, nullptr),
                    ElementsAre(expected))
            << query;
    }
}

// The stored count is far larger than the number of entries, so reading must not depend on it. An
// extra semicolon or a second dash drops the entry; a query without a rank, like the 5, is kept
// with rank -1; an empty list keeps the name.
TEST_F(StoredValues, AFindIndexSkipsMalformedEntries) {
    FindIndex index;
    EXPECT_TRUE(cacheOf({{"VarModNameCount_7", "\xff\xff\xff\x7f"},
                         {"VarModNameValQP_7_0", "Oxidation (M);3-1, 5"},
                         {"VarModNameValQP_7_1", "Two;3-1;"},
                         {"VarModNameValQP_7_2", "Three;3-1-2"},
                         {"VarModNameValQP_7_3", "Phospho (ST);"}})
                    .getVarModNameQPs(7, index));
    EXPECT_EQ(index,
              (FindIndex{{"", {}}, {"Oxidation (M)", {{3, 1}, {5, -1}}}, {"Phospho (ST)", {}}}));
}

TEST_F(StoredValues, ModificationCountsAreWrittenAndReadInTheirEstablishedForm) {
    // The lists are numbered from 1, so element 0 stays empty and has no record. An element that
    // is empty but present, such as the fixed modification 1, is written as a lone comma.
    const zv_mod_instances_count counts{
        .fixedModCounts = {{}, {}, {{'C', 12}, {'M', 3}}},
        .varModCounts = {{}, {{'K', 1}}},
        .monoLinkCounts = {{{1, 0}, {{'K', 4}}}, {{1, 1}, {}}},
        .loopLinkCounts = {{{1, 1}, {{{'K', '['}, 7}}}},
        .intactLinkCounts = {},
        .varModSiteTexts = {"", "Anywhere"},
        .localModCounts = {{"Methyl", {{"Anywhere", {{'K', 2}}}, {"N-term", {{'[', 1}}}}},
                           {"Oxidation", {{"Anywhere", {{'M', 5}}}}}},
        .localModDeltas = {"14.01565", "15.994915"},
        .errTolModCounts = {},
        .errTolModDeltas = {"1.5"},
        .numNonSpecCleavage = 3,
        .libraryModCounts = {{}}};
    KeyValues records = {{"FixedModCount_1", ","},
                         {"FixedModCount_2", "C:12,M:3"},
                         {"VarModCount_1", "K:1"},
                         {"MonoLinkCount_1", "0=K:4;1=,;"},
                         {"LoopLinkCounts", "1:1:K:[:7 "},
                         {"VarModCountPosition_1", "Anywhere"},
                         {"LocalModCountNames", R"("Methyl","Oxidation")"},
                         {"LocalModCount_Methyl", "Anywhere=K:2;N-term=[:1"},
                         {"LocalModCount_Oxidation", "Anywhere=M:5"},
                         {"LocalModCountDeltas", "14.01565;15.994915"},
                         {"ErrTolCountNames", ""},
                         {"ErrTolCountDeltas", "1.5"},
                         {"NonSpecificCleavageCount", "\3"}};

    // An empty cache is opened and then turned into a writer. What it stored is compared before
    // the next cacheOf(), which destroys it.
    auto& written = cacheOf({});
    ASSERT_TRUE(written.prepareToCreate());
    CacheRecords sink(written);
    writeModificationCounts(counts, sink);
    ASSERT_TRUE(written.finishCreate());
    for (const auto& [key, value] : records)
        EXPECT_EQ(written.findValue(key), value) << key;

    zv_mod_instances_count read;
    // Without a list of fixes the counts are refused as a whole. With 11254 in it they are read,
    // apart from the error tolerant deltas.
    EXPECT_FALSE(cacheOf(records).getModificationCounts(read, 0)) << "no list of fixes";
    records["BUGS_FIXED"] = " 11254 ";
    // The damaged list must read the same as the sound one: the first of two counts for C stands,
    // and W without a number and Q without a count are skipped, which leaves C 12 and M 3.
    records["FixedModCount_2"] = "C:12,C:5,W:x,Q,M:3";
    ASSERT_TRUE(cacheOf(records).getModificationCounts(read, 0));
    EXPECT_EQ(read.fixedModCounts, counts.fixedModCounts);
    EXPECT_EQ(read.monoLinkCounts, counts.monoLinkCounts);
    EXPECT_EQ(read.loopLinkCounts, counts.loopLinkCounts);
    EXPECT_EQ(read.varModSiteTexts, counts.varModSiteTexts);
    EXPECT_EQ(read.localModCounts, counts.localModCounts);
    EXPECT_EQ(read.localModDeltas, counts.localModDeltas);
    EXPECT_THAT(read.errTolModDeltas, IsEmpty()) << "not trusted without their own fix";
}

} // namespace
} // namespace kestrix_test
