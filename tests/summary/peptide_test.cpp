/*
 * Checks how peptide matches and linker site lists store, copy and answer their values, with
 * expected results spelled out as literals. Small matches come from linear and crosslinked, which
 * fill a fixed set of constructor arguments from a Parts value, while tests that need a summary
 * open a described search through OpenSearch and ask it for matches by query and rank. Most tests
 * take a copy and then change the source, so that shared storage would show up in the copy. Later
 * tests cover details that are dropped and read again through a summary, matches that outlive
 * their summary, and copying on several threads at once.
 */
#include "kestrix/summary/peptide.hpp"

#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gmock/gmock.h>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrix/summary/linker_site.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/engine_numbers.hpp"
#include "summary/records/peptide_data.hpp"
#include "support/engine_numbers.hpp"
#include "support/open_search.hpp"

namespace {

using namespace zentavo;
using namespace kestrix_internal;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::IsEmpty;
using enum zv_peptide::PSM;

// The two constants appear as 1 and 2 in the text that stringify gives, as in 1:2:3:2:9:1:96
// below.
constexpr auto kAlpha = PSM_CROSSLINK_ALPHA;
constexpr auto kBeta = PSM_CROSSLINK_BETA;

// Holds just the arguments that tests vary. Designated initializers must follow the order of
// declaration, so moving a field breaks calls such as the one that names component and then
// loopLinks. The sequence has to stay first because some tests give it without a name.
struct Parts {
    std::string sequence = "PEPTIDE";
    std::string varMods{};
    std::string summedMods{};
    std::string component{};
    zv_linker_site_vector loopLinks{};
    int query = 7;
    int rank = 1;
    double ionsScore = 42;
    int missedCleavages = 1;
    double delta = 0.25;
    // Null by default, which makes a match that belongs to no results and so has nowhere to reload
    // details from.
    const zv_vorlexresults* results = nullptr;
    bool keep = true;
};

// Builds a match of one peptide. The fixed values are part of what tests expect: calculated mass
// 1000, observed 501.1, charge 2 and series text 0102. With the default delta of 0.25 the
// experimental mass is 1000.25.
zv_peptide linear(const Parts& p = {}) {
    return {p.query,
            p.rank,
            zv_peptide::SEARCH_PHASE_PRIMARY,
            p.missedCleavages,
            1000,
            p.delta,
            501.1,
            2,
            6,
            p.sequence,
            11,
            p.varMods,
            p.summedMods,
            "",
            "",
            p.loopLinks,
            p.ionsScore,
            "0102",
            12,
            13,
            "",
            "",
            "",
            "",
            p.component,
            p.results,
            p.keep};
}

// Joins two linear matches by one site from alpha position 4 to beta position 2 with mass 138. The
// calculated mass is then 1000 + 1000 + 138 = 2138. The results pointer goes to the joined match,
// apart from any that the two Parts carry.
zv_peptide crosslinked(const Parts& alpha, const Parts& beta,
                       const zv_vorlexresults* results = nullptr) {
    return {7,
            1,
            zv_peptide::SEARCH_PHASE_PRIMARY,
            0.5,
            700,
            3,
            9,
            11,
            55,
            "0102",
            12,
            13,
            linear(alpha),
            linear(beta),
            {kAlpha, kBeta, 4, 2, 1, 3, 138},
            results};
}

TEST(LinkerSites, AreWrittenSortedWithMassBeforeModifications) {
    // The sites are given out of order, with a default one last, and the first length is negative,
    // so one list covers sorting, default values and clamping.
    const zv_linker_site_vector links(
        std::vector<zv_linker_site>{
            {kAlpha, kBeta, 3, 2, 1, 1, 138.068123}, {kAlpha, kBeta, 3, 2, 9, 1, 96}, {}},
        -3, 7);
    // The default site sorts first. The other two have equal positions, and the one of mass 96
    // precedes the one of 138.068 although its modification index 9 is larger than 1, so mass
    // decides earlier. Masses are written with at most three decimals here.
    EXPECT_EQ(links.stringify(), "0:0:-1:-1:0:0:0,1:2:3:2:9:1:96,1:2:3:2:1:1:138.068");
    // Sorting affects the text alone: get(0) still returns the site that was given first, with
    // index 1, and not the default site that leads the text.
    EXPECT_EQ(links.get(0).getVarModIdxFrom(), 1);
    // The length of -3 is taken as 0, while 7 is kept.
    EXPECT_EQ(links.getAlphaVarModsStrLength(), 0);
    EXPECT_EQ(links.getBetaVarModsStrLength(), 7);
}

TEST(LinkerSites, TracePositionsOfTheWholeMatchToItsPeptides) {
    // The lengths 5 and 4 count entries of the modification strings. Whole-match positions 0 to 4
    // therefore fall in alpha and 5 to 8 in beta.
    const zv_linker_site_vector links(
        std::list<zv_linker_site>{{kAlpha, kBeta, 3, 0, 6, 8, 0}, {kBeta, kBeta, 4, 9, 2, 5, 0}}, 5,
        4);
    // Whole position 5 is beta position 5 - 5 = 0, the far end of the first site, which gives
    // index 8. Whole position 9 lies past beta's four entries and gives 0, yet asking beta
    // directly for position 9 gives 5, since that lookup uses the site's own position. Unlinked
    // and negative positions give 0.
    const struct {
        zv_peptide::PSM part;
        int position;
        int expected;
    } cases[] = {
        {PSM_COMPLETE, 3, 6},  {PSM_COMPLETE, 5, 8}, {PSM_COMPLETE, 0, 0}, {PSM_COMPLETE, 9, 0},
        {PSM_COMPLETE, -1, 0}, {kBeta, 9, 5},        {kAlpha, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(links.getVarModIdxOfLinkedSite(c.part, c.position), c.expected) << c.position;
    // Index 5 belongs to the second site. The value 4 occurs there only as a position, so it must
    // not count as a modification index.
    EXPECT_TRUE(links.containsVarModIdx(5));
    EXPECT_FALSE(links.containsVarModIdx(4));
}

TEST(LinkerSites, SurviveBadIndexesAndAppendingToThemselves) {
    zv_linker_site_vector links;
    // Popping an empty list yields a default site, recognisable by its position of -1.
    EXPECT_EQ(links.pop().getSiteFrom(), -1);
    // Setting index 0 of an empty list adds nothing. The size of 2 below comes from one push,
    // doubled by the append.
    links.set(0, {});
    links.push({kAlpha, kAlpha, 1, 2, 3, 4, 5});
    // Source and destination are the same list, so append must not keep reading from storage that
    // its own growth has replaced, nor run on over the elements it adds.
    links.append(links);
    EXPECT_EQ(links.size(), 2);
    EXPECT_EQ(links.get(2).getSiteFrom(), -1);
    EXPECT_EQ(links.pop().getSiteTo(), 2);
}

TEST(Peptide, GivesBackWhatItWasBuiltFrom) {
    // Each argument that is read back below has a value of its own where its neighbours share its
    // type, so two swapped texts or masses would show. The text 3,X,K asks for the X at position 3
    // to be read as K.
    const zv_peptide match(7, 2, zv_peptide::SEARCH_PHASE_ERRTOL, 1, 1000, 0.25, 501.1, 2, 6, "PEX",
                           11, "00100", "00200", "00300", "00400", {}, 42, "0102", 12, 13, "00500",
                           "00600", "00700", "3,X,K", "heavy");
    std::array<int, 9> n{};
    std::array<double, 4> x{};
    std::array<std::string, 10> s;
    // Fills the arrays through reference parameters in the order of the method's signature, not in
    // the order of the constructor, which is why the indexes jump between n, x and s.
    EXPECT_TRUE(match.getAllProperties(n[0], n[1], n[2], n[3], x[0], x[1], x[2], n[4], n[5], s[0],
                                       n[6], s[1], s[2], s[3], s[4], x[3], s[5], n[7], n[8], s[6],
                                       s[7], s[8], s[9]));
    EXPECT_THAT(n, ElementsAre(7, 2, 2, 1, 2, 6, 11, 12, 13));
    EXPECT_THAT(x, ElementsAre(1000, 0.25, 501.1, 42));
    // The sequence comes back as PEK, with the substitution applied, and not as the PEX that was
    // stored.
    EXPECT_THAT(s, ElementsAre("PEK", "00100", "00200", "00300", "00400", "0102", "00500", "00600",
                               "00700", "heavy"));
    EXPECT_EQ(match.getMrExperimental(), 1000.25);
    // The sorting score starts as minus the ions score, so that better matches have smaller
    // values.
    EXPECT_EQ(match.getInternalSortingScore(), -42);
    EXPECT_TRUE(match.getIsFromErrorTolerant());
}

TEST(Peptide, HoldsTextsOfAnyLength) {
    // The lengths sit on both sides of places where the way of storing a text may change, such as
    // 255 and 256, and one is far beyond them.
    for (const std::size_t length : {1, 28, 29, 61, 62, 254, 255, 256, 510, 70000}) {
        const std::string sequence(length, 'A');
        const std::string mods(length + 2, '1');
        zv_peptide match = linear({.sequence = sequence, .varMods = mods, .component = "light"});
        // Taken before the setters run, so it must still hold the old modifications and an empty
        // neutral loss text after the source has changed.
        const zv_peptide copy = match;
        // Emptying one text and filling another makes the stored texts shrink and then grow, which
        // must leave the sequence before them and the component after them intact.
        match.setVarModsStr("");
        match.setPrimaryNlStr(mods);
        EXPECT_EQ(match.getPeptideStr() + match.getVarModsStr() + match.getComponentStr(),
                  sequence + "light");
        EXPECT_EQ(match.getPrimaryNlStr(), mods);
        EXPECT_EQ(copy.getVarModsStr() + copy.getPrimaryNlStr(), mods);
    }
}

// A match keeps its texts side by side, each after its kind and length: texts of every length
// that one length byte holds and just past it, alone or after others, wherever they fill the
// room that most matches' texts take.
TEST(Peptide, HoldsTextsOfEveryLengthSideBySide) {
    for (std::size_t length = 0; length <= 600; ++length) {
        const std::string sequence(length, 'A');
        // A modification string has two entries more than the sequence has residues, except that
        // an empty sequence gets an empty string.
        const std::string mods = length == 0 ? "" : std::string(length + 2, '1');
        // The third and the eleventh make the other texts change length at a different pace. At
        // 255 the sequence has 255 bytes, the modifications 257, the summed ones 85 and the
        // component 2, so the boundaries between texts fall in many places.
        const std::string summed(length / 3, '2');
        const std::string component(length % 11, 'c');
        const zv_peptide match = linear(
            {.sequence = sequence, .varMods = mods, .summedMods = summed, .component = component});
        const zv_peptide copy = match;
        for (const zv_peptide* held : {&match, &copy}) {
            EXPECT_EQ(held->getPeptideStr(), sequence) << length;
            EXPECT_EQ(held->getVarModsStr(), mods) << length;
            EXPECT_EQ(held->getSummedModsStr(), summed) << length;
            EXPECT_EQ(held->getComponentStr(), component) << length;
            EXPECT_EQ(held->getSeriesUsedStr(), "0102") << length;
        }
    }
}

// The texts of a match are bytes: NUL bytes and every length that the packing splits (one length
// byte, several, a whole number of 255s), whatever the total comes to beside the others, and a
// text set from one that the match holds itself.
TEST(Peptide, DataKeepsTextsOfAnyBytesAndLengthAcrossSetTexts) {
    using enum PeptideText;
    constexpr std::array kKinds = {Peptide,  VarMods,   SummedMods,   LocalMods,   ParsedLocalMods,
                                   MonoLink, PrimaryNl, SummedModsNl, LocalModsNl, Component};
    // Puts a NUL byte at positions 0, 7, 14 and so on, so code that took a text for a C string
    // would cut it short at once. The letter differs by kind, which makes mixed-up texts visible.
    const auto bytes = [](std::size_t length, char first) {
        std::string text(length, first);
        for (std::size_t at = 0; at < length; at += 7)
            text[at] = '\0';
        return text;
    };
    // Each length is used whole for every third kind and divided by n + 1 for the others. At 510
    // the first kind has 510 bytes, the second 255 and the third 170, so one round mixes several
    // sizes of text.
    for (const std::size_t length :
         {0, 1, 2, 30, 61, 62, 63, 64, 253, 254, 255, 256, 509, 510, 511, 65535, 65536}) {
        std::map<PeptideText, std::string> expected;
        for (std::size_t n = 0; n < kKinds.size(); ++n)
            expected[kKinds[n]] =
                bytes(n % 3 == 0 ? length : length / (n + 1), static_cast<char>('a' + n));
        linearPeptideData_t data(1, 2, expected[Peptide], expected[VarMods], expected[SummedMods],
                                 expected[LocalMods], expected[ParsedLocalMods], expected[MonoLink],
                                 {}, expected[PrimaryNl], expected[SummedModsNl],
                                 expected[LocalModsNl], "", expected[Component]);
        // Reads back the whole set after each step, since a change to one text may move those
        // stored around it. The ambiguity text was given as empty and has to stay so.
        const auto check = [&](std::string_view when) {
            for (const auto& [kind, text] : expected)
                EXPECT_EQ(data.text(kind), text)
                    << length << ' ' << when << ' ' << static_cast<int>(kind);
            EXPECT_EQ(data.text(Ambiguity), "") << length << ' ' << when;
        };
        check("read");
        // Each text in turn from the one before it, then the first one emptied and set again.
        for (std::size_t n = 1; n < kKinds.size(); ++n) {
            expected[kKinds[n]] = expected[kKinds[n - 1]];
            // The text passed in is one that the object itself holds, so setText must not lose the
            // source while it rearranges its storage. By the end of the loop all ten kinds hold
            // the first kind's text.
            data.setText(kKinds[n], data.text(kKinds[n - 1]));
            check("set");
        }
        expected[Peptide] = "";
        data.setText(Peptide, "");
        check("emptied");
        // One byte longer than at the start, so the text no longer fits the room it had at first.
        expected[Peptide] = bytes(length + 1, 'z');
        data.setText(Peptide, expected[Peptide]);
        check("set again");
    }
}

TEST(Peptide, AnEmptyRankAnswersConstantsWhateverIsSet) {
    // Missed cleavages of -1 mark an empty rank. With rank 2 the match then ignores what the
    // setters give it and answers fixed values.
    zv_peptide empty = linear({.rank = 2, .missedCleavages = -1});
    empty.setRank(3);
    empty.addProtein(4);
    empty.setIsFromLibrary(true);
    empty.setPercolatorScores(0.1, 0.1, 1);
    const zv_peptide copy = empty;
    // The constants differ by getter: query, rank and charge give 0, the protein count and peptide
    // length give -1, and the carbon 13 count gives 1.
    EXPECT_THAT(
        (std::array{copy.getQuery(), empty.getRank(), copy.getCharge(), copy.getNumProteins(),
                    copy.getPeptideLength(), copy.getNum13C(1, "Da", "")}),
        ElementsAre(0, 0, 0, -1, -1, 1));
    // Even an identical copy does not count as the same peptide when the rank is empty.
    EXPECT_FALSE(empty.getIsFromLibrary() || empty.anyPercolatorResults() ||
                 empty.isSamePeptideStr(&copy));
    EXPECT_THAT(empty.getProteins(), IsEmpty());

    // Rank 1 is the exception: an empty first rank still knows its query, 7, though it reports no
    // match, and its carbon 13 count is 0 and not 1.
    const zv_peptide first = linear({.missedCleavages = -1});
    EXPECT_EQ(first.getQuery(), 7);
    EXPECT_FALSE(first.getAnyMatch());
    EXPECT_EQ(first.getNum13C(1, "Da", ""), 0);
    // One empty peptide is enough to make the joined match answer as empty.
    EXPECT_EQ(crosslinked({}, {.missedCleavages = -1}).getQuery(), 0);
}

TEST(Peptide, WithoutItsReloadablePartAnswersDefaults) {
    // With keep false and no results to reload from, getters of details fall back to defaults such
    // as a charge of -1, while the ions score remains because it is not one of the dropped
    // details.
    zv_peptide match = linear({.keep = false});
    EXPECT_EQ(match.getCharge(), -1);
    EXPECT_EQ(match.getPeptideStr(), "");
    EXPECT_EQ(match.getIonsScore(), 42);
    EXPECT_FALSE(match.setAmbiguityString(""));
    // A match without a summary must refuse to drop its details, because nothing could bring them
    // back.
    EXPECT_FALSE(linear().clearReloadableInfo());
    EXPECT_EQ(zv_peptide().getInternalSortingScore(), 1e6);
    EXPECT_EQ(zv_peptide().getExpectationValue(), 0);
}

TEST(Peptide, KeepsEightBitsOfRankAndOneOrigin) {
    // The rank is read as a signed byte: 300 - 256 = 44, and 200 below becomes 200 - 256 = -56.
    // The ambiguity group starts from the rank as given and keeps all of 300.
    zv_peptide match = linear({.rank = 300});
    EXPECT_EQ(match.getRank(), 44);
    EXPECT_EQ(match.getAmbiguityGroupId(), 300);
    match.setRank(200);
    EXPECT_EQ(match.getRank(), -56);
    // A match has one origin at a time. Marking it as from the library replaces error tolerant,
    // and clearing error tolerant afterwards must not clear the library mark.
    match.setIsFromErrorTolerant(true);
    match.setIsFromLibrary(true);
    EXPECT_FALSE(match.getIsFromErrorTolerant());
    match.setIsFromErrorTolerant(false);
    EXPECT_TRUE(match.getIsFromLibrary());
}

TEST(Peptide, KeepsAnyScoreAndQueryExactlyBesideItsRankAndHits) {
    // Mixes large, negative and zero queries with scores that are awkward to store: a negative
    // one, a negative zero, a tiny one and 0.1 + 0.2, which is not the double nearest to 0.3. Any
    // rounding on the way in would fail the comparison of bits.
    const struct {
        int query;
        double score;
    } cases[] = {
        {1, 0},
        {16'777'215, 655.34},
        {16'777'216, 655.35},
        {INT_MAX, 1000.5},
        {-1, 0.1 + 0.2},
        {0, -3.5},
        {100'000, -0.0},
        {2, 1e-9},
    };
    for (const auto& c : cases) {
        zv_peptide match = linear({.query = c.query, .rank = 3, .ionsScore = c.score});
        match.addProtein(5);
        const zv_peptide copy = match;
        // The cast gives both pointers the same type. Without it the braced list would mix a
        // pointer to non-const with one to const, and the loop could not deduce an element type.
        for (const zv_peptide* kept : {static_cast<const zv_peptide*>(&match), &copy}) {
            EXPECT_EQ(kept->getQuery(), c.query);
            EXPECT_EQ(kept->getRank(), 3);
            // Compares bits because == treats 0.0 and -0.0 as equal and would miss a lost sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(kept->getIonsScore()),
                      std::bit_cast<std::uint64_t>(c.score))
                << c.score;
            EXPECT_EQ(kept->getInternalSortingScore(), -c.score);
            EXPECT_EQ(kept->getProteins(), std::vector<int>{5});
        }
        // Percolator scores replace the ions score by -10 log10(0.5), about 3.01, and the former
        // score must still come back bit for bit. The null pointers skip values that are not
        // wanted.
        match.setPercolatorScores(0.5, 0.1, 2);
        double before = 0;
        match.getPercolatorScores(nullptr, nullptr, nullptr, &before);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(before), std::bit_cast<std::uint64_t>(c.score));
        EXPECT_EQ(match.getIonsScore(), -10 * std::log10(0.5));
        EXPECT_EQ(match.getQuery(), c.query);
    }
}

TEST(Peptide, KeepsAnyAmbiguityGroupBesideItsHitsAndQuery) {
    // The second query is too large for the match itself, as a group may be.
    for (const int query : {7, 20'000'000}) {
        // The values lie at and just beyond the limits of signed 8-bit, 16-bit and 32-bit numbers,
        // where a compact form of the group would have to give way to a wider one.
        for (const int group :
             {-1, 127, 128, -128, -129, 32767, -32768, 32768, -40000, 70000, INT_MAX}) {
            zv_peptide match = linear({.query = query});
            match.addProtein(5);
            match.addProtein(3);
            match.setAmbiguityGroupId(group);
            const zv_peptide copy = match;
            EXPECT_EQ(match.getAmbiguityGroupId(), group);
            EXPECT_EQ(copy.getAmbiguityGroupId(), group);
            EXPECT_EQ(copy.getQuery(), query);
            EXPECT_EQ(copy.getProteins(), (std::vector<int>{5, 3}));
            EXPECT_EQ(copy.getPeptideStr(), "PEPTIDE");
            // Going back to a small group after a large one must leave the query and the hits as
            // they were.
            match.setAmbiguityGroupId(2);
            EXPECT_EQ(match.getAmbiguityGroupId(), 2);
            EXPECT_EQ(match.getQuery(), query);
            EXPECT_EQ(match.getProteins(), (std::vector<int>{5, 3}));
        }
    }
}

TEST(Peptide, ListsItsHits) {
    // Up to three hits keep the order they were added in, where a second equal to the first is
    // dropped but a third equal to the second stays. With five added, the list comes back sorted
    // and without duplicates: 5, 3, 7, 5, 1 gives 1, 3, 5, 7.
    const struct {
        std::vector<int> added;
        std::vector<int> listed;
    } cases[] = {
        {{5, 5}, {5}},
        {{5, 3, 3}, {5, 3, 3}},
        {{5, 3, 7}, {5, 3, 7}},
        {{5, 3, 7, 5, 1}, {1, 3, 5, 7}},
    };
    for (const auto& c : cases) {
        zv_peptide match = linear();
        for (const int hit : c.added)
            match.addProtein(hit);
        const zv_peptide copy = match;
        // Clears the hits of the source before the copy is read, so a list shared by the two would
        // fail here.
        match.makeUnassigned();
        EXPECT_EQ(copy.getProteins(), c.listed);
        EXPECT_EQ(copy.getFirstProtAppearedIn(), c.listed.front());
        EXPECT_EQ(match.getNumProteins(), 0);
    }
}

TEST(Peptide, PercolatorReplacesTheScoreAndRemembersTheFirst) {
    zv_peptide match = linear();
    match.setPercolatorScores(0.1, 0.5, 1);
    // The second call replaces the Percolator values, but the remembered score stays the first
    // one, 42, and not the 10 that the first call produced from 0.1. The new ions score is -10
    // log10(0.01) = 20.
    match.setPercolatorScores(0.01, 0.02, 3);
    std::array<double, 4> scores{};
    match.getPercolatorScores(&scores[0], &scores[1], &scores[2], &scores[3]);
    EXPECT_THAT(scores, ElementsAre(0.01, 0.02, 3, 42));
    EXPECT_DOUBLE_EQ(match.getIonsScore(), 20);
    EXPECT_DOUBLE_EQ(match.getInternalSortingScore(), -20);
}

TEST(Peptide, KeepsItsDetailsManyHitsAndPercolatorScoresTogether) {
    zv_peptide match = linear({.sequence = "SAMPLER"});
    match.addProtein(4);
    // Hit 0 is not recorded, so only 4 is listed.
    match.addProtein(0);
    EXPECT_EQ(match.getProteins(), (std::vector<int>{4}));
    match.setPercolatorScores(0.1, 0.5, 1);
    // Takes the match past the few hits that keep their order. Together with the earlier 4 the
    // list becomes 1, 3, 4, 5, 7.
    for (const int hit : {5, 3, 7, 1})
        match.addProtein(hit);
    zv_peptide copy = match;
    match.makeUnassigned();
    // The source starts a new list after losing its old one, while the copy keeps all five hits.
    // Percolator scores and details must survive in both.
    match.addProtein(9);
    EXPECT_EQ(copy.getProteins(), (std::vector<int>{1, 3, 4, 5, 7}));
    EXPECT_EQ(match.getProteins(), (std::vector<int>{9}));
    for (const zv_peptide* each : {&match, &copy}) {
        double qValue = 0;
        each->getPercolatorScores(nullptr, &qValue, nullptr, nullptr);
        EXPECT_TRUE(each->anyPercolatorResults());
        EXPECT_EQ(qValue, 0.5);
        EXPECT_EQ(each->getPeptideStr(), "SAMPLER");
        EXPECT_EQ(each->getDelta(), 0.25);
    }
    // A match that keeps its details keeps them whatever else it holds.
    EXPECT_FALSE(match.clearReloadableInfo());
    EXPECT_EQ(match.getPeptideStr(), "SAMPLER");
}

TEST(Peptide, CountsCarbon13Atoms) {
    // The sign of the delta does not matter: -2.01 lies within 5 mmu of two carbon 13 steps of
    // about 1.00335 each. A relative tolerance scales with the mass, so 0.06 % of about 1000 is
    // 0.6 and covers 0.5. A delta of 0.5 with a tolerance of exactly 0.5 Da gives -1, so the limit
    // itself is outside. Units and mass types are case sensitive, and unknown ones also give -1.
    const struct {
        double delta;
        double tolerance;
        const char* units;
        const char* type;
        int expected;
    } cases[] = {
        {0.01, 0.02, "Da", "Monoisotopic", 0}, {1.01, 0.02, "Da", "Monoisotopic", 1},
        {-2.01, 5, "mmu", "Monoisotopic", 2},  {1.01, 0.02, "da", "Monoisotopic", -1},
        {0.993, 1, "ppm", "Average", 1},       {0.993, 1, "ppm", "average", -1},
        {0.5, 0.06, "%", "Monoisotopic", 0},   {0.5, 0.5, "Da", "Monoisotopic", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linear({.delta = c.delta}).getNum13C(c.tolerance, c.units, c.type), c.expected)
            << c.delta << c.units;
}

TEST(Peptide, SubstitutesAmbiguousResidues) {
    zv_peptide match = linear({.sequence = "PEXTIDB"});
    // Entries are triples of one-based position, ambiguous residue and replacement, and spaces or
    // a tab may stand between them. X at 3 becomes L and B at 7 becomes N.
    EXPECT_TRUE(match.setAmbiguityString("3,X,L, 7\tB,N"));
    // These fail in turn for a position past the end, a position before the start, a residue that
    // is not at position 3, a missing replacement and a position that is no number. The rejected
    // text is still stored and returned, but the last substitutions that fitted stay in force.
    for (const char* unfit : {"9,X,L", "0,X,L", "3,K,L", "3,X", "x,X,L"}) {
        EXPECT_FALSE(match.setAmbiguityString(unfit)) << unfit;
        EXPECT_EQ(match.getAmbiguityString(), unfit);
        EXPECT_EQ(match.getPeptideStr(), "PELTIDN");
    }
    const zv_peptide plain = linear({.sequence = "PELTIDN"});
    // By default the comparison uses the substituted sequences. Passing false compares them as
    // stored, PEXTIDB against PELTIDN.
    EXPECT_TRUE(match.isSamePeptideStr(&plain));
    EXPECT_FALSE(match.isSamePeptideStr(&plain, false));
    // An empty text is valid and undoes the substitutions.
    EXPECT_TRUE(match.setAmbiguityString(""));
    EXPECT_EQ(match.getPeptideStr(), "PEXTIDB");
}

TEST(Peptide, JoinsTwoPeptidesIntoACrosslinkedMatch) {
    // A loop inside one peptide, given in positions of that peptide, with a modification string
    // length of 5 for AKR's three residues and two termini.
    const zv_linker_site_vector loop(
        std::list<zv_linker_site>{{PSM_COMPLETE, PSM_COMPLETE, 1, 3, 2, 2, 96}}, 5, 0);
    const Parts alpha{.sequence = "PEPK", .varMods = "000010", .component = "light"};
    const zv_peptide match =
        crosslinked(alpha, {.sequence = "AKR", .component = "heavy", .loopLinks = loop});
    EXPECT_EQ(match.getPeptideStr(), "PEPK][AKR");
    EXPECT_EQ(match.getPeptideStr(true, kBeta), "AKR");
    // Alpha's six entries come first. Beta has no modification text, so it is filled up with 3 + 2
    // = 5 zeros to keep later positions aligned.
    EXPECT_EQ(match.getVarModsStr(), "00001000000");
    // Two empty summed texts stay empty and are not filled with zeros. Components that differ,
    // light and heavy, give an empty component, while equal ones give the shared name, as the last
    // use of alpha shows.
    EXPECT_EQ(match.getSummedModsStr() + match.getComponentStr(), "");
    EXPECT_EQ(match.getMrCalc(), 2138);
    EXPECT_EQ(match.getMissedCleavages(), 2);
    // Beta's loop ends at its own position 3, which in the whole match lies behind alpha's six
    // modification entries, at 9.
    EXPECT_EQ(match.getLoopLinks().getVarModIdxOfLinkedSite(PSM_COMPLETE, 6 + 3), 2);
    EXPECT_TRUE(match.getLoopLinks(kAlpha).empty());

    // Starts out with the loop's site so that the result proves getIntactLinks replaces the
    // contents and the lengths and does not append.
    zv_linker_site_vector links = loop;
    match.getIntactLinks(links);
    EXPECT_EQ(links.stringify(), "1:2:4:2:1:3:138");
    EXPECT_EQ(links.getBetaVarModsStrLength(), 5);
    EXPECT_EQ(crosslinked(alpha, alpha).getComponentStr(), "light");

    // Has the same displayed text as the joined match but is a single peptide, so comparing the
    // text alone would wrongly call them equal.
    const zv_peptide lookalike = linear({.sequence = "PEPK][AKR"});
    EXPECT_FALSE(match.isSamePeptideStr(&lookalike));
}

TEST(Peptide, EmptySummedModificationsEqualZeros) {
    const zv_peptide none = linear();
    // For summed modifications a text of zeros means the same as no text. For variable
    // modifications the two differ, as the third check shows, and a null match equals nothing.
    EXPECT_TRUE(linear({.summedMods = "000000000"}).isSameSummedModsStr(&none));
    EXPECT_FALSE(linear({.summedMods = "000100000"}).isSameSummedModsStr(&none));
    EXPECT_FALSE(linear({.varMods = "000000000"}).isSameVarModsStr(&none));
    EXPECT_FALSE(none.isSameSummedModsStr(nullptr));
}

TEST(Peptide, OneLongPeptideMakesACrosslinkedMatchLongEnough) {
    // The search exists only to supply a summary with a minimum length of 7. Its own single match
    // is not looked at.
    OpenSearch search({.queries = {{.matches = {{}}}}});
    const auto* results = &search.summary({.minPeptideLength = 7});
    EXPECT_TRUE(linear({.sequence = "AAAAAK", .results = results}).getLessThanMinPepLen());
    EXPECT_FALSE(linear({.sequence = "AAAAAAK", .results = results}).getLessThanMinPepLen());
    // The lengths are judged one by one and not added up: 5 and 9 pass because one peptide reaches
    // 7, whereas 5 and 6 fail although together they exceed it.
    EXPECT_FALSE(crosslinked({"AAAAK"}, {"AAAAAAAAK"}, results).getLessThanMinPepLen());
    EXPECT_TRUE(crosslinked({"AAAAK"}, {"AAAAAK"}, results).getLessThanMinPepLen());
}

TEST(Peptide, KnowsWhetherItEndsAProtein) {
    // The default occurrence touches neither end of its protein. A dash before the peptide marks
    // the start of the protein and a dash after it the end.
    const Occurrence inner{"P1"};
    const Occurrence first{.accession = "P2", .before = '-'};
    const Occurrence last{.accession = "P3", .after = '-'};
    // The occurrences are placed both first and second in their lists, so looking at only one
    // protein would miss some. In the fourth query the start comes from one protein and the end
    // from another, and both count. The edit gives the fifth query a terms entry of -1, which has
    // to read as neither end.
    OpenSearch search({.queries = {{.matches = {{"AAAK", 50, {inner}}}},
                                   {.matches = {{"CCCK", 50, {inner, first}}}},
                                   {.matches = {{"DDDK", 50, {last, inner}}}},
                                   {.matches = {{"EEEK", 50, {first, last}}}},
                                   {.matches = {{"FFFK", 50, {inner}}}}}},
                      {.edits = {{"peptides", "q5_p1_terms", "-1"}}});
    const auto& summary = search.summary();
    const std::pair<bool, bool> expected[] = {
        {false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
    for (int query = 1; query <= 5; ++query) {
        // Starts as true for both ends, so an answer of false has to be written by the call and
        // cannot be left over.
        std::pair ends(true, true);
        summary.getPeptide(query, 1).getAnyProteinTermination(ends.first, ends.second);
        EXPECT_EQ(ends, expected[query - 1]) << query;
    }
}

TEST(Peptide, LoadsWhatItDiscardedFromItsLinesInTheFile) {
    // Both matches have rank 1 in their own list.
    const Search description{
        .queries = {
            {.matches = {{.sequence = "LINEARK", .score = 40, .details = {{"comp", "13C heavy"}}}},
             .crosslinks = {{.score = 60}}}}};
    for (const unsigned cache :
         {zv_peptidesummary::ZVPEPSUM_NONE, zv_peptidesummary::ZVPEPSUM_USE_CACHE}) {
        // Runs the same checks with and without the cache, and opens the file through an index
        // just when the cache is used.
        OpenSearch search(description, {.throughIndex = cache != 0});
        const auto& summary =
            search.summary({.flags2 = cache | zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE |
                                      zv_peptidesummary::ZVPEPSUM_CROSSLINK_INTEGRATED});
        // The two lists are merged by score, so the crosslinked match with 60 takes rank 1 and the
        // linear one with 40 moves to rank 2.
        EXPECT_EQ(summary.getPeptide(1, 1).getPeptideStr(), "AKPEPTIDER][GKLINKR");
        zv_peptide* match = nullptr;
        ASSERT_TRUE(summary.getPeptide(1, 2, match));
        // Changes a detail that can be reloaded. Dropping the details discards this change, so the
        // later read finds the component that the file holds. The second call to clear returns
        // false because nothing is left to drop.
        match->setComponentStr("changed");
        EXPECT_TRUE(match->clearReloadableInfo());
        EXPECT_FALSE(match->clearReloadableInfo());
        EXPECT_EQ(match->getComponentStr(), "13C heavy");
        EXPECT_EQ(match->getPeptideStr(), "LINEARK");
    }
}

TEST(Peptide, ReadsWhatItDiscardedThroughItsOwnSummaryWhileOthersAreOpen) {
    const auto describe = [](std::string sequence) {
        return Search{.queries = {{.matches = {{.sequence = std::move(sequence), .score = 40}}}}};
    };
    const auto discarding = [](OpenSearch& search) -> const zv_peptidesummary& {
        return search.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE});
    };
    // Drops the details first so that the sequence has to be read again and cannot come from what
    // the match already holds.
    const auto readAgain = [](const zv_peptidesummary& summary) {
        zv_peptide* match = nullptr;
        if (!summary.getPeptide(1, 1, match))
            return std::string("none");
        match->clearReloadableInfo();
        return match->getPeptideStr();
    };
    OpenSearch kept(describe("KEPTK"));
    const zv_peptidesummary& keptSummary = discarding(kept);
    {
        // Opened and destroyed while the first search stays open. The first summary's match must
        // go on reading from its own file both during and after this block.
        OpenSearch gone(describe("GONER"));
        EXPECT_EQ(readAgain(discarding(gone)), "GONER");
        EXPECT_EQ(readAgain(keptSummary), "KEPTK");
    }
    // Opened after the previous search is gone, so whatever ties matches to a summary may be
    // handed out a second time here. It must lead to LATERK and leave the older summary alone.
    OpenSearch later(describe("LATERK"));
    EXPECT_EQ(readAgain(discarding(later)), "LATERK");
    EXPECT_EQ(readAgain(keptSummary), "KEPTK");
}

// Summaries made and dropped on several threads at once each keep reading their own matches.
TEST(Peptide, ReadsWhatItDiscardedThroughItsOwnSummaryWhileOtherThreadsMakeAndDropSummaries) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 8;
    // Each thread writes only its own element and the vector does not grow, so no lock is needed.
    // The elements are read after the threads have joined.
    std::vector<std::string> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread, &wrong] {
            for (int round = 0; round < kRounds; ++round) {
                // The sequence differs for each thread and round, so a match that reads from
                // another summary is caught. Thread 2 in round 0 uses PEPAAAGK.
                const std::string sequence =
                    "PEP" + std::string(static_cast<std::size_t>(thread + 1), 'A') +
                    std::string(static_cast<std::size_t>(round + 1), 'G') + "K";
                OpenSearch search(
                    Search{.queries = {{.matches = {{.sequence = sequence, .score = 40}}}}});
                const zv_peptidesummary& summary =
                    search.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE});
                zv_peptide* match = nullptr;
                if (!summary.getPeptide(1, 1, match)) {
                    wrong[thread] = "no match";
                    return;
                }
                match->clearReloadableInfo();
                // The expectation value is checked as well, since it too must be worked out from
                // the match's own summary.
                if (match->getPeptideStr() != sequence || !(match->getExpectationValue() > 0)) {
                    wrong[thread] = match->getPeptideStr();
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_THAT(wrong, testing::Each(std::string()));
}

TEST(Peptide, FindsItsSummaryWhenEveryShortNumberOfOneIsTaken) {
    OpenSearch first(Search{.queries = {{.matches = {{.sequence = "FIRSTK", .score = 40}}}}});
    const zv_peptidesummary& firstSummary =
        first.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE});
    // Uses up the short numbers by which matches find their engine, so the next search to open
    // cannot get one and its matches need another way back to it.
    auto taken = takeEveryEngineNumber(*firstSummary.getEngine());
    ASSERT_GT(taken.size(), 60000U);
    EXPECT_EQ(EngineNumber::engineOf(taken.back()->value()), firstSummary.getEngine());

