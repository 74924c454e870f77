#include "summary/engine/match_table.hpp"
#include "summary/engine/proteins_of_matches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::MatchSlot;
using kestrix_internal::MatchTable;
using kestrix_internal::ProteinsOfMatches;
using kestrix_internal::zv_peptide_implbase;
using zentavo::zv_peptide;

MatchSlot ownedMatch(int query, double score) {
    const zv_peptide match(query, 1, 0, 900.5, 0.25, 901, 2, 7, "PEPTIDEK", 14, "00000000", score,
                           "0001", 2, 3);
    return MatchSlot(zv_peptide_implbase::of(match).clone());
}

TEST(MatchSlot, HoldsNothingItsOwnMatchOrAnothersAcrossMoves) {
    zv_peptide elsewhere(5, 2, 0, 1000.5, 0.5, 1001, 2, 8, "SHAREDK", 10, "0000000", 12.5, "0001",
                         1, 1);
    std::vector<MatchSlot> slots;
    slots.emplace_back();
    slots.push_back(ownedMatch(3, 44.5));
    slots.push_back(MatchSlot::sharing(elsewhere));
    slots.push_back(ownedMatch(4, 61));
    // Growing the array moves every slot several times.
    for (int more = 0; more < 100; ++more)
        slots.emplace_back();

    EXPECT_FALSE(slots[0]);
    EXPECT_EQ(slots[0].get(), nullptr);
    ASSERT_TRUE(slots[1]);
    EXPECT_EQ(slots[1]->getQuery(), 3);
    EXPECT_EQ(slots[1]->getIonsScore(), 44.5);
    EXPECT_EQ(slots[1]->getPeptideStr(), "PEPTIDEK");
    EXPECT_EQ(slots[1].get(), &*slots[1]);
    EXPECT_EQ(slots[2].get(), &elsewhere);
    EXPECT_EQ(slots[3]->getQuery(), 4);

    // A match of its own is the slot's to change; one shared is changed where it lives.
    slots[1]->setInternalSortingScore(-50);
    slots[2]->setInternalSortingScore(-13);
    EXPECT_EQ(slots[1]->getInternalSortingScore(), -50);
    EXPECT_EQ(elsewhere.getInternalSortingScore(), -13);

    const zv_peptide* const moved = slots[1].get();
    MatchSlot taken = std::move(slots[1]);
    EXPECT_FALSE(slots[1]);
    EXPECT_EQ(taken->getInternalSortingScore(), -50);
    EXPECT_NE(taken.get(), moved);

    // Assigning over a slot lets go of what it held, its own match or the reference.
    slots[3] = std::move(taken);
    EXPECT_EQ(slots[3]->getQuery(), 3);
    slots[2] = ownedMatch(6, 1);
    EXPECT_EQ(slots[2]->getQuery(), 6);
    EXPECT_EQ(elsewhere.getQuery(), 5);
    slots[3] = MatchSlot::sharing(elsewhere);
    EXPECT_EQ(slots[3].get(), &elsewhere);
    slots[2].reset();
    EXPECT_FALSE(slots[2]);
}

TEST(MatchSlot, TableSlotsAreOneWordEach) {
    // A summary holds a slot for every query and rank, millions of them.
    EXPECT_EQ(sizeof(MatchSlot), sizeof(void*));
    MatchTable table(3, 10);
    table.at(2, 4) = ownedMatch(2, 30);
    EXPECT_EQ(table.find(2, 4)->getIonsScore(), 30);
    EXPECT_EQ(table.find(2, 5), nullptr);
    EXPECT_EQ(table.find(4, 1), nullptr);
}