    OpenSearch second(Search{.queries = {{.matches = {{.sequence = "SECONDK", .score = 40}}}}});
    const zv_peptidesummary& secondSummary =
        second.summary({.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE});
    // Confirms that the shortage took effect, as otherwise the rest of the test would follow the
    // ordinary path.
    EXPECT_EQ(secondSummary.getEngine()->matchNumber(), EngineNumber::kNone);
    // Gives the numbers back only after the second summary has been made. Its matches must still
    // reach it, although numbers are available again.
    taken.clear();
    zv_peptide* match = nullptr;
    ASSERT_TRUE(secondSummary.getPeptide(1, 1, match));
    match->clearReloadableInfo();
    EXPECT_EQ(match->getPeptideStr(), "SECONDK");
    // A group this large needs extra room in the match, next to whatever links it to its summary,
    // and the copy must carry both. The positive expectation value shows that the copy still
    // reaches its summary.
    match->setAmbiguityGroupId(100000);
    const zv_peptide copy = *match;
    EXPECT_EQ(copy.getAmbiguityGroupId(), 100000);
    EXPECT_EQ(copy.getExpectationValue(), match->getExpectationValue());
    EXPECT_GT(copy.getExpectationValue(), 0);
}

TEST(Peptide, KeepsWhatASetterChangedAndWhatACopyHolds) {
    const Search description{
        .queries = {
            {.matches = {{.sequence = "LINEARK", .score = 40, .details = {{"comp", "13C heavy"}}},
                         {.sequence = "OTHERK", .score = 30}}}}};
    // Declared outside the block so that it remains when the search and its summary are destroyed.
    std::optional<zv_peptide> copy;
    {
        OpenSearch search(description);
        auto& summary = search.summary();
        zv_peptide* changed = nullptr;
        zv_peptide* unchanged = nullptr;
        ASSERT_TRUE(summary.getPeptide(1, 1, changed));
        ASSERT_TRUE(summary.getPeptide(1, 2, unchanged));
        changed->setComponentStr("changed");
        // The summary keeps the details: letting them go is not the caller's to see.
        EXPECT_FALSE(changed->clearReloadableInfo());
        EXPECT_FALSE(unchanged->clearReloadableInfo());
        // Frees every protein hit of the summary. The matches must keep the details they hold,
        // both the changed component and the untouched sequence.
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
            summary.freeHit(hit);
        EXPECT_EQ(changed->getComponentStr(), "changed");
        EXPECT_EQ(unchanged->getPeptideStr(), "OTHERK");
        EXPECT_EQ(unchanged->getComponentStr(), "");
        copy = summary.getPeptide(1, 1);
    }
    // The copy outlives the summary and the results file.
    EXPECT_EQ(copy->getComponentStr(), "changed");
    EXPECT_EQ(copy->getPeptideStr(), "LINEARK");
}

TEST(Peptide, CopiesOfMatchesThatNoSummaryHoldsAreTakenOnSeveralThreadsAtOnce) {
    // Matches that a caller built, and copies of them, are const objects that several threads
    // may copy and read at once: taking a copy must change nothing in them.
    const auto build = [] {
        std::vector<zv_peptide> matches;
        // The calculated mass follows from the query, 1005 for query 5, so a copy with fields of
        // another match fails the check.
        for (int query = 1; query <= 64; ++query)
            matches.emplace_back(query, 1, 0, 1000 + query, 0.5, 501.25, 2, 6, "PEPTIDEK", 11,
                                 "00000000", 40, "0102", 12, 13);
        return matches;
    };
    const std::vector<zv_peptide> built = build();
    const std::vector<zv_peptide> others = build();
    // Copies of matches that remain alive in others, so whatever the two may share is in use on
    // both sides during the test.
    const std::vector<zv_peptide> copies(others.begin(), others.end());
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    // Counts errors in an atomic because several threads call it at once. The total is compared
    // after they have finished.
    const auto check = [&wrong](const zv_peptide& match, int query) {
        if (match.getQuery() != query || match.getPeptideStr() != "PEPTIDEK" ||
            match.getMrCalc() != 1000 + query || match.getObserved() != 501.25 ||
            match.getVarModsStr() != "00000000")
            wrong.fetch_add(1);
    };
    const auto copyAll = [&](const std::vector<zv_peptide>& matches) {
        // Holds each thread until go is set, so that they work at the same time and do not finish
        // one after another.
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < 20; ++round) {
            for (std::size_t n = 0; n < matches.size(); ++n) {
                const zv_peptide copy(matches[n]);
                check(copy, static_cast<int>(n) + 1);
            }
        }
    };
    const auto readAll = [&](const std::vector<zv_peptide>& matches) {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < 20; ++round) {
            for (std::size_t n = 0; n < matches.size(); ++n)
                check(matches[n], static_cast<int>(n) + 1);
        }
    };
    {
        std::vector<std::jthread> threads;
        // A thread copies its arguments, so without cref each one would work on a vector of its
        // own and nothing would be shared.
        threads.emplace_back(copyAll, std::cref(built));
        threads.emplace_back(copyAll, std::cref(built));
        threads.emplace_back(readAll, std::cref(built));
        threads.emplace_back(copyAll, std::cref(copies));
        threads.emplace_back(readAll, std::cref(copies));
        // Must come before the end of the block, where the jthread destructors wait for the
        // threads. Without it the threads would spin for ever and the block would not end.
        go.store(true);
    }
    EXPECT_EQ(wrong.load(), 0);
    // A setter of a copy changes neither the match it was taken of nor another copy.
    zv_peptide first(built[0]);
    // A copy of a copy, so the setter below is checked against both the match it came from and one
    // taken from it.
    const zv_peptide second(first);
    first.setLocalModsStr("00100000");
    EXPECT_EQ(first.getLocalModsStr(), "00100000");
    EXPECT_EQ(second.getLocalModsStr(), "");
    EXPECT_EQ(built[0].getLocalModsStr(), "");
}