// Each place must come back as it was set, for the same section and rank only, whether it lies
// near the others of its query or so far that the table has to keep whole places from then on.
TEST(MatchTable, GivesBackWhereEachMatchsLinesStand) {
    using kestrix_internal::MatchLineExtent;
    struct Place {
        int query, rank, type, srcRank;
        MatchLineExtent extent;
    };
    const Place near[] = {
        {1, 1, 0, 1, {1000, 1200}},
        {1, 2, 0, 2, {1201, 1450}},
        {1, 3, 0, 3, {900, 999}},
        {2, 1, 1, 1, {400'000'000'000, 400'000'016'000}},
        {2, 2, 1, 7, {400'000'130'000, 400'000'130'001}},
        {3, 10, 7, 31, {0, 1}},
        {3, 1, 0, 1, {3, 16'386}},
        {2, 4, 1, 4, {399'999'868'928, 399'999'868'938}},
    };
    const Place far[] = {
        {1, 4, 2, 4, {50'000'000, 50'000'300}}, // far from its query's first
        {2, 3, 0, 3, {400'000'000'500, 400'000'040'000}},
    };
    for (const MatchTable::Layout layout :
         {MatchTable::Layout::EveryQuery, MatchTable::Layout::QueriesAskedFor}) {
        MatchTable table(3, 10, layout);
        EXPECT_TRUE(table.linesOf(1, 1).extentFor(0, 1).empty());
        const auto expectPlaces = [&](std::span<const Place> places) {
            for (const Place& p : places) {
                const MatchLineExtent found =
                    table.linesOf(p.query, p.rank).extentFor(p.type, p.srcRank);
                EXPECT_EQ(found.first, p.extent.first) << p.query << " " << p.rank;
                EXPECT_EQ(found.end, p.extent.end) << p.query << " " << p.rank;
                EXPECT_TRUE(
                    table.linesOf(p.query, p.rank).extentFor(p.type, p.srcRank + 1).empty());
                EXPECT_TRUE(
                    table.linesOf(p.query, p.rank).extentFor((p.type + 1) % 8, p.srcRank).empty());
            }
        };
        for (const Place& p : near)
            table.setLines(p.query, p.rank, {p.type, p.srcRank, p.extent});
        expectPlaces(near);
        EXPECT_TRUE(table.linesOf(1, 5).extentFor(0, 5).empty());
        for (const Place& p : far)
            table.setLines(p.query, p.rank, {p.type, p.srcRank, p.extent});
        expectPlaces(near);
        expectPlaces(far);
        table.setLines(1, 2, {});
        EXPECT_TRUE(table.linesOf(1, 2).extentFor(0, 2).empty());
        EXPECT_TRUE(table.linesOf(4, 1).extentFor(0, 1).empty());
    }
}

// A place at the edge of what five bytes hold beside its query's first, or at the edge of what the
// table holds at all, must come back whole or read as none: never as a place elsewhere in the file.
TEST(MatchTable, GivesBackPlacesAtTheEdgesOrNone) {
    using kestrix_internal::MatchLineExtent;
    constexpr std::int64_t kBase = 600'000'000'000;
    constexpr std::int64_t kLastOffset = (std::int64_t{1} << 40) - 2;
    const struct {
        std::int64_t first;
        std::int64_t span;
        bool kept;
    } cases[] = {
        {kBase + 131'071, 16'383, true}, {kBase + 131'072, 1, true},
        {kBase - 131'072, 1, true},      {kBase - 131'073, 1, true},
        {kBase, 16'384, true},           {kBase, 65'535, true},
        {kBase, 65'536, false},          {kLastOffset, 1, true},
        {kLastOffset + 1, 1, false},     {kLastOffset - 65'535, 65'535, true},
    };
    for (const auto& c : cases) {
        MatchTable table(2, 3);
        table.setLines(2, 1, {0, 1, {kBase, kBase + 10}});
        table.setLines(2, 2, {3, 2, {c.first, c.first + c.span}});
        table.setLines(1, 1, {0, 1, {kBase, kBase + 10}});
        const MatchLineExtent found = table.linesOf(2, 2).extentFor(3, 2);
        EXPECT_EQ(found.first, c.kept ? c.first : -1) << c.first << " " << c.span;
        EXPECT_EQ(found.end, c.kept ? c.first + c.span : -1) << c.first << " " << c.span;
        EXPECT_EQ(table.linesOf(2, 1).extentFor(0, 1).first, kBase);
        EXPECT_EQ(table.linesOf(1, 1).extentFor(0, 1).end, kBase + 10);
        EXPECT_TRUE(table.linesOf(2, 3).extentFor(0, 3).empty());
    }
}

// A summary read back from its cache asks for the queries of each hit in turn, all over the
// search: each must keep its own matches and places, and the ranks handed out for one query must
// stay where they are while hundreds of others are asked for after it.
TEST(MatchTable, KeepsTheQueriesAskedForInAnyOrderApart) {
    using kestrix_internal::MatchLineExtent;
    constexpr int kQueries = 1000;
    constexpr int kStride = 7; // coprime with kQueries: every query once, far from the one before
    constexpr int kAsked = 700;
    MatchTable table(kQueries, 4, MatchTable::Layout::QueriesAskedFor);
    const std::span<MatchSlot> first = table.ranksOf(kStride);
    first[2] = ownedMatch(kStride, 3);
    for (int turn = 1; turn < kAsked; ++turn) {
        const int query = turn * kStride % kQueries + 1;
        table.at(query, 2) = ownedMatch(query, query + 0.5);
        table.setLines(query, 4, {1, 4, {query * 1000LL, query * 1000LL + 250}});
    }
    EXPECT_EQ(first[2]->getIonsScore(), 3);
    for (int turn = 1; turn < kAsked; ++turn) {
        const int query = turn * kStride % kQueries + 1;
        ASSERT_NE(table.find(query, 2), nullptr) << query;
        EXPECT_EQ(table.find(query, 2)->getQuery(), query);
        EXPECT_EQ(table.find(query, 2)->getIonsScore(), query + 0.5);
        EXPECT_EQ(table.find(query, 1), nullptr) << query;
        const MatchLineExtent lines = table.linesOf(query, 4).extentFor(1, 4);
        EXPECT_EQ(lines.first, query * 1000LL) << query;
        EXPECT_EQ(lines.end, query * 1000LL + 250) << query;
        EXPECT_FALSE(table.linesOf(query, 2).isSet()) << query;
    }
    // The queries never asked for have nothing, and asking whether they have does not ask for
    // them.
    for (int turn = kAsked; turn < kQueries; ++turn) {
        const int query = turn * kStride % kQueries + 1;
        if (query == kStride)
            continue;
        EXPECT_EQ(table.find(query, 2), nullptr) << query;
        EXPECT_FALSE(table.linesOf(query, 4).isSet()) << query;
        EXPECT_FALSE(table.placesLinesOf(query)) << query;
    }
    EXPECT_EQ(table.find(0, 1), nullptr);
    EXPECT_EQ(table.find(kQueries + 1, 1), nullptr);
}

// A summary's tables hold matches of their own beside matches that they only share, such as the
// summary's placeholders, which may be gone by the time a table goes. A table moved or assigned
// over another keeps its matches; at its end it lets each of its own go once, in every chunk of
// queries asked for (the last one part full), and never looks at a match it shares: a build with
// the address sanitizer reports a read of a freed match, a slot past a chunk or a double free.
TEST(MatchTable, LetsItsOwnMatchesGoAfterThoseItSharesAreGone) {
    constexpr int kQueries = 600;
    constexpr int kRanks = 3;
    for (const MatchTable::Layout layout :
         {MatchTable::Layout::EveryQuery, MatchTable::Layout::QueriesAskedFor}) {
        std::vector<std::unique_ptr<zv_peptide>> shared;
        std::optional<MatchTable> moved;
        std::optional<MatchTable> assigned;
        {
            MatchTable table(kQueries, kRanks, layout);
            for (int query = 1; query <= kQueries; ++query) {
                table.at(query, 1) = ownedMatch(query, query + 0.25);
                if (query % 3 == 0) {
                    shared.push_back(std::make_unique<zv_peptide>(query, 2, 0, 1000.5, 0.5, 1001, 2,
                                                                  8, "SHAREDK", 10, "0000000", 12.5,
                                                                  "0001", 1, 1));
                    table.at(query, 2) = MatchSlot::sharing(*shared.back());
                }
            }
            moved.emplace(std::move(table));
            // Assigned over a table of its own matches, which it lets go.
            assigned.emplace(kQueries, kRanks, layout);
            for (int query = 1; query <= kQueries; query += 7)
                assigned->at(query, 3) = ownedMatch(query, -1);
            *assigned = std::move(*moved);
            moved.emplace(kQueries, kRanks, layout);
            moved->at(5, 1) = ownedMatch(5, 5.5);
        }
        for (int query = 1; query <= kQueries; ++query) {
            ASSERT_NE(assigned->find(query, 1), nullptr) << query;
            EXPECT_EQ(assigned->find(query, 1)->getIonsScore(), query + 0.25) << query;
            EXPECT_EQ(assigned->find(query, 3), nullptr) << query;
            const zv_peptide* sharedMatch = assigned->find(query, 2);
            EXPECT_EQ(sharedMatch != nullptr, query % 3 == 0) << query;
            if (sharedMatch) {
                EXPECT_EQ(sharedMatch->getQuery(), query);
            }
        }
        EXPECT_EQ(moved->find(5, 1)->getIonsScore(), 5.5);
        shared.clear();
        assigned.reset();
        moved.reset();
    }
}

/// Proteins P0, P1 and so on, and pointers to them.
struct ManyProteins {
    explicit ManyProteins(int count) {
        for (int i = 0; i < count; ++i) {
            owned.push_back(
                std::make_unique<zentavo::zv_protein>(0.0, "P" + std::to_string(i), true, 0));
            proteins.push_back(owned.back().get());
        }
    }

    std::vector<std::unique_ptr<zentavo::zv_protein>> owned;
    std::vector<const zentavo::zv_protein*> proteins;
};

TEST(ProteinsOfMatches, GivesEachMatchItsListAcrossManyMatchesUntilCleared) {
    const ManyProteins many(300);
    const std::vector<const zentavo::zv_protein*>& proteins = many.proteins;
    constexpr int kQueries = 1000;
    constexpr int kRanks = 3;
    // Lists of 0 to 299 proteins, 300 000 in all: they fill several of the blocks that hold them.
    const auto listOf = [&](int query, int rank) {
        const auto length = static_cast<std::size_t>((query * 7 + rank * 131) % 300);
        return std::span(proteins).first(length);
    };
    ProteinsOfMatches remembered(kQueries, kRanks);
    EXPECT_TRUE(remembered.of(1, 1).empty());
    for (int query = 1; query <= kQueries; ++query) {
        for (int rank = 1; rank <= kRanks; ++rank)
            remembered.remember(query, rank, listOf(query, rank));
    }
    for (int query = 1; query <= kQueries; ++query) {
        for (int rank = 1; rank <= kRanks; ++rank)
            ASSERT_TRUE(std::ranges::equal(remembered.of(query, rank), listOf(query, rank)))
                << query << " " << rank;
    }
    // A match remembered again keeps only its new list.
    remembered.remember(7, 2, listOf(8, 3));
    EXPECT_TRUE(std::ranges::equal(remembered.of(7, 2), listOf(8, 3)));
    remembered.remember(7, 2, {});
    EXPECT_TRUE(remembered.of(7, 2).empty());
    EXPECT_TRUE(std::ranges::equal(remembered.of(7, 3), listOf(7, 3)));
    remembered.clear();
    EXPECT_TRUE(remembered.of(500, 2).empty());
}

TEST(ProteinsOfMatches, GivesMatchesRememberedOutOfOrderOrWithHundredsOfProteinsTheirLists) {
    const ManyProteins many(400);
    const auto some = [&](std::size_t first, std::size_t count) {
        return std::span(many.proteins).subspan(first, count);
    };
    ProteinsOfMatches remembered(10, 4);
    const struct {
        int query;
        int rank;
        std::size_t first;
        std::size_t count;
    } added[] = {
        {5, 1, 0, 3},   {5, 3, 10, 2}, {5, 2, 20, 4},   {2, 4, 30, 1},
        {6, 1, 0, 400}, {6, 2, 40, 5}, {9, 4, 50, 254}, {10, 1, 60, 255},
    };
    for (const auto& [query, rank, first, count] : added)
        remembered.remember(query, rank, some(first, count));
    for (const auto& [query, rank, first, count] : added)
        EXPECT_TRUE(std::ranges::equal(remembered.of(query, rank), some(first, count)))
            << query << " " << rank;
    EXPECT_TRUE(remembered.of(5, 4).empty());
    EXPECT_TRUE(remembered.of(2, 1).empty());
}

TEST(ProteinsOfMatches, ReplacesALongListRememberedFirstWithTheListRememberedAfter) {
    const ManyProteins many(300);
    const auto some = [&](std::size_t count) { return std::span(many.proteins).first(count); };
    ProteinsOfMatches remembered(4, 2);
    remembered.remember(1, 1, some(300));
    remembered.remember(1, 1, some(2));
    EXPECT_TRUE(std::ranges::equal(remembered.of(1, 1), some(2)));
    remembered.remember(2, 1, some(260));
    remembered.remember(2, 1, {});
    EXPECT_TRUE(remembered.of(2, 1).empty());
    remembered.remember(3, 2, some(5));
    EXPECT_TRUE(std::ranges::equal(remembered.of(3, 2), some(5)));
}

TEST(ProteinsOfMatches, KeepsACopiedProteinApartFromTheOneItWasCopiedFrom) {
    zentavo::zv_protein first(0.0, "FIRST", true, 0);
    ProteinsOfMatches remembered(4, 2);
    const zentavo::zv_protein* justFirst[] = {&first};
    remembered.remember(1, 1, justFirst);
    // The copy carries whatever the original holds, and is a protein of its own.
    const zentavo::zv_protein copy = first;
    const zentavo::zv_protein* both[] = {&copy, &first};
    remembered.remember(2, 2, both);

    const ProteinsOfMatches::Proteins ofFirst = remembered.of(1, 1);
    ASSERT_EQ(ofFirst.size(), 1u);
    EXPECT_EQ(ofFirst[0], &first);
    const ProteinsOfMatches::Proteins ofBoth = remembered.of(2, 2);
    ASSERT_EQ(ofBoth.size(), 2u);
    EXPECT_EQ(ofBoth[0], &copy);
    EXPECT_EQ(ofBoth[1], &first);
    EXPECT_TRUE(remembered.of(2, 1).empty());
}

TEST(ProteinsOfMatches, NumbersAProteinAfreshInAnotherTableAndAfterClearing) {
    zentavo::zv_protein first(0.0, "FIRST", true, 0);
    zentavo::zv_protein second(0.0, "SECOND", true, 0);
    const zentavo::zv_protein* firstThenSecond[] = {&first, &second};
    const zentavo::zv_protein* secondOnly[] = {&second};
    ProteinsOfMatches one(4, 2);
    ProteinsOfMatches other(4, 2);
    one.remember(1, 1, firstThenSecond);
    // In the other table the second protein comes first, so the numbers that the first table
    // gave must not be taken for its own.
    other.remember(1, 1, secondOnly);
    other.remember(2, 1, firstThenSecond);
    EXPECT_TRUE(std::ranges::equal(other.of(1, 1), secondOnly));
    EXPECT_TRUE(std::ranges::equal(other.of(2, 1), firstThenSecond));

    // After clearing, the second protein is the first one numbered again.
    one.clear();
    one.remember(3, 2, secondOnly);
    one.remember(4, 1, firstThenSecond);
    EXPECT_TRUE(std::ranges::equal(one.of(3, 2), secondOnly));
    EXPECT_TRUE(std::ranges::equal(one.of(4, 1), firstThenSecond));
    EXPECT_TRUE(one.of(1, 1).empty());
}

} // namespace
} // namespace kestrix_test