TEST(Peptide, CopiesMadeAndFreedOnSeveralThreadsAtOnceEachKeepTheirOwnMemory) {
    // Each thread keeps a few copies alive while it frees the oldest and takes the next, as a
    // walk that holds some matches does, so that the memory freed on one thread is taken again on
    // another at the same time: a copy that shared its memory with another would lose its fields.
    std::vector<zv_peptide> built;
    for (int query = 1; query <= 64; ++query)
        built.emplace_back(query, 1, 0, 1000 + query, 0.5, 501.25, 2, 6, "PEPTIDEK", 11, "00000000",
                           40, "0102", 12, 13);
    constexpr std::size_t kKeptAlive = 5;
    constexpr int kRounds = 2'000;
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    const auto walk = [&](std::size_t start) {
        while (!go.load())
            std::this_thread::yield();
        // Slots start out empty, and the check further down skips them until the first five rounds
        // have filled them.
        std::vector<std::optional<zv_peptide>> alive(kKeptAlive);
        std::vector<int> queries(kKeptAlive, 0);
        for (int round = 0; round < kRounds; ++round) {
            const std::size_t oldest = static_cast<std::size_t>(round) % kKeptAlive;
            // A step of 7 shares no factor with 64, so each walk reaches all the matches. The
            // threads start at 0, 13, 26 and 39, which keeps them on different ones.
            const std::size_t n = (start + static_cast<std::size_t>(round) * 7) % built.size();
            // Frees the oldest copy right before the next is made, so that its memory is at once
            // open to be taken again by any thread.
            alive[oldest].reset();
            alive[oldest].emplace(built[n]);
            queries[oldest] = static_cast<int>(n) + 1;
            // Looks at all the copies held and not just the new one, because memory handed out
            // twice would damage one of the older ones.
            for (std::size_t kept = 0; kept < kKeptAlive; ++kept) {
                if (alive[kept] && (alive[kept]->getQuery() != queries[kept] ||
                                    alive[kept]->getMrCalc() != 1000 + queries[kept]))
                    wrong.fetch_add(1);
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t thread = 0; thread < 4; ++thread)
            threads.emplace_back(walk, thread * 13);
        go.store(true);
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

// A score that is NaN for real stays a NaN, whatever its bits, in the match and in its copies:
// among the payloads below is one that the match uses for a score not yet worked out.
TEST(Peptide, KeepsASortingScoreThatIsNaNWhateverItsPayload) {
    const std::uint64_t payloads[] = {0x7ff8'0000'0000'0000, 0xfff8'0000'0000'0000,
                                      0x7ff8'0000'5c0f'ed00, 0xfff8'0000'5c0f'ed00,
                                      0x7ff0'0000'5c0f'ed00};
    // This test stands after the unnamed namespace, whose using directives still reach it because
    // the enclosing scope sees through it.
    for (const std::uint64_t bits : payloads) {
        SCOPED_TRACE(bits);
        const double nan = std::bit_cast<double>(bits);
        zv_peptide set = linear();
        // The three matches get the NaN in different ways: set directly, derived from a
        // probability, and derived from the ions score at construction.
        set.setInternalSortingScore(nan);
        zv_peptide rescored = linear();
        // The sorting score becomes minus the new ions score, -10 log10 of the probability.
        rescored.setPercolatorScores(nan, 0.5, 1);
        // The sorting score starts as minus the ions score.
        const zv_peptide built = linear({.ionsScore = nan});
        // The element type is spelled out because built is const and the other two are not, so it
        // could not be deduced.
        for (const zv_peptide* match :
             std::initializer_list<const zv_peptide*>{&set, &rescored, &built}) {
            // A NaN compares unequal even to itself, so isnan is needed. The copy is checked apart
            // from the match because copying must not turn the value into a score still to be
            // worked out.
            EXPECT_TRUE(std::isnan(match->getInternalSortingScore()));
            const zv_peptide copy = *match;
            EXPECT_TRUE(std::isnan(copy.getInternalSortingScore()));
        }
    }
}
